#include "records/histories/time_history_rec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "hand_bytes.h"
#include "platform/time.h"
#include "records/histories/time_history_samples.h"

namespace {

using handbytes::Bytes;
using handbytes::Load;
using handbytes::Store;

constexpr int64_t kT = 1700000000;  // 2023-11-14 22:13:20 UTC

// A sample of two values and one octave spectrum, filled in the store.
CTimeHistoryRec& Sample(CTimeHistorySamples& store) {
  CTimeHistoryRec& s = store.AddNew(2, 1, 0);
  s.value1 = 11;
  s.value2 = 22;
  s.value3 = 33;
  s.value4 = 0x400;
  s.time = kT;
  s.channels = {60.5f, -99.94f};
  for (int i = 0; i < 12; ++i) s.octaves[i] = static_cast<float>(i);
  return s;
}

Bytes SampleBytes() {
  Bytes b;
  b.I32(1).I32(11).I32(22).I32(33).I32(0x400).Text("20231114221320").F32(60.5f).F32(-99.94f);
  for (int i = 0; i < 12; ++i) b.F32(static_cast<float>(i));
  return b;
}

TEST(TimeHistoryRec, StoresTheLayoutByteForByteAndLoadsItBack) {
  CTimeHistorySamples store;
  CTimeHistoryRec& s = Sample(store);
  EXPECT_EQ(Store([&](CArchive& ar) { s.SerializeSample(ar, 2, 1, 0); }), SampleBytes().b);

  CTimeHistoryRec& loaded = store.AddNew(2, 1, 0);
  uint64_t left = Load(SampleBytes().b, 2000, [&](CArchive& ar) { loaded.SerializeSample(ar, 2, 1, 0); });
  EXPECT_EQ(left, 0u);  // no 144-byte blocks were read for a third count of 0
  EXPECT_EQ(loaded.value1, 11);
  EXPECT_EQ(loaded.value2, 22);
  EXPECT_EQ(loaded.value3, 33);
  EXPECT_EQ(loaded.value4, 0x400);
  EXPECT_EQ(loaded.time, kT);
  const CTimeHistoryRec& first = *store[0];
  EXPECT_EQ(loaded.channels, first.channels);
  EXPECT_EQ(loaded.octaves, first.octaves);
  EXPECT_TRUE(loaded.thirds.empty());
  EXPECT_EQ(loaded.thirds.data(), nullptr);
  EXPECT_EQ(loaded.GetValue(0), 60.5f);
}

TEST(TimeHistoryRec, GetValueOutsideTheChannelsIsZero) {
  CTimeHistorySamples store;
  EXPECT_EQ(store.AddNew(0, 0, 0).GetValue(0), 0.0f);
  CTimeHistoryRec& two = store.AddNew(2, 0, 0);
  two.channels[1] = 3.0f;
  EXPECT_EQ(two.GetValue(1), 3.0f);
  EXPECT_EQ(two.GetValue(2), 0.0f);
  EXPECT_EQ(two.GetValue(-1), 0.0f);
}

// A sample's arrays keep the lengths its store gave them: an archive's counts that differ
// write zeros for values the sample lacks and, loading, skip stored values it has no room for.
TEST(TimeHistoryRec, CountsOtherThanTheSamplesOwnKeepTheLayout) {
  CTimeHistorySamples store;
  CTimeHistoryRec& small = store.AddNew(0, 0, 0);
  auto bytes = Store([&](CArchive& ar) { small.SerializeSample(ar, 3, 0, 1); });
  Bytes expected;
  expected.I32(1).I32(0).I32(0).I32(0).I32(0).Text("19700101000000");
  for (int i = 0; i < 3 + 36; ++i) expected.F32(0.0f);
  EXPECT_EQ(bytes, expected.b);

  CTimeHistoryRec& one = store.AddNew(1, 1, 0);
  one.octaves.assign(12, 9.0f);
  Bytes stored = SampleBytes();  // two channels, one octave spectrum
  stored.I32(77);
  EXPECT_EQ(Load(stored.b, 2000, [&](CArchive& ar) {
              one.SerializeSample(ar, 2, 0, 0);
              EXPECT_EQ(ar.ReadI32(), 0);  // the octave values were not the sample's to read
            }),
            48u);
  EXPECT_EQ(one.channels, std::vector<float>{60.5f});
  EXPECT_EQ(one.octaves, std::vector<float>(12, 0.0f));  // no stored values: zeros
  EXPECT_THROW(one.channels = (std::initializer_list<float>{1.0f, 2.0f}), std::length_error);
  EXPECT_THROW(one.octaves.assign(13, 0.0f), std::length_error);
}

TEST(TimeHistoryRec, LoadsTheOlderForms) {
  // Second word 17: it is value2, and there is no time.
  Bytes noTime;
  noTime.I32(5).I32(17).I32(7).I32(8).F32(1.5f);
  CTimeHistorySamples store;
  CTimeHistoryRec& a = store.AddNew(1, 0, 0);
  EXPECT_EQ(Load(noTime.b, 1, [&](CArchive& ar) { a.SerializeSample(ar, 1, 0, 0); }), 0u);
  EXPECT_EQ(a.value1, 5);
  EXPECT_EQ(a.value2, 17);
  EXPECT_EQ(a.value3, 7);
  EXPECT_EQ(a.value4, 8);
  EXPECT_EQ(a.time, -1);
  EXPECT_EQ(a.GetValue(0), 1.5f);

  // Marker -3: value2 follows and the time is text.
  Bytes textTime;
  textTime.I32(5).I32(-3).I32(17).I32(7).I32(8).Text("20231114221320");
  CTimeHistoryRec& b = store.AddNew(0, 0, 0);
  EXPECT_EQ(Load(textTime.b, 1, [&](CArchive& ar) { b.SerializeSample(ar, 0, 0, 0); }), 0u);
  EXPECT_EQ(b.value2, 17);
  EXPECT_EQ(b.time, kT);

  // Marker -1 written out: no time either.
  Bytes markerNoTime;
  markerNoTime.I32(5).I32(-1).I32(17).I32(7).I32(8);
  CTimeHistoryRec& c = store.AddNew(0, 0, 0);
  EXPECT_EQ(Load(markerNoTime.b, 1, [&](CArchive& ar) { c.SerializeSample(ar, 0, 0, 0); }), 0u);
  EXPECT_EQ(c.time, -1);
}

TEST(TimeHistoryRec, OldRawTimeIsTheWallClockWhateverTheZone) {
  // The raw time of the oldest form counted the instrument's wall-clock seconds: like every
  // record time it is kept as it is, so a view shows the clock the instrument showed.
  const char* saved = std::getenv("TZ");
  std::string savedTz = saved ? saved : "";
  for (const char* zone : {"EST5EDT,M3.2.0,M11.1.0", "Europe/Berlin", "UTC"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (int64_t wall : {int64_t(1700000000), int64_t(1690000000)}) {  // November and July
      Bytes raw;
      raw.I32(1).I32(-2).I32(2).I32(3).I32(4).I64(wall);
      CTimeHistorySamples store;
      CTimeHistoryRec& s = store.AddNew(0, 0, 0);
      Load(raw.b, 1, [&](CArchive& ar) { s.SerializeSample(ar, 0, 0, 0); });
      EXPECT_EQ(s.time, wall) << zone;
    }
  }
  if (saved) setenv("TZ", savedTz.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(TimeHistoryRec, DamagedInputEndsInTheArchiveError) {
  auto bytes = SampleBytes().b;
  bytes.resize(bytes.size() - 2);
  CTimeHistorySamples store;
  CTimeHistoryRec& s = store.AddNew(2, 1, 0);
  EXPECT_THROW(Load(bytes, 2000, [&](CArchive& ar) { s.SerializeSample(ar, 2, 1, 0); }), CArchiveException);
  // Counts no sample can carry are refused before anything is allocated.
  for (auto counts : {std::array<int, 3>{257, 0, 0}, {0, 5, 0}, {0, 0, 5}, {-1, 0, 0}}) {
    try {
      Load(SampleBytes().b, 2000, [&](CArchive& ar) { s.SerializeSample(ar, counts[0], counts[1], counts[2]); });
      ADD_FAILURE() << counts[0] << "," << counts[1] << "," << counts[2];
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::badCount);
    }
  }
}

}  // namespace
