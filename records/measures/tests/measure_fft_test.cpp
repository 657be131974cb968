#include "records/measures/measure_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "records/levels/level_format.h"
#include "records/tonality/tone_1996_2.h"
#include "records/tests/stored_form.h"

using stored_form::Bytes;

namespace {

// CMeasure's stored form as an FFT measure writes it by default, with the given kind and codes.
Bytes FftBase(int32_t kind, int32_t spanCode = 0, int32_t linesCode = 0) {
  Bytes b;
  b.i32(2).i32(kind).i32(5).i32(0).str(u"FFT").i32(0).i32(0).i32(linesCode).i32(spanCode).i32(0);
  return b;
}

Bytes Header(int32_t lineCount, float average = 0.0f, float maximum = 0.0f) {
  Bytes b;
  b.i32(11).i32(12).i32(13).i32(14).i32(3).i32(1).u32(250).f32(average).f32(maximum).i32(lineCount);
  return b;
}

std::unique_ptr<CMeasureFft> Loaded(const std::vector<uint8_t>& bytes, uint64_t* left = nullptr) {
  auto m = std::make_unique<CMeasureFft>();
  const uint64_t rest = stored_form::LoadObject(*m, bytes);
  if (left) *left = rest;
  return m;
}

TEST(MeasureFft, ConstructionTablesAndResolution) {
  CMeasureFft m;
  EXPECT_EQ(m.kind, 2);
  EXPECT_EQ(m.dataCode, 5);
  EXPECT_EQ(m.flag, 0);
  EXPECT_EQ(m.name, u"FFT");
  EXPECT_EQ(m.GetTonalityStandard(), 1);
  EXPECT_FLOAT_EQ(m.GetToneSeekDelta(), 1.0f);
  EXPECT_FLOAT_EQ(m.GetRegressionRange(), 0.75f);
  EXPECT_EQ(m.GetWindowCode(), 0);
  EXPECT_FALSE(m.IsTonalityBound());
  ASSERT_NE(m.GetTonality(), nullptr);
  EXPECT_FALSE(m.GetTonality()->IsReady());

  EXPECT_FLOAT_EQ(m.GetFrequencyResolution(), 3.125f);  // 20.0 kHz over 6400 lines
  EXPECT_EQ(CMeasureFft::GetSpanHzOfCode(7), 100u);
  EXPECT_EQ(CMeasureFft::GetSpanHzOfCode(8), 0u);
  EXPECT_EQ(CMeasureFft::GetSpanLabelOfCode(2), u"5.0kHz");
  EXPECT_EQ(CMeasureFft::GetLinesOfCode(4), 400u);
  EXPECT_EQ(CMeasureFft::GetLinesOfCode(5), 0u);
  EXPECT_EQ(CMeasureFft::GetLinesLabelOfCode(1), u"3200");
  EXPECT_EQ(CMeasureFft::GetWindowNameOfCode(1), u"Flat Top");
  EXPECT_EQ(CMeasureFft::GetWindowNameOfCode(3), u"");
  EXPECT_EQ(CMeasureFft::GetStopModeNameOfCode(2), u"Timed Stop");
  EXPECT_EQ(CMeasureFft::GetStopModeNameOfCode(-1), u"");

  m.bandCode = 3;   // 2.0 kHz
  m.setting3 = 3;   // 800 lines
  m.SetWindowCode(2);
  EXPECT_FLOAT_EQ(m.GetFrequencyResolution(), 2.5f);
  CString window;
  m.GetCurrentWindowName(window);
  EXPECT_EQ(window, u"Rectangular");
  m.setting3 = 9;  // unknown line-count code: no resolution rather than a division by zero
  EXPECT_EQ(m.GetFrequencyResolution(), 0.0f);
}

TEST(MeasureFft, SpectrumAndOverallValues) {
  CMeasureFft m;
  EXPECT_FLOAT_EQ(m.GetSpectrumValue(0, 0, 0), kMissingLevel);  // no lines
  m.AllocSpectra(0);
  m.AllocSpectra(6402);
  EXPECT_EQ(m.GetAverageSpectrum(), nullptr);
  m.AllocSpectra(4);
  m.Header().lineCount = 4;
  const float avg[] = {100.0f, 0.0f, 1.0f, 1000.0f};
  for (int i = 0; i < 4; ++i) {
    m.AverageSpectrum()[i] = avg[i];
    m.MaxSpectrum()[i] = 2 * avg[i];
  }
  EXPECT_FLOAT_EQ(m.GetSpectrumValue(0, 0, 1), 20.0f);
  EXPECT_FLOAT_EQ(m.GetSpectrumValue(1, 3, 0), 2000.0f);
  EXPECT_FLOAT_EQ(m.GetSpectrumValue(0, 1, 1), kMissingLevel);  // power 0
  EXPECT_FLOAT_EQ(m.GetSpectrumValue(0, 4, 0), kMissingLevel);  // line = line count
  EXPECT_FLOAT_EQ(m.GetSpectrumValue(0, -1, 0), kMissingLevel);
  EXPECT_FLOAT_EQ(m.GetSpectrumValue(0, 2, 2), kMissingLevel);  // unknown form
  EXPECT_FLOAT_EQ(m.GetSpectrumValue(2, 2, 0), kMissingLevel);  // unknown spectrum
  m.Header().lineCount = 6402;
  EXPECT_FLOAT_EQ(m.GetSpectrumValue(0, 0, 0), kMissingLevel);
  m.Header().lineCount = 50;  // a header claiming more lines than are held
  EXPECT_FLOAT_EQ(m.GetSpectrumValue(0, 10, 0), kMissingLevel);

  m.Header().overallAverage = 1000.0f;
  m.Header().overallMax = 0.0f;
  EXPECT_FLOAT_EQ(m.GetOverallAverage(0), 1000.0f);
  EXPECT_FLOAT_EQ(m.GetOverallAverage(1), 30.0f);
  EXPECT_FLOAT_EQ(m.GetOverallMax(1), kMissingLevel);
  EXPECT_FLOAT_EQ(m.GetOverallMax(7), kMissingLevel);
}

TEST(MeasureFft, StoredFormByteForByte) {
  CMeasureFft m;
  m.bandCode = 3;
  m.setting3 = 3;
  m.Header() = FftHeader{{11, 12, 13, 14}, 3, 1, 250, 5.0f, 9.0f, 3};
  m.AllocSpectra(3);
  for (int i = 0; i < 3; ++i) {
    m.AverageSpectrum()[i] = 1.5f + i;
    m.MaxSpectrum()[i] = 10.0f + i;
  }
  m.SetToneSeekDelta(2.0f);
  m.SetRegressionRange(0.5f);
  m.SetWindowCode(1);

  Bytes expected = FftBase(2, 3, 3);
  expected.i32(40).append(Header(3, 5.0f, 9.0f).bytes());
  expected.f32(1.5f).f32(2.5f).f32(3.5f).f32(10.0f).f32(11.0f).f32(12.0f);
  expected.i32(1).f32(2.0f).f32(0.5f).i32(1);
  EXPECT_EQ(stored_form::StoreObject(m), expected.bytes());

  uint64_t left = 1;
  auto back = Loaded(expected.bytes(), &left);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(back->GetHeader().words[3], 14);
  EXPECT_EQ(back->GetHeader().overloadDuration, 250u);
  EXPECT_FLOAT_EQ(back->GetOverallMax(0), 9.0f);
  EXPECT_FLOAT_EQ(back->GetSpectrumValue(1, 2, 0), 12.0f);
  EXPECT_FLOAT_EQ(back->GetToneSeekDelta(), 2.0f);
  EXPECT_FLOAT_EQ(back->GetRegressionRange(), 0.5f);
  EXPECT_EQ(back->GetWindowName(), u"Flat Top");
  EXPECT_EQ(stored_form::StoreObject(*back), expected.bytes());

  stored_form::ExpectEveryTruncationFails(expected.bytes(), [] { return std::make_unique<CMeasureFft>(); });
}

// A measure with tones survives the archive: the rebuilt engine finds the same tones.
TEST(MeasureFft, RoundTripKeepsTheTones) {
  CMeasureFft m;
  m.Header().lineCount = 6401;
  m.AllocSpectra(6401);
  for (int i = 0; i < 6401; ++i) {
    const double level = 40.0 + 0.3 * std::sin(1.7 * i) + (i == 320 ? 30.0 : (i == 319 || i == 321) ? 25.0 : 0.0) +
                         (i == 1000 ? 20.0 : (i == 999 || i == 1001) ? 16.0 : 0.0);
    m.AverageSpectrum()[i] = static_cast<float>(std::pow(10.0, level / 10.0));
    m.MaxSpectrum()[i] = m.AverageSpectrum()[i] * 2.0f;
  }
  m.SetWindowCode(0);
  m.RecreateTonality(1);
  EXPECT_TRUE(m.IsTonalityBound());
  m.GetTonality()->Analyze();
  const std::vector<ToneEntry> tones = m.GetTonality()->m_tones;
  ASSERT_EQ(tones.size(), 2u);

  auto back = Loaded(stored_form::StoreObject(m));
  EXPECT_FALSE(back->IsTonalityBound());  // the engine is not stored
  back->RecreateTonality(back->GetTonalityStandard());
  back->GetTonality()->Analyze();
  const std::vector<ToneEntry>& again = back->GetTonality()->m_tones;
  ASSERT_EQ(again.size(), tones.size());
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(again[i].peakLine, tones[i].peakLine);
    EXPECT_EQ(again[i].toneLevel, tones[i].toneLevel);
    EXPECT_EQ(again[i].maskingNoiseLevel, tones[i].maskingNoiseLevel);
    EXPECT_EQ(again[i].adjustment, tones[i].adjustment);
  }
}

TEST(MeasureFft, LongerHeaderIsSkippedAndLineCountLimitsHold) {
  // A 48-byte header: 8 extra bytes, then the spectra and the settings.
  Bytes longer = FftBase(2);
  longer.i32(48).append(Header(1).bytes()).i32(-1).i32(-1).f32(7.0f).f32(8.0f).i32(1).f32(3.0f).f32(0.6f).i32(2);
  uint64_t left = 1;
  auto m = Loaded(longer.bytes(), &left);
  EXPECT_EQ(left, 0u);
  EXPECT_FLOAT_EQ(m->GetSpectrumValue(0, 0, 0), 7.0f);
  EXPECT_FLOAT_EQ(m->GetSpectrumValue(1, 0, 0), 8.0f);
  EXPECT_EQ(m->GetWindowCode(), 2);

  // 6401 lines load; 6402 lines load no spectra.
  Bytes full = FftBase(2);
  full.i32(40).append(Header(6401).bytes()).fill(2 * 6401 * 4, 0).i32(1).f32(1.0f).f32(0.75f).i32(0);
  auto most = Loaded(full.bytes(), &left);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(most->GetSpectrumLength(), 6401);
  Bytes over = FftBase(2);
  over.i32(40).append(Header(6402).bytes()).i32(1).f32(1.5f).f32(0.5f).i32(0);
  auto none = Loaded(over.bytes(), &left);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(none->GetAverageSpectrum(), nullptr);
  EXPECT_FLOAT_EQ(none->GetSpectrumValue(0, 0, 0), kMissingLevel);
  EXPECT_FLOAT_EQ(none->GetToneSeekDelta(), 1.5f);
  // Stored again it keeps its form (no spectra for such a count).
  EXPECT_EQ(stored_form::StoreObject(*none), over.bytes());

  // A shorter header fills only its first words.
  Bytes shorter = FftBase(2);
  shorter.i32(8).i32(21).i32(22).i32(1).f32(1.0f).f32(0.75f).i32(0);
  auto part = Loaded(shorter.bytes(), &left);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(part->GetHeader().words[1], 22);
  EXPECT_EQ(part->GetLineCount(), 0);

  Bytes negative = FftBase(2);
  negative.i32(-4).append(Header(0).bytes());
  EXPECT_THROW(Loaded(negative.bytes()), CArchiveException);
}

// Kind 1 forms carry no tonality settings: loading keeps the defaults, and storing such a
// measure writes none, so its form reads back whole.
TEST(MeasureFft, KindOneFormHasNoTonalitySettings) {
  Bytes kindOne = FftBase(1);
  kindOne.i32(40).append(Header(0).bytes());
  uint64_t left = 1;
  auto m = Loaded(kindOne.bytes(), &left);
  EXPECT_EQ(left, 0u);
  EXPECT_FLOAT_EQ(m->GetToneSeekDelta(), 1.0f);
  EXPECT_FLOAT_EQ(m->GetRegressionRange(), 0.75f);
  EXPECT_EQ(stored_form::StoreObject(*m), kindOne.bytes());
}

// A header with a line count but no spectra (copied without its blocks) stores zero spectra,
// so the fields after it still read back in place.
TEST(MeasureFft, LineCountWithoutSpectraStoresAReadableForm) {
  CMeasureFft m;
  m.Header().lineCount = 5;
  m.SetWindowCode(2);
  const std::vector<uint8_t> bytes = stored_form::Store([&](CArchive& ar) {
    m.Serialize(ar);
    ar.WriteI32(0x5A5A5A5A);  // whatever the record stores next
  });
  CMeasureFft back;
  int32_t next = 0;
  stored_form::Load(bytes, [&](CArchive& ar) {
    back.Serialize(ar);
    next = ar.ReadI32();
  });
  EXPECT_EQ(next, 0x5A5A5A5A);
  EXPECT_EQ(back.GetWindowCode(), 2);
  EXPECT_FLOAT_EQ(back.GetSpectrumValue(0, 4, 0), 0.0f);
}

// Loading into a measure that held a spectrum: a count without stored spectra drops the old
// one instead of keeping it under the new header.
TEST(MeasureFft, LoadingReplacesAnEarlierSpectrum) {
  CMeasureFft m;
  m.AllocSpectra(10);
  m.Header().lineCount = 10;
  Bytes over = FftBase(2);
  over.i32(40).append(Header(7000).bytes()).i32(1).f32(1.0f).f32(0.75f).i32(0);
  stored_form::LoadObject(m, over.bytes());
  EXPECT_EQ(m.GetAverageSpectrum(), nullptr);
  EXPECT_EQ(m.GetSpectrumLength(), 0);
}

}  // namespace
