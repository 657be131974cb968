// A new user's record windows, the program started as main() starts it: archives opened one
// after another land inside the work area, the measurement log shows its headings and columns,
// and the FFT graph in tonality mode shows its parameters and its tone table.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>

#include "harness/program_fixture.h"
#include "controls/grid/grid_ctrl.h"
#include "controls/od_combo.h"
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
QAbstractButton* ToolButton(QToolBar* bar, QAction* action) {
  return action ? qobject_cast<QAbstractButton*>(bar->widgetForAction(action)) : nullptr;
}

TEST_F(RecordWindowsRoad, LogGraphBarsAndPlacement) {
  StartProgram();
  for (int i = 0; i < 6; ++i) OpenThroughFileMenu(WriteSampleArchive(QString("site%1.norvdl").arg(i)));
  ASSERT_EQ(Windows().size(), 6u);
  const QRect area(QPoint(0, 0), Frame()->WorkArea()->viewport()->size());
  for (const QMdiSubWindow* w : Windows())
    EXPECT_TRUE(area.contains(w->geometry())) << w->windowTitle().toStdString() << " at " << w->x() << "," << w->y();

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
  window->Combo()->setCurrentIndex(fft);
  emit window->Combo()->activated(fft);
  Settle();
  QAbstractButton* graphButton = ToolButton(window->RecordToolBar(), window->Commands().Action(shell::CCorvaneView::ID_FFT_GRAPH));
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
  ASSERT_TRUE(Click(ToolButton(graph->ToolBar(), graph->Commands().Action(shell::CFFTGraphView::ID_TONALITY))));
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
}

}  // namespace
}  // namespace acceptance
