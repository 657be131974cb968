/*
 * Stores and loads one measurement interval, converts its older layout, and gives typed access to
 * values kept in raw blocks. Serialize writes the current form, in which blocks carry stored
 * lengths, and loads through LoadCurrent or LoadOld depending on the schema. IntervalInfo uses the
 * same LoadOld with its own blockC and trailing buffer. The loaders copy block bytes unchanged,
 * and the accessors at the end interpret them at fixed positions. The sel member is not stored, so
 * each load ends with ComputeSel.
 */
#include "records/histories/interval_info.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "records/levels/level_format.h"
#include "records/levels/spectrum_set.h"
#include "records/histories/time_history_rec.h"

static_assert(std::endian::native == std::endian::little, "stored blocks are little-endian");

IMPLEMENT_SERIAL(CIntervalInfo, CObject, VERSIONABLE_SCHEMA | 2000)
IMPLEMENT_SERIAL(IntervalInfo, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

// Gives the array's memory as bytes, so whole blocks are stored in native byte order; this is why
// the build insists on little-endian.
template <class A>
uint8_t* BytesOf(A& a) {
  return reinterpret_cast<uint8_t*>(a.data());
}
template <class A>
constexpr size_t SizeOf(const A& a) {
  return a.size() * sizeof(a[0]);
}

// Reads `stored` bytes into a fixed block: at most the block's size (the rest stays zero);
// the excess is skipped, never written past the block.
void ReadInto(CArchive& ar, uint8_t* block, size_t size, uint32_t stored) {
  std::memset(block, 0, size);
  // For a 16-byte block, 20 stored bytes mean 16 read and 4 skipped, while 8 stored bytes leave
  // the last 8 zero. Either way the archive ends up just past the stored bytes.
  const size_t take = std::min<size_t>(stored, size);
  ar.ReadExact(block, take);
  ar.Skip(stored - take);
}

// A group of blocks that share one stored length.
void StoreGroup(CArchive& ar, std::initializer_list<std::pair<const uint8_t*, size_t>> blocks) {
  // One length, taken from the first block, stands for the whole group. Blocks grouped together
  // must therefore have equal sizes, or the reader loses its place.
  ar.WriteI32(static_cast<int32_t>(blocks.begin()->second));
  for (const auto& [p, n] : blocks) ar.Write(p, n);
}

void LoadGroup(CArchive& ar, std::initializer_list<std::pair<uint8_t*, size_t>> blocks) {
  // The length applies to each block, so every unit of it needs blocks.size() bytes in the
  // archive: a length of 100 for two blocks needs 200.
  const uint32_t length =
      ar.CheckCount(ar.ReadI32(), blocks.size(), CArchive::kMaxElements, "interval block byte");
  for (const auto& [p, n] : blocks) ReadInto(ar, p, n, length);
}

// The raw value block: count N then N values; kept at its fixed 2000 values.
void LoadValueBlock(CArchive& ar, std::vector<uint32_t>& block) {
  const int32_t count = ar.ReadI32();
  if (count <= 0) {
    block.clear();
    return;
  }
  const uint32_t n = ar.CheckCount(count, 4, CArchive::kMaxElements, "interval value");
  // The vector gets its full size before reading, so a short block is padded with zeros. A count
  // of 1500 leaves 500 zeros; a count of 2500 fills all 2000 and skips the other 500 values, which
  // is 2000 bytes.
  block.assign(CIntervalInfo::kValueCount, 0);
  const size_t take = std::min<size_t>(n, CIntervalInfo::kValueCount);
  ar.ReadExact(block.data(), take * 4);
  ar.Skip(static_cast<uint64_t>(n - take) * 4);
}

// One length serves all the arrays, which follow each other in the archive, so each value counted
// needs 4 bytes per array. The arrays are emptied first, so a zero length leaves none from an
// earlier load.
void LoadBandArrays(CArchive& ar, CIntervalInfo& iv) {
  iv.spectrumLength = ar.ReadI32();
  for (auto& a : iv.bandArrays) a.clear();
  if (iv.spectrumLength == 0) return;
  const uint32_t n = ar.CheckCount(iv.spectrumLength, 4 * CIntervalInfo::kBandArrays, CArchive::kMaxElements,
                                   "interval band value");
  for (auto& a : iv.bandArrays) {
    a.resize(n);
    ar.ReadF32Array(a.data(), n);
  }
}

}  // namespace

CIntervalInfo::CIntervalInfo(IntervalInfo& old) : CIntervalInfo(std::move(old.values)) {
  // The older object reads blockC into its own buffer, not into values, so it has to be copied
  // separately. The older buffer must hold at least as many bytes as this one. The trailing bytes
  // are not carried over.
  std::memcpy(blockC.data(), old.blockC.data(), blockC.size());
  analyserWord = 0;
  rta = CMeasureRta();
}

// Needs leq and duration to be set already. A missing leq, or a duration of zero or less, gives
// kMissingLevel instead of taking the level of a non-positive number.
void CIntervalInfo::ComputeSel() {
  sel = IsLevelPresent(leq) && duration > 0.0f ? PowerToLevel(duration) + leq : kMissingLevel;
}

void CIntervalInfo::Serialize(CArchive& ar) {
  if (ar.IsLoading()) {
    if (ar.GetObjectSchema() >= kArchiveSchema2000)
      LoadCurrent(ar);
    else
      LoadOld(ar, 2000, blockC.data(), blockC.size(), nullptr);
    ComputeSel();
    return;
  }
  ar.WriteI32(kVersion);
  for (int64_t t : {startTime, time2, time3, time4, time5}) ar.WriteI64(t);
  if (HasValueBlock()) {
    // Always the block's fixed size, whatever the vector was resized to.
    std::vector<uint32_t> fixed(valueBlock);
    // Works on a copy, so storing does not alter the record.
    fixed.resize(kValueCount, 0);
    ar.WriteI32(static_cast<int32_t>(kValueCount));
    ar.Write(fixed.data(), kValueCount * 4);
  } else {
    ar.WriteI32(0);
  }
  // Every band array is written at spectrumLength values so the form reads back in step.
  const int32_t length = std::max(spectrumLength, 0);
  // A negative spectrumLength is written as 0. Otherwise arrays are padded or cut to fit: at
  // length 12, an array of 10 values gets two zeros.
  ar.WriteI32(length);
  if (length != 0) {
    for (const auto& a : bandArrays) {
      std::vector<float> fixed(a);
      fixed.resize(static_cast<size_t>(length), 0.0f);
      ar.WriteF32Array(fixed.data(), fixed.size());
    }
  }
  ar.WriteI32(index);
  // value2 comes before value1 here and in both loaders; putting them in numeric order in one
  // place would swap the two values.
  for (float v : {duration, leq, value2, value1, value3, value4, value5, value6, value7}) ar.WriteF32(v);
  ar.WriteU32(value8);
  ar.WriteF32(value9);
  ar.WriteI32(value10);
  ar.WriteI32(value11);
  StoreGroup(ar, {{BytesOf(blockA1), SizeOf(blockA1)}, {BytesOf(blockA2), SizeOf(blockA2)}});
  StoreGroup(ar, {{BytesOf(blockB), SizeOf(blockB)}});
  StoreGroup(ar, {{blockC.data(), blockC.size()}});
  StoreGroup(ar, {{blockD1.data(), blockD1.size()}, {blockD2.data(), blockD2.size()}});
  StoreGroup(ar, {{blockE.data(), blockE.size()}});
  StoreGroup(ar, {{BytesOf(blockF), SizeOf(blockF)}});
  StoreGroup(ar, {{octaveSet.data(), octaveSet.size()}, {thirdSet.data(), thirdSet.size()}});
  StoreGroup(ar, {{blockG.data(), blockG.size()}});
  // These last two items are written unconditionally, but LoadCurrent reads them only from version
  // 8 on, so kVersion must not be below 8.
  ar.WriteI32(analyserWord);
  rta.Serialize(ar);
}

void CIntervalInfo::LoadCurrent(CArchive& ar) {
  const int32_t version = ar.ReadI32();
  startTime = ar.ReadI64();
  time2 = ar.ReadI64();
  time3 = ar.ReadI64();
  time4 = ar.ReadI64();
  time5 = ar.ReadI64();
  LoadValueBlock(ar, valueBlock);
  LoadBandArrays(ar, *this);
  index = ar.ReadI32();
  for (float* v : {&duration, &leq, &value2, &value1, &value3, &value4, &value5, &value6, &value7}) *v = ar.ReadF32();
  value8 = ar.ReadU32();
  value9 = ar.ReadF32();
  value10 = ar.ReadI32();
  value11 = ar.ReadI32();
  LoadGroup(ar, {{BytesOf(blockA1), SizeOf(blockA1)}, {BytesOf(blockA2), SizeOf(blockA2)}});
  LoadGroup(ar, {{BytesOf(blockB), SizeOf(blockB)}});
  LoadGroup(ar, {{blockC.data(), blockC.size()}});
  LoadGroup(ar, {{blockD1.data(), blockD1.size()}, {blockD2.data(), blockD2.size()}});
  LoadGroup(ar, {{blockE.data(), blockE.size()}});
  LoadGroup(ar, {{BytesOf(blockF), SizeOf(blockF)}});
  LoadGroup(ar, {{octaveSet.data(), octaveSet.size()}, {thirdSet.data(), thirdSet.size()}});
  LoadGroup(ar, {{blockG.data(), blockG.size()}});
  if (version >= 8) {
    analyserWord = ar.ReadI32();
    rta.Serialize(ar);
  }
}

// The first word is a start time if it exceeds the threshold, and otherwise a version followed by
// a 64-bit start time. With a threshold of 2000, a first word of 1000000000 is the start time and
// the version stays 0, while 7 means version 7. Most blocks have no stored length here, so
// changing an array's size would shift everything read after it.
void CIntervalInfo::LoadOld(CArchive& ar, int64_t startTimeThreshold, uint8_t* blockCTarget, size_t blockCSize,
                            std::vector<uint8_t>* trailing) {
  const int32_t first = ar.ReadI32();
  int32_t version = 0;
  if (first > startTimeThreshold) {
    startTime = first;
  } else {
    version = first;
    startTime = ar.ReadI64();
  }
  ar.ReadExact(blockG.data(), blockG.size());
  for (float* v : {&duration, &leq, &value2, &value1, &value3, &value4, &value5, &value6, &value7}) *v = ar.ReadF32();
  time3 = ar.ReadI64();
  time4 = ar.ReadI64();
  time5 = ar.ReadI64();
  value8 = ar.ReadU32();
  // Present from version 3 on; for lower versions index keeps the value it had.
  if (version > 2) index = ar.ReadI32();
  constexpr size_t kOldBlockE = 104;
  // blockE comes in three forms: version 0 has 236 bytes ahead of it that are skipped, versions
  // below 7 hold a fixed 104 bytes, and from 7 on its length is stored in front. ReadInto fits
  // each of them to the current block size.
  if (version == 0) {
    ar.Skip(236);
    ReadInto(ar, blockE.data(), blockE.size(), kOldBlockE);
  } else if (version < 7) {
    ReadInto(ar, blockE.data(), blockE.size(), kOldBlockE);
  } else {
    ReadInto(ar, blockE.data(), blockE.size(),
             ar.CheckCount(ar.ReadI32(), 1, CArchive::kMaxElements, "interval block byte"));
  }
  ar.ReadExact(BytesOf(blockF), SizeOf(blockF));
  // The caller supplies the destination and its size, because the size decides how many bytes the
  // archive gives up here.
  ar.ReadExact(blockCTarget, blockCSize);
  ar.ReadExact(octaveSet.data(), octaveSet.size());
  ar.ReadExact(thirdSet.data(), thirdSet.size());
  ar.ReadExact(BytesOf(blockA1), SizeOf(blockA1));
  ar.ReadExact(BytesOf(blockA2), SizeOf(blockA2));
  ar.ReadExact(BytesOf(blockB), SizeOf(blockB));
  LoadValueBlock(ar, valueBlock);
  // Archives below version 4 have no band arrays and not even a length for them, so nothing may be
  // read and the arrays are emptied by hand.
  if (version < 4) {
    spectrumLength = 0;
    for (auto& a : bandArrays) a.clear();
  } else {
    LoadBandArrays(ar, *this);
  }
  if (version > 4) {
    ar.ReadExact(blockD1.data(), blockD1.size());
    ar.ReadExact(blockD2.data(), blockD2.size());
    value9 = ar.ReadF32();
  }
  if (version >= 6) {
    value10 = ar.ReadI32();
    value11 = ar.ReadI32();
  }
  // Read only for a caller that passes a buffer; CIntervalInfo passes null and stops before this
  // part. At most kTrailingMax bytes are kept and the rest is skipped, so the archive position
  // stays right.
  if (trailing && version >= 8) {
    const uint32_t n = ar.CheckCount(ar.ReadI32(), 1, CArchive::kMaxElements, "interval trailing byte");
    trailing->assign(std::min<size_t>(n, IntervalInfo::kTrailingMax), 0);
    ar.ReadExact(trailing->data(), trailing->size());
    ar.Skip(n - trailing->size());
  }
}

void IntervalInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    throw CArchiveException(CArchiveException::generic, "the older interval layout is only read");
  // The higher threshold changes how the first word is read: 150000 counts as a version here, but
  // would be a start time under the 2000 used by CIntervalInfo.
  values.LoadOld(ar, 200000, blockC.data(), blockC.size(), &trailing);
  values.ComputeSel();
}

namespace {

// Reinterprets the bits and does not convert the number: the word 0x42A00000 gives 80.0.
float BitsOf(int32_t word) { return std::bit_cast<float>(word); }

// Copies the bytes out, so the offset need not be aligned for T. A value that would run past the
// end of the block comes back as zero.
template <class T, size_t N>
T ReadAt(const std::array<uint8_t, N>& block, size_t offset) {
  T v{};
  if (offset + sizeof(T) <= N) std::memcpy(&v, block.data() + offset, sizeof(T));
  return v;
}

}  // namespace

// value8 is loaded and stored as an unsigned word, but its bits are those of a float.
float CIntervalInfo::PauseTime() const { return std::bit_cast<float>(value8); }
float CIntervalInfo::ImpulseLeq() const { return BitsOf(blockB[0]); }
float CIntervalInfo::ImpulsePairedLeq() const { return BitsOf(blockB[1]); }
// The six levels lie in blockA1 and their percentages at the same positions in blockA2. An index
// outside 0 to 5 gives kMissingLevel here and 0 from LnPercent.
float CIntervalInfo::Ln(int i) const { return i >= 0 && i < 6 ? BitsOf(blockA1[size_t(i)]) : kMissingLevel; }
float CIntervalInfo::LnPercent(int i) const { return i >= 0 && i < 6 ? BitsOf(blockA2[size_t(i)]) : 0.0f; }
float CIntervalInfo::ProjectedTwa(int set) const {
  return set == 0 || set == 1 ? ReadAt<float>(blockD1, 4 * size_t(set)) : kMissingLevel;
}
// blockC begins with five 8-byte pairs, each a 32-bit count followed by a float duration. Pair 2
// has its count at byte 16 and its duration at byte 20.
int32_t CIntervalInfo::EventCount(int pair) const {
  return pair >= 0 && pair < 5 ? ReadAt<int32_t>(blockC, 8 * size_t(pair)) : 0;
}
float CIntervalInfo::EventDuration(int pair) const {
  return pair >= 0 && pair < 5 ? ReadAt<float>(blockC, 8 * size_t(pair) + 4) : 0.0f;
}
// blockG holds 4-byte fields in sequence: whole degrees as integers at bytes 0 and 8, the minutes
// as floats at 4 and 12, and the altitude at 16.
int32_t CIntervalInfo::LatitudeDegrees() const { return ReadAt<int32_t>(blockG, 0); }
float CIntervalInfo::LatitudeMinutes() const { return ReadAt<float>(blockG, 4); }
int32_t CIntervalInfo::LongitudeDegrees() const { return ReadAt<int32_t>(blockG, 8); }
float CIntervalInfo::LongitudeMinutes() const { return ReadAt<float>(blockG, 12); }
float CIntervalInfo::Altitude() const { return ReadAt<float>(blockG, 16); }

// Weather is filled straight from the start of blockE, so the order and types of its members are
// part of the stored format.
CIntervalInfo::Weather CIntervalInfo::GetWeather() const {
  static_assert(sizeof(Weather) <= sizeof(blockE), "the weather summary fits its block");
  Weather w;
  std::memcpy(&w, blockE.data(), sizeof(w));
  return w;
}

float CIntervalInfo::OverloadDuration() const { return BitsOf(blockF[1]); }
float CIntervalInfo::ObaOverloadDuration() const { return BitsOf(blockF[3]); }

float CIntervalInfo::OctaveValue(int spectrum, int band) const { return OctaveSetValue(octaveSet.data(), spectrum, band); }
float CIntervalInfo::ThirdOctaveValue(int spectrum, int band) const {
  return ThirdOctaveSetValue(thirdSet.data(), spectrum, band);
}

// Returns null for a bad index or an empty array. The pointer refers to the record's own storage
// and becomes invalid when that array is resized or the record is loaded again. After a load each
// non-empty array has spectrumLength values.
const float* CIntervalInfo::SpectralLn(int i) const {
  if (i < 0 || i >= kBandArrays || bandArrays[size_t(i)].empty()) return nullptr;
  return bandArrays[size_t(i)].data();
}
