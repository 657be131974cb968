// An FFT record's views as a user reaches them: View > FFT History keeps the FFT report on
// the screen; the graph's measurement grid gives the FFT's start and length; while the record's
// FFT graph is the active window File > Print and Print Preview are offered; printed in
// tonality mode, the graph's read-out reads whole and the tone list of the analysed spectrum
// stands under the graph.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>

#include <cmath>

#include "controls/grid/grid_ctrl.h"
#include "fixtures.h"
#include "harness/program_fixture.h"
#include "harness/read_back.h"
#include "shell/fftgraph/fft_chart.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

using FftViewsRoad = ProgramFixture;

TEST_F(FftViewsRoad, HistoryKeepsTheReportOnScreenAndTheGraphPrintsItsToneList) {
  StartProgram({WriteSampleArchive("fft.norvdl")});
  ASSERT_EQ(Windows().size(), 1u);
  QMdiSubWindow* record = Windows()[0];
  auto* records = Find<QComboBox>(record, "recordCombo");
  ASSERT_NE(records, nullptr);
  QTest::keyClick(records, Qt::Key_End);  // the FFT record, last in the archive
  Settle();

  // View > FFT History: the window still shows the FFT report, with the broadband levels of
  // the sample's overall-results block (energies as the instrument stored them).
  ASSERT_TRUE(ChooseMenu(Frame(), {"View", "FFT History"}));
  ASSERT_TRUE(MenuAction(Frame(), {"View", "FFT History"})->isChecked());
  const QString report = ReportText(record, false);
  for (const char* text : {"FFT Frequency Span", "FFT Lines", "Overall Broadband Data", "# FFT Overloads"})
    EXPECT_TRUE(report.contains(text)) << text << "\n" << report.toStdString();
  const fixtures::FftBroadband broadband;
  const QString leq = QString::number(10.0 * std::log10(double(broadband.leqEnergy)), 'f', 1);
  const QString max = QString::number(10.0 * std::log10(double(broadband.maxEnergy)), 'f', 1);
  EXPECT_TRUE(report.contains(QRegularExpression("L[ACZ]eq\\t" + QRegularExpression::escape(leq) + "\\t"))) << report.toStdString();
  EXPECT_TRUE(report.contains(QRegularExpression("L[ACZ]max\\t[^\\t]+\\t" + QRegularExpression::escape(max) + "\\t")))
      << report.toStdString();

  // The Graph button opens the graph; with it active, printing is offered.
  QAbstractButton* graphButton = nullptr;
  for (QAbstractButton* b : FindAll<QAbstractButton>(record, "Graph"))
    if (b->isVisible()) graphButton = b;
  ASSERT_NE(graphButton, nullptr);
  ASSERT_TRUE(Click(graphButton));
  ASSERT_TRUE(WaitFor([this] { return dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow()); }));
  auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow());
  // The measurement grid: the record's own FFT started and ran as the instrument's FFT header
  // tells, the measurement's own start (its wall clock's calendar fields, day first as the
  // instrument's date format asks) and length.
  {
    const fixtures::Measurement sample;
    CGridCtrl* grid = graph->GridBar()->Grid();
    ASSERT_GE(grid->GetRowCount(), 2);
    EXPECT_EQ(grid->GetItemText(1, 0), "Overall");
    EXPECT_EQ(grid->GetItemText(1, 1), Calendar(sample.startTime, "%d/%m/%Y %H:%M:%S"));
    EXPECT_EQ(grid->GetItemText(1, 2), QString::number(sample.seconds) + ".0");
  }
  QAction* preview = MenuAction(Frame(), {"File", "Print Preview"});
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isEnabled());

  // Tonality mode through the graph's toolbar and its options dialog.
  answer.When("FFT Tonality", [](QWidget* options) { ClickButton(options, "OK"); });
  QAction* tonality = graph->Commands().Action(shell::CFFTGraphView::ID_TONALITY);
  ASSERT_NE(tonality, nullptr);
  ASSERT_TRUE(Click(qobject_cast<QAbstractButton*>(graph->ToolBar()->widgetForAction(tonality))));
  Settle();
  ASSERT_TRUE(graph->View()->TonalityMode());
  // A click on the spectrum near its tone fills the read-out with that tone.
  shell::CFftChart* chart = graph->View()->Graph();
  QTest::mouseClick(chart, Qt::LeftButton, {}, chart->PointOfLine(chart->LineCount() / 4));
  Settle();

  // File > Print into a PDF: the read-out's lines end with their units on the page, and the
  // tone list prints with its heads and the analysed spectrum's tone.
  const QString pdf = xdg.Path("graph.pdf");
  files.NextPrint(pdf);
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Print..."}));
  const QString text = PdfText(pdf);
  for (const char* pattern : {"Tone\\s*:\\s*\\d+\\.\\d Hz", "Lpt\\s*:\\s*(\\d+\\.\\d|---) dB", "Bcrit\\s*:\\s*\\d+\\.\\d Hz",
                              "Count\\s*:\\s*\\d+", "Data Set"})
    EXPECT_TRUE(text.contains(QRegularExpression(pattern))) << pattern << "\n" << text.toStdString();
  for (const char* head : {"Measurement", "Tone (Hz)", "Lpt (dB)", "Kt (dB)", "Bcrit (Hz)", "Regression", "Window"})
    EXPECT_TRUE(text.contains(head)) << head << "\n" << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("\\n\\s*Overall\\s+\\d+\\.\\d\\s"))) << text.toStdString();
}

}  // namespace
}  // namespace acceptance
