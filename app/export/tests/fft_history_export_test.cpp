// The FFT measurement history: the heading row and line columns of a 6,400-line record, grey
// low lines, empty entries and entries with fewer lines, the 5000-row blocks of a long history
// with every row back and no auto-fit, 64-bit zip records, and the text section's lines.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "export/export_data.h"
#include "export/spectral/fft_history_export.h"
#include "fft_records.h"
#include "workbook_readback.h"

namespace {

using export_test::AddHistory;
using export_test::CellAt;
using export_test::FftRecord;
using export_test::FftSetup;
using export_test::kFftStart;

// Heading row of a history sheet: settings from row 2 (23 rows), two count rows, the title.
constexpr int kHeadingRow = 29;

// QTemporaryDir deletes its folder when the fixture goes, so a workbook lasts no longer than the
// test that wrote it.
struct FftHistoryWorkbook : ::testing::Test {
  QTemporaryDir dir;
  // Writes both parts of the history, 0 for the averages and 1 for the maxima, into one workbook
  // and returns its path. The file name is the same on each call, so a test has to read one result
  // before it calls Write again.
  std::string Write(CNorvRecord* r, int64_t expectedCells = 0) {
    CExportDataContext c;
    c.SetExportRecord(r);
    const std::string path = dir.filePath("fft.xlsx").toStdString();
    c.m_pExcel = std::make_unique<CExcelAutomation>(platform::FromUtf8(path));
    c.m_pExcel->SetExpectedCells(expectedCells);
    WriteExcelFftHistory(c, 0);
    WriteExcelFftHistory(c, 1);
    EXPECT_EQ(c.m_pExcel->FinishWorkbook(1, 1), 1);
    return path;
  }
};

// The dump keys its cells by name, while the tests count columns and rows from 1: column 10, row
// 30 is "J30".
QString Cell(int column, int row) { return QString::fromStdU16String(CExcelAutomation::CellNameAt(column, row)); }
// A cell that is not in the dump comes back as an empty object, whose text reads "" and whose
// number reads 0. Absence is therefore checked with contains() on the cell names.
QJsonObject At(const QJsonObject& sheet, int column, int row) {
  return sheet["cells"].toObject()[Cell(column, row)].toObject();
}

// Whether the first sheet's XML sets column widths (auto-fit), read without loading its cells.
bool HasColumnWidths(const std::string& path) {
  // unzip -p streams this one sheet to standard output and unpacks nothing to disk. If the program
  // can't start or runs past 60 seconds, the wait returns false and the test fails here.
  QProcess p;
  p.start("/usr/bin/unzip", {"-p", QString::fromStdString(path), "xl/worksheets/sheet1.xml"});
  EXPECT_TRUE(p.waitForFinished(60000));
  return p.readAllStandardOutput().contains("<cols>");
}

TEST_F(FftHistoryWorkbook, WideRecordReachesColumn6409WithGreyLowLines) {
  FftSetup s;
  s.spanCode = 0;
  s.linesCode = 0;
  s.lines = 6400;
  auto r = FftRecord(s);
  // kFftStart is 12:00:05, so this entry starts at 12:00:15. The 00:00:10 expected in column 4 is
  // the measurement's duration and has nothing to do with this offset.
  AddHistory(*r, 6400, kFftStart + 10);
  const QJsonObject book = export_test::Dump(Write(r.get()));
  const QJsonObject avg = export_test::SheetNamed(book, "FFT Measurement History (Avg)");
  const QJsonObject max = export_test::SheetNamed(book, "FFT Measurement History (Max)");
  EXPECT_EQ(At(avg, 1, kHeadingRow - 1)["v"].toString(), "FFT Average Spectrum");
  EXPECT_EQ(At(max, 1, kHeadingRow - 1)["v"].toString(), "FFT Max Spectrum");
  EXPECT_EQ(At(avg, 8, kHeadingRow)["v"].toString(), "LAeq (dB)");
  EXPECT_EQ(At(max, 8, kHeadingRow)["v"].toString(), "LApeak (max) (dB)");
  EXPECT_EQ(At(avg, 9, kHeadingRow)["v"].toString(), "Frequency (Hz)");
  EXPECT_EQ(At(avg, 9, kHeadingRow)["align"].toString(), "center");
  const QJsonObject lastHeading = At(avg, 6409, kHeadingRow);
  EXPECT_DOUBLE_EQ(lastHeading["v"].toDouble(), 6399 * 3.125);
  EXPECT_EQ(lastHeading["fmt"].toString(), "0.000");
  EXPECT_TRUE(lastHeading["bold"].toBool());
  EXPECT_FALSE(avg["cells"].toObject().contains(Cell(6410, kHeadingRow)));
  // Line 0 (0 Hz) is grey from its heading down; line 1 (3.125 Hz) is not.
  EXPECT_EQ(At(avg, 10, kHeadingRow)["font"].toString(), "C0C0C0");
  EXPECT_EQ(At(avg, 10, kHeadingRow + 1)["font"].toString(), "C0C0C0");
  EXPECT_NE(At(avg, 11, kHeadingRow + 1)["font"].toString(), "C0C0C0");
  const int row = kHeadingRow + 1;
  EXPECT_DOUBLE_EQ(At(avg, 1, row)["v"].toDouble(), 1.0);
  EXPECT_EQ(At(avg, 2, row)["v"].toString(), "2023-05-03T12:00:15");
  EXPECT_EQ(At(avg, 3, row)["fmt"].toString(), "hh:mm:ss");
  EXPECT_EQ(At(avg, 4, row)["fmt"].toString(), "h:mm:ss.0");
  EXPECT_EQ(At(avg, 4, row)["v"].toString(), "00:00:10");
  EXPECT_NEAR(At(avg, 6409, row)["v"].toDouble(), 44.9, 1e-3);
  EXPECT_NEAR(At(max, 6409, row)["v"].toDouble(), 54.9, 1e-3);
  EXPECT_NEAR(At(max, 8, row)["v"].toDouble(), 65.5, 1e-4);
}

// An entry keeps the row of its position: the second, empty one leaves its row blank, and the
// third still carries number 3, two rows below the first.
TEST_F(FftHistoryWorkbook, EmptyAndShortEntriesAndNoHistory) {
  auto r = FftRecord();
  AddHistory(*r, 8, kFftStart);
  AddHistory(*r, -1, 0);
  AddHistory(*r, 5, kFftStart + 20);
  const QJsonObject avg = export_test::SheetNamed(export_test::Dump(Write(r.get())), "FFT Measurement History (Avg)");
  const int row = kHeadingRow + 1;
  EXPECT_FALSE(avg["cells"].toObject().contains(Cell(1, row + 1)));
  EXPECT_DOUBLE_EQ(At(avg, 1, row + 2)["v"].toDouble(), 3.0);
  EXPECT_NEAR(At(avg, 14, row + 2)["v"].toDouble(), 40.4, 1e-4);
  EXPECT_NEAR(At(avg, 15, row + 2)["v"].toDouble(), -99.94, 1e-4);
  EXPECT_TRUE(At(avg, 1, row + 2)["bold"].toBool());

  // This second Write replaces the workbook of the first part, which is already read into avg.
  auto none = FftRecord();
  const QJsonObject book = export_test::Dump(Write(none.get()));
  const QJsonObject empty = export_test::SheetNamed(book, "FFT Measurement History (Max)");
  EXPECT_TRUE(empty["cells"].toObject().isEmpty());
}

TEST_F(FftHistoryWorkbook, LongHistoryKeepsEveryRowWithoutAutoFit) {
  FftSetup s;
  s.lines = 2;
  auto r = FftRecord(s);
  // One measurement a second. 12000 entries make two full blocks of 5000 and a last one of 2000,
  // so the test crosses two block edges and ends in a partial block.
  for (int i = 0; i < 12000; ++i) AddHistory(*r, 2, kFftStart + i);
  const QJsonObject counted = export_test::ReadWorkbook("xlsx_rows.py", Write(r.get()));
  for (int sheet = 0; sheet < 2; ++sheet) {
    const QJsonObject o = counted["sheets"].toArray()[sheet].toObject();
    // A last run of 1-12000 means the record numbers continue unbroken across the block edges. The
    // last measurement stands in row 29 + 12000 = 12029, and the row count expected is one less.
    EXPECT_EQ(o["runs"].toArray().last().toString(), "1-12000");
    EXPECT_EQ(o["rows"].toInt(), kHeadingRow - 1 + 12000);
  }
  // Column widths only below 5000 measurements.
  EXPECT_FALSE(HasColumnWidths(Write(r.get())));
  // 4999 is the largest history that still gets widths. It also shows that HasColumnWidths finds
  // them when they are present, which gives the false result above its meaning.
  auto fewer = FftRecord(s);
  for (int i = 0; i < 4999; ++i) AddHistory(*fewer, 2, kFftStart + i);
  EXPECT_TRUE(HasColumnWidths(Write(fewer.get())));
}

TEST_F(FftHistoryWorkbook, Zip64PackageReadsBack) {
  auto r = FftRecord();
  AddHistory(*r, 8, kFftStart);
  // Announcing one cell more than kZip64Cells selects the 64-bit records without writing that many
  // cells; the workbook itself holds a single measurement.
  const std::string path = Write(r.get(), CExcelAutomation::kZip64Cells + 1);
  const QJsonObject avg = export_test::SheetNamed(export_test::Dump(path), "FFT Measurement History (Avg)");
  EXPECT_NEAR(At(avg, 17, kHeadingRow + 1)["v"].toDouble(), 40.7, 1e-4);
}

TEST(FftHistoryText, SectionLinesByFormat) {
  FftSetup s;
  s.lines = 3;
  auto r = FftRecord(s);
  // The value counts microseconds, so this entry's time ends in .007, while the third entry keeps
  // the record's own value and ends in .005.
  AddHistory(*r, 3, kFftStart)->Header().words[2] = 7000;  // 7 ms
  AddHistory(*r, -1, 0);
  AddHistory(*r, 2, kFftStart + 86400);
  CExportDataContext c;
  c.SetExportRecord(r.get());
  c.m_nExportFormat = kExportCsv;
  CExportTextFile f;
  WriteTextFftHistory(c, f);
  const std::string t = f.Bytes();
  EXPECT_NE(t.find("\r\nFFT Measurement History\r\nFFT Frequency Span  ,1000,Hz\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Gain                ,+ 0,dB\r\n"), std::string::npos);
  // The empty entry counts towards the 3 records but writes no line, so the numbers go from 1 to
  // 3. The third entry has two lines and its row just ends early, without the sheet's filler. The
  // empty field in each row stands under "Frequency (Hz)". The two parts also differ in their
  // frequency headings: one decimal for the averages, six for the maxima.
  const std::string expected =
      "FFT Record Count    ,3\r\n"
      "FFT Overall Count   ,42\r\n\r\n"
      "FFT Average Spectrum\r\n"
      "Record #,Date,Time,Duration,# Overloads,Overload Duration,Count,LAeq (dB),Frequency (Hz),0.0,2.5,5.0\r\n"
      "1,2023/05/03,12:00:05.007,00:00:10.0,2,00:00:03.0,7,50.0,,40.0,40.1,40.2\r\n"
      "3,2023/05/04,12:00:05.005,00:00:10.0,2,00:00:03.0,7,50.0,,40.0,40.1\r\n"
      "FFT Max Spectrum    \r\n"
      "Record #,Date,Time,Duration,# Overloads,Overload Duration,Count,LApeak (max) (dB),Frequency (Hz),0.000000,2.500000,5.000000\r\n"
      "1,2023/05/03,12:00:05.007,00:00:10.0,2,00:00:03.0,7,65.5,,50.0,50.1,50.2\r\n"
      "3,2023/05/04,12:00:05.005,00:00:10.0,2,00:00:03.0,7,65.5,,50.0,50.1\r\n";
  // Without this stop, a missing heading would make substr throw on npos instead of failing with a
  // message.
  ASSERT_NE(t.find("FFT Record Count"), std::string::npos);
  EXPECT_EQ(t.substr(t.find("FFT Record Count")), expected);

  // TAB: 15-character columns; a record without history writes nothing.
  c.m_nExportFormat = kExportTab;
  CExportTextFile tab;
  WriteTextFftHistory(c, tab);
  EXPECT_NE(tab.Bytes().find("Record #       Date           Time           Duration       # Overloads    "
                             "Overload Durati"),
            std::string::npos)
      << tab.Bytes();
  auto none = FftRecord();
  c.SetExportRecord(none.get());
  CExportTextFile empty;
  WriteTextFftHistory(c, empty);
  EXPECT_TRUE(empty.Bytes().empty());
}

// Lines 1.25 Hz apart (500 Hz over 400 lines): the average part's one-decimal headings round a
// tie away from zero, as every other one-decimal view shows the frequency.
TEST(FftHistoryText, LineFrequenciesAtATieReadAsEveryViewShowsThem) {
  FftSetup s;
  s.spanCode = 5;
  s.lines = 4;
  auto r = FftRecord(s);
  AddHistory(*r, 4, kFftStart);
  CExportDataContext c;
  c.SetExportRecord(r.get());
  c.m_nExportFormat = kExportCsv;
  CExportTextFile f;
  WriteTextFftHistory(c, f);
  EXPECT_NE(f.Bytes().find(",Frequency (Hz),0.0,1.3,2.5,3.8\r\n"), std::string::npos) << f.Bytes();
}

}  // namespace
