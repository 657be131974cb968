// The record tables: only the visible rows of a long table are drawn, empty events take no
// line, the time-history columns are cut to six keeping ids 5 and 39, rows without a clock
// time take the last Run or Resume before them wherever the window starts, and printed pages
// continue the rows the same way for any page range; an FFT record prints its history.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>

#include "platform/ui/fonts.h"
#include "platform/ui/print_driver.h"
#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"
#include "records/record/record_list.h"
#include "records/measlog/run_record.h"
#include "shell/report/report_view.h"
#include "shell/report/tests/report_fixtures.h"

using namespace shell;
using namespace reportfixtures;

namespace {

using ReportTablesTest = ReportFixtureTest;

// The rows a view draws for a window of its lines.
QStringList DrawWindow(CCorvaneView& view, int first, int lines) {
  Surface s(1200, (lines + 2) * 20);
  view.DrawReport(s.canvas, ReportColumns::ForScreen(1200), LineWindow{first, first + lines, 0}, false);
  return s.canvas.Lines();
}

void AddEvents(CNorvRecord& r, int count, int everyEmpty) {
  for (int i = 0; i < count; ++i) {
    if (everyEmpty && i % everyEmpty == everyEmpty - 1) {
      r.events.Add(nullptr);
      continue;
    }
    auto* e = new CEventInfo;
    e->startTime = kStart + 10 * i;
    e->eventTime2 = kStart + 10 * i + 2;
    e->eventWord8 = 3.5f;
    e->eventWord9 = 60.0f + float(i % 10);
    e->eventWord10 = 70.0f;
    e->eventWord11 = 90.0f;
    e->eventWord12 = 65.0f;
    r.events.Add(e);
  }
}

TEST_F(ReportTablesTest, EventTableDrawsOnlyTheVisibleRowsAndSkipsEmptyEntries) {
  CRecordList list;
  auto r = BaseRecord();
  AddEvents(*r, 1000, 10);  // every tenth entry is empty: 900 rows
  list.AddRecord(r.release());
  CCorvaneView view;
  view.resize(900, 500);
  view.SetRecordList(&list);
  view.ToggleTable(CCorvaneView::ID_EVENTS);
  EXPECT_EQ(view.TotalLines(), 8 + 900);

  const QStringList top = DrawWindow(view, 0, 12);
  EXPECT_TRUE(top.contains("NOTE: Only five metrics can be displayed on screen."));
  EXPECT_TRUE(top.contains("Record #\tDate\tTime\tDuration\tLAeq\tLASmax\tLASmax Time\tLCpeak (max)\tTrig. Level"))
      << top.join('\n').toStdString();
  EXPECT_EQ(top.filter(QRegularExpression("^\\d+\\t14/11/23\\t")).size(), 4);  // lines 8..11

  // Line 8 + 500 is row 500: entry 556 (the empty entries before it take no line).
  const QStringList middle = DrawWindow(view, 508, 20);
  ASSERT_EQ(middle.size(), 20) << middle.join('\n').toStdString();
  EXPECT_TRUE(middle[0].startsWith("556\t14/11/23\t23:45:50\t")) << middle[0].toStdString();
  for (const QString& row : middle) EXPECT_FALSE(row.startsWith("560\t")) << "entry 560 is empty";
  EXPECT_TRUE(middle[0].contains("\t00:00:03.5\t65.0\t70.0\t")) << middle[0].toStdString();
}

CNorvRecord* AddIntervals(CRecordList& list, std::unique_ptr<CNorvRecord> r, std::initializer_list<float> runTimes) {
  int i = 0;
  for (float run : runTimes) {
    auto* v = new CIntervalInfo;
    v->startTime = kStart + 60 * i++;
    v->duration = run;
    v->leq = 60.0f;
    v->value1 = 70.0f;
    v->value2 = kMissingLevel;
    v->value3 = 95.0f;
    r->intervals.Add(v);
  }
  CNorvRecord* raw = r.get();
  list.AddRecord(r.release());
  return raw;
}

TEST_F(ReportTablesTest, IntervalWithoutRunTimeShowsNoExposure) {
  CRecordList list;
  AddIntervals(list, BaseRecord(), {100.0f, 0.0f});
  CCorvaneView view;
  view.SetRecordList(&list);
  view.ToggleTable(CCorvaneView::ID_INTERVALS);
  const QStringList lines = DrawWindow(view, 0, 20);
  EXPECT_EQ(lines.filter(QRegularExpression("^Measurement Records:\\t2")).size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.contains("1\t14/11/23\t22:13:20\t00:01:40.0\t60.0\t80.0\t70.0\t---\t95.0"))
      << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.contains("2\t14/11/23\t22:14:20\t00:00:00.0\t60.0\t---\t70.0\t---\t95.0"));
}

// A time history with the given channels, `rows` data rows of values 40 + row, and log rows
// standing for a Run entry at row 0 and a Resume entry at row `resumeRow`.
std::unique_ptr<CNorvRecord> TimeHistoryRecord(std::initializer_list<unsigned> ids, int rows, int resumeRow) {
  auto r = BaseRecord();
  for (unsigned id : ids) SelectChannel(r->timeHistory, id);
  r->measLog.AddEntry(kLogRun, 0, kStart, -1, 0);
  r->measLog.AddEntry(kLogResume, 0, kStart + 7200, -1, 0);
  auto logRow = [&](int entry) {
    CTimeHistoryRec& s = r->timeHistory.samples.AddNew(0, 0, 0);
    s.value4 = int32_t(0x80000000u);
    s.value1 = entry;
  };
  for (int i = 0; i < rows; ++i) {
    if (i == 0) logRow(0);
    if (i == resumeRow) logRow(1);
    CTimeHistoryRec& s = r->timeHistory.samples.AddNew(r->timeHistory.levelCount, 0, 0);
    for (size_t c = 0; c < s.channels.size(); ++c) s.channels[c] = 40.0f + float(i) + 0.1f * float(c);
    s.time = 0;  // no clock time of its own
  }
  return r;
}

TEST_F(ReportTablesTest, TimeHistoryKeepsSixColumnsWithIdsFiveAndThirtyNine) {
  struct Case {
    std::vector<unsigned> ids;
    QString titles;  // after Record #, Date, Time
    bool cutNote;
    int weatherKind = 0;
  };
  const Case cases[] = {
      {{0, 1, 2, 3, 4, 6, 7}, "LAeq\tLASmax\tLCpeak\tLASmin\tLAS\tLAeq", true},
      {{0, 1, 2, 3, 4, 5, 6, 39}, "LAeq\tLASmax\tLCpeak\tLASmin\tLCeq-LAeq\tLAFtm5", true},
      {{0, 1}, "LAeq\tLASmax", false},
      {{53, 54, 58}, "Avg Temp\tMax Temp\tMin Humidity", false, 2},
      {{53, 54, 58}, "ADC1Avg\tADC1Max\tADC2Min", false, 1},
  };
  for (const Case& k : cases) {
    CRecordList list;
    auto r = BaseRecord();
    r->SettingsWord(15) = k.weatherKind;
    for (unsigned id : k.ids) SelectChannel(r->timeHistory, id);
    list.AddRecord(r.release());
    CCorvaneView view;
    view.SetRecordList(&list);
    view.ToggleTable(CCorvaneView::ID_TIME_HISTORY);
    const QStringList lines = DrawWindow(view, 0, 10);
    EXPECT_TRUE(lines.contains("Record #\tDate\tTime\t" + k.titles)) << lines.join('\n').toStdString();
    const QString note = QString("Showing 6 of %1 Time History Columns. Use Export to view the rest.").arg(k.ids.size());
    EXPECT_EQ(lines.contains(note), k.cutNote) << lines.join('\n').toStdString();
  }
}

TEST_F(ReportTablesTest, RowsWithoutClockTimeTakeTheLastRunOrResumeWhereverTheWindowStarts) {
  CRecordList list;
  auto record = TimeHistoryRecord({0}, 2000, 1500);
  record->timeHistory.samples.GetAt(2)->channels[0] = 12345.0f;  // past the limit
  list.AddRecord(record.release());
  CCorvaneView view;
  view.SetRecordList(&list);
  view.ToggleTable(CCorvaneView::ID_TIME_HISTORY);
  // Six header lines; sample k sits on line 6 + k (the Run row is sample 0, the Resume row
  // sample 1501).
  const QStringList top = DrawWindow(view, 6, 3);
  ASSERT_EQ(top.size(), 3);
  EXPECT_EQ(top[0], "1\t14/11/23\t22:13:20\tRun");
  EXPECT_EQ(top[1], "2\t14/11/23\t22:13:20\t40.0");
  EXPECT_EQ(top[2], "3\t14/11/23\t22:13:20\t---");
  const QStringList late = DrawWindow(view, 6 + 1600, 2);  // first drawn after the Resume
  ASSERT_EQ(late.size(), 2);
  EXPECT_EQ(late[0], "1601\t15/11/23\t00:13:20\t1638.0");
  const QStringList before = DrawWindow(view, 6 + 1400, 1);
  EXPECT_EQ(before.value(0), "1401\t14/11/23\t22:13:20\t1439.0") << before.join('\n').toStdString();
}

// The numbers of the table rows on the text of some pages.
QStringList RowNumbersAndTimes(const QString& text) {
  QStringList out;
  const QRegularExpression row("^\\s*(\\d+)\\s+(\\d\\d/\\d\\d/\\d\\d)\\s+(\\d\\d:\\d\\d:\\d\\d)", QRegularExpression::MultilineOption);
  for (auto it = row.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    out << m.captured(1) + " " + m.captured(2) + " " + m.captured(3);
  }
  return out;
}

TEST_F(ReportTablesTest, PagesPrintedAloneShowTheRowsOfTheFullPrint) {
  CRecordList list;
  list.AddRecord(TimeHistoryRecord({0, 1}, 300, 120).release());
  CCorvaneView view;
  view.SetRecordList(&list);
  view.ToggleTable(CCorvaneView::ID_TIME_HISTORY);
  const QString all = xdg.Path("all.pdf");
  ASSERT_TRUE(view.PrintToPdf(all));
  const QStringList full = RowNumbersAndTimes(PdfText(all));
  ASSERT_EQ(full.size(), 302) << "every sample and log row on paper";
  EXPECT_TRUE(full.first().startsWith("1 "));
  EXPECT_TRUE(full.last().startsWith("302 "));
  ASSERT_GE(PdfText(all).count('\f'), 4);

  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(platform::PrintDriver::SharedPrinter().pageLayout());
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString part = xdg.Path("part.pdf");
  printer.setOutputFileName(part);
  printer.setPrintRange(QPrinter::PageRange);
  printer.setFromTo(2, 3);
  ASSERT_EQ(platform::PrintDriver::Run(view, printer).pages, 2);
  const QStringList alone = RowNumbersAndTimes(PdfText(part));
  EXPECT_EQ(alone, RowNumbersAndTimes(PdfText(all, 2, 3)));
  EXPECT_FALSE(alone.isEmpty());
  EXPECT_TRUE(PdfText(part).contains("Record #")) << "each page has its column titles";
}

// An interval table that ends a page exactly, one row short of that and one row over, on A4
// and Letter, upright and across: every row once, in order, each page under its titles, and
// no page more than the rows need. The rows a page holds follow from the page: lines per page
// less the three top lines and the titles, and on page 1 also the header block (general
// information 5, the count 1, a blank 1, the two notes 2).
TEST_F(ReportTablesTest, PrintedTableEndsPagesExactlyOnEveryPaper) {
  struct Paper {
    QPageSize::PageSizeId size;
    QPageLayout::Orientation orientation;
  };
  const Paper papers[] = {{QPageSize::A4, QPageLayout::Portrait},
                          {QPageSize::Letter, QPageLayout::Portrait},
                          {QPageSize::A4, QPageLayout::Landscape}};
  QPrinter& shared = platform::PrintDriver::SharedPrinter();
  const QPageLayout saved = shared.pageLayout();
  for (const Paper& paper : papers) {
    SCOPED_TRACE(QPageSize::name(paper.size).toStdString() + (paper.orientation ? " landscape" : " portrait"));
    shared.setPageLayout(QPageLayout(QPageSize(paper.size), paper.orientation, saved.margins(), saved.units()));
    QPrinter probe(QPrinter::HighResolution);
    probe.setPageLayout(shared.pageLayout());
    const QFontMetrics fm(platform::FixedFont(8), &probe);
    const int lh = fm.height() + fm.leading() + 1;
    const int lpp = (probe.pageLayout().paintRectPixels(probe.resolution()).height() - 5 * lh) / lh;
    const int first = lpp - 3 - 1 - 9, later = lpp - 3 - 1;
    for (const int n : {first - 1, first, first + 1, first + later, first + later + 1}) {
      SCOPED_TRACE(n);
      CRecordList list;
      auto r = BaseRecord();
      for (int i = 0; i < n; ++i) {
        auto* v = new CIntervalInfo;
        v->startTime = kStart + i;
        v->duration = 1.0f;
        v->leq = 60.0f;
        r->intervals.Add(v);
      }
      list.AddRecord(r.release());
      CCorvaneView view;
      view.SetRecordList(&list);
      view.ToggleTable(CCorvaneView::ID_INTERVALS);
      const QString pdf = xdg.Path("intervals.pdf");
      ASSERT_TRUE(view.PrintToPdf(pdf));
      const int pages = n <= first ? 1 : 1 + (n - first + later - 1) / later;
      ASSERT_EQ(PdfText(pdf).count('\f'), pages);
      QStringList numbers;
      for (int p = 1; p <= pages; ++p) {
        const QString text = PdfText(pdf, p);
        EXPECT_TRUE(text.contains("Record #")) << p;
        for (const QString& row : RowNumbersAndTimes(text)) numbers << row.section(' ', 0, 0);
      }
      QStringList expected;
      for (int i = 1; i <= n; ++i) expected << QString::number(i);
      EXPECT_EQ(numbers, expected);
    }
  }
  shared.setPageLayout(saved);
}

TEST_F(ReportTablesTest, FftRecordPrintsItsHistoryWithNotApplicableCount) {
  CRecordList list;
  auto r = BaseRecord();
  r->recordType = CNorvRecord::kFft;
  AddIntervals(list, std::move(r), {10.0f, 20.0f, 30.0f});
  CCorvaneView view;
  view.SetRecordList(&list);
  view.ShowFftHistory();
  const QString pdf = xdg.Path("fft.pdf");
  ASSERT_TRUE(view.PrintToPdf(pdf));
  const QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains(QRegularExpression("Measurement Records:\\s+3\\s+N/A"))) << text.toStdString();
  EXPECT_EQ(RowNumbersAndTimes(text).size(), 3);
  EXPECT_FALSE(text.contains("Overall Broadband Data"));
  // With the FFT report on, the report prints instead.
  view.ShowFftReport();
  ASSERT_TRUE(view.PrintToPdf(pdf));
  EXPECT_TRUE(PdfText(pdf).contains("Overall Broadband Data"));
}

}  // namespace

namespace {

TEST_F(ReportTablesTest, ClosingTheReportClosesTheFftGraphsOfItsDocumentOnly) {
  platform::Document doc, other;
  auto graph = [](platform::Document& d, bool flagged) {
    auto* w = new QWidget;
    if (flagged) w->setProperty(CCorvaneView::kFftGraphProperty, true);
    w->show();
    d.AddView(w);
    return QPointer<QWidget>(w);
  };
  QPointer<QWidget> mine = graph(doc, true), plain = graph(doc, false), theirs = graph(other, true);
  {
    CCorvaneView view;
    view.SetDocument(&doc);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(mine.isNull());
  ASSERT_FALSE(plain.isNull());
  ASSERT_FALSE(theirs.isNull());
  EXPECT_TRUE(plain->isVisible());
  delete plain;
  delete theirs;
}

}  // namespace
