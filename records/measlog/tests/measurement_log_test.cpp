// The measurement log: entry numbering, its archive exchange in both schema families, and the
// recordings that move between archive and side file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "records/measlog/measurement_log.h"
#include "records/tests/stored_form.h"

namespace {

using stored_form::Bytes;

// An entry's code is split in two: the low byte is the kind and the bits above it are the flags,
// so 0x1210 gives kind 16 and flags 0x1200. Kinds 16 and 32 each advance a counter of their own,
// voice and sound; the time sync entry belongs to neither and carries -1 in both indexes.
TEST(MeasLog, EntriesTakeKindFlagsAndIndexesFromTheCode) {
  CMeasLog log;
  log.AddLogEntry(0x1210, 100, 1, 2);    // voice annotation
  log.AddLogEntry(0x0081, 101, 0, 70000);  // time sync keeps the low 16 bits
  log.AddLogEntry(0x0020, 102, 0, 0);    // sound
  log.AddLogEntry(0x0010, 103, 0, 0);    // second voice annotation
  log.AddLogEntry(0x0284, 104, 9400, 0);  // calibration change
  ASSERT_EQ(log.entries.GetSize(), 5);
  EXPECT_EQ(log.GetEntry(0)->kind, 16);
  EXPECT_EQ(log.GetEntry(0)->flags, 0x1200);
  EXPECT_EQ(log.GetEntry(0)->voiceIndex, 0);
  EXPECT_EQ(log.GetEntry(0)->soundIndex, -1);
  // 70000 - 65536 = 4464 is what remains in 16 bits.
  EXPECT_EQ(log.GetEntry(1)->value2, 4464);
  EXPECT_EQ(log.GetEntry(1)->voiceIndex, -1);
  EXPECT_EQ(log.GetEntry(1)->soundIndex, -1);
  EXPECT_EQ(log.GetEntry(2)->soundIndex, 0);
  EXPECT_EQ(log.GetEntry(3)->voiceIndex, 1);
  EXPECT_EQ(log.GetEntry(4)->kind, 132);
  EXPECT_EQ(log.GetEntry(4)->flags, 0x200);
  EXPECT_EQ(log.CountLogEntriesOfKind32(), 1);
  EXPECT_EQ(CMeasLog().CountLogEntriesOfKind32(), 0);
}

// Consecutive values from a chosen start make each recording recognisable, so reading back the
// wrong one fails the comparison.
std::vector<int16_t> Samples(int n, int16_t start) {
  std::vector<int16_t> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(start + i);
  return s;
}

TEST(MeasLog, RoundTripCarriesRecordingsAndContinuesTheNumbering) {
  CAudioSideFile side;
  CMeasLog log;
  for (int i = 0; i < 3; ++i) {
    auto s = Samples(10, static_cast<int16_t>(100 * i));
    log.AddRecording(side, 10, 12000, 20, s.data(), i, 1.0f, 0, 16, 1);
    log.AddLogEntry(0x20, 1000 + i, 0, 0);
  }
  auto v = Samples(4, -7);
  log.AddTypedRecording(side, 4, 9, 8000, 8, v.data(), 16, 1);
  auto bytes = stored_form::Store([&](CArchive& ar) { log.SerializeWithSideFile(ar, side); });

  // A second, empty side file shows that the samples travel in the archive: offsets into the first
  // one would find nothing here.
  CAudioSideFile side2;
  CMeasLog loaded;
  EXPECT_EQ(stored_form::Load(bytes, [&](CArchive& ar) { loaded.SerializeWithSideFile(ar, side2); }), 0u);
  ASSERT_EQ(loaded.soundRecordings.GetSize(), 3);
  ASSERT_EQ(loaded.voiceAnnotations.GetSize(), 1);
  EXPECT_EQ(loaded.entries.GetSize(), 3);
  EXPECT_EQ(loaded.lastSoundIndex, 2);
  // No entry of kind 16 was logged, yet the index is 0: it follows the one voice annotation, so
  // the next voice entry below gets 1.
  EXPECT_EQ(loaded.lastVoiceIndex, 0);
  CSpeechData* second = loaded.soundRecordings[1];
  EXPECT_EQ(second->itemNumber, 1);
  EXPECT_EQ(second->sampleRate, 12000);
  ASSERT_EQ(second->LoadSamples(side2), 1);
  std::vector<int16_t> back(10);
  std::memcpy(back.data(), second->samples->data(), 20);
  // Recording 1 was filled from 100 * 1, so it must give back 100 to 109, unscaled.
  EXPECT_EQ(back, Samples(10, 100));
  second->FreeSamples();
  loaded.AddLogEntry(0x20, 5000, 0, 0);
  EXPECT_EQ(loaded.GetEntry(3)->soundIndex, 3);
  loaded.AddLogEntry(0x10, 5001, 0, 0);
  EXPECT_EQ(loaded.GetEntry(4)->voiceIndex, 1);
}

// Before schema 2000 the log holds the voice annotations first, then the entries as a tagged
// array, then the sound list only when the record says so.
Bytes OldLog(bool withSoundList) {
  Bytes b;
  b.u8(0).u8(0);  // no voice annotations (framework count 0)
  b.u8(1).u8(0);  // one entry
  const char name[] = "RUNRECORD";
  // Class record: the tag FF FF for a class met for the first time, schema 1, name length 9, then
  // the name without its terminating zero.
  b.u8(0xFF).u8(0xFF).u8(1).u8(0).u8(9).u8(0).raw(name, 9);
  // The second number, 32, is the entry's kind and the last, 7, its value2.
  b.i32(3).i32(32).i32(0).i32(-1).i32(5).time("20050607080910").i32(0).i32(7);
  if (withSoundList) b.u8(0).u8(0);
  return b;
}

TEST(MeasLog, OldSchemaLogReadsVoiceEntriesThenSoundsWhenPresent) {
  for (bool withSounds : {false, true}) {
    SCOPED_TRACE(withSounds);
    CAudioSideFile side;
    CMeasLog log;
    // Must be set before loading: the log's own bytes carry no sign of whether a sound list
    // follows.
    log.hasSoundList = withSounds ? 1 : 0;
    EXPECT_EQ(stored_form::Load(OldLog(withSounds).bytes(), [&](CArchive& ar) { log.SerializeWithSideFile(ar, side); },
                                1),
              0u);
    ASSERT_EQ(log.entries.GetSize(), 1);
    EXPECT_EQ(log.GetEntry(0)->kind, 32);
    EXPECT_EQ(log.GetEntry(0)->value2, 7);
    // The entry read is a sound entry, but with no sound recording loaded the index stays at -1.
    EXPECT_EQ(log.lastSoundIndex, -1);
  }
}

TEST(MeasLog, EveryTruncationFails) {
  CAudioSideFile side;
  CMeasLog log;
  auto s = Samples(6, 1);
  log.AddRecording(side, 6, 12000, 12, s.data(), 0, 1.0f, 0, 16, 1);
  log.AddLogEntry(0x20, 1, 0, 0);
  auto bytes = stored_form::Store([&](CArchive& ar) { log.SerializeWithSideFile(ar, side); });
  // Tries each length from no bytes to one byte short. Side file and log are new in each pass, so
  // nothing left by a failed load can affect the next.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    CAudioSideFile side2;
    CMeasLog loaded;
    EXPECT_THROW(stored_form::Load(cut, [&](CArchive& ar) { loaded.SerializeWithSideFile(ar, side2); }),
                 CArchiveException)
        << n;
  }
}

}  // namespace
