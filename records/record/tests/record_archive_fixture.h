// A small record written byte by byte as its stored layout gives it, for every record version
// of schema 2000 and above, with the positions of its item boundaries; and the same record
// filled in memory.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "records/record/norv_record.h"
#include "records/tests/stored_form.h"

namespace record_fixture {

using stored_form::Bytes;

inline std::u16string Text(const char* prefix, int i) {
  std::string s = prefix + std::to_string(i);
  return std::u16string(s.begin(), s.end());
}

struct Layout {
  Bytes bytes;
  std::vector<size_t> boundaries;  // byte offsets between items
  std::map<std::string, size_t> at;  // where some items start
  void Mark() { boundaries.push_back(bytes.size()); }
  void Start(const char* name) { at[name] = bytes.size(); }
};

inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// The distinctive values both forms of the small record carry.
constexpr int64_t kStart = 1236143167;  // 2009-03-04 05:06:07 UTC
constexpr const char* kStartText = "20090304050607";

// The stored parts of a default record (their own layouts are their own tests' concern).
inline std::vector<uint8_t> PartForm(CObject& part) { return stored_form::StoreObject(part); }

// The reverberation-time measure refreshes copies of its header inside its data block when it
// is loaded; a partition that went through the archive once stores the same bytes again.
inline void SettlePartition(CNorvRecord& r) {
  stored_form::LoadObject(r.partition, PartForm(r.partition));
  r.MarkPartitionAveraged();
}

inline Layout SmallRecordLayout(int version, int freeTextCount = 10) {
  CNorvRecord defaults;
  SettlePartition(defaults);
  Layout l;
  Bytes& b = l.bytes;
  b.i32(version).i32(2);
  l.Mark();
  for (int i = 1; i <= 11; ++i) {
    b.str(Text("h", i));
    l.Mark();
  }
  l.Start("freeCount");
  b.i32(freeTextCount);
  l.Mark();
  for (int i = 1; i <= freeTextCount; ++i) {
    b.str(Text("f", i));
    l.Mark();
  }
  b.u8(1).u8(2).u8(3).u8(4);
  l.Mark();
  for (int i = 1; i <= 15; ++i) b.i32(100 + i);
  l.Mark();
  l.Start("percent");
  b.i32(24);
  for (int i = 0; i < 6; ++i) b.f32(11.0f + i);
  l.Mark();
  for (int i = 1; i <= 48; ++i) b.i32(1000 + i);
  l.Mark();
  l.Start("band");
  b.i32(0);  // no band blocks
  l.Mark();
  l.Start("start");
  b.time(kStartText).time("20090304060607").time("19700101000000").time("19700101000001").time("19700101000002");
  l.Mark();
  b.i32(440).append(Pattern(440, 1));
  l.Mark();
  b.i32(236).append(Pattern(236, 2));
  l.Mark();
  b.i32(16).append(Pattern(16, 3));
  l.Mark();
  l.Start("position");
  b.i32(0);  // no position block
  l.Mark();
  l.Start("spectral");
  b.i32(444).append(Pattern(444, 4)).append(Pattern(444, 5));
  l.Mark();
  l.Start("histogram");
  b.i32(8008);
  for (int i = 0; i < 2002; ++i) b.i32(i % 5);
  b.i32(30).i32(31).i32(32);
  l.Mark();
  b.append(PartForm(defaults.timeHistory));
  l.Mark();
  l.Start("log");
  b.i32(1).i32(1).i32(1).i32(0);  // log version; entries array (version, kind 1, none)
  b.i32(1).i32(0).i32(1).i32(0);  // sound recordings, voice annotations: version, none
  l.Mark();
  l.Start("intervals");
  b.i32(1).i32(4).i32(0).i32(1).i32(5).i32(0);  // intervals, events
  l.Mark();
  l.Start("lists");
  b.i32(0).i32(0).i32(0).i32(0);  // info entries and three lists of notes
  l.Mark();
  l.Start("doses");
  b.i32(2);
  b.str(u"OSHA").i32(7).u8(5).f32(80).f32(90).f32(8).f32(85.5f);
  b.str(u"ACGIH").i32(8).u8(3).f32(80).f32(85).f32(8).f32(86.5f);
  l.Mark();
  b.i32(12).append(Pattern(12, 6)).append(Pattern(12, 7)).append(Pattern(12, 8));
  b.i32(48).append(Pattern(48, 9)).append(Pattern(48, 10));
  b.i32(144).append(Pattern(144, 11)).append(Pattern(144, 12));
  b.i32(48);
  for (int i = 0; i < 4; ++i) b.append(Pattern(48, static_cast<uint8_t>(13 + i)));
  b.i32(144);
  for (int i = 0; i < 4; ++i) b.append(Pattern(144, static_cast<uint8_t>(17 + i)));
  l.Mark();
  for (int i = 1; i <= 8; ++i) b.str(Text("s", i));
  l.Mark();
  l.Start("calHistory");
  b.i32(8800).append(Pattern(8800, 21));
  l.Mark();
  b.i32(1804).append(Pattern(1804, 22));
  l.Mark();
  b.i32(24);
  for (int i = 0; i < 6; ++i) b.i32(200 + i);
  b.i32(24);
  for (int i = 6; i < 12; ++i) b.i32(200 + i);
  l.Mark();
  b.i32(140).append(Pattern(140, 23));
  l.Mark();
  for (int i = 1; i <= 11; ++i) b.i32(300 + i);
  for (int i = 1; i <= 5; ++i) b.str(Text("t", i));
  l.Mark();
  for (int i = 1; i <= (version >= 2 ? 21 : 17); ++i) b.i32(400 + i);
  l.Mark();
  std::vector<uint8_t> partition = PartForm(defaults.partition);
  if (version >= 27) {
    b.append(partition);
    l.Mark();
    b.i32(501).i32(502).i32(503).i32(504);
    if (version >= 30) b.i32(505);
    if (version >= 31) b.i32(506).i32(507);
    b.i32(601).i32(602).i32(603);
    if (version >= 28) b.i32(604);
    l.Mark();
    b.append(PartForm(defaults.fft));
    l.Mark();
    b.i32(1).i32(6).i32(0);
    l.Mark();
  } else {
    if (version >= 26) b.i32(501).i32(502).i32(503).i32(504);
    b.append(partition);
    l.Mark();
  }
  if (version >= 29) b.i32(605).i32(606).i32(607);
  if (version >= 32) b.i32(608);
  return l;
}

// The same record as the version-32 layout, filled in memory.
inline void FillSmallRecord(CNorvRecord& r) {
  r.recordType = 2;
  for (int i = 0; i < 11; ++i) r.headerTexts[static_cast<size_t>(i)] = Text("h", i + 1);
  for (int i = 0; i < 10; ++i) r.freeTexts[static_cast<size_t>(i)] = Text("f", i + 1);
  r.fourBytes = {1, 2, 3, 4};
  for (int i = 0; i < 15; ++i) r.settings[static_cast<size_t>(i)] = 101 + i;
  for (int i = 0; i < 6; ++i) r.statPercentages[static_cast<size_t>(i)] = 11.0f + i;
  for (int i = 0; i < 48; ++i) r.resultWords[static_cast<size_t>(i)] = static_cast<uint32_t>(1001 + i);
  r.times = {kStart, kStart + 3600, 0, 1, 2};
  auto copy = [](auto& dst, uint8_t seed) {
    auto p = Pattern(dst.size(), seed);
    std::copy(p.begin(), p.end(), dst.begin());
  };
  copy(r.calBlock, 1);
  copy(r.overallBlock, 2);
  copy(r.furtherWords, 3);
  copy(r.spectralBlocks[0], 4);
  copy(r.spectralBlocks[1], 5);
  for (int i = 0; i < 2002; ++i) r.histogram[static_cast<size_t>(i)] = i % 5;
  r.histogramBase = 30;
  r.histogramWord = 31;
  r.histogramTotal = 32;
  r.doseSets[0] = {u"OSHA", 7, 5, 80, 90, 8};
  r.doseSets[1] = {u"ACGIH", 8, 3, 80, 85, 8};
  r.doseLevels = {85.5f, 86.5f};
  for (int i = 0; i < 3; ++i) copy(r.blocks12[static_cast<size_t>(i)], static_cast<uint8_t>(6 + i));
  copy(r.blocks48a[0], 9);
  copy(r.blocks48a[1], 10);
  copy(r.blocks144a[0], 11);
  copy(r.blocks144a[1], 12);
  for (int i = 0; i < 4; ++i) copy(r.blocks48b[static_cast<size_t>(i)], static_cast<uint8_t>(13 + i));
  for (int i = 0; i < 4; ++i) copy(r.blocks144b[static_cast<size_t>(i)], static_cast<uint8_t>(17 + i));
  for (int i = 0; i < 8; ++i) r.settingsTexts[static_cast<size_t>(i)] = Text("s", i + 1);
  copy(r.calHistory, 21);
  copy(r.calExtra, 22);
  for (int i = 0; i < 12; ++i) r.overallWords[static_cast<size_t>(i)] = 200 + i;
  copy(r.overallExtra, 23);
  for (int i = 0; i < 11; ++i) r.headerWords[static_cast<size_t>(i)] = 301 + i;
  for (int i = 0; i < 5; ++i) r.headerTexts2[static_cast<size_t>(i)] = Text("t", i + 1);
  for (int i = 0; i < 21; ++i) r.rt60Words[static_cast<size_t>(i)] = 401 + i;
  r.fftWords = {501, 502, 503, 504, 505, 506, 507};
  r.tailWords = {601, 602, 603, 604, 605, 606, 607, 608};
  SettlePartition(r);
}

}  // namespace record_fixture
