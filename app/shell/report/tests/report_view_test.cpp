// The record report: captured lines of each section for a table of records, counts equal to
// the lines drawn, the dose switches and their profile values, scrolling a long report to its
// end, pagination on paper with no line lost, and the user's decimal separator.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <memory>

#include <QImage>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include "platform/registry.h"
#include "platform/ui/fonts.h"
#include "platform/ui/ui_test_support.h"
#include "records/record/record_list.h"
#include "shell/report/report_line_counts.h"
#include "records/record/record_results.h"
#include "shell/report/report_view.h"
#include "shell/report/tests/report_fixtures.h"

using namespace shell;

namespace {

constexpr int64_t kStart = 1700000000;  // 14 Nov 2023 22:13:20 UTC

void PutF(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
void PutI(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

struct Spec {
  const char16_t* model = u"Q47 NORV";
  const char16_t* firmware = u"1.6";
  int32_t flags = 0;
  bool position = false;
  bool histogram = true;
  bool lnf = false;
  int ownDoseSet = 0;
  float runTime = 3600;
  const char16_t* note = u"";
  int32_t detectorInName = 0;  // the record's detector-in-name field (integration)
  bool levelsMissing = false;  // the C/A and impulse Leq pairs were not measured
};

std::unique_ptr<CNorvRecord> MakeRecord(const Spec& s, int number = 1) {
  auto r = std::make_unique<CNorvRecord>();
  r->recordNumber = number;
  r->headerTexts[CNorvRecord::kTextModel] = s.model;
  r->headerTexts[CNorvRecord::kTextFirmware] = s.firmware;
  r->headerTexts[CNorvRecord::kTextSerial] = u"1234";
  r->headerTexts[CNorvRecord::kTextIdentifier] = u"SITE01";
  r->headerTexts[CNorvRecord::kTextUser] = u"Ann";
  r->headerTexts[CNorvRecord::kTextNote] = s.note;
  r->SettingsWord(1) = s.flags | (s.lnf ? (1 << 23) : 0);
  if (s.lnf) r->SettingsWord(11) = 2;
  r->SettingsWord(3) = 1;  // A
  r->SettingsWord(4) = 2;  // S
  r->SettingsWord(5) = 2;  // peak C
  r->SettingsWord(10) = s.detectorInName;
  r->SettingsWord(8) = 3;  // both spectral blocks
  r->headerWords[CNorvRecord::kHeaderWordDateOrder] = 1;  // day first
  r->times[0] = kStart;
  r->times[1] = kStart + 3600;
  r->times[2] = kStart + 100;
  r->SetResultF(17, s.runTime);
  r->SetResultF(19, 45.3f);
  r->SetResultF(20, 80.1f);
  r->SetResultF(21, 101.2f);
  r->SetResultF(22, 30.4f);
  r->SetResultF(23, 52.0f);
  r->SetResultF(24, 45.3f);
  r->SetResultF(26, 47.0f);
  r->SetResultF(27, 45.0f);
  if (s.levelsMissing)
    for (int n : {23, 24, 26, 27}) r->SetResultF(n, kMissingLevel);
  r->SetResultI(45, s.ownDoseSet);
  r->overallWords[0] = 3;
  const float overloadSeconds = 1.5f;
  std::memcpy(&r->overallWords[1], &overloadSeconds, 4);
  for (int i = 0; i < 5; ++i) {
    r->SetResultF(1 + i, 85.0f + float(i));
    r->SetResultF(6 + i, 2.5f);
    r->SetResultI(11 + i, i + 1);
  }
  if (!s.histogram) r->histogram.fill(99999);
  if (s.position) {
    r->SettingsWord(1) |= recordresults::kPositionData;
    r->SetResultI(42, 1);
    r->positionBlock = std::make_unique<CNorvRecord::PositionBlock>();
    uint8_t* p = r->positionBlock->data();
    PutI(p, 51); PutF(p + 4, 30.25f); PutI(p + 8, -1); PutF(p + 12, 5.5f); PutF(p + 16, 120.0f); PutI(p + 24, 7);
  }
  r->doseSets[0].name = u"OSHA";
  r->doseSets[1].name = u"NIOSH";
  for (auto& d : r->doseSets) d.criterionLevel = 90, d.criterionHours = 8, d.exchangeCode = 5;
  r->doseLevels = {88.0f, 85.0f};
  return r;
}

using reportfixtures::DrawSection;
using reportfixtures::Drawn;
using reportfixtures::Surface;

using ReportTest = reportfixtures::ReportFixtureTest;

struct Case {
  const char* name;
  Spec spec;
  int section;
  std::vector<const char*> expected;  // rows that must be among the captured ones, in order
  std::vector<const char*> absent;    // texts that no row may hold
};

TEST_F(ReportTest, SectionsDrawTheirRowsAndTakeTheLinesTheyCount) {
  const Case cases[] = {
      {"header, Q47 with position", {.position = true}, 0,
       {"General Information", "Serial Number\t01234", "Model\tModel Q47", "Firmware Version\t1.6", "Filename\tSITE01",
        "User\tAnn\t ", "Latitude\t51° 30.250'\t ", "Longitude\t-1° 5.500'\t ",
        "Start Time\tTuesday, 14 November 2023 22:13:20\t ", "Run Time\t01:00:00.0\t ", "Pre Calibration\tNone\t ",
        "Calibration Deviation\t---\t "},
       {}},
      {"header, family 2", {.model = u"Vyx SE"}, 0, {"Model\tPellacord"}, {"Latitude"}},
      {"header, position block without fixes is left out", {.position = false}, 0, {"Pause\t00:00:00.0\t "},
       {"Latitude", "Altitude"}},
      {"empty note takes heading and two lines", {}, 1, {"Note"}, {}},
      {"wrapped note", {.note = u"first paragraph\nsecond"}, 1, {"Note", "first paragraph", "second"}, {}},
      {"overall, Q47 1.6 with dose, Ieq and overloads", {.flags = 0x40 | 0x2}, 2,
       {"Overall Data", "LAeq\t45.3\tdB", "LASmax\t14 Nov 2023 22:15:00\t80.1\tdB", "LCpeak (max)\t101.2\tdB",
        "LASmin\t30.4\tdB", "LCeq\t52.0\tdB", "LAeq\t45.3\tdB", "LCeq - LAeq\t6.7\tdB", "LAIeq\t47.0\tdB",
        "LAeq\t45.0\tdB", "LAIeq - LAeq\t2.0\tdB", "# Overloads\t3", "Overload Duration\t1.5\ts",
        "# OBA Overloads\t0"},
       {"LAFTM5", "Corrected dBA", "SEA"}},
      {"overall, linear Leq: no detector in the C/A, SEL and exposure names", {.flags = 0x40}, 2,
       {"LAE\t80.9\tdB", "EA", "EA8", "EA40"}, {"LCSeq", "LASE", "EAS"}},
      {"overall, detector in names: the record's detector in every Leq, SEL and exposure name",
       {.flags = 0x40, .detectorInName = 1}, 2,
       {"LASeq\t45.3\tdB", "LCSeq\t52.0\tdB", "LASeq\t45.3\tdB", "LCSeq - LASeq\t6.7\tdB", "LASE\t80.9\tdB", "EAS",
        "EAS8"},
       {"LAE\t", "LCeq"}},
      {"overall, missing levels have no difference", {.levelsMissing = true}, 2,
       {"LCeq\t---\tdB", "LAeq\t---\tdB", "LCeq - LAeq\t---\tdB", "LAIeq\t---\tdB", "LAeq\t---\tdB",
        "LAIeq - LAeq\t---\tdB"},
       {"0.0"}},
      {"overall, Vyx 1.1: no Ieq, no overloads", {.model = u"Vyx", .firmware = u"1.1"}, 2, {"LASmax"},
       {"Ieq", "Overloads", "LAS8"}},
      {"statistics with LNF labels, Q47 has five counters", {.lnf = true}, 3,
       {"Statistics", "LNF 10.00\t---", "LNF 95.00\t---", "LAS > 85.0 dB (Exceedence Counts / Duration)\t1 /   2.5\ts",
        "LCpeak > 88.0 dB (Exceedence Counts / Duration)\t4 /   2.5\ts",
        "LCpeak > 89.0 dB (Exceedence Counts / Duration)\t5 /   2.5\ts"},
       {}},
      {"statistics without histogram, Vyx 1.11: three counters", {.model = u"Vyx", .firmware = u"1.11", .histogram = false},
       3, {"LAS10.00\t---", "LAS95.00\t---", "LCpeak > 87.0 dB (Exceedence Counts / Duration)\t3 /   2.5\ts"},
       {"> 88.0"}},
      {"dose, own set 1, Dose 1 shown", {.flags = 0x40}, 4,
       {"Dose", "Name\tOSHA", "TWA (Projected)\t88.0\tdBA", "Lep (t)"}, {"NIOSH"}},
      {"no dose results: no section", {}, 4, {}, {"Dose"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto r = MakeRecord(k.spec);
    ReportState state;
    state.showDose[0] = 1;
    const Drawn d = DrawSection(*r, state, k.section);
    EXPECT_EQ(d.advanced, d.count);
    int at = 0;
    for (const char* want : k.expected) {
      // A text without a tab names the label of a row whatever its value.
      const QString w = QString::fromUtf8(want);
      int found = -1;
      for (int i = at; i < d.rows.size() && found < 0; ++i)
        if (d.rows[i] == w || (!w.contains('\t') && d.rows[i].startsWith(w + '\t'))) found = i;
      EXPECT_GE(found, 0) << "missing or out of order: " << want << "\n" << d.rows.join('\n').toStdString();
      if (found >= 0) at = found + 1;
    }
    for (const char* no : k.absent)
      for (const QString& row : d.rows) EXPECT_FALSE(row.contains(QString::fromUtf8(no))) << row.toStdString();
  }
}

TEST_F(ReportTest, CountsMatchDrawnLinesForEveryRecordAndHeaderFollowsPrintCalHist) {
  const Spec specs[] = {{}, {.flags = 0x40 | 0x400 | 0x2 | 0x1, .position = true}, {.model = u"Vyx", .firmware = u"1.2"},
                        {.model = u"Vyx", .firmware = u"1.5", .flags = 0x400, .note = u"a b c"}};
  for (bool calHist : {true, false}) {
    for (const Spec& s : specs) {
      auto r = MakeRecord(s);
      ReportState state;
      state.printCalHist = calHist;
      for (int i = 0; i < ReportState::kSections; ++i) {
        const Drawn d = DrawSection(*r, state, i);
        EXPECT_EQ(d.advanced, d.count) << "section " << i;
      }
      const Drawn header = DrawSection(*r, state, 0);
      EXPECT_EQ(header.count, 16 + (s.position ? 3 : 0) + (calHist ? 3 : 0));
      EXPECT_EQ(header.rows.contains("Pre Calibration\tNone\t "), calHist);
    }
  }
}

TEST_F(ReportTest, DoseSwitchesFollowTheRecordsOwnSetAndTheProfile) {
  auto r = MakeRecord({.flags = 0x40, .ownDoseSet = 1});
  CRecordList list;
  list.AddRecord(r.release());
  QImage image(1200, 800, QImage::Format_RGB32);
  {
    // Started with Dose 1 = -1: both off at the draw, then the record's own set 2 comes on.
    platform::Profile::WriteInt("RecordDefaults", "Screen Dose1", -1);
    CCorvaneView view;
    view.SetRecordList(&list);
    QPainter painter(&image);
    platform::ReportCanvas canvas(painter);
    view.DrawReport(canvas, ReportColumns::ForScreen(1200), {}, false);
    EXPECT_EQ(view.State().showDose[0], 0);
    EXPECT_EQ(view.State().showDose[1], 1);
    EXPECT_EQ(platform::Profile::GetInt("RecordDefaults", "Screen Dose2", 0), 1);
    EXPECT_TRUE(canvas.Lines().contains("Name\tNIOSH"));
  }
  {
    // Dose 1 on: the record's set 2 stays off and set 1 fills the last cell.
    platform::Profile::WriteInt("RecordDefaults", "Screen Dose1", 1);
    platform::Profile::WriteInt("RecordDefaults", "Screen Dose2", 0);
    CCorvaneView view;
    view.SetRecordList(&list);
    QPainter painter(&image);
    platform::ReportCanvas canvas(painter);
    view.DrawReport(canvas, ReportColumns::ForScreen(1200), {}, false);
    EXPECT_EQ(view.State().showDose[1], 0);
    EXPECT_TRUE(canvas.Lines().contains("Name\tOSHA"));
  }
  // Both 0 in the profile: the view opens with Dose 1 on.
  platform::Profile::WriteInt("RecordDefaults", "Screen Dose1", 0);
  platform::Profile::WriteInt("RecordDefaults", "Screen Dose2", 0);
  CCorvaneView view;
  EXPECT_EQ(view.State().showDose[0], 1);
}

TEST_F(ReportTest, NoRunTimeShowsGeneralInformationAndNoDataLine) {
  CRecordList list;
  list.AddRecord(MakeRecord({.runTime = 0}).release());
  CCorvaneView view;
  view.SetRecordList(&list);
  Surface s;
  view.DrawReport(s.canvas, ReportColumns::ForScreen(1200), {}, false);
  const QStringList rows = s.canvas.Lines();
  ASSERT_EQ(rows.size(), 6);
  EXPECT_EQ(rows.last(), "No Data to display. Runtime is less than or equal to 0.");
  EXPECT_EQ(view.TotalLines(), 6);
  // A missing record number draws nothing.
  view.SelectRecord(7);
  Surface empty;
  view.DrawReport(empty.canvas, ReportColumns::ForScreen(1200), {}, false);
  EXPECT_TRUE(empty.canvas.Lines().isEmpty());
}

QString LongNote(int lines) {
  QString text;
  for (int i = 1; i <= lines; ++i) text += QString("note line %1\n").arg(i);
  text.chop(1);
  return text;
}

TEST_F(ReportTest, LongReportScrollsToItsLastLine) {
  CRecordList list;
  list.AddRecord(MakeRecord({.note = u""}).release());
  list.GetRecordAt(0)->headerTexts[CNorvRecord::kTextNote] = LongNote(3000).toStdU16String();
  CCorvaneView view;
  view.resize(800, 600);
  view.SetRecordList(&list);
  view.show();
  ASSERT_GT(view.TotalLines() * view.ScreenLineHeight(), 40000);
  QScrollBar* bar = view.verticalScrollBar();
  // The keyboard reaches both ends, as the scroll bar does.
  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), bar->maximum());
  QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 0);
  bar->setValue(bar->maximum());
  EXPECT_EQ(bar->value(), bar->maximum());
  const int visible = view.viewport()->height() / view.ScreenLineHeight();
  EXPECT_GE(bar->value() + visible, view.TotalLines());
  // What the window shows at the end holds the report's last row (the settings' integration
  // method), far below the note.
  Surface s;
  LineWindow w{bar->value(), bar->value() + visible + 2, 0};
  view.DrawReport(s.canvas, ReportColumns::ForScreen(view.viewport()->width()), w, false);
  EXPECT_TRUE(s.canvas.Lines().filter(QRegularExpression("^Integration Method\\tLinear$")).size() == 1)
      << s.canvas.Lines().join('\n').toStdString();
  view.grab().save(xdg.Path("end.png"));
}

TEST(ReportPagination, SectionsStartOnNewPagesAndTallOnesFlow) {
  struct Row {
    std::vector<int> heights;
    int lpp;
    std::vector<int> starts;
    int pages;
  };
  const Row rows[] = {
      {{22, 3, 10}, 60, {0, 22, 25}, 1},             // all fit on one page
      {{22, 30, 20}, 60, {0, 22, 60}, 2},            // the third starts page 2 and counts its own height
      {{130, 5}, 60, {0, 130}, 3},                   // a first section taller than a page flows over
      {{10, 0, 55, 0}, 60, {0, 10, 60, 115}, 2},     // empty sections take no line
      {{50, 50, 50}, 60, {0, 60, 120}, 3},
      {{30, 30, 0}, 60, {0, 30, 60}, 1},             // ends a page exactly: no blank page after
      {{30, 30, 1}, 60, {0, 30, 60}, 2},             // one line more starts page 2
  };
  for (const Row& r : rows) {
    ReportHeights h;
    for (size_t i = 0; i < r.heights.size(); ++i) h.section[i] = r.heights[i], h.total += r.heights[i];
    const ReportPages p = PaginateReport(h, int(r.heights.size()), r.lpp);
    EXPECT_EQ(p.sectionStart, r.starts);
    EXPECT_EQ(p.pageCount, r.pages);
  }
}

using reportfixtures::PdfText;

int PdfPages(const QString& pdf) { return PdfText(pdf).count('\f'); }

TEST_F(ReportTest, PrintedReportPaginatesWithNoLineLost) {
  CRecordList list;
  list.AddRecord(MakeRecord({.flags = 0x40}).release());
  CCorvaneView view;
  view.SetRecordList(&list);
  const QString one = xdg.Path("one.pdf");
  ASSERT_TRUE(view.PrintToPdf(one));
  EXPECT_EQ(PdfPages(one), 1);
  // The first text stands three lines below the top of the printable area.
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(platform::PrintDriver::SharedPrinter().pageLayout());
  QFontMetrics fm(platform::FixedFont(8), &printer);
  const double linePt = (fm.height() + fm.leading() + 1) * 72.0 / printer.resolution();
  const double topPt = printer.pageLayout().margins(QPageLayout::Point).top();
  QProcess bbox;
  bbox.start("pdftotext", {"-bbox", one, "-"});
  bbox.waitForFinished(30000);
  const QString boxes = QString::fromUtf8(bbox.readAllStandardOutput());
  const QRegularExpressionMatch m = QRegularExpression(R"re(yMin="([0-9.]+)"[^>]*>General<)re").match(boxes);
  ASSERT_TRUE(m.hasMatch()) << boxes.left(2000).toStdString();
  const double y = m.captured(1).toDouble() - topPt;
  EXPECT_GT(y, 2.9 * linePt);
  EXPECT_LT(y, 4.0 * linePt);
  EXPECT_TRUE(PdfText(one).contains("General Information"));

  // A note longer than a page splits by lines: every line on paper, the overall data after it.
  list.GetRecordAt(0)->headerTexts[CNorvRecord::kTextNote] = LongNote(150).toStdU16String();
  const QString many = xdg.Path("many.pdf");
  ASSERT_TRUE(view.PrintToPdf(many));
  const QString text = PdfText(many);
  for (int i = 1; i <= 150; ++i) EXPECT_TRUE(text.contains(QString("note line %1\n").arg(i)) ||
                                             text.contains(QRegularExpression(QString("note line %1\\s").arg(i))))
      << i;
  EXPECT_TRUE(text.contains("Overall Data"));
  EXPECT_TRUE(text.contains("Lep (t)"));
  EXPECT_GE(PdfPages(many), 3);
}

TEST_F(ReportTest, LevelsUseTheUsersDecimalSeparator) {
  const char* saved = std::setlocale(LC_NUMERIC, nullptr);
  const std::string keep = saved ? saved : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  auto r = MakeRecord({});
  ReportState state;
  const Drawn d = DrawSection(*r, state, 2);
  std::setlocale(LC_NUMERIC, keep.c_str());
  EXPECT_TRUE(d.rows.contains("LAeq\t45,3\tdB")) << d.rows.join('\n').toStdString();
}

// A note pasted as one long paragraph (several thousand words) wraps as a short one does: each
// line the most words that fit, a word longer than a line cut where the line is full, nothing
// lost or repeated. (Measuring every head of the paragraph for every line took hours here.)
TEST_F(ReportTest, ALongParagraphWrapsIntoFullLinesLosingNothing) {
  Surface s;
  ReportRows rows(s.canvas, ReportColumns::ForScreen(1200), {});
  const int width = 600;
  const QFontMetrics fm(s.canvas.Font(), s.canvas.Painter().device());
  QStringList words;
  for (int i = 0; i < 6000; ++i) words << QString(i % 7 == 0 ? "Schallpegelmessung%1" : "dB%1").arg(i);
  words.insert(3000, QString(400, QChar(u'W')));  // no space to cut at: cut where the line is full
  const QString note = words.join(' ');
  const QStringList lines = rows.WrapLines(note, width);
  ASSERT_GT(lines.size(), 100);
  QString joined;
  for (int i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    ASSERT_FALSE(line.isEmpty()) << i;
    EXPECT_LE(fm.horizontalAdvance(line), width) << line.toStdString();
    if (i + 1 < lines.size()) {
      // Full: the next line's first word (or character, inside the long word) would not fit.
      const QString next = lines[i + 1];
      const bool inWord = line.endsWith('W') && next.startsWith('W');
      const QString more = inWord ? line + next.left(1) : line + ' ' + next.section(' ', 0, 0);
      EXPECT_GT(fm.horizontalAdvance(more), width) << line.toStdString();
      joined += line + (inWord ? "" : " ");
    } else {
      joined += line;
    }
  }
  EXPECT_EQ(joined, note);
}

TEST_F(ReportTest, RowsMarkMissingValuesAndFillTheirGrids) {
  Surface s;
  ReportRows rows(s.canvas, ReportColumns::ForScreen(1200), {});
  rows.DrawValuePairRow(0, "pair", 99999.0f, true, -99.94f, true, 2, "%");
  rows.DrawValuePairRow(1, "one", 1.234f, false, 5.0f, true, 1, "dB");
  rows.DrawLevelPairRow(2, "level", 99999.0f, true, 61.25f, true, "dB");
  const float levels[12] = {-99.94f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  rows.DrawSpectrumLevelRow(3, "Leq", levels);
  const QStringList drawn = s.canvas.Lines();
  ASSERT_EQ(drawn.size(), 4);
  EXPECT_EQ(drawn[0], "pair\t --- \t --- \t%");
  EXPECT_EQ(drawn[1], "one\t5.0\tdB");
  EXPECT_EQ(drawn[2], "level\tNone\t61.3\tdB");  // 61.25 is a tie: away from zero
  EXPECT_TRUE(drawn[3].startsWith("Leq\t --- \t1.0\t")) << drawn[3].toStdString();
  // The grid spans from the label start to the right edge; value cells follow each other.
  EXPECT_EQ(rows.ThirteenColumnCell(0, 12).right() + 1, rows.Columns().rightEdge);
  EXPECT_EQ(rows.ValueCell(0, 1).left(), rows.Columns().valueStart);
  EXPECT_EQ(rows.ValueCell(0, 4).right() + 1, rows.Columns().valueEnd);
  for (int c = 1; c < 9; ++c) EXPECT_GT(rows.NineColumnCell(0, c).left(), rows.NineColumnCell(0, c - 1).right());
}

}  // namespace
