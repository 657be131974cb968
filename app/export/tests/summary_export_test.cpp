// The summary of sound-level records as a text section and as the "Summary" worksheet, read
// back from the files the export driver writes.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>

#include "export/export_data.h"
#include "platform/registry.h"
#include "platform/ui/scripted_dialogs.h"
#include "sound_level_records.h"
#include "workbook_readback.h"

namespace {

using platform::FromUtf8;
using platform::ToUtf8;
using export_test::Dump;
using export_test::ReadAll;
using export_test::ScopedLocale;
using export_test::SheetNamed;

struct Summary : ::testing::Test {
  QTemporaryDir dir;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};

  // Exports the record's summary sections through the driver; returns the file's path.
  std::string Export(CNorvRecord* r, int format, const CString& delimiter = {}) {
    const std::string path = export_test::ExportThroughDriver(dir.path(), r, format,
                                                              [&](CExportDataContext& c) { c.m_strDelimiter = delimiter; });
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("|").toStdString();
    return path;
  }
  std::string Text(CNorvRecord* r, int format, const CString& delimiter = {}) {
    return ReadAll(Export(r, format, delimiter));
  }
};


std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) out.push_back(text.substr(start, at - start));
  return out;
}
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

TEST_F(Summary, MinimalRecordCsvSection) {
  auto r = export_test::MinimalVyx();
  EXPECT_EQ(Text(r.get(), kExportCsv),
            "Summary\r\nFilename,SL001.dat\r\nSerial Number,01234\r\nModel,Tidewell Vyx\u00AE\r\n"
            "Firmware version,1.11\r\nUser,Ann\r\nLocation,Site 1\r\nJob Description,\r\nNote,\r\n"
            "Measurement Description,\r\nStart,2023/05/03,12:00:00\r\nStop,2023/05/03,12:01:00\r\n"
            "Duration,00:01:00.0\r\nRun Time,00:01:00.0\r\nPause,00:00:00.0\r\n"
            "\r\nPre Calibration,None\r\nPost Calibration,None\r\nCalibration Deviation,---\r\n\r\n"
            "Overall Settings\r\nRMS Weight         ,A Weighting\r\nPeak Weight        ,C Weighting\r\n"
            "Detector           ,Fast\r\nPreamp              ,Direct\r\nMicrophone Correction,Off\r\n"
            "Integration Method  ,Linear\r\n"
            "\r\nResults\r\nLAeq                ,65.500000\r\nLEA                 ,83.281509\r\n"
            "EA                  ,23.65,\u00B5Pa\u00B2h\r\nLCpeak (max)        ,2023/05/03 12:00:20,95.1\r\n"
            "LAFmax              ,2023/05/03 12:00:10,80.2\r\nLAFmin              ,40.3\r\n"
            "SEA                 ,-99.94,dB\r\n\r\n"
            "LAF > 70.0 dB (Exceedence Counts / Duration),2,  3.5,s\r\n"
            "LAF > 80.0 dB (Exceedence Counts / Duration),0,  0.0,s\r\n"
            "Lpeak > 100.0 dB (Exceedence Counts / Duration),0,  0.0,s\r\n\r\n"
            "LCeq                ,68.000000\r\nLAeq                ,65.500000\r\nLCeq - LAeq         ,2.500000\r\n"
            "# Overloads         ,0\r\nOverload Duration   ,0.0,s\r\n"
            "\r\nStatistics\r\nLAF10.00            ,-99.94\r\nLAF30.00            ,-99.94\r\n"
            "LAF50.00            ,-99.94\r\nLAF70.00            ,-99.94\r\nLAF90.00            ,-99.94\r\n"
            "LAF95.00            ,-99.94\r\n");
}

TEST_F(Summary, TextUnderDecimalCommaTabAndOtherDelimiter) {
  auto r = export_test::FullQ47();
  {
    ScopedLocale de("de_DE.UTF-8");
    if (!de.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const auto lines = Lines(Text(r.get(), kExportCsv));
    for (const char* l : {"Filename;Q47.001", "Firmware version;1.6", "Duration;00:01:00,0", "Latitude;52\u00B012,50'",
                          "LAeq                ;65,500000", "LAF > 70,0 dB (Exceedence Counts / Duration);2;  3,5;s",
                          "LAF10,00            ;-99,94", "Calibration Deviation;94,10", "Dose Name;OSHA;ACGIH"})
      EXPECT_TRUE(Has(lines, l)) << l;
  }
  const auto tab = Lines(Text(r.get(), kExportTab, u"\t"));
  EXPECT_TRUE(Has(tab, "Filename\tQ47.001"));
  EXPECT_TRUE(Has(tab, "Under Range Limit   \t40.0\t40.0\t40.0"));
  // Table lines stand in 22-character columns; an empty field keeps its column.
  EXPECT_TRUE(Has(tab, "Dose Name             OSHA                  ACGIH                 "));
  EXPECT_TRUE(Has(tab, "Threshold             80.0                  0.0                   dB                    "));
  const auto bar = Lines(Text(r.get(), kExportDelimited, u"|"));
  EXPECT_TRUE(Has(bar, "Serial Number|01234"));
  EXPECT_TRUE(Has(bar, "Dose Name|OSHA|ACGIH"));
  EXPECT_TRUE(Has(bar, "918C40|2023/05/02 12:00:00|26.0|---|90.0|---|---|91.0|---|---|92.0|---|---|93.0|---|---|94.0|---|---|"
                       "95.0|---|---|96.0|---|---|97.0|---|---|98.0|---|---|99.0|---|---|100.0|---|---|101.0|---|"));
}

TEST_F(Summary, WithoutCalibrationRowsOverallSettingsFollowsThePause) {
  platform::Profile::WriteInt("Settings", "PrintCalHist", 0);
  auto r = export_test::MinimalVyx();
  const std::string text = Text(r.get(), kExportCsv);
  EXPECT_NE(text.find("Pause,00:00:00.0\r\nOverall Settings\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Calibration"), std::string::npos);
  const QJsonObject sheet = SheetNamed(Dump(Export(r.get(), kExportExcel)), "Summary");
  EXPECT_EQ(sheet["cells"].toObject()["A17"].toObject()["v"], "Overall Settings");
  platform::Profile::WriteInt("Settings", "PrintCalHist", 1);
  const QJsonObject with = SheetNamed(Dump(Export(r.get(), kExportExcel)), "Summary");
  EXPECT_EQ(with["cells"].toObject()["A17"].toObject()["v"], "Pre Calibration");
  EXPECT_EQ(with["cells"].toObject()["A21"].toObject()["v"], "Overall Settings");
}

TEST_F(Summary, FullRecordSheetRowsValuesAndFormats) {
  auto r = export_test::FullQ47();
  const QJsonObject book = Dump(Export(r.get(), kExportExcel));
  ASSERT_EQ(book["sheets"].toArray().size(), 1);  // no octave data: no "OBA" sheet
  const QJsonObject cells = SheetNamed(book, "Summary")["cells"].toObject();
  struct Want { const char* cell; QJsonValue value; const char* format; };
  const Want want[] = {
      {"A1", "Summary", "General"},        {"B3", 1234, "0"},                    {"B4", "Model Q47", nullptr},
      {"B5", 1.6, "0.000"},                {"B11", "52\u00B0 12.500'", nullptr}, {"B13", 35, "0.0"},
      {"C13", "m", nullptr},               {"B14", "2023-05-03T12:00:00", "yyyy/mm/dd  h:mm:ss"},
      {"B16", "00:01:00", "h:mm:ss.0"},    {"B22", "94.10 dB", nullptr},         {"A31", "Gain", nullptr},
      {"B32", 110, nullptr},               {"B34", 70, "0.0"},                   {"E35", "dB", nullptr},
      {"A39", "LAeq", nullptr},            {"B39", 65.5, nullptr},               {"A40", "LAE", nullptr},
      {"A43", "EA40", nullptr},            {"C44", double(95.1f), "0.0"},                 {"A44", "LCpeak (max)", nullptr},
      {"A46", "LAFmin", nullptr},          {"A52", "LCpeak > 110.0 dB (Exceedence Counts / Duration)", nullptr},
      {"B49", 2, "0"},                     {"C49", 3.5, "0.0"},                  {"A60", "LAIeq - LAeq", nullptr},
      {"B61", 3, "0"},                     {"A66", "Exch. Rate", nullptr},       {"B66", 5, "0"},
      {"C67", "None", nullptr},            {"B72", 0.097190894, "0.00"},         {"B73", 46.65165, "0.0"},
      {"A76", "Lep (t)", nullptr},         {"B89", double(-99.94f), "0.00"},              {"A90", "Gust Dir (Compass)", nullptr},
      {"B90", "E", nullptr},
      {"D92", 75, "0.0"},                  {"A109", "918C40", nullptr},          {"B110", 77, "0"},
      {"B115", double(-99.94f), "0.0"},             {"A118", "Calibration History", nullptr},
      {"C119", "dB re. 1V/Pa", nullptr},   {"C120", 26, "0.0"},
      // A 12-band entry: each octave value under the middle third-octave heading.
      {"E120", 0, "0.0"},                  {"F120", 90, "0.0"},                  {"G120", 0, "0.0"},
      {"I120", 91, "0.0"},                 {"AM120", 101, "0.0"},
  };
  for (const Want& w : want) {
    const QJsonObject c = cells[w.cell].toObject();
    if (w.value.isDouble()) {
      EXPECT_NEAR(c["v"].toDouble(), w.value.toDouble(), 1e-6) << w.cell;
    } else {
      EXPECT_EQ(c["v"], w.value) << w.cell;
    }
    if (w.format) {
      EXPECT_EQ(c["fmt"].toString().toStdString(), w.format) << w.cell;
    }
  }
  EXPECT_FALSE(cells.contains("B46"));  // the minimum has no time
  EXPECT_TRUE(cells["C34"].toObject()["bold"].toBool());   // under-range peak of the C peak weighting
  EXPECT_TRUE(cells["B35"].toObject()["bold"].toBool());   // under-range limit of the A weighting
  EXPECT_FALSE(cells["B34"].toObject()["bold"].toBool());
  EXPECT_TRUE(cells["A120"].toObject()["bold"].toBool());  // column A bold to the last row
  // Level cells against the record's limits, overload counts highlighted, missing values grey.
  QStringList rules;
  for (const auto& v : SheetNamed(book, "Summary")["rules"].toArray()) {
    const QJsonObject o = v.toObject();
    rules << o["range"].toString() + " " + o["op"].toString() + " " + o["formula"].toArray()[0].toString() + " " +
                 o["fill"].toString() + o["font"].toString();
  }
  for (const char* want : {"B61  B61>0 800000", "B39 lessThan 40.00 C0C0C0", "C44 lessThan 70.00 C0C0C0",
                           "B79 lessThan 40.00 C0C0C0", "B2:K256 lessThan -99.0 C0C0C0"})
    EXPECT_TRUE(rules.contains(want)) << want << "\n" << rules.join("\n").toStdString();
}

// A gust direction the station did not measure (a magnitude of 10000 or more) is missing like
// the minimum wind speed beside it, whatever the direction mode, in the text and in the sheet;
// a measured north still reads N.
TEST_F(Summary, UnmeasuredGustDirectionIsMissingInTextAndSheet) {
  struct Case {
    int mode;
    float degrees;
    const char* line;  // the text's line, from its label
    QJsonValue cell;   // B90 of the sheet
  } cases[] = {
      {0, 99999.0f, "Gust Dir (Compass)  ,-99.94,", -99.94},
      {0, 10000.0f, "Gust Dir (Compass)  ,-99.94,", -99.94},
      {1, 99999.0f, "Gust Dir (\u00B0 Degrees),-99.94,\u00B0", -99.94},
      {2, -12000.0f, "Gust Dir (% Percent),-99.94,%", -99.94},
      {0, 0.0f, "Gust Dir (Compass)  ,N", "N"},
      {1, 9999.0f, "Gust Dir (\u00B0 Degrees),9999.00,\u00B0", 9999.0},  // in range: as stored
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.mode) + " " + std::to_string(k.degrees));
    auto r = export_test::FullQ47();
    r->headerWords[CNorvRecord::kHeaderWordWindDirection] = k.mode;
    CIntervalInfo::Weather w{};
    std::memcpy(&w, r->overallExtra.data(), sizeof w);
    w.gustDirection = k.degrees;
    std::memcpy(r->overallExtra.data(), &w, sizeof w);
    const auto lines = Lines(Text(r.get(), kExportCsv));
    EXPECT_TRUE(Has(lines, "Min Wind Speed      ,-99.94,km/h"));  // the missing value beside it
    EXPECT_TRUE(Has(lines, k.line)) << k.line;
    const QJsonObject cells = SheetNamed(Dump(Export(r.get(), kExportExcel)), "Summary")["cells"].toObject();
    ASSERT_EQ(cells["A89"].toObject()["v"].toString(), "Min Wind Speed");
    if (k.cell.isDouble())
      EXPECT_NEAR(cells["B90"].toObject()["v"].toDouble(), k.cell.toDouble(), 1e-4);
    else
      EXPECT_EQ(cells["B90"].toObject()["v"], k.cell);
  }
}

TEST_F(Summary, FirmwareAndSensorGates) {
  struct Case { const char16_t* firmware; bool peakSets, impulse, weather; };
  for (const Case& k : {Case{u"1.2", true, true, true}, Case{u"1.0", true, false, false}}) {
    auto r = export_test::LnfQ47(k.firmware);
    const auto lines = Lines(Text(r.get(), kExportCsv));
    SCOPED_TRACE(platform::ToUtf8(k.firmware));
    EXPECT_EQ(Has(lines, "Lpeak 3 > 120.0 dB (Exceedence Counts / Duration),0,  0.0,s"), k.peakSets);
    EXPECT_EQ(HasPrefix(lines, "LAIeq-LAeq          ,"), k.impulse);
    EXPECT_TRUE(Has(lines, "LNF 10.00           ,-99.94"));
    EXPECT_EQ(Has(lines, "Weather"), k.weather);
    // A sensor of the user's units names its inputs and has no barometer, rain or hail.
    EXPECT_EQ(HasPrefix(lines, "Temp In Avg         ,0.00,"), k.weather);
    EXPECT_EQ(HasPrefix(lines, "Hum In Min          ,0.00,"), k.weather);
    for (const std::string& l : lines) EXPECT_EQ(l.find("Barometer"), std::string::npos);
  }
  auto vyx = export_test::MinimalVyx();
  const auto lines = Lines(Text(vyx.get(), kExportCsv));
  EXPECT_FALSE(Has(lines, "Lpeak 2 > 110.0 dB (Exceedence Counts / Duration),0,  0.0,s"));
  vyx->headerTexts[CNorvRecord::kTextFirmware] = u"1.115";
  EXPECT_TRUE(Has(Lines(Text(vyx.get(), kExportCsv)), "Lpeak 2 > 110.0 dB (Exceedence Counts / Duration),0,  0.0,s"));
}

// A second reader: the spreadsheet program converts the workbook written under a decimal comma
// to CSV as its cells show, so every format code and number in the file must be invariant.
TEST_F(Summary, WorkbookWrittenUnderADecimalCommaReadsBackInASpreadsheetProgram) {
  const QString soffice = QStandardPaths::findExecutable("soffice");
  if (soffice.isEmpty()) GTEST_SKIP() << "soffice is not installed (libreoffice-calc-nogui)";
  auto r = export_test::FullQ47();
  std::string book;
  {
    ScopedLocale de("de_DE.UTF-8");
    if (!de.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    book = Export(r.get(), kExportExcel);
  }
  const std::string errors = export_test::ConvertInSpreadsheetProgram(
      soffice, dir.path(), "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", dir.filePath("csv"),
      QString::fromStdString(book));
  std::vector<std::string> lines;
  {
    std::ifstream in(dir.filePath("csv/Q47_001.csv").toStdString());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  ASSERT_FALSE(lines.empty()) << errors;
  // The first row that starts so, without the empty cells at its end.
  auto row = [&](const std::string& start) {
    for (const std::string& l : lines)
      if (l.rfind(start + ",", 0) == 0) return l.substr(0, l.find(",,,,"));
    return std::string();
  };
  EXPECT_EQ(row("Serial Number"), "Serial Number,1234");
  EXPECT_EQ(row("Firmware Version"), "Firmware Version,1.600");
  EXPECT_EQ(row("Start"), "Start,2023/05/03  12:00:00");
  EXPECT_EQ(row("Run Time"), "Run Time,0:01:00.0");
  EXPECT_EQ(row("LAeq"), "LAeq,65.5,dB");
  EXPECT_EQ(row("EA"), "EA,23.654,\u00B5Pa\u00B2h");
  EXPECT_EQ(row("Under Range Limit"), "Under Range Limit,40.0,40.0,40.0,dB");
  EXPECT_EQ(row("Dose"), "Dose,0.10,0.44,%");
  EXPECT_EQ(row("918C40,2023/05/02  12:00:00"), "918C40,2023/05/02  12:00:00,26.0,,0.0,90.0,0.0,0.0,91.0,0.0,0.0,92.0,0.0,0.0,93.0,0.0,0.0,94.0,0.0,0.0,"
                           "95.0,0.0,0.0,96.0,0.0,0.0,97.0,0.0,0.0,98.0,0.0,0.0,99.0,0.0,0.0,100.0,0.0,0.0,101.0,0.0");
}

// A difference of two levels the record does not hold is no number: "---" as the report
// shows it, in the sheet and in the text; one present level gives none either.
// A calibration check holds the level the calibrator read and the check's reference: the text
// shows that level and its difference from the reference, as the worksheet does, never the level
// taken for a sensitivity (93.9 dB would read as -39.5).
TEST_F(Summary, CalibrationChecksReadTheirLevelInTextAndWorkbook) {
  auto r = export_test::FullQ47();
  uint8_t* e = r->calExtra.data();
  export_test::PutI(e, 4);  // the 918C40
  export_test::PutI(e + 4, int32_t(export_test::kStart - 3600));
  export_test::PutF(e + 8, 93.9f);
  export_test::PutF(e + 11 * CNorvRecord::kCalHistoryEntrySize, 94.0f);  // its reference level
  const std::vector<std::string> lines = Lines(Text(r.get(), kExportCsv));
  const auto head = std::find(lines.begin(), lines.end(), "Calibration Check History");
  ASSERT_NE(head, lines.end());
  ASSERT_GE(lines.end() - head, 3);
  EXPECT_EQ(head[1].rfind("Preamp,Date,dB,+/-,Freq. 6.3,", 0), 0u) << head[1];
  // 93.9 - 94.0 in floats is -0.0999994: "-0.1".
  EXPECT_EQ(head[2].rfind("918C40,2023/05/03 11:00:00,93.9,-0.1,", 0), 0u) << head[2];

  const QJsonObject cells = SheetNamed(Dump(Export(r.get(), kExportExcel)), "Summary")["cells"].toObject();
  QString row;
  for (auto it = cells.begin(); it != cells.end(); ++it)
    if (it.key().startsWith('A') && it.value().toObject()["v"].toString() == "Calibration Check History")
      row = QString::number(it.key().mid(1).toInt() + 2);
  ASSERT_FALSE(row.isEmpty());
  EXPECT_NEAR(cells["C" + row].toObject()["v"].toDouble(), 93.9, 1e-5);
  EXPECT_NEAR(cells["D" + row].toObject()["v"].toDouble(), -0.1, 1e-5);

  // A check without its standard level (0): its level, and no difference from a 0 dB standard
  // (93.9 would read as a check 94 dB off), as the report shows it.
  export_test::PutF(e + 11 * CNorvRecord::kCalHistoryEntrySize, 0.0f);
  const std::vector<std::string> without = Lines(Text(r.get(), kExportCsv));
  const auto head2 = std::find(without.begin(), without.end(), "Calibration Check History");
  ASSERT_GE(without.end() - head2, 3);
  EXPECT_EQ(head2[2].rfind("918C40,2023/05/03 11:00:00,93.9,---,", 0), 0u) << head2[2];
  const QJsonObject cells2 = SheetNamed(Dump(Export(r.get(), kExportExcel)), "Summary")["cells"].toObject();
  EXPECT_NEAR(cells2["C" + row].toObject()["v"].toDouble(), 93.9, 1e-5);
  EXPECT_EQ(cells2["D" + row].toObject()["v"].toString(), "---");
}

TEST_F(Summary, DifferencesOfMissingLevels) {
  struct Case {
    float c, a, impulse, pair;
    const char* cMinusA;
    const char* impulseMinusLeq;
  } cases[] = {
      {-99.94f, -99.94f, -99.94f, -99.94f, "---", "---"},
      {68.0f, -99.94f, 70.25f, 65.5f, "---", "4.750000"},
  };
  for (const Case& k : cases) {
    auto r = export_test::FullQ47();
    r->SetResultF(23, k.c);
    r->SetResultF(24, k.a);
    r->SetResultF(26, k.impulse);
    r->SetResultF(27, k.pair);
    const auto lines = Lines(Text(r.get(), kExportCsv));
    EXPECT_TRUE(Has(lines, std::string("LCeq - LAeq         ,") + k.cMinusA)) << k.cMinusA;
    EXPECT_TRUE(Has(lines, std::string("LAIeq-LAeq          ,") + k.impulseMinusLeq)) << k.impulseMinusLeq;
    const QJsonObject cells = SheetNamed(Dump(Export(r.get(), kExportExcel)), "Summary")["cells"].toObject();
    QJsonValue cMinusA, impulseMinusLeq;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
      const QString value = it.value().toObject()["v"].toString();
      const QString right = "B" + it.key().mid(1);
      if (!it.key().startsWith("A")) continue;
      if (value == "LCeq - LAeq") cMinusA = cells[right].toObject()["v"];
      if (value == "LAIeq - LAeq") impulseMinusLeq = cells[right].toObject()["v"];
    }
    EXPECT_EQ(cMinusA, "---");
    if (k.impulse > 0)
      EXPECT_DOUBLE_EQ(impulseMinusLeq.toDouble(), 4.75);
    else
      EXPECT_EQ(impulseMinusLeq, "---");
  }
}

// Statistical levels from the 0.1-dB histogram: the level exceeded p % of the time is the
// first bin at which the samples from the bottom reach (100 - p) % of the count. Half the
// samples at 60.0 dB and half at 70.0 dB above a base of 20 dB give 90.0 up to L30 and
// 80.0 from L50 on. A record stopped at once (a run of 0 s) has bins but no samples: its
// rows carry the text's own no-value mark, not a level of -99.9 dB.
TEST_F(Summary, StatisticalLevelsFromTheHistogramAndWithoutSamples) {
  struct Case { int32_t total; std::vector<std::string> text; std::vector<double> sheet; };
  const Case cases[] = {
      {100, {"90.0", "90.0", "80.0", "80.0", "80.0", "80.0"}, {90.0, 90.0, 80.0, 80.0, 80.0, 80.0}},
      {0, {"-99.94", "-99.94", "-99.94", "-99.94", "-99.94", "-99.94"}, {-99.94, -99.94, -99.94, -99.94, -99.94, -99.94}},
  };
  const char* const labels[6] = {"LAF10.00", "LAF30.00", "LAF50.00", "LAF70.00", "LAF90.00", "LAF95.00"};
  for (const Case& k : cases) {
    auto r = export_test::FullQ47();
    r->histogram.fill(0);
    r->histogramBase = 20;
    r->histogramTotal = k.total;
    if (k.total) r->histogram[600] = r->histogram[700] = k.total / 2;
    r->statPercentages = {10, 30, 50, 70, 90, 95};
    const std::string text = Text(r.get(), kExportCsv);
    const size_t at = text.find("\r\nStatistics\r\n");
    ASSERT_NE(at, std::string::npos) << text;
    const auto lines = Lines(text.substr(at + 2));
    for (int i = 0; i < 6; ++i) {
      std::string label = labels[i];
      label.resize(20, ' ');
      EXPECT_TRUE(Has(lines, label + "," + k.text[size_t(i)])) << k.total << " " << labels[i] << "\n" << text.substr(at);
    }
    const QJsonObject cells = SheetNamed(Dump(Export(r.get(), kExportExcel)), "Summary")["cells"].toObject();
    for (int i = 0; i < 6; ++i) {
      QJsonValue value;
      for (auto it = cells.begin(); it != cells.end(); ++it)
        if (it.key().startsWith("A") && it.value().toObject()["v"].toString() == labels[i])
          value = cells["B" + it.key().mid(1)].toObject()["v"];
      EXPECT_NEAR(value.toDouble(), k.sheet[size_t(i)], 1e-4) << k.total << " " << labels[i];
    }
  }
}

TEST_F(Summary, DayFirstRecordDatesInTheSheet) {
  auto r = export_test::MinimalVyx();
  r->headerWords[CNorvRecord::kHeaderWordDateOrder] = 1;
  const QJsonObject cells = SheetNamed(Dump(Export(r.get(), kExportExcel)), "Summary")["cells"].toObject();
  EXPECT_EQ(cells["B11"].toObject()["v"], "2023-05-03T12:00:00");
  EXPECT_EQ(cells["B11"].toObject()["fmt"], "dd/mm/yyyy  h:mm:ss");
}

}  // namespace
