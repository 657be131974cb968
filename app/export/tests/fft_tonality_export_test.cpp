// The FFT tonality sheet and section with tones set into ready engines: the quality flags
// (regression alone, bandwidth with regression, weighting, window, short runs and exactly
// 60 s), missing levels, the first row without overall tones, the overall tones of a record
// without history, and engines that are not ready analysed without touching the record.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "export/export_data.h"
#include "export/spectral/fft_tonality_export.h"
#include "fft_records.h"
#include "records/tonality/tone_1996_2.h"
#include "workbook_readback.h"

namespace {

using export_test::AddHistory;
using export_test::CellAt;
using export_test::FftRecord;
using export_test::kFftStart;

// A tone at 500 Hz, critical band 100 Hz over lines 190 to 210 (2.5 Hz each).
ToneEntry Tone(float toneBandwidth, bool regressionOk) {
  ToneEntry t;
  t.frequency = 500.0f;
  t.criticalBandFirstLine = 190;
  t.criticalBandLastLine = 210;
  t.criticalBandwidth = 100.0f;
  t.toneBandwidth = toneBandwidth;
  t.toneLevel = 70.0f;
  t.maskingNoiseLevel = 60.0f;
  t.audibility = 8.0f;
  t.adjustment = 4.0f;
  t.noiseOnBothSides = regressionOk ? 1 : 0;
  return t;
}

// Gives the measure a ready engine holding these tones (1000 Hz over 400 lines).
void SetTones(CMeasureFft& m, std::vector<ToneEntry> tones, int window = CMeasureFft::kWindowHanning) {
  m.bandCode = 4;
  m.setting3 = 4;
  m.SetWindowCode(window);
  m.RecreateTonality(CMeasureFft::kStandardIso1996_2);
  ASSERT_TRUE(m.GetTonality()->IsReady());
  m.GetTonality()->m_tones = std::move(tones);
}

std::string Text(CNorvRecord& r) {
  CExportDataContext c;
  c.SetExportRecord(&r);
  c.m_nExportFormat = kExportCsv;
  CExportTextFile f;
  WriteTextFftTonality(c, f);
  return f.Bytes();
}

QJsonObject TonalitySheet(CNorvRecord& r, QTemporaryDir& dir) {
  CExportDataContext c;
  c.SetExportRecord(&r);
  const std::string path = dir.filePath("t.xlsx").toStdString();
  c.m_pExcel = std::make_unique<CExcelAutomation>(platform::FromUtf8(path));
  WriteExcelFftTonality(c);
  EXPECT_EQ(c.m_pExcel->FinishWorkbook(1, 1), 1);
  return export_test::SheetNamed(export_test::Dump(path), "FFT Tonality");
}

// Rows after the settings block (from row 2, with its run rows): the counts start at row 25.
constexpr int kCountRow = 25;

TEST(FftTonalityExport, FlagsAndMissingLevelsInTextAndSheet) {
  auto r = FftRecord();
  SetTones(r->fft, {Tone(5.0f, false), Tone(20.0f, false)});
  SetTones(*AddHistory(*r, 8, kFftStart, 60.0f), {Tone(5.0f, true)});
  const std::string t = Text(*r);
  EXPECT_NE(t.find("\r\nFFT Tonality\r\nFFT Frequency Span  ,1000,Hz\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("FFT Tonality        \r\nTone Seek Delta,1.0, dB\r\nRegression Range,\u00B10.75, x Bcrit\r\n\r\n"
                   "Measurement,Tone (Hz),Lpt (dB),Lpn (dB),Lta (dB),Kt (dB),Bcrit lo (Hz),Bcrit hi (Hz),Bcrit (Hz),"
                   "Btone/Bcrit (%),Beff/Bcrit (E),Quality Indicators\r\n"
                   "Overall\r\n00:01:00.0,500.00,70.00,-99.94,-99.94,-99.94,475.00,525.00,100.00,5.00,3.75,"
                   "Regression (R),\r\n"
                   " ,500.00,70.00,-99.94,-99.94,-99.94,475.00,525.00,100.00,20.00,3.75,Btone/Bcrit (%),\r\n"
                   // 60.0 s exactly is no short run; a clean tone has no quality words.
                   "Measurement 1\r\n00:01:00.0,500.00,70.00,60.00,8.00,4.00,475.00,525.00,100.00,5.00,3.75,\r\n"),
            std::string::npos)
      << t;

  QTemporaryDir dir;
  const QJsonObject s = TonalitySheet(*r, dir);
  const int first = kCountRow + 8;  // the heading row is r + 7
  EXPECT_EQ(CellAt(s, "G32")["v"].toString(), "Critical Band (Hz)");
  EXPECT_EQ(CellAt(s, "M32")["v"].toString(), "Qual Ind");
  const QString a = QString("A%1").arg(first), d = QString("D%1").arg(first), m = QString("M%1").arg(first);
  EXPECT_EQ(CellAt(s, a.toUtf8())["v"].toString(), "Overall\n00:01:00.0");
  EXPECT_EQ(CellAt(s, d.toUtf8())["v"].toString(), "-99.94");
  EXPECT_EQ(CellAt(s, d.toUtf8())["font"].toString(), "969696");
  EXPECT_EQ(CellAt(s, m.toUtf8())["v"].toString(), " R ");
  const QString k2 = QString("K%1").arg(first + 1), m2 = QString("M%1").arg(first + 1), d2 = QString("D%1").arg(first + 1);
  EXPECT_EQ(CellAt(s, k2.toUtf8())["fill"].toString(), "FF8080");
  EXPECT_EQ(CellAt(s, m2.toUtf8())["v"].toString(), " % ");
  // With a bandwidth flag the sheet keeps the levels (the text writes them missing).
  EXPECT_DOUBLE_EQ(CellAt(s, d2.toUtf8())["v"].toDouble(), 60.0);
  EXPECT_FALSE(s["cells"].toObject().contains(QString("M%1").arg(first + 2)));
  EXPECT_EQ(CellAt(s, "I22")["v"].toString(), "Quality Indicator Legend");
  EXPECT_EQ(CellAt(s, "I29")["v"].toString(), "T = Run Time < 60 secs (yellow alert)");
  // The legend's box is closed on every side, over the empty cells of its range too.
  for (int row = 22; row <= 29; ++row) {
    EXPECT_EQ(CellAt(s, QString("I%1").arg(row).toUtf8())["left"].toString(), "thin") << row;
    EXPECT_EQ(CellAt(s, QString("M%1").arg(row).toUtf8())["right"].toString(), "thin") << row;
  }
  for (const char* column : {"I", "J", "K", "L", "M"}) {
    EXPECT_EQ(CellAt(s, (QString(column) + "22").toUtf8())["top"].toString(), "thin") << column;
    EXPECT_EQ(CellAt(s, (QString(column) + "29").toUtf8())["bottom"].toString(), "thin") << column;
  }
  EXPECT_FALSE(CellAt(s, "K25")["left"].isString());  // inside the box: no line
  EXPECT_EQ(CellAt(s, "B30")["v"].toString(), "\u00B10.75");
}

// The regression range at a tie of its second decimal reads a half away from zero in the text
// and in the sheet, as the tonality window's field shows it.
TEST(FftTonalityExport, RegressionRangeAtATieReadsTheSameInTextAndSheet) {
  auto r = FftRecord();
  SetTones(r->fft, {Tone(5.0f, false)});
  r->fft.SetRegressionRange(1.125f);
  const std::string t = Text(*r);
  EXPECT_NE(t.find("Regression Range,\u00B11.13, x Bcrit\r\n"), std::string::npos) << t;
  QTemporaryDir dir;
  EXPECT_EQ(CellAt(TonalitySheet(*r, dir), "B30")["v"].toString(), "\u00B11.13");
}

TEST(FftTonalityExport, WeightingWindowAndShortRunMarkEveryTone) {
  auto r = FftRecord();
  r->SettingsWord(9) = 1;  // C-weighted spectra
  r->fftWords[0] = 1;      // flat top
  SetFftMeasureDuration(r->fft, 30.0f);
  ToneEntry wide = Tone(5.0f, true);
  wide.criticalBandwidth = 400.0f;  // keeps the flat top's 9.5 Hz below 5 %
  SetTones(r->fft, {wide}, CMeasureFft::kWindowFlatTop);
  SetTones(*AddHistory(*r, 8, kFftStart, 30.0f), {wide}, CMeasureFft::kWindowFlatTop);
  const std::string t = Text(*r);
  EXPECT_NE(t.find(",Weight (C) ,Window (W),Time (T),\r\nMeasurement 1\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find(",Weight (C),Window (W),Time (T),\r\n"), std::string::npos) << t;
  QTemporaryDir dir;
  const QJsonObject s = TonalitySheet(*r, dir);
  EXPECT_EQ(CellAt(s, "B5")["fill"].toString(), "FFFF99");  // the window is highlighted here
  for (const char* row : {"33", "34"}) {
    EXPECT_EQ(CellAt(s, (QByteArray("M") + row).constData())["v"].toString(), " C W T ");
    EXPECT_EQ(CellAt(s, (QByteArray("A") + row).constData())["fill"].toString(), "FFFF99");
    EXPECT_EQ(CellAt(s, (QByteArray("A") + row).constData())["font"].toString(), "FF0000");
  }
}

TEST(FftTonalityExport, NoOverallTonesNoHistoryAndEnginesLeftAlone) {
  auto r = FftRecord();
  SetTones(r->fft, {});
  CMeasureFft* plain = AddHistory(*r, 8, kFftStart);  // an engine that is not ready: analysed privately
  const CTone1996_2* unready = plain->GetTonality();
  SetTones(*AddHistory(*r, 8, kFftStart, 90.0f), {Tone(5.0f, true)});
  QTemporaryDir dir;
  const QJsonObject s = TonalitySheet(*r, dir);
  EXPECT_EQ(CellAt(s, "A32")["v"].toString(), "Measurement 2\n00:01:30.0");  // r + 7, no heading row
  EXPECT_EQ(plain->GetTonality(), unready);
  EXPECT_TRUE(!unready || !unready->IsReady());
  EXPECT_NE(Text(*r).find("\r\nMeasurement 2\r\n00:01:30.0,500.00,"), std::string::npos);

  auto alone = FftRecord();
  SetTones(alone->fft, {Tone(5.0f, true)});
  const CTone1996_2* engine = alone->fft.GetTonality();
  const std::string t = Text(*alone);
  EXPECT_NE(t.find("FFT Record Count    ,0\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("\r\nOverall\r\n00:01:00.0,500.00,70.00,60.00,"), std::string::npos) << t;
  EXPECT_EQ(alone->fft.GetTonality(), engine);
  EXPECT_EQ(engine->m_tones.size(), 1u);
}

}  // namespace
