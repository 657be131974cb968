// FFT records of every span, line count, window and run mode an instrument offers, each with
// tones on its first line, on its last line, in its middle and between two lines, read as a user
// reads them: the report's settings, the FFT graph's cursor read-out (mouse over a zoomed range,
// the floating cursor moved by the keyboard to both ends), the tone grid and the tone read-out
// in tonality mode (again after the tonality options changed), and the CSV, TAB text and
// workbook exports. A record with an FFT history shows the spectrum the user ticks. Every
// frequency is the line's index times span / lines and every level the one the fixture stored,
// worked out here; under TZ=Europe/Berlin and de_DE.UTF-8 too.
#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>

#include <cmath>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "controls/hv_tree_ctrl.h"
#include "fixtures.h"
#include "harness/read_back.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/fftgraph/fft_chart.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/fftgraph/fft_tonality_dlg.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

constexpr int kConfSpans[] = {20000, 10000, 5000, 2000, 1000, 500, 200, 100};
constexpr int kConfLines[] = {6400, 3200, 1600, 800, 400};
const char* const kConfWindows[] = {"Hanning", "Flat Top", "Rectangular"};
constexpr double kConfWindowFactor[] = {1.5, 3.8, 1.0};  // noise bandwidth in lines
const char* const kConfRunModes[] = {"Manual Stop", "Count Stop", "Timed Stop"};
constexpr float kConfFloor = 40.f, kConfFirst = 62.f, kConfBetween = 66.f, kConfMiddle = 74.f, kConfLast = 58.f;

// One configuration: span and line-count codes, window and run mode, and where its tones lie.
struct ConfRecord {
  int span, lines, window, run;
  QString id;
  double Hz() const { return double(kConfSpans[span]) / kConfLines[lines]; }
  int N() const { return kConfLines[lines]; }
  int Middle() const { return N() / 2; }
  int Between() const { return N() / 4; }  // with the next line: a tone between the two
  // The level the fixture stored on a line of the average spectrum.
  double Level(int line) const {
    if (line == 0) return kConfFirst;
    if (line == N() - 1) return kConfLast;
    if (line == Middle()) return kConfMiddle;
    if (line == Between() || line == Between() + 1) return kConfBetween;
    return kConfFloor;
  }
};

std::vector<ConfRecord> ConfRecords() {
  std::vector<ConfRecord> out;
  for (int s = 0; s < 8; ++s)
    for (int l = 0; l < 5; ++l) {
      const int k = s * 5 + l;
      out.push_back({s, l, k % 3, (k / 3) % 3, QString::asprintf("FFT%04d", k + 1)});
    }
  return out;
}

// The maximum spectrum holds twice each line's power.
double ConfMax(double db) { return db + 10.0 * std::log10(2.0); }

// Decimals a resolution needs to be written exactly (all of them are binary fractions).
int ConfExactDecimals(double v) {
  int d = 0;
  while (d < 9 && std::abs(v * std::pow(10.0, d) - std::round(v * std::pow(10.0, d))) > 1e-6) ++d;
  return d;
}

fixtures::Bytes ConfFile(const ConfRecord& r) {
  fixtures::Measurement m;
  m.identifier = r.id.toStdString();
  m.realistic = true;
  fixtures::FftSetup s;
  s.spanCode = r.span;
  s.linesCode = r.lines;
  s.window = r.window;
  s.runMode = r.run;
  s.tonality = 1;
  s.floorDb = kConfFloor;
  s.toneLine = r.Middle();
  s.toneDb = kConfMiddle;
  s.moreTones = {{0, kConfFirst}, {r.Between(), kConfBetween}, {r.Between() + 1, kConfBetween}, {r.N() - 1, kConfLast}};
  return fixtures::FftDataFile(m, s);
}

// The mouse moved over a widget, as the window system delivers it (QTest's mouse moves go
// through the offscreen platform's cursor).
void ConfHover(QWidget* w, QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
}

class FftConfigurations : public ZoneLocaleExportFixture {
 protected:
  bool comma() const { return Comma(); }
  // A number read in a view: the user's decimal symbol and no other; NaN when it is none.
  double Read(QString text) const {
    text = text.trimmed();
    if (text.contains(comma() ? '.' : ',')) return std::nan("");
    text.replace(',', '.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : std::nan("");
  }
  // Whether a shown number is v, to the decimals it shows and finer than a line apart.
  ::testing::AssertionResult Shows(const QString& text, double v, double lineHz = 0) const {
    const double got = Read(text);
    const QString t = text.trimmed();
    const int shown = t.contains(comma() ? ',' : '.') ? int(t.size() - t.indexOf(comma() ? ',' : '.') - 1) : 0;
    const double tolerance = 0.5 * std::pow(10.0, -shown) + 1e-9;
    if (std::isnan(got) || std::abs(got - v) > tolerance)
      return ::testing::AssertionFailure() << "\"" << t.toStdString() << "\" is not " << v;
    if (lineHz > 0 && tolerance >= lineHz / 2)
      return ::testing::AssertionFailure() << "\"" << t.toStdString() << "\" does not tell lines " << lineHz << " Hz apart";
    return ::testing::AssertionSuccess();
  }

  // Rubber bands dragged around a line, as a user zooms in until the lines stand apart; whether
  // the line is in the range shown.
  static bool ZoomAround(shell::CFftChart* chart, int line) {
    for (int i = 0; i < 8; ++i) {
      const QPoint at = chart->PointOfLine(line);
      if (chart->PointOfLine(line + 1).x() - at.x() >= 8) break;
      // Near an end the band is dragged across the plot's side.
      const QPoint from(std::max(0, at.x() - 40), at.y()), to(std::min(chart->width() - 1, at.x() + 40), at.y());
      QTest::mousePress(chart, Qt::LeftButton, {}, from);
      ConfHover(chart, to, Qt::LeftButton);
      QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
    }
    const auto [first, last] = chart->Zoom();
    return chart->IsZoomed() && first <= line && line <= last;
  }
  // The read-out row of the data set whose name ends with this suffix ("avg", "max"); the
  // frequency row is row 0.
  static QString Readout(const shell::CFftChart& chart, const QString& suffix) {
    for (size_t r = 1; r < chart.Table().size(); ++r)
      if (chart.Table()[r].cells.value(1).endsWith(suffix)) return chart.Table()[r].cells.value(2);
    return "(no " + suffix + " row)";
  }
  // The tone grid's row whose tone lies at f (one decimal), -1 when none.
  int ToneRow(CGridCtrl* g, double f) const {
    for (int r = 1; r < g->GetRowCount(); ++r)
      if (Shows(g->GetItemText(r, 1), f)) return r;
    return -1;
  }
};

TEST_P(FftConfigurations, EveryConfigurationReadsItsTonesAtTheirLinesInEveryView) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  const std::vector<ConfRecord> records = ConfRecords();
  std::vector<std::vector<uint8_t>> files;
  for (const ConfRecord& r : records) files.push_back(ConfFile(r));
  StartProgram({WriteArchive("configurations.norvdl", files)});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(records.size()));

  for (size_t k = 0; k < records.size(); ++k) {
    const ConfRecord& r = records[k];
    const double hz = r.Hz();
    const int n = r.N();
    SCOPED_TRACE(QString("%1: %2 Hz over %3 lines, %4, %5").arg(r.id).arg(kConfSpans[r.span]).arg(n)
                     .arg(kConfWindows[r.window]).arg(kConfRunModes[r.run]).toStdString());
    shell::CFFTGraphFrame* graph = OpenFftGraphOf(int(k));
    ASSERT_NE(graph, nullptr);
    // The report's settings (the record window, behind the graph).
    {
      const QString report = ReportText(Windows().front(), false);
      EXPECT_EQ(Row(report, Kind::kReport, comma(), "FFT Frequency Span").value(1), QString::number(kConfSpans[r.span]));
      EXPECT_EQ(Row(report, Kind::kReport, comma(), "FFT Lines").value(1), QString::number(n));
      const QString resolution = Row(report, Kind::kReport, comma(), "FFT Resolution").value(1);
      EXPECT_EQ(resolution, N(hz, ConfExactDecimals(hz)));
      EXPECT_EQ(Row(report, Kind::kReport, comma(), "FFT Window").value(1), kConfWindows[r.window]);
      EXPECT_EQ(Row(report, Kind::kReport, comma(), "FFT Run Mode").value(1), kConfRunModes[r.run]);
    }
    // The report's print (once per span), the record window active.
    if (r.lines == 4) {
      Frame()->WorkArea()->setActiveSubWindow(Windows().front());
      const QString printed = PrintedText("report" + r.id);
      Frame()->WorkArea()->setActiveSubWindow(graph);
      EXPECT_EQ(Row(printed, Kind::kPdf, comma(), "FFT Frequency Span").mid(1, 2), QStringList({QString::number(kConfSpans[r.span]), "Hz"}))
          << printed.toStdString();
      EXPECT_EQ(Row(printed, Kind::kPdf, comma(), "FFT Lines").value(1), QString::number(n));
      EXPECT_EQ(Row(printed, Kind::kPdf, comma(), "FFT Resolution").mid(1, 2), QStringList({N(hz, ConfExactDecimals(hz)), "Hz"}));
      EXPECT_EQ(Row(printed, Kind::kPdf, comma(), "FFT Window").value(1), kConfWindows[r.window]);
    }
    shell::CFFTGraphView* view = graph->View();
    shell::CFftChart* chart = view->Graph();
    ASSERT_EQ(chart->LineCount(), n);

    // The mouse over each tone, the graph zoomed around it by a rubber band.
    const int lines[] = {0, r.Between(), r.Between() + 1, r.Middle(), n - 1};
    for (int line : lines) {
      SCOPED_TRACE("line " + std::to_string(line));
      EXPECT_TRUE(ZoomAround(chart, line)) << chart->Zoom().first << ".." << chart->Zoom().second;
      ConfHover(chart, chart->PointOfLine(line));
      const QString frequency = chart->Table().empty() ? QString() : chart->Table()[0].cells.value(2);
      ASSERT_TRUE(frequency.endsWith(" Hz")) << frequency.toStdString();
      EXPECT_TRUE(Shows(frequency.chopped(3), line * hz, hz));
      EXPECT_EQ(Readout(*chart, "avg"), N(r.Level(line), 1));
      EXPECT_EQ(Readout(*chart, "max"), N(ConfMax(r.Level(line)), 1));
      ASSERT_TRUE(ClickGraphCommand(graph, shell::CFFTGraphView::ID_UNDO_ZOOM));
      EXPECT_EQ(chart->Zoom(), std::make_pair(0, n - 1));
    }

    // Printed (once per span): the frequency axis's labels step evenly from 0 Hz up to the
    // last line's frequency, (lines - 1) x span / lines.
    if (r.lines == 4) {
      const QStringList printed = PrintedText("graph" + r.id).split('\n');
      const int title = int(printed.indexOf(QRegularExpression("^\\s*Frequency \\(Hz\\)\\s*$")));
      ASSERT_GT(title, 0) << printed.join('\n').toStdString();
      std::vector<double> ticks;
      static const QRegularExpression kLabel("\\d+(?:[.,]\\d+)?k?");
      for (auto it = kLabel.globalMatch(printed[title - 1]); it.hasNext();) {
        const QString label = it.next().captured();
        const bool kilo = label.endsWith('k');
        ticks.push_back(Read(kilo ? label.chopped(1) : label) * (kilo ? 1000 : 1));
      }
      const double end = (n - 1) * hz;
      ASSERT_GE(ticks.size(), 3u) << printed[title - 1].toStdString();
      const double step = ticks[1] - ticks[0];
      EXPECT_EQ(ticks[0], 0.0) << printed[title - 1].toStdString();
      for (size_t i = 1; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i] - ticks[i - 1], step, 1e-9) << printed[title - 1].toStdString();
      EXPECT_TRUE(ticks.back() <= end && ticks.back() + step > end) << printed[title - 1].toStdString() << " up to " << end;
    }
    // The floating cursor: placed on the middle tone by a click, then by the keyboard past
    // the last line and back past the first; it stops on each.
    ASSERT_TRUE(ClickGraphCommand(graph, shell::CFFTGraphView::ID_FLOATING_CURSOR));
    QTest::mouseClick(chart, Qt::LeftButton, {}, chart->PointOfLine(r.Middle()));
    const int middleShown = chart->CursorLine().value_or(-1);
    EXPECT_NEAR(middleShown, r.Middle(), std::max(1, n / 200));
    auto keys = [&](Qt::Key key, int count) {
      for (int i = 0; i < count; ++i) QTest::keyClick(chart, key);
    };
    auto expectCursorOn = [&](int line) {
      EXPECT_EQ(chart->CursorLine(), line);
      const QString frequency = chart->Table().empty() ? QString() : chart->Table()[0].cells.value(2);
      EXPECT_TRUE(Shows(frequency.chopped(3), line * hz, hz)) << frequency.toStdString();
      EXPECT_EQ(Readout(*chart, "avg"), N(r.Level(line), 1));
      EXPECT_EQ(Readout(*chart, "max"), N(ConfMax(r.Level(line)), 1));
    };
    keys(Qt::Key_Right, n - middleShown + 2);
    expectCursorOn(n - 1);
    keys(Qt::Key_Left, n - 1 - r.Middle());
    expectCursorOn(r.Middle());
    keys(Qt::Key_Left, r.Middle() + 2);
    expectCursorOn(0);
    ASSERT_TRUE(ClickGraphCommand(graph, shell::CFFTGraphView::ID_FLOATING_CURSOR));

    // Tonality mode: the options dialog shows the record's settings; the middle tone is
    // listed at its line's frequency with the level of its one line less the window's noise
    // bandwidth, and the tone between two lines with the energy of both.
    const double lptMiddle = kConfMiddle - 10.0 * std::log10(kConfWindowFactor[r.window]);
    const double lptBetween = kConfBetween + 10.0 * std::log10(2.0) - 10.0 * std::log10(kConfWindowFactor[r.window]);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass ? "options changed" : "first options");
      QStringList settings;
      answer.When("FFT Tonality", [&](QWidget* options) {
        auto* dlg = dynamic_cast<shell::CFftTonalityDlg*>(options);
        if (dlg)
          for (int id : {shell::CFftTonalityDlg::IDC_SPAN, shell::CFftTonalityDlg::IDC_LINES, shell::CFftTonalityDlg::IDC_WINDOW,
                         shell::CFftTonalityDlg::IDC_WEIGHTING})
            settings << dlg->Field(id)->text();
        if (dlg && pass == 1) {
          TypeInto(dlg->Field(shell::CFftTonalityDlg::IDC_TONE_SEEK_DELTA), N(3.0, 1));
          TypeInto(dlg->Field(shell::CFftTonalityDlg::IDC_REGRESSION_RANGE), N(1.0, 2));
        }
        ClickButton(options, "OK");
      });
      ASSERT_TRUE(ClickGraphCommand(graph, shell::CFFTGraphView::ID_TONALITY));
      Settle();
      ASSERT_TRUE(view->TonalityMode());
      EXPECT_EQ(settings, QStringList({QString::number(kConfSpans[r.span]), QString::number(n), kConfWindows[r.window], "A"}));
      if (pass == 1) {
        EXPECT_FLOAT_EQ(view->m_fToneSeekDelta, 3.0f);
        EXPECT_FLOAT_EQ(view->m_fRegressionRange, 1.0f);
      }
      CGridCtrl* tones = graph->GridBar()->Grid();
      const int middle = ToneRow(tones, r.Middle() * hz);
      ASSERT_GE(middle, 1) << "no tone at " << r.Middle() * hz << " Hz";
      EXPECT_EQ(tones->GetItemText(middle, 0), "Overall");
      EXPECT_EQ(tones->GetItemText(middle, 2), N(lptMiddle, 1));
      EXPECT_EQ(tones->GetItemText(middle, 12), kConfWindows[r.window]);
      int between = ToneRow(tones, r.Between() * hz);
      if (between < 0) between = ToneRow(tones, (r.Between() + 1) * hz);
      ASSERT_GE(between, 1) << "no tone at " << r.Between() * hz << " Hz";
      EXPECT_EQ(tones->GetItemText(between, 2), N(lptBetween, 1));
      // A click near the middle tone reads it out.
      QTest::mouseClick(chart, Qt::LeftButton, {}, chart->PointOfLine(r.Middle() + 1));
      QStringList readout;
      for (const auto& row : chart->Table()) readout << row.cells.value(1);
      EXPECT_TRUE(readout.contains("Tone : " + N(r.Middle() * hz, 1).rightJustified(6) + " Hz")) << readout.join('\n').toStdString();
      EXPECT_TRUE(readout.contains("Lpt  : " + N(lptMiddle, 1).rightJustified(6) + " dB")) << readout.join('\n').toStdString();
      EXPECT_EQ(chart->CursorLine(), r.Middle());
      ASSERT_TRUE(ClickGraphCommand(graph, shell::CFFTGraphView::ID_TONALITY));
      Settle();
      ASSERT_FALSE(view->TonalityMode());
    }
    graph->close();
    Settle();
  }

  // The exports of every record, by prefix: the settings, and each tone's line in the overall
  // spectrum (row i of the table is line i) and in the tonality section.
  const QString folder = xdg.Path("conf");
  ASSERT_TRUE(QDir().mkpath(folder));
  Frame()->WorkArea()->setActiveSubWindow(Windows().front());
  for (const PrefixedExport& e : kPrefixedExports) {
    QStringList out;
    for (const ConfRecord& r : records) out << folder + "/" + e.choice.prefix + r.id + e.ending;
    ExportThroughDialog(folder + "/all" + e.ending, e.choice, out);
    for (size_t k = 0; k < records.size(); ++k) {
      const ConfRecord& r = records[k];
      const double hz = r.Hz();
      const int n = r.N();
      SCOPED_TRACE(QString("%1 %2: %3 Hz over %4 lines, %5").arg(Name(e.kind)).arg(r.id).arg(kConfSpans[r.span]).arg(n)
                       .arg(kConfWindows[r.window]).toStdString());
      const QString text = e.kind == Kind::kXlsx ? WorkbookText(out[int(k)]) : FileText(out[int(k)]);
      const QString overall = Section(text, e.kind, "FFT Overall");
      ASSERT_FALSE(overall.isEmpty());
      // The workbook holds numbers; the texts the user's decimal symbol.
      auto number = [&](const QString& field, double v, double lineHz = 0) {
        if (e.kind != Kind::kXlsx) return Shows(field, v, lineHz);
        bool ok = false;
        const double got = field.toDouble(&ok);
        if (ok && std::abs(got - v) < 1e-3) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << field.toStdString() << "\" is not " << v;
      };
      EXPECT_TRUE(number(Row(overall, e.kind, comma(), "FFT Frequency Span").value(1), kConfSpans[r.span]));
      EXPECT_TRUE(number(Row(overall, e.kind, comma(), "FFT Lines").value(1), n));
      EXPECT_TRUE(number(Row(overall, e.kind, comma(), "FFT Resolution").value(1), hz, hz));
      EXPECT_EQ(Row(overall, e.kind, comma(), "FFT Window").value(1), kConfWindows[r.window]);
      EXPECT_EQ(Row(overall, e.kind, comma(), "FFT Run Mode").value(1), kConfRunModes[r.run]);
      // The spectrum table under its heading.
      QStringList rows = overall.split('\n');
      int head = -1;
      for (int i = 0; i < rows.size(); ++i)
        if (Fields(QString(rows[i]).remove('\r'), e.kind, comma()).value(0) == "Frequency (Hz)") {
          head = i;
          break;
        }
      ASSERT_GE(head, 0);
      ASSERT_GT(rows.size(), head + n);
      for (int line : {0, 1, r.Between(), r.Between() + 1, r.Middle(), n - 2, n - 1}) {
        const QStringList f = Fields(QString(rows[head + 1 + line]).remove('\r'), e.kind, comma());
        SCOPED_TRACE("line " + std::to_string(line) + ": " + f.join('|').toStdString());
        // The text's frequency is whole hertz where lines are closer (the spreadsheet's
        // keeps the resolution's decimals): the row is the line's.
        EXPECT_TRUE(number(f.value(0), line * hz));
        EXPECT_TRUE(number(f.value(1), r.Level(line)));
        EXPECT_TRUE(number(f.value(2), ConfMax(r.Level(line))));
      }
      // The line after the last is no line.
      const QStringList after = Fields(QString(rows.value(head + 1 + n)).remove('\r'), e.kind, comma());
      EXPECT_TRUE(after.value(1).isEmpty() || std::isnan(Read(after.value(1)))) << after.join('|').toStdString();
      // "FFT Tonality": the middle tone at its line's frequency with its level.
      const QString tonality = Section(text, e.kind, "FFT Tonality");
      if (e.kind == Kind::kXlsx || !tonality.isEmpty()) {
        ASSERT_FALSE(tonality.isEmpty());
        const double lpt = kConfMiddle - 10.0 * std::log10(kConfWindowFactor[r.window]);
        bool found = false;
        for (const QString& line : tonality.split('\n')) {
          const QStringList f = Fields(QString(line).remove('\r'), e.kind, comma());
          if (f.size() < 3 || !number(f.value(1), r.Middle() * hz)) continue;
          found = true;
          EXPECT_TRUE(number(f.value(2), lpt)) << f.join('|').toStdString();
        }
        EXPECT_TRUE(found) << tonality.left(3000).toStdString();
      }
    }
  }
}

// A record with three measurements in its FFT history besides its overall FFT: the graph draws
// the spectrum the user ticks, its grid lists every measurement with its own start and length,
// tonality mode analyses the measurement chosen in its table, and the history exports put each
// measurement's tone on its line.
TEST_P(FftConfigurations, HistoryShowsTheChosenMeasurementsSpectrum) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  fixtures::Measurement m;
  m.identifier = "FFT0101";
  m.realistic = true;
  fixtures::FftSetup s;
  s.spanCode = 3;   // 2 kHz
  s.linesCode = 3;  // 800 lines: 2.5 Hz
  s.tonality = 1;
  s.toneLine = 100;
  s.toneDb = 70.f;
  s.history = {{200, 71.f, 20}, {300, 72.f, 30}, {400, 73.f, 10}};
  const double hz = 2.5;
  StartProgram({WriteArchive("history.norvdl", {fixtures::FftDataFile(m, s)})});
  ASSERT_EQ(Windows().size(), 1u);
  shell::CFFTGraphFrame* graph = OpenFftGraphOf(0);
  ASSERT_NE(graph, nullptr);
  shell::CFFTGraphView* view = graph->View();
  shell::CFftChart* chart = view->Graph();

  // The measurement grid: the overall FFT, then each measurement, started one after another.
  CGridCtrl* grid = graph->GridBar()->Grid();
  ASSERT_EQ(grid->GetRowCount(), 5);
  int64_t at = m.startTime;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(grid->GetItemText(i + 2, 0), QString("Measurement %1").arg(i + 1));
    EXPECT_EQ(grid->GetItemText(i + 2, 1), Calendar(at, "%d/%m/%Y %H:%M:%S"));
    EXPECT_EQ(grid->GetItemText(i + 2, 2), N(s.history[size_t(i)].seconds, 1));
    at += s.history[size_t(i)].seconds;
  }

  // Only measurement 2's average ticked: the read-out reads its spectrum alone, its tone on
  // line 300 and the floor where the others have theirs.
  controls::CHVTreeCtrl* tree = graph->Bar()->Tree();
  QTreeWidgetItem* second = nullptr;
  for (QTreeWidgetItem* i = tree->GetRootItem(); i; i = tree->GetNextTreeItem(i))
    if (i->text(0) == "Measurement 2") second = i->child(0);
  ASSERT_NE(second, nullptr);
  // Space on "Overall" unticks it with its spectra; Space on measurement 2's average ticks it.
  auto space = [&](QTreeWidgetItem* item) {
    tree->setCurrentItem(item);
    QTest::keyClick(tree, Qt::Key_Space);
    Settle();
  };
  space(tree->GetRootItem());
  space(second);
  Settle();
  ASSERT_EQ(chart->GetSeries().size(), 1u);
  EXPECT_TRUE(chart->GetSeries()[0].name.startsWith("Msmt2 ")) << chart->GetSeries()[0].name.toStdString();
  for (const auto& [line, level] : std::vector<std::pair<int, double>>{{300, 72.0}, {200, 40.0}, {100, 40.0}, {400, 40.0}}) {
    EXPECT_TRUE(ZoomAround(chart, line)) << chart->Zoom().first << ".." << chart->Zoom().second;
    ConfHover(chart, chart->PointOfLine(line));
    ASSERT_EQ(chart->Table().size(), 2u);
    EXPECT_TRUE(Shows(chart->Table()[0].cells.value(2).chopped(3), line * hz, hz)) << line;
    EXPECT_EQ(chart->Table()[1].cells.value(2), N(level, 1)) << line;
    ASSERT_TRUE(ClickGraphCommand(graph, shell::CFFTGraphView::ID_UNDO_ZOOM));
  }

  // Tonality mode: the overall FFT first; a click on "Measurement 3" in the table analyses
  // that one, its tone on line 400.
  answer.When("FFT Tonality", [](QWidget* options) { ClickButton(options, "OK"); });
  ASSERT_TRUE(ClickGraphCommand(graph, shell::CFFTGraphView::ID_TONALITY));
  Settle();
  ASSERT_TRUE(view->TonalityMode());
  int row = -1;
  for (size_t i = 0; i < chart->Table().size(); ++i)
    if (chart->Table()[i].cells.value(1) == "Measurement 3") row = int(i);
  ASSERT_GE(row, 0);
  // The row's place: the table stands in the plot's top right corner.
  QPoint where;
  for (int y = 0; y < chart->height() && where.isNull(); ++y)
    for (int x = chart->width() - 1; x > 0; x -= 4)
      if (chart->TableRowAt({x, y}) == row) {
        where = {x, y};
        break;
      }
  ASSERT_FALSE(where.isNull());
  QTest::mouseClick(chart, Qt::LeftButton, {}, where);
  Settle();
  CGridCtrl* tones = graph->GridBar()->Grid();
  ASSERT_GE(tones->GetRowCount(), 2);
  EXPECT_EQ(tones->GetItemText(1, 0), "Measurement 3");
  EXPECT_TRUE(Shows(tones->GetItemText(1, 1), 400 * hz));
  EXPECT_EQ(tones->GetItemText(1, 2), N(73.0 - 10.0 * std::log10(1.5), 1));
  EXPECT_EQ(chart->CursorLine(), 400);

  // The history exports: each measurement's row holds its tone on its line.
  for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const QString text = k == Kind::kCsv   ? ExportText("history.csv", {"Comma Delimited File (csv)", {}, {}})
                         : k == Kind::kTxt ? ExportText("history.txt", {"Text", "(tab)", {}})
                                           : ExportText("history.xlsx", {"Excel Workbook", {}, {}});
    const QString section = Section(text, k, k == Kind::kXlsx ? "FFT Measurement History (Avg)" : "FFT Measurement History");
    ASSERT_FALSE(section.isEmpty()) << Name(k);
    // The text's table stands in columns of 15 characters.
    auto row = [&](const QString& label) {
      if (k != Kind::kTxt) return Row(section, k, comma(), label);
      for (QString line : section.split('\n')) {
        line.remove('\r');
        const QStringList f = TableFields(line, k, comma());
        if (!f.isEmpty() && f[0] == label) return f;
      }
      return QStringList();
    };
    const QStringList heads = row("Record #");
    ASSERT_GT(heads.size(), 9 + 400) << Name(k);
    for (int i = 0; i < 3; ++i) {
      const QStringList f = row(QString::number(i + 1));
      const int tone = s.history[size_t(i)].toneLine;
      for (int line : {100, 200, 300, 400}) {
        const double want = line == tone ? s.history[size_t(i)].toneDb : 40.0;
        EXPECT_EQ(Read(heads.value(9 + line).replace('.', comma() ? ',' : '.')) , Read(N(line * hz, 1)))
            << Name(k) << " heading " << heads.value(9 + line).toStdString() << " of " << heads.mid(0, 12).join('|').toStdString();
        if (k == Kind::kXlsx)
          EXPECT_NEAR(f.value(9 + line).toDouble(), want, 0.05) << Name(k) << " measurement " << i + 1 << " line " << line;
        else
          EXPECT_EQ(f.value(9 + line), N(want, 1)) << Name(k) << " measurement " << i + 1 << " line " << line;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, FftConfigurations,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
