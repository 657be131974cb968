// The time-history worksheets and text section: headings of every channel kind, row times
// without absolute times and after Run entries, markers, missing values, direction texts, and
// long time histories split over sheets with no row lost.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <bit>
#include <clocale>
#include <cstring>

#include "export/export_data.h"
#include "export/soundlevel/time_history_export.h"
#include "export_test_support.h"
#include "workbook_readback.h"

namespace {

using export_test::CellAt;
using platform::FromUtf8;
using platform::ToUtf8;

using export_test::kT;
constexpr int32_t kLogRow = INT32_MIN;

CTimeHistoryRec* Sample(CNorvRecord& r, int64_t time, float duration, std::initializer_list<float> singles,
                        int32_t flags = 0) {
  CTimeHistoryRec* s = &r.timeHistory.samples.AddNew(r.timeHistory.levelCount, r.timeHistory.octaveCount, 0);
  s->time = time;
  s->value4 = flags;
  s->value3 = std::bit_cast<int32_t>(duration);
  std::copy(singles.begin(), singles.end(), s->channels.begin());
  for (size_t i = 0; i < s->octaves.size(); ++i) s->octaves[i] = 40.0f + static_cast<float>(i);
  return s;
}

void LogRow(CNorvRecord& r, int logIndex, int64_t time = 0) {
  CTimeHistoryRec& s = r.timeHistory.samples.AddNew(0, 0, 0);
  s.time = time;
  s.value4 = kLogRow;
  s.value1 = logIndex;
}

// LAeq, internal temperature, gust direction, an octave Leq spectrum and Ln1 at 1 s, with
// weather data in compass mode and imperial units.
std::unique_ptr<CNorvRecord> ChannelRecord() {
  auto r = export_test::SoundLevelRecord(u"TH.1");
  r->times[0] = kT;
  r->SettingsWord(3) = 1;  // A
  r->SettingsWord(9) = 0;  // bands A
  r->SettingsWord(6) = 5;  // 1 s
  r->SettingsWord(1) |= 0x200;
  r->SettingsWord(13) = 1;  // imperial
  r->SettingsWord(15) = 1;  // weather sensor
  r->freeTexts[0] = u"M1";
  r->freeTexts[2] = u"M3";
  CTimeHistoryManager& th = r->timeHistory;
  th.mask1 = 1u << 0;                              // LAeq
  th.mask2 = (1u << 13) | (1u << 17) | (1u << 25);  // Int. Temp, Gust Dir., 1/1 Leq
  th.mask3 = 1u << 16;                              // Ln1
  th.CountSelectedMeasures();
  r->measLog.AddEntry(2, 0, kT + 100, 0, 0);  // Run
  Sample(*r, 0, 0.996f, {55.25f, 21.0f, 90.0f, 60.04f}, 0x1 | 0x4 | 0x8000 | 0x400);
  Sample(*r, 0, 0.994f, {12000.0f, 21.0f, 180.0f, 60.0f}, 0x800);
  Sample(*r, 0, 1.0f, {50.0f, 20.0f, 0.0f, 60.0f});  // start + round(1.994) = start + 2
  LogRow(*r, 0);                                       // Run: the count restarts at its time
  Sample(*r, 0, 1.0f, {51.26f, 20.0f, 270.0f, 60.0f});
  LogRow(*r, 99);                                      // no such entry
  Sample(*r, 1700000000, 1.0f, {52.0f, 20.0f, 45.0f, 60.0f});
  return r;
}

std::string Text(CExportDataContext& c) {
  CExportTextFile f;
  WriteTextTimeHistory(c, f);
  return f.Bytes();
}

TEST(TimeHistoryExport, CsvLinesOfEveryRowKind) {
  auto r = ChannelRecord();
  CExportDataContext c;
  c.SetExportRecord(r.get());
  c.m_nExportFormat = kExportCsv;
  const std::string bands = "40.0,41.0,42.0,43.0,44.0,45.0,46.0,47.0,48.0,49.0,50.0,51.0";
  EXPECT_EQ(Text(c),
            "\r\n\r\nTime History\r\n"
            "Record #,Date,Time,LAeq,Int. Temp (F),Gust Dir. (Compass),1/1 LAeq 8.0,16.0,31.5,63.0,125,250,500,"
            "1000,2000,4000,8000,16000,LAF10.00,Ovrld.,OBA Ovrld.,Marker\r\n"
            "1,2023/05/03,12:00:05,55.3,69.8,E," + bands + ",60.0,Yes,No,M1;M3;Back Erase\r\n"
            "2,2023/05/03,12:00:06,-99.9,69.8,S," + bands + ",60.0,No,Yes,\r\n"
            "3,2023/05/03,12:00:07,50.0,68.0,N," + bands + ",60.0,No,No,\r\n"
            "4,2023/05/03,12:01:45,Run,\r\n"
            "5,2023/05/03,12:01:45,51.3,68.0,W," + bands + ",60.0,No,No,\r\n"
            "7,2023/11/14,22:13:20,52.0,68.0,NE," + bands + ",60.0,No,No,\r\n");
  // The durations were snapped on a copy: the record keeps what the instrument stored.
  EXPECT_EQ(TimeHistoryRowDuration(*r->timeHistory.samples.GetAt(0)), 0.996f);

  // Without weather data the direction is its sector number; day-first dates.
  r->SettingsWord(1) &= ~0x200;
  r->headerWords[CNorvRecord::kHeaderWordDateOrder] = 1;
  c.SetExportRecord(r.get());
  EXPECT_NE(Text(c).find("1,03/05/2023,12:00:05,55.3,69.8,4.0,40.0,"), std::string::npos);

  // Under a decimal comma the fields are parted by ";" and band headings and values take the
  // comma, as the summary above them does.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  c.m_strDecimal = u",";
  const std::string t = Text(c);
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_NE(t.find(";1/1 LAeq 8,0;16,0;31,5;"), std::string::npos) << german;
  EXPECT_NE(t.find("\r\n1;03/05/2023;12:00:05;55,3;69,8;4,0;40,0;"), std::string::npos) << german;
  EXPECT_EQ(t.find("55.3"), std::string::npos);
}

// The gust direction of a sample in each display mode, and a direction the instrument marks
// as missing (magnitude above 10000): a compass sector is 22.5 degrees centred on its point,
// percent is a share of a full turn, volts are 2.048 V per turn. A missing direction stays
// missing in every mode instead of turning the marker into a direction.
TEST(TimeHistoryExport, GustDirectionInEveryModeAndMissing) {
  struct Case { int mode; bool weather; const char* at359_9; const char* missing; };
  const Case cases[] = {
      {0, true, "N", "---"},         // compass
      {1, true, "359.9", "-99.9"},   // degrees
      {2, true, "100.0", "-99.9"},   // 359.9 / 360 of a turn = 99.97 %
      {3, true, "2.0", "-99.9"},     // 359.9 x 2.048 / 360 = 2.047 V
      {0, false, "0.0", "-99.9"},    // no weather data: the sector number (16 wraps to 0)
  };
  for (const Case& k : cases) {
    auto r = ChannelRecord();
    if (!k.weather) r->SettingsWord(1) &= ~0x200;
    r->headerWords[CNorvRecord::kHeaderWordWindDirection] = k.mode;
    Sample(*r, 0, 1.0f, {57.0f, 21.0f, 359.9f, 60.0f});
    Sample(*r, 0, 1.0f, {58.0f, 21.0f, 12000.0f, 60.0f});
    CExportDataContext c;
    c.SetExportRecord(r.get());
    c.m_nExportFormat = kExportCsv;
    const std::string t = Text(c);
    EXPECT_NE(t.find(std::string(",57.0,69.8,") + k.at359_9 + ",40.0,"), std::string::npos) << k.mode << " " << k.weather << "\n" << t;
    EXPECT_NE(t.find(std::string(",58.0,69.8,") + k.missing + ",40.0,"), std::string::npos) << k.mode << " " << k.weather << "\n" << t;
  }
}

TEST(TimeHistoryExport, TabColumnsKeepEmptyFields) {
  auto r = ChannelRecord();
  CExportDataContext c;
  c.SetExportRecord(r.get());
  c.m_nExportFormat = kExportTab;
  c.m_strDelimiter = u"\t";
  const std::string t = Text(c);
  auto col = [](const char* s) { return std::string(s) + std::string(15 - std::strlen(s), ' '); };
  // The Run row ends with its type: an empty last field adds no column.
  EXPECT_NE(t.find("\r\n" + col("4") + col("2023/05/03") + col("12:01:45") + col("Run") + "\r\n"), std::string::npos);
  EXPECT_NE(t.find("\r\n" + col("Record #") + col("Date") + col("Time") + col("LAeq")), std::string::npos);
  EXPECT_NE(t.find(col("-99.9") + col("69.8") + col("S")), std::string::npos);
  EXPECT_NE(t.find(col("No") + col("Yes") + "\r\n3"), std::string::npos);
}

struct Workbook : ::testing::Test {
  QTemporaryDir dir;
  std::string Export(CNorvRecord* r, int rowsPerSheet = CExcelAutomation::kMaxRows) {
    CExportDataContext c;
    c.m_strDefaultDirectory = FromUtf8(dir.path().toStdString());
    c.m_nExportFormat = kExportExcel;
    c.m_bLaunchViewer = 0;
    c.m_bAskOverwrite = 0;
    c.m_options.timeHistory = 1;
    c.SetExportRecord(r);
    c.m_nRowsPerSheet = rowsPerSheet;
    c.m_strOutputPath = FromUtf8(dir.filePath("th.xlsx").toStdString());
    EXPECT_EQ(c.ExportRecord(1), 1);
    return ToUtf8(c.m_strOutputPath);
  }
};

TEST_F(Workbook, RowsValuesFormatsAndRules) {
  auto r = ChannelRecord();
  const QJsonObject s = export_test::SheetNamed(export_test::DumpWorkbook(Export(r.get())), "Time History");
  auto v = [&](const char* cell) -> QJsonValue { return CellAt(s, cell)["v"]; };
  EXPECT_EQ(v("A1").toString(), "Record #");
  EXPECT_EQ(v("H1").toString(), "1/1 LAeq 8.0");
  EXPECT_EQ(v("U1").toString(), "Ovrld.");
  EXPECT_EQ(v("W1").toString(), "Marker");
  EXPECT_TRUE(CellAt(s, "W1")["bold"].toBool());
  EXPECT_EQ(v("A2").toInt(), 1);
  EXPECT_TRUE(CellAt(s, "A2")["bold"].toBool());
  EXPECT_EQ(v("C2").toString(), "2023-05-03T12:00:05");
  EXPECT_EQ(CellAt(s, "C2")["fmt"].toString(), "yyyy/mm/dd");
  EXPECT_EQ(CellAt(s, "D2")["fmt"].toString(), "hh:mm:ss");
  EXPECT_NEAR(v("E2").toDouble(), 55.25, 1e-4);
  EXPECT_EQ(CellAt(s, "E2")["fmt"].toString(), "0.0");
  EXPECT_EQ(CellAt(s, "E2")["align"].toString(), "right");
  EXPECT_EQ(v("G2").toString(), "E");
  EXPECT_EQ(CellAt(s, "G2")["align"].toString(), "right");
  EXPECT_EQ(v("W2").toString(), "M1;M3;Back Erase");
  EXPECT_EQ(v("U2").toString(), "Yes");
  EXPECT_NEAR(v("E3").toDouble(), -99.94, 1e-4);
  // The Run row: its type, its time and flags like any row, and no value (a 0 there would read
  // as a level of 0 dB); the row with no entry has no number, type, time or value either.
  EXPECT_EQ(v("B5").toString(), "Run");
  EXPECT_EQ(v("D5").toString(), "2023-05-03T12:01:45");
  EXPECT_EQ(v("U5").toString(), "No");
  for (const char* cell : {"E5", "F5", "G5", "H5", "S5", "T5", "E7", "T7"}) EXPECT_FALSE(CellAt(s, cell).contains("v")) << cell;
  // The cell holds the instrument's float itself, so its one-decimal format rounds as the text.
  EXPECT_EQ(v("E6").toDouble(), double(51.26f));
  EXPECT_TRUE(CellAt(s, "A7").isEmpty());
  EXPECT_TRUE(CellAt(s, "C7").isEmpty());
  EXPECT_EQ(v("U7").toString(), "No");
  EXPECT_EQ(v("A8").toInt(), 7);

  QStringList rules;
  for (const auto& rule : s["rules"].toArray()) {
    const QJsonObject o = rule.toObject();
    rules << o["range"].toString() + " " + o["formula"].toArray().first().toString();
  }
  EXPECT_TRUE(rules.contains("A2:A8 U2=\"Yes\"")) << rules.join("|").toStdString();
  EXPECT_TRUE(rules.contains("A2:A8 V2=\"Yes\"")) << rules.join("|").toStdString();
  EXPECT_TRUE(rules.contains("E2:T8 -99.0")) << rules.join("|").toStdString();
  // Octave columns get their band rules, LAeq its level rule.
  EXPECT_TRUE(rules.contains("H2:H8 0.0")) << rules.join("|").toStdString();
  EXPECT_TRUE(rules.contains("E2:E8 0.0")) << rules.join("|").toStdString();
  // The date and time columns are fitted to their formatted text ("2023/05/03", "12:00:05").
  EXPECT_GE(s["widths"].toObject()["C"].toDouble(), 11.0);
  EXPECT_GE(s["widths"].toObject()["D"].toDouble(), 9.0);
}

// From 5000 rows the columns are not fitted, but the dates and times still get their room; the
// value columns carry one rule set each over the sheet's rows, not one per 5000-row block.
TEST_F(Workbook, LongSheetKeepsRoomForDatesAndOneRuleSetPerColumn) {
  auto r = export_test::SoundLevelRecord(u"LONG");
  r->times[0] = kT;
  r->headerWords[CNorvRecord::kHeaderWordDateOrder] = 1;
  r->timeHistory.mask1 = 1;
  r->timeHistory.CountSelectedMeasures();
  for (int i = 0; i < 12000; ++i) Sample(*r, 0, 1.0f, {float(i % 100)});
  const QJsonObject s = export_test::SheetNamed(export_test::DumpWorkbook(Export(r.get())), "Time History");
  EXPECT_EQ(CellAt(s, "C2")["fmt"].toString(), "dd/mm/yyyy");
  EXPECT_GE(s["widths"].toObject()["C"].toDouble(), 11.0);
  EXPECT_GE(s["widths"].toObject()["D"].toDouble(), 9.0);
  EXPECT_FALSE(s["widths"].toObject().contains("E"));
  QStringList rules;
  for (const auto& rule : s["rules"].toArray()) rules << rule.toObject()["range"].toString();
  rules.sort();
  // LAeq's level rules (which grey missing values too) take the place of the plain grey-out.
  EXPECT_EQ(rules, QStringList({"A2:A12001", "A2:A12001", "E2:E12001", "E2:E12001", "E2:E12001"}));
}

// A spreadsheet program shows the dates of the summary and of the time history, not "###".
TEST_F(Workbook, DatesShowInASpreadsheetProgram) {
  const QString soffice = QStandardPaths::findExecutable("soffice");
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  if (soffice.isEmpty() || pdftotext.isEmpty()) GTEST_SKIP() << "soffice or pdftotext is not installed";
  auto r = ChannelRecord();
  r->times[1] = kT + 3600;
  const QString book = QString::fromStdString(Export(r.get()));
  const std::string errors = export_test::ConvertInSpreadsheetProgram(soffice, dir.path(), "pdf", dir.filePath("pdf"), book);
  QProcess t;
  t.start(pdftotext, {"-layout", dir.filePath("pdf/th.pdf"), "-"});
  ASSERT_TRUE(t.waitForFinished(60000));
  const QString text = QString::fromUtf8(t.readAllStandardOutput());
  ASSERT_TRUE(text.contains("Record #")) << errors << text.toStdString();
  EXPECT_FALSE(text.contains("###")) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("2023/05/03\\s+12:00:05"))) << text.toStdString();  // the summary's start
  EXPECT_TRUE(text.contains("2023/05/03")) << text.toStdString();
  EXPECT_TRUE(text.contains("12:01:45")) << text.toStdString();
}

// Long time histories: every sheet but the last holds whole 5000-row blocks, the numbers go on
// over the sheets and no row is lost.
TEST_F(Workbook, SplitsOverSheetsWithoutLosingRows) {
  struct Case {
    int rows, rowsPerSheet;
    std::vector<int> sheets;
  } cases[] = {{65001, 65000, {65000, 1}}, {12001, 12000, {10000, 2001}}, {12000, 12000, {10000, 2000}},
               {4999, 12000, {4999}}};
  for (const Case& k : cases) {
    auto r = export_test::SoundLevelRecord(u"LONG");
    r->times[0] = kT;
    r->timeHistory.mask1 = 1;
    r->timeHistory.CountSelectedMeasures();
    for (int i = 0; i < k.rows; ++i) Sample(*r, 0, 1.0f, {float(i % 100)});
    const QJsonObject book = export_test::ReadWorkbook("xlsx_rows.py", Export(r.get(), k.rowsPerSheet));
    QJsonArray sheets = book["sheets"].toArray();
    std::vector<int> counts;
    int expect = 1;
    for (const auto& sv : sheets) {
      const QJsonObject sheet = sv.toObject();
      if (!sheet["name"].toString().startsWith("Time History")) continue;
      if (k.sheets.size() > 1)
        EXPECT_EQ(sheet["name"].toString(), QString("Time History %1").arg(counts.size() + 1));
      else
        EXPECT_EQ(sheet["name"].toString(), "Time History");
      counts.push_back(sheet["rows"].toInt());
      const int rows = sheet["rows"].toInt();
      EXPECT_EQ(sheet["runs"].toArray(), QJsonArray({QString("%1-%2").arg(expect).arg(expect + rows - 1)}));
      expect += rows;
    }
    EXPECT_EQ(counts, k.sheets) << k.rows << " rows at " << k.rowsPerSheet;
  }
}

TEST(TimeHistoryExport, SheetArithmetic) {
  struct Case {
    int64_t rows;
    int limit, perSheet, sheets;
  } cases[] = {{1048576, 1048576, 1045000, 2}, {1048577, 1048576, 1045000, 2}, {1045000, 1048576, 1048575, 1},
               {2092000, 1048576, 1045000, 3}, {65000, 65000, 65000, 1}, {0, 65000, 65000, 0},
               {1000, 1048576, 1048575, 1}};
  for (const Case& k : cases) {
    EXPECT_EQ(TimeHistoryRowsPerSheet(k.rows, k.limit), k.perSheet) << k.rows;
    EXPECT_EQ(TimeHistorySheetCount(k.rows, k.limit), k.sheets) << k.rows;
  }
}

}  // namespace

namespace {

// Cancel stops a long section at its next block; the driver then keeps the old file.
TEST(TimeHistoryExport, CancelStopsBetweenBlocks) {
  auto r = export_test::SoundLevelRecord(u"LONG");
  r->timeHistory.mask1 = 1;
  r->timeHistory.CountSelectedMeasures();
  for (int i = 0; i < 60000; ++i) Sample(*r, 0, 1.0f, {50.0f});
  CExportDataContext c;
  c.SetExportRecord(r.get());
  c.m_nExportFormat = kExportCsv;
  CExportTextFile f;
  size_t passed = 0;
  f.SetSink([&](std::string_view bytes) {
    passed += bytes.size();
    c.Cancel();
  });
  EXPECT_THROW(WriteTextTimeHistory(c, f), ExportCancelled);
  EXPECT_GT(passed, 0u);
  EXPECT_LT(f.Lines(), 45000u);
}

}  // namespace

namespace {

// Headings that depend on the record: the direction unit by display mode, a full station's
// auxiliary inputs, a third-octave channel's 36 bands.
TEST(TimeHistoryExport, HeadingsFollowTheRecordsSettings) {
  struct Case {
    int directionMode, weatherMode;
    const char* direction;
    const char* input1;
  } cases[] = {{0, 1, "Gust Dir. (Compass)", "ADC1Avg"},
               {2, 2, "Gust Dir. (% Percent)", "Avg Temp"},
               {3, 2, "Gust Dir. (V Volts)", "Avg Temp"},
               {1, 1, "Gust Dir. (\u00b0 Degrees)", "ADC1Avg"}};
  for (const Case& k : cases) {
    auto r = export_test::SoundLevelRecord(u"H");
    r->SettingsWord(9) = 2;  // bands Z
    r->SettingsWord(15) = k.weatherMode;
    r->headerWords[CNorvRecord::kHeaderWordWindDirection] = k.directionMode;
    r->timeHistory.mask2 = (1u << 17) | (1u << 18) | (1u << 29);  // Gust Dir., ADC1Avg, 1/3 Leq
    r->timeHistory.CountSelectedMeasures();
    CExportDataContext c;
    c.SetExportRecord(r.get());
    std::vector<CString> h;
    int overload = 0, obaOverload = 0;
    ASSERT_EQ(BuildTimeHistoryHeadings(c, r.get(), h, &overload, &obaOverload), 4 + 2 + 36 + 3);
    EXPECT_EQ(ToUtf8(h[4]), k.direction);
    EXPECT_EQ(ToUtf8(h[5]), k.input1);
    EXPECT_EQ(ToUtf8(h[6]), "1/3 LZeq 6.3");
    EXPECT_EQ(ToUtf8(h[41]), "20000");
    EXPECT_EQ(overload, 43);
    EXPECT_EQ(obaOverload, 44);
    EXPECT_EQ(c.m_arrCondFormats[2].GetSize(), 36);  // a rule per third-octave band
    c.ClearCondFormats();
  }
}

}  // namespace
