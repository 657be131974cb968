#include "translator/api/sections.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/heap.h"
#include "records/histories/channel_table.h"
#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"
#include "records/levels/level_format.h"
#include "records/instrument/runeset.h"
#include "records/measlog/speech_data.h"

namespace norv::api {

// The narrow field holds the instrument's own bytes, which the wide field is made from again:
// the Western page alone has no byte for the five symbols the instruments add at its holes
// (delta, ohm, <=, >=, ~=), and a marker or label named with one would reach every view as "?".
// Every character of that page keeps its byte (the two sets agree on them); what neither set
// holds stays as the page gives it.
std::string NarrowText(const CString& text) {
  std::string s;
  s.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'\0') break;
    const uint8_t b = CharToInstrument(c);
    s.push_back(b != kInstrumentUnmappedByte || c == u'?' ? char(b) : platform::ToCp1252(std::u16string_view(&c, 1)).front());
  }
  return s;
}

std::u16string WideFromNarrow(const std::string& narrow) {
  std::u16string w;
  w.reserve(narrow.size());
  for (unsigned char b : narrow) w.push_back(CharFromInstrument(b));
  return w;
}

void PutTextPair(const SectionOut& out, size_t narrowOff, size_t wideOff, size_t cap, const CString& text) {
  std::string n = NarrowText(text);
  if (n.size() > cap - 1) n.resize(cap - 1);
  out.Text(narrowOff, cap, n);
  out.WText(wideOff, cap, WideFromNarrow(n));
}

namespace {

float ResultF(const CNorvRecord& r, int n) { return r.ResultF(n); }

// Bands of the record's RT-60 data by its bandwidth word: 12 octave, 36 third-octave, else 0.
uint32_t Rt60BandCount(const CNorvRecord& r) {
  const int32_t code = r.rt60Words[8];
  return code == 1 ? 12 : code == 2 ? 36 : 0;
}

// A heap block of n bytes in the pointer field at off (null when the allocation fails).
uint8_t* AllocBlock(const SectionOut& out, size_t off, size_t n, BlockPolicy heap) {
  if (!out.Fits(off, sizeof(void*))) return nullptr;
  if (heap.replace) {
    if (void* old = out.GetPtr(off)) platform::HeapFree(old);
  }
  auto* p = static_cast<uint8_t*>(platform::HeapAllocZero(n));
  out.Ptr(off, p);
  return p;
}

bool Contains(const CString& text, std::u16string_view what) { return text.find(what) != CString::npos; }

// Channels whose values the instrument stores as energies: broadband levels and band spectra.
const std::array<uint32_t, 3>& EnergyMasks() {
  static const std::array<uint32_t, 3> masks = [] {
    std::array<uint32_t, 3> m{};
    for (const TimeHistoryChannel& c : TimeHistoryChannelTable)
      if (c.kind != kChannelAuxiliary && c.maskWord >= 1 && c.maskWord <= 3) m[c.maskWord - 1] |= c.bit;
    return m;
  }();
  return masks;
}

// One sample as the section lays it out, from either source.
struct SampleView {
  int32_t time = 0, flag = 0, value1 = 0, value2 = 0, last = 0;
  bool valuesPresent = false;
  const float* channels = nullptr;
  size_t channelCount = 0;
  const float* octaves = nullptr;
  size_t octaveValues = 0;
  const float* thirds = nullptr;
  size_t thirdValues = 0;
};

void PutSample(const SampleView& s, const SectionOut& out) {
  out.U32(0, NS_TIME_HISTORY);
  out.I32(4, s.time);
  out.I32(8, s.flag);
  out.I32(12, s.value1);
  out.I32(16, s.value2);
  if (!s.valuesPresent) {
    out.I32(1816, 0);
    return;
  }
  out.Floats(24, s.channels, std::min<size_t>(s.channelCount, 256));
  out.Floats(1048, s.octaves, std::min<size_t>(s.octaveValues, 4 * 12));
  out.Floats(1240, s.thirds, std::min<size_t>(s.thirdValues, 4 * 36));
  out.I32(1816, s.last);
}

}  // namespace

void WriteSpectra(const CNorvRecord& r, const SectionOut& out, bool older) {
  out.U32(0, NS_SPECTRA);
  if (older) {
    out.I32(24, r.SettingsWord(8));
  } else {
    for (int i = 0; i < 4; ++i) out.F32(4 + 4 * size_t(i), ResultF(r, 1 + i));
    out.I32(20, r.SettingsWord(8));
    out.F32(24, ResultF(r, 5));
  }
  for (size_t k = 0; k < 4; ++k) {
    out.Bytes(28 + 48 * k, r.blocks48b[k].data(), 48);
    out.Bytes(220 + 144 * k, r.blocks144b[k].data(), 144);
  }
  for (size_t k = 0; k < 8; ++k) PutTextPair(out, 796 + 13 * k, 900 + 26 * k, 13, r.settingsTexts[k]);
}

void WriteGeneral(const CNorvRecord& r, const SectionOut& out) {
  out.U32(0, NS_GENERAL);
  out.I32(4, r.SettingsWord(2));
  PutTextPair(out, 8, 976, 9, r.doseSets[0].name);
  for (int n = 17; n <= 29; ++n) out.F32(20 + 4 * size_t(n - 17), ResultF(r, n));
  for (size_t i = 0; i < 6; ++i) out.F32(72 + 4 * i, r.statPercentages[i]);
  out.I32(96, r.FlagWord());
  // Instruments of the later generation carry the free texts.
  const CString& model = r.ModelText();
  const float firmware = r.FirmwareVersion();
  if (Contains(model, u"Q47") || (Contains(model, u"Vyx") && firmware >= 1.0f)) {
    out.I32(100, r.doseSets[0].word);
    out.I32(104, r.doseSets[1].word);
    for (size_t k = 0; k < 10; ++k) PutTextPair(out, 108 + 33 * k, 1976 + 66 * k, 33, r.freeTexts[k]);
  }
  out.I32(440, r.ResultI(36));
  out.I32(444, r.ResultI(37));
  out.I32(448, r.ResultI(38));
  out.F32(452, ResultF(r, 30));
  out.F32(456, ResultF(r, 31));
  out.I32(460, r.SettingsWord(3));
  out.I32(464, r.SettingsWord(4));
  out.I32(468, r.SettingsWord(5));
  out.I32(472, r.SettingsWord(8));
  out.F32(476, r.doseLevels[0]);
  out.F32(480, r.doseLevels[1]);
  const RecordDoseSet& a = r.doseSets[0];
  const RecordDoseSet& b = r.doseSets[1];
  out.I32(484, a.exchangeCode);
  out.F32(488, a.criterionLevel);
  out.F32(492, a.threshold);
  out.F32(496, a.criterionHours);
  out.I32(500, b.exchangeCode);
  out.F32(504, b.criterionLevel);
  out.F32(508, b.threshold);
  PutTextPair(out, 512, 1848, 64, r.headerTexts[CNorvRecord::kTextDescription]);
  out.F32(576, b.criterionHours);
  out.I32(580, r.recordType);
  for (size_t i = 0; i < 4; ++i) out.I32(584 + 4 * i, r.rt60Words[i]);
  out.I32(600, r.SettingsWord(6));
  // The time history's layout: each sample section is sized by it, and a record that keeps
  // the masks can show its channels again after an archive round trip.
  const CTimeHistoryManager& th = r.timeHistory;
  out.U32(NORV_GENERAL_TH_MASK1, th.mask1);
  out.U32(NORV_GENERAL_TH_MASK2, th.mask2);
  out.U32(NORV_GENERAL_TH_MASK3, th.mask3);
  out.I32(NORV_GENERAL_TH_LEVELS, th.levelCount);
  out.I32(NORV_GENERAL_TH_OCTAVES, th.octaveCount);
  out.I32(NORV_GENERAL_TH_THIRDS, th.thirdOctaveCount);
  out.I32(NORV_GENERAL_TH_EXTRA, th.extraValue);
  for (size_t i = 0; i < 3; ++i) out.I64(NORV_GENERAL_LEVEL_TIMES + 8 * i, r.times[2 + i]);
  // The room-acoustics settings behind the first four (method, trigger, counts); word 9, the
  // bandwidth, comes as the measurement section's band count and word 13 as the RT-60
  // section's sample period.
  for (size_t i = 4; i < 15; ++i)
    if (i != 8 && i != 12) out.I32(NORV_GENERAL_RT60_WORD5 + 4 * (i - 4), r.rt60Words[i]);
  // The room-acoustics measurement's counts, which the program's RT-60 views show.
  const CMeasureRt60::Counts counts = r.Rt60().GetCounts();
  out.I32(NORV_GENERAL_RT60_DECAYS_PER_POSITION, counts.decaysPerPosition);
  out.I32(NORV_GENERAL_RT60_ENSEMBLE, counts.ensemble);
  out.I32(NORV_GENERAL_RT60_POSITIONS, counts.positions);
  static constexpr size_t kSetupTexts[5] = {660, 736, 784, 840, 888};
  for (size_t k = 0; k < 5; ++k) PutTextPair(out, kSetupTexts[k], 1012 + 96 * k, 48, r.headerTexts2[k]);
  out.I64(716, r.times[0]);
  out.I64(724, r.times[1]);
  out.I32(732, r.SettingsWord(12));
  out.I32(832, r.SettingsWord(14));
  out.I32(836, r.bandBlockFlag);
  PutTextPair(out, 936, 1492, 16, r.headerTexts[CNorvRecord::kTextHeader11]);
  out.I32(952, r.SettingsWord(9));
  out.I32(956, r.SettingsWord(10));
  out.I32(960, r.SettingsWord(11));
  PutTextPair(out, 964, 994, 9, b.name);
  // The room-acoustics bandwidth and sample-period codes as the settings hold them, past the
  // section's listed bytes (the older walk's section ends before them): the measurement and
  // RT-60 sections give them only as a band count and a period, which a record not measured
  // in room acoustics has none of, so its settings were saved as bandwidth 0 and period -1.
  out.I32(NORV_GENERAL_RT60_BANDWIDTH, r.rt60Words[8]);
  out.I32(NORV_GENERAL_RT60_PERIOD_CODE, r.rt60Words[12]);
}

void WriteMeasurement(const CNorvRecord& r, const SectionOut& out, BlockPolicy heap) {
  out.U32(0, NS_MEASUREMENT);
  out.I64(4, r.times[0]);
  out.I64(12, r.times[1]);
  for (int n = 1; n <= 15; ++n) out.I32(20 + 4 * size_t(n - 1), r.SettingsWord(n));
  if (r.FlagWord() & 2)
    for (size_t k = 0; k < 3; ++k) out.Bytes(80 + 144 * k, r.spectralBlocks[0].data() + 12 + 144 * k, 144);
  if (r.FlagWord() & 1)
    for (size_t k = 0; k < 3; ++k) out.Bytes(524 + 144 * k, r.spectralBlocks[1].data() + 12 + 144 * k, 144);
  out.I32(956, r.bandBlockCount);
  PutTextPair(out, 960, 3528, 16, r.PreampName());
  for (size_t i = 0; i < 12; ++i) out.I32(976 + 4 * i, r.overallWords[i]);
  out.I32(1024, r.bandBlockFlag);
  out.Bytes(1028, r.fourBytes.data(), 4);
  if (Contains(r.ModelText(), u"Vyx") || (r.FlagWord() & 0x40)) {
    out.F32(1032, r.doseLevels[0]);
    out.F32(1036, r.doseLevels[1]);
  }
  out.Bytes(1040, r.furtherWords.data(), 16);
  out.Bytes(1056, r.overallBlock.data(), 236);
  CNorvRecord::PositionBlock position{};
  if (r.positionBlock) position = *r.positionBlock;
  out.Bytes(1292, position.data(), position.size());
  // Four levels of the selected dose set; the record stores two sets, any other index has
  // none.
  const int set = r.SettingsWord(7);
  for (size_t i = 0; i < 4; ++i) {
    float level = kMissingLevel;
    if (set >= 0 && set < int(r.blocks48a.size())) {
      float energy;
      std::memcpy(&energy, r.blocks48a[size_t(set)].data() + 4 * i, 4);
      level = PowerToLevel(energy);
    }
    out.F32(1324 + 4 * i, level);
  }
  const int blocks = std::clamp(r.bandBlockCount, 0, CNorvRecord::kBandBlockSlots);
  const bool anyBlock = r.bandBlocks[0] != nullptr;
  out.U32(1340, anyBlock ? uint32_t(blocks) : 0);
  out.U32(1344, CNorvRecord::kBandBlockValues);
  if (anyBlock) {
    for (int k = 0; k < blocks; ++k) {
      uint8_t* p = AllocBlock(out, 1348 + 8 * size_t(k), 8000, heap);
      if (p && r.bandBlocks[size_t(k)]) std::memcpy(p, r.bandBlocks[size_t(k)]->data(), 8000);
    }
  }
  out.WText(1636, 70, r.headerTexts[CNorvRecord::kTextIdentifier]);
  out.Bytes(1776, r.calBlock.data(), 440);
  out.Bytes(2216, r.overallExtra.data(), 140);
  for (size_t k = 0; k < 3; ++k) out.Bytes(2356 + 12 * k, r.blocks12[k].data(), 12);
  for (size_t k = 0; k < 2; ++k) out.Bytes(2392 + 48 * k, r.blocks48a[k].data(), 48);
  for (size_t k = 0; k < 2; ++k) out.Bytes(2488 + 144 * k, r.blocks144a[k].data(), 144);
  for (size_t i = 0; i < r.headerWords.size(); ++i) out.I32(2776 + 4 * i, r.headerWords[i]);
  for (size_t i = 0; i < r.tailWords.size(); ++i) out.I32(2820 + 4 * i, r.tailWords[i]);
  for (size_t i = 0; i < r.fftWords.size(); ++i) out.I32(2852 + 4 * i, r.fftWords[i]);
  for (size_t i = 0; i < r.resultWords.size(); ++i) out.U32(2880 + 4 * i, r.resultWords[i]);
  // Room acoustics, behind every other field: the band count, the measured rows of the
  // receiving room's value table (the ensemble average) and the decays taken at each of the
  // 100 positions.
  const CMeasureRt60& m = r.Rt60();
  // Every record carries the settings' bandwidth word; only an RT-60 record has bands here.
  out.U32(3560, r.recordType == CNorvRecord::kRt60 ? Rt60BandCount(r) : 0);
  for (size_t k = 0; k < std::size(CMeasureRt60::kMeasuredRows); ++k)
    for (int band = 0; band < CMeasureRt60::kMaxBands; ++band)
      out.F32(3564 + 144 * k + 4 * size_t(band), m.Cell(CMeasureRt60::kMeasuredRows[k], band));
  std::array<uint8_t, CMeasureRt60::kPositions> positions{};
  for (unsigned p = 0; p < positions.size(); ++p) positions[p] = uint8_t(m.GetPositionDecayCount(p));
  out.Bytes(5148, positions.data(), positions.size());
}

void WriteHistogram(const CNorvRecord& r, const SectionOut& out) {
  out.U32(0, NS_RAW_8008);
  out.Bytes(4, r.histogram.data(), 8008);
  out.I32(8012, r.histogramBase);
  out.I32(8016, r.histogramWord);
  out.I32(8020, r.histogramTotal);
}

void WriteLogEntry(const CRunRecord& e, const SectionOut& out) {
  out.U32(0, NS_LOG_ENTRY);
  out.I32(4, e.kind);
  out.I32(8, e.flags);
  out.I64(12, e.time);
  // The members in their order; the voice and the sound index share one place (an entry
  // points at one recording at most, its kind tells which list).
  out.I32(20, e.kind == kLogSound ? e.soundIndex : e.kind == kLogVoiceAnnotation ? e.voiceIndex : -1);
  out.I32(24, e.value1);
  out.I32(28, e.value2);
}

void WriteRecording(CNorvTranslatorApp& app, CSpeechData& s, const SectionOut& out, BlockPolicy heap) {
  out.I32(4, s.sampleCount);
  out.I32(8, s.type);
  out.I32(12, s.sampleRate);
  out.I32(16, s.bitsPerSample);
  out.I32(20, s.channels);
  const int32_t n = std::max(s.byteSize, 0);
  out.I32(24, n);
  if (!out.Fits(28, sizeof(void*))) return;
  if (heap.replace) {
    if (void* old = out.GetPtr(28)) platform::HeapFree(old);
  }
  out.Ptr(28, nullptr);
  if (n == 0) return;
  auto* block = static_cast<uint8_t*>(platform::HeapAllocZero(size_t(n)));
  if (!block) return;
  out.Ptr(28, block);
  const bool held = s.samples.has_value();
  bool read = !s.IsAudioMissing();
  if (!held) read = (app.sourceIsArchive ? s.LoadSamples(app.record->audioSide) : s.ReadFromDataFile(&app.dataFile)) != 0;
  if (read && s.samples && !s.samples->empty()) {
    std::memcpy(block, s.samples->data(), std::min(size_t(n), s.samples->size()));
  } else {
    // Samples that could not be read are no audio, not silence: the caller keeps the
    // description and says the recording is missing.
    platform::HeapFree(block);
    out.Ptr(28, nullptr);
  }
  if (!held) s.FreeSamples();  // read for this copy only: the record stays small
}

uint32_t SampleCount(const CNorvTranslatorApp& app) {
  if (!app.record) return 0;
  if (app.sourceIsArchive) return uint32_t(std::max(app.record->timeHistory.samples.GetSize(), 0));
  return app.hasTimeHistory ? app.timeHistory.itemCount : 0;
}

namespace {

// The run of container samples that holds sample k, read when it is not the one read last.
// Samples are read in runs at their place in the stretch, whatever else moved the file; a
// stretch whose item size differs from what the masks give is read one sample at a time.
const TimeHistoryItems* SampleRun(CNorvTranslatorApp& app, uint32_t k) {
  constexpr uint32_t kRunSamples = 512;
  const TimeHistoryStretch& th = app.timeHistory;
  const CTimeHistoryManager& m = app.record->timeHistory;
  const uint32_t masks[3] = {m.mask1, m.mask2, m.mask3};
  TimeHistoryItems& run = app.sampleRun;
  if (k >= app.sampleRunFirst && k - app.sampleRunFirst < run.count && std::equal(masks, masks + 3, run.layout.masks))
    return &run;
  run.count = 0;
  app.dataFile.Seek(th.firstItemPosition + uint64_t(k) * th.itemSize);
  const bool whole = BulkItemBytes(th.blockVersion, th.headSize, masks) == th.itemSize;
  const uint32_t want = whole ? std::min(kRunSamples, th.itemCount - k) : 1;
  if (ReadBulkItems(app.dataFile, th.blockVersion, th.headSize, masks, EnergyMasks().data(), want, &run) == 0) return nullptr;
  app.sampleRunFirst = k;
  return &run;
}

}  // namespace

bool WriteSample(CNorvTranslatorApp& app, uint32_t k, const SectionOut& out) {
  if (k >= SampleCount(app)) return false;
  SampleView v;
  if (app.sourceIsArchive) {
    const CTimeHistoryRec* s = app.record->timeHistory.samples.GetAt(int(k));
    if (!s) return false;
    v.time = int32_t(s->time);
    v.flag = s->value4;
    v.value1 = s->value1;
    v.value2 = s->value2;
    v.last = s->value3;
    v.valuesPresent = !s->IsLogEntry();
    v.channels = s->channels.data();
    v.channelCount = s->channels.size();
    v.octaves = s->octaves.data();
    v.octaveValues = s->octaves.size();
    v.thirds = s->thirds.data();
    v.thirdValues = s->thirds.size();
    PutSample(v, out);
    return true;
  }
  const TimeHistoryItems* run = SampleRun(app, k);
  if (!run) return false;
  const uint32_t i = k - app.sampleRunFirst;
  const int32_t* head = run->Head(i);
  v.time = head[0];
  v.flag = head[1];
  v.value1 = head[2];
  v.value2 = head[3];
  v.valuesPresent = run->HasValues(i);
  PutSample(v, out);
  if (!v.valuesPresent) return true;
  const TimeHistoryLayout& l = run->layout;
  const float* values = run->Values(i);
  const size_t n = l.values;
  auto take = [&](size_t from, size_t count) { return from >= n ? size_t(0) : std::min(count, n - from); };
  out.Floats(24, values, std::min<size_t>(take(0, l.singlesBefore), 256));
  out.Floats(1048, values + l.singlesBefore, take(l.singlesBefore, std::min<size_t>(l.octaveValues, 48)));
  const size_t thirdsAt = l.singlesBefore + l.octaveValues;
  out.Floats(1240, values + std::min(thirdsAt, n), take(thirdsAt, std::min<size_t>(l.thirdValues, 144)));
  const size_t afterAt = thirdsAt + l.thirdValues;
  if (l.singlesBefore < 256)
    out.Floats(24 + 4 * size_t(l.singlesBefore), values + std::min(afterAt, n),
               std::min<size_t>(take(afterAt, l.singlesAfter), 256 - l.singlesBefore));
  return true;
}

void WriteInterval(const CIntervalInfo& in, const SectionOut& out) {
  out.U32(0, NS_INTERVAL);
  out.I64(4, in.startTime);
  out.F32(12, in.duration);
  out.F32(16, in.leq);
  out.F32(20, in.value1);
  out.F32(24, in.value2);
  out.F32(28, in.sel);
  const float more[5] = {in.value3, in.value4, in.value5, in.value6, in.value7};
  out.Floats(32, more, 5);
  out.U32(52, in.value8);
  out.F32(56, in.value9);
  out.I32(60, in.value10);
  out.I32(64, in.value11);
  out.I32(68, in.index);
  out.I32(72, in.spectrumLength);
  out.I64(76, in.time2);
  out.I32(84, in.analyserWord);
  // The value block: 2000 values, zero where the interval holds fewer.
  if (out.Fits(88, 8000)) {
    std::memset(out.At(88), 0, 8000);
    out.Bytes(88, in.valueBlock.data(), 4 * std::min(in.valueBlock.size(), CIntervalInfo::kValueCount));
  }
  out.Bytes(8088, in.blockF.data(), 16);
  out.I32(8104, in.HasValueBlock() ? 1 : 0);
  for (size_t a = 0; a < CIntervalInfo::kBandArrays; ++a) {
    if (!out.Fits(8108 + 144 * a, 144)) continue;
    std::memset(out.At(8108 + 144 * a), 0, 144);
    out.Floats(8108 + 144 * a, in.bandArrays[a].data(), std::min<size_t>(in.bandArrays[a].size(), 36));
  }
  out.Bytes(8972, in.blockA1.data(), 24);
  out.Bytes(8996, in.blockA2.data(), 24);
  out.Bytes(9020, in.blockB.data(), 8);
  out.Bytes(9028, in.blockD1.data(), 8);
  out.Bytes(9036, in.blockD2.data(), 8);
  out.I64(9044, in.time3);
  out.Bytes(9052, in.blockG.data(), 16);
  out.Bytes(9068, in.blockE.data(), 140);
  out.Bytes(9208, in.blockG.data() + 16, 16);
  out.Bytes(9224, in.octaveSet.data(), 444);
  out.I32(9224, 0);
  out.Bytes(9668, in.thirdSet.data(), 444);
  out.I32(9668, 1);
  out.I64(10112, in.time4);
  out.I64(10120, in.time5);
  out.Bytes(10128, in.blockG.data() + 32, 8);
  out.Bytes(10136, in.blockB.data(), 8);
  out.Bytes(10144, in.blockF.data(), 8);
  // The interval's exceedance counts and durations: past the interval's listed bytes, so
  // only the newer walk's buffer has room for them; without them a translated interval read
  // 0 events where the instrument had counted some.
  out.Bytes(10152, in.blockC.data(), in.blockC.size());
}

void WriteEvent(const CNorvRecord& r, const CEventInfo& ev, const SectionOut& out, BlockPolicy heap) {
  out.U32(0, NS_EVENT);
  out.I32(4, ev.eventWord1);
  out.I32(8, ev.eventWord3);
  out.I64(12, ev.startTime);
  out.F32(20, ev.eventWord8);
  out.F32(24, ev.eventWord9);
  out.F32(28, ev.eventWord10);
  out.I64(32, ev.eventTime2);
  out.F32(40, ev.eventWord11);
  out.I32(44, ev.eventWord13);
  out.I32(48, ev.eventWord14);
  out.I32(52, ev.eventWord15);
  out.I32(56, ev.eventWord16);
  out.I32(60, ev.eventWord5);
  out.I32(64, ev.eventWord6);
  out.F32(68, ev.eventWord12);
  out.I32(72, ev.eventWord2);
  out.I32(76, ev.eventWord4);
  out.I32(480, ev.eventWord7);
  if (r.recordType == CNorvRecord::kSoundLevel) {
    if (ev.octaveBlockA) out.Floats(80, ev.octaveBlockA->data(), 12);
    if (ev.octaveBlockB) out.Floats(128, ev.octaveBlockB->data(), 12);
    if (ev.thirdBlockA) out.Floats(176, ev.thirdBlockA->data(), 36);
    if (ev.thirdBlockB) out.Floats(320, ev.thirdBlockB->data(), 36);
  } else if (r.recordType == CNorvRecord::kRt60) {
    // Rows 1 to 15 of the decay's value table: the first eleven from 488, the last four (576
    // bytes) right behind them from 2072.
    for (int row = 1; row < CMeasureRt60::kRows; ++row)
      for (int band = 0; band < 36; ++band)
        out.F32(488 + 144 * size_t(row - 1) + 4 * size_t(band), ev.rt60.Cell(row, band));
  }
  // The time history: one row per sample, its level and up to 36 band values.
  const CEventTimeHistManager& th = ev.timeHistory;
  const size_t rows = th.m_pRows.size();
  if (rows == 0) {
    if (out.Fits(464, sizeof(void*))) {
      if (heap.replace) {
        if (void* old = out.GetPtr(464)) platform::HeapFree(old);
      }
      out.Ptr(464, nullptr);
    }
    out.U32(472, 0);
    out.U32(476, 0);
    return;
  }
  const size_t columns = size_t(std::clamp(th.m_nColumns, 0, 36));
  uint8_t* block = AllocBlock(out, 464, rows * 148, heap);
  out.U32(472, uint32_t(rows));
  out.U32(476, uint32_t(columns));
  if (!block) return;
  for (size_t i = 0; i < rows; ++i) {
    const EventTimeHistRow& row = th.m_pRows[i];
    std::memcpy(block + 148 * i, &row.key, 4);
    if (!row.values.empty()) std::memcpy(block + 148 * i + 4, row.values.data(), 4 * std::min(columns, row.values.size()));
  }
}

void WriteCalibration(const CNorvRecord& r, const SectionOut& out) {
  out.U32(0, NS_RAW_440);
  out.Bytes(4, r.calBlock.data(), 440);
}

void WriteBandSummary(const CNorvRecord& r, const SectionOut& out) {
  out.U32(0, NS_BAND_SUMMARY);
  for (size_t i = 0; i < 12; ++i) out.I32(4 + 4 * i, r.overallWords[i]);
  out.Bytes(52, r.blocks48a[0].data(), 48);
  out.Bytes(100, r.blocks48a[1].data(), 48);
  out.Bytes(148, r.blocks144a[0].data(), 144);
  out.Bytes(292, r.blocks144a[1].data(), 144);
}

void WriteCalHistory(const CNorvRecord& r, const SectionOut& out) {
  out.U32(0, NS_RAW_10604);
  out.Bytes(4, r.calHistory.data(), r.calHistory.size());
  out.Bytes(8804, r.calExtra.data(), r.calExtra.size());
}

void WriteRepairFlag(const CNorvRecord& r, const SectionOut& out, bool older) {
  out.U32(0, NS_REPAIR_FLAG);
  out.I32(older ? 8 : 4, r.section13Word);
}

void WriteRt60(const CNorvRecord& r, const SectionOut& out) {
  out.U32(0, NS_RT60);
  const CMeasureRt60& m = r.Rt60();
  const size_t curves = std::min<size_t>(m.decayCurves.size(), 36);
  for (size_t c = 0; c < curves; ++c) {
    const CMeasureRt60::DecayCurve& curve = m.decayCurves[c];
    out.Floats(4 + 7980 * c, curve.points.data(), std::min<size_t>(curve.points.size(), 1995));
    out.Bytes(287284 + 16 * c, curve.words.data(), 16);
  }
  const float period = CMeasureRt60::GetSamplePeriod(unsigned(r.rt60Words[12]));
  out.F32(287860, period);
  out.F32(287864, period * float(std::max(m.pointCount, 0)));
  out.I32(287868, m.pointCount);
  out.U32(287872, Rt60BandCount(r));
}

void WriteFft(const CMeasureFft& m, const SectionOut& out, BlockPolicy heap) {
  const FftHeader& h = m.GetHeader();
  for (size_t i = 0; i < 4; ++i) out.I32(4 + 4 * i, h.words[i]);
  out.I32(20, h.overallCount);
  out.I32(24, h.overloads);
  out.U32(28, h.overloadDuration);
  out.F32(32, h.overallAverage);
  out.F32(36, h.overallMax);
  out.I32(40, h.lineCount);
  const int n = h.lineCount;
  if (n <= 0 || n >= 6402) return;
  const float* sources[2] = {m.GetAverageSpectrum(), m.GetMaxSpectrum()};
  for (size_t k = 0; k < 2; ++k) {
    uint8_t* p = AllocBlock(out, 44 + 8 * k, 4 * size_t(n), heap);
    if (p && sources[k]) std::memcpy(p, sources[k], 4 * size_t(std::min(n, m.GetSpectrumLength())));
  }
}

// ---- The walk ----

namespace {

bool PerItem(uint32_t s) { return s == 4 || s == 6 || s == 8 || s == 9 || s == 16; }

uint32_t Following(uint32_t s, bool older) {
  switch (s) {
    case 4: return 6;
    case 6: return 8;
    case 12: return older ? 13 : 14;
    default: return s + 1;
  }
}

// Delivers section s into the window; false when a per-item section has no item left.
bool Deliver(CNorvTranslatorApp& app, uint32_t s, const SectionOut& out, bool older) {
  CNorvRecord& r = *app.record;
  auto& c = app.cursors;
  const BlockPolicy heap{true};
  switch (s) {
    case 0: WriteSpectra(r, out, older); return true;
    case 1: WriteGeneral(r, out); return true;
    case 2: WriteMeasurement(r, out, heap); return true;
    case 3: WriteHistogram(r, out); return true;
    case 4: {
      CMeasLog& log = r.measLog;
      if (c.logEntry < uint32_t(log.entries.GetSize())) {
        if (auto* e = dynamic_cast<CRunRecord*>(log.entries.GetAt(int(c.logEntry)))) WriteLogEntry(*e, out);
        else out.U32(0, NS_LOG_ENTRY);
        ++c.logEntry;
        return true;
      }
      if (c.voiceMessage < uint32_t(log.voiceAnnotations.GetSize())) {
        out.U32(0, NS_VOICE_MESSAGE);
        if (CSpeechData* v = log.voiceAnnotations.GetAt(int(c.voiceMessage))) WriteRecording(app, *v, out, heap);
        ++c.voiceMessage;
        return true;
      }
      if (c.soundRecording < uint32_t(log.soundRecordings.GetSize())) {
        out.U32(0, NS_SOUND_RECORDING);
        if (CSpeechData* v = log.soundRecordings.GetAt(int(c.soundRecording))) WriteRecording(app, *v, out, heap);
        ++c.soundRecording;
        return true;
      }
      return false;
    }
    case 6:
      if (c.sample >= SampleCount(app)) {
        c.sample = 0;
        return false;
      }
      if (!WriteSample(app, c.sample, out)) out.U32(0, NS_TIME_HISTORY);
      ++c.sample;
      return true;
    case 8:
      if (c.interval >= uint32_t(r.intervals.GetSize())) {
        c.interval = 0;
        return false;
      }
      if (auto* in = dynamic_cast<CIntervalInfo*>(r.intervals.GetAt(int(c.interval)))) WriteInterval(*in, out);
      else out.U32(0, NS_INTERVAL);
      ++c.interval;
      return true;
    case 9:
      if (c.event >= uint32_t(r.events.GetSize())) {
        c.event = 0;
        return false;
      }
      if (auto* ev = dynamic_cast<CEventInfo*>(r.events.GetAt(int(c.event)))) WriteEvent(r, *ev, out, heap);
      else out.U32(0, NS_EVENT);
      ++c.event;
      return true;
    case 10: WriteCalibration(r, out); return true;
    case 11: WriteBandSummary(r, out); return true;
    case 12: WriteCalHistory(r, out); return true;
    case 13: WriteRepairFlag(r, out, older); return true;
    case 14: WriteRt60(r, out); return true;
    case 15:
      out.U32(0, NS_FFT);
      WriteFft(r.fft, out, heap);
      return true;
    case 16:
      if (c.fftItem >= uint32_t(r.fftMeasures.GetSize())) {
        c.fftItem = 0;
        return false;
      }
      out.U32(0, NS_FFT_ITEM);
      if (auto* m = dynamic_cast<CMeasureFft*>(r.fftMeasures.GetAt(int(c.fftItem)))) WriteFft(*m, out, heap);
      ++c.fftItem;
      return true;
    default: return false;
  }
}

}  // namespace

int NextSection(CNorvTranslatorApp& app, uint8_t* buffer, uint32_t section, bool older) {
  if (!app.RecordAnswers() || !buffer) return 0;
  const NotifyTarget notify = app.Notify();
  uint32_t& cursor = older ? app.cursors.olderSection : app.cursors.section;
  const uint32_t lastAsked = older ? kLastOlderSection : kLastSection;
  const uint32_t lastCursor = older ? 13 : kLastSection;
  const SectionOut whole{buffer, 0, older ? kSectionBytes : kSectionExBytes};
  auto endOfWalk = [&] {
    notify.Send(TRN_SECTION, 0);
    cursor = 0;
    return 0;
  };
  const bool asked = section <= lastAsked;
  uint32_t s = asked ? section : cursor;
  // Voice messages and sound recordings come only through the section-4 group.
  if (asked && (s == 5 || s == 7)) return endOfWalk();
  for (;;) {
    if (s > lastCursor) return endOfWalk();
    // The older layout's intervals and events are shorter.
    SectionOut out = whole;
    if (older && s == 8) out.end = 10132;
    if (older && s == 9) out.end = 492;
    if (older && s == 2) out.end = 3560;  // no room-acoustics part
    if (older && s == 1) out.end = NORV_GENERAL_RT60_BANDWIDTH;
    if (Deliver(app, s, out, older)) {
      cursor = PerItem(s) ? s : Following(s, older);
      if (older && s == 13) return 1;
      return notify.GoOn(TRN_SECTION, 0) ? 1 : 0;
    }
    cursor = Following(s, older);
    if (asked) return 0;
    s = cursor;
  }
}

}  // namespace norv::api
