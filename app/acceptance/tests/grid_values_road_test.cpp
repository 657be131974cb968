// What a user copies out of the program's grids is what they show, in the program as it starts
// with an archive, under TZ=Europe/Berlin in the C and the German locale: View > Meas. Log of a
// record made in March (Ctrl+A, Ctrl+C: type, cause and the instrument's date, the German
// month "Mär" whole, a tab between cells and CR LF between rows, no line end after the last)
// and the FFT graph's measurement grid (its start, duration and levels with the user's decimal
// symbol). Expected dates are worked out here from the clock's calendar fields.
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <ctime>

#include "controls/grid/grid_ctrl.h"
#include "fixtures.h"
#include "harness/read_back.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/measlog/meas_log_dlg.h"

namespace acceptance {
namespace {

// The non-fixed cells of a grid as its copy lays them out.
QString GridValuesRoadShown(CGridCtrl* grid) {
  QStringList rows;
  for (int r = grid->GetFixedRowCount(); r < grid->GetRowCount(); ++r) {
    QStringList cells;
    for (int c = grid->GetFixedColumnCount(); c < grid->GetColumnCount(); ++c) cells << grid->GetItemText(r, c);
    rows << cells.join('\t');
  }
  return rows.join("\r\n");
}

// Ctrl+A, Ctrl+C on the grid: what the clipboard then holds.
QString GridValuesRoadCopyAll(CGridCtrl* grid) {
  QGuiApplication::clipboard()->clear();
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  return QGuiApplication::clipboard()->text();
}

class GridValuesRoad : public ZoneLocaleExportFixture {};

TEST_P(GridValuesRoad, TheLogAndTheFftGridAreCopiedAsShown) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  fixtures::Measurement march;
  march.identifier = "SLM0001";
  march.realistic = true;
  march.startTime = fixtures::ClockReading(2026, 3, 29, 1, 59, 40);
  march.seconds = 60;
  const uint32_t stop = march.startTime + march.seconds;
  StartProgram({WriteArchive("gridvalues.norvdl", {fixtures::SoundLevelDataFile(march, {false, false, true})})});
  ASSERT_EQ(Windows().size(), 1u);

  const QString month = Comma() ? QString::fromUtf8("M\u00e4r") : QStringLiteral("Mar");
  const QString expected = "Run\tKey\t2026-" + month + "-29 01:59:40\r\nStop\tKey\t" +
                           Calendar(stop, "%Y-").append(month).append(Calendar(stop, "-%d %H:%M:%S"));
  QString copied, shown;
  bool opened = false;
  answer.When("Measurement Log", [&](QWidget* window) {
    auto* dlg = dynamic_cast<shell::CNorvMeasLogDlg*>(window);
    opened = dlg && dlg->Grid();
    if (opened) {
      shown = GridValuesRoadShown(dlg->Grid());
      copied = GridValuesRoadCopyAll(dlg->Grid());
    }
    ClickButton(window, "OK");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"View", "Meas. Log ..."}));
  ASSERT_TRUE(WaitFor([&] { return opened; })) << answer.Seen().join('\n').toStdString();
  EXPECT_EQ(shown.toStdString(), expected.toStdString());
  EXPECT_EQ(copied.toStdString(), shown.toStdString());

  // The FFT graph's grid of the sample archive's FFT record.
  OpenThroughFileMenu(WriteSampleArchive("fft.norvdl"));
  ASSERT_TRUE(WaitFor([this] { return Windows().size() == 2; }));
  QMdiSubWindow* record = nullptr;
  for (QMdiSubWindow* w : Windows())
    if (w->windowTitle().contains("fft")) record = w;
  ASSERT_NE(record, nullptr);
  OpenFftGraph(record);
  auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow());
  ASSERT_NE(graph, nullptr);
  CGridCtrl* grid = graph->GridBar()->Grid();
  ASSERT_GE(grid->GetRowCount(), 2);
  const fixtures::Measurement sample;
  EXPECT_EQ(grid->GetItemText(1, 2), N(sample.seconds, 1));
  const QString fft = GridValuesRoadShown(grid);
  EXPECT_EQ(GridValuesRoadCopyAll(grid).toStdString(), fft.toStdString());
  EXPECT_TRUE(fft.startsWith(Calendar(sample.startTime, "%d/%m/%Y %H:%M:%S") + "\t" + N(sample.seconds, 1) + "\t"))
      << fft.toStdString();
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, GridValuesRoad,
                         ::testing::Values(ZoneAndLocale{"Europe/Berlin", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
