/*
 * Copies typed values out of the record's byte blocks at fixed offsets and leaves the record
 * unchanged. The indexed reads test the index first and give zero or an empty entry when it is out
 * of range. Band values go through BandValue and ReadAt, while calibration entries are decoded by
 * CalEntryFromBytes. The two counts run over their entries through the public getters.
 */
#include "records/record/record_environment.h"

#include <cstring>

#include "records/record/norv_record.h"

namespace {

// The bytes are copied rather than read through a cast pointer, so the offset needs no alignment.
// A value that does not fit whole in the block comes back zeroed: a float at offset 12 of a
// 12-byte block gives 0.
template <typename T, size_t N>
T ReadAt(const std::array<uint8_t, N>& block, size_t offset) {
  T v{};
  if (offset + sizeof(T) <= N) std::memcpy(&v, block.data() + offset, sizeof(T));
  return v;
}

float BandValue(const auto& block, int band, int bands) {
  // The sign test must come before the conversion to size_t, where a negative band would become a
  // huge offset. Band 2 of 3 reads bytes 8 to 11.
  return band >= 0 && band < bands ? ReadAt<float>(block, 4 * size_t(band)) : 0.0f;
}

}  // namespace

CIntervalInfo::Weather GetRecordWeather(const CNorvRecord& r) {
  static_assert(sizeof(CIntervalInfo::Weather) <= CNorvRecord::kOverallExtraSize, "the summary fits its block");
  CIntervalInfo::Weather w;
  std::memcpy(&w, r.overallExtra.data(), sizeof(w));
  return w;
}

WeatherSummaryBlock GetRecordWindCounters(const CNorvRecord& r) {
  const CIntervalInfo::Weather w = GetRecordWeather(r);
  WeatherSummaryBlock b{};
  // The length comes from the destination, so directionCounters must be at least that long.
  std::memcpy(b.counters, w.directionCounters, sizeof(b.counters));
  return b;
}

PreampSensors GetPreampSensors(const CNorvRecord& r) {
  PreampSensors s;
  s.serial = ReadAt<int32_t>(r.overallBlock, 0);
  s.temperatureMax = ReadAt<float>(r.overallBlock, 4);
  s.temperatureMin = ReadAt<float>(r.overallBlock, 8);
  s.humidityMax = ReadAt<float>(r.overallBlock, 12);
  s.humidityMin = ReadAt<float>(r.overallBlock, 16);
  s.dewPointMax = ReadAt<float>(r.overallBlock, 20);
  s.dewPointMin = ReadAt<float>(r.overallBlock, 24);
  return s;
}

const char16_t* PreampSensorName(const CNorvRecord& r) {
  switch (r.PreampCode()) {
    case 4: case 0x14: case 918: case 5502: return u"918C40";
    case 11: case 0x1B: case 5503: case 6451: return u"KLP5503";
    default: return u"";
  }
}

float GetUnderRangePeak(const CNorvRecord& r, int weighting) { return BandValue(r.blocks12[0], weighting, 3); }
float GetUnderRangeLimit(const CNorvRecord& r, int weighting) { return BandValue(r.blocks12[1], weighting, 3); }
float GetNoiseFloor(const CNorvRecord& r, int range) { return BandValue(r.blocks12[2], range, 3); }
float GetOctaveUnderRange(const CNorvRecord& r, int band) { return BandValue(r.blocks48a[0], band, 12); }
float GetOctaveNoiseFloor(const CNorvRecord& r, int band) { return BandValue(r.blocks48a[1], band, 12); }
float GetThirdOctaveUnderRange(const CNorvRecord& r, int band) { return BandValue(r.blocks144a[0], band, 36); }
float GetThirdOctaveNoiseFloor(const CNorvRecord& r, int band) { return BandValue(r.blocks144a[1], band, 36); }

float GetOverloadLevel(const CNorvRecord& r) {
  float v;
  // The word holds a float's bit pattern, so it is copied; a cast would convert the integer's
  // value instead.
  std::memcpy(&v, &r.overallWords[4], 4);
  return v;
}
int32_t GetRangeIndex(const CNorvRecord& r) { return r.overallWords[5]; }
bool HasUnderRange(const CNorvRecord& r) { return GetRangeIndex(r) >= 0 && GetRangeIndex(r) <= 2; }

CalHistoryEntry GetCalCheckEntry(const CNorvRecord& r, int i) {
  if (i < 0 || i >= kCalCheckEntries) return {};
  // CalEntryFromBytes gets a bare pointer without a length, so the index test above is what keeps
  // the read inside calExtra.
  return CalEntryFromBytes(r.calExtra.data() + size_t(i) * CNorvRecord::kCalHistoryEntrySize);
}

float GetCalCheckReference(const CNorvRecord& r, int i) {
  if (i < 0 || i >= kCalCheckEntries) return 0.0f;
  // The references start after all eleven entries: at 160 bytes each that is byte 1760, so entry 2
  // has its reference at 1768.
  return ReadAt<float>(r.calExtra, kCalCheckEntries * CNorvRecord::kCalHistoryEntrySize + 4 * size_t(i));
}

CalHistoryEntry GetCalHistoryEntry(const CNorvRecord& r, int i) {
  if (i < 0 || i >= kCalHistoryEntries) return {};
  return CalEntryFromBytes(r.calHistory.data() + size_t(i) * CNorvRecord::kCalHistoryEntrySize);
}

static_assert(kCalHistoryEntries == CNorvRecord::kCalHistoryGroups * CNorvRecord::kCalHistoryGroupEntries);
static_assert(sizeof(SpectrumBlock) == CNorvRecord::kCalHistoryEntrySize, "an entry reads as one spectrum block");

SpectrumBlock GetCalCheckSpectrum(const CNorvRecord& r, int i) {
  if (i < 0 || i >= kCalCheckEntries) return {};
  return ReadAt<SpectrumBlock>(r.calExtra, size_t(i) * CNorvRecord::kCalHistoryEntrySize);
}

SpectrumBlock GetCalHistorySpectrum(const CNorvRecord& r, int i) {
  if (i < 0 || i >= kCalHistoryEntries) return {};
  return ReadAt<SpectrumBlock>(r.calHistory, size_t(i) * CNorvRecord::kCalHistoryEntrySize);
}

namespace {
// The getter must accept each index below count. An unset entry is skipped and does not end the
// loop, so entries after a gap still count.
int CountSetEntries(const CNorvRecord& r, int count, CalHistoryEntry (*get)(const CNorvRecord&, int)) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const CalHistoryEntry e = get(r, i);
    if (IsCalEntryValid(&e)) ++n;
  }
  return n;
}
}  // namespace

int CountCalCheckEntries(const CNorvRecord& r) { return CountSetEntries(r, kCalCheckEntries, GetCalCheckEntry); }
int CountCalHistoryEntries(const CNorvRecord& r) { return CountSetEntries(r, kCalHistoryEntries, GetCalHistoryEntry); }
