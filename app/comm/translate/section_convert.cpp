#include "comm/translate/section_convert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"
#include "records/record/norv_record.h"
#include "records/measlog/speech_data.h"
#include "records/histories/time_history_rec.h"
#include "translator/api/norv_translator.h"

namespace {

// Offsets of the block pointers each section type carries.
constexpr size_t kBandBlockPointers = 1348;
constexpr size_t kRecordingPointer = 28;
constexpr size_t kEventRowsPointer = 464;
constexpr size_t kFftPointers[2] = {44, 52};
constexpr int kMaxFftLines = 6401;
// Where a time-history sample section carries its channel values, octave and third-octave
// spectra (as many as the record's sample layout bounds: records/histories/time_history_rec.h).
constexpr size_t kSampleChannels = 24, kSampleOctaves = 1048, kSampleThirds = 1240;

}  // namespace

// Reads fields by section offset; a field that does not lie inside the buffer reads as zero.
struct CSectionConverter::In {
  const uint8_t* p;
  size_t size;

  bool Fits(size_t off, size_t n) const { return off <= size && n <= size - off; }
  void Bytes(size_t off, void* out, size_t n) const {
    if (Fits(off, n)) std::memcpy(out, p + off, n);
    else std::memset(out, 0, n);
  }
  template <typename T>
  T Get(size_t off) const {
    T v;
    Bytes(off, &v, sizeof v);
    return v;
  }
  int32_t I32(size_t off) const { return Get<int32_t>(off); }
  uint32_t U32(size_t off) const { return Get<uint32_t>(off); }
  int64_t I64(size_t off) const { return Get<int64_t>(off); }
  float F32(size_t off) const { return Get<float>(off); }
  const void* Ptr(size_t off) const { return Get<const void*>(off); }
  // A zero-terminated UTF-16 text of at most cap characters.
  CString WText(size_t off, size_t cap) const {
    CString s;
    for (size_t i = 0; i < cap && Fits(off + 2 * i, 2); ++i) {
      const char16_t c = Get<char16_t>(off + 2 * i);
      if (!c) break;
      s.push_back(c);
    }
    return s;
  }
  template <size_t N>
  void Array(size_t off, std::array<uint8_t, N>& a) const { Bytes(off, a.data(), N); }
  void Floats(size_t off, float* out, size_t n) const { Bytes(off, out, 4 * n); }
};

void CSectionConverter::Convert(const uint8_t* section, size_t size) {
  if (!section || size < 4) return;
  const In in{section, size};
  ++sections_;
  switch (in.U32(0)) {
    case NS_SPECTRA: Spectra(in); break;
    case NS_GENERAL: General(in); break;
    case NS_MEASUREMENT: Measurement(in); break;
    case NS_RAW_8008: Histogram(in); break;
    case NS_LOG_ENTRY: LogEntry(in); break;
    case NS_SOUND_RECORDING: Recording(in, true); break;
    case NS_VOICE_MESSAGE: Recording(in, false); break;
    case NS_TIME_HISTORY: Sample(in); break;
    case NS_INTERVAL: Interval(in); break;
    case NS_EVENT: Event(in); break;
    case NS_RAW_440: in.Array(4, record_.calBlock); break;
    case NS_BAND_SUMMARY: BandSummary(in); break;
    case NS_RAW_10604:
      in.Array(4, record_.calHistory);
      in.Array(8804, record_.calExtra);
      break;
    case NS_REPAIR_FLAG: record_.section13Word = in.I32(4); break;
    case NS_RT60: Rt60(in); break;
    case NS_FFT: Fft(in, false); break;
    case NS_FFT_ITEM: Fft(in, true); break;
    default: --sections_; break;
  }
}

void CSectionConverter::Spectra(const In& in) {
  CNorvRecord& r = record_;
  for (int i = 0; i < 4; ++i) r.SetResultF(1 + i, in.F32(4 + 4 * size_t(i)));
  r.SettingsWord(8) = in.I32(20);
  r.SetResultF(5, in.F32(24));
  for (size_t k = 0; k < 4; ++k) {
    in.Array(28 + 48 * k, r.blocks48b[k]);
    in.Array(220 + 144 * k, r.blocks144b[k]);
  }
  for (size_t k = 0; k < 8; ++k) r.settingsTexts[k] = in.WText(900 + 26 * k, 13);
}

void CSectionConverter::General(const In& in) {
  CNorvRecord& r = record_;
  r.SettingsWord(2) = in.I32(4);
  r.doseSets[0].name = in.WText(976, 9);
  for (int n = 17; n <= 29; ++n) r.SetResultF(n, in.F32(20 + 4 * size_t(n - 17)));
  for (size_t i = 0; i < 6; ++i) r.statPercentages[i] = in.F32(72 + 4 * i);
  r.SettingsWord(1) = in.I32(96);
  // The free texts and the dose-set words come only from the later instruments; the others
  // leave those places empty, and the record keeps its defaults.
  const CString& model = r.ModelText();
  const bool later = model.find(u"Q47") != CString::npos ||
                     (model.find(u"Vyx") != CString::npos && r.FirmwareVersion() >= 1.0f);
  if (later) {
    r.doseSets[0].word = in.I32(100);
    r.doseSets[1].word = in.I32(104);
    for (size_t k = 0; k < 10; ++k) r.freeTexts[k] = in.WText(1976 + 66 * k, 33);
  }
  r.SetResultI(36, in.I32(440));
  r.SetResultI(37, in.I32(444));
  r.SetResultI(38, in.I32(448));
  r.SetResultF(30, in.F32(452));
  r.SetResultF(31, in.F32(456));
  r.SettingsWord(3) = in.I32(460);
  r.SettingsWord(4) = in.I32(464);
  r.SettingsWord(5) = in.I32(468);
  r.SettingsWord(8) = in.I32(472);
  r.doseLevels[0] = in.F32(476);
  r.doseLevels[1] = in.F32(480);
  RecordDoseSet& a = r.doseSets[0];
  RecordDoseSet& b = r.doseSets[1];
  a.exchangeCode = static_cast<uint8_t>(in.I32(484));
  a.criterionLevel = in.F32(488);
  a.threshold = in.F32(492);
  a.criterionHours = in.F32(496);
  b.exchangeCode = static_cast<uint8_t>(in.I32(500));
  b.criterionLevel = in.F32(504);
  b.threshold = in.F32(508);
  r.headerTexts[CNorvRecord::kTextDescription] = in.WText(1848, 64);
  b.criterionHours = in.F32(576);
  r.recordType = in.I32(580);
  for (size_t i = 0; i < 4; ++i) r.rt60Words[i] = in.I32(584 + 4 * i);
  r.SettingsWord(6) = in.I32(600);
  // The time history's layout comes before its samples; each sample is sized by it. The
  // counts are bounded by the places a sample section has for them.
  CTimeHistoryManager& th = r.timeHistory;
  th.mask1 = in.U32(NORV_GENERAL_TH_MASK1);
  th.mask2 = in.U32(NORV_GENERAL_TH_MASK2);
  th.mask3 = in.U32(NORV_GENERAL_TH_MASK3);
  th.levelCount = std::clamp(in.I32(NORV_GENERAL_TH_LEVELS), 0, kMaxSampleChannels);
  th.octaveCount = std::clamp(in.I32(NORV_GENERAL_TH_OCTAVES), 0, kMaxSampleOctaves);
  th.thirdOctaveCount = std::clamp(in.I32(NORV_GENERAL_TH_THIRDS), 0, kMaxSampleThirds);
  th.extraValue = in.I32(NORV_GENERAL_TH_EXTRA);
  // The times of the maximum, peak and minimum travel beside their levels.
  for (size_t i = 0; i < 3; ++i) r.times[2 + i] = in.I64(NORV_GENERAL_LEVEL_TIMES + 8 * i);
  // Room-acoustics settings; words 9 (the bandwidth) and 13 (the sample-period code) follow
  // from the measurement and RT-60 sections.
  for (size_t i = 4; i < 15; ++i)
    if (i != 8 && i != 12) r.rt60Words[i] = in.I32(NORV_GENERAL_RT60_WORD5 + 4 * (i - 4));
  // The room-acoustics measurement's counts (decays per position, ensemble, positions).
  r.Rt60().SetCounts({in.I32(NORV_GENERAL_RT60_DECAYS_PER_POSITION), in.I32(NORV_GENERAL_RT60_ENSEMBLE),
                      in.I32(NORV_GENERAL_RT60_POSITIONS)});
  // The bandwidth and sample-period codes as the settings hold them; a room-acoustics
  // measurement's band count and period (measurement and RT-60 sections) come on top.
  r.rt60Words[8] = in.I32(NORV_GENERAL_RT60_BANDWIDTH);
  r.rt60Words[12] = in.I32(NORV_GENERAL_RT60_PERIOD_CODE);
  for (size_t k = 0; k < 5; ++k) r.headerTexts2[k] = in.WText(1012 + 96 * k, 48);
  r.times[0] = in.I64(716);
  r.times[1] = in.I64(724);
  r.SettingsWord(12) = in.I32(732);
  r.SettingsWord(14) = in.I32(832);
  r.bandBlockFlag = in.I32(836);
  r.headerTexts[CNorvRecord::kTextHeader11] = in.WText(1492, 16);
  r.SettingsWord(9) = in.I32(952);
  r.SettingsWord(10) = in.I32(956);
  r.SettingsWord(11) = in.I32(960);
  b.name = in.WText(994, 9);
}

void CSectionConverter::Measurement(const In& in) {
  CNorvRecord& r = record_;
  r.times[0] = in.I64(4);
  r.times[1] = in.I64(12);
  for (int n = 1; n <= 15; ++n) r.SettingsWord(n) = in.I32(20 + 4 * size_t(n - 1));
  if (r.FlagWord() & 2)
    for (size_t k = 0; k < 3; ++k) in.Bytes(80 + 144 * k, r.spectralBlocks[0].data() + 12 + 144 * k, 144);
  if (r.FlagWord() & 1)
    for (size_t k = 0; k < 3; ++k) in.Bytes(524 + 144 * k, r.spectralBlocks[1].data() + 12 + 144 * k, 144);
  r.bandBlockCount = in.I32(956);
  r.headerTexts[CNorvRecord::kTextPreamp] = in.WText(3528, 16);
  for (size_t i = 0; i < 12; ++i) r.overallWords[i] = in.I32(976 + 4 * i);
  r.bandBlockFlag = in.I32(1024);
  in.Bytes(1028, r.fourBytes.data(), 4);
  if (r.ModelText().find(u"Vyx") != CString::npos || (r.FlagWord() & 0x40)) {
    r.doseLevels[0] = in.F32(1032);
    r.doseLevels[1] = in.F32(1036);
  }
  in.Array(1040, r.furtherWords);
  in.Array(1056, r.overallBlock);
  CNorvRecord::PositionBlock position{};
  in.Bytes(1292, position.data(), position.size());
  const bool anyPosition = std::any_of(position.begin(), position.end(), [](uint8_t b) { return b != 0; });
  if (anyPosition || (r.FlagWord() & CNorvRecord::kFlagPositionPresent))
    r.positionBlock = std::make_unique<CNorvRecord::PositionBlock>(position);
  // Band blocks: as many as delivered, never more than the 36 places, only where the library
  // could allocate one.
  r.FreeBandBlocks();
  const uint32_t delivered = std::min<uint32_t>(in.U32(1340), CNorvRecord::kBandBlockSlots);
  for (uint32_t k = 0; k < delivered; ++k) {
    const void* block = in.Ptr(kBandBlockPointers + 8 * size_t(k));
    if (!block) continue;
    auto copy = std::make_unique<CNorvRecord::BandBlock>();
    std::memcpy(copy->data(), block, sizeof(CNorvRecord::BandBlock));
    r.bandBlocks[k] = std::move(copy);
  }
  const CString identifier = in.WText(1636, 70);
  if (!identifier.empty()) r.headerTexts[CNorvRecord::kTextIdentifier] = identifier;
  in.Array(1776, r.calBlock);
  in.Array(2216, r.overallExtra);
  for (size_t k = 0; k < 3; ++k) in.Array(2356 + 12 * k, r.blocks12[k]);
  for (size_t k = 0; k < 2; ++k) in.Array(2392 + 48 * k, r.blocks48a[k]);
  for (size_t k = 0; k < 2; ++k) in.Array(2488 + 144 * k, r.blocks144a[k]);
  for (size_t i = 0; i < r.headerWords.size(); ++i) r.headerWords[i] = in.I32(2776 + 4 * i);
  for (size_t i = 0; i < r.tailWords.size(); ++i) r.tailWords[i] = in.I32(2820 + 4 * i);
  for (size_t i = 0; i < r.fftWords.size(); ++i) r.fftWords[i] = in.I32(2852 + 4 * i);
  for (size_t i = 0; i < r.resultWords.size(); ++i) r.resultWords[i] = in.U32(2880 + 4 * i);
  // Room acoustics (zero for other records): the band count, the ensemble's measured rows and
  // the decays per position.
  CMeasureRt60& m = r.Rt60();
  const uint32_t bands = in.U32(3560);
  // Without bands (a record of another kind) the settings' bandwidth code stays.
  if (bands == 12 || bands == 36) {
    r.rt60Words[8] = bands == 36 ? CMeasure::kBandsThirdOctave : CMeasure::kBandsOctave;
    m.bandCode = r.rt60Words[8];
    m.bandCount = int32_t(bands);
  }
  for (size_t k = 0; k < std::size(CMeasureRt60::kMeasuredRows); ++k)
    for (int band = 0; band < CMeasureRt60::kMaxBands; ++band)
      m.SetCell(CMeasureRt60::kMeasuredRows[k], band, in.F32(3564 + 144 * k + 4 * size_t(band)));
  m.derivedRowsReady = false;
  for (unsigned p = 0; p < CMeasureRt60::kPositions; ++p) m.SetPositionDecayCount(p, in.Get<uint8_t>(5148 + p));
}

void CSectionConverter::Histogram(const In& in) {
  in.Bytes(4, record_.histogram.data(), sizeof record_.histogram);
  record_.histogramBase = in.I32(8012);
  record_.histogramWord = in.I32(8016);
  record_.histogramTotal = in.I32(8020);
}

void CSectionConverter::LogEntry(const In& in) {
  auto e = std::make_unique<CRunRecord>();
  e->kind = in.I32(4);
  e->flags = in.I32(8);
  e->time = in.I64(12);
  const int32_t index = in.I32(20);
  if (e->kind == kLogSound) e->soundIndex = index;
  else if (e->kind == kLogVoiceAnnotation) e->voiceIndex = index;
  e->value1 = in.I32(24);
  e->value2 = in.I32(28);
  record_.measLog.entries.Add(e.release());
}

void CSectionConverter::Recording(const In& in, bool sound) {
  CMeasLog& log = record_.measLog;
  const int32_t bytes = std::max(in.I32(24), 0);
  const void* audio = in.Ptr(kRecordingPointer);
  CAudioArray& list = sound ? log.soundRecordings : log.voiceAnnotations;
  const int32_t item = static_cast<int32_t>(list.GetSize());
  const float gain = sound ? CSpeechData::kDefaultGainLimit : 1.0f;
  std::unique_ptr<CSpeechData> rec;
  if (audio && bytes > 0) {
    rec = std::make_unique<CSpeechData>(record_.audioSide, in.I32(4), in.I32(8), in.I32(12), bytes, audio, item, 0,
                                        gain, in.I32(16), in.I32(20));
    if (rec->IsAudioMissing() || !rec->inSideFile) recordingErrors_ = true;
  } else {
    // The description without its audio: kept, but flagged. Its size is 0: silence of the
    // announced size is all an archive could keep of it, and a damaged size would make the
    // archive as large as it claims.
    rec = std::make_unique<CSpeechData>(in.I32(4), in.I32(8), in.I32(12), 0, nullptr, item, 0, gain, in.I32(16),
                                        in.I32(20));
    if (bytes > 0) recordingErrors_ = true;
  }
  list.Add(rec.release());
  if (sound) log.lastSoundIndex = item;
  else log.lastVoiceIndex = item;
}

void CSectionConverter::Sample(const In& in) {
  // Sized by the layout that section 1 delivered; a sample is never measured by its values,
  // since a channel whose values are zero is still a channel.
  if (!in.Fits(0, 1820)) return;
  CTimeHistoryManager& th = record_.timeHistory;
  if (expectedSamples_ && th.samples.IsEmpty()) {
    // Room for every sample with values (a log entry has none), taken once: growing by
    // doubling copied the store over and over and held two of them at its peak. A count the
    // memory cannot hold leaves the store to grow as samples come.
    const size_t perSample = size_t(th.levelCount) + size_t(th.octaveCount) * kOctaveBands +
                             size_t(th.thirdOctaveCount) * kThirdOctaveBands;
    try {
      th.samples.Reserve(expectedSamples_, size_t(expectedSamples_) * perSample);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    expectedSamples_ = 0;
  }
  const bool logEntry = in.I32(8) < 0;
  // Straight into the time history's contiguous store: no allocation of its own per sample.
  CTimeHistoryRec& s = logEntry ? th.samples.AddNew(0, 0, 0)
                                : th.samples.AddNew(th.levelCount, th.octaveCount, th.thirdOctaveCount);
  // The instrument counts its seconds unsigned: a sample from 2038-01-19 03:14:08 on is no
  // time before 1970.
  s.time = in.U32(4);
  s.value4 = in.I32(8);
  s.value1 = in.I32(12);
  s.value2 = in.I32(16);
  s.value3 = in.I32(1816);
  if (!logEntry) {
    auto take = [&](size_t off, std::span<float> to) {
      if (!to.empty()) in.Floats(off, to.data(), to.size());
    };
    take(kSampleChannels, s.channels);
    take(kSampleOctaves, s.octaves);
    take(kSampleThirds, s.thirds);
  }
}

namespace {

// The measure's block keeps copies of its header words, which loading an archive refreshes;
// a record made here carries them too, so that its first archive is the one every later
// save of it writes.
void KeepHeaderCopies(CMeasureRt60& m) {
  const int32_t words[4] = {m.setting1, m.setting2, m.bandCount, m.setting3};
  std::memcpy(m.dataBlock.data() + 4, words, sizeof words);
}

}  // namespace

void CSectionConverter::Finish() {
  KeepHeaderCopies(record_.Rt60());
  for (int64_t i = 0; i < record_.events.GetSize(); ++i)
    if (auto* e = dynamic_cast<CEventInfo*>(record_.events.GetAt(static_cast<int>(i)))) KeepHeaderCopies(e->rt60);
}

void CSectionConverter::Interval(const In& in) {
  auto iv = std::make_unique<CIntervalInfo>();
  CIntervalInfo& v = *iv;
  v.startTime = in.I64(4);
  v.duration = in.F32(12);
  v.leq = in.F32(16);
  v.value1 = in.F32(20);
  v.value2 = in.F32(24);
  v.sel = in.F32(28);
  v.value3 = in.F32(32);
  v.value4 = in.F32(36);
  v.value5 = in.F32(40);
  v.value6 = in.F32(44);
  v.value7 = in.F32(48);
  v.value8 = in.U32(52);
  v.value9 = in.F32(56);
  v.value10 = in.I32(60);
  v.value11 = in.I32(64);
  v.index = in.I32(68);
  v.spectrumLength = std::clamp(in.I32(72), 0, 36);
  v.time2 = in.I64(76);
  v.analyserWord = in.I32(84);
  in.Bytes(8088, v.blockF.data(), 16);
  if (in.I32(8104)) {
    v.valueBlock.resize(CIntervalInfo::kValueCount);
    in.Bytes(88, v.valueBlock.data(), 4 * CIntervalInfo::kValueCount);
  }
  if (v.spectrumLength > 0)
    for (size_t a = 0; a < CIntervalInfo::kBandArrays; ++a) {
      v.bandArrays[a].resize(size_t(v.spectrumLength));
      in.Floats(8108 + 144 * a, v.bandArrays[a].data(), size_t(v.spectrumLength));
    }
  in.Bytes(8972, v.blockA1.data(), 24);
  in.Bytes(8996, v.blockA2.data(), 24);
  in.Bytes(9020, v.blockB.data(), 8);
  in.Array(9028, v.blockD1);
  in.Array(9036, v.blockD2);
  v.time3 = in.I64(9044);
  in.Bytes(9052, v.blockG.data(), 16);
  in.Array(9068, v.blockE);
  in.Bytes(9208, v.blockG.data() + 16, 16);
  in.Array(9224, v.octaveSet);
  in.Array(9668, v.thirdSet);
  v.time4 = in.I64(10112);
  v.time5 = in.I64(10120);
  in.Bytes(10128, v.blockG.data() + 32, 8);
  in.Array(10152, v.blockC);
  record_.intervals.Add(iv.release());
}

void CSectionConverter::Event(const In& in) {
  auto ev = std::make_unique<CEventInfo>();
  CEventInfo& e = *ev;
  e.eventWord1 = in.I32(4);
  e.eventWord3 = in.I32(8);
  e.startTime = in.I64(12);
  e.eventWord8 = in.F32(20);
  e.eventWord9 = in.F32(24);
  e.eventWord10 = in.F32(28);
  e.eventTime2 = in.I64(32);
  e.eventWord11 = in.F32(40);
  e.eventWord13 = in.I32(44);
  e.eventWord14 = in.I32(48);
  e.eventWord15 = in.I32(52);
  e.eventWord16 = in.I32(56);
  e.eventWord5 = in.I32(60);
  e.eventWord6 = in.I32(64);
  e.eventWord12 = in.F32(68);
  e.eventWord2 = in.I32(72);
  e.eventWord4 = in.I32(76);
  e.eventWord7 = in.I32(480);
  const CNorvRecord& r = record_;
  if (r.recordType == CNorvRecord::kSoundLevel) {
    if (r.FlagWord() & 2) {
      in.Floats(80, e.octaveBlockA.emplace().data(), 12);
      in.Floats(128, e.octaveBlockB.emplace().data(), 12);
    }
    if (r.FlagWord() & 1) {
      in.Floats(176, e.thirdBlockA.emplace().data(), 36);
      in.Floats(320, e.thirdBlockB.emplace().data(), 36);
    }
  } else if (r.recordType == CNorvRecord::kRt60) {
    // The decay's value table, rows 1 to 15 (the last four right behind the first eleven),
    // in the record's bands.
    const CMeasureRt60& room = r.Rt60();
    e.rt60.bandCode = room.bandCode;
    e.rt60.bandCount = room.bandCount;
    for (int row = 1; row < CMeasureRt60::kRows; ++row)
      for (int band = 0; band < CMeasureRt60::kMaxBands; ++band)
        e.rt60.SetCell(row, band, in.F32(488 + 144 * size_t(row - 1) + 4 * size_t(band)));
    e.rt60.derivedRowsReady = false;
  }
  const auto* rows = static_cast<const uint8_t*>(in.Ptr(kEventRowsPointer));
  const uint32_t count = in.U32(472);
  const int columns = std::clamp(in.I32(476), 0, 36);
  if (rows && count > 0) {
    e.timeHistory.SetSize(int(std::min<uint32_t>(count, INT32_MAX)), columns);
    for (size_t i = 0; i < e.timeHistory.m_pRows.size(); ++i) {
      EventTimeHistRow& row = e.timeHistory.m_pRows[i];
      std::memcpy(&row.key, rows + 148 * i, 4);
      if (!row.values.empty()) std::memcpy(row.values.data(), rows + 148 * i + 4, 4 * row.values.size());
    }
  }
  record_.events.Add(ev.release());
}

void CSectionConverter::BandSummary(const In& in) {
  CNorvRecord& r = record_;
  for (size_t i = 0; i < 12; ++i) r.overallWords[i] = in.I32(4 + 4 * i);
  in.Array(52, r.blocks48a[0]);
  in.Array(100, r.blocks48a[1]);
  in.Array(148, r.blocks144a[0]);
  in.Array(292, r.blocks144a[1]);
}

void CSectionConverter::Rt60(const In& in) {
  CMeasureRt60& m = record_.Rt60();
  const uint32_t bands = in.U32(287872);
  if (bands == 12 || bands == 36) {
    m.bandCode = bands == 36 ? CMeasure::kBandsThirdOctave : CMeasure::kBandsOctave;
    m.bandCount = int32_t(bands);
  }
  m.pointCount = std::clamp(in.I32(287868), 0, 1995);
  // The section carries the sample period itself; the record keeps the instrument's code for
  // it, so a saved archive gives the same period and decay durations back.
  // The settings' code (general section) stays when it gives this period, an unknown code
  // too (it gives none, as an unknown period does); a period no code gives stays unknown.
  const float period = in.F32(287860);
  int32_t& periodCode = record_.rt60Words[12];
  if (CMeasureRt60::GetSamplePeriod(unsigned(periodCode)) != period) {
    periodCode = -1;
    for (unsigned code = 0; code < 4; ++code)
      if (CMeasureRt60::GetSamplePeriod(code) == period) periodCode = int32_t(code);
  }
  m.decayCurves.clear();
  if (bands != 12 && bands != 36) return;
  if (!m.AllocDecayCurves()) return;
  for (size_t c = 0; c < m.decayCurves.size() && c < 36; ++c) {
    CMeasureRt60::DecayCurve& curve = m.decayCurves[c];
    in.Floats(4 + 7980 * c, curve.points.data(), std::min<size_t>(curve.points.size(), 1995));
    in.Bytes(287284 + 16 * c, curve.words.data(), 16);
  }
}

void CSectionConverter::Fft(const In& in, bool item) {
  std::unique_ptr<CMeasureFft> fresh;
  CMeasureFft* m = &record_.fft;
  if (item) {
    fresh = std::make_unique<CMeasureFft>();
    m = fresh.get();
  }
  FftHeader& h = m->Header();
  for (size_t i = 0; i < 4; ++i) h.words[i] = in.I32(4 + 4 * i);
  h.overallCount = in.I32(20);
  h.overloads = in.I32(24);
  h.overloadDuration = in.U32(28);
  h.overallAverage = in.F32(32);
  h.overallMax = in.F32(36);
  h.lineCount = in.I32(40);
  const auto* average = static_cast<const float*>(in.Ptr(kFftPointers[0]));
  const auto* maximum = static_cast<const float*>(in.Ptr(kFftPointers[1]));
  if (h.lineCount > 0 && h.lineCount <= kMaxFftLines && average && maximum) {
    m->AllocSpectra(h.lineCount);
    if (m->AverageSpectrum() && m->MaxSpectrum()) {
      std::memcpy(m->AverageSpectrum(), average, 4 * size_t(h.lineCount));
      std::memcpy(m->MaxSpectrum(), maximum, 4 * size_t(h.lineCount));
    }
  }
  // The measure's span, line-count and window codes are the record's FFT settings (words 2,
  // 3 and 1, delivered with the measurement parameters before any FFT section): the tone
  // assessment takes its frequency resolution from them. The record's measure and its history
  // items were all measured with these settings.
  m->bandCode = record_.fftWords[1];
  m->setting3 = record_.fftWords[2];
  m->SetWindowCode(record_.fftWords[0]);
  if (item) record_.fftMeasures.Add(fresh.release());
}

void ReleaseSectionBlocks(uint8_t* section, size_t size) {
  if (!section || size < 4) return;
  uint32_t type;
  std::memcpy(&type, section, 4);
  auto release = [&](size_t off) {
    if (off + sizeof(void*) > size) return;
    void* p;
    std::memcpy(&p, section + off, sizeof p);
    std::free(p);
    p = nullptr;
    std::memcpy(section + off, &p, sizeof p);
  };
  switch (type) {
    case NS_MEASUREMENT:
      for (size_t k = 0; k < CNorvRecord::kBandBlockSlots; ++k) release(kBandBlockPointers + 8 * k);
      break;
    case NS_SOUND_RECORDING:
    case NS_VOICE_MESSAGE: release(kRecordingPointer); break;
    case NS_EVENT: release(kEventRowsPointer); break;
    case NS_FFT:
    case NS_FFT_ITEM:
      release(kFftPointers[0]);
      release(kFftPointers[1]);
      break;
    default: break;
  }
}
