// An FFT measurement downloaded from an instrument in FFT mode, the program started as main()
// starts it: the instrument measured 1 kHz over 400 lines (2.5 Hz per line) with a 70 dB tone
// on line 100 over a 40 dB floor. Its graph in tonality mode reads the tone at the frequency the
// instrument measured it, with the critical band and the adjustment the objective method gives
// for it; the values the test expects are worked out here from the spectrum.
#include <gtest/gtest.h>

#include <cmath>

#include <QAbstractButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>

#include "controls/grid/grid_ctrl.h"
#include "controls/od_combo.h"
#include "harness/program_fixture.h"
#include "shell/document/child_frame.h"
#include "shell/fftgraph/fft_chart.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

class FftToneRoad : public ProgramFixture {};

QAbstractButton* ToolButton(QToolBar* bar, QAction* action) {
  return action ? qobject_cast<QAbstractButton*>(bar->widgetForAction(action)) : nullptr;
}

// The read-out column of the graph's table.
QStringList Readout(const shell::CFftChart& chart) {
  QStringList out;
  for (const auto& row : chart.Table()) out << (row.cells.size() > 1 ? row.cells[1] : QString());
  return out;
}

TEST_F(FftToneRoad, DownloadedToneIsReadAtTheFrequencyTheInstrumentMeasured) {
  // Span code 4 (1 kHz), line-count code 4 (400 lines), the tone on line 100 at 70 dB.
  StartSerialSimulator({"--mode", "fft", "--fft-tone", "4,4,100,70"});
  StartProgram();
  QStringList downloaded;
  ConnectRs232([&](CIMPropertySheet* sheet) { downloaded = DownloadEveryFile(sheet); });
  ASSERT_TRUE(downloaded.join(",").contains("FFT0001")) << downloaded.join(", ").toStdString();

  // The record window of the FFT measurement, its record chosen, then its Graph button.
  shell::CChildFrame* window = nullptr;
  int item = -1;
  for (QMdiSubWindow* w : Windows())
    if (auto* frame = dynamic_cast<shell::CChildFrame*>(w))
      for (int i = 0; i < frame->Combo()->count(); ++i)
        if (frame->Combo()->itemText(i).contains("FFT0001")) window = frame, item = i;
  ASSERT_NE(window, nullptr);
  Frame()->WorkArea()->setActiveSubWindow(window);
  ASSERT_TRUE(ChooseItem(window->Combo(), window->Combo()->itemText(item)));
  Settle();
  ASSERT_TRUE(Click(ToolButton(window->RecordToolBar(), window->Commands().Action(shell::CCorvaneView::ID_FFT_GRAPH))));
  Settle();
  auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow());
  ASSERT_NE(graph, nullptr);

  answer.When("FFT Tonality", [](QWidget* options) { ClickButton(options, "OK"); });
  ASSERT_TRUE(Click(ToolButton(graph->ToolBar(), graph->Commands().Action(shell::CFFTGraphView::ID_TONALITY))));
  Settle();
  ASSERT_TRUE(graph->View()->TonalityMode());

  // The method on this spectrum: the tone line alone within 6 dB of the peak; Hanning's noise
  // bandwidth of 1.5 lines; critical band 100 Hz at 250 Hz (lines 80-120, 41 lines of 40 dB).
  const double hz = 100 * 1000.0 / 400, bcrit = 100.0;
  const double window15 = 10 * std::log10(1.5);
  const double lpt = 70 - window15, lpn = 40 + 10 * std::log10(41.0) - window15;
  const double lta = lpt - lpn + 2 + std::log10(1 + std::pow(hz / 502, 2.5));
  const double kt = lta > 10 ? 6 : lta >= 4 ? lta - 4 : 0;

  // A click on the graph near the tone: the cursor takes the nearest tone and the read-out
  // names it.
  shell::CFftChart* chart = graph->View()->Graph();
  auto line = [](const char* label, double v, const char* unit) { return QString::asprintf("%s: %6.1f %s", label, v, unit); };
  QTest::mouseClick(chart, Qt::LeftButton, {}, chart->PointOfLine(97));
  ASSERT_TRUE(WaitFor([&] { return Readout(*chart).contains(line("Tone ", hz, "Hz")); }))
      << Readout(*chart).join('\n').toStdString();
  EXPECT_EQ(chart->CursorLine(), 100);
  const QStringList readout = Readout(*chart);
  EXPECT_TRUE(readout.contains(line("Tone ", hz, "Hz"))) << readout.join('\n').toStdString();
  EXPECT_TRUE(readout.contains(line("Bcrit", bcrit, "Hz"))) << readout.join('\n').toStdString();
  EXPECT_TRUE(readout.contains(line("Kt   ", kt, "dB"))) << readout.join('\n').toStdString();
  EXPECT_TRUE(readout.contains(line("Lpn  ", lpn, "dB"))) << readout.join('\n').toStdString();

  // The tone grid: the same tone, its band and its values.
  CGridCtrl* tones = graph->GridBar()->Grid();
  ASSERT_GE(tones->GetRowCount(), 2);
  auto cell = [&](int column) { return tones->GetItemText(1, column); };
  EXPECT_EQ(cell(1), QString::asprintf("%0.1f", hz));
  EXPECT_EQ(cell(2), QString::asprintf("%0.1f", lpt));
  EXPECT_EQ(cell(3), QString::asprintf("%0.1f", lpn));
  EXPECT_EQ(cell(4), QString::asprintf("%0.1f", lta));
  EXPECT_EQ(cell(5), QString::asprintf("%0.1f", kt));
  EXPECT_EQ(cell(6), QString::asprintf("%0.1f - %0.1f", hz - bcrit / 2, hz + bcrit / 2));
  EXPECT_EQ(cell(7), QString::asprintf("%0.1f", bcrit));
  EXPECT_EQ(cell(10), "OK");
}

}  // namespace
}  // namespace acceptance
