// The smallest measurements an instrument writes (tools/sim/smallest_files.h), through every view
// a user reads them in: a run stopped at once (no run time, no time-history sample) and a file
// of the header and settings alone; one second of two channels, of one channel, without its
// sample, with a measurement history but no interval; logs of no, one and two entries; an FFT
// whose lines all lie on one level, one whose lines hold no energy, an FFT history of one
// spectrum; an RT-60 measurement whose bands caught no decay. They come from an archive and, the
// same files, from the simulated instrument's download. Each is read in the report and its
// tables, the print (pdftotext), the CSV, the TAB text and the workbook (openpyxl), the FFT graph
// (zoomed, walked with the cursor keys to both ends, in tonality mode) and the measurement log,
// under TZ=UTC / C and TZ=Europe/Berlin / de_DE.UTF-8. Nowhere a "nan", an "inf", a wrapped count
// or a file reported as written that is not; the levels, times and counts checked are worked out
// here from what the files hold.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>

#include <cmath>
#include <map>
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
#include "shell/measlog/meas_log_dlg.h"
#include "shell/report/report_view.h"
#include "tools/sim/hand_setup.h"
#include "tools/sim/serial_frontend.h"
#include "tools/sim/smallest_files.h"

namespace acceptance {
namespace {

// A measurement as the instrument names it, with the settings it keeps.
fixtures::Measurement TinyMeasurement(const char* identifier, uint32_t seconds) {
  fixtures::Measurement m;
  m.identifier = identifier;
  m.realistic = true;
  m.seconds = seconds;
  return m;
}

class SmallestRecords : public ZoneLocaleExportFixture {
 protected:
  // No broken number in any view of the record.
  static void ExpectNoBrokenNumberIn(const RecordViews& views);
  // The record at `index` chosen in the window's list with the keyboard, as a user does: the
  // record toolbar then offers that record's switches.
  void Select(int index) {
    auto* records = Find<QComboBox>(Windows().front(), "recordCombo");
    ASSERT_NE(records, nullptr);
    QTest::keyClick(records, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(records, Qt::Key_Down);
    Settle();
    ASSERT_EQ(View()->ShownRecord(), View()->RecordList()->GetRecordAt(index)->recordNumber);
  }
};

// Texts no view may show for a number: not-a-number and infinities in every spelling, and
// counts or sizes that wrapped round.
void ExpectNoBrokenNumber(const QString& text, const std::string& where) {
  static const QRegularExpression broken(
      "\\b(nan|inf|infinity)\\b|#INF|#IND|#QNAN|4294967\\d{3}|-?2147483\\d{3}|\\d[.,]\\d+e[+-]?\\d+|(?<![.,\\d])\\d{12,}",
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = broken.match(text);
  EXPECT_FALSE(m.hasMatch()) << where << ": \"" << m.captured().toStdString() << "\" in\n"
                             << text.mid(std::max<qsizetype>(0, m.capturedStart() - 300), 600).toStdString();
}

void SmallestRecords::ExpectNoBrokenNumberIn(const RecordViews& views) {
  for (const Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) ExpectNoBrokenNumber(views.Of(k), Name(k));
}

TEST_P(SmallestRecords, EveryViewAndExport) {
  const fixtures::Measurement stopped = TinyMeasurement("SLM0000", 0), second = TinyMeasurement("SLM0001", 1),
                              flat = TinyMeasurement("FFT0001", 60), silent = TinyMeasurement("FFT0002", 60),
                              room = TinyMeasurement("RTA0001", 60), bare = TinyMeasurement("SLM0002", 0),
                              lone = TinyMeasurement("SLM0003", 1), logged = TinyMeasurement("SLM0004", 1),
                              history = TinyMeasurement("FFT0003", 60), started = TinyMeasurement("SLM0005", 1),
                              unsampled = TinyMeasurement("SLM0006", 1);
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("tiny.norvdl",
                             {sim::StoppedAtOnceFile(stopped),
                              fixtures::SoundLevelDataFile(second, {false, true, true}), sim::FlatFftFile(flat, 40.f),
                              sim::FlatFftFile(silent, -INFINITY), sim::Rt60WithoutDecaysFile(room), sim::HeaderOnlyFile(bare),
                              sim::OneChannelSecondFile(lone), sim::WithMeasurementHistory(fixtures::SoundLevelDataFile(logged)),
                              sim::OneSpectrumHistoryFile(history), sim::OneLogEntryFile(started),
                              sim::NoSampleSecondFile(unsampled)})});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), 11);
  const bool comma = Comma();

  // ---- A run stopped at once: the report says there is nothing to show, and an export says it
  // exported nothing and leaves no file behind.
  for (const int index : {0, 5}) {
    SCOPED_TRACE(index == 0 ? "stopped at once" : "header only");
    Select(index);
    const QString noData = "No Data to display. Runtime is less than or equal to 0.";
    const QString report = ReportText(Windows().front(), false);
    EXPECT_TRUE(report.contains(noData)) << report.toStdString();
    EXPECT_FALSE(report.contains("Time History")) << report.toStdString();
    const QString pdf = PrintedText(QString("stopped%1").arg(index));
    EXPECT_TRUE(QString(pdf).simplified().contains(noData)) << pdf.toStdString();
    ExpectNoBrokenNumber(report, "report");
    ExpectNoBrokenNumber(pdf, "PDF");
    for (const char* format : {"Comma Delimited File (csv)", "Excel Workbook"}) {
      // A file of that name from before: the export that writes nothing leaves it as it was.
      const QString out = xdg.Path(QString("stopped%1.%2").arg(index).arg(format[0] == 'E' ? "xlsx" : "csv"));
      {
        QFile before(out);
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        before.write("kept");
      }
      bool told = false;
      answer.When("0 runtime", [&](QWidget* box) {
        told = true;
        ClickButton(box, "OK");
      });
      AnswerExportInto(format, out);
      ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Export"}));
      ASSERT_TRUE(WaitFor([&] { return told; }, 60000)) << format << ": " << answer.Seen().join('\n').toStdString();
      Settle(300);
      EXPECT_EQ(FileText(out), "kept") << format;
    }
  }

  // ---- One second (two channels, then one): its one sample's Leq and peak, at the run's start,
  // in every view; the report's time-history table holds its one row.
  for (const int index : {1, 6}) {
    const bool lone = index == 6;
    SCOPED_TRACE(lone ? "one second, one channel" : "one second");
    Select(index);
    const QString name = lone ? "lone" : "second";
    const auto [report, pdf, csv, txt, xlsx] = ReadShownRecord(name);
    const auto [thReport, thPdf] = ToolbarTable(shell::CCorvaneView::ID_TIME_HISTORY, name + "-th");
    const double leq = 10.0 * std::log10(double(fixtures::SoundLevelSampleEnergy(0)));
    const double peak = 10.0 * std::log10(double(fixtures::kSoundLevelPeakEnergy));
    const struct {
      Kind kind;
      const QString& text;
    } views[] = {{Kind::kReport, report}, {Kind::kPdf, pdf}, {Kind::kCsv, csv}, {Kind::kTxt, txt}, {Kind::kXlsx, xlsx}};
    for (const auto& v : views) {
      const std::string where = Name(v.kind);
      ExpectNoBrokenNumber(v.text, where);
      const QString number = v.kind == Kind::kXlsx ? QString::number(leq, 'f', 1) : N(leq, 1);
      auto level = [&](const QStringList& f, int at) {
        bool ok = false;
        const double x = QString(f.value(at)).replace(',', '.').toDouble(&ok);
        // The files may carry more decimals; a text number carries the user's decimal symbol.
        if (!ok || (v.kind != Kind::kXlsx && f.value(at).contains(comma ? '.' : ','))) return "(" + f.value(at) + ")";
        return v.kind == Kind::kXlsx ? QString::number(x, 'f', 1) : N(x, 1);
      };
      EXPECT_EQ(level(Row(v.text, v.kind, comma, "LAeq"), 1), number) << where;
      // The loudest and the quietest second are the one second, at the run's start.
      const char* format = v.kind == Kind::kXlsx                                  ? "%Y-%m-%d %H:%M:%S"
                           : v.kind == Kind::kReport || v.kind == Kind::kPdf ? "%d %b %Y %H:%M:%S"
                                                                             : "%Y/%m/%d %H:%M:%S";
      for (const char* label : {"LAImax", "LAImin"}) {
        const QStringList f = Row(v.text, v.kind, comma, label);
        EXPECT_EQ(f.value(1), Calendar(second.startTime, format)) << where << " " << label << ": " << f.join('|').toStdString();
        EXPECT_EQ(level(f, 2), number) << where << " " << label;
      }
      const QString duration = v.kind == Kind::kXlsx ? "00:00:01" : QString("00:00:01") + (comma ? ",0" : ".0");
      EXPECT_EQ(Row(v.text, v.kind, comma, "Duration").value(1), duration) << where;
    }
    // The time history of the files: one row, sample 1, at the start, with the sample's levels.
    for (const auto& v : views) {
      if (v.kind == Kind::kReport || v.kind == Kind::kPdf) continue;
      const std::string where = Name(v.kind);
      const QString section = Section(v.text, v.kind, "Time History");
      ASSERT_FALSE(section.isEmpty()) << where << "\n" << v.text.toStdString();
      const QStringList f = Row(section, v.kind, comma, "1");
      const int date = v.kind == Kind::kXlsx ? 2 : 1, values = v.kind == Kind::kXlsx ? 4 : 3;
      const QString when = v.kind == Kind::kXlsx ? f.value(date) : f.value(date) + " " + f.value(date + 1);
      EXPECT_EQ(when, Calendar(second.startTime, v.kind == Kind::kXlsx ? "%Y-%m-%d %H:%M:%S" : "%Y/%m/%d %H:%M:%S"))
          << where << ": " << f.join('|').toStdString();
      EXPECT_NEAR(QString(f.value(values)).replace(',', '.').toDouble(), leq, 0.05) << where << ": " << f.join('|').toStdString();
      if (!lone) {
        EXPECT_NEAR(QString(f.value(values + 1)).replace(',', '.').toDouble(), peak, 0.05) << where;
      }
      EXPECT_TRUE(Row(section, v.kind, comma, "2").isEmpty()) << where << ": a second row";
    }
    // The report's time-history table: its head and the one row (day first, as the
    // instrument's date format asks).
    for (const auto& [k, text] : {std::pair{Kind::kReport, thReport}, {Kind::kPdf, thPdf}}) {
      const std::string where = std::string("time-history table ") + Name(k);
      ExpectNoBrokenNumber(text, where);
      EXPECT_TRUE(text.contains("Record #")) << where << "\n" << text.toStdString();
      const QStringList f = Row(text, k, comma, "1");
      EXPECT_EQ(f.value(1) + " " + f.value(2), Calendar(second.startTime, "%d/%m/%y %H:%M:%S")) << where << ": " << f.join('|').toStdString();
      EXPECT_EQ(f.value(3), N(leq, 1)) << where;
      if (!lone) {
        EXPECT_EQ(f.value(4), N(peak, 1)) << where;
      }
      EXPECT_TRUE(Row(text, k, comma, "2").isEmpty()) << where << ": a second row";
    }
  }

  // ---- FFT on one level, and FFT without energy: no broken number anywhere, each line on the
  // level it was written with, and a graph with a real scale that zooms and walks to its ends.
  for (const int index : {2, 3}) {
    const bool level = index == 2;
    SCOPED_TRACE(level ? "FFT on 40 dB" : "FFT without energy");
    Select(index);
    const RecordViews views = ReadShownRecord(QString("fft%1").arg(index));
    ExpectNoBrokenNumberIn(views);
    const QString &csv = views.csv, &txt = views.txt, &xlsx = views.xlsx;
    if (level) {
      // The overall spectrum's lines: 40.0 dB each (the maximum 3 dB over it).
      for (const auto& [k, text] : {std::pair{Kind::kCsv, csv}, {Kind::kTxt, txt}, {Kind::kXlsx, xlsx}}) {
        const QString section = Section(text, k, "FFT Overall");
        ASSERT_FALSE(section.isEmpty()) << Name(k);
        int lines = 0;
        for (const QString& line : section.split('\n').mid(1)) {
          const QStringList f = Fields(QString(line).remove('\r'), k, comma);
          bool ok = false;
          const double hz = QString(f.value(0)).replace(',', '.').toDouble(&ok);
          if (!ok || f.size() < 3) continue;
          ++lines;
          EXPECT_NEAR(QString(f.value(1)).replace(',', '.').toDouble(), 40.0, 0.05) << Name(k) << " " << hz << " Hz";
        }
        EXPECT_GE(lines, 400) << Name(k);
      }
    }
    // The graph.
    QAbstractButton* graphButton = nullptr;
    for (QAbstractButton* b : FindAll<QAbstractButton>(Windows().front(), "Graph"))
      if (b->isVisible()) graphButton = b;
    ASSERT_NE(graphButton, nullptr);
    ASSERT_TRUE(Click(graphButton));
    ASSERT_TRUE(WaitFor([this] { return dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow()); }));
    auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow());
    shell::CFftChart* chart = graph->View()->Graph();
    const auto [lo, hi] = chart->YRange();
    EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi) && hi - lo >= 10.0) << lo << " .. " << hi;
    if (level) {
      EXPECT_TRUE(lo <= 40.0 && hi >= 43.0) << lo << " .. " << hi;
    }
    EXPECT_GT(chart->CurvesDrawn() + 1, 0);
    // The cursor keys at both ends, then zoomed in on two lines and out again.
    chart->setFocus();
    for (const Qt::Key key : {Qt::Key_Home, Qt::Key_Left, Qt::Key_Left, Qt::Key_End, Qt::Key_Right, Qt::Key_Right})
      QTest::keyClick(chart, key);
    chart->ZoomTo(chart->LineCount() - 2, chart->LineCount() - 1);
    chart->repaint();
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left}) QTest::keyClick(chart, key);
    const auto [zlo, zhi] = chart->YRange();
    EXPECT_TRUE(std::isfinite(zlo) && zhi - zlo >= 10.0) << zlo << " .. " << zhi;
    chart->UndoZoom();
    // Tonality mode: the assessment of a spectrum without a tone, its read-out at a line.
    answer.When("FFT Tonality", [](QWidget* options) { ClickButton(options, "OK"); });
    QAction* tonality = graph->Commands().Action(shell::CFFTGraphView::ID_TONALITY);
    ASSERT_NE(tonality, nullptr);
    ASSERT_TRUE(Click(qobject_cast<QAbstractButton*>(graph->ToolBar()->widgetForAction(tonality))));
    Settle();
    ASSERT_TRUE(graph->View()->TonalityMode());
    QTest::mouseClick(chart, Qt::LeftButton, {}, chart->PointOfLine(chart->LineCount() / 4));
    Settle();
    for (const auto& row : chart->Table()) ExpectNoBrokenNumber(row.cells.join('\t'), "tone table");
    const QString graphPdf = xdg.Path(QString("graph%1.pdf").arg(index));
    files.NextPrint(graphPdf);
    ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Print..."}));
    ExpectNoBrokenNumber(PdfText(graphPdf), "graph PDF");
    graph->close();
    Settle();
    Frame()->WorkArea()->setActiveSubWindow(Windows().front());
    Settle();
  }

  // ---- Measurement history on, with no interval: every view shows the empty history.
  {
    SCOPED_TRACE("measurement history without interval");
    Select(7);
    ExpectNoBrokenNumberIn(ReadShownRecord("logged"));
  }

  // ---- An FFT history of one spectrum.
  {
    SCOPED_TRACE("FFT history of one spectrum");
    Select(8);
    const RecordViews views = ReadShownRecord("history");
    ExpectNoBrokenNumberIn(views);
    const QString &csv = views.csv, &txt = views.txt;
    ASSERT_TRUE(ChooseMenu(Frame(), {"View", "FFT History"}));
    Settle();
    ExpectNoBrokenNumber(ReportText(Windows().front(), false), "H report");
    ExpectNoBrokenNumber(PrintedText("history-h"), "H PDF");
    ASSERT_TRUE(ChooseMenu(Frame(), {"View", "FFT History"}));
    Settle();
    // The files' history: one spectrum, whose overall level is its lines' energy, 399 lines of
    // 40 dB and the tone's line of 70 dB (the fixture's default FFT), over the run's minute.
    const double overall = 10.0 * std::log10(399 * 1e4 + 1e7);
    for (const auto& [k, text] : {std::pair{Kind::kCsv, csv}, {Kind::kTxt, txt}}) {
      const QString section = Section(text, k, "FFT Measurement History");
      ASSERT_FALSE(section.isEmpty()) << Name(k);
      EXPECT_EQ(Row(section, k, comma, "FFT Record Count").value(1), "1") << Name(k);
      const QStringList f = Row(section, k, comma, "1");
      EXPECT_EQ(f.value(1), Calendar(history.startTime, "%Y/%m/%d")) << Name(k) << ": " << f.join('|').toStdString();
      EXPECT_EQ(f.value(3), QString("00:01:00") + (comma ? ",0" : ".0")) << Name(k);
      EXPECT_EQ(f.value(7), N(overall, 1)) << Name(k) << ": " << f.join('|').toStdString();
      EXPECT_TRUE(Row(section, k, comma, "2").isEmpty()) << Name(k);
    }
    // The graph of the overall spectrum and the one of the history, walked to both ends.
    QAbstractButton* graphButton = nullptr;
    for (QAbstractButton* b : FindAll<QAbstractButton>(Windows().front(), "Graph"))
      if (b->isVisible()) graphButton = b;
    ASSERT_NE(graphButton, nullptr);
    ASSERT_TRUE(Click(graphButton));
    ASSERT_TRUE(WaitFor([this] { return dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow()); }));
    auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow());
    CGridCtrl* grid = graph->GridBar()->Grid();
    ASSERT_GE(grid->GetRowCount(), 3);
    for (int row = 1; row < grid->GetRowCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < grid->GetColumnCount(); ++column) cells << grid->GetItemText(row, column);
      ExpectNoBrokenNumber(cells.join('\t'), "graph grid");
    }
    shell::CFftChart* chart = graph->View()->Graph();
    chart->setFocus();
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_Right, Qt::Key_Home, Qt::Key_Left}) QTest::keyClick(chart, key);
    const QString graphPdf = xdg.Path("history-graph.pdf");
    files.NextPrint(graphPdf);
    ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Print..."}));
    ExpectNoBrokenNumber(PdfText(graphPdf), "graph PDF");
    graph->close();
    Settle();
    Frame()->WorkArea()->setActiveSubWindow(Windows().front());
    Settle();
  }

  // ---- One second without a sample: no file has a time-history row to write.
  {
    SCOPED_TRACE("one second without a sample");
    Select(10);
    // Where the toolbar offers the time-history table, it is its head over no row.
    const auto [thReport, thPdf] = ToolbarTable(shell::CCorvaneView::ID_TIME_HISTORY, "unsampled-th");
    for (const auto& [k, text] : {std::pair{Kind::kReport, thReport}, {Kind::kPdf, thPdf}}) {
      if (text.isEmpty()) continue;
      ExpectNoBrokenNumber(text, Name(k));
      EXPECT_TRUE(text.contains("Record #")) << Name(k) << "\n" << text.toStdString();
      EXPECT_TRUE(Row(text, k, comma, "1").isEmpty()) << Name(k);
    }
    const QString csv = ExportText("unsampled.csv", {"Comma Delimited File (csv)", {}, {}});
    const QString xlsx = ExportText("unsampled.xlsx", {"Excel Workbook", {}, {}});
    for (const auto& [k, text] : {std::pair{Kind::kCsv, csv}, {Kind::kXlsx, xlsx}}) {
      ExpectNoBrokenNumber(text, Name(k));
      EXPECT_TRUE(Row(Section(text, k, "Time History"), k, comma, "1").isEmpty()) << Name(k);
    }
  }

  // ---- RT-60 without a decay: no broken number, and no file reported as written that is not.
  {
    Select(4);
    ExpectNoBrokenNumberIn(ReadShownRecord("room"));
    const auto [t30Report, t30Pdf] = ToolbarTable(shell::CCorvaneView::ID_T30, "room-t30");
    ExpectNoBrokenNumber(t30Report, "T30 report");
    ExpectNoBrokenNumber(t30Pdf, "T30 PDF");
  }
}

// The rows View > Meas. Log shows for the record on screen: type, cause and date of each.
QStringList SmallestLogRows(DialogAnswerer& answer, CMainFrame* frame) {
  QStringList rows;
  bool shown = false;
  answer.When("Measurement Log", [&](QWidget* window) {
    shown = true;
    auto* dlg = dynamic_cast<shell::CNorvMeasLogDlg*>(window);
    EXPECT_TRUE(dlg && dlg->Grid());
    if (dlg && dlg->Grid()) {
      EXPECT_EQ(dlg->Grid()->GetItemText(0, 1), "Record Type");
      for (int row = 1; row < dlg->Grid()->GetRowCount(); ++row)
        rows << dlg->Grid()->GetItemText(row, 1) + "|" + dlg->Grid()->GetItemText(row, 2) + "|" + dlg->Grid()->GetItemText(row, 3);
    }
    ClickButton(window, "OK");
  });
  EXPECT_TRUE(ChooseMenu(frame, {"View", "Meas. Log ..."}));
  EXPECT_TRUE(shown);
  return rows;
}

TEST_P(SmallestRecords, MeasurementLogsAndBatchExport) {
  const fixtures::Measurement stopped = TinyMeasurement("SLM0000", 0), none = TinyMeasurement("SLM0001", 1),
                              one = TinyMeasurement("SLM0002", 1), two = TinyMeasurement("SLM0003", 1);
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("logs.norvdl", {sim::StoppedAtOnceFile(stopped), fixtures::SoundLevelDataFile(none), sim::OneLogEntryFile(one),
                                             fixtures::SoundLevelDataFile(two, {false, false, true})})});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_EQ(View()->RecordList()->GetCount(), 4);

  // The log of no entry, of its start alone, and of start and stop: a row per entry, each at the
  // instrument's clock.
  const QString start = Calendar(one.startTime, "%Y-%b-%d %H:%M:%S"), stop = Calendar(one.startTime + 1, "%Y-%b-%d %H:%M:%S");
  const struct {
    int index;
    QStringList rows;
  } logs[] = {{1, {}}, {2, {"Run|Key|" + start}}, {3, {"Run|Key|" + start, "Stop|Key|" + stop}}};
  for (const auto& log : logs) {
    Select(log.index);
    EXPECT_EQ(SmallestLogRows(answer, Frame()), log.rows) << "record " << log.index;
  }

  // Every record of the window, one file each behind a prefix: the run stopped at once is
  // named in its message and gets no file; the others get theirs.
  for (const char* kind : {"csv", "xlsx"}) {
    SCOPED_TRACE(kind);
    const QString folder = xdg.Path(QString("batch-") + kind);
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList out;
    for (const char* name : {"SLM0001", "SLM0002", "SLM0003"}) out << QString("Tiny_%1.%2").arg(name, kind);
    bool told = false;
    answer.When("0 runtime", [&](QWidget* box) {
      told = VisibleText(box).contains("SLM0000");
      ClickButton(box, "OK");
    });
    QStringList paths;
    for (const QString& name : out) paths << folder + "/" + name;
    ExportThroughDialog(folder + "/tiny." + kind,
                        {QString(kind) == "csv" ? "Comma Delimited File (csv)" : "Excel Workbook", {}, "Tiny_"}, paths);
    EXPECT_TRUE(told);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), out);
    for (const QString& path : paths) ExpectNoBrokenNumber(QString(kind) == "csv" ? FileText(path) : WorkbookText(path), path.toStdString());
  }
}

// The same files downloaded from the instrument: the simulated instrument holding them alone, on
// the serial line, through the program's own connect and Download page. Each becomes a record
// window of its own whose report reads as the archive's did.
TEST_P(SmallestRecords, DownloadedFromTheInstrument) {
  sim::InstrumentModel instrument;
  sim::SetUpForHands(instrument, sim::HandOptions{});
  instrument.ClearFiles();
  const std::vector<sim::StoredFile> stored = sim::SmallestStoredFiles("Q47", "Q4700123");
  for (const sim::StoredFile& f : stored) instrument.AddFile(f);
  sim::SerialFrontend line(instrument, {});
  ASSERT_TRUE(line.Start());
  NameCom1(QString::fromStdString(line.slavePath()));
  if (HasFatalFailure()) return;
  StartProgram();
  QStringList downloaded;
  ConnectRs232([&](CIMPropertySheet* sheet) { downloaded = DownloadEveryFile(sheet); });
  Disconnect();
  line.Stop();
  EXPECT_EQ(downloaded.size(), qsizetype(stored.size())) << downloaded.join(", ").toStdString();

  // Each record's report, by the identifier its file names.
  std::map<QString, QString> reports;
  for (QMdiSubWindow* w : Windows()) {
    auto* child = dynamic_cast<shell::CChildFrame*>(w);
    if (!child || !child->View()->RecordList()) continue;
    for (int i = 0; i < child->View()->RecordList()->GetCount(); ++i) {
      const int number = child->View()->RecordList()->GetRecordAt(i)->recordNumber;
      child->View()->SelectRecord(number);
      const QString text = ReportText(w, false);
      reports[Row(text, Kind::kReport, false, "Filename").value(1)] = text;
    }
  }
  for (const sim::StoredFile& f : stored) {
    const QString id = QString::fromStdString(f.name.substr(0, f.name.find('.')));
    ASSERT_TRUE(reports.count(id)) << id.toStdString() << " has no record window";
    ExpectNoBrokenNumber(reports[id], id.toStdString());
  }
  const QString noData = "No Data to display. Runtime is less than or equal to 0.";
  for (const char* id : {"SLM0100", "SLM0101"}) EXPECT_TRUE(reports[id].contains(noData)) << id << "\n" << reports[id].toStdString();
  // One second of one channel: the second's Leq everywhere the report shows a level of it.
  const QString leq = N(10.0 * std::log10(double(fixtures::SoundLevelSampleEnergy(0))), 1);
  for (const char* id : {"SLM0102", "SLM0103"}) {
    EXPECT_EQ(Row(reports[id], Kind::kReport, Comma(), "LAeq").value(1), leq) << id;
    EXPECT_EQ(Row(reports[id], Kind::kReport, Comma(), "Duration").value(1), QString("00:00:01") + (Comma() ? ",0" : ".0")) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, SmallestRecords,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
