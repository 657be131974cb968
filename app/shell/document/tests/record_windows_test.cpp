// The windows a user reaches from a record, opened the way the user opens them: the
// measurement log (its columns after showing and after a resize, the fixed row of an empty
// log, Play and Save reached through the first column), the FFT graph's bars in tonality mode,
// and where new windows land.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <filesystem>
#include <functional>

#include "comm/file_alert_dlg.h"
#include "controls/cool_dialog_bar.h"
#include "controls/od_combo.h"
#include "fixtures.h"
#include "shell/tests/headless_app.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/application/corvane_app.h"
#include "shell/document/corvane_doc.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/fftgraph/fft_tonality_dlg.h"
#include "shell/frame/main_frame.h"
#include "shell/measlog/meas_log_dlg.h"
#include "shell/report/report_view.h"

namespace {

namespace fs = std::filesystem;
using shell::CChildFrame;
using shell::CNorvMeasLogDlg;
using platform::uitest::QPath;

// Runs `step` on every modal window of type T while a command runs (each window once), and
// answers the file alerts an import shows.
template <class T>
class ModalDriver {
 public:
  explicit ModalDriver(std::function<void(T&)> step) : step_(std::move(step)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* alert = dynamic_cast<CFileAlertDlg*>(modal)) {
        alerts << alert->HeaderText();
        alert->done(CFileAlertDlg::IDOK_);
      } else if (auto* dlg = dynamic_cast<T*>(modal); dlg && dlg != last_ && dlg->isVisible()) {
        last_ = dlg;
        ++seen;
        step_(*dlg);
      }
    });
    timer_.start();
  }
  int seen = 0;
  QStringList alerts;

 private:
  std::function<void(T&)> step_;
  QTimer timer_;
  T* last_ = nullptr;
};

// Answers the next popup menu with the action whose text is `choice`, keeping its texts.
class MenuAnswer {
 public:
  explicit MenuAnswer(QString choice) : choice_(std::move(choice)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      texts.clear();
      QAction* chosen = nullptr;
      for (QAction* a : menu->actions()) {
        texts << a->text();
        if (a->text() == choice_) chosen = a;
      }
      if (chosen) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
      else menu->close();
    });
    timer_.start();
  }
  QStringList texts;

 private:
  QString choice_;
  QTimer timer_;
};

QPoint CellCentre(CGridCtrl& grid, int row, int col) {
  GridRect r;
  EXPECT_TRUE(grid.GetCellRect(row, col, r));
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class RecordWindows : public ShownFrameTest {
 protected:
  // Opens a container of `files` as File > Open does and makes its window the active one.
  CChildFrame* OpenContainer(const std::vector<fixtures::Bytes>& files, const std::string& name = "norv.hvbin") {
    QCoreApplication::processEvents();  // the frame shown, its work area sized
    const fs::path container = dir / name;
    fixtures::WriteFile(container, fixtures::Container(files));
    app.OpenDocumentFile(QPath(container));
    QCoreApplication::processEvents();
    const auto windows = frame->WorkArea()->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) return nullptr;
    frame->WorkArea()->setActiveSubWindow(windows.back());
    return dynamic_cast<CChildFrame*>(windows.back());
  }

  fixtures::TempDir dir;
};

std::vector<int16_t> Tone(int n) {
  std::vector<int16_t> s(size_t(n), 0);
  for (int i = 0; i < n; ++i) s[size_t(i)] = int16_t((i % 40) * 300 - 6000);
  return s;
}

// Widths of the four columns as shares of the grid's client width (8, 28, 25 and the rest
// less 2 hundredths), the fixed row's texts, and a grid no taller than its rows.
void ExpectLogLayout(CNorvMeasLogDlg& dlg, const std::string& when) {
  CGridCtrl* grid = dlg.Grid();
  ASSERT_NE(grid, nullptr) << when;
  const int client = grid->viewport()->width(), w = client / 100;
  EXPECT_GT(w, 3) << when;
  EXPECT_EQ(int(grid->GetColumnWidth(0)), 8 * w) << when;
  EXPECT_EQ(int(grid->GetColumnWidth(1)), 28 * w) << when;
  EXPECT_EQ(int(grid->GetColumnWidth(2)), 25 * w) << when;
  EXPECT_EQ(int(grid->GetColumnWidth(3)), client - 63 * w) << when;
  EXPECT_LE(grid->height(), grid->GetVirtualHeight() + 2 * grid->frameWidth()) << when;
  EXPECT_TRUE(grid->IsCellVisible(0, 3)) << when;
  EXPECT_EQ(grid->GetItemText(0, 1), "Record Type") << when;
  EXPECT_EQ(grid->GetItemText(0, 2), "Cause") << when;
  EXPECT_EQ(grid->GetItemText(0, 3), "Date") << when;
}

TEST_F(RecordWindows, MeasurementLogShowsItsColumnsAndReachesTheRecordings) {
  CChildFrame* window = OpenContainer({fixtures::SoundLevelDataFile({})});
  ASSERT_NE(window, nullptr);
  CNorvRecord* record = frame->GetActiveRecord();
  ASSERT_NE(record, nullptr);
  // A voice annotation and a sound recording, as the instrument logs them between run and stop.
  CMeasLog& log = record->measLog;
  const std::vector<int16_t> voice = Tone(8000), sound = Tone(12000);
  log.AddTypedRecording(record->audioSide, int32_t(voice.size()), 1, 8000, int32_t(voice.size() * 2), voice.data(), 16, 1);
  log.AddRecording(record->audioSide, int32_t(sound.size()), 12000, int32_t(sound.size() * 2), sound.data(), 0, 10.0f, 0, 16, 1);
  const int64_t t0 = record->StartTime();
  log.entries.DeleteAll();
  log.AddEntry(kLogRun, 256, t0, 0, 0);
  log.AddEntry(kLogVoiceAnnotation, 256, t0 + 5, 0, 0);
  log.AddEntry(kLogSound, 256, t0 + 10, 0, 0);
  log.AddEntry(kLogStop, 256, t0 + 60, 0, 0);

  QStringList menuTexts;
  ModalDriver<CNorvMeasLogDlg> driver([&](CNorvMeasLogDlg& dlg) {
    QCoreApplication::processEvents();
    ExpectLogLayout(dlg, "as opened");
    CGridCtrl* grid = dlg.Grid();
    EXPECT_GE(int(grid->GetColumnWidth(0)), 16);  // the speaker image
    EXPECT_EQ(grid->GetItemText(2, 1), "Voice Annotation 1");
    EXPECT_EQ(grid->GetItemText(3, 1), "Sound 2");
    EXPECT_EQ(grid->GetItemText(3, 2), "Event");

    dlg.resize(dlg.width() + 300, dlg.height() + 120);
    QCoreApplication::processEvents();
    ExpectLogLayout(dlg, "after a resize");

    // The speaker of the voice annotation: its menu plays it; a click on the sound's plays that.
    {
      MenuAnswer answer("&Play");
      QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, CellCentre(*grid, 2, 0));
      menuTexts = answer.texts;
    }
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(*grid, 3, 0));
    dlg.accept();
  });
  ASSERT_TRUE(frame->Commands().Trigger(CMainFrame::ID_MEAS_LOG));
  ASSERT_EQ(driver.seen, 1);
  EXPECT_EQ(menuTexts, (QStringList{"&Play", "&Save audio record as .wav file", "&Save all audio recordings as .wav files"}));
  QStringList played;
  for (const platform::AskedDialog& a : dialogs.Asked())
    if (a.kind == platform::AskedDialog::Url) played << QUrl(a.text).fileName();
  EXPECT_EQ(played, (QStringList{"CorvaneTempAudio1.wav", "CorvaneTempAudio1.wav"}));
}

TEST_F(RecordWindows, AnEmptyMeasurementLogShowsItsHeadings) {
  ASSERT_NE(OpenContainer({fixtures::SoundLevelDataFile({})}), nullptr);
  CNorvRecord* record = frame->GetActiveRecord();
  ASSERT_NE(record, nullptr);
  record->measLog.entries.DeleteAll();
  ModalDriver<CNorvMeasLogDlg> driver([&](CNorvMeasLogDlg& dlg) {
    QCoreApplication::processEvents();
    ExpectLogLayout(dlg, "empty");
    EXPECT_EQ(dlg.Grid()->GetRowCount(), 1);
    dlg.accept();
  });
  ASSERT_TRUE(frame->Commands().Trigger(CMainFrame::ID_MEAS_LOG));
  EXPECT_EQ(driver.seen, 1);
}

// New windows, record and graph, keep inside the work area however many have opened before.
TEST_F(RecordWindows, NewWindowsOpenInsideTheWorkArea) {
  for (int i = 0; i < 8; ++i) {
    fixtures::Measurement m;
    m.identifier = "SLM000" + std::to_string(i);
    ASSERT_NE(OpenContainer({fixtures::SoundLevelDataFile(m), fixtures::FftDataFile(m)}, "n" + std::to_string(i) + ".hvbin"), nullptr);
  }
  auto* window = dynamic_cast<CChildFrame*>(frame->WorkArea()->activeSubWindow());
  ASSERT_NE(window, nullptr);
  window->Combo()->setCurrentIndex(1);
  emit window->Combo()->activated(1);
  ASSERT_TRUE(window->Commands().Trigger(shell::CCorvaneView::ID_FFT_GRAPH));
  QCoreApplication::processEvents();
  const QRect area(QPoint(0, 0), frame->WorkArea()->viewport()->size());
  const auto windows = frame->WorkArea()->subWindowList();
  ASSERT_EQ(windows.size(), 9);
  for (const QMdiSubWindow* w : windows)
    EXPECT_TRUE(area.contains(w->geometry())) << w->windowTitle().toStdString() << " at " << w->x() << "," << w->y() << " "
                                              << w->width() << "x" << w->height() << " in " << area.width() << "x"
                                              << area.height();
}

// The FFT graph opened from its record window, put in tonality mode through its options
// dialog: both bars show their contents (the parameters uncut, the tone table's heading and
// rows), the bottom bar can be made taller, and a floated bar stays with its graph window.
TEST_F(RecordWindows, FftGraphBarsShowTheTonalityParametersAndTheToneTable) {
  fixtures::Measurement m;
  CChildFrame* window = OpenContainer({fixtures::FftDataFile(m)});
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->Commands().Trigger(shell::CCorvaneView::ID_FFT_GRAPH));
  QCoreApplication::processEvents();
  shell::CFFTGraphFrame* graph = nullptr;
  for (QMdiSubWindow* w : frame->WorkArea()->subWindowList())
    if (auto* g = dynamic_cast<shell::CFFTGraphFrame*>(w)) graph = g;
  ASSERT_NE(graph, nullptr);
  frame->WorkArea()->setActiveSubWindow(graph);

  ModalDriver<shell::CFftTonalityDlg> options([](shell::CFftTonalityDlg& dlg) { dlg.accept(); });
  ASSERT_TRUE(graph->Commands().Trigger(shell::CFFTGraphView::ID_TONALITY));
  QCoreApplication::processEvents();
  ASSERT_EQ(options.seen, 1);
  ASSERT_TRUE(graph->View()->TonalityMode());

  // Each tonality field is wide enough for its text and lies inside the bar.
  shell::CFFTDialogBar* bar = graph->Bar();
  for (QWidget* w : bar->findChildren<QWidget*>()) {
    if (!w->isVisible() || w == bar->Tree() || w->parentWidget() != bar) continue;
    EXPECT_TRUE(bar->rect().contains(w->geometry())) << w->metaObject()->className();
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_GE(w->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
    }
  }
  EXPECT_GE(bar->RegressionRange()->width(), bar->RegressionRange()->fontMetrics().horizontalAdvance("0.75") + 8);
  EXPECT_GE(bar->Tree()->height(), 60);

  // The tone table: the heading row and the first tone row show.
  CGridCtrl* grid = graph->GridBar()->Grid();
  EXPECT_EQ(grid->GetColumnCount(), 14);
  EXPECT_GE(grid->viewport()->height(), int(grid->GetRowHeight(0)) + QFontMetrics(grid->font()).height());

  // The bottom bar follows a resize of the dock.
  CCoolDialogBar* history = graph->HistoryBar();
  const int before = history->height();
  auto* inner = qobject_cast<QMainWindow*>(history->parentWidget());
  ASSERT_NE(inner, nullptr);
  inner->resizeDocks({history}, {before + 80}, Qt::Vertical);
  QCoreApplication::processEvents();
  EXPECT_GT(history->height(), before + 40);

  // Floated, the bar keeps a readable size; it leaves with its window and comes back with it.
  history->setFloating(true);
  QCoreApplication::processEvents();
  EXPECT_GE(history->height(), graph->GridBar()->minimumSizeHint().height());
  EXPECT_TRUE(history->isVisible());
  frame->WorkArea()->setActiveSubWindow(window);
  QCoreApplication::processEvents();
  EXPECT_FALSE(history->isVisible());
  frame->WorkArea()->setActiveSubWindow(graph);
  QCoreApplication::processEvents();
  EXPECT_TRUE(history->isVisible());
}

}  // namespace
