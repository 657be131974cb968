#include "translator/core/record_builder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

#include "records/histories/event_info.h"
#include "records/instrument/instrument_text.h"
#include "records/histories/interval_info.h"
#include "records/levels/level_format.h"
#include "records/measures/measure_fft.h"
#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"
#include "records/levels/spectrum_set.h"
#include "translator/core/data_file_layout.h"
#include "translator/core/le_bytes.h"

namespace norv {

namespace L = layout;

CString InstrumentText(const uint8_t* bytes, size_t n) {
  CString raw;
  for (size_t i = 0; i < n && bytes[i]; ++i) raw.push_back(char16_t(bytes[i]));
  return DeviceToUnicodeString(raw);
}

CString InstrumentText(const std::string& bytes) {
  return InstrumentText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The seven preference values the record keeps: the fifth (GPS mode) decides whether interval
// items carry a position.
const blocks::BlockField* const kPreferenceValues[7] = {
    &preferences_block::DateFormat,  &preferences_block::DecimalFormat, &preferences_block::Language,
    &preferences_block::UnitConv,    &preferences_block::GPSMode,       &preferences_block::TimezoneHours,
    &preferences_block::TimezoneMinutes};

namespace {

void SetBands(CMeasureRt60& m, int code) {
  if (code != CMeasure::kBandsOctave && code != CMeasure::kBandsThirdOctave) return;
  m.bandCode = code;
  m.bandCount = code == CMeasure::kBandsOctave ? CMeasure::kOctaveBands : CMeasure::kThirdOctaveBands;
}

void FillRows(CMeasureRt60& m, const uint8_t* p, const int* rows, size_t rowCount) {
  for (size_t i = 0; i < rowCount; ++i)
    for (int band = 0; band < CMeasureRt60::kMaxBands; ++band)
      m.SetCell(rows[i], band, GetF32(p + i * L::room::kRowBytes + 4 * size_t(band)));
  m.derivedRowsReady = false;
}

// The stored interval carries its start, run time, Leq, maximum, minimum and index, the event
// counts and, where the record has them, the weather summary, the position and the spectral Ln
// bands. Its peak, the times of its extremes, its other levels, its overloads and its spectra
// have no place there, so they are marked missing: a view then shows "---" (or -99.9), never a
// level of 0.0 dB or a count of 0. Two follow from what it does carry: the Leq of an A- or
// C-weighted measurement is that weighting's Leq, and the Leq paired with the impulse Leq is
// the interval's Leq. The Ln levels are the measurement's own percentages.
void MarkWhatTheIntervalDoesNotCarry(CIntervalInfo& in, const CNorvRecord& r) {
  const int32_t missing = std::bit_cast<int32_t>(kMissingLevel);
  for (float* level : {&in.value3, &in.value4, &in.value5, &in.value6, &in.value7}) *level = kMissingLevel;
  // The weighting as every view names the Leq column (an unknown code reads as A there too).
  const int32_t weighting = CNorvRecord::FreqWeightingCodeToIndex(r.FreqWeightingCode());
  if (weighting == 0) in.value5 = in.leq;
  if (weighting == 1) in.value4 = in.leq;
  in.blockB = {missing, std::bit_cast<int32_t>(in.leq)};
  for (size_t i = 0; i < in.blockA1.size(); ++i) {
    in.blockA1[i] = missing;
    in.blockA2[i] = std::bit_cast<int32_t>(r.statPercentages[i]);
  }
  // Nor has it a place for the overload counts and durations: the durations are marked missing
  // and the views show both as missing, never as 0 overloads.
  in.blockF = {0, missing, 0, missing};
  std::memcpy(in.blockD1.data(), &kMissingLevel, 4);
  std::memcpy(in.blockD1.data() + 4, &kMissingLevel, 4);
  int32_t kind = 0;
  for (auto* set : {&in.octaveSet, &in.thirdSet}) {
    std::memcpy(set->data(), &kind, 4);
    for (size_t at = 12; at + 4 <= set->size(); at += 4) std::memcpy(set->data() + at, &kMissingLevel, 4);
    ++kind;
  }
}

// The room-acoustics setup (1704 bytes, zero-filled when shorter): band count, flags, the
// measured rows of the value table, the decays taken at each position and the measurement's
// counts (decays per position, ensemble, positions).
void FillRoomSetup(CMeasureRt60& m, const uint8_t* p, int code) {
  namespace R = L::room;
  SetBands(m, code);
  m.value16 = uint16_t(GetU32(p + R::kSetupFlags));
  FillRows(m, p + R::kSetupRows, CMeasureRt60::kMeasuredRows, std::size(CMeasureRt60::kMeasuredRows));
  for (unsigned pos = 0; pos < CMeasureRt60::kPositions; ++pos) m.SetPositionDecayCount(pos, p[R::kSetupPositions + pos]);
  m.SetCounts({GetI32(p + R::kSetupDecaysPerPosition), GetI32(p + R::kSetupEnsemble), GetI32(p + R::kSetupPositionCount)});
}

// The decay curves (288000 bytes, zero-filled when shorter): at most 1995 points per curve,
// 12 or 36 curves; counts outside those bounds are clamped, never trusted for sizes.
void FillRoomDecays(CMeasureRt60& m, const uint8_t* p) {
  namespace R = L::room;
  const int32_t bands = GetI32(p + R::kDecayBandCount);
  if (bands == CMeasure::kOctaveBands) SetBands(m, CMeasure::kBandsOctave);
  if (bands == CMeasure::kThirdOctaveBands) SetBands(m, CMeasure::kBandsThirdOctave);
  m.pointCount = std::clamp<int32_t>(GetI32(p + R::kDecayPointCount), 0, R::kMaxDecayPoints);
  if (!m.AllocDecayCurves()) return;
  for (size_t c = 0; c < m.decayCurves.size(); ++c) {
    CMeasureRt60::DecayCurve& curve = m.decayCurves[c];
    for (size_t i = 0; i < curve.points.size(); ++i) curve.points[i] = GetF32(p + c * R::kDecayCurveBytes + 4 * i);
    for (size_t w = 0; w < curve.words.size(); ++w) curve.words[w] = GetI32(p + R::kDecayCurveWords + 16 * c + 4 * w);
  }
}

// An event's 2164-byte decay record: band count, then rows 1 to 15 of the value table.
void FillEventRoom(CMeasureRt60& m, const uint8_t* p) {
  namespace R = L::room;
  const int32_t bands = GetI32(p + R::kEventBandCount);
  SetBands(m, bands == 36 ? CMeasure::kBandsThirdOctave : bands == 12 ? CMeasure::kBandsOctave : 0);
  static constexpr int kRows[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  FillRows(m, p + R::kEventRows, kRows, std::size(kRows));
}

}  // namespace

RecordControl RecordBuilder::Control() const {
  RecordControl c;
  c.flagWord = rec_.SettingsWord(1);
  c.spectrumMode = rec_.SettingsWord(8);
  c.settingsWord14 = rec_.SettingsWord(14);
  c.bandBlockFlag = rec_.bandBlockFlag;
  c.preferenceValue5 = prefValues_[4];
  c.masks[0] = rec_.timeHistory.mask1;
  c.masks[1] = rec_.timeHistory.mask2;
  c.masks[2] = rec_.timeHistory.mask3;
  return c;
}

void RecordBuilder::OnInfoHeader(const InfoHeaderValues& v) {
  info_ = v;
  rec_.headerTexts[CNorvRecord::kTextIdentifier] = InstrumentText(v.headerText);
  rec_.headerTexts[CNorvRecord::kTextModel] = InstrumentText(v.modelText);
  rec_.headerTexts[CNorvRecord::kTextSerial] = InstrumentText(v.serialText);
  rec_.headerTexts[CNorvRecord::kTextFirmware] = InstrumentText(v.firmwareText);
  rec_.times[0] = v.startTime;
  rec_.times[1] = v.stopTime;
}

void RecordBuilder::OnPreferences(const PreferencesBlock& b, int32_t version) {
  namespace P = preferences_block;
  for (size_t i = 0; i < prefValues_.size(); ++i) prefValues_[i] = blocks::GetInt(b, *kPreferenceValues[i]);
  // The instrument's option mask says which optional parts its files carry (band results,
  // day-night accumulators, position, dose): it is the record's flag word.
  rec_.SettingsWord(1) = blocks::GetInt(b, P::OptionMask);
  rec_.SettingsWord(13) = prefValues_[3];  // unit conversion: the weather unit system
  rec_.headerWords[CNorvRecord::kHeaderWordDateOrder] = prefValues_[0];
  rec_.headerWords[CNorvRecord::kHeaderWordTm5] = blocks::GetInt(b, P::TactEnable);
  rec_.tailWords[0] = blocks::GetInt(b, P::RandomCorrection);
  if (version < 4) return;
  for (uint32_t i = 0; i < 4; ++i) {
    std::memcpy(rec_.blocks48b[i].data(), blocks::ValueBytes(b.data(), b.size(), P::OctaveRefSpectrum, i), 48);
    std::memcpy(rec_.blocks144b[i].data(), blocks::ValueBytes(b.data(), b.size(), P::ThirdOctaveRefSpectrum, i), 144);
    rec_.settingsTexts[i] = InstrumentText(blocks::GetText(b, P::OctaveRefName, i));
    rec_.settingsTexts[4 + i] = InstrumentText(blocks::GetText(b, P::ThirdOctaveRefName, i));
  }
}

void RecordBuilder::OnSettings(const SettingsBlock& b, int32_t version, const char* text16) {
  namespace S = settings_block;
  auto word = [&](const blocks::BlockField& f, uint32_t i = 0) { return blocks::GetInt(b, f, i); };
  auto real = [&](const blocks::BlockField& f, uint32_t i = 0) { return blocks::GetFloat(b, f, i); };
  auto text = [&](const blocks::BlockField& f, uint32_t i = 0) { return InstrumentText(blocks::GetText(b, f, i)); };
  rec_.SettingsWord(2) = word(S::InstrumentMode);
  // The block holds display indices (0 A/I, 1 C/F, 2 Z/S); the record keeps the instrument's codes.
  rec_.SettingsWord(3) = CNorvRecord::IndexToFreqWeightingCode(word(S::RMSWeighting));
  rec_.SettingsWord(4) = CNorvRecord::IndexToDetectorCode(word(S::Detector));
  rec_.SettingsWord(5) = CNorvRecord::IndexToPeakWeightingCode(word(S::PeakWeighting));
  rec_.SettingsWord(6) = word(S::TimeHistoryPeriod);
  rec_.SettingsWord(8) = word(S::OBABandWidth);
  rec_.SettingsWord(9) = word(S::OBAFreqWeighting);
  // Exponential integration makes the Leq a time-weighted level, named with its detector.
  rec_.SettingsWord(10) = word(S::Integration);
  // The spectral statistics mode is also the statistics mode (2 and 3: LNF statistics).
  rec_.SettingsWord(11) = word(S::SpectralLnMode);
  // Distribution tables: one per interval, and one per band when spectral statistics are on.
  rec_.SettingsWord(14) = word(S::SaveDistTbleEnable);
  rec_.bandBlockFlag = word(S::SpectralLnMode);
  rec_.SettingsWord(15) = word(S::WeatherOption);
  // The weather texts in block order: wind unit, then unit and description of each input.
  const blocks::BlockField* const weatherTexts[5] = {&S::WindUnits, &S::ADC1Units, &S::ADC1Description, &S::ADC2Units,
                                                     &S::ADC2Description};
  for (size_t i = 0; i < rec_.headerTexts2.size(); ++i) rec_.headerTexts2[i] = text(*weatherTexts[i]);
  auto& h = rec_.headerWords;
  h[CNorvRecord::kHeaderWordWindDirection] = word(S::WindDirection);
  h[CNorvRecord::kHeaderWordObaRange] = word(S::OBARange);
  h[CNorvRecord::kHeaderWordMaxSpectrum] = word(S::OBASpectraMax);
  h[CNorvRecord::kHeaderWordGain] = word(S::Gain20dB);
  h[CNorvRecord::kHeaderWordHistory] = word(S::MeasHistEnable);
  h[CNorvRecord::kHeaderWordCounts] = word(S::MeasCounts);
  h[CNorvRecord::kHeaderWordMeasurementTime] = word(S::MeasurementTime);
  for (uint32_t i = 0; i < rec_.statPercentages.size(); ++i)
    rec_.statPercentages[i] = blocks::GetArrayFloat(b.data(), b.size(), S::LNPercentage, 0, i);
  for (uint32_t i = 0; i < 5; ++i) rec_.SetResultF(1 + int(i), real(S::ExceedenceTriggerLevel, i));
  // A counter whose count and duration the file's value pairs did not give is marked not
  // received, so that no view shows a count of 0 and 0.0 s beside a threshold the measurement
  // may well have passed.
  rec_.SetExceedancesNotReceived(pairsReceived_);
  rec_.SetResultI(36, word(S::DayTime));
  rec_.SetResultI(37, word(S::EveningTime));
  rec_.SetResultI(38, word(S::NightTime));
  rec_.SetResultF(30, real(S::EveningPenalty));
  rec_.SetResultF(31, real(S::NightPenalty));
  // The room-acoustics and FFT entries exist from the current layout on: RT-60 words 1-15
  // and the seven FFT words are these entries in block order (floats kept as their bits).
  if (version >= 4) {
    const blocks::BlockField* const rt60[15] = {
        &S::RAExitTime,    &S::RALowestFreq,      &S::RAHighestFreq,    &S::RT60NoiseType, &S::RT60NoiseAttenuation,
        &S::RT60Method,    &S::RT60TriggerSource, &S::RT60TriggerLevel, &S::RT60Bandwidth, &S::RT60BuildTime,
        &S::RT60RunTime,   &S::RT60RunCount,      &S::RT60SamplePeriod, &S::RT60SaveAverage, &S::RT60SaveAll};
    for (size_t i = 0; i < std::size(rt60); ++i) rec_.rt60Words[i] = blocks::GetInt(b, *rt60[i]);
    const blocks::BlockField* const fft[7] = {&S::FFTWindow,  &S::FFTBandwidth,   &S::FFTNumLines,    &S::FFTRunMode,
                                              &S::FFTTonality, &S::ToneSeekDelta, &S::RegressionRange};
    for (size_t i = 0; i < std::size(fft); ++i) rec_.fftWords[i] = blocks::GetInt(b, *fft[i]);
  }
  rec_.headerTexts[CNorvRecord::kTextDescription] = text(S::OverallTitle);
  for (uint32_t i = 0; i < rec_.freeTexts.size(); ++i) rec_.freeTexts[i] = text(S::MarkerText, i);
  for (uint32_t s = 0; s < rec_.doseSets.size(); ++s) {
    RecordDoseSet& d = rec_.doseSets[s];
    d.name = text(S::DoseName, s);
    d.exchangeCode = uint8_t(blocks::GetUInt(b, S::DoseExchangeRate, s) + 3u);  // the block's code plus 3, kept in a byte (wraps)
    d.criterionLevel = real(S::DoseCriterionLevel, s);
    d.threshold = real(S::DoseThreshold, s);
    // Whether the instrument counted only levels from that threshold: a set measured without
    // one must not show the threshold it keeps unused.
    d.word = word(S::DoseThreshEnable, s);
    d.criterionHours = real(S::DoseCriterionDuration, s);
  }
  rec_.timeHistory.mask1 = blocks::GetUInt(b, S::THACZFlags);
  rec_.timeHistory.mask2 = blocks::GetUInt(b, S::THMiscFlags);
  rec_.timeHistory.mask3 = blocks::GetUInt(b, S::THFlags3);
  rec_.timeHistory.CountSelectedMeasures();
  if (text16) rec_.headerTexts[CNorvRecord::kTextHeader11] = InstrumentText(reinterpret_cast<const uint8_t*>(text16), 16);
}

// The overload counters come in a block of their own; until it has come a measurement's
// counters are not received, so that no view shows 0 overloads for one that may have had some.
void RecordBuilder::MarkOverloadsNotReceived() {
  if (!overloadsReceived_) rec_.SetOverloadsNotReceived();
}

void RecordBuilder::OnOverallResults(const ResultsBlock& b, int32_t, float extraLevel) {
  namespace R = L::results;
  rec_.SetResultF(17, GetF32(&b[R::kDurationTenths]) / 10.0f);
  rec_.SetResultF(19, PowerToLevel(GetF32(&b[R::kLeqEnergy])));
  static constexpr int kFurther[8] = {20, 21, 22, 23, 24, 26, 27, 28};
  for (int i = 0; i < 8; ++i) rec_.SetResultF(kFurther[i], PowerToLevel(GetF32(&b[R::kFurtherEnergies + 4 * size_t(i)]))); 
  rec_.SetResultF(29, extraLevel);
  MarkOverloadsNotReceived();
  rec_.times[0] = GetU32(&b[R::kStartTime]);
  rec_.times[1] = GetU32(&b[R::kStopTime]);
  for (size_t i = 0; i < 3; ++i) rec_.times[2 + i] = GetU32(&b[R::kFurtherTimes + 4 * i]);
  // Each band carries three energies, which become the block's three level arrays (36 slots
  // each; an octave band goes under the middle third-octave band of its octave).
  auto bands = [&](size_t at, int count, CNorvRecord::SpectralBlock& block) {
    const bool octave = count == 12;
    for (int band = 0; band < count; ++band) {
      const size_t slot = size_t(octave ? OctaveSlot(band) : band);
      for (int k = 0; k < 3; ++k)
        PutF32(&block[12 + size_t(k) * 144 + slot * 4], PowerToLevel(GetF32(&b[at + (size_t(band) * 3 + size_t(k)) * 4])));
    }
  };
  if (rec_.FlagWord() & 2) bands(R::kOctaveBands, 12, rec_.spectralBlocks[0]);
  if (rec_.FlagWord() & 1) bands(R::kThirdBands, 36, rec_.spectralBlocks[1]);
}

void RecordBuilder::OnFixedBlock(FixedBlock kind, const uint8_t* p, size_t n, int32_t version) {
  auto copy = [&](auto& target) { std::memcpy(target.data(), p, std::min(n, target.size())); };
  switch (kind) {
    case FixedBlock::Calibration: copy(rec_.calBlock); break;
    case FixedBlock::FurtherWords: copy(rec_.furtherWords); break;
    case FixedBlock::Overall: copy(rec_.overallBlock); break;
    case FixedBlock::Position:
      rec_.positionBlock = std::make_unique<CNorvRecord::PositionBlock>();
      copy(*rec_.positionBlock);
      break;
    case FixedBlock::MeasurementInfo:
      rec_.headerWords[CNorvRecord::kHeaderWordPreampCode] = GetI32(p);
      rec_.headerTexts[CNorvRecord::kTextPreamp] = PreampTypeName(rec_.ModelText(), GetI32(p));
      if (version >= 2) {
        for (size_t i = 0; i < 2; ++i) std::memcpy(rec_.blocks48a[i].data(), p + 44 + 48 * i, 48);
        for (size_t i = 0; i < 2; ++i) std::memcpy(rec_.blocks144a[i].data(), p + 140 + 144 * i, 144);
      }
      break;
    case FixedBlock::Block140: copy(rec_.overallExtra); break;
    case FixedBlock::CalHistory: copy(rec_.calHistory); break;
    case FixedBlock::CalHistoryMore: copy(rec_.calExtra); break;
    case FixedBlock::TwelveWordsFirst:
      for (size_t i = 0; i < 6; ++i) rec_.overallWords[i] = GetI32(p + 4 * i);
      overloadsReceived_ = true;
      break;
    case FixedBlock::TwelveWordsLast:
      for (size_t i = 0; i < 6; ++i) rec_.overallWords[6 + i] = GetI32(p + 4 * i);
      break;
    case FixedBlock::RoomSetup: {
      rec_.recordType = CNorvRecord::kRt60;
      MarkOverloadsNotReceived();
      const int32_t count = GetI32(p + L::room::kSetupBandCount);
      const int code = count == 36 ? 2 : count == 12 ? 1 : 0;
      rec_.rt60Words[8] = code;
      FillRoomSetup(rec_.Rt60(), p, code);
      break;
    }
    case FixedBlock::RoomDecays:
      rec_.recordType = CNorvRecord::kRt60;
      FillRoomDecays(rec_.Rt60(), p);
      break;
  }
}

void RecordBuilder::OnDoseLevels(float first, float second) {
  rec_.doseLevels[0] = first;
  rec_.doseLevels[1] = second;
}

void RecordBuilder::OnLnHistogram(uint32_t total, const std::vector<int32_t>& bins) {
  std::copy_n(bins.begin(), std::min(bins.size(), rec_.histogram.size()), rec_.histogram.begin());
  rec_.histogramBase = 0;
  rec_.histogramWord = 1;
  rec_.histogramTotal = int32_t(total);
}

void RecordBuilder::OnLogEntry(const LogEntryItem& e) {
  rec_.measLog.AddLogEntry(int32_t(e.kind) | int32_t(e.flags) << 8, e.time, e.value16, int32_t(e.value32));
  ++itemNumber_;
}

void RecordBuilder::OnRecording(const RecordingItem& r) {
  file_.Seek(r.samplesPosition);  // the recording keeps this position and reads on demand
  if (r.kind == 9) {
    const int32_t rate = r.audioWord ? r.audioWord : 10240;
    rec_.measLog.AddTypedRecording(&file_, int32_t(r.sampleCount), 9, rate, int32_t(2 * r.sampleCount), 16, 1);
  } else {
    // Two counts: the samples stored first (later in time) and the wrapped-around ones behind.
    const int32_t rate = r.words[2] ? int32_t(r.words[2]) : 10240;
    float gain;
    std::memcpy(&gain, &r.words[4], 4);
    rec_.measLog.AddRecording(&file_, int32_t(r.sampleCount), rate, int32_t(2 * uint64_t(r.words[0])), itemNumber_, gain,
                              int32_t(2 * uint64_t(r.words[1])), 16, 1);
  }
  ++itemNumber_;
}

// The five exceedance counters (two level and three peak thresholds; three on the older
// instruments), each as the pair the instrument keeps per interval too: the count, then the
// time over the threshold in seconds.
void RecordBuilder::OnValuePairs(const int32_t* first, const int32_t* second, int count) {
  for (int i = 0; i < count && i < 5; ++i) {
    // A time that is no number of seconds (a damaged block) reads as not received.
    const float seconds = std::bit_cast<float>(second[i]);
    rec_.SetResultI(11 + i, first[i]);
    rec_.SetResultF(6 + i, std::isfinite(seconds) && seconds >= 0.0f ? seconds : kMissingLevel);
  }
  pairsReceived_ = std::max(pairsReceived_, std::min(count, 5));
}

void RecordBuilder::OnTimeHistory(const TimeHistoryStretch& s) {
  stretch_ = s;
  haveStretch_ = true;
}

void RecordBuilder::OnInterval(const IntervalItem& item) {
  auto* in = new CIntervalInfo();
  const std::vector<uint8_t>& src = item.blockType == 16 ? item.record : item.head;
  namespace I = L::interval;
  if (src.size() >= 24) {
    in->startTime = GetU32(&src[I::kStartTime]);
    in->duration = GetF32(&src[I::kDurationTenths]) / 10.0f;
    in->leq = PowerToLevel(GetF32(&src[I::kLeqEnergy]));
    in->value1 = PowerToLevel(GetF32(&src[I::kEnergy1]));
    in->value2 = PowerToLevel(GetF32(&src[I::kEnergy2]));
    in->index = GetI32(&src[I::kIndex]);
  }
  if (item.groups.size() >= 664) std::memcpy(in->blockC.data(), &item.groups[184], 480);
  if (!item.sampleBlock.empty()) {
    in->valueBlock.resize(CIntervalInfo::kValueCount);
    for (size_t i = 0; i < in->valueBlock.size() && i < item.sampleBlock.size(); ++i)
      in->valueBlock[i] = uint32_t(item.sampleBlock[i]);
  }
  if (!item.flagBlock.empty()) std::memcpy(in->blockE.data(), item.flagBlock.data(), std::min<size_t>(140, item.flagBlock.size()));
  // The interval's own position, in the form of the record's position block.
  if (item.positionExtra.size() >= CNorvRecord::kPositionBlockSize)
    std::memcpy(in->blockG.data(), item.positionExtra.data(), CNorvRecord::kPositionBlockSize);
  if (!item.bandValues.empty()) {
    const size_t bands = item.bandValues.size() / 6;
    in->spectrumLength = int32_t(bands);
    for (size_t a = 0; a < 6; ++a) {
      in->bandArrays[a].resize(bands);
      for (size_t band = 0; band < bands; ++band) in->bandArrays[a][band] = item.bandValues[band * 6 + a];
    }
  }
  MarkWhatTheIntervalDoesNotCarry(*in, rec_);
  in->ComputeSel();
  rec_.intervals.Add(in);
}

void RecordBuilder::OnEvent(const EventItem& item) {
  namespace E = L::event;
  auto* ev = new CEventInfo();
  const std::vector<uint8_t>& h = item.head;
  ev->startTime = GetU32(&h[E::kStartTime]);
  ev->eventTime2 = GetU32(&h[E::kTime2]);
  ev->eventWord1 = GetI32(&h[E::kWord1]);
  // The head's flags use the bits of the time-history rows: 0x400 overload, 0x800 band overload.
  ev->eventWord13 = (ev->eventWord1 & 0x400) ? 1 : 0;
  ev->eventWord14 = (ev->eventWord1 & 0x800) ? 1 : 0;
  ev->eventWord8 = GetF32(&h[E::kDurationTenths]) / 10.0f;
  ev->eventWord9 = PowerToLevel(GetF32(&h[E::kLeqEnergy]));
  ev->eventWord10 = PowerToLevel(GetF32(&h[E::kEnergy10]));
  ev->eventWord11 = PowerToLevel(GetF32(&h[E::kEnergy11]));
  ev->eventWord12 = GetF32(&h[E::kWord12]);
  ev->eventWord3 = GetI32(&h[E::kWord3]);
  ev->eventWord2 = GetI32(&h[E::kHistoryOffset]);
  ev->eventWord4 = GetI32(&h[E::kHistorySamples]);
  if (h.size() >= 52) {
    ev->eventWord5 = GetI32(&h[E::kWord5]);
    ev->eventWord6 = GetI32(&h[E::kWord6]);
  }
  if (h.size() >= 56) ev->eventWord7 = GetI32(&h[E::kWord7]);
  auto floats = [](const uint8_t* p, auto& block) {
    for (size_t i = 0; i < block.size(); ++i) block[i] = PowerToLevel(GetF32(p + 4 * i));
  };
  if (item.roomAcoustics.size() >= 2164) FillEventRoom(ev->rt60, item.roomAcoustics.data());
  if (item.octaves.size() >= 96) {
    ev->octaveBlockA.emplace();
    ev->octaveBlockB.emplace();
    floats(item.octaves.data(), *ev->octaveBlockA);
    floats(item.octaves.data() + 48, *ev->octaveBlockB);
  }
  if (item.thirdOctaves.size() >= 288) {
    ev->thirdBlockA.emplace();
    ev->thirdBlockB.emplace();
    floats(item.thirdOctaves.data(), *ev->thirdBlockA);
    floats(item.thirdOctaves.data() + 144, *ev->thirdBlockB);
  }
  rec_.events.Add(ev);
}

size_t RecordBuilder::EventCount() const { return size_t(rec_.events.GetSize()); }

bool RecordBuilder::EventHistory(size_t index, int64_t* offset, uint32_t* samples) const {
  auto* ev = dynamic_cast<CEventInfo*>(rec_.events.GetAt(int32_t(index)));
  if (!ev || ev->eventWord2 < 0 || ev->eventWord4 <= 0) return false;
  *offset = ev->eventWord2;
  *samples = uint32_t(ev->eventWord4);
  return true;
}

void RecordBuilder::OnEventHistory(size_t event, int bands, uint32_t samples, const std::vector<float>& levels) {
  auto* ev = dynamic_cast<CEventInfo*>(rec_.events.GetAt(int32_t(event)));
  if (!ev) return;
  const size_t stride = size_t(1 + bands);
  ev->timeHistory.SetSize(int(samples), bands);
  for (size_t row = 0; row < samples && row < ev->timeHistory.m_pRows.size(); ++row) {
    EventTimeHistRow& r = ev->timeHistory.m_pRows[row];
    r.key = levels[row * stride];
    for (int b = 0; b < bands && size_t(b) < r.values.size(); ++b) r.values[size_t(b)] = levels[row * stride + 1 + size_t(b)];
  }
}

void RecordBuilder::OnBandBlockCount(int count) {
  rec_.FreeBandBlocks();
  rec_.bandBlockCount = count;
}

void RecordBuilder::OnBandBlock(int k, const std::vector<int32_t>& values) {
  if (k < 0 || k >= CNorvRecord::kBandBlockSlots) return;
  auto block = std::make_unique<CNorvRecord::BandBlock>();
  std::copy_n(values.begin(), std::min(values.size(), block->size()), block->begin());
  rec_.bandBlocks[size_t(k)] = std::move(block);
}

void RecordBuilder::OnFft(const FftItem& item) {
  auto fill = [&](CMeasureFft& m) {
    FftHeader& h = m.Header();
    const uint8_t* p = item.header.data();
    for (int i = 0; i < 4; ++i) h.words[i] = GetI32(p + 4 * i);
    h.overallCount = GetI32(p + 16);
    h.overloads = GetI32(p + 20);
    h.overloadDuration = GetU32(p + 24);
    h.overallAverage = GetF32(p + 28);
    h.overallMax = GetF32(p + 32);
    h.lineCount = int32_t(item.lineCount);
    if (!item.first.empty()) {
      m.AllocSpectra(int(item.lineCount));
      if (m.AverageSpectrum() && m.MaxSpectrum()) {
        std::copy(item.first.begin(), item.first.end(), m.AverageSpectrum());
        std::copy(item.second.begin(), item.second.end(), m.MaxSpectrum());
      }
    }
  };
  rec_.recordType = CNorvRecord::kFft;
  if (!item.append) {
    fill(rec_.fft);
  } else {
    auto* m = new CMeasureFft();
    fill(*m);
    rec_.fftMeasures.Add(m);
  }
}

}  // namespace norv
