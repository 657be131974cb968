// A record as archives older than schema 2000 stored it, written byte by byte in the old
// layout of its record version (1 to 25), for the loaders of every program that reads them.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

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
  bool withLogEntry = false;
  // What an instrument measured, in place of the distinctive patterns above (empty: the
  // patterns): header texts 1-11, settings words 1-15 and result words 1-48 by number (a result
  // word as its raw 32 bits, so f32 or i32 as the word is).
  std::map<int, std::u16string> texts;
  std::map<int, int32_t> settings;
  std::map<int, uint32_t> results;
};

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
      b.i32(1).i32(o.bandBlocks);
      for (int i = 0; i < o.bandBlocks; ++i) {
        for (int k = 0; k < 2000; ++k) b.i32(k == 0 ? 500 + i : 0);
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
  b.append(spectralA.bytes()).append(spectralB.bytes());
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
    b.u8(0).u8(0);  // log: no voice annotations
    if (o.withLogEntry) {
      const char name[] = "RUNRECORD";
      b.u8(1).u8(0).u8(0xFF).u8(0xFF).u8(1).u8(0).u8(9).u8(0).raw(name, 9);
      b.i32(3).i32(132).i32(0).i32(-1).i32(9400).time("20090304040000").i32(0).i32(0);
    } else {
      b.u8(0).u8(0);
    }
    if (v > 9) b.u8(0).u8(0);                // sound recordings
    b.i32(3).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);  // time history, oldest form
    b.u8(0).u8(0).u8(0).u8(0);                // intervals, events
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
    b.i32(8800).append(Pattern(8800, 21));
    b.i32(1804).append(Pattern(1804, 22));
    if (v >= 21) b.i32(301);
  }
  if (v >= 22) {
    b.append(NewDoseEntry(u"NIOSH", 80.5f, 4, 8.5f, 85.5f, 9).bytes());
    b.append(NewDoseEntry(u"IEC", 75.0f, 6, 12.0f, 87.0f, 10).bytes());
  }
  if (v >= 23) {
    b.i32(-5);
    if (v >= 25) {
      b.i32(24);
      for (int i = 0; i < 6; ++i) b.i32(200 + i);
      b.i32(24);
      for (int i = 6; i < 12; ++i) b.i32(200 + i);
    }
  }
  return b;
}

}  // namespace old_record_form
