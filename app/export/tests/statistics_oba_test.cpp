// The statistics and spectral-distribution tables and the "OBA" sheet of sound-level records,
// read back from the files the export driver writes.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <tuple>

#include "export/export_data.h"
#include "export/soundlevel/oba_export.h"
#include "export/soundlevel/statistics_export.h"
#include "platform/ui/scripted_dialogs.h"
#include "sound_level_records.h"
#include "workbook_readback.h"

namespace {

using platform::FromUtf8;
using platform::ToUtf8;
using export_test::Dump;
using export_test::ReadAll;
using export_test::SheetNamed;

// Exports sound-level records through the driver and reads back the statistics table, the spectral
// distribution and the octave-band sheet. Helpers build histograms with known counts, so expected
// rows, labels and percentages can be worked out by hand. The fixture supplies a temporary
// directory and scripted dialogs, and its export call can replace the summary writers so that a
// test sees just the tables it is about. The last two tests use an export context directly, to
// look at the limits and headings it holds between calls.
QJsonValue V(const QJsonObject& sheet, const char* cell) { return sheet["cells"].toObject()[cell].toObject()["v"]; }
// A cell that is not in the dump reads as an empty string, since each missing JSON level becomes
// an empty object.
QString Fmt(const QJsonObject& sheet, const char* cell) { return sheet["cells"].toObject()[cell].toObject()["fmt"].toString(); }

// A record with overall statistics counters 600..602 = 10, 20, 10 (total 40).
std::unique_ptr<CNorvRecord> StatisticsRecord() {
  auto r = export_test::MinimalVyx();
  // Clearing first leaves the three counters below as the only occupied ones. They are tenths of a
  // dB, so counter 600 is the 60.0 row.
  r->histogram.fill(0);
  r->histogram[600] = 10;
  r->histogram[601] = 20;
  r->histogram[602] = 10;
  // The total is stored apart from the counters and has to match their sum: 10 of 40 gives the
  // 25.00 percent expected below.
  r->histogramTotal = 40;
  return r;
}

// Band histograms over `bands` bands with data in counters first..last (a band left out where
// `missing` says).
void SetBandHistograms(CNorvRecord& r, int bands, int first, int last, int missing = -1) {
  r.bandBlockFlag = 1;
  r.bandBlockCount = bands;
  for (int b = 0; b < bands; ++b) {
    // The skipped band still counts in bandBlockCount, so the export has to handle a band whose
    // pointer is null.
    if (b == missing) continue;
    auto block = std::make_unique<CNorvRecord::BandBlock>();
    block->fill(0);
    // Every occupied counter of band b holds 1 + b, so a printed count shows which band it came
    // from. Counter 0 holds the band's sum, so first has to be at least 1. Counters 300 to 302 of
    // band 2 hold 3 each, and counter 0 holds 9.
    for (int k = first; k <= last; ++k) (*block)[static_cast<size_t>(k)] = 1 + b;
    (*block)[0] = (last - first + 1) * (1 + b);
    r.bandBlocks[static_cast<size_t>(b)] = std::move(block);
  }
}

// The scripted dialogs are declared before the install object that points to them, so they outlive
// it when the members are destroyed in reverse order.
struct Tables : ::testing::Test {
  QTemporaryDir dir;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};

  // Exports through the driver; without the summary only its spectral distribution is written.
  std::string Export(CNorvRecord* r, int format, bool summary = false) {
    // The callback adjusts the driver's context. With summary set it returns at once and the
    // normal summary writers stay in place.
    return export_test::ExportThroughDriver(dir.path(), r, format, [summary](CExportDataContext& c) {
      if (summary) return;
      c.m_writers.textSummary = [](CExportDataContext& ctx, CExportTextFile& f) {
        // Records without band histograms write nothing here, so the statistics tests can compare
        // the whole file.
        if (ctx.m_pRecord->bandBlocks[0]) WriteTextSpectralDist(ctx, f);
      };
      c.m_writers.excelSummary = nullptr;
    });
  }
};

TEST_F(Tables, StatisticsRowsInTextAndSheet) {
  auto r = StatisticsRecord();
  EXPECT_EQ(ReadAll(Export(r.get(), kExportCsv)),
            "\r\n\r\nStatistics\r\nLevel (dB),Count,Percent\r\nUnder,0,0.00\r\n60.0,10,25.00\r\n60.1,20,50.00\r\n"
            "60.2,10,25.00\r\nOver,0,0.00\r\nTotal Count,40\r\n");
  const QJsonObject s = SheetNamed(Dump(Export(r.get(), kExportExcel)), "Statistics");
  EXPECT_EQ(V(s, "A1"), "Statistics");
  EXPECT_EQ(V(s, "C2"), "Percent");
  EXPECT_EQ(V(s, "A3"), "Under");
  EXPECT_DOUBLE_EQ(V(s, "A4").toDouble(), 60.0);
  EXPECT_EQ(Fmt(s, "A4"), "0.0");
  EXPECT_EQ(V(s, "B5").toInt(), 20);
  EXPECT_EQ(Fmt(s, "B5"), "0");
  EXPECT_DOUBLE_EQ(V(s, "C5").toDouble(), 50.0);
  EXPECT_EQ(Fmt(s, "C5"), "0.00");
  EXPECT_EQ(V(s, "A7"), "Over");
  EXPECT_EQ(V(s, "A8"), "Total Count");
  // The total is a formula over the Under row, the three levels and the Over row, not a stored 40.
  EXPECT_EQ(V(s, "B8"), "=SUM(B3:B7)");
}

// A histogram without counts (no statistics: the 99999 fill; or every counter 0) gives no
// section and no sheet, as the report shows "---" there; counts give their occupied range,
// labelled to the tenth of a dB.
TEST_F(Tables, StatisticsOnlyForAnOccupiedHistogram) {
  auto r = export_test::MinimalVyx();
  // Zero has to be the last fill, because the case after the loop sets counter 9 alone and relies
  // on the others being 0.
  for (int32_t fill : {99999, 0}) {
    r->histogram.fill(fill);
    r->histogramTotal = 0;
    CExportDataContext c;
    // The option is switched on, so the missing section can only come from the histogram and not
    // from a setting.
    c.m_options.statistics = 1;
    c.SetExportRecord(r.get());
    EXPECT_EQ(c.m_bHasStatistics, 0) << fill;
    CExportTextFile file;
    WriteTextStatistics(c, file);
    EXPECT_EQ(file.Bytes(), "") << fill;
    EXPECT_EQ(ReadAll(Export(r.get(), kExportCsv)), "") << fill;
    const QJsonObject book = Dump(Export(r.get(), kExportExcel));
    for (const auto& sheet : book["sheets"].toArray()) EXPECT_NE(sheet.toObject()["name"], "Statistics") << fill;
  }
  // Counter 9 of a histogram based at 0 dB: 9 x 0.1f is 0.90000004 in single precision.
  r->histogram[9] = 4;
  r->histogramTotal = 4;
  EXPECT_EQ(ReadAll(Export(r.get(), kExportCsv)),
            "\r\n\r\nStatistics\r\nLevel (dB),Count,Percent\r\nUnder,0,0.00\r\n0.9,4,100.00\r\nOver,0,0.00\r\n"
            "Total Count,4\r\n");
  const QJsonObject s = SheetNamed(Dump(Export(r.get(), kExportExcel)), "Statistics");
  EXPECT_EQ(V(s, "A3"), "Under");
  // The comparison is exact on purpose: a single-precision 0.9 widened to double would differ and
  // fail.
  EXPECT_EQ(V(s, "A4").toDouble(), 0.9);
  EXPECT_EQ(V(s, "A5"), "Over");
  EXPECT_EQ(V(s, "B6"), "=SUM(B3:B5)");
  EXPECT_FALSE(s["cells"].toObject().contains("A7"));
}

TEST_F(Tables, SpectralDistributionRanges) {
  // In the cases below firstLevel holds the closing lines of the table, and lastLevel the label of
  // its lowest level row.
  struct Case { int first, last; const char* head; const char* firstLevel; const char* lastLevel; };
  // The table starts one level below the first occupied counter, but not below 0.2. Counters 455
  // to 700 therefore start with an empty 45.4 row, while for 1 to 20 counter 1 goes into Under,
  // which shows 1 and 2 for the first two bands.
  for (const Case& k : {Case{455, 700, "Under,0,0\r\n45.4,0,0\r\n45.5,1,2\r\n", "69.9,1,2\r\n70.0,1,2\r\nOver,0,0\r\n", "45.4"},
                        Case{1, 20, "Under,1,2\r\n0.2,1,2\r\n", "2.0,1,2\r\nOver,0,0\r\n", "0.2"}}) {
    auto r = export_test::MinimalVyx();
    SetBandHistograms(*r, 12, k.first, k.last);
    const std::string text = ReadAll(Export(r.get(), kExportCsv));
    EXPECT_NE(text.find("\r\nOvrl Spectral Dist\r\ndB,8.0,16.0,31.5,63.0,125,250,500,1000,2000,4000,8000,16000\r\n"),
              std::string::npos);
    // Each row is cut before its third comma, which keeps the label and the first two bands, so
    // the expected text need not list twelve counts.
    const std::string twoBands = [&] {
      std::string out;
      for (size_t at = text.find("Under"); at < text.size();) {
        size_t end = text.find("\r\n", at);
        std::string line = text.substr(at, end - at);
        int commas = 0;
        // A line with fewer than three commas leaves cut at 0 and adds just an empty line.
        size_t cut = 0;
        for (size_t i = 0; i < line.size() && commas < 3; ++i)
          if (line[i] == ',' && ++commas == 3) cut = i;
        out += line.substr(0, cut) + "\r\n";
        at = end + 2;
      }
      return out;
    }();
    EXPECT_NE(twoBands.find(k.head), std::string::npos) << twoBands.substr(0, 200);
    EXPECT_NE(twoBands.find(k.firstLevel), std::string::npos);
    // The summary is needed here because without it the fixture removes the workbook's summary
    // writer, and this sheet comes from there.
    const QJsonObject s = SheetNamed(Dump(Export(r.get(), kExportExcel, true)), "Ovrl Spectral Dist");
    EXPECT_EQ(V(s, "A1"), "dB");
    EXPECT_EQ(V(s, "M1"), "16000");
    EXPECT_EQ(V(s, "A2"), "Under");
    EXPECT_DOUBLE_EQ(V(s, "A3").toDouble(), std::stod(k.lastLevel));
    // From 1 to 20 the rows run from 0.2 to 2.0, which is 19 levels; from 455 to 700 they run from
    // 45.4 to 70.0, which is 247. The heading and Under rows come first, so Over is in row 22 or
    // row 250.
    const int levels = k.first == 1 ? k.last - 1 : k.last - k.first + 2;
    EXPECT_EQ(V(s, QString("A%1").arg(levels + 3).toLatin1().constData()), "Over");
    EXPECT_EQ(V(s, QString("C%1").arg(levels + 3).toLatin1().constData()).toInt(), 0);
  }
}

TEST_F(Tables, MissingBandHistogramShowsZerosAndBandLabelsTakeTheDecimalComma) {
  auto r = export_test::MinimalVyx();
  r->SettingsWord(8) = 2;
  // Band 1 gets no histogram, so the 30.0 row has to read 1, 0, 3: a zero holds its column and
  // band 2 does not move left.
  SetBandHistograms(*r, 36, 300, 302, 1);
  std::string text;
  {
    export_test::ScopedLocale de("de_DE.UTF-8");
    // The skip ends the test where the locale is not installed, as the decimal comma could not be
    // produced there.
    if (!de.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    text = ReadAll(Export(r.get(), kExportCsv));
  }
  EXPECT_NE(text.find("dB;6,3;8,0;10,0;12,5;"), std::string::npos);
  // Level labels keep their point; the band without a histogram counts nothing.
  EXPECT_NE(text.find("\r\n30.0;1;0;3;"), std::string::npos) << text.substr(0, 400);
}

TEST_F(Tables, ObaSheetLayouts) {
  // Third-octave spectra only: the sheet starts with them, no octave tables.
  auto third = export_test::MinimalVyx();
  third->SettingsWord(1) = slexport::kThirdOctaveData;
  third->SettingsWord(8) = 2;
  const QJsonObject t = SheetNamed(Dump(Export(third.get(), kExportExcel, true)), "OBA");
  EXPECT_EQ(V(t, "A1"), "1/3 Octave");
  EXPECT_EQ(V(t, "B2"), "6.3");
  EXPECT_EQ(V(t, "A9"), "1/3 OBA Under Range");
  // Every cell is searched, since an octave table could turn up at any row.
  for (const auto& c : t["cells"].toObject()) EXPECT_NE(c.toObject()["v"], "1/1 OBA Under Range");

  // Octave spectra with octave statistics: spectra rows 1-5, spectral Ln 7-12, next block at 14;
  // references only with the first third-octave name; a limit power of 0 is -99.94.
  auto oct = export_test::MinimalVyx();
  oct->SettingsWord(1) = slexport::kOctaveData;
  oct->SettingsWord(8) = 1;
  SetBandHistograms(*oct, 12, 600, 700);
  oct->settingsTexts[0] = u"Octave ref";
  // A power of 1e4 is 40 dB. Band 3 has no power, and as band 0 is in column B, its limit appears
  // in column E.
  for (int b = 0; b < 12; ++b) export_test::PutF(oct->blocks48a[0].data() + 4 * b, b == 3 ? 0.0f : 1e4f);
  QJsonObject o = SheetNamed(Dump(Export(oct.get(), kExportExcel, true)), "OBA");
  EXPECT_EQ(V(o, "A1"), "1/1 Octave");
  EXPECT_EQ(V(o, "A5"), "Min 1/1 Spectra");
  EXPECT_EQ(V(o, "A7"), "LZF10.00");  // band weighting and detector letters
  EXPECT_EQ(V(o, "A12"), "LZF95.00");
  // The expected level is computed from the same band 0 counters, so this checks the choice of
  // band and percentage and not the Ln calculation itself.
  EXPECT_DOUBLE_EQ(V(o, "B7").toDouble(), CNorvRecord::CalcLnFromHistogram(10, oct->bandBlocks[0]->data(), 2000));
  EXPECT_EQ(V(o, "A15"), "1/1 OBA Under Range");  // no references: the first third-octave name is empty
  EXPECT_EQ(V(o, "A17"), "Under Range Limit");
  EXPECT_DOUBLE_EQ(V(o, "E17").toDouble(), double(-99.94f));
  EXPECT_DOUBLE_EQ(V(o, "B17").toDouble(), 40.0);
  QStringList rules;
  // Each rule is reduced to its range and first formula. The spectra in rows 3 to 5 are compared
  // with the under-range limit of their own column, 40.00 in B and -99.94 in E.
  for (const auto& v : o["rules"].toArray())
    rules << v.toObject()["range"].toString() + " " + v.toObject()["formula"].toArray()[0].toString();
  EXPECT_TRUE(rules.contains("B3:B5 40.00")) << rules.join("|").toStdString();
  EXPECT_TRUE(rules.contains("E3:E5 -99.94"));
  EXPECT_TRUE(rules.contains("B7:B12 0.1000"));  // the spectral Ln colouring
  // The octave reference name was set from the start, but the block appears only with this
  // third-octave name. It moves the under-range heading from row 15 to row 22.
  oct->settingsTexts[4] = u"Third ref";
  o = SheetNamed(Dump(Export(oct.get(), kExportExcel, true)), "OBA");
  EXPECT_EQ(V(o, "A14"), "1/1 OBA Ref. Spectra");
  EXPECT_EQ(V(o, "A16"), "Octave ref");
  EXPECT_EQ(V(o, "A22"), "1/1 OBA Under Range");
}

// A batch colours every record against its own limits, with or without its summary sheet.
TEST_F(Tables, EachRecordsLimitsComeFromThatRecord) {
  auto full = export_test::FullQ47();
  full->SettingsWord(1) |= slexport::kOctaveData;
  full->SettingsWord(8) = 1;
  for (int b = 0; b < 12; ++b) export_test::PutF(full->blocks48a[0].data() + 4 * b, 1e5f);
  auto plain = export_test::MinimalVyx();
  CExportDataContext c;
  c.m_strDefaultDirectory = FromUtf8(dir.path().toStdString());
  c.m_nExportFormat = kExportCsv;
  c.m_bLaunchViewer = 0;
  c.m_bAskOverwrite = 0;
  c.m_options.summary = 0;
  // The order matters: the plain record follows the full one in the same context, so limits of 40,
  // 70 and 50 dB left over from the first would show up as wrong values in the second.
  for (auto [record, limit, band] : {std::tuple{full.get(), 40.0f, 50.0f}, {plain.get(), 0.0f, 0.0f}}) {
    c.SetExportRecord(record);
    c.m_strOutputPath = c.WithExtension(c.MakeOutputName());
    ASSERT_EQ(c.ExportRecord(1), 1);
    EXPECT_FLOAT_EQ(c.m_fCondThresholds[1][0], limit);
    EXPECT_FLOAT_EQ(c.m_fCondThresholds[0][2], limit == 0 ? 0.0f : 70.0f);
    // Index 11 is the last of the twelve octave bands; its power of 1e5 gives 50 dB.
    EXPECT_FLOAT_EQ(c.m_fOctaveUnderRangeLimit[11], band);
  }
}

TEST_F(Tables, ObaHeadingsOfHistoryTables) {
  auto r = export_test::MinimalVyx();
  r->SettingsWord(1) = slexport::kOctaveData | slexport::kThirdOctaveData;
  r->SettingsWord(8) = 3;
  r->SettingsWord(9) = 1;  // C band weighting
  CExportDataContext c;
  c.SetExportRecord(r.get());
  // The limit is set by hand because no export runs here to fill it in.
  c.m_fOctaveUnderRangeLimit[11] = 33.0f;
  std::vector<CString> headings;
  int column = 2;
  BuildObaHeadings(c, column, headings, 4);
  // Four sets of 12 octave and 36 third-octave bands follow the two columns already taken, so the
  // next free column is 194.
  EXPECT_EQ(column, 2 + 4 * 12 + 4 * 36);
  EXPECT_EQ(ToUtf8(headings[2]), "1/1 LCeq 8.0");
  // Only the first band of a set carries the full label; the others show their frequency alone.
  EXPECT_EQ(ToUtf8(headings[3]), "16.0");
  EXPECT_EQ(ToUtf8(headings[14]), "1/1 LCFmax 8.0");
  EXPECT_EQ(ToUtf8(headings[38]), "1/1 LCeq 8.0");  // set 3 takes label 0
  EXPECT_EQ(ToUtf8(headings[50]), "1/3 LCeq 6.3");
  ASSERT_EQ(c.m_arrCondFormats[1].GetSize(), 48);
  // Format columns count from 1: band 11 of the first set is at heading index 13, which is column
  // 14.
  EXPECT_EQ(c.m_arrCondFormats[1].GetAt(11)->m_nFirstColumn, 14);
  EXPECT_FLOAT_EQ(c.m_arrCondFormats[1].GetAt(11)->m_fThreshold1, 33.0f);
  EXPECT_EQ(c.m_arrCondFormats[2].GetSize(), 144);
  CString line;
  column = 0;
  BuildTextObaHeadings(c, column, line, u',', 1);
  // A single set gives 12 + 36 columns counted from 0. Each heading is preceded by the separator,
  // so the line itself starts with one.
  EXPECT_EQ(column, 48);
  EXPECT_EQ(ToUtf8(line).substr(0, 30), ",1/1 LCeq 8.0,16.0,31.5,63.0,1");
  EXPECT_NE(ToUtf8(line).find(",16000,1/3 LCeq 6.3,8.0,"), std::string::npos);
}

}  // namespace
