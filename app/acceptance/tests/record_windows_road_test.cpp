// A new user's record windows, the program started as main() starts it: archives opened one
// after another land inside the work area with every toolbar button on show, the measurement
// log shows its headings and columns, the FFT graph in tonality mode shows its parameters and
// its tone table, and File > Import of download folders of which one cannot be read opens on
// the record that was read.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QListWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include "comm/file_alert_dlg.h"
#include "comm/import_dlg.h"
#include "controls/grid/grid_ctrl.h"
#include "controls/od_combo.h"
#include "fixtures.h"
#include "harness/program_fixture.h"
#include "platform/ui/ui_click.h"
#include "shell/document/child_frame.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/frame/main_frame.h"
#include "shell/measlog/meas_log_dlg.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

class RecordWindowsRoad : public ProgramFixture {};

// The toolbar button of a command as the user sees it.
QAbstractButton* RecordWindowToolButton(QToolBar* bar, QAction* action) {
  return action ? qobject_cast<QAbstractButton*>(bar->widgetForAction(action)) : nullptr;
}

// Every button of the record window's toolbar is on show, none waits behind the toolbar's
// overflow arrow.
void ExpectWholeToolBar(shell::CChildFrame* window, const std::string& when) {
  ASSERT_NE(window, nullptr) << when;
  QToolBar* bar = window->RecordToolBar();
  int buttons = 0;
  for (QAction* action : bar->actions()) {
    if (action->isSeparator()) continue;
    ++buttons;
    QWidget* button = bar->widgetForAction(action);
    EXPECT_TRUE(button && button->isVisible()) << when << ": " << Plain(action->text()).toStdString() << " hidden";
  }
  EXPECT_GT(buttons, 0) << when;
  for (QWidget* more : bar->findChildren<QWidget*>("qt_toolbar_ext_button"))
    EXPECT_FALSE(more->isVisible()) << when << ": the toolbar shows its overflow arrow";
}

TEST_F(RecordWindowsRoad, LogGraphBarsAndPlacement) {
  StartProgram();
  for (int i = 0; i < 6; ++i) OpenThroughFileMenu(WriteSampleArchive(QString("site%1.norvdl").arg(i)));
  ASSERT_EQ(Windows().size(), 6u);
  const QRect area(QPoint(0, 0), Frame()->WorkArea()->viewport()->size());
  for (QMdiSubWindow* w : Windows()) {
    EXPECT_TRUE(area.contains(w->geometry())) << w->windowTitle().toStdString() << " at " << w->x() << "," << w->y();
    ExpectWholeToolBar(dynamic_cast<shell::CChildFrame*>(w), w->windowTitle().toStdString());
  }

  // View > Meas. Log on the sound-level record: the headings, and columns of their shares.
  int logs = 0;
  answer.When("Measurement Log", [&](QWidget* window) {
    ++logs;
    auto* dlg = dynamic_cast<shell::CNorvMeasLogDlg*>(window);
    ASSERT_NE(dlg, nullptr);
    CGridCtrl* grid = dlg->Grid();
    const int w = grid->viewport()->width() / 100;
    EXPECT_GT(w, 3);
    EXPECT_EQ(int(grid->GetColumnWidth(0)), 8 * w);
    EXPECT_EQ(int(grid->GetColumnWidth(1)), 28 * w);
    EXPECT_EQ(int(grid->GetColumnWidth(2)), 25 * w);
    EXPECT_EQ(grid->GetItemText(0, 1), "Record Type");
    EXPECT_LE(grid->height(), grid->GetVirtualHeight() + 2 * grid->frameWidth());
    ClickButton(window, "OK");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"View", "Meas. Log ..."}));
  EXPECT_EQ(logs, 1);

  // The FFT record in the active window's combo, then its graph button.
  auto* window = dynamic_cast<shell::CChildFrame*>(Frame()->WorkArea()->activeSubWindow());
  ASSERT_NE(window, nullptr);
  int fft = -1;
  for (int i = 0; i < window->Combo()->count(); ++i)
    if (window->Combo()->itemText(i).contains("FFT0001")) fft = i;
  ASSERT_GE(fft, 0);
  ASSERT_TRUE(ChooseItem(window->Combo(), window->Combo()->itemText(fft)));
  Settle();
  ExpectWholeToolBar(window, "the FFT record");
  QAbstractButton* graphButton = RecordWindowToolButton(window->RecordToolBar(), window->Commands().Action(shell::CCorvaneView::ID_FFT_GRAPH));
  ASSERT_NE(graphButton, nullptr);
  ASSERT_TRUE(Click(graphButton));
  Settle();
  auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow());
  ASSERT_NE(graph, nullptr);
  EXPECT_TRUE(area.contains(graph->geometry()));
  // The tree's names are readable.
  EXPECT_GE(graph->Bar()->width(), 150);

  // Tonality mode through its toolbar button and options dialog.
  answer.When("FFT Tonality", [](QWidget* options) { ClickButton(options, "OK"); });
  ASSERT_TRUE(Click(RecordWindowToolButton(graph->ToolBar(), graph->Commands().Action(shell::CFFTGraphView::ID_TONALITY))));
  Settle();
  ASSERT_TRUE(graph->View()->TonalityMode());
  shell::CFFTDialogBar* bar = graph->Bar();
  for (QLabel* label : bar->findChildren<QLabel*>()) {
    if (!label->isVisible()) continue;
    EXPECT_TRUE(bar->rect().contains(label->geometry())) << label->text().toStdString();
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
  }
  EXPECT_GE(bar->RegressionRange()->width(), bar->RegressionRange()->fontMetrics().horizontalAdvance("0.75") + 8);
  CGridCtrl* tones = graph->GridBar()->Grid();
  EXPECT_EQ(tones->GetItemText(0, 1), "Tone (Hz)");
  EXPECT_GE(tones->viewport()->height(), int(tones->GetRowHeight(0)) + QFontMetrics(tones->font()).height());

  // The main window, a record window and the graph window show the program's own icon, drawn
  // from its picture in the source tree, not the toolkit's logo.
  const QImage own = QImage(QStringLiteral(CORVANE_SOURCE_DIR "/app/shell/application/icons/corvane-16.png"))
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_FALSE(own.isNull());
  for (QWidget* shown : std::initializer_list<QWidget*>{Frame(), window, graph}) {
    const QImage icon = shown->windowIcon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(icon, own) << shown->windowTitle().toStdString();
  }
}

// File > Import of two download folders copied into the home folder, the first of which holds
// nothing the program can read: the alert lists it, and the new window, brought in front of the
// one that was active, shows the record that was read with its report and toolbar.
TEST_F(RecordWindowsRoad, ImportThatSkipsAFolderShowsTheRecordThatWasRead) {
  namespace fs = std::filesystem;
  const fs::path meter = (home.Path() + "/METER").toStdString();
  fs::create_directories(meter / "A0001");
  fixtures::WriteFile(meter / "A0001" / "OVERALL", fixtures::UsbFile(fixtures::Pattern(90, 5)));
  fixtures::WriteFile(meter / "A0001" / "slog", fixtures::UsbFile(fixtures::Pattern(60, 6)));
  fixtures::Measurement m;
  m.identifier = "SLM0002";
  const fixtures::Bytes data = fixtures::SoundLevelDataFile(m);
  const auto half = data.begin() + long(data.size() / 2);
  fs::create_directories(meter / "B0002");
  fixtures::WriteFile(meter / "B0002" / "OVERALL", fixtures::UsbFile(fixtures::Bytes(data.begin(), half)));
  fixtures::WriteFile(meter / "B0002" / "slog", fixtures::UsbFile(fixtures::Bytes(half, data.end())));

  StartProgram({WriteSampleArchive("earlier.norvdl")});
  ASSERT_EQ(Windows().size(), 1u);
  QMdiSubWindow* earlier = Windows()[0];
  ExpectWholeToolBar(dynamic_cast<shell::CChildFrame*>(earlier), "opened at start");

  QStringList offered;
  answer.When("Look in", [&](QWidget* window) {
    auto* dialog = dynamic_cast<CImportDataDlg*>(window);
    ASSERT_NE(dialog, nullptr);
    // The browser opens on the home folder: METER is opened with a double click.
    CFileListCtrl* folders = dialog->FolderList();
    const QList<QTreeWidgetItem*> found = folders->findItems("METER", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    const QPoint at = folders->viewport()->mapTo(window, folders->visualItemRect(found[0]).center());
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
    Settle();
    QListWidget* records = dialog->RecordList();
    for (int i = 0; i < records->count(); ++i) offered << records->item(i)->text();
    // Both download folders chosen: the first clicked, Ctrl+A for the rest.
    if (records->count() > 0) {
      platform::uitest::ClickThroughWindow(records->viewport());
      QTest::keyClick(records, Qt::Key_A, Qt::ControlModifier);
    }
    ClickButton(window, "Open");
  });
  QStringList skipped;
  answer.When("could not be parsed", [&](QWidget* window) {
    if (auto* alert = dynamic_cast<CFileAlertDlg*>(window)) skipped = alert->Names();
    ClickButton(window, "OK");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Import..."}));
  ASSERT_TRUE(WaitFor([&] { return Windows().size() == 2; }, 60000)) << answer.Seen().join('\n').toStdString();
  Settle(200);
  EXPECT_EQ(offered, (QStringList{"A0001", "B0002"}));
  EXPECT_EQ(skipped.size(), 1) << skipped.join('|').toStdString();

  auto* imported = dynamic_cast<shell::CChildFrame*>(Frame()->WorkArea()->activeSubWindow());
  ASSERT_NE(imported, nullptr);
  EXPECT_NE(imported, earlier);
  EXPECT_TRUE(imported->windowTitle().startsWith("norv.hvbin")) << imported->windowTitle().toStdString();
  const QString report = ReportText(imported, false);
  EXPECT_TRUE(report.contains("SLM0002")) << report.toStdString();
  EXPECT_TRUE(imported->Combo()->currentText().contains("SLM0002")) << imported->Combo()->currentText().toStdString();
  QAbstractButton* timeHistory =
      RecordWindowToolButton(imported->RecordToolBar(), imported->Commands().Action(shell::CCorvaneView::ID_TIME_HISTORY));
  ASSERT_NE(timeHistory, nullptr) << "no TH button";
  ExpectWholeToolBar(imported, "imported");
}

}  // namespace
}  // namespace acceptance
