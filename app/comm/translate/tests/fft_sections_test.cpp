// FFT records through the real libNorvTranslator.so: the measures take the record's span,
// line-count and window settings, so that the tone assessment finds the instrument's tone at
// the frequency the instrument measured it. Expected values from the method's arithmetic on
// the file's known spectrum (a 40 dB floor with one tone line).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "comm/translate/section_convert.h"
#include "comm/translate/tests/translate_test_support.h"
#include "comm/translate/translate_core.h"
#include "fixtures.h"
#include "platform/text.h"
#include "records/levels/level_format.h"
#include "records/record/norv_record.h"
#include "records/tonality/tone_1996_2.h"
#include "translator/api/norv_translator.h"

namespace {

using translate_test::P;

// A 1 kHz span over 400 lines with a 70 dB tone at `line` over a 40 dB floor.
fixtures::FftSetup KiloHertzSpanWithToneAt(int line) {
  fixtures::FftSetup s;
  s.spanCode = 4;
  s.linesCode = 4;
  s.toneLine = line;
  s.toneDb = 70.f;
  s.floorDb = 40.f;
  return s;
}

// The tone of a record's measure as the objective method rates it.
const ToneEntry* OnlyTone(CMeasureFft& m) {
  m.RecreateTonality(CMeasureFft::kStandardIso1996_2);
  m.GetTonality()->Analyze();
  return m.GetTonality()->GetToneCount() == 1 ? &m.GetTonality()->m_tones[0] : nullptr;
}

TEST(FftSections, MeasureTakesTheRecordsSettingsAndItsToneItsFrequency) {
  const double hanning = 10.0 * std::log10(1.5);  // the window's noise bandwidth in lines
  const struct Case {
    const char* name;
    fixtures::FftSetup setup;
    double hzPerLine, bcrit;
    bool assessed;  // effective bandwidth 1.5 lines under 5 % of Bcrit
    double lpn;     // 40 dB on each critical-band line, less the window's bandwidth
  } cases[] = {
      // 5 kHz over 400 lines: 1250 Hz, Bcrit 250 Hz (lines 90-110); 18.75 Hz is 7.5 % of it.
      {"FFT0001", {}, 12.5, 250.0, false, 0},
      // 1 kHz over 400 lines: 250 Hz, Bcrit 100 Hz (lines 80-120, 41 lines).
      {"assessable", KiloHertzSpanWithToneAt(100), 2.5, 100.0, true, 40.0 + 10.0 * std::log10(41.0) - hanning},
  };
  fixtures::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::Measurement m;
    m.identifier = "FFT0001";
    const auto path = dir / "fft.hvbin";
    fixtures::WriteFile(path, fixtures::Container({fixtures::FftDataFile(m, c.setup)}));
    CNorvRecord record;
    ASSERT_TRUE(translate::TranslateRecord(P(path), 1, record));
    EXPECT_EQ(record.fft.bandCode, c.setup.spanCode);
    EXPECT_EQ(record.fft.setting3, c.setup.linesCode);
    EXPECT_EQ(record.fft.GetWindowCode(), CMeasureFft::kWindowHanning);
    EXPECT_FLOAT_EQ(record.fft.GetFrequencyResolution(), float(c.hzPerLine));

    const ToneEntry* t = OnlyTone(record.fft);
    ASSERT_NE(t, nullptr);
    const double hz = 100 * c.hzPerLine;
    EXPECT_FLOAT_EQ(t->frequency, float(hz));
    EXPECT_FLOAT_EQ(t->criticalBandwidth, float(c.bcrit));
    const CTone1996_2& e = *record.fft.GetTonality();
    EXPECT_FLOAT_EQ(e.LineToFrequency(t->criticalBandFirstLine), float(hz - c.bcrit / 2));
    EXPECT_FLOAT_EQ(e.LineToFrequency(t->criticalBandLastLine), float(hz + c.bcrit / 2));
    EXPECT_NEAR(t->toneLevel, 70.0 - hanning, 0.005);  // 68.2 dB: the tone line alone
    EXPECT_EQ(t->toneBandwidthOk, 1);
    EXPECT_EQ(t->analysisBandwidthOk, c.assessed ? 1 : 0);
    if (c.assessed) {
      const double lta = (70.0 - hanning) - c.lpn + 2.0 + std::log10(1.0 + std::pow(hz / 502.0, 2.5));
      EXPECT_NEAR(t->maskingNoiseLevel, c.lpn, 0.005);  // 54.4
      EXPECT_NEAR(t->audibility, lta, 0.005);           // 15.9
      EXPECT_EQ(t->adjustment, 6.0f);
    } else {
      EXPECT_EQ(t->maskingNoiseLevel, kMissingLevel);
      EXPECT_EQ(t->audibility, kMissingLevel);
      EXPECT_EQ(t->adjustment, kMissingLevel);
    }
  }
}

using translate_test::HandSection;

// History items were measured with the record's settings as well, window included.
TEST(FftSections, HistoryItemsTakeTheRecordsSettings) {
  CNorvRecord record;
  CSectionConverter convert(record);
  HandSection measurement;
  measurement.I32(0, NS_MEASUREMENT);
  const int32_t words[4] = {1, 3, 2, 1};  // Flat Top, 2 kHz, 1600 lines, count stop
  for (size_t i = 0; i < 4; ++i) measurement.I32(2852 + 4 * i, words[i]);
  convert.Convert(measurement.b.data(), measurement.b.size());

  std::vector<float> spectrum(16, 1.0f);
  for (int32_t type : {NS_FFT, NS_FFT_ITEM, NS_FFT_ITEM}) {
    HandSection fft;
    fft.I32(0, type);
    fft.I32(40, 16);
    fft.Ptr(44, spectrum.data());
    fft.Ptr(52, spectrum.data());
    convert.Convert(fft.b.data(), fft.b.size());
  }
  ASSERT_EQ(record.fftMeasures.GetSize(), 2);
  for (int64_t i = -1; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto* m = i < 0 ? &record.fft : dynamic_cast<const CMeasureFft*>(record.fftMeasures.GetAt(i));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bandCode, 3);
    EXPECT_EQ(m->setting3, 2);
    EXPECT_EQ(m->GetWindowCode(), CMeasureFft::kWindowFlatTop);
    EXPECT_EQ(m->GetSpectrumLength(), 16);
  }
}

}  // namespace

// A tone near the top of the span: its critical band is cut at the span's end, and the band's
// last line is the span's last line, whose frequency is the span itself (1 kHz over 400 lines:
// 2.5 Hz a line; 975 Hz at line 390, Bcrit 195 Hz, so the band runs from 877.5 Hz to the end).
TEST(FftSections, ACriticalBandCutAtTheSpansEndEndsAtTheSpan) {
  fixtures::TempDir dir;
  fixtures::Measurement m;
  m.identifier = "FFT0001";
  const auto path = dir / "fft.hvbin";
  fixtures::WriteFile(path, fixtures::Container({fixtures::FftDataFile(m, KiloHertzSpanWithToneAt(390))}));
  CNorvRecord record;
  ASSERT_TRUE(translate::TranslateRecord(P(path), 1, record));
  const ToneEntry* t = OnlyTone(record.fft);
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->frequency, 975.f);
  const CTone1996_2& e = *record.fft.GetTonality();
  EXPECT_FLOAT_EQ(e.LineToFrequency(t->criticalBandFirstLine), 877.5f);
  EXPECT_EQ(t->criticalBandLastLine, 400);
  EXPECT_FLOAT_EQ(e.LineToFrequency(t->criticalBandLastLine), 1000.f);
}
