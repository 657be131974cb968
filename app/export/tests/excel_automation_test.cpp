// The workbook session: cells, formats, dates and rules written with libxlsxwriter and read
// back with openpyxl, under the C locale and under a decimal comma.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "controls/cond_format.h"
#include "export/excel/excel_automation.h"
#include "workbook_readback.h"

namespace {

using export_test::CellOf;
using export_test::Dump;
using export_test::ScopedLocale;

// Sheets are counted from 0 here but from 1 in SelectSheet, so the sheet selected as 2 is read
// back with Sheet(book, 1).
QJsonObject Sheet(const QJsonObject& book, int i) { return book["sheets"].toArray()[i].toObject(); }
class WorkbookLocale : public ::testing::TestWithParam<const char*> {};

// Texts go in with the decimal mark of the parameter's locale, while the expected values are the
// same for both runs. A comma that reached the file would make the two runs differ.
TEST_P(WorkbookLocale, ValuesFormatsDatesAndRulesReadBackInvariant) {
  ScopedLocale loc(GetParam());
  if (!loc.ok()) GTEST_SKIP() << GetParam() << " is not installed";
  QTemporaryDir dir;
  const std::string out = dir.filePath("book.xlsx").toStdString();
  {
    // The block ends the session before Dump opens the file.
    CExcelAutomation xl(platform::FromUtf8(out));
    ASSERT_TRUE(xl.IsReady());
    xl.m_strDecimal = std::string(GetParam()) == "C" ? u"." : u",";
    const CString dec = xl.m_strDecimal;
    ASSERT_TRUE(xl.SelectSheet(1, u"Summary"));
    // The range is formatted before its cells have values. B1 must keep this number format and
    // alignment when its value arrives, while B3 to B7 bring a format or text of their own.
    xl.FormatRange(u"B1", u"B256", 0, (u"0" + dec + u"0").c_str(), CExcelAutomation::kAlignRight);
    EXPECT_TRUE(xl.SetCellText(u"A1", u"Level", CExcelAutomation::kAlignLeft));
    EXPECT_TRUE(xl.SetCellFloat(u"B1", 1.5));
    EXPECT_TRUE(xl.SetCellFloat(u"B2", std::nan("")));  // never a NaN in the file
    // The seconds count from 1970 in UTC, so 1683115200 is noon on 3 May 2023, and the cell must
    // show that hour whatever the machine's time zone.
    EXPECT_TRUE(xl.SetCellDate(u"B3", 1683115200, u"yyyy/mm/dd  h:mm:ss"));
    // 3723.5 seconds is 1:02:03.5, less than a day, so the cell takes the time format. The next
    // call's 90000 seconds is 25 hours, and there the text in the last argument is written
    // instead.
    EXPECT_TRUE(xl.SetCellDuration(u"B4", 3723.5, u"h:mm:ss.0", u"1 01:02:03.5"));
    EXPECT_TRUE(xl.SetCellDuration(u"B5", 90000.0, u"h:mm:ss.0", u"1 01:00:00.0"));
    EXPECT_TRUE(xl.SetCellFormula(u"B6", u"=SUM(B1:B1)", 1.5));
    // The text has a point even when the session's decimal mark is a comma, and must still become
    // the number 16.25.
    EXPECT_TRUE(xl.SetCellFormattedValue(u"B7", u"16.25", u"0.00"));
    // Bold comes after A1 was written and has to add to its left alignment, not replace it.
    xl.BoldRow(1, 1, 2);
    xl.ApplyThresholdColours(u"C2", u"C40", u"45" + dec + u"20", 0);
    // Called ahead of the row highlights, yet its rule is expected last in the list.
    xl.GreyOutMissingValues(u"C2", u"D40");  // the table's grey-out, under the limit colours
    // One call gives two rules over A2:A40, one for each reference. The references are relative,
    // so row 5 is judged by J5 and K5.
    xl.AddRowHighlightCondition(u"A", u"J2", u"K2", 40, 1);
    xl.AddExpressionHighlight(u"B30", u"=B30>0");
    xl.AddExpressionHighlight(u"B30", u"=B30>1");  // replaces, not adds
    xl.AutoFitColumns(2);
    ASSERT_TRUE(xl.SelectSheet(2, u"Second"));
    xl.AddRowHighlightCondition(u"A", u"J2", u"", 10, 0);  // no valid second reference
    EXPECT_TRUE(xl.SetCellText(u"XFD1048576", u"corner"));
    // The file appears under its name through this call; a session that ends without it leaves no
    // workbook.
    ASSERT_EQ(xl.FinishWorkbook(1, 1), 1);
  }
  QJsonObject book = Dump(out);
  ASSERT_EQ(book["sheets"].toArray().size(), 2);
  QJsonObject s = Sheet(book, 0);
  EXPECT_EQ(s["name"].toString(), "Summary");
  EXPECT_EQ(CellOf(s, "A1")["align"].toString(), "left");
  EXPECT_TRUE(CellOf(s, "A1")["bold"].toBool());
  EXPECT_DOUBLE_EQ(CellOf(s, "B1")["v"].toDouble(), 1.5);
  EXPECT_EQ(CellOf(s, "B1")["fmt"].toString(), "0.0");
  EXPECT_EQ(CellOf(s, "B1")["align"].toString(), "right");
  // The NaN was stored as -99.94, which lies below the -99.0 limit that the grey font rules use.
  EXPECT_DOUBLE_EQ(CellOf(s, "B2")["v"].toDouble(), -99.94);
  EXPECT_EQ(CellOf(s, "B3")["v"].toString(), "2023-05-03T12:00:00");
  EXPECT_EQ(CellOf(s, "B3")["fmt"].toString(), "yyyy/mm/dd  h:mm:ss");
  EXPECT_EQ(CellOf(s, "B4")["fmt"].toString(), "h:mm:ss.0");
  EXPECT_EQ(CellOf(s, "B5")["v"].toString(), "1 01:00:00.0");  // a day or more stays text
  EXPECT_EQ(CellOf(s, "B6")["v"].toString(), "=SUM(B1:B1)");
  EXPECT_DOUBLE_EQ(CellOf(s, "B7")["v"].toDouble(), 16.25);
  EXPECT_EQ(CellOf(s, "B7")["fmt"].toString(), "0.00");

  QJsonArray rules = s["rules"].toArray();
  // Threshold colours first (no fill at 0.0, grey fill below the limit, grey font below
  // -99.0), each stopping, then the row highlights, then the grey-out of missing values.
  struct Want { const char* range; const char* op; const char* f1; const char* fill; const char* font; };
  // A nullptr means that the field is not compared, not that the rule must lack it.
  const Want want[] = {
      {"C2:C40", "equal", "0.0", nullptr, nullptr},
      {"C2:C40", "lessThan", "45.20", "C0C0C0", nullptr},
      {"C2:C40", "lessThan", "-99.0", nullptr, "C0C0C0"},
      {"A2:A40", nullptr, "J2=\"Yes\"", "800000", nullptr},
      {"A2:A40", nullptr, "K2=\"Yes\"", "800000", nullptr},
      {"B30", nullptr, "B30>1", "800000", nullptr},
      {"C2:D40", "lessThan", "-99.0", nullptr, "C0C0C0"},
  };
  // The loop indexes want by the number of rules read, so a different count has to end the test
  // here.
  ASSERT_EQ(rules.size(), static_cast<int>(std::size(want)));
  for (int i = 0; i < rules.size(); ++i) {
    QJsonObject r = rules[i].toObject();
    SCOPED_TRACE(i);
    EXPECT_EQ(r["range"].toString(), want[i].range);
    if (want[i].op) { EXPECT_EQ(r["op"].toString(), want[i].op); }
    EXPECT_EQ(r["formula"].toArray()[0].toString(), want[i].f1);
    // Excel looks no further for a cell once a stopping rule matches, which makes the order count:
    // a 0.0 meets the equal rule first and gets no grey fill, although it is below 45.20.
    EXPECT_TRUE(r["stop"].toBool());
    if (want[i].fill) { EXPECT_EQ(r["fill"].toString(), want[i].fill); }
    if (want[i].font) { EXPECT_EQ(r["font"].toString(), want[i].font); }
  }
  QJsonObject s2 = Sheet(book, 1);
  EXPECT_EQ(CellOf(s2, "XFD1048576")["v"].toString(), "corner");
  // The empty second reference adds no rule, so the J2 rule stands alone.
  EXPECT_EQ(s2["rules"].toArray().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Locales, WorkbookLocale, ::testing::Values("C", "de_DE.UTF-8"));

TEST(ExcelAutomation, CellNamesAndColumnLetters) {
  // Letters count in base 26 without a zero: ZZ is 26 * 26 + 26 = 702, and XFD is 24 * 676 + 6 *
  // 26 + 4 = 16384, the last column. A number outside 1 to 16384 gives an empty string.
  struct { int column; const char16_t* letters; } cols[] = {
      {1, u"A"}, {26, u"Z"}, {27, u"AA"}, {702, u"ZZ"}, {703, u"AAA"}, {16384, u"XFD"}, {0, u""}, {16385, u""}};
  for (auto& c : cols) {
    EXPECT_EQ(CExcelAutomation::ColumnToLetters(c.column), c.letters) << c.column;
    if (*c.letters) { EXPECT_EQ(CExcelAutomation::LettersToColumn(c.letters), c.column); }
  }
  EXPECT_EQ(CExcelAutomation::LettersToColumn(u"xfd"), 16384);
  for (const char16_t* ok : {u"A1", u"XFD1048576", u"b30"}) EXPECT_TRUE(CExcelAutomation::IsValidCellName(ok)) << platform::ToUtf8(ok);
  // A0 fails because rows start at 1; XFE1 and A1048577 are one column and one row past the
  // sheet's end.
  for (const char16_t* bad : {u"", u"A", u"1", u"A0", u"XFE1", u"A1048577", u"A1B", u"Error: x1"})
    EXPECT_FALSE(CExcelAutomation::IsValidCellName(bad));
  CString letters;
  EXPECT_EQ(CExcelAutomation::SplitCellName(u"AB123", letters), 123);
  EXPECT_EQ(letters, u"AB");
  // The start column counts as the first of the three, so the result is 1 + 3 - 1 = 3, which is C
  // and not D.
  EXPECT_EQ(CExcelAutomation::OffsetColumn(1, 3, true), u"C");
  EXPECT_EQ(CExcelAutomation::ShiftColumn(16384, 1), u"");  // no wrap onto column A
}

// Column letters typed in small letters name the same column in every session's language:
// under a Turkish locale the C library uppers "i" to a dotted capital, which is no column.
TEST(ExcelAutomation, SmallColumnLettersInEveryLocale) {
  // AI is 26 + 9 = 35 and IJ is 9 * 26 + 10 = 244. The last two are the dotless small i and the
  // dotted capital I, which must name no column in any of the locales.
  const struct {
    const char16_t* letters;
    int column;
  } cases[] = {{u"i", 9}, {u"ai", 35}, {u"Ij", 244}, {u"xfd", 16384}, {u"\u0131", 0}, {u"\u0130", 0}};
  for (const char* locale : {"C", "tr_TR.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    ScopedLocale loc(locale);
    // A missing locale fails this test, where the workbook test above skips.
    ASSERT_TRUE(loc.ok()) << "not generated (tools/install-deps --test)";
    for (const auto& c : cases)
      EXPECT_EQ(CExcelAutomation::LettersToColumn(c.letters), c.column) << platform::ToUtf8(c.letters);
    EXPECT_TRUE(CExcelAutomation::IsValidCellName(u"i5"));
  }
}

TEST(ExcelAutomation, RowsStreamInOrderAndOldFileSurvivesUntilSaved) {
  QTemporaryDir dir;
  const std::string out = dir.filePath("old.xlsx").toStdString();
  { std::ofstream(out) << "previous"; }
  {
    CExcelAutomation xl(platform::FromUtf8(out));
    ASSERT_TRUE(xl.SelectSheet(1, u"Time History"));
    for (int r = 1; r <= 10; ++r) ASSERT_TRUE(xl.SetCellFloat(CExcelAutomation::CellNameAt(1, r), r));
    // Rows 1 to 10 are written out and closed here, while row 11 stays open for the later call.
    ASSERT_TRUE(xl.EmitRowsBefore(11));
    EXPECT_FALSE(xl.SetCellFloat(u"A5", 1.0));  // that row is in the file already
    EXPECT_FALSE(xl.GetLastError().empty());
    EXPECT_TRUE(xl.SetCellFloat(u"A11", 11.0));
    EXPECT_FALSE(xl.SetCellText(u"XFE1", u"x"));
    // Ended without FinishWorkbook: a cancelled export.
  }
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "previous");
  // One entry means that the abandoned session left no temporary file beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()), {}), 1);

  {
    CExcelAutomation xl(platform::FromUtf8(out));
    ASSERT_TRUE(xl.SelectSheet(1, u"Time History"));
    xl.EnsureSheetCount(3);  // budgeted sheets that no writer fills do not appear
    for (int r = 1; r <= 3; ++r) ASSERT_TRUE(xl.SetCellFloat(CExcelAutomation::CellNameAt(1, r), r));
    ASSERT_EQ(xl.FinishWorkbook(1, 1), 1);
  }
  QJsonObject book = Dump(out);
  ASSERT_EQ(book["sheets"].toArray().size(), 1);
  EXPECT_DOUBLE_EQ(CellOf(Sheet(book, 0), "A3")["v"].toDouble(), 3.0);
  // The saved workbook is readable by whom the user's file mask allows, like any file of theirs.
  namespace fs = std::filesystem;
  // The mask can be read only by setting it, so it is put back at once. It belongs to the whole
  // process.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  // A mask of 022 leaves all three read bits, 077 leaves the owner's alone. Write bits are not
  // compared.
  const auto readers = static_cast<fs::perms>(0444 & ~mask);
  EXPECT_EQ(fs::status(out).permissions() & static_cast<fs::perms>(0444), readers);
}

TEST(ExcelAutomation, MetricRuleSchemes) {
  QTemporaryDir dir;
  const std::string out = dir.filePath("rt.xlsx").toStdString();
  {
    CExcelAutomation xl(platform::FromUtf8(out));
    // The thresholds are floats, and their formulas must still come out with a point under a
    // decimal comma.
    xl.m_strDecimal = u",";
    ASSERT_TRUE(xl.SelectSheet(1, u"RT60"));
    CMyCondFormat five, fourteen, nine;
    five.m_strFirstCell = u"B2", five.m_strLastCell = u"B9", five.m_nKind = 5, five.m_fThreshold1 = 16.0f;
    fourteen.m_strFirstCell = u"C2", fourteen.m_strLastCell = u"C9", fourteen.m_nKind = 14;
    fourteen.m_fThreshold1 = 5.0f, fourteen.m_fThreshold2 = 10.0f;
    xl.ApplyCondFormat(&five);
    xl.ApplyCondFormat(&fourteen);
    // The copy has its own range, so what happens to D's rules later must leave those of C as they
    // are.
    CMyCondFormat d = fourteen;
    d.m_strFirstCell = u"D2", d.m_strLastCell = u"D9";
    xl.ApplyCondFormat(&d);
    nine = d, nine.m_nKind = 9;
    xl.ApplyCondFormat(&nine);  // no scheme: D's rules go and none come
    ASSERT_EQ(xl.FinishWorkbook(1, 1), 1);
  }
  QJsonArray rules = Sheet(Dump(out), 0)["rules"].toArray();
  // Three rules each for B and C; nine would mean that D's had stayed.
  ASSERT_EQ(rules.size(), 6);
  struct Want { const char* range; const char* op; const char* f1; const char* f2; const char* fill; };
  // For C the narrow band stands before the wide one because they overlap: 3 lies in both and
  // takes CCFFCC, 7 falls through to FFFF99, and 12 is caught by notBetween.
  const Want want[] = {{"B2:B9", "lessThan", "16.00", nullptr, "FF99CC"},
                       {"B2:B9", "equal", "16.00", nullptr, "FFFF99"},
                       {"B2:B9", "greaterThan", "16.00", nullptr, "CCFFCC"},
                       {"C2:C9", "notBetween", "-5.00", "10.00", "FF99CC"},
                       {"C2:C9", "between", "0.00", "5.00", "CCFFCC"},
                       {"C2:C9", "between", "-5.00", "10.00", "FFFF99"}};
  for (int i = 0; i < 6; ++i) {
    QJsonObject r = rules[i].toObject();
    SCOPED_TRACE(i);
    EXPECT_EQ(r["range"].toString(), want[i].range);
    EXPECT_EQ(r["op"].toString(), want[i].op);
    EXPECT_EQ(r["formula"].toArray()[0].toString(), want[i].f1);
    if (want[i].f2) { EXPECT_EQ(r["formula"].toArray()[1].toString(), want[i].f2); }
    EXPECT_EQ(r["fill"].toString(), want[i].fill);
  }
}

}  // namespace
