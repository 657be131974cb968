// The measurement history: columns by model, firmware and record flags, the text line of an
// entry, the worksheet's weather and overload handling, and the spectral Ln sheets.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <bit>
#include <cstring>

#include "export/export_data.h"
#include "export/soundlevel/meas_history_export.h"
#include "export_test_support.h"
#include "records/histories/interval_info.h"
#include "workbook_readback.h"

namespace {

using export_test::CellAt;
using platform::FromUtf8;
using platform::ToUtf8;

using export_test::kT;

// Copies the bytes of v to a byte offset in a raw block. The width written is that of the
// argument's type, so callers must pass exactly the stored type (int32_t or float); a double
// literal would write eight bytes and run over the next field.
template <size_t N, class T>
void Put(std::array<uint8_t, N>& block, size_t offset, T v) {
  std::memcpy(block.data() + offset, &v, sizeof v);
}

// Appends one history entry with fixed values, each picked so that it can be recognised in the
// expected text and cells. The returned pointer refers to the entry held by the record, so a test
// may still change it after the call. Entries made this way are identical and differ only by their
// position in the record.
CIntervalInfo* AddEntry(CNorvRecord& r, int spectralLnBands = 0) {
  auto* e = new CIntervalInfo;
  e->startTime = kT;
  // One second apart, so that a swap would show: time2 comes out as the peak's time (12:00:06),
  // time3 as the maximum's (12:00:07) and time4 as the minimum's (12:00:08).
  e->time2 = kT + 1, e->time3 = kT + 2, e->time4 = kT + 3;
  e->duration = 60.0f;
  // Stored as the float's bit pattern in an integer field. The Duration column is run time plus
  // pause: 60 s + 5 s reads 00:01:05.0.
  e->value8 = std::bit_cast<uint32_t>(5.0f);  // pause
  e->leq = 70.0f, e->sel = 87.8f, e->value1 = 80.0f, e->value2 = 50.0f, e->value3 = 100.0f;
  // value4 and value5 are the LCeq and LAeq whose difference is exported as 75 - 70 = 5.0; value6
  // is the SEA column.
  e->value4 = 75.0f, e->value5 = 70.0f, e->value6 = 1.5f, e->value7 = 72.0f;
  // Six Ln levels, 60 to 65 dB, each with its percentage taken from the record, so that the entry
  // agrees with the record's own list.
  for (int i = 0; i < 6; ++i) {
    e->blockA1[i] = std::bit_cast<int32_t>(60.0f + i);
    e->blockA2[i] = std::bit_cast<int32_t>(r.statPercentages[i]);
  }
  // The LAIeq and LAeq pair, as float bits; their exported difference is 3.0.
  e->blockB = {std::bit_cast<int32_t>(73.0f), std::bit_cast<int32_t>(70.0f)};
  // Five pairs of eight bytes, an int32 count followed by a float duration. Pair 2, for example,
  // puts count 3 at byte 16 and 1.0 s at byte 20.
  for (int pair = 0; pair < 5; ++pair) Put(e->blockC, 8 * pair, int32_t(pair + 1)), Put(e->blockC, 8 * pair + 4, 0.5f * pair);
  CIntervalInfo::Weather w{};
  // The gust speed of 12000 is out of range on purpose: it must come out as a missing value, while
  // its neighbours stay as stored.
  w.windAverage = 2.0f, w.windGust = 12000.0f, w.windMinimum = 1.0f;
  // Counts by compass direction, exported as shares of their sum: 3 of 4 gives 75 % under E and 1
  // of 4 gives 25 % under S.
  w.directionCounters[2] = 3, w.directionCounters[4] = 1;
  w.gustDirection = 90.0f;
  w.temperature[0] = 12000.0f, w.temperature[1] = 25.0f, w.temperature[2] = 15.0f;
  w.humidity[0] = 50.0f;
  std::memcpy(e->blockE.data(), &w, sizeof w);
  // Overload count and overload duration, the latter as float bits.
  e->blockF = {2, std::bit_cast<int32_t>(1.5f), 0, 0};
  // Three sets of 36 floats (144 bytes each) after the first 12 bytes. Only the middle slot of
  // each group of three is filled, so band b of set s lands at 12 + 144 * s + 4 * (3 * b + 1),
  // which is byte 160 for s = 1, b = 0.
  for (int s = 0; s < 3; ++s)
    for (int b = 0; b < 12; ++b) Put(e->octaveSet, 12 + 144 * s + 4 * (3 * b + 1), 40.0f + b + 10 * s);
  // With the default of 0 the entry has no spectral Ln. Otherwise each of the six arrays is
  // constant over its bands, 30 dB for the first up to 35 dB for the last, so a value tells which
  // Ln it came from.
  if (spectralLnBands) {
    e->spectrumLength = spectralLnBands;
    for (int i = 0; i < 6; ++i) e->bandArrays[i].assign(spectralLnBands, 30.0f + i);
  }
  r.intervals.Add(e);
  return e;
}

std::unique_ptr<CNorvRecord> HistoryRecord(const CString& model, const CString& firmware) {
  auto r = export_test::SoundLevelRecord(u"MH.1", 60.0f, model);
  r->headerTexts[CNorvRecord::kTextFirmware] = firmware;
  r->SettingsWord(3) = 1;  // A
  r->SettingsWord(4) = 2;  // S
  r->SettingsWord(5) = 2;  // peak C
  return r;
}

// Sets by hand the fields the history writers read. The assignments must follow SetExportRecord,
// which works out m_bMeasHistory itself from the options and the record. Returns the context so
// that a caller can go on to set the format or the rows per sheet.
CExportDataContext& Prepare(CExportDataContext& c, CNorvRecord* r) {
  c.SetExportRecord(r);
  c.m_strDetector = u"S";
  c.m_strPeakWeighting = u"C";
  c.m_nPeakWeighting = 1;
  c.m_bMeasHistory = 1;
  return c;
}

// The headings in column order. Some occur more than once (Duration, LAeq), so a lookup by name
// finds just the first of them.
QStringList Headings(CNorvRecord* r) {
  CExportDataContext c;
  QStringList out;
  for (const auto& col : BuildMeasHistoryColumns(Prepare(c, r), *r, false)) out << QString::fromStdU16String(col.heading);
  return out;
}

TEST(MeasHistoryExport, ColumnsByModelFirmwareAndFlags) {
  // Firmware compares as a decimal number, not part by part: 1.115 lies between 1.11 and 1.3, so
  // it has all five counters but not yet the LAIeq columns.
  struct Case {
    const char16_t* model;
    const char16_t* firmware;
    int counts;
    bool ieq;
  } cases[] = {{u"Vyx", u"1.11", 3, false}, {u"Vyx", u"1.115", 5, false}, {u"Vyx", u"1.3", 5, true},
               {u"Q47", u"1.1", 5, false}, {u"Q47", u"1.2", 5, true}};
  for (const Case& k : cases) {
    auto r = HistoryRecord(k.model, k.firmware);
    AddEntry(*r);
    const QStringList h = Headings(r.get());
    EXPECT_EQ(h.filter(" Count").size(), k.counts) << ToUtf8(k.firmware);
    EXPECT_EQ(h.contains("LAIeq-LAeq"), k.ieq) << ToUtf8(k.firmware);
  }
  // The plain record: no position, weather, dose or bands; the overloads come last.
  auto r = HistoryRecord(u"Q47", u"1.1");
  AddEntry(*r);
  EXPECT_EQ(Headings(r.get()).join("|"),
            "Record #|Date|Time|Duration|Run Time|Pause|LAeq|LAE|LASmin|LASmin Time|LASmax|LASmax Time|"
            "LCpeak (max)|LCpeak (max) Time|SPL 1 Count|Duration|SPL 2 Count|Duration|Peak 1 Count|Duration|"
            "Peak 2 Count|Duration|Peak 3 Count|Duration|LAS10.00|LAS30.00|LAS50.00|LAS70.00|LAS90.00|LAS95.00|"
            "SEA|LCeq|LAeq|LCeq - LAeq|# Overloads|Duration");
  // Weather of a full station, dose, octave bands with Z band weighting.
  r->SettingsWord(1) |= 0x200 | 0x40 | 0x2 | 0x40000;
  r->SettingsWord(15) = 2;
  r->SettingsWord(8) = 1;
  r->SettingsWord(9) = 2;
  const QStringList h = Headings(r.get());
  // The dose columns follow the last counter's duration: 14 columns up to the peak's time and 5
  // pairs of count and duration put them at index 24, where the plain record has its first Ln.
  EXPECT_EQ(h.mid(24, 2).join("|"), "TWA(Projected) 0|TWA(Projected) 1");
  EXPECT_TRUE(h.contains("Gust Dir (Compass)"));
  EXPECT_EQ(h.indexOf("Hail Duration") - h.indexOf("Barometer Avg"), 8);
  // Only the first band of each of the three sets carries the "1/1 " prefix, so the filter finds
  // three headings and not one for each band.
  EXPECT_EQ(h.filter("1/1 ").join("|"), "1/1 LZeq 8.0|1/1 LZSmax 8.0|1/1 LZSmin 8.0");
  EXPECT_EQ(h.last(), "Corrected dBA");
  // Counted from the end, because the band columns and Corrected dBA stand behind the OBA
  // overloads.
  EXPECT_EQ(h[h.size() - 39], "# OBA Overloads");
  r->SettingsWord(9) = 0;
  // The corrected level depends on the band weighting: it was there with Z (2) and goes away with
  // A (0), all other settings being equal.
  EXPECT_FALSE(Headings(r.get()).contains("Corrected dBA"));
}

// Whether a record offers its history is the record's own instrument's matter, whatever is
// connected (or not) while exporting.
TEST(MeasHistoryExport, OfferedByTheRecordsOwnModelAndFirmware) {
  // Each refusal has one cause: 1.29 is below 1.3 when read as a decimal number, a record without
  // entries has nothing to offer, and an unknown model is refused whatever its firmware.
  struct Case {
    const char16_t* model;
    const char16_t* firmware;
    int entries;
    bool offered;
  } cases[] = {{u"Q47", u"1.0", 1, true},  {u"Vyx", u"1.3", 2, true},  {u"Vyx", u"2.0", 1, true},
               {u"Vyx", u"1.29", 1, false}, {u"Q47", u"1.2", 0, false}, {u"Other", u"3.0", 1, false}};
  for (const Case& k : cases) {
    auto r = HistoryRecord(k.model, k.firmware);
    for (int i = 0; i < k.entries; ++i) AddEntry(*r);
    CExportDataContext c;
    // The option has to be set before SetExportRecord, which combines it with what the record
    // offers. As it is on here, both flags must agree.
    c.m_options.measHistory = 1;
    c.SetExportRecord(r.get());
    EXPECT_EQ(c.m_bHasMeasHistory != 0, k.offered) << ToUtf8(k.model) << " " << ToUtf8(k.firmware);
    EXPECT_EQ(c.m_bMeasHistory != 0, k.offered);
  }
}

TEST(MeasHistoryExport, TextLineOfAnEntry) {
  auto r = HistoryRecord(u"Q47", u"1.2");
  r->SettingsWord(1) |= 0x200;
  r->SettingsWord(15) = 1;
  AddEntry(*r);
  CExportDataContext c;
  Prepare(c, r.get()).m_nExportFormat = kExportCsv;
  CExportTextFile f;
  WriteTextMeasHistory(c, f);
  const std::string t = f.Bytes();
  // Wind speeds are range-checked in the text, the other weather values are written as stored.
  EXPECT_NE(t.find("\r\n1,2023/05/03,12:00:05,00:01:05.0,00:01:00.0,00:00:05.0,70.0,87.8,50.0,12:00:08,80.0,12:00:07,"
                   "100.0,12:00:06,1,0.0,2,0.5,3,1.0,4,1.5,5,2.0,60.0,61.0,62.0,63.0,64.0,65.0,1.5,75.0,70.0,5.0,"
                   "73.0,70.0,3.0,2.0,-99.9,1.0,0.0,0.0,75.0,0.0,25.0,0.0,0.0,0.0,  E,12000.0,25.0,15.0,50.0,0.0,"
                   "0.0,2,1.5\r\n"),
            std::string::npos)
      << t;
  // A difference with a missing level is missing too, never the distance to -99.94.
  CIntervalInfo* e = AddEntry(*r);
  // Changes the second entry after it was added. The same context serves again, since the writer
  // goes through the record's entries anew on each call.
  e->value5 = kMissingLevel;
  e->blockB = {std::bit_cast<int32_t>(kMissingLevel), std::bit_cast<int32_t>(kMissingLevel)};
  CExportTextFile g;
  WriteTextMeasHistory(c, g);
  // After the LCeq of 75.0 come five missing fields: LAeq, its difference, LAIeq, LAeq and their
  // difference. Plain subtraction would have given 75 + 99.94 = 174.9 for the first difference.
  EXPECT_NE(g.Bytes().find(",75.0,-99.9,-99.9,-99.9,-99.9,-99.9,"), std::string::npos) << g.Bytes();
}

struct MeasWorkbook : ::testing::Test {
  QTemporaryDir dir;
  // Writes the history to a workbook and returns its path. The file name is the same on every
  // call, so a test must read one workbook before it writes the next. FinishWorkbook has to
  // succeed before the file can be read.
  std::string Write(CNorvRecord* r, int rowsPerSheet = 1048576) {
    CExportDataContext c;
    Prepare(c, r).m_nRowsPerSheet = rowsPerSheet;
    const std::string path = dir.filePath("mh.xlsx").toStdString();
    c.m_pExcel = std::make_unique<CExcelAutomation>(FromUtf8(path));
    WriteExcelMeasHistory(c);
    EXPECT_EQ(c.m_pExcel->FinishWorkbook(1, 1), 1);
    return path;
  }
};

TEST_F(MeasWorkbook, WeatherOverloadsAndRules) {
  auto r = HistoryRecord(u"Q47", u"1.2");
  r->SettingsWord(1) |= 0x200;
  r->SettingsWord(15) = 1;
  AddEntry(*r);
  const QJsonObject s = export_test::SheetNamed(export_test::DumpWorkbook(Write(r.get())), "Measurement History");
  QJsonObject heads = s["cells"].toObject();
  // Finds the column letters of a heading in row 1 ("AB1" gives "AB"). The row matters, because
  // the value "E" also stands in row 2 as the gust's compass point. A heading that occurs twice
  // gives the first match in the object's order, and an unknown one gives an empty string.
  auto columnOf = [&](const QString& heading) {
    for (auto it = heads.begin(); it != heads.end(); ++it)
      if (it.key().endsWith("1") && !it.key().endsWith("11") && it.value().toObject()["v"].toString() == heading)
        return it.key().chopped(1);
    return QString();
  };
  auto cell = [&](const QString& heading) { return CellAt(s, (columnOf(heading) + "2").toUtf8().constData()); };
  EXPECT_EQ(CellAt(s, "A1")["align"].toString(), "right");
  // The cell holds the full date and time; its number format alone limits the display to the date.
  EXPECT_EQ(cell("Date")["v"].toString(), "2023-05-03T12:00:05");
  EXPECT_EQ(cell("Date")["fmt"].toString(), "yyyy/mm/dd");
  EXPECT_EQ(cell("LAeq")["fmt"].toString(), "0.0");
  EXPECT_NEAR(cell("Avg Temp")["v"].toDouble(), -99.94, 1e-4);  // 12000 is no temperature
  EXPECT_NEAR(cell("Gust Speed")["v"].toDouble(), -99.94, 1e-4);
  EXPECT_EQ(cell("Gust Dir (Compass)")["v"].toString(), "E");
  EXPECT_NEAR(cell("E")["v"].toDouble(), 75.0, 1e-4);
  EXPECT_EQ(cell("# Overloads")["v"].toInt(), 2);
  EXPECT_EQ(cell("# Overloads")["fmt"].toString(), "0");
  QStringList rules;
  // Flattens each conditional format to "range formula", so that a rule can be looked up as one
  // string.
  for (const auto& rule : s["rules"].toArray())
    rules << rule.toObject()["range"].toString() + " " + rule.toObject()["formula"].toArray().first().toString();
  // The rule sits on the record number in A2 but tests the overload count of the same row.
  EXPECT_TRUE(rules.contains("A2 " + columnOf("# Overloads") + "2>0")) << rules.join("|").toStdString();
  EXPECT_TRUE(rules.contains("G2 0.0")) << rules.join("|").toStdString();  // the Leq column's rule
}

// The gust direction of each entry in each direction mode: the compass sectors are 22.5
// degrees wide and centred on their points, percent is a share of a full turn, volts are
// 2.048 V per turn. A direction of 10000 or more is no direction and stays missing, whatever
// the mode would have made of the marker.
TEST_F(MeasWorkbook, GustDirectionInEveryModeAndMissing) {
  // One gust direction with the result expected in each mode. The values at 11.25 and 348.75 lie
  // exactly on sector borders and belong to the higher sector: (11.25 + 11.25) / 22.5 = 1 is NNE,
  // and (348.75 + 11.25) / 22.5 = 16 wraps round to N.
  struct Row { float degrees; const char* compass; double degreesCell, percentCell, voltsCell; };
  const Row rows[] = {
      {0.0f, "N", 0.0, 0.0, 0.0},
      {11.25f, "NNE", 11.25, 11.25 * 100 / 360, 11.25 * 2.048 / 360},
      {180.0f, "S", 180.0, 50.0, 1.024},
      {348.75f, "N", 348.75, 348.75 * 100 / 360, 348.75 * 2.048 / 360},
      {359.9f, "N", 359.9, 359.9 * 100 / 360, 359.9 * 2.048 / 360},
      {12000.0f, "---", -99.94, -99.94, -99.94},
  };
  // The member pointer selects the Row field to compare with; it is null for the compass mode,
  // whose cells hold text.
  struct Mode { int mode; const char* heading; double Row::*cell; };
  const Mode modes[] = {{0, "Gust Dir (Compass)", nullptr},
                        {1, "Gust Dir (\u00b0 Degrees)", &Row::degreesCell},
                        {2, "Gust Dir (% Percent)", &Row::percentCell},
                        {3, "Gust Dir (V Volts)", &Row::voltsCell}};
  for (const Mode& m : modes) {
    auto r = HistoryRecord(u"Q47", u"1.2");
    r->SettingsWord(1) |= 0x200;
    r->SettingsWord(15) = 1;
    r->headerWords[CNorvRecord::kHeaderWordWindDirection] = m.mode;
    for (const Row& row : rows) {
      CIntervalInfo* e = AddEntry(*r);
      // Reads the weather, changes the direction alone and writes the whole block back, so the
      // other values stay as AddEntry set them.
      CIntervalInfo::Weather w = e->GetWeather();
      w.gustDirection = row.degrees;
      std::memcpy(e->blockE.data(), &w, sizeof w);
    }
    const QJsonObject s = export_test::SheetNamed(export_test::DumpWorkbook(Write(r.get())), "Measurement History");
    QString column;
    const QJsonObject cells = s["cells"].toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it)
      if (it.key().endsWith("1") && !it.key().endsWith("11") && it.value().toObject()["v"].toString() == QString::fromUtf8(m.heading))
        column = it.key().chopped(1);
    ASSERT_FALSE(column.isEmpty()) << m.heading;
    for (size_t i = 0; i < std::size(rows); ++i) {
      // Row 1 holds the headings, so entry i is in row i + 2.
      const QJsonObject cell = CellAt(s, (column + QString::number(i + 2)).toUtf8().constData());
      if (!m.cell)
        EXPECT_EQ(cell["v"].toString().toStdString(), rows[i].compass) << rows[i].degrees;
      else
        EXPECT_NEAR(cell["v"].toDouble(), rows[i].*m.cell, 1e-4) << m.heading << " " << rows[i].degrees;
    }
    // The text: the south row as its mode shows it, the missing one missing as in the worksheet.
    CExportDataContext c;
    Prepare(c, r.get()).m_nExportFormat = kExportCsv;
    CExportTextFile f;
    WriteTextMeasHistory(c, f);
    const QStringList lines = QString::fromStdString(f.Bytes()).split("\r\n");
    // Takes a field from the line of a given record number. The comma keeps "3" from matching a
    // longer number, and trimming removes the padding of the compass points. A line that is not
    // found gives a visible marker instead of an empty field.
    auto field = [&](const QString& first, int at) {
      for (const QString& l : lines)
        if (l.startsWith(first + ",")) return l.split(',').value(at).trimmed();
      return QString("(no line)");
    };
    int at = -1;
    for (const QString& l : lines)
      if (l.startsWith("Record #,")) at = static_cast<int>(l.split(',').indexOf(QString::fromUtf8(m.heading)));
    ASSERT_GE(at, 0) << m.heading;
    // Indexed by mode. The text has two decimals, so 1.024 V reads 1.02.
    const char* south[] = {"S", "180.00", "50.00", "1.02"};
    EXPECT_EQ(field("3", at).toStdString(), south[m.mode]) << m.heading;
    EXPECT_EQ(field("6", at).toStdString(), m.mode == 0 ? "---" : "-99.94") << m.heading;
  }
}

// 546 entries of 36-band spectral Ln: six rows each; a sheet of 3270 rows takes 545 entries,
// the 546th goes to the next sheet; every entry comes back.
TEST_F(MeasWorkbook, SpectralLnSheetsOfWholeEntries) {
  auto r = HistoryRecord(u"Q47", u"1.2");
  // Six rows for each entry make 3276 rows in all; a limit of 3270 is exactly 545 entries, so the
  // split falls between two entries.
  for (int i = 0; i < 546; ++i) AddEntry(*r, 36);
  struct Case {
    int rowsPerSheet;
    std::vector<int> rows;
    std::vector<QString> runs;
  } cases[] = {{1048576, {3276}, {"1-546"}}, {3270, {3270, 6}, {"1-545", "546-546"}}};
  for (const Case& k : cases) {
    const QJsonArray sheets = export_test::ReadWorkbook("xlsx_rows.py", Write(r.get(), k.rowsPerSheet))["sheets"].toArray();
    // The first sheet is the history itself. Its one row per entry fits either limit, so only the
    // spectral sheets are split.
    ASSERT_EQ(sheets.size(), static_cast<qsizetype>(1 + k.rows.size()));
    for (size_t i = 0; i < k.rows.size(); ++i) {
      const QJsonObject s = sheets[static_cast<qsizetype>(i + 1)].toObject();
      // The sheets are numbered from 0, and only when there is more than one.
      EXPECT_EQ(s["name"].toString(), k.rows.size() > 1 ? QString("M.H. Spectral Ln %1").arg(i) : "M.H. Spectral Ln");
      EXPECT_EQ(s["rows"].toInt(), k.rows[i]);
      EXPECT_EQ(s["runs"].toArray(), QJsonArray({k.runs[i]}));
    }
  }
  CExportDataContext c;
  Prepare(c, r.get()).m_nExportFormat = kExportCsv;
  CExportTextFile f;
  WriteTextMhSpectralLn(c, f);
  EXPECT_NE(f.Bytes().find("\r\nMeasurement,Ln,6.3,8.0,10.0,"), std::string::npos);
  EXPECT_NE(f.Bytes().find("\r\n546,10.0,30.0,30.0,"), std::string::npos);
  // Only the first of an entry's six rows shows the record number; the others start with a blank
  // field. The 95 % row is the last array, hence 35.0.
  EXPECT_NE(f.Bytes().find("\r\n ,95.0,35.0,"), std::string::npos);
}

}  // namespace
