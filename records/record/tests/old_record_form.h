// A record as archives older than schema 2000 stored it, written byte by byte in the old
// layout of its record version (1 to 25), for the loaders of every program that reads them.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "record_archive_fixture.h"

namespace old_record_form {

using record_fixture::Bytes;
using record_fixture::Pattern;
using record_fixture::Text;

struct OldOptions {
  int32_t settings8 = 3;       // stored from old version 14
  int32_t secondWordA = 0;     // second word of the first spectral block
  int32_t secondWordB = 0;     // second word of the second spectral block
  int32_t bandBlocks = 2;      // from old version 11
  // Band statistics an instrument measured (empty: the pattern): one band block per entry, its
  // 100 samples all in the bin the entry names.
  std::vector<int32_t> bandBins;
  bool withLogEntry = false;
  // What an instrument measured, in place of the distinctive patterns above (empty: the
  // patterns): header texts 1-11, settings words 1-15 and result words 1-48 by number (a result
  // word as its raw 32 bits, so f32 or i32 as the word is).
  std::map<int, std::u16string> texts;
  std::map<int, int32_t> settings;
  std::map<int, uint32_t> results;
  // The measurement's parts, each in its whole old form (empty: the writer's empty part): the
  // log (from old version 5), the time history, the intervals and the events arrays; the two
  // spectral result blocks (444 bytes each).
  std::vector<uint8_t> log, timeHistory, intervals, events;
  std::vector<uint8_t> spectralA, spectralB;
  // The calibration history (8800 bytes) and the calibration checks with their standard levels
  // (1804 bytes), from old version 20 (empty: the patterns).
  std::vector<uint8_t> calHistory, calChecks;
  // The twelve overall words of old version 25 (empty: the pattern): overload count and
  // seconds, band overload count and seconds, overload level, range index and six more.
  std::vector<int32_t> overallWords;
};

// A framework object array of the old archives: a 16-bit count, then each element with its
// class named (new-class tag, schema, name) and its body.
inline Bytes OldObjectArray(const char* className, const std::vector<Bytes>& bodies, uint16_t schema = 1) {
  Bytes b;
  b.i16(static_cast<int16_t>(bodies.size()));
  for (const Bytes& body : bodies) {
    b.i16(-1).i16(static_cast<int16_t>(schema)).i16(static_cast<int16_t>(std::strlen(className)));
    b.raw(className, std::strlen(className)).append(body.bytes());
  }
  return b;
}

// A log entry of the old form (version 3: with the sound index and the second value).
inline Bytes OldLogEntry(int32_t kind, int32_t flags, const char* time, int32_t value1, int32_t value2,
                         int32_t voiceIndex = -1, int32_t soundIndex = -1) {
  Bytes b;
  b.i32(3).i32(kind).i32(flags).i32(voiceIndex).i32(value1).time(time).i32(soundIndex).i32(value2);
  return b;
}

// The old log: no voice annotations, the entries as RUNRECORD, and (from old version 10) an
// empty list of sound recordings.
inline Bytes OldLog(const std::vector<Bytes>& entries, bool soundList) {
  Bytes b;
  b.i16(0).append(OldObjectArray("RUNRECORD", entries).bytes());
  if (soundList) b.i16(0);
  return b;
}

// One time-history sample of the old form: its time as text (marker -3), its values as stored.
struct OldSample {
  int32_t value1 = 0, value2 = 0, value3 = 0, value4 = 0;
  const char* time = nullptr;  // null: no time (the value2 word stands in the marker's place)
  std::vector<float> values;   // channels, then octave spectra, then third-octave spectra
};

// The old time-history manager: with the format magic (and the third mask at the end) or the
// oldest form without them.
inline Bytes OldTimeHistory(bool magic, int32_t levels, int32_t octaves, int32_t thirds, uint32_t mask1,
                            uint32_t mask2, uint32_t mask3, const std::vector<OldSample>& samples) {
  Bytes b;
  if (magic) b.i32(123456);
  b.i32(levels).i32(octaves).i32(thirds).i32(0).u32(mask1).u32(mask2).i32(static_cast<int32_t>(samples.size()));
  for (const OldSample& s : samples) {
    b.i32(0).i32(s.value1);  // kind word, first value
    if (s.time)
      b.i32(-3).i32(s.value2);
    else
      b.i32(s.value2);
    b.i32(s.value3).i32(s.value4);
    if (s.time) b.time(s.time);
    for (float v : s.values) b.f32(v);
  }
  if (magic) b.u32(mask3);
  return b;
}

// One event of the old form (marker -3: every word it holds), its spectra and its time history.
struct OldEvent {
  const char* start;
  const char* maxTime;
  int32_t preTrigger = 0;
  float duration = 0, leq = 0, lmax = 0, peak = 0, trigger = 0;
  std::vector<float> octLeq, octLmax, thirdLeq, thirdLmax;  // 12 or 36 each, or empty
  std::vector<std::vector<float>> history;  // rows of the event's time history: key, then values
};

inline Bytes OldEventForm(const OldEvent& e) {
  Bytes b;
  b.i32(-3).i32(1).i32(e.preTrigger).time(e.start).f32(e.duration).f32(e.leq).f32(e.lmax).time(e.maxTime).f32(e.peak);
  for (const std::vector<float>* block : {&e.octLeq, &e.octLmax, &e.thirdLeq, &e.thirdLmax}) {
    b.u8(block->empty() ? 0 : 1);
    for (float v : *block) b.f32(v);
  }
  b.i32(0).i32(0).i32(0).i32(0);        // overloads, band overloads, two words
  b.i32(5).i32(6).f32(e.trigger).i32(2);  // words 5 and 6, trigger level, word 2
  if (e.history.empty()) {
    b.u8(0);
  } else {
    b.u8(1).i32(static_cast<int32_t>(e.history.size())).i32(static_cast<int32_t>(e.history[0].size() - 1));
    for (const std::vector<float>& row : e.history)
      for (float v : row) b.f32(v);
  }
  b.i32(7);
  return b;
}

// One interval of the old form (IntervalInfo of version 8): start, run and pause time, levels.
struct OldInterval {
  int32_t start;  // seconds since 1970 (a 64-bit time in the form)
  float runTime = 0, pauseTime = 0, leq = 0, lmax = 0, lmin = 0, peak = 0;
};

inline Bytes OldIntervalForm(const OldInterval& in) {
  Bytes b;
  b.i32(8).i64(in.start).fill(40, 0);
  b.f32(in.runTime).f32(in.leq).f32(in.lmin).f32(in.lmax).f32(in.peak);
  b.f32(-99.94f).f32(-99.94f).f32(-99.94f).f32(-99.94f);  // LCeq, LAeq, SEA, LAFTM5: not measured
  b.i64(0).i64(0).i64(0).f32(in.pauseTime).i32(0);         // three times, pause, index
  b.i32(140).fill(140, 0).fill(16, 0).fill(960, 0);         // weather, overloads, event counts
  Bytes none;
  none.i32(0).i32(0).i32(0);
  for (int i = 0; i < 108; ++i) none.f32(-99.94f);
  b.append(none.bytes()).append(none.bytes());            // no spectra
  for (int i = 0; i < 6; ++i) b.f32(-99.94f);            // no Ln levels
  b.fill(24, 0);                                          // nor their percentages
  b.f32(-99.94f).f32(-99.94f);                            // impulse Leq pair
  b.i32(0).i32(0);                                        // no value block, no band arrays
  b.f32(-99.94f).f32(-99.94f).fill(8, 0).f32(-1.0f);      // projected TWA, block, value 9
  b.i32(0).i32(0).i32(0);                                 // values 10, 11, no trailing block
  return b;
}

inline uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A 28-byte dose entry of old versions below 22.
inline Bytes OldDoseEntry(const char16_t* name, uint8_t threshold, uint8_t exchange, uint8_t hours, uint8_t level,
                   int32_t word) {
  Bytes b;
  size_t n = std::char_traits<char16_t>::length(name);
  for (size_t i = 0; i < 8; ++i) b.i16(static_cast<int16_t>(i < n ? name[i] : 0));
  b.u8(0xAA).u8(0xAA).u8(threshold).u8(exchange).u8(hours).u8(level).u8(0xBB).u8(0xBB).i32(word);
  return b;
}

// A 40-byte dose entry from old version 22.
inline Bytes NewDoseEntry(const char16_t* name, float threshold, uint8_t exchange, float hours, float level, int32_t word) {
  Bytes b;
  size_t n = std::char_traits<char16_t>::length(name);
  for (size_t i = 0; i < 10; ++i) b.i16(static_cast<int16_t>(i < n ? name[i] : 0));
  b.f32(threshold).u8(exchange).u8(0).u8(0).u8(0).f32(hours).f32(level).i32(word);
  return b;
}

inline Bytes OldRecord(int v, const OldOptions& o = {}) {
  auto text = [&](int n) {
    auto it = o.texts.find(n);
    return it != o.texts.end() ? it->second : Text("h", n);
  };
  auto set = [&](int n, int32_t pattern) {
    auto it = o.settings.find(n);
    return it != o.settings.end() ? it->second : pattern;
  };
  auto res = [&](int n) {
    auto it = o.results.find(n);
    return it != o.results.end() ? static_cast<int32_t>(it->second) : 1000 + n;
  };
  Bytes b;
  for (int i = 1; i <= 6; ++i) b.str(text(i));
  b.i32(v);
  if (v > 8) b.i32(set(15, 115));
  if (v >= 4) b.str(text(8));
  b.i32(set(1, 101)).str(text(9)).i32(set(4, 104)).i32(set(2, 2468)).str(text(10)).i32(set(5, 105)).i32(set(6, 106));
  b.u8(1).u8(2).u8(4).i16(static_cast<int16_t>(set(7, -107))).i32(set(10, 110)).i32(set(11, 111)).i32(set(12, 112));
  if (v >= 6) {
    b.i32(set(13, 113)).i32(set(14, 114)).i32(res(16));
    if (v >= 7) b.i32(res(35));
    b.append(Pattern(16, 3));
    if (v >= 8) b.append(Pattern(236, 2)).i32(res(23)).i32(res(24));
    if (v >= 14) b.append(Pattern(440, 1)).i16(static_cast<int16_t>(o.settings8)).str(text(7));
    b.i32(25200).i32(68400).i32(79200).f32(5.0f).f32(10.0f).i32(res(32)).i32(res(34)).i32(res(40));
    if (v >= 11) {
      for (int w : {39, 33, 43, 44, 45, 46}) b.i32(res(w));
      if (o.bandBins.empty()) {
        b.i32(1).i32(o.bandBlocks);
        for (int i = 0; i < o.bandBlocks; ++i) {
          for (int k = 0; k < 2000; ++k) b.i32(k == 0 ? 500 + i : 0);
        }
      } else {
        b.i32(1).i32(static_cast<int32_t>(o.bandBins.size()));
        for (int32_t bin : o.bandBins)
          for (int k = 0; k < 2000; ++k) b.i32(k == 0 ? 100 : k == bin ? 100 : 0);
      }
      b.i32(1).append(Pattern(32, 9));
    }
  }
  if (v >= 12) b.i32(res(42)).str(text(11)).u8(3);
  b.append(OldDoseEntry(u"OSHA", 80, 5, 8, 90, 7).bytes());
  b.append(OldDoseEntry(u"ABCDEFGH", 85, 3, 4, 85, 8).bytes());  // a name without a zero
  b.time(record_fixture::kStartText).time("20090304060607");
  if (v >= 3)
    b.f32(3600.0f).f32(60.0f);
  else
    b.i32(1800);
  Bytes spectralA, spectralB;
  spectralA.i32(0).i32(o.secondWordA).fill(436, 0);
  spectralB.i32(1).i32(o.secondWordB).fill(436, 0);
  b.append(o.spectralA.empty() ? spectralA.bytes() : o.spectralA);
  b.append(o.spectralB.empty() ? spectralB.bytes() : o.spectralB);
  for (int i = 0; i < 2002; ++i) b.i32(i == 600 ? 100 : 0);
  b.i32(20).i32(21).i32(100);
  if (v > 2) {
    for (int i = 0; i < 6; ++i) b.f32(10.0f + i);
  } else {
    for (int i = 0; i < 6; ++i) b.i32(10 + i);
  }
  for (int w : {1, 2, 3, 11, 12, 13, 6, 7, 8}) b.i32(res(w));
  b.i32(o.results.count(19) ? res(19) : static_cast<int32_t>(FloatBits(78.5f)));  // Leq
  for (int w : {20, 21, 22}) b.i32(res(w));
  b.i32(o.results.count(25) ? res(25) : static_cast<int32_t>(FloatBits(90.5f)));  // SEA
  if (v >= 6) b.i32(res(26));
  b.f32(88.0f).f32(89.0f);
  if (v > 1) b.time("20090304070000").time("19700101000000").time("19700101000000");
  b.i32(set(3, 103));
  if (v >= 5) {
    for (int w : {4, 5, 14, 15, 9, 10}) b.i32(res(w));
    if (!o.log.empty()) {
      b.append(o.log);
    } else {
      b.u8(0).u8(0);  // log: no voice annotations
      if (o.withLogEntry) {
        const char name[] = "RUNRECORD";
        b.u8(1).u8(0).u8(0xFF).u8(0xFF).u8(1).u8(0).u8(9).u8(0).raw(name, 9);
        b.i32(3).i32(132).i32(0).i32(-1).i32(9400).time("20090304040000").i32(0).i32(0);
      } else {
        b.u8(0).u8(0);
      }
      if (v > 9) b.u8(0).u8(0);                // sound recordings
    }
    if (!o.timeHistory.empty())
      b.append(o.timeHistory);
    else
      b.i32(3).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);  // time history, oldest form
    if (!o.intervals.empty())
      b.append(o.intervals);
    else
      b.u8(0).u8(0);
    if (!o.events.empty())
      b.append(o.events);
    else
      b.u8(0).u8(0);
  }
  b.i32(1).i32(900000000).i32(1).i32(2).i32(3).i32(4).i32(5);  // one info entry, its old form
  b.i32(0).i32(0).i32(0);
  if (v >= 15) {
    b.i32(res(47)).i32(res(48)).i32(res(29));
    b.append(Pattern(12, 6)).append(Pattern(12, 7)).append(Pattern(12, 8));
    if (v >= 24) b.append(Pattern(48, 9)).append(Pattern(144, 11)).append(Pattern(48, 10)).append(Pattern(144, 12));
  }
  if (v >= 16)
    for (int i = 1; i <= 10; ++i) b.str(Text("f", i));
  if (v >= 17) b.i32(res(41));
  if (v >= 18) b.i32(res(27)).i32(res(28));
  if (v >= 19) {
    for (int i = 0; i < 4; ++i) b.append(Pattern(48, static_cast<uint8_t>(13 + i)));
    for (int i = 0; i < 4; ++i) b.append(Pattern(144, static_cast<uint8_t>(17 + i)));
    for (int i = 1; i <= 8; ++i) b.str(Text("s", i));
  }
  if (v >= 20) {
    b.i32(140).append(Pattern(140, 23));
    b.i32(304).str(u"t1");
    for (int w : {2, 5, 6, 7, 3, 8, 9}) b.i32(300 + w);
    b.str(u"t2").str(u"t3").i32(310).i32(311).str(u"t4").str(u"t5");
    b.i32(8800);
    b.append(o.calHistory.empty() ? Pattern(8800, 21) : o.calHistory);
    b.i32(1804);
    b.append(o.calChecks.empty() ? Pattern(1804, 22) : o.calChecks);
    if (v >= 21) b.i32(301);
  }
  if (v >= 22) {
    b.append(NewDoseEntry(u"NIOSH", 80.5f, 4, 8.5f, 85.5f, 9).bytes());
    b.append(NewDoseEntry(u"IEC", 75.0f, 6, 12.0f, 87.0f, 10).bytes());
  }
  if (v >= 23) {
    b.i32(-5);
    if (v >= 25) {
      auto word = [&](int i) { return o.overallWords.empty() ? 200 + i : o.overallWords.at(size_t(i)); };
      b.i32(24);
      for (int i = 0; i < 6; ++i) b.i32(word(i));
      b.i32(24);
      for (int i = 6; i < 12; ++i) b.i32(word(i));
    }
  }
  return b;
}

}  // namespace old_record_form
