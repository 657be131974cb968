// FFT records saved before their measures carried the record's FFT settings: their measures
// hold span and line codes 0/0 and window 0, and take the record's settings on loading, so the
// tone assessment works on the record's real line spacing.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "records/measures/measure_fft.h"
#include "records/record/norv_record.h"
#include "records/tonality/tone_1996_2.h"
#include "records/tests/stored_form.h"

namespace {

struct Codes {
  int span, lines, window;
};

void SetCodes(CMeasureFft& m, Codes c) {
  m.bandCode = c.span;
  m.setting3 = c.lines;
  m.SetWindowCode(c.window);
}

// A record of the type and FFT words given, its own measure and two history measures with the
// codes given (the old program left all three at 0/0/0).
std::unique_ptr<CNorvRecord> Saved(int32_t type, std::array<int32_t, 3> words, Codes own, Codes second) {
  auto r = std::make_unique<CNorvRecord>();
  r->recordType = type;
  r->fftWords = {words[0], words[1], words[2], 1, 1, 0, 0};
  SetCodes(r->fft, own);
  auto* first = new CMeasureFft;
  SetCodes(*first, own);
  r->fftMeasures.Add(first);
  auto* other = new CMeasureFft;
  SetCodes(*other, second);
  r->fftMeasures.Add(other);
  return r;
}

std::unique_ptr<CNorvRecord> Reloaded(CNorvRecord& r) {
  auto back = std::make_unique<CNorvRecord>();
  stored_form::LoadObject(*back, stored_form::StoreObject(r));
  return back;
}

void ExpectCodes(const CMeasureFft* m, Codes want) {
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->bandCode, want.span);
  EXPECT_EQ(m->setting3, want.lines);
  EXPECT_EQ(m->GetWindowCode(), want.window);
}

const CMeasureFft* Item(const CNorvRecord& r, int i) { return dynamic_cast<const CMeasureFft*>(r.fftMeasures.GetAt(i)); }

TEST(FftSettingsArchive, OldMeasuresTakeTheRecordsSettingsOnLoading) {
  const Codes zero{0, 0, 0};
  const struct Case {
    const char* name;
    int32_t type;
    std::array<int32_t, 3> words;  // window, span, lines
    Codes own, second;             // as saved
    Codes ownLoaded, secondLoaded;
  } cases[] = {
      // 1 kHz over 400 lines, Flat Top: every 0/0 measure takes them, one with codes keeps its own.
      {"old FFT record", CNorvRecord::kFft, {1, 4, 4}, zero, {2, 3, 2}, {4, 4, 1}, {2, 3, 2}},
      {"span word only", CNorvRecord::kFft, {0, 2, 0}, zero, zero, {2, 0, 0}, {2, 0, 0}},
      // Records that have nothing to give, or are no FFT records, load as saved.
      {"20 kHz over 6400 lines", CNorvRecord::kFft, {2, 0, 0}, zero, zero, zero, zero},
      {"sound-level record", CNorvRecord::kSoundLevel, {1, 4, 4}, zero, zero, zero, zero},
      {"words that are no codes", CNorvRecord::kFft, {1, 9, 4}, zero, zero, zero, zero},
      // An unknown window word leaves the measures' window as it was.
      {"unknown window", CNorvRecord::kFft, {7, 4, 4}, zero, zero, {4, 4, 0}, {4, 4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto saved = Saved(c.type, c.words, c.own, c.second);
    auto back = Reloaded(*saved);
    ExpectCodes(&back->fft, c.ownLoaded);
    ExpectCodes(Item(*back, 0), c.ownLoaded);
    ExpectCodes(Item(*back, 1), c.secondLoaded);
    // From then on the stored form is stable.
    const auto once = stored_form::StoreObject(*back);
    EXPECT_TRUE(stored_form::StoreObject(*Reloaded(*back)) == once);
  }
}

// The point of it: a tone on line 100 of a 1 kHz, 400-line record is at 250 Hz, not at the
// 312.5 Hz that 20 kHz over 6400 lines would make of it.
TEST(FftSettingsArchive, ReloadedOldRecordAssessesItsToneAtTheRightFrequency) {
  auto saved = Saved(CNorvRecord::kFft, {0, 4, 4}, {0, 0, 0}, {0, 0, 0});
  saved->fft.Header().lineCount = 401;
  saved->fft.AllocSpectra(401);
  for (int k = 0; k < 401; ++k) saved->fft.AverageSpectrum()[k] = saved->fft.MaxSpectrum()[k] = 1e4f;
  saved->fft.AverageSpectrum()[100] = 1e7f;
  auto back = Reloaded(*saved);
  back->fft.RecreateTonality(CMeasureFft::kStandardIso1996_2);
  back->fft.GetTonality()->Analyze();
  ASSERT_EQ(back->fft.GetTonality()->GetToneCount(), 1);
  EXPECT_FLOAT_EQ(back->fft.GetTonality()->m_tones[0].frequency, 250.0f);
  EXPECT_FLOAT_EQ(back->fft.GetTonality()->m_tones[0].criticalBandwidth, 100.0f);
}

}  // namespace
