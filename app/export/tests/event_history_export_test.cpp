// The event table and the event time histories (and the decays of an RT-60 record): headings
// from the first event that exists, exposure values, band columns that follow the headings,
// sample times from the pre-trigger, and series split over numbered sheets.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

#include "export/export_data.h"
#include "export/soundlevel/event_history_export.h"
#include "export_test_support.h"
#include "records/histories/event_info.h"
#include "workbook_readback.h"

namespace {

using export_test::CellAt;
using platform::FromUtf8;
using platform::ToUtf8;

using export_test::kT;

CEventInfo* AddEvent(CNorvRecord& r, float duration, float leq, int rows, int bands, bool spectra) {
  auto* e = new CEventInfo;
  e->startTime = kT;
  e->eventTime2 = kT + 3;
  e->eventWord3 = 10;  // pre-trigger samples
  e->eventWord8 = duration;
  e->eventWord9 = leq;
  e->eventWord10 = leq + 10;
  e->eventWord11 = leq + 20;
  e->eventWord12 = 70.0f;
  e->eventWord13 = 1;
  if (spectra) {
    e->octaveBlockA.emplace();
    e->octaveBlockB.emplace();
    for (int i = 0; i < 12; ++i) (*e->octaveBlockA)[i] = 50.0f + i, (*e->octaveBlockB)[i] = 60.0f + i;
  }
  e->timeHistory.SetSize(rows, bands);
  for (int j = 0; j < rows; ++j) {
    e->timeHistory.m_pRows[j].key = leq + j;
    for (int k = 0; k < bands; ++k) e->timeHistory.m_pRows[j].values[k] = 30.0f + k;
  }
  r.events.Add(e);
  return e;
}

// Octave bands at 0.1 s; a null first event, an event with 12-band samples and spectra, and
// one of zero duration whose samples carry 14 bands.
std::unique_ptr<CNorvRecord> EventRecord() {
  auto r = export_test::SoundLevelRecord(u"EV.1");
  r->SettingsWord(3) = 1;  // A
  r->SettingsWord(4) = 1;  // F
  r->SettingsWord(6) = 2;  // 0.1 s
  r->SettingsWord(8) = 1;  // octave bands
  r->SettingsWord(1) |= 0x2;
  r->SettingsWord(9) = 0;
  r->events.Add(nullptr);
  AddEvent(*r, 4.0f, 80.0f, 3, 12, true);
  AddEvent(*r, 0.0f, 60.0f, 1, 14, false);
  return r;
}

std::string Text(CNorvRecord* r, int format = kExportCsv) {
  CExportDataContext c;
  c.SetExportRecord(r);
  c.m_nFreqWeighting = 0;
  c.m_nDetector = 1;
  c.m_nPeakWeighting = 2;
  c.m_strPeakWeighting = std::u16string(1, u'Z');  // not from a literal: gcc 12 warns wrongly on that assignment
  c.m_nExportFormat = format;
  CExportTextFile f;
  WriteTextEventHistory(c, f);
  return f.Bytes();
}

// ",50.0,51.0,..." of count values from `from` on.
std::string Values(int from, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "," + std::to_string(from + i) + ".0";
  return s;
}

std::string Repeat(const std::string& field, int count) {
  std::string s;
  while (count-- > 0) s += field;
  return s;
}

TEST(EventHistoryExport, TextTableAndTimeHistories) {
  auto r = EventRecord();
  const std::string oct = ",8.0,16.0,31.5,63.0,125,250,500,1000,2000,4000,8000,16000";
  const std::string t = Text(r.get());
  EXPECT_EQ(t.substr(0, t.find("\r\nEvent TH")),
            "\r\nEvent History\r\n"
            "Record #,Date,Time,Duration,LAeq,LAFmax,LAFmax Time,LZpeak (max),Trig. Level,Overload,OBA Overload,LAE,"
            "EA (Pa\u00b2s),1/1 LAeq 8.0" + oct.substr(4) + ",1/1 LAFmax 8.0" + oct.substr(4) + "\r\n"
            "2,2023/05/03,12:00:05,00:00:04.0,80.0,90.0,12:00:08,100.0,70.0,Yes,No,86.02,0.16" +
            Values(50, 12) + Values(60, 12) + "\r\n"
            "3,2023/05/03,12:00:05,00:00:00.0,60.0,70.0,12:00:08,80.0,70.0,Yes,No,-99.94,0.00" +
            Repeat(",-99.9", 24) + "\r\n");
  // Headings from the first event that exists; times from the pre-trigger; the later event's
  // 14 bands are cut to the 12 headings.
  EXPECT_EQ(t.substr(t.find("\r\nEvent TH")),
            "\r\nEvent TH\r\n"
            "Event,Record #,Time,LAeq" + oct + "\r\n"
            "Event 2,1,-1.000,80.0" + Values(30, 12) + "\r\n"
            " ,2,-0.900,81.0" + Values(30, 12) + "\r\n"
            " ,3,-0.800,82.0" + Values(30, 12) + "\r\n"
            "Event 3,1,-1.000,60.0" + Values(30, 12) + "\r\n");
}

// LE = 10 lg(duration / 1 s) + Leq only where both are there; an event of no length or with a
// missing Leq has LE missing, in the text (with the user's decimal symbol) as in the sheet.
TEST(EventHistoryExport, ExposureLevelOnlyForALengthAndALevel) {
  struct Case {
    float duration, leq;
    const char* le;  // "%.2f" of 10 lg(duration) + leq, worked out by hand
  } cases[] = {{4.0f, 80.0f, "86.02"},    {0.5f, 94.0f, "90.99"},  {0.0f, 60.0f, "-99.94"},
               {10.0f, -99.94f, "-99.94"}, {10.0f, -120.0f, "-99.94"}, {10.0f, 99999.0f, "-99.94"}};
  auto r = export_test::SoundLevelRecord(u"EV.2");
  r->SettingsWord(3) = 1;
  for (const Case& k : cases) AddEvent(*r, k.duration, k.leq, 0, 0, false);
  const std::string t = Text(r.get());
  size_t at = t.find("\r\n", t.find("Record #"));
  for (const Case& k : cases) {
    const size_t end = t.find("\r\n", at + 2);
    const std::string row = t.substr(at + 2, end - at - 2);
    at = end;
    // The 12th field is LE.
    size_t field = 0;
    for (int i = 0; i < 11; ++i) field = row.find(',', field) + 1;
    EXPECT_EQ(row.substr(field, row.find(',', field) - field), k.le) << row;
  }
}

struct EventWorkbook : ::testing::Test {
  QTemporaryDir dir;
  std::string Write(CNorvRecord* r, const std::function<void(CExportDataContext&)>& writer, int rowsPerSheet = 1048576) {
    CExportDataContext c;
    c.SetExportRecord(r);
    c.m_nRowsPerSheet = rowsPerSheet;
    const std::string path = dir.filePath("ev.xlsx").toStdString();
    c.m_pExcel = std::make_unique<CExcelAutomation>(FromUtf8(path));
    writer(c);
    EXPECT_EQ(c.m_pExcel->FinishWorkbook(1, 1), 1);
    return path;
  }
};

TEST_F(EventWorkbook, TableAndTimeHistorySheets) {
  auto r = EventRecord();
  const QJsonObject book = export_test::DumpWorkbook(Write(r.get(), WriteExcelEventHistory));
  const QJsonObject table = export_test::SheetNamed(book, "Event History");
  auto v = [&](const QJsonObject& s, const char* cell) -> QJsonValue { return CellAt(s, cell)["v"]; };
  EXPECT_EQ(v(table, "AK1").toString(), "16000");  // 13 + 24 columns
  EXPECT_TRUE(CellAt(table, "A2").isEmpty());       // the null event's row stays empty
  EXPECT_EQ(v(table, "A3").toInt(), 2);
  EXPECT_EQ(CellAt(table, "B3")["fmt"].toString(), "yyyy/mm/dd");
  EXPECT_EQ(v(table, "D3").toString(), "00:00:04.0");
  EXPECT_EQ(v(table, "G3").toString(), "2023-05-03T12:00:08");
  EXPECT_NEAR(v(table, "L3").toDouble(), 86.0206, 1e-3);
  EXPECT_EQ(CellAt(table, "L3")["fmt"].toString(), "0.00");
  EXPECT_NEAR(v(table, "M3").toDouble(), 0.16, 1e-6);
  EXPECT_NEAR(v(table, "L4").toDouble(), -99.94, 1e-5);  // no length: no exposure level (greyed by E2:..)
  EXPECT_EQ(v(table, "J3").toString(), "Yes");
  QStringList rules;
  for (const auto& rule : table["rules"].toArray())
    rules << rule.toObject()["range"].toString() + " " + rule.toObject()["formula"].toArray().first().toString();
  EXPECT_TRUE(rules.contains("A2:A4 J2=\"Yes\"")) << rules.join("|").toStdString();
  EXPECT_TRUE(rules.contains("E2:AK4 -99.0")) << rules.join("|").toStdString();

  const QJsonObject th = export_test::SheetNamed(book, "Event TH");
  EXPECT_EQ(v(th, "A2").toString(), "Event 2");
  EXPECT_TRUE(CellAt(th, "A3").isEmpty());
  EXPECT_EQ(v(th, "B3").toInt(), 2);
  EXPECT_NEAR(v(th, "C2").toDouble(), -1.0, 1e-6);
  EXPECT_EQ(CellAt(th, "C2")["fmt"].toString(), "0.0000");
  EXPECT_EQ(CellAt(th, "D2")["fmt"].toString(), "0.0");
  EXPECT_EQ(v(th, "A5").toString(), "Event 3");
  EXPECT_NEAR(v(th, "P5").toDouble(), 41.0, 1e-6);  // band 12 of 12; the 13th and 14th are not shown
  EXPECT_TRUE(CellAt(th, "Q5").isEmpty());
}

// An event cut by the sheet boundary goes on without a new title; the numbers run on.
TEST_F(EventWorkbook, SeriesSplitsOverNumberedSheets) {
  auto r = export_test::SoundLevelRecord(u"EV.2");
  AddEvent(*r, 1.0f, 50.0f, 3000, 0, false);
  AddEvent(*r, 1.0f, 50.0f, 4000, 0, false);
  const QJsonObject book = export_test::DumpWorkbook(
      Write(r.get(), [](CExportDataContext& c) { WriteExcelEventSheets(c, 7000); }, 5000));
  const QJsonArray sheets = book["sheets"].toArray();
  ASSERT_EQ(sheets.size(), 2);
  const QJsonObject s0 = sheets[0].toObject(), s1 = sheets[1].toObject();
  EXPECT_EQ(s0["name"].toString(), "Event TH 0");
  EXPECT_EQ(s1["name"].toString(), "Event TH 1");
  EXPECT_EQ(CellAt(s0, "A3002")["v"].toString(), "Event 2");
  EXPECT_EQ(CellAt(s0, "B5001")["v"].toInt(), 2000);
  EXPECT_TRUE(CellAt(s0, "B5002").isEmpty());
  EXPECT_TRUE(CellAt(s1, "A2").isEmpty());
  EXPECT_EQ(CellAt(s1, "B2")["v"].toInt(), 2001);
  EXPECT_EQ(CellAt(s1, "B2001")["v"].toInt(), 4000);
  EXPECT_TRUE(CellAt(s1, "B2002").isEmpty());
}

// Decays: the bands of the measured range with " Hz" labels; the sheet has no broadband
// column, the text keeps it.
TEST_F(EventWorkbook, Rt60DecaysShowTheMeasuredBands) {
  auto r = export_test::Record(CNorvRecord::kRt60, u"RT.1");
  r->rt60Words[8] = 2;  // third-octave bands
  r->rt60Words[1] = 12;
  r->rt60Words[2] = 30;
  r->SettingsWord(6) = 2;
  AddEvent(*r, 1.0f, 70.0f, 2, 36, false);
  const QJsonObject s = export_test::SheetAt(
      export_test::DumpWorkbook(Write(r.get(), [](CExportDataContext& c) { WriteExcelEventSheets(c, 2); })), 0);
  EXPECT_EQ(s["name"].toString(), "RT60 Detail Time Series");
  EXPECT_EQ(CellAt(s, "A1")["v"].toString(), "Decay");
  EXPECT_EQ(CellAt(s, "D1")["v"].toString(), "63.0 Hz");
  EXPECT_EQ(CellAt(s, "V1")["v"].toString(), "4000 Hz");
  EXPECT_TRUE(CellAt(s, "W1").isEmpty());
  EXPECT_EQ(CellAt(s, "A2")["v"].toString(), "Decay 1");
  EXPECT_NEAR(CellAt(s, "D2")["v"].toDouble(), 40.0, 1e-6);  // third-octave band 10
  EXPECT_NEAR(CellAt(s, "V3")["v"].toDouble(), 58.0, 1e-6);  // band 28

  CExportDataContext c;
  c.SetExportRecord(r.get());
  c.m_nExportFormat = kExportCsv;
  CExportTextFile f;
  WriteTextEventDetails(c, f, 2);
  EXPECT_EQ(f.Bytes().rfind("\r\nRT60 Detail Time Series\r\nDecay,Record #,Time,LAeq,63.0 Hz,80.0 Hz,100 Hz,125 Hz", 0), 0u);
  EXPECT_NE(f.Bytes().find("\r\nDecay 1,1,-1.000,70.0,40.0,41.0,"), std::string::npos);
}

}  // namespace
