// The RT-60 summary through the export driver: the sheet's rows from the header to the
// calibration history (metric table of the measured bands with missing times, rules and
// borders, grade block, positions, under-range table, overall settings), the rows that move
// with the record (range, overloads, positions, grade, model, calibration rows), the
// comma, TAB and "|" text of the same record, and values near a rounding edge in every view.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "export/export_data.h"
#include "export/spectral/rt60_detail_export.h"
#include "platform/registry.h"
#include "platform/ui/scripted_dialogs.h"
#include "rt60_records.h"
#include "sound_level_records.h"
#include "workbook_readback.h"

namespace {

using export_test::Bits;
using export_test::PutF;
using export_test::PutI;

// The fixture record with what its summary shows: a Q47 1.20 measured with interrupted noise,
// three positions (2, 2 and 1 decays), ensemble levels 60 dB over a 20 dB background, T20 0.45 s
// (missing in the 8 Hz band), three overloads, two band overloads over 1.5 s, octave
// under-range limits of 50 dB over a 20 dB noise floor and one calibration-history entry.
std::unique_ptr<CNorvRecord> Rt60SummaryRecord() {
  auto r = export_test::Rt60Record();
  r->headerTexts[CNorvRecord::kTextFirmware] = u"1.20";
  r->headerTexts[CNorvRecord::kTextSerial] = u"1234";
  r->headerTexts[CNorvRecord::kTextUser] = u"Ann";
  r->times[0] = export_test::kRt60Start;
  r->times[1] = export_test::kRt60Start + 600;
  r->SetResultF(17, 600.0f);
  r->rt60Words[3] = 2;   // pink noise
  r->rt60Words[5] = 1;   // interrupted noise
  r->rt60Words[6] = 20;  // trigger band "400 Hz"
  r->rt60Words[7] = Bits(85.0f);
  CMeasureRt60& m = r->Rt60();
  m.setting1 = 5;  // decays
  m.setting2 = 4;  // in the ensemble
  m.setting3 = 3;  // positions
  const uint8_t decays[3] = {2, 2, 1};
  for (unsigned p = 0; p < 3; ++p) m.SetPositionDecayCount(p, decays[p]);
  for (int b = 0; b < 12; ++b) {
    m.SetCell(CMeasureRt60::kRowLeq, b, 1e6f);
    m.SetCell(CMeasureRt60::kRowLmax, b, 1e7f);
    m.SetCell(CMeasureRt60::kRowLbk, b, 1e2f);
    m.SetCell(CMeasureRt60::kRowT20, b, b == 0 ? 0.0f : 0.45f);
    m.SetCell(CMeasureRt60::kRowNlT20, b, 0.002f);
    m.SetCell(CMeasureRt60::kRowSdT20, b, 0.04f);
    m.SetCell(CMeasureRt60::kRowT30, b, 0.5f);
    m.SetCell(CMeasureRt60::kRowCu, b, 0.031f);
  }
  r->overallWords[0] = 3;
  r->overallWords[2] = 2;
  r->overallWords[3] = Bits(1.5f);
  r->SettingsWord(1) = 0x2;  // octave data
  r->SettingsWord(8) = 1;
  for (int b = 0; b < 12; ++b) {
    PutF(r->blocks48a[0].data() + 4 * b, 1e5f);
    PutF(r->blocks48a[1].data() + 4 * b, 1e2f);
  }
  uint8_t* e = r->calHistory.data();
  PutI(e, 4);
  PutI(e + 4, int32_t(export_test::kRt60Start - 86400));
  PutF(e + 8, 0.05f);  // 26.0 dB re 1 V/Pa
  PutI(e + 12, 12);
  for (int i = 0; i < 12; ++i) PutF(e + 16 + 4 * i, 90.0f + float(i));
  return r;
}

struct Rt60Summary : ::testing::Test {
  QTemporaryDir dir;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  ~Rt60Summary() override { platform::Profile::WriteInt("Settings", "PrintCalHist", 1); }

  std::string Export(CNorvRecord* r, int format, const CString& delimiter = {}) {
    const std::string path = export_test::ExportThroughDriver(
        dir.path(), r, format, [&](CExportDataContext& c) { c.m_strDelimiter = delimiter; });
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("|").toStdString();
    return path;
  }
  QJsonObject Sheet(CNorvRecord* r) { return export_test::SheetNamed(export_test::Dump(Export(r, kExportExcel)), "Summary"); }
  // The summary section (the ensemble section follows it).
  std::string Section(CNorvRecord* r, int format, const CString& delimiter = {}) {
    const std::string t = export_test::ReadAll(Export(r, format, delimiter));
    return t.substr(0, t.find("\r\nEnsemble RT60 Time Series"));
  }
};

QJsonObject Cell(const QJsonObject& s, const std::string& name) { return export_test::CellAt(s, name.c_str()); }
QJsonValue V(const QJsonObject& s, const std::string& name) { return Cell(s, name)["v"]; }

TEST_F(Rt60Summary, FixtureSheet) {
  auto r = Rt60SummaryRecord();
  const QJsonObject s = Sheet(r.get());
  // Header: the model in "0", the firmware without a number format of its own.
  EXPECT_EQ(V(s, "A1").toString(), "Summary");
  EXPECT_EQ(V(s, "B4").toString(), "Model Q47");
  EXPECT_EQ(Cell(s, "B4")["fmt"].toString(), "0");
  EXPECT_NEAR(V(s, "B5").toDouble(), 1.2, 1e-9);
  EXPECT_EQ(Cell(s, "B5")["fmt"].toString(), "0.0");  // the column's
  EXPECT_EQ(V(s, "A10").toString(), "Measurement Description");
  EXPECT_EQ(V(s, "A11").toString(), "Start");
  EXPECT_EQ(V(s, "B12").toString(), "2023-05-03T12:10:05");  // a date value, not a text
  EXPECT_EQ(V(s, "A17").toString(), "Pre Calibration");
  EXPECT_EQ(V(s, "A21").toString(), "Ensemble");
  EXPECT_NEAR(V(s, "B21").toDouble(), 4, 1e-9);

  // Heading row 22, centred and bold; 16 metric columns A..P.
  EXPECT_EQ(V(s, "A22").toString(), "Frequency (Hz)");
  EXPECT_EQ(V(s, "E22").toString(), "T20 (ms)");
  EXPECT_EQ(V(s, "F22").toString(), "BT:T20");
  EXPECT_EQ(V(s, "P22").toString(), "SdT30:T30 (%)");
  EXPECT_TRUE(Cell(s, "Q22").isEmpty());
  EXPECT_EQ(Cell(s, "E22")["align"].toString(), "center");
  EXPECT_TRUE(Cell(s, "P22")["bold"].toBool());

  // Twelve band rows 23..34; the missing T20 of the first band as -99.94 in "0.00".
  struct Value {
    const char* cell;
    double v;
    const char* fmt;
  } values[] = {{"B23", 60.0, "0.0"},   {"C23", 70.0, "0.0"},   {"D23", 20.0, "0.0"},  {"E23", -99.94, "0.00"},
                {"E24", 450.0, "0"},    {"F23", -99.94, "0.00"}, {"G24", 40.0, "0.0"},  {"H24", 2.0, "0.00"},
                {"I24", 3.1, "0.00"},   {"J24", 4.0, "0.00"},   {"K24", 500.0, "0"},   {"E34", 450.0, "0"}};
  for (const Value& v : values) {
    EXPECT_NEAR(V(s, v.cell).toDouble(), v.v, 1e-4) << v.cell;
    EXPECT_EQ(Cell(s, v.cell)["fmt"].toString(), v.fmt) << v.cell;
  }
  EXPECT_EQ(V(s, "A23").toString(), "8.0 Hz");
  EXPECT_EQ(Cell(s, "A23")["align"].toString(), "right");
  EXPECT_EQ(V(s, "A34").toString(), "16000 Hz");
  EXPECT_TRUE(Cell(s, "A35").isEmpty());

  // The metric rules over the band rows: BT (kind 5) and Cu (kind 14), each with its border.
  QStringList rules;
  for (const auto& rule : s["rules"].toArray()) {
    QStringList formulas;
    for (const auto& f : rule.toObject()["formula"].toArray()) formulas << f.toString();
    rules << rule.toObject()["range"].toString() + " " + formulas.join(";");
  }
  for (const char* rule : {"F23:F34 16.00", "I23:I34 -5.00;10.00", "O23:O34 -5.00;10.00", "B2:U256 -99.0"})
    EXPECT_TRUE(rules.contains(rule)) << rule << ": " << rules.join("|").toStdString();
  EXPECT_EQ(Cell(s, "F23")["right"].toString(), "thin");
  EXPECT_EQ(Cell(s, "I34")["right"].toString(), "thin");
  EXPECT_TRUE(Cell(s, "E23")["right"].isNull());  // T20 has no rule

  // Grade block from row 36, positions from 50, under-range table from 57, settings from 62.
  struct Text {
    std::string cell;
    const char* v;
  } texts[] = {{"A36", "RT60 Measurement Grade"},
               {"A37", "Estimated Grade"},
               {"B37", "Survey"},
               {"A38", "   # Overloads"},
               {"A40", "Frequency Range"},
               {"A41", "   Actual"},
               {"B41", "  8.0 Hz - 16000 Hz"},
               {"B42", "  250 Hz -  2000 Hz"},
               {"A43", "Positions"},
               {"A46", "Decays/Position"},
               {"A50", "Total Positions"},
               {"A51", "Position"},
               {"A52", "Decays"},
               {"A54", "# OBA Overloads"},
               {"A55", "OBA Overload Duration"},
               {"C55", "s"},
               {"A57", "1/1 OBA Under Range"},
               {"B58", "8.0"},
               {"A59", "Under Range Limit"},
               {"A62", "Overall Settings"},
               {"B63", "Interrupted"},
               {"B64", "400 Hz"},
               {"C65", "dB"},
               {"B66", "Pink"},
               {"C67", "ms"},
               {"A69", "Decays used in ensemble"},
               {"B71", "Normal"},
               {"B72", "1/1 Octave"},
               {"A73", "Gain"},
               {"A75", "Calibration History"},
               {"A76", "Preamp"}};
  for (const Text& t : texts) EXPECT_EQ(V(s, t.cell).toString(), t.v) << t.cell;
  const std::pair<const char*, double> numbers[] = {
      {"B38", 3},  {"B44", 3},  {"B45", 2},  {"B47", 1},  {"B48", 1},  {"B50", 3},    {"D51", 3},   {"D52", 1},
      {"B54", 2},  {"B55", 1.5}, {"B59", 50}, {"M60", 20}, {"B65", 85}, {"B67", 5},   {"B68", 5},   {"B69", 4},
      {"B73", 0}};
  for (const auto& [cell, v] : numbers) EXPECT_NEAR(V(s, cell).toDouble(), v, 1e-9) << cell;
  EXPECT_EQ(Cell(s, "B44")["fmt"].toString(), "0");
  EXPECT_TRUE(Cell(s, "E51").isEmpty());
  EXPECT_TRUE(Cell(s, "A70").isEmpty());
  EXPECT_FALSE(Cell(s, "A77").isEmpty());  // the history entry
  EXPECT_TRUE(Cell(s, "A78").isEmpty());
  EXPECT_TRUE(Cell(s, "A62")["bold"].toBool());
}

// Rows that move: each variant changes the fixture and names cells that must (or must not) hold
// a text; "" means the cell is empty.
TEST_F(Rt60Summary, SheetVariants) {
  struct Case {
    const char* what;
    std::function<void(CNorvRecord&)> change;
    std::vector<std::pair<std::string, std::string>> cells;
    int printCalibration = 1;
  } cases[] = {
      {"125 Hz .. 4000 Hz: six band rows",
       [](CNorvRecord& r) { r.rt60Words[1] = 15, r.rt60Words[2] = 30; },
       {{"A23", "125 Hz"}, {"A28", "4000 Hz"}, {"A29", ""}, {"A30", "RT60 Measurement Grade"}}},
      {"no band in the range: the grade block two rows below the heading",
       [](CNorvRecord& r) { r.rt60Words[1] = 4, r.rt60Words[2] = 5; },
       {{"A22", "Frequency (Hz)"}, {"A23", ""}, {"A24", "RT60 Measurement Grade"}, {"B29", " 10.0 Hz -  12.5 Hz"}}},
      {"no overloads: the block moves up a row",
       [](CNorvRecord& r) { r.overallWords[0] = 0; },
       {{"A38", ""}, {"A39", "Frequency Range"}, {"A42", "Positions"}, {"A49", "Total Positions"}}},
      {"120 positions: 100 listed",
       [](CNorvRecord& r) { r.Rt60().setting3 = 120; },
       {{"A50", "Total Positions"}, {"CW51", "100"}, {"CX51", ""}, {"CW52", "0"}, {"CX52", ""}}},
      {"settings that conflict with every grade show that grade",
       [](CNorvRecord& r) { r.rt60Words[1] = 21, r.rt60Words[2] = 27; },
       {{"A25", "2000 Hz"}, {"B28", "Settings Conflict"}, {"B32", "  500 Hz -  2000 Hz"}, {"B33", "  250 Hz -  2000 Hz"},
        {"B36", "2"}}},
      {"third-octave impulse record: not applicable, no required counts",
       [](CNorvRecord& r) { r.rt60Words[5] = 0, r.rt60Words[8] = 2, r.rt60Words[2] = 14; },
       {{"B37", "Not Applicable"}, {"B42", "     --- -      ---"}, {"B45", ""}, {"B48", ""}, {"B63", "Impulse"}}},
      {"both bandwidths, impulse: not applicable",
       [](CNorvRecord& r) { r.rt60Words[5] = 0, r.rt60Words[8] = 3; },
       {{"B37", "Not Applicable"}, {"B45", ""}, {"B48", ""}}},
      {"a Vyx has no gain row",
       [](CNorvRecord& r) { r.headerTexts[CNorvRecord::kTextModel] = u"Vyx"; },
       {{"B4", "Tidewell Vyx\u00AE"}, {"A72", "OBA Bandwidth"}, {"A73", ""}}},
      {"a trigger method the instrument lacks has no value",
       [](CNorvRecord& r) { r.rt60Words[5] = 7; },
       {{"A63", "Trigger Method"}, {"B63", ""}}},
      {"without calibration rows the ensemble row is row 17",
       [](CNorvRecord&) {},
       {{"A17", "Ensemble"}, {"A18", "Frequency (Hz)"}, {"A19", "8.0 Hz"}, {"A32", "RT60 Measurement Grade"}},
       0},
  };
  for (const Case& k : cases) {
    platform::Profile::WriteInt("Settings", "PrintCalHist", k.printCalibration);
    auto r = Rt60SummaryRecord();
    k.change(*r);
    const QJsonObject s = Sheet(r.get());
    for (const auto& [cell, text] : k.cells) {
      const QJsonValue v = V(s, cell);
      const QString shown = v.isDouble() ? QString::number(v.toDouble()) : v.toString();
      EXPECT_EQ(shown.toStdString(), text) << k.what << ": " << cell;
    }
  }
}

// The text section of the fixture, as CSV; the TAB and "|" forms have the same lines with
// their delimiter, except the calibration history, which the TAB form sets in 22-character
// columns.
TEST_F(Rt60Summary, TextSections) {
  auto r = Rt60SummaryRecord();
  const std::string csv = Section(r.get(), kExportCsv);
  const std::string expected =
      "Summary\r\nFilename,RT.1\r\nSerial Number,01234\r\nModel,Model Q47\r\nFirmware version,1.20\r\nUser,Ann\r\n"
      "Location,\r\nJob Description,\r\nNote,\r\nMeasurement Description,\r\n\r\n"
      "Start,2023/05/03,12:00:05\r\nStop,2023/05/03,12:10:05\r\nDuration,00:10:00.0\r\nRun Time,00:10:00.0\r\n"
      "Pause,00:00:00.0\r\n\r\nPre Calibration,None\r\nPost Calibration,None\r\nCalibration Deviation,---\r\n\r\n"
      "Ensemble,4\r\n"
      "Frequency (Hz),Leq (dB),Lmax (dB),Lbk (dB),T20 (ms),BT,BK(dB SNR),NLT20 (\u2030),Cu (%),SdT20 (%),T30 (ms),BT,"
      "BK(dB SNR),NLT30 (\u2030),Cu (%),SdT30 (%)\r\n";
  ASSERT_EQ(csv.substr(0, expected.size()), expected);
  EXPECT_NE(csv.find("\r\n8.0 Hz,60.0,70.0,20.0,-99.94,-99.94,40.0,2.00,3.10,4.00,500,"), std::string::npos) << csv;
  const std::string tail =
      "RT60 Measurement Grade\r\nEstimated Grade     ,Survey\r\n   # Overloads      ,3\r\nFrequency Range     \r\n"
      "   Actual           ,  8.0 Hz - 16000 Hz\r\n   Required         ,  250 Hz -  2000 Hz\r\nPositions           \r\n"
      "   Actual           ,3\r\n   Required         ,2\r\nDecays/Position     \r\n   Actual           ,1\r\n"
      "   Required         ,1\r\nTotal Positions     ,3\r\nPosition            ,1,2,3\r\nDecays              ,2,2,1\r\n"
      "# OBA Overloads     ,2\r\nOBA Overload Duration,1.5,s\r\n1/1 OBA Under Range \r\n"
      "Frequency (Hz)      ,8.0,16.0,31.5,63.0,125,250,500,1000,2000,4000,8000,16000\r\n"
      "Under Range Limit   ,50.0,50.0,50.0,50.0,50.0,50.0,50.0,50.0,50.0,50.0,50.0,50.0\r\n"
      "Noise Floor         ,20.0,20.0,20.0,20.0,20.0,20.0,20.0,20.0,20.0,20.0,20.0,20.0\r\n"
      "Overall Settings\r\nTrigger Method      ,Interrupted\r\nTrigger Source      ,400 Hz\r\n"
      "Trigger Level       ,85.0,dB\r\nNoise Source        ,Pink\r\nSample Period       ,5,ms\r\n"
      "Decay Count         ,5\r\nDecays used in ensemble,4\r\nOBA Range           ,Normal\r\n"
      "OBA Bandwidth       ,1/1 Octave\r\nGain                ,+0,dB\r\n\r\nCalibration History\r\n";
  const size_t grade = csv.find("RT60 Measurement Grade");
  ASSERT_NE(grade, std::string::npos) << csv;
  // Twelve band lines between the heading and the grade block.
  EXPECT_EQ(std::count(csv.begin() + static_cast<long>(expected.size()), csv.begin() + static_cast<long>(grade), '\n'), 12);
  EXPECT_EQ(csv.substr(grade, tail.size()), tail);
  const std::string history = csv.substr(grade + tail.size());
  EXPECT_EQ(history.substr(0, 40), "Preamp,Date,dB re. 1V/Pa,Freq. 6.3,8.0,1");
  EXPECT_NE(history.find(",2023/05/02 12:00:05,26.0,---,90.0,---,---,91.0,"), std::string::npos) << history;

  auto with = [&](char d) {
    std::string s = csv.substr(0, grade + tail.size());
    for (char& ch : s)
      if (ch == ',') ch = d;
    return s;
  };
  const std::string pipe = Section(r.get(), kExportDelimited, u"|");
  EXPECT_EQ(pipe.substr(0, grade + tail.size()), with('|'));
  const std::string tab = Section(r.get(), kExportTab, u"\t");
  EXPECT_EQ(tab.substr(0, grade + tail.size()), with('\t'));
  const std::string fixed = tab.substr(grade + tail.size());
  EXPECT_EQ(fixed.substr(0, 88), std::string("Preamp") + std::string(16, ' ') + "Date" + std::string(18, ' ') +
                                     "dB re. 1V/Pa" + std::string(10, ' ') + "Freq. 6.3" + std::string(13, ' '));
  EXPECT_NE(fixed.find("2023/05/02 12:00:05   26.0                  ---                   90.0   "), std::string::npos)
      << fixed;
}

// What a sheet cell's number shows with a format of that many decimals, whichever way the
// format rounds a half (up, as a spreadsheet shows it, or to even, as printf writes it).
std::string Rt60EdgeShown(const QJsonObject& cell, int decimals) {
  const double v = cell["v"].toDouble();
  char even[64];
  std::snprintf(even, sizeof even, "%.*f", decimals, v);
  std::replace(even, even + std::strlen(even), ',', '.');  // the C library writes the locale's symbol
  const std::string up = QString::number(v, 'f', decimals).toStdString();
  return up == even ? up : "even " + std::string(even) + ", up " + up;
}

// Times, ratios and percentages near a rounding edge, as the instrument keeps them (seconds and
// fractions as floats): each view reads the digits of the float's own decimal expansion scaled to
// the column's unit. The report, the summary and the decay table (text and sheet) agree; a sheet
// cell holds a number that reads the same whether its format rounds a half up or to even.
TEST_F(Rt60Summary, MetricsNearARoundingEdgeReadTheSameInEveryView) {
  struct Case {
    int row;             // of the RT-60 table
    const char* column;  // its heading in the sheets
    float stored;
    const char* shown;  // the expansion of the float, scaled, rounded to the column's decimals
  } cases[] = {
      {CMeasureRt60::kRowT20, "T20", 0.3005f, "301"},        // 0.30050000548... s
      {CMeasureRt60::kRowT20, "T20", 0.3015f, "301"},        // 0.30149999260... s
      {CMeasureRt60::kRowT20, "T20", 0.4125f, "412"},        // 0.41249999403... s
      {CMeasureRt60::kRowT30, "T30", 1.2345f, "1235"},       // 1.23450005054... s
      {CMeasureRt60::kRowNlT20, "NLT20", 5.5e-5f, "0.06"},   // 0.05500000042... per mille
      {CMeasureRt60::kRowNlT30, "NLT30", 8.5e-5f, "0.08"},   // 0.08499999967... per mille
      {CMeasureRt60::kRowSdT20, "SdT20", 0.04125f, "4.13"},  // 4.12500016391... %
  };
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    export_test::ScopedLocale loc(locale);
    if (!loc.ok()) continue;
    SCOPED_TRACE(locale);
    const bool comma = std::string(locale) != "C";
    auto r = Rt60SummaryRecord();
    CMeasureRt60& m = r->Rt60();
    auto* decay = static_cast<CEventInfo*>(r->events.GetAt(0));
    ASSERT_NE(decay, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {  // one band each, from 16 Hz on
      m.SetCell(cases[i].row, int(i) + 1, cases[i].stored);
      decay->rt60.SetCell(cases[i].row, int(i) + 1, cases[i].stored);
    }
    auto localized = [&](std::string s) {
      if (comma) std::replace(s.begin(), s.end(), '.', ',');
      return s;
    };
    auto fields = [&](const std::string& line) {
      std::vector<std::string> out;
      std::stringstream in(line);
      for (std::string f; std::getline(in, f, comma ? ';' : ',');) out.push_back(f);
      return out;
    };
    auto lines = [](const std::string& text) {
      std::vector<std::string> out;
      std::stringstream in(text);
      for (std::string l; std::getline(in, l);) out.push_back(l.substr(0, l.find('\r')));
      return out;
    };
    // The column of a heading that begins with the metric's name and holds its unit.
    auto columnOf = [](const std::vector<std::string>& headings, const std::string& name) {
      for (size_t j = 0; j < headings.size(); ++j)
        if (headings[j].rfind(name, 0) == 0 && headings[j].find('(') != std::string::npos) return int(j);
      return -1;
    };
    auto shownBy = Rt60EdgeShown;

    // The summary text: the heading line, then one line per band.
    const std::vector<std::string> text = lines(Section(r.get(), kExportCsv));
    const auto heading = std::find_if(text.begin(), text.end(), [](const std::string& l) { return l.rfind("Frequency (Hz)", 0) == 0; });
    ASSERT_NE(heading, text.end());
    const std::vector<std::string> textHeadings = fields(*heading);
    // The summary sheet: headings in row 22, bands from row 23.
    const QJsonObject s = Sheet(r.get());
    std::vector<std::string> sheetHeadings;
    for (char col = 'A'; col <= 'Z'; ++col) sheetHeadings.push_back(V(s, std::string(1, col) + "22").toString().toStdString());
    // The decay table of the first decay, text and sheet: bands from its second line / row 2.
    CExportDataContext c;
    c.SetExportRecord(r.get());
    c.m_nExportFormat = kExportCsv;
    c.m_strDecimal = comma ? u"," : u".";
    CExportTextFile detailFile;
    WriteTextRt60Detail(c, detailFile);
    const std::vector<std::string> detail = lines(detailFile.Bytes());
    const auto detailHead = std::find_if(detail.begin(), detail.end(), [](const std::string& l) { return l.rfind("Decay #", 0) == 0; });
    ASSERT_NE(detailHead, detail.end());
    const std::vector<std::string> detailHeadings = fields(*detailHead);
    const std::string book = dir.filePath("detail.xlsx").toStdString();
    c.m_pExcel = std::make_unique<CExcelAutomation>(platform::FromUtf8(book));
    c.m_pExcel->m_strDecimal = c.m_strDecimal;
    WriteExcelRt60Detail(c);
    ASSERT_EQ(c.m_pExcel->FinishWorkbook(1, 1), 1);
    const QJsonObject ds = export_test::SheetNamed(export_test::Dump(book), "RT60 Detail");
    std::vector<std::string> detailSheetHeadings;
    for (char col = 'A'; col <= 'Z'; ++col)
      detailSheetHeadings.push_back(export_test::CellAt(ds, (std::string(1, col) + "1").c_str())["v"].toString().toStdString());

    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& k = cases[i];
      const int band = int(i) + 1;
      const char* point = std::strchr(k.shown, '.');
      const int decimals = point ? int(std::strlen(point + 1)) : 0;
      SCOPED_TRACE(std::string(k.column) + " " + k.shown);
      const std::string want = localized(k.shown);
      CString report;
      r->FormatRt60Value(report, k.row, band, r->Rt60Method());
      EXPECT_EQ(platform::ToUtf8(report), want) << "report";
      const int tc = columnOf(textHeadings, k.column);
      ASSERT_GE(tc, 0);
      EXPECT_EQ(fields(*(heading + band + 1)).at(size_t(tc)), want) << "summary text";
      const int sc = columnOf(sheetHeadings, k.column);
      ASSERT_GE(sc, 0);
      EXPECT_EQ(shownBy(Cell(s, std::string(1, char('A' + sc)) + std::to_string(23 + band)), decimals), k.shown)
          << "summary sheet";
      const int dc = columnOf(detailHeadings, k.column);
      ASSERT_GE(dc, 0);
      EXPECT_EQ(fields(*(detailHead + band + 1)).at(size_t(dc)), want) << "decay text";
      const int dsc = columnOf(detailSheetHeadings, k.column);
      ASSERT_GE(dsc, 0);
      EXPECT_EQ(shownBy(export_test::CellAt(ds, (std::string(1, char('A' + dsc)) + std::to_string(2 + band)).c_str()),
                        decimals),
                k.shown)
          << "decay sheet";
    }
  }
}

// The band overload duration and the trigger level, floats the instrument keeps, read with one
// decimal: the sheet holds the float and a one-decimal format that shows what the text reads,
// a half of an exact float rounded away from zero, others by their expansion.
TEST_F(Rt60Summary, OverloadDurationAndTriggerLevelReadAsTheirText) {
  const struct {
    float seconds;
    const char* duration;
    float level;
    const char* trigger;
  } cases[] = {
      {1.25f, "1.3", 72.25f, "72.3"},      // exact halves
      {0.75f, "0.8", 72.45f, "72.4"},      // 72.44999694... dB
      {0.05f, "0.1", 72.55f, "72.6"},      // 0.05000000074... s, 72.55000305... dB
      {99.96f, "100.0", 139.95f, "139.9"},  // 99.95999908... s, 139.94999694... dB
  };
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    export_test::ScopedLocale loc(locale);
    if (!loc.ok()) continue;
    SCOPED_TRACE(locale);
    const bool comma = std::string(locale) != "C";
    const std::string d = comma ? ";" : ",";
    auto localized = [&](std::string s) {
      if (comma) std::replace(s.begin(), s.end(), '.', ',');
      return s;
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(k.duration) + " s, " + k.trigger + " dB");
      auto r = Rt60SummaryRecord();
      r->overallWords[3] = Bits(k.seconds);
      r->rt60Words[7] = Bits(k.level);
      const std::string text = Section(r.get(), kExportCsv);
      EXPECT_NE(text.find("\r\nOBA Overload Duration" + d + localized(k.duration) + d + "s\r\n"), std::string::npos) << text;
      EXPECT_NE(text.find("\r\nTrigger Level       " + d + localized(k.trigger) + d + "dB\r\n"), std::string::npos) << text;
      const QJsonObject s = Sheet(r.get());
      ASSERT_EQ(V(s, "A55").toString(), "OBA Overload Duration");
      EXPECT_EQ(V(s, "B55").toDouble(), double(k.seconds));
      EXPECT_EQ(export_test::SpreadsheetShown(Cell(s, "B55")), k.duration);
      ASSERT_EQ(V(s, "A65").toString(), "Trigger Level");
      EXPECT_EQ(V(s, "B65").toDouble(), double(k.level));
      EXPECT_EQ(export_test::SpreadsheetShown(Cell(s, "B65")), k.trigger);
    }
  }
}

// The fill a sheet's conditional formats give a cell of that value: the first rule over the cell
// (by priority) whose comparison holds and that fills; empty when none does.
QString Rt60LimitFill(const QJsonObject& sheet, const std::string& cell, double value) {
  auto letters = [](const std::string& name) { return name.substr(0, name.find_first_of("0123456789")); };
  auto rowOf = [&](const std::string& name) { return std::stoi(name.substr(letters(name).size())); };
  auto columnOf = [&](const std::string& name) {
    int c = 0;
    for (char ch : letters(name)) c = c * 26 + (ch - 'A' + 1);
    return c;
  };
  for (const auto& item : sheet["rules"].toArray()) {
    const QJsonObject rule = item.toObject();
    if (rule["fill"].toString().isEmpty()) continue;
    const std::string range = rule["range"].toString().toStdString();
    const std::string first = range.substr(0, range.find(':')), last = range.substr(range.find(':') + 1);
    if (columnOf(cell) < columnOf(first) || columnOf(cell) > columnOf(last) || rowOf(cell) < rowOf(first) ||
        rowOf(cell) > rowOf(last))
      continue;
    const QJsonArray f = rule["formula"].toArray();
    const double a = f.at(0).toString().toDouble(), b = f.size() > 1 ? f.at(1).toString().toDouble() : 0.0;
    const QString op = rule["op"].toString();
    const bool holds = op == "lessThan"      ? value < a
                       : op == "equal"       ? value == a
                       : op == "greaterThan" ? value > a
                       : op == "between"     ? value >= std::min(a, b) && value <= std::max(a, b)
                       : op == "notBetween"  ? value < std::min(a, b) || value > std::max(a, b)
                                             : false;
    if (holds) return rule["fill"].toString();
  }
  return {};
}

// Ratios stored a hair under, at and a hair over their limits, as the instrument keeps them
// (floats): the report's quality colour and the colour of both sheets agree, and the report
// shows the limit's digits. The sheets' rules take 10.00 as marginal (between 5 and 10) and
// 5.00 of Cu as good (between 0 and 5), as the report takes 0.1 and 0.05.
TEST_F(Rt60Summary, RatiosAtTheirLimitsColourAsTheReportDoes) {
  const QString good = "CCFFCC", marginal = "FFFF99", poor = "FF99CC";
  const float above = 1.0f, below = -1.0f;
  struct Case {
    int row;
    const char* column;  // the heading's beginning in both sheets
    float stored;
    const char* shown;
    QString colour;
  } cases[] = {
      {CMeasureRt60::kRowSdT20, "SdT20", 0.1f, "10.00", marginal},
      {CMeasureRt60::kRowSdT20, "SdT20", std::nextafter(0.1f, above), "10.00", poor},
      {CMeasureRt60::kRowSdT20, "SdT20", std::nextafter(0.1f, below), "10.00", marginal},
      {CMeasureRt60::kRowSdT20, "SdT20", std::nextafter(0.05f, above), "5.00", marginal},
      {CMeasureRt60::kRowSdT30, "SdT30", 0.1f, "10.00", marginal},
      {CMeasureRt60::kRowCu, "Cu", 0.1f, "10.00", marginal},
      {CMeasureRt60::kRowCu, "Cu", std::nextafter(0.1f, above), "10.00", poor},
      {CMeasureRt60::kRowCu, "Cu", 0.05f, "5.00", good},
      {CMeasureRt60::kRowCu, "Cu", std::nextafter(0.05f, above), "5.00", marginal},
      {CMeasureRt60::kRowCu, "Cu", -0.05f, "-5.00", poor},
      {CMeasureRt60::kRowCu, "Cu", std::nextafter(-0.05f, above), "-5.00", marginal},
      {CMeasureRt60::kRowNlT20, "NLT20", 0.01f, "10.00", marginal},
      {CMeasureRt60::kRowNlT20, "NLT20", std::nextafter(0.01f, above), "10.00", poor},
      {CMeasureRt60::kRowNlT20, "NLT20", 0.005f, "5.00", good},
  };
  auto r = Rt60SummaryRecord();
  CMeasureRt60& m = r->Rt60();
  auto* decay = static_cast<CEventInfo*>(r->events.GetAt(0));
  ASSERT_NE(decay, nullptr);
  std::vector<int> bands;  // each case its own band of its row, from 16 Hz on
  for (size_t i = 0; i < std::size(cases); ++i) {
    int band = 1;
    for (size_t j = 0; j < i; ++j) band += cases[j].row == cases[i].row;
    bands.push_back(band);
    m.SetCell(cases[i].row, band, cases[i].stored);
    decay->rt60.SetCell(cases[i].row, band, cases[i].stored);
  }
  const std::string path = export_test::ExportThroughDriver(dir.path(), r.get(), kExportExcel, [](CExportDataContext& c) {
    c.m_bEvents = 1;  // the decay table too
  });
  const QJsonObject book = export_test::Dump(path);
  const QJsonObject summary = export_test::SheetNamed(book, "Summary");
  const QJsonObject detail = export_test::SheetNamed(book, "RT60 Detail");
  // The letters of the first column whose heading in that row begins with the name.
  auto column = [](const QJsonObject& s, int row, const char* name) {
    for (char col = 'A'; col <= 'Z'; ++col) {
      const std::string cell = std::string(1, col) + std::to_string(row);
      if (V(s, cell).toString().startsWith(name)) return std::string(1, col);
    }
    return std::string();
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(std::string(k.column) + " " + k.shown + " stored " + std::to_string(double(k.stored)));
    CString text;
    r->FormatRt60Value(text, k.row, bands[i], r->Rt60Method());
    EXPECT_EQ(platform::ToUtf8(text), k.shown);
    const int quality = r->GetRt60ValueQuality(k.row, bands[i], r->Rt60Method());
    EXPECT_EQ((quality > 0 ? good : quality == 0 ? marginal : poor).toStdString(), k.colour.toStdString()) << "report";
    const std::string sc = column(summary, 22, k.column), dc = column(detail, 1, k.column);
    ASSERT_FALSE(sc.empty());
    ASSERT_FALSE(dc.empty());
    const std::string inSummary = sc + std::to_string(23 + bands[i]), inDetail = dc + std::to_string(2 + bands[i]);
    EXPECT_EQ(Rt60LimitFill(summary, inSummary, V(summary, inSummary).toDouble()).toStdString(), k.colour.toStdString())
        << "summary sheet";
    EXPECT_EQ(Rt60LimitFill(detail, inDetail, V(detail, inDetail).toDouble()).toStdString(), k.colour.toStdString())
        << "decay sheet";
  }
}

}  // namespace
