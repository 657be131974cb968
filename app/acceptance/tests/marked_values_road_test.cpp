// The other end of the smallest records: values at the ends of what the instrument's level words
// hold and the marks an instrument writes (tools/sim/marked_files.h), through every view a user
// reads them in. Seconds of no energy, of exactly 0 dB, of -30 dB, of the loudest level a word
// holds and past the overload limit; overloaded and band-overloaded seconds, markers, a back
// erase, a pause and its resume as rows of the measurement log; events of no energy and of the
// loudest level; calibration entries of the largest value their word holds; a clock past
// 2038-01-19 03:14:07; a level histogram an instrument filled because it kept no statistics; an
// FFT with lines of no energy and overloads, and one whose header claims the most lines while its
// block carries a hundred. Each is read in the report and its tables, the print (pdftotext), the
// CSV, the TAB text, the workbook (openpyxl) and the FFT graph, under TZ=UTC / C and
// TZ=Europe/Berlin / de_DE.UTF-8, and, the same files, downloaded from the simulated instrument.
// A mark shows as the view's mark ("---" on screen and paper, -99.9 in text files, -99.94 in a
// workbook, an empty cell for a log row), never as a level; every level is worked out here from
// the energies the files hold.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>

#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "fixtures.h"
#include "harness/read_back.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/fftgraph/fft_chart.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"
#include "tools/sim/hand_setup.h"
#include "tools/sim/marked_files.h"
#include "tools/sim/serial_frontend.h"

namespace acceptance {
namespace {

// The level of a stored energy: 10·log10 of it while it is above 0 and below the overload limit
// 9.9e36; none otherwise (no energy, or past the limit).
std::optional<double> MarkedLevel(float energy) {
  if (!(energy > 0.f) || energy >= 9.9e36f) return std::nullopt;
  return 10.0 * std::log10(double(energy));
}

fixtures::Measurement MarkedMeasurement(const char* identifier, uint32_t seconds, uint32_t start) {
  fixtures::Measurement m;
  m.identifier = identifier;
  m.realistic = true;
  m.seconds = seconds;
  m.startTime = start;
  return m;
}

// A number of a view's field (either decimal symbol); none for a text.
std::optional<double> MarkedNumber(const QString& field) {
  bool ok = false;
  const double v = QString(field).replace(',', '.').toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

// The fields of a line, as Fields parts them, but a CSV field in double quotes (a marker text
// that holds the delimiter) kept whole and unquoted.
QStringList MarkedFields(const QString& line, Kind k, bool comma) {
  if (k != Kind::kCsv) return Fields(line, k, comma);
  const QChar delimiter = comma ? ';' : ',';
  QStringList f{QString()};
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      f.last() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == delimiter && !quoted) {
      f << QString();
    } else {
      f.last() += c;
    }
  }
  for (QString& s : f) s = s.trimmed();
  return f;
}

// The fields of the first line whose first field is `label`; empty when none.
QStringList MarkedRow(const QString& text, Kind k, bool comma, const QString& label) {
  for (QString line : text.split('\n')) {
    line.remove('\r');
    const QStringList f = MarkedFields(line, k, comma);
    if (!f.isEmpty() && f[0] == label) return f;
  }
  return {};
}

class MarkedValues : public ZoneLocaleExportFixture {
 protected:
  void Select(int index) {
    auto* records = Find<QComboBox>(Windows().front(), "recordCombo");
    ASSERT_NE(records, nullptr);
    QTest::keyClick(records, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(records, Qt::Key_Down);
    Settle();
    ASSERT_EQ(View()->ShownRecord(), View()->RecordList()->GetRecordAt(index)->recordNumber);
  }
  // A level as a view shows it: one decimal in the user's decimal symbol, or the view's mark.
  QString Shown(std::optional<double> level, Kind k) const {
    if (level) return N(*level, 1);
    return k == Kind::kReport || k == Kind::kPdf ? QString("---") : N(-99.9, 1);
  }
  // A field holds the level (or, for none, the view's mark): text views by their text, the
  // workbook by the number its cell holds (-99.94 for none).
  void ExpectLevel(const QString& field, std::optional<double> level, Kind k, const std::string& where) const {
    if (k != Kind::kXlsx) {
      EXPECT_EQ(field, Shown(level, k)) << where;
      return;
    }
    const std::optional<double> v = MarkedNumber(field);
    ASSERT_TRUE(v) << where << ": \"" << field.toStdString() << "\"";
    EXPECT_NEAR(*v, level ? *level : -99.94, 1e-4) << where;
  }
  // The graph of the record on show: its level axis, lines, the measurement grid's overall row
  // and the read-out (the frequency, then one text per data set) with the mouse at each line.
  struct GraphRead {
    double lo = 0, hi = 0;
    int lines = 0;
    std::vector<QStringList> readouts;
    QStringList grid;
  };
  GraphRead ReadGraph(const std::vector<int>& lines);
};

MarkedValues::GraphRead MarkedValues::ReadGraph(const std::vector<int>& lines) {
  GraphRead g;
  QMdiSubWindow* report = Windows().front();
  QAbstractButton* button = nullptr;
  for (QAbstractButton* b : FindAll<QAbstractButton>(report, "Graph"))
    if (b->isVisible()) button = b;
  EXPECT_NE(button, nullptr);
  if (!button || !Click(button)) return g;
  EXPECT_TRUE(WaitFor([this] { return dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow()); }));
  auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow());
  if (!graph) return g;
  shell::CFftChart* chart = graph->View()->Graph();
  std::tie(g.lo, g.hi) = chart->YRange();
  g.lines = chart->LineCount();
  for (const int line : lines) {
    // Zoomed in on the line and its neighbours, so that the mouse is on that line.
    chart->ZoomTo(line - 1, line + 1);
    QTest::mouseMove(chart, QPoint(1, 1));  // off the plot first: a move to where the mouse is moves nothing
    QTest::mouseMove(chart, chart->PointOfLine(line));
    Settle();
    QStringList texts;
    for (const auto& row : chart->Table()) texts << row.cells.value(2);
    g.readouts.push_back(texts);
    chart->UndoZoom();
  }
  CGridCtrl* grid = graph->GridBar()->Grid();
  for (int column = 0; column < grid->GetColumnCount(); ++column) g.grid << grid->GetItemText(1, column);
  graph->close();
  Settle();
  Frame()->WorkArea()->setActiveSubWindow(report);
  Settle();
  return g;
}

// The archive of the marked files, in this order.
enum MarkedRecordIndex {
  kMarkedSecondsRecord,
  kMarkedPastSignedRecord,
  kMarkedUnfilledRecord,
  kMarkedFftRecord,
  kMarkedClaimedLinesRecord,
  kMarkedRecordCount
};
constexpr uint32_t kMarkedStart = 1700000000;
const fixtures::Measurement kMarkedSecondsFile = MarkedMeasurement("SLM0200", 10, kMarkedStart),
                            kMarkedPastSignedFile = MarkedMeasurement("SLM0201", 4, kMarkedStart),
                            kMarkedUnfilledFile = MarkedMeasurement("SLM0202", 60, kMarkedStart),
                            kMarkedFftFile = MarkedMeasurement("FFT0200", 60, kMarkedStart),
                            kMarkedClaimedLinesFile = MarkedMeasurement("FFT0201", 60, kMarkedStart);
constexpr int kMarkedOverloads = 3, kMarkedOverloadSeconds = 2, kMarkedPresentLines = 100;

std::vector<std::vector<uint8_t>> MarkedArchiveFiles() {
  return {sim::MarkedSecondsFile(kMarkedSecondsFile), sim::PastSignedClockFile(kMarkedPastSignedFile),
          sim::UnfilledHistogramFile(kMarkedUnfilledFile), sim::MarkedFftFile(kMarkedFftFile, kMarkedOverloads, kMarkedOverloadSeconds),
          sim::ClaimedLinesFftFile(kMarkedClaimedLinesFile, kMarkedPresentLines)};
}

// ---- Sound level: seconds, overall results, events, the log, the clock past 2038 and the
// unfilled histogram.
TEST_P(MarkedValues, SoundLevelMarksInEveryView) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("marked.norvdl", MarkedArchiveFiles())});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), kMarkedRecordCount);
  const bool comma = Comma();

  Select(kMarkedSecondsRecord);
  const RecordViews views = ReadShownRecord("seconds");
  const auto [thReport, thPdf] = ToolbarTable(shell::CCorvaneView::ID_TIME_HISTORY, "seconds-th");
  const auto [evReport, evPdf] = ToolbarTable(shell::CCorvaneView::ID_EVENTS, "seconds-ev");

  // The seconds, row by row: a level or the view's mark, the flags and markers in the files, a
  // log row's type and cause with no value.
  const std::vector<sim::MarkedSecond> seconds = sim::MarkedSeconds(kMarkedSecondsFile);
  const char* logTypes[] = {"Run", "Pause", "Resume"};
  const struct {
    Kind kind;
    QString text;
  } tables[] = {{Kind::kReport, thReport},
                {Kind::kPdf, thPdf},
                {Kind::kCsv, Section(views.csv, Kind::kCsv, "Time History")},
                {Kind::kTxt, Section(views.txt, Kind::kTxt, "Time History")},
                {Kind::kXlsx, Section(views.xlsx, Kind::kXlsx, "Time History")}};
  for (const auto& t : tables) {
    ASSERT_FALSE(t.text.isEmpty()) << Name(t.kind);
    // Record number, (the workbook's type,) date, time, then the values.
    const int values = t.kind == Kind::kXlsx ? 4 : 3;
    const bool files = t.kind != Kind::kReport && t.kind != Kind::kPdf;
    for (size_t i = 0; i < seconds.size(); ++i) {
      const sim::MarkedSecond& s = seconds[i];
      const std::string where = std::string(Name(t.kind)) + " row " + std::to_string(i + 1);
      const QStringList f = MarkedRow(t.text, t.kind, comma, QString::number(i + 1));
      ASSERT_FALSE(f.isEmpty()) << where << "\n" << t.text.toStdString();
      const bool logRow = (s.flags & 0x80000000u) != 0;
      if (logRow) {
        const QString type = logTypes[s.logIndex];
        if (t.kind == Kind::kXlsx) {
          // Its type beside the number, its flags, and no value in the value cells.
          EXPECT_EQ(f.value(1), type) << where;
          EXPECT_EQ(f.value(values), "") << where << ": " << f.join('|').toStdString();
          EXPECT_EQ(f.value(values + 1), "") << where << ": " << f.join('|').toStdString();
          EXPECT_EQ(f.value(values + 2), "No") << where;
        } else {
          EXPECT_EQ(f.value(values), type) << where << ": " << f.join('|').toStdString();
          EXPECT_EQ(f.value(values + 1), "Key") << where;
          if (t.kind != Kind::kTxt) {
            EXPECT_EQ(f.size(), values + 2) << where << ": " << f.join('|').toStdString();
          }
        }
        continue;
      }
      ExpectLevel(f.value(values), MarkedLevel(s.leqEnergy), t.kind, where + " Leq");
      ExpectLevel(f.value(values + 1), MarkedLevel(s.peakEnergy), t.kind, where + " peak");
      if (!files) continue;
      EXPECT_EQ(f.value(values + 2), s.flags & 0x400 ? "Yes" : "No") << where << " overload";
      EXPECT_EQ(f.value(values + 3), s.flags & 0x800 ? "Yes" : "No") << where << " band overload";
      QString markers;
      if (s.flags & 0x1) markers += QString(sim::kMarkerOne) + ";";
      if (s.flags & 0x4) markers += QString(sim::kMarkerThree) + ";";
      if (s.flags & 0x8000) markers += "Back Erase";
      EXPECT_EQ(f.value(values + 4), markers) << where;
    }
    EXPECT_TRUE(MarkedRow(t.text, t.kind, comma, QString::number(seconds.size() + 1)).isEmpty()) << Name(t.kind);
  }

  // The overall results: the Leq of exactly 0 dB, the loudest maximum, the minimum below 0 dB and
  // the peak past the limit; the C- and A-weighted Leqs of no energy.
  const sim::MarkedOverall overall;
  const struct {
    const char* label;
    float energy;
    int at;  // field of the level in the report, the PDF, the text files and the workbook
  } results[] = {{"LAeq", overall.leqEnergy, 1}, {"LAImax", overall.maxEnergy, 2}, {"LAImin", overall.minEnergy, 2},
                 {"LApeak (max)", overall.peakEnergy, 2}, {"LCeq", overall.leqCEnergy, 1}};
  for (const Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    for (const auto& result : results) {
      const std::string where = std::string(Name(k)) + " " + result.label;
      const QStringList f = MarkedRow(views.Of(k), k, comma, result.label);
      ASSERT_FALSE(f.isEmpty()) << where << "\n" << views.Of(k).toStdString();
      const std::optional<double> level = MarkedLevel(result.energy);
      const std::optional<double> shown = MarkedNumber(f.value(result.at));
      if (k == Kind::kReport || k == Kind::kPdf) {
        EXPECT_EQ(f.value(result.at), Shown(level, k)) << where;
      } else {
        // The summaries write their results with more decimals, a missing one as -99.94.
        ASSERT_TRUE(shown) << where << ": " << f.join('|').toStdString();
        EXPECT_NEAR(*shown, level ? *level : -99.94, level ? 0.05 : 1e-3) << where;
      }
    }
  }

  // The events: one of no energy and no duration (overloaded), one of the loudest Leq whose
  // maximum and peak are past the limit (band-overloaded). The report shows five metrics; the
  // files also the flags, the LE and the exposure, 4e-10 · 10^(L/10) · duration Pa²s, which is
  // written whole even where it is wider than the TAB text's column.
  const std::vector<sim::MarkedEvent> events = sim::MarkedEvents(kMarkedSecondsFile);
  const struct {
    Kind kind;
    QString text;
  } eventTables[] = {{Kind::kReport, evReport},
                     {Kind::kPdf, evPdf},
                     {Kind::kCsv, Section(views.csv, Kind::kCsv, "Event History")},
                     {Kind::kTxt, Section(views.txt, Kind::kTxt, "Event History")},
                     {Kind::kXlsx, Section(views.xlsx, Kind::kXlsx, "Event History")}};
  for (const auto& t : eventTables) {
    ASSERT_FALSE(t.text.isEmpty()) << Name(t.kind);
    const int shift = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      const sim::MarkedEvent& e = events[i];
      const std::string where = std::string(Name(t.kind)) + " event " + std::to_string(i + 1);
      const QStringList f = MarkedRow(t.text, t.kind, comma, QString::number(i + 1));
      ASSERT_FALSE(f.isEmpty()) << where << "\n" << t.text.toStdString();
      ExpectLevel(f.value(4 + shift), MarkedLevel(e.leqEnergy), t.kind, where + " Leq");
      ExpectLevel(f.value(5 + shift), MarkedLevel(e.maxEnergy), t.kind, where + " max");
      ExpectLevel(f.value(7 + shift), MarkedLevel(e.peakEnergy), t.kind, where + " peak");
      if (t.kind == Kind::kReport || t.kind == Kind::kPdf) continue;
      EXPECT_EQ(f.value(9 + shift), e.flags & 0x400 ? "Yes" : "No") << where;
      EXPECT_EQ(f.value(10 + shift), e.flags & 0x800 ? "Yes" : "No") << where;
      const std::optional<double> leq = MarkedLevel(e.leqEnergy);
      const std::optional<double> le = MarkedNumber(f.value(11 + shift)), exposure = MarkedNumber(f.value(12 + shift));
      ASSERT_TRUE(le && exposure) << where << ": " << f.join('|').toStdString();
      if (leq && e.durationSeconds > 0) {
        EXPECT_NEAR(*le, *leq + 10.0 * std::log10(double(e.durationSeconds)), 0.01) << where;
        const double pa2s = 4e-10 * std::pow(10.0, *leq / 10.0) * e.durationSeconds;
        EXPECT_NEAR(*exposure / pa2s, 1.0, 1e-4) << where << ": " << f.value(12 + shift).toStdString();
      } else {
        EXPECT_NEAR(*le, -99.94, 1e-3) << where;
        EXPECT_EQ(*exposure, 0.0) << where;
      }
    }
  }

  // The session log: a calibration change and check of the largest value their word holds.
  for (const Kind k : {Kind::kCsv, Kind::kXlsx}) {
    const QString log = Section(views.Of(k), k, "Session Log");
    const int value = k == Kind::kXlsx ? 5 : 4;
    const std::vector<sim::MarkedLogEntry> entries = sim::MarkedLog(kMarkedSecondsFile);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].kind != 132 && entries[i].kind != 64) continue;
      const QStringList f = MarkedRow(log, k, comma, QString::number(i + 1));
      const QString expected = entries[i].kind == 132 ? N(entries[i].value16 / 100.0, 2) : N(entries[i].value16 / 10.0, 1);
      EXPECT_EQ(f.value(value), expected + " dB") << Name(k) << ": " << f.join('|').toStdString();
    }
  }

  // ---- The clock past 2038-01-19 03:14:07: the seconds from then on keep their levels.
  {
    SCOPED_TRACE("clock past the signed seconds");
    Select(kMarkedPastSignedRecord);
    const auto [report, pdf] = ToolbarTable(shell::CCorvaneView::ID_TIME_HISTORY, "past-th");
    const QString csv = Section(ExportText("past.csv", {"Comma Delimited File (csv)", {}, {}}), Kind::kCsv, "Time History");
    const QString xlsx = Section(ExportText("past.xlsx", {"Excel Workbook", {}, {}}), Kind::kXlsx, "Time History");
    for (uint32_t t = 0; t < kMarkedPastSignedFile.seconds; ++t) {
      const uint32_t clock = sim::kPastSignedStart + t;
      const std::optional<double> leq = MarkedLevel(fixtures::SoundLevelSampleEnergy(t));
      for (const auto& [k, text] : {std::pair{Kind::kReport, report}, {Kind::kPdf, pdf}, {Kind::kCsv, csv}, {Kind::kXlsx, xlsx}}) {
        const QStringList f = MarkedRow(text, k, comma, QString::number(t + 1));
        const std::string where = std::string(Name(k)) + " second " + std::to_string(t);
        if (k == Kind::kXlsx) {
          EXPECT_EQ(f.value(2), Calendar(clock, "%Y-%m-%d %H:%M:%S")) << where;
        } else {
          EXPECT_EQ(f.value(2), Calendar(clock, "%H:%M:%S")) << where << ": " << f.join('|').toStdString();
        }
        ExpectLevel(f.value(k == Kind::kXlsx ? 4 : 3), leq, k, where);
      }
    }
  }

  // ---- A histogram the instrument filled because it kept no statistics: no statistical level
  // anywhere (the report's "---", the files' -99.94) and no statistics table of fills.
  {
    SCOPED_TRACE("unfilled histogram");
    Select(kMarkedUnfilledRecord);
    const RecordViews unfilled = ReadShownRecord("unfilled");
    for (const double p : {1.0, 5.0, 10.0, 50.0, 90.0, 99.0}) {
      const QString label = "LAI" + N(p, 2);
      for (const Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
        const QStringList f = MarkedRow(unfilled.Of(k), k, comma, label);
        ASSERT_FALSE(f.isEmpty()) << Name(k) << " " << label.toStdString() << "\n" << unfilled.Of(k).toStdString();
        if (k == Kind::kReport || k == Kind::kPdf) {
          EXPECT_EQ(f.value(1), "---") << Name(k) << " " << label.toStdString();
        } else {
          const std::optional<double> v = MarkedNumber(f.value(1));
          EXPECT_TRUE(v && std::fabs(*v + 99.94) < 1e-3) << Name(k) << " " << label.toStdString() << ": " << f.join('|').toStdString();
        }
      }
    }
    // No table of the histogram's bins: the statistics sheet and sections are left out.
    EXPECT_TRUE(Section(unfilled.xlsx, Kind::kXlsx, "Statistics").isEmpty());
    for (const Kind k : {Kind::kCsv, Kind::kTxt}) EXPECT_FALSE(unfilled.Of(k).contains("Level (dB)")) << Name(k);
  }
}

// ---- FFT: lines of no energy and past the limit, overloads; a header that claims 6401 lines
// over a block of a hundred.
TEST_P(MarkedValues, FftMarksInEveryView) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("marked.norvdl", MarkedArchiveFiles())});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_EQ(View()->RecordList()->GetCount(), kMarkedRecordCount);
  const bool comma = Comma();
  const std::vector<int> empty = sim::FftLinesWithoutEnergy();
  auto lineLevel = [&](int record, int line) -> std::optional<double> {
    if (record == kMarkedClaimedLinesRecord) return line < kMarkedPresentLines ? std::optional<double>(sim::kFftFloorDb) : std::nullopt;
    if (line == sim::kFftLinePastLimit || std::count(empty.begin(), empty.end(), line)) return std::nullopt;
    return double(sim::kFftFloorDb);
  };

  for (const int record : {kMarkedFftRecord, kMarkedClaimedLinesRecord}) {
    SCOPED_TRACE(record == kMarkedFftRecord ? "lines without energy" : "claimed lines");
    Select(record);
    const int lines = record == kMarkedFftRecord ? 400 : sim::kMostFftLines;
    const RecordViews views = ReadShownRecord(QString("fft%1").arg(record));
    if (record == kMarkedFftRecord) {
      // The overloads the FFT's header counts, in the report and the summaries.
      const QStringList count = MarkedRow(views.report, Kind::kReport, comma, "# FFT Overloads");
      EXPECT_EQ(count.value(1), QString::number(kMarkedOverloads)) << count.join('|').toStdString();
      EXPECT_EQ(MarkedRow(views.report, Kind::kReport, comma, "FFT Overload Duration").value(1), N(kMarkedOverloadSeconds, 1));
      EXPECT_EQ(MarkedRow(views.csv, Kind::kCsv, comma, "# FFT Overloads").value(1), QString::number(kMarkedOverloads));
    }
    // Every line of the average spectrum in the files: its level, or the mark of a line without
    // one; as many lines as the header claims.
    for (const Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
      const QString section = Section(views.Of(k), k, "FFT Overall");
      ASSERT_FALSE(section.isEmpty()) << Name(k);
      const QStringList rows = section.split('\n');
      qsizetype at = 0;
      while (at < rows.size() && !rows[at].startsWith("Frequency (Hz)")) ++at;
      ASSERT_LT(at, rows.size()) << Name(k);
      int line = 0;
      for (++at; at < rows.size() && line < lines + 1; ++at) {
        const QStringList f = Fields(QString(rows[at]).remove('\r'), k, comma);
        if (!MarkedNumber(f.value(0))) break;
        ExpectLevel(f.value(1), lineLevel(record, line), k, std::string(Name(k)) + " line " + std::to_string(line));
        ++line;
      }
      EXPECT_EQ(line, lines) << Name(k);
    }
    // The graph: its level axis spans the levels, not the marks (-99.94 would pull it to -100);
    // the read-out at a line without a level shows none, and at the first line its level.
    const int gap = record == kMarkedFftRecord ? empty.front() : kMarkedPresentLines + 1;
    const GraphRead g = ReadGraph({gap, 1});
    EXPECT_EQ(g.lines, lines);
    EXPECT_GE(g.lo, sim::kFftFloorDb - 10) << g.lo << " .. " << g.hi;
    EXPECT_LE(g.lo, sim::kFftFloorDb) << g.lo << " .. " << g.hi;
    EXPECT_GE(g.hi, sim::kFftFloorDb + 3) << g.lo << " .. " << g.hi;
    EXPECT_LT(g.hi - g.lo, 100) << g.lo << " .. " << g.hi;
    ASSERT_EQ(g.readouts.size(), 2u);
    // The frequency, then the data sets: the maximum first, then the average.
    const double hzPerLine = record == kMarkedFftRecord ? 2.5 : 1000.0 / 6400;
    for (size_t i = 0; i < 2; ++i) {
      const int line = i == 0 ? gap : 1;
      const QStringList& r = g.readouts[i];
      ASSERT_EQ(r.size(), 3) << r.join('|').toStdString();
      EXPECT_EQ(r[0], N(line * hzPerLine, 1) + " Hz") << r.join('|').toStdString();
      EXPECT_EQ(r[2], i == 0 ? QString("---") : N(sim::kFftFloorDb, 1)) << r.join('|').toStdString();
    }
    if (record == kMarkedFftRecord) {
      // The grid's overall row: overloads and their seconds; a maximum of no energy is "---".
      EXPECT_EQ(g.grid.value(5), "---") << g.grid.join('|').toStdString();
      EXPECT_EQ(g.grid.value(6), QString::number(kMarkedOverloads)) << g.grid.join('|').toStdString();
      EXPECT_EQ(g.grid.value(7), N(kMarkedOverloadSeconds, 1)) << g.grid.join('|').toStdString();
    }
  }
}

// ---- The same files downloaded from the instrument: the simulated instrument holding them
// alone, on the serial line, through the program's own connect and Download page.
TEST_P(MarkedValues, DownloadedFromTheInstrument) {
  sim::InstrumentModel instrument;
  sim::SetUpForHands(instrument, sim::HandOptions{});
  instrument.ClearFiles();
  const std::vector<sim::StoredFile> stored = sim::MarkedStoredFiles("Q47", "Q4700123");
  for (const sim::StoredFile& f : stored) instrument.AddFile(f);
  sim::SerialFrontend line(instrument, {});
  ASSERT_TRUE(line.Start());
  NameCom1(QString::fromStdString(line.slavePath()));
  if (HasFatalFailure()) return;
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram();
  QStringList downloaded;
  ConnectRs232([&](CIMPropertySheet* sheet) { downloaded = DownloadEveryFile(sheet); });
  Disconnect();
  line.Stop();
  EXPECT_EQ(downloaded.size(), qsizetype(stored.size())) << downloaded.join(", ").toStdString();

  // Each record's report and time-history table, by the identifier its file names.
  std::map<QString, std::pair<QString, QString>> shown;
  for (QMdiSubWindow* w : Windows()) {
    auto* child = dynamic_cast<shell::CChildFrame*>(w);
    if (!child || !child->View()->RecordList()) continue;
    Frame()->WorkArea()->setActiveSubWindow(w);
    Settle();
    for (int i = 0; i < child->View()->RecordList()->GetCount(); ++i) {
      child->View()->SelectRecord(child->View()->RecordList()->GetRecordAt(i)->recordNumber);
      const QString report = ReportText(w, false);
      const QString id = MarkedRow(report, Kind::kReport, false, "Filename").value(1);
      QString table;
      if (auto* button = qobject_cast<QAbstractButton*>(
              child->RecordToolBar()->widgetForAction(child->Commands().Action(shell::CCorvaneView::ID_TIME_HISTORY)))) {
        child->Commands().UpdateAll();
        if (button->isEnabled() && Click(button)) {
          Settle();
          table = ReportText(w, false);
          Click(button);
          Settle();
        }
      }
      shown[id] = {report, table};
    }
  }
  const bool comma = Comma();
  for (const sim::StoredFile& f : stored)
    ASSERT_TRUE(shown.count(QString::fromStdString(f.name.substr(0, f.name.find('.'))))) << f.name << " has no record window";
  // The marked seconds and the overall results.
  const auto& [report, table] = shown["SLM0200"];
  const sim::MarkedOverall overall;
  EXPECT_EQ(MarkedRow(report, Kind::kReport, comma, "LAImax").value(2), Shown(MarkedLevel(overall.maxEnergy), Kind::kReport));
  EXPECT_EQ(MarkedRow(report, Kind::kReport, comma, "LApeak (max)").value(2), "---");
  const std::vector<sim::MarkedSecond> seconds = sim::MarkedSeconds(kMarkedSecondsFile);
  for (size_t i = 0; i < seconds.size(); ++i) {
    const QStringList f = MarkedRow(table, Kind::kReport, comma, QString::number(i + 1));
    if (seconds[i].flags & 0x80000000u) {
      EXPECT_EQ(f.value(3), i == 6 ? "Pause" : "Resume") << i;
    } else {
      EXPECT_EQ(f.value(3), Shown(MarkedLevel(seconds[i].leqEnergy), Kind::kReport)) << i;
      EXPECT_EQ(f.value(4), Shown(MarkedLevel(seconds[i].peakEnergy), Kind::kReport)) << i;
    }
  }
  // The seconds past 2038-01-19 03:14:07 with their levels.
  for (uint32_t t = 0; t < 4; ++t)
    EXPECT_EQ(MarkedRow(shown["SLM0201"].second, Kind::kReport, comma, QString::number(t + 1)).value(3),
              Shown(MarkedLevel(fixtures::SoundLevelSampleEnergy(t)), Kind::kReport))
        << t;
  // No statistical level of a filled histogram; the FFT's overloads.
  EXPECT_EQ(MarkedRow(shown["SLM0202"].first, Kind::kReport, comma, "LAI" + N(50.0, 2)).value(1), "---");
  EXPECT_EQ(MarkedRow(shown["FFT0200"].first, Kind::kReport, comma, "# FFT Overloads").value(1), "3");
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, MarkedValues,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
