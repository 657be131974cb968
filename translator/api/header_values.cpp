// Header records, bulk item arrays and the id-based value getters.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/heap.h"
#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"
#include "records/measlog/speech_data.h"
#include "translator/api/sections.h"
#include "translator/api/translation.h"

namespace norv::api {

namespace {

// Narrow field offset, wide field offset and size of the ten header texts, in header order.
struct HeaderField {
  size_t narrow, wide, cap;
  int text;
};
constexpr HeaderField kHeaderFields[10] = {
    {4, 980, 16, CNorvRecord::kTextSerial},       {20, 1012, 64, CNorvRecord::kTextUser},
    {84, 1140, 128, CNorvRecord::kTextLocation},  {212, 1396, 128, CNorvRecord::kTextJob},
    {340, 1652, 512, CNorvRecord::kTextNote},     {852, 2676, 16, CNorvRecord::kTextIdentifier},
    {868, 2708, 64, CNorvRecord::kTextDescription}, {932, 2836, 16, CNorvRecord::kTextModel},
    {948, 2868, 16, CNorvRecord::kTextFirmware},  {964, 2900, 16, CNorvRecord::kTextPreamp},
};
constexpr size_t kHeaderBytes = 2932;

// The serial number: the leading decimal digits of the narrow text (0 without any).
int32_t SerialNumber(const char* text) {
  int64_t v = 0;
  for (size_t i = 0; i < 15 && text[i] >= '0' && text[i] <= '9'; ++i) v = std::min<int64_t>(v * 10 + (text[i] - '0'), INT32_MAX);
  return int32_t(v);
}

}  // namespace

bool FillHeaderEx(const CNorvRecord& r, uint8_t* out) {
  std::memset(out, 0, kHeaderBytes);
  const SectionOut o{out, 0, kHeaderBytes};
  for (const HeaderField& f : kHeaderFields) PutTextPair(o, f.narrow, f.wide, f.cap, r.headerTexts[size_t(f.text)]);
  const int32_t serial = SerialNumber(reinterpret_cast<const char*>(out + 4));
  std::memcpy(out, &serial, 4);
  return true;
}

bool FillHeader(const CNorvRecord& r, uint8_t* out) {
  uint8_t ex[kHeaderBytes];
  FillHeaderEx(r, ex);
  std::memcpy(out, ex + 4, 16);
  std::memcpy(out + 16, ex, 4);
  std::memcpy(out + 20, ex + 20, kHeaderBytes - 20);
  return true;
}

bool HeaderText(const CNorvRecord& r, int id, char16_t* buf, int bufLen) {
  if (id < 1001 || id > 1006) return false;
  static constexpr int kFieldOfId[6] = {0, 5, 6, 7, 8, 9};
  if (!buf || bufLen < 1) return true;
  uint8_t ex[kHeaderBytes];
  FillHeaderEx(r, ex);
  const HeaderField& f = kHeaderFields[kFieldOfId[id - 1001]];
  const char* narrow = reinterpret_cast<const char*>(ex + f.narrow);
  std::memset(buf, 0, sizeof(char16_t) * size_t(bufLen));
  const size_t n = std::min(strnlen(narrow, f.cap), size_t(bufLen - 1));
  const std::u16string wide = WideFromNarrow(std::string(narrow, n));
  std::memcpy(buf, wide.data(), 2 * n);
  return true;
}

void BulkCounts(CNorvTranslatorApp& app, uint32_t counts[6]) {
  for (int i = 0; i < 6; ++i) counts[i] = 0;
  if (!app.RecordAnswers()) return;
  const CNorvRecord& r = *app.record;
  counts[0] = uint32_t(r.events.GetSize());
  counts[1] = SampleCount(app);
  counts[2] = uint32_t(r.intervals.GetSize());
  counts[3] = uint32_t(r.measLog.soundRecordings.GetSize());
  counts[4] = uint32_t(r.measLog.voiceAnnotations.GetSize());
  counts[5] = uint32_t(r.measLog.entries.GetSize());
}

int BulkData(CNorvTranslatorApp& app, const uint8_t* request, bool older) {
  if (!request || !app.RecordAnswers()) return 0;
  uint32_t kind;
  uint8_t* items;
  std::memcpy(&kind, request, 4);
  std::memcpy(&items, request + 4, sizeof items);
  if (kind > 5 || !items) return 0;
  CNorvRecord& r = *app.record;
  static constexpr size_t kSize[6] = {1816, 2644, 10148, 28, 32, 32};
  static constexpr size_t kOlderSize[6] = {1816, 488, 10128, 28, 32, 32};
  const size_t size = older ? kOlderSize[kind] : kSize[kind];
  // Item k is the window of its section from byte 4 on.
  auto item = [&](size_t k) { return SectionOut{items + k * size, 4, 4 + size}; };
  const BlockPolicy fresh{false};
  constexpr size_t kSamplesAhead = 8;
  switch (kind) {
    case 0: {
      const uint32_t n = SampleCount(app);
      for (uint32_t k = 0; k < n; ++k) {
        // The items are far apart in a large array: ask early for the lines that a sample
        // writes a few items ahead, so that the stores do not wait on memory one by one.
        if (k + kSamplesAhead < n) {
          const uint8_t* ahead = items + (k + kSamplesAhead) * size;
          for (size_t off : {size_t(0), size_t(32), size_t(1044), size_t(1091), size_t(1812)}) __builtin_prefetch(ahead + off, 1);
        }
        if (!WriteSample(app, k, item(k))) break;
      }
      return n ? 1 : 0;
    }
    case 1: {
      const int n = r.events.GetSize();
      for (int k = 0; k < n; ++k)
        if (auto* ev = dynamic_cast<CEventInfo*>(r.events.GetAt(k))) WriteEvent(r, *ev, item(size_t(k)), fresh);
      return n ? 1 : 0;
    }
    case 2: {
      const int n = r.intervals.GetSize();
      for (int k = 0; k < n; ++k)
        if (auto* in = dynamic_cast<CIntervalInfo*>(r.intervals.GetAt(k))) WriteInterval(*in, item(size_t(k)));
      return n ? 1 : 0;
    }
    case 3: {
      const int n = r.measLog.entries.GetSize();
      for (int k = 0; k < n; ++k)
        if (auto* e = dynamic_cast<CRunRecord*>(r.measLog.entries.GetAt(k))) WriteLogEntry(*e, item(size_t(k)));
      return n ? 1 : 0;
    }
    default: {
      const CAudioArray& list = kind == 4 ? r.measLog.soundRecordings : r.measLog.voiceAnnotations;
      const int n = list.GetSize();
      for (int k = 0; k < n; ++k) {
        CSpeechData* s = list.GetAt(k);
        if (!s) continue;
        const SectionOut out = item(size_t(k));
        WriteRecording(app, *s, out, fresh);
        // The audio block could not be had (memory); audio that could not be read is said by
        // its missing block alone.
        if (s->byteSize > 0 && !out.GetPtr(28) && !s->IsAudioMissing()) return 0;
      }
      return n ? 1 : 0;
    }
  }
}

namespace {

// Fields of the packed values, in the order of their sections: section offset and width.
struct Field {
  uint16_t off, width;
};

// The spectra section without its float at 24 and its narrow labels.
constexpr std::vector<Field> SpectraFields() {
  std::vector<Field> f = {{4, 4}, {8, 4}, {12, 4}, {16, 4}, {20, 4}};
  for (uint16_t k = 0; k < 4; ++k) f.push_back({uint16_t(28 + 48 * k), 48});
  for (uint16_t k = 0; k < 4; ++k) f.push_back({uint16_t(220 + 144 * k), 144});
  for (uint16_t k = 0; k < 8; ++k) f.push_back({uint16_t(900 + 26 * k), 26});
  return f;
}

constexpr std::vector<Field> GeneralFields() {
  std::vector<Field> f = {{4, 4}, {8, 9}};
  for (uint16_t o = 20; o <= 96; o += 4) f.push_back({o, 4});
  f.push_back({100, 4});
  f.push_back({104, 4});
  for (uint16_t k = 0; k < 10; ++k) f.push_back({uint16_t(108 + 33 * k), 33});
  for (uint16_t o = 440; o <= 508; o += 4) f.push_back({o, 4});
  f.push_back({512, 64});
  for (uint16_t o = 576; o <= 600; o += 4) f.push_back({o, 4});
  f.push_back({660, 48});
  f.push_back({716, 8});
  f.push_back({724, 8});
  f.push_back({732, 4});
  f.push_back({736, 48});
  f.push_back({784, 48});
  f.push_back({832, 4});
  f.push_back({836, 4});
  f.push_back({840, 48});
  f.push_back({888, 48});
  f.push_back({936, 16});
  f.push_back({952, 4});
  f.push_back({956, 4});
  f.push_back({960, 4});
  f.push_back({964, 9});
  f.push_back({976, 18});
  f.push_back({994, 18});
  for (uint16_t k = 0; k < 5; ++k) f.push_back({uint16_t(1012 + 96 * k), 96});
  f.push_back({1492, 32});
  f.push_back({1848, 128});
  return f;
}

// The measurement section without its block pointers; the value keeps room for the
// parameters that later instruments add behind the section's fields (zero).
constexpr std::vector<Field> MeasurementFields() {
  std::vector<Field> f = {{4, 8}, {12, 8}};
  for (uint16_t o = 20; o <= 76; o += 4) f.push_back({o, 4});
  for (uint16_t k = 0; k < 3; ++k) f.push_back({uint16_t(80 + 144 * k), 144});
  for (uint16_t k = 0; k < 3; ++k) f.push_back({uint16_t(524 + 144 * k), 144});
  f.push_back({956, 4});
  f.push_back({960, 16});
  for (uint16_t o = 976; o <= 1036; o += 4) f.push_back({o, 4});
  f.push_back({1040, 16});
  f.push_back({1056, 236});
  f.push_back({1292, 32});
  for (uint16_t o = 1324; o <= 1344; o += 4) f.push_back({o, 4});
  f.push_back({1636, 140});
  f.push_back({1776, 440});
  f.push_back({2216, 140});
  f.push_back({2356, 36});
  f.push_back({2392, 96});
  f.push_back({2488, 288});
  f.push_back({2776, 44});
  f.push_back({2820, 32});
  f.push_back({2852, 28});
  f.push_back({2880, 192});
  f.push_back({3528, 32});
  f.push_back({3560, 2952});
  return f;
}

constexpr std::vector<Field> SampleFields() {
  return {{4, 4}, {8, 4}, {12, 4}, {16, 4}, {1816, 4}, {24, 1024}, {1048, 192}, {1240, 576}};
}

constexpr size_t Total(const std::vector<Field>& f) {
  size_t n = 0;
  for (const Field& x : f) n += x.width;
  return n;
}

struct PackedValue {
  int sizeId;
  int32_t size;
  uint32_t section;
  std::vector<Field> (*fields)();
};
constexpr PackedValue kPacked[4] = {
    {1007, 5752, 2, MeasurementFields},
    {1009, 1576, 1, GeneralFields},
    {1011, 996, 0, SpectraFields},
    {1014, 1812, 6, SampleFields},
};

// The packed sizes are fixed by the interface.
static_assert(Total(MeasurementFields()) == 5752);
static_assert(Total(GeneralFields()) == 1576);
static_assert(Total(SpectraFields()) == 996);
static_assert(Total(SampleFields()) == 1812);

const PackedValue* PackedOf(int id) {
  switch (id) {
    case 1008: return &kPacked[0];
    case 1010: return &kPacked[1];
    case 1012: return &kPacked[2];
    case 1015: return &kPacked[3];
    default: return nullptr;
  }
}

// Frees the blocks that a privately fetched section carries.
void ReleaseBlocks(uint32_t section, const SectionOut& s) {
  std::vector<size_t> at;
  if (section == 2)
    for (size_t k = 0; k < 36; ++k) at.push_back(1348 + 8 * k);
  for (size_t off : at) platform::HeapFree(s.GetPtr(off));
}

}  // namespace

int IntValue(CNorvTranslatorApp& app, int id, int* out) {
  if (!out) return 0;
  *out = 0;
  for (const PackedValue& p : kPacked)
    if (p.sizeId == id) {
      *out = p.size;
      return 1;
    }
  if (id == 1013) {
    if (!app.RecordAnswers()) return 0;
    *out = int(SampleCount(app));
    return 1;
  }
  return 0;
}

int BinaryValue(CNorvTranslatorApp& app, int id, uint8_t* buf, int bufLen, uint32_t index) {
  const PackedValue* p = PackedOf(id);
  if (!app.RecordAnswers() || !buf || !p) return 0;
  if (p->section == 6) {
    // A sample that does not exist is not fetched (the walk keeps its place).
    if (index >= SampleCount(app)) return 0;
    app.cursors.sample = index;
  }
  std::vector<uint8_t> section(kSectionExBytes, 0);
  const SectionOut s{section.data(), 0, section.size()};
  const int got = NextSection(app, section.data(), p->section, false);
  ReleaseBlocks(p->section, s);
  if (!got) return 0;
  size_t at = 0;
  const size_t room = size_t(std::max(bufLen, 0));
  for (const Field& f : p->fields()) {
    if (at + f.width > room) continue;  // a field that does not fit takes no room
    std::memcpy(buf + at, section.data() + f.off, f.width);
    at += f.width;
  }
  return 1;
}


}  // namespace norv::api
