// One downloaded measurement: the texts typed on the instrument, its settings, the overall
// results, the statistical histogram, day-night accumulators, dose sets, calibration data,
// time histories, the measurement log with its recordings, intervals, events, notes, the
// room-acoustics partition and the FFT data. The translation fills a record once; views and
// exports only read it through the accessors below.
//
// Storage: Serialize writes record version 32 and reads every older version (archive schema
// 2000 and above); archives older than schema 2000 go through LoadOldSchema. Every count that
// loading takes from the file is checked against the size the record holds and against what
// is left in the archive, so a damaged file ends in CArchiveException.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "platform/archive.h"
#include "platform/obarray.h"
#include "platform/text.h"
#include "records/measlog/audio_side_file.h"
#include "records/histories/channel_table.h"
#include "records/levels/level_format.h"
#include "records/levels/level_labels.h"
#include "records/measures/measure_fft.h"
#include "records/measlog/measurement_log.h"
#include "records/record/my_ob_array.h"
#include "records/record/record_schema.h"
#include "records/measures/room.h"
#include "records/histories/time_history_manager.h"

// One of the record's two dose sets.
struct RecordDoseSet {
  CString name;
  int32_t word = 1;
  uint8_t exchangeCode = 0;  // 4, 5, 6 select exchange rates 4, 5, 6 dB; others 3 dB
  float threshold = 0.0f;
  float criterionLevel = 0.0f;  // dB
  float criterionHours = 1.0f;
};

// The calibration that the report lines show before the start and after the stop.
struct RecordCalibrationInfo {
  CString preampName;
  float source = 0.0f;  // 1.0 from the measurement log, 0.0 from the calibration history
  float level = 0.0f;   // dB
  CString description;
};

class CEventInfo;
class CIntervalInfo;

// One row of the RT-60 grade table: what a measurement needs to meet the grade.
struct Rt60GradeEntry {
  int code;  // equal to the row
  const char16_t* label;
  int minPositions;
  int countA;  // not read by the evaluation
  int countB;  // not read by the evaluation
  int minDecays;
  int octaveLow, octaveHigh;  // band-label indexes
  int thirdLow, thirdHigh;
};

class CNorvRecord : public CObject {
  DECLARE_SERIAL(CNorvRecord)

 public:
  static constexpr int32_t kVersion = 32;

  static constexpr int kHeaderTexts = 11;
  static constexpr int kFreeTexts = 10;
  static constexpr int kSettingsWords = 15;
  static constexpr int kStatPercentages = 6;
  static constexpr int kResultWords = 48;
  static constexpr int kBandBlockSlots = 36;
  static constexpr int kBandBlockValues = 2000;
  static constexpr int kTimes = 5;
  static constexpr size_t kCalBlockSize = 440;
  static constexpr size_t kOverallBlockSize = 236;
  static constexpr size_t kFurtherWordsSize = 16;
  static constexpr size_t kPositionBlockSize = 32;
  static constexpr size_t kSpectralBlockSize = 444;
  static constexpr int kHistogramBins = 2002;
  static constexpr int kDoseSets = 2;
  static constexpr size_t kCalHistorySize = 8800;
  static constexpr size_t kCalHistoryEntrySize = 160;
  static constexpr int kCalHistoryGroups = 5;
  static constexpr int kCalHistoryGroupEntries = 11;
  static constexpr size_t kCalExtraSize = 1804;
  static constexpr size_t kOverallExtraSize = 140;
  static constexpr int kOverallWords = 12;
  static constexpr int kHeaderWords = 11;
  static constexpr int kHeaderTexts2 = 5;
  static constexpr int kRt60Words = 21;
  static constexpr int kFftWords = 7;
  static constexpr int kTailWords = 8;

  // Flag word (settings word 1) bits.
  static constexpr int32_t kFlagDayNightValid = 0x400;
  static constexpr int32_t kFlagPositionPresent = 0x800;

  // Record types.
  enum RecordType : int32_t { kSoundLevel = 0, kRt60 = 1, kFft = 2 };

  using BandBlock = std::array<int32_t, kBandBlockValues>;
  using PositionBlock = std::array<uint8_t, kPositionBlockSize>;
  using SpectralBlock = std::array<uint8_t, kSpectralBlockSize>;

  CNorvRecord();
  ~CNorvRecord() override;
  CNorvRecord(const CNorvRecord&) = delete;
  CNorvRecord& operator=(const CNorvRecord&) = delete;

  // Stores record version 32, or loads: the archive's object schema must be set first
  // (2000 and above: this form; below: LoadOldSchema).
  void Serialize(CArchive& ar) override;
  // Reads the record layout of archives older than schema 2000 (old versions 1 to 25).
  void LoadOldSchema(CArchive& ar);
  // The receiving room's measure is the averaged one ("T2 Average", averaging kind 2); done
  // after construction and after every load.
  void MarkPartitionAveraged();

  // ---- Field access by the numbers the instrument's sections use (1-based) ----
  int32_t& SettingsWord(int n) { return settings[static_cast<size_t>(n - 1)]; }
  int32_t SettingsWord(int n) const { return settings[static_cast<size_t>(n - 1)]; }
  float ResultF(int n) const;
  int32_t ResultI(int n) const;
  void SetResultF(int n, float v);
  void SetResultI(int n, int32_t v);
  int32_t FlagWord() const { return settings[0]; }
  // The ten day-night accumulators at the end of the overall block (energy sum, seconds
  // pairs: Lden day, Lden evening, Lden night, Ldn day, Ldn night).
  float Accumulator(int i) const;
  void SetAccumulator(int i, float v);
  // The band-block count that storing writes: 12 or 36 by settings word 8, 0 without the flag.
  int32_t ExpectedBandBlockCount() const;
  void FreeBandBlocks();
  // True for a record with no text, time, setting, result or data at all (what a stretch of
  // zeros loads as).
  bool CarriesNothing() const;
  // After loading an FFT record: measures still holding span and line codes 0/0 take the
  // record's FFT settings (span, line-count and window words).
  void AdoptFftSettingsInMeasures();

  // ---- Level arithmetic (record_levels.cpp) ----
  static float GetPeriodSeconds(int32_t code);
  float GetDuration() const;
  float GetSea() const;
  float GetSoundExposure(int32_t hours) const;
  float GetSel() const;
  float GetLep(int set) const;
  float GetTwa(int set) const;
  float GetProjectedDose(int set) const;
  float GetDose(int set) const;
  bool HasLnHistogram() const;
  float HistogramBinToLevel(int32_t bin) const;
  // `histogram` is a count word followed by bins of 0.1 dB; `words` bounds the whole array.
  static float CalcLnFromHistogram(float percent, const int32_t* histogram, size_t words = kHistogramBins);
  float GetLn(int i) const;
  float GetLdnDay() const;
  float GetLdnNight() const;
  float GetLdenDay() const;
  float GetLdenEvening() const;
  float GetLdenNight() const;
  float GetLdn() const;
  float GetLden() const;
  static float DoseExchangeFactor(uint8_t exchangeCode);

  static int32_t IndexToFreqWeightingCode(int32_t index);
  static int32_t IndexToPeakWeightingCode(int32_t index);
  static int32_t IndexToDetectorCode(int32_t index);
  static int32_t FreqWeightingCodeToIndex(int32_t code);
  static int32_t PeakWeightingCodeToIndex(int32_t code);
  static int32_t SpectrumWeightingCodeToIndex(int32_t code);
  static int32_t DetectorCodeToIndex(int32_t code);

  // ---- RT-60 (record_accessors.cpp): the receiving room's measure with the record's words ----
  CMeasureRt60& Rt60() { return partition.receivingRoom.rt60; }
  const CMeasureRt60& Rt60() const { return partition.receivingRoom.rt60; }
  int32_t GetRt60Bandwidth() const;
  int GetRt60DecayCount() const;
  int GetRt60EnsembleCount() const;
  int GetRt60PositionCount() const;
  int GetRt60PointCount() const;
  int GetRt60PositionDecayCount(int position) const;
  float GetRt60Value(int row, int band, int column);
  int GetRt60ValueQuality(int row, int band, int column);
  void FormatRt60Value(CString& out, int row, int band, int column);
  float GetRt60SamplePeriod() const;
  float GetRt60PointTime(int point) const;
  void GetRt60SamplePeriodText(CString& out, bool withUnit) const;
  float GetRt60DecayLevel(int point, int curve) const;
  void FormatRt60DecayLevel(CString& out, int point, int curve) const;
  // Row of the grade table with that code; kRt60NoGrade (12) when none has it. The table
  // has 12 rows, so test the result with IsRt60Grade before using it as a row.
  static constexpr int kRt60NoGrade = 12;
  static int FindRt60GradeIndex(int code);
  static bool IsRt60Grade(int index) { return index >= 0 && index < kRt60NoGrade; }
  // The grade table's row with that code; null when none has it.
  static const Rt60GradeEntry* FindRt60Grade(int code);
  int CountRt60QualifiedPositions(int code, int& minDecays) const;
  int EvaluateRt60Grade(int& positions, int& minDecays, int& status) const;
  // Label of the grade table row of a code (empty for none).
  static CString GetRt60GradeLabel(int code);
  // The band label of RT-60 word 7; an index outside 0..38 is first set to 38 ("---").
  void GetBandLabel(CString& out);
  void GetRt60RowLabel(CString& out, int row, bool withUnit, bool withColumn) const;

  // ---- Named reads of the stored words (what the views and exports show) ----
  // Texts typed on the instrument and its identification.
  const CString& User() const { return headerTexts[kTextUser]; }
  const CString& Location() const { return headerTexts[kTextLocation]; }
  const CString& JobDescription() const { return headerTexts[kTextJob]; }
  const CString& Note() const { return headerTexts[kTextNote]; }
  const CString& MeasurementDescription() const { return headerTexts[kTextDescription]; }
  const CString& FirmwareText() const { return headerTexts[kTextFirmware]; }
  const CString& SerialText() const { return headerTexts[kTextSerial]; }
  // The leading number of the firmware text ("1.306" gives 1.306 under every locale); 0
  // when it has none.
  float FirmwareVersion() const;
  int32_t SerialNumber() const;
  // Settings words, as the translation fills them from the instrument's settings block
  // (translator/README.md keeps the whole table): 2 measurement mode, 3 frequency weighting
  // (1 A, 2 C, 3 Z), 4 detector (1 F, 2 S, 3 I), 5 peak weighting (4 A, 2 C, 5 Z), 6
  // time-history period code, 8 spectrum mode (1 octaves, 2 thirds, 3 both), 9 band
  // (spectrum) weighting (0 A, 1 C, others Z), 10 integration (nonzero exponential: the Leq
  // names then carry the detector letter), 11 statistics mode (the spectral statistics mode;
  // 2 and 3 with flag bit 23 are LNF statistics), 13 weather unit system (0 metric, 1
  // imperial; from the preferences), 14 intervals keep their sample blocks, 15 weather sensor
  // (0 none, 1 a sensor whose wind and input units are the user's texts, 2 a full station).
  int32_t MeasurementMode() const { return SettingsWord(2); }
  int32_t FreqWeightingCode() const { return SettingsWord(3); }
  int32_t DetectorCode() const { return SettingsWord(4); }
  int32_t PeakWeightingCode() const { return SettingsWord(5); }
  int32_t ThPeriodCode() const { return SettingsWord(6); }
  int32_t SpectrumWeightingCode() const { return SettingsWord(9); }
  int32_t DetectorInLeq() const { return SettingsWord(10); }
  int32_t IntegrationMethod() const { return SettingsWord(10); }  // 0 linear, else exponential
  int32_t StatisticsMode() const { return SettingsWord(11); }
  int32_t WeatherUnitSystem() const { return SettingsWord(13); }
  int32_t KeepsIntervalSamples() const { return SettingsWord(14); }
  int32_t WeatherSensorMode() const { return SettingsWord(15); }
  int32_t WeatherUserLabelFlag() const { return WeatherSensorMode() == 1 ? 1 : 0; }
  // The octave and third-octave switches of spectrum mode (settings word 8).
  bool HasOctaveBands() const { return SettingsWord(8) == 1 || SettingsWord(8) == 3; }
  bool HasThirdOctaveBands() const { return SettingsWord(8) == 2 || SettingsWord(8) == 3; }
  // Header words the translation fills (indexes into headerWords; word n is index n - 1).
  enum HeaderWord : int {
    kHeaderWordDateOrder = 1,         // the preferences' date format: 1 day first, else year first
    kHeaderWordWindDirection = 2,     // wind direction shown as 0 compass, 1 degrees, 2 percent, 3 volts
    kHeaderWordObaRange = 3,          // spectrum range: 0 normal, else low (also the FFT range)
    kHeaderWordMaxSpectrum = 4,       // 0 spectrum at Lmax, else maximum per band
    kHeaderWordGain = 5,              // nonzero: +20 dB input gain
    kHeaderWordTm5 = 6,               // the instrument offers LAFTM5 (preferences)
    kHeaderWordPreampCode = 7,        // preamplifier type code of the measurement information
    kHeaderWordHistory = 8,           // measurement history recorded (also the FFT history)
    kHeaderWordCounts = 9,            // measurement counts (the FFT count of a count stop)
    kHeaderWordMeasurementTime = 10,  // measurement time in seconds (the FFT time of a timed stop)
  };
  int32_t DateOrder() const { return headerWords[kHeaderWordDateOrder]; }
  int32_t WindDirectionMode() const { return headerWords[kHeaderWordWindDirection]; }
  int32_t ObaRange() const { return headerWords[kHeaderWordObaRange]; }
  int32_t MaxSpectrumMode() const { return headerWords[kHeaderWordMaxSpectrum]; }
  int32_t Gain20dB() const { return headerWords[kHeaderWordGain]; }
  int32_t Tm5Enabled() const { return headerWords[kHeaderWordTm5]; }
  int32_t PreampCode() const { return headerWords[kHeaderWordPreampCode]; }
  int32_t MeasurementHistory() const { return headerWords[kHeaderWordHistory]; }
  int32_t FftCount() const { return headerWords[kHeaderWordCounts]; }
  int32_t FftTime() const { return headerWords[kHeaderWordMeasurementTime]; }
  // Tail word 1: the preferences' microphone (random-incidence) correction code, 0 off to 5.
  int32_t MicrophoneCorrection() const { return tailWords[0]; }
  int32_t FftHistoryFlag() const { return MeasurementHistory(); }
  int32_t FftRangeFlag() const { return ObaRange(); }
  // The names of the ten markers (the marker bits 0 to 9 of time-history rows); empty past 9.
  CString MarkerName(int i) const { return i >= 0 && i < kFreeTexts ? freeTexts[static_cast<size_t>(i)] : CString(); }
  // Result words: 17 run time, 18 pause time (seconds), 19 Leq (dB), 36-38 day, evening and
  // night start (seconds after midnight).
  // Result words 1-15: the five exceedance trigger levels (three level, two peak thresholds;
  // dB, from the settings), then their durations (s), then their counts; 0 <= i < 5.
  float ExceedanceThreshold(int i) const { return i >= 0 && i < 5 ? ResultF(1 + i) : kMissingLevel; }
  float ExceedanceDuration(int i) const { return i >= 0 && i < 5 ? ResultF(6 + i) : 0.0f; }
  int32_t ExceedanceCount(int i) const { return i >= 0 && i < 5 ? ResultI(11 + i) : 0; }
  float RunTime() const { return ResultF(17); }
  float PauseTime() const { return ResultF(18); }
  float Leq() const { return ResultF(19); }
  // The overall broadband levels (result words 19 Leq, 20 maximum, 21 peak, 22 minimum) and
  // the times of the last three (times 2-4) come from a file's overall-results block. A
  // record whose file had none has the levels missing (-99.94) and the times 0.
  void SetOverallLevelsMissing();
  // Whether the four levels are exactly 0 and the three times 0: what a record translated
  // from a file without an overall-results block held before the levels were marked missing.
  // No instrument measures that (its levels come from energies, and a level has a time), so
  // loading reads it as missing.
  bool HasUnsetOverallLevels() const;
  // Counters the measurement's file did not give are not received: the exceedance counters
  // from `first` on, and the overload and band-overload counters (overall words 0-3), get a
  // count of 0 and a missing duration, so that no view shows 0 in 0.0 s for a measurement
  // that may have passed its threshold.
  void SetExceedancesNotReceived(int first);
  void SetOverloadsNotReceived();
  // RT-60 words 1-15 are the settings block's room-acoustics entries in block order: 1 exit
  // time, 2 and 3 first and last band code of the measured range (code - 2 is the
  // third-octave index), 4 noise source (1 white, 2 pink, else external), 5 noise attenuation
  // (float bits), 6 method (0 impulse, 1 interrupted noise), 7 trigger band (a band-label
  // index), 8 trigger level (dB, float bits), 9 bandwidth code (the room setup's band count
  // replaces it), 10 build time, 11 run time, 12 decays per position asked for, 13 decay
  // sample-period code, 14 and 15 save average and save all.
  int32_t Rt60FirstBand() const { return rt60Words[1]; }
  int32_t Rt60LastBand() const { return rt60Words[2]; }
  int32_t Rt60NoiseSource() const { return rt60Words[3]; }
  int32_t Rt60Method() const { return rt60Words[5]; }
  int32_t Rt60TriggerBand() const { return rt60Words[6]; }
  float Rt60TriggerLevel() const;
  int32_t Rt60SamplePeriodCode() const { return rt60Words[12]; }
  // The two spectral result blocks: spectrum 0 overall, 1 maximum, 2 minimum; octave band
  // 0..11 from the first block (slot 3i+1), third-octave band 0..35 from the second.
  float OctaveValue(int spectrum, int band) const;
  float ThirdOctaveValue(int spectrum, int band) const;
  // The five setup texts are the settings' weather texts: 1 wind unit, 2 and 3 unit and
  // description of auxiliary input 1, 4 and 5 those of input 2. Names of the inputs 1 and 2:
  const CString& AuxInputName(int input) const { return headerTexts2[input == 2 ? 4 : 2]; }
  const CString& AuxInputUnit(int input) const { return headerTexts2[input == 2 ? 3 : 1]; }
  const CString& WindUnitText() const { return headerTexts2[0]; }
  // The record's events (the decays of an RT-60 record) and intervals, null past the end.
  int64_t EventCount() const { return events.GetSize(); }
  const CEventInfo* EventAt(int64_t i) const;
  int64_t IntervalCount() const { return intervals.GetSize(); }
  const CIntervalInfo* IntervalAt(int64_t i) const;
  // What the label, weather and statistics helpers read of the record.
  ChannelLabelSettings LabelSettings() const;
  WeatherUnitSource WeatherUnits() const;
  DayNightPeriods DayNightPeriodStarts() const;
  bool UsesLnfStatistics() const;

  // ---- FFT (record_accessors.cpp): the record's FFT data with its FFT words ----
  int32_t GetFftOverallCount() const;
  int32_t GetFftOverloadCount() const;
  uint32_t GetFftOverloadDuration() const;  // seconds
  int32_t GetFftSpectrumSize() const;
  float GetFftOverallAverage(bool inDb) const;
  float GetFftOverallMax(bool inDb) const;
  // spectrum 0 average, 1 maximum.
  float GetFftValue(int spectrum, int line, bool inDb) const;
  unsigned GetFftSpanHz() const;
  unsigned GetFftLines() const;
  void GetFftWindowName(CString& out) const;
  void GetFftStopModeName(CString& out) const;
  // FFT words 1-7 are the settings block's FFT entries in block order: window, span, lines and
  // stop-mode codes, tonality switch, tone seek delta, regression range.
  int32_t GetFftStopMode() const { return fftWords[3]; }
  int32_t FftTonality() const { return fftWords[4]; }
  int32_t FftToneSeekDelta() const { return fftWords[5]; }
  int32_t FftRegressionRange() const { return fftWords[6]; }

  // ---- Calibration before the start and after the stop (record_accessors.cpp) ----
  void GetPreCalibration(int64_t& time, RecordCalibrationInfo& info) const;
  void GetPostCalibration(int64_t& time, RecordCalibrationInfo& info) const;

  // The temporary file that holds the audio of the record's recordings while the record
  // lives (declared first so that it outlives the recordings); removed with the record.
  CAudioSideFile audioSide;

  // ---- Fields, in the order of the record ----
  int32_t recordType = kSoundLevel;
  // 1 a header text; 2 user; 3 location; 4 job description; 5 note; 6-8 further; 9
  // measurement description; 10 preamplifier name; 11 a further header text.
  std::array<CString, kHeaderTexts> headerTexts;
  std::array<CString, kFreeTexts> freeTexts;
  std::array<uint8_t, 4> fourBytes{0, 0, 2, 0};
  // Word 1 flags; word 8 which spectral result blocks hold data (1, 2, 3 both, 0 none);
  // word 12 = 1 hides start, stop and calibration times in the views.
  std::array<int32_t, kSettingsWords> settings{0, 0, 0, 0, 0, 5, 0, 0, -1, 0, 0, 1, 0, 0, 0};
  std::array<float, kStatPercentages> statPercentages{10, 30, 50, 70, 90, 95};
  // Raw 32-bit patterns; f32 or i32 by word (ResultF / ResultI).
  std::array<uint32_t, kResultWords> resultWords{};
  int32_t bandBlockFlag = 0;
  int32_t bandBlockCount = 0;
  std::array<std::unique_ptr<BandBlock>, kBandBlockSlots> bandBlocks;
  // Start, stop and three further times (seconds since 1970 UTC).
  std::array<int64_t, kTimes> times{};
  std::array<uint8_t, kCalBlockSize> calBlock{};
  std::array<uint8_t, kOverallBlockSize> overallBlock{};
  std::array<uint8_t, kFurtherWordsSize> furtherWords{};
  std::unique_ptr<PositionBlock> positionBlock;
  std::array<SpectralBlock, 2> spectralBlocks{};
  std::array<int32_t, kHistogramBins> histogram{};
  int32_t histogramBase = 0;  // dB
  int32_t histogramWord = 0;
  int32_t histogramTotal = 0;

  CTimeHistoryManager timeHistory;
  CMeasLog measLog;
  CMyObArray intervals{CMyObArray::kIntervals};
  CMyObArray events{CMyObArray::kEvents};
  // Record info entries (CARInfo) and three lists of notes (CNoteData); owned.
  CObArray infoEntries;
  std::array<CObArray, 3> notes;

  std::array<RecordDoseSet, kDoseSets> doseSets;
  std::array<float, kDoseSets> doseLevels{};
  std::array<std::array<uint8_t, 12>, 3> blocks12{};
  std::array<std::array<uint8_t, 48>, 2> blocks48a{};
  std::array<std::array<uint8_t, 144>, 2> blocks144a{};
  std::array<std::array<uint8_t, 48>, 4> blocks48b{};
  std::array<std::array<uint8_t, 144>, 4> blocks144b{};
  std::array<CString, 8> settingsTexts;
  // Five groups of eleven 160-byte entries; the first entry of a group names its preamplifier.
  std::array<uint8_t, kCalHistorySize> calHistory{};
  std::array<uint8_t, kCalExtraSize> calExtra{};
  std::array<uint8_t, kOverallExtraSize> overallExtra{};
  std::array<int32_t, kOverallWords> overallWords{};
  // Words 2-11: settings and preferences codes (HeaderWord, with their named reads above).
  std::array<int32_t, kHeaderWords> headerWords{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The settings' weather texts (AuxInputName, AuxInputUnit, WindUnitText).
  std::array<CString, kHeaderTexts2> headerTexts2;
  // Words 1-15: the settings' room-acoustics entries (see Rt60FirstBand ...): 2, 3 evaluated
  // band range; 6 grade route (the method); 7 band label index; 9 band setting (2
  // third-octave); 13 decay sample-period code.
  std::array<int32_t, kRt60Words> rt60Words{5, 12, 33, 0, 0, 0, 0, 0, 1, 0, 0, 1, 3, 1, 1, 0, 0, 1, 0, 0, 0};
  // Room acoustics; the receiving room holds the record's reverberation-time data.
  CPartition partition;
  // Window, span, lines, stop-mode codes, tonality switch, tone seek delta, regression range.
  std::array<int32_t, kFftWords> fftWords{};
  CMeasureFft fft;
  CMyObArray fftMeasures{CMyObArray::kFftMeasures};
  // Word 1: the microphone correction code (MicrophoneCorrection); the others not filled.
  std::array<int32_t, kTailWords> tailWords{};

  // Not stored.
  int32_t section13Word = 0;
  int32_t recordNumber = 0;
  int32_t archiveSchema = kRecordArchiveSchema;

  // Header texts that the translation fills (indexes into headerTexts): 1 the data file's
  // identifier, 6 the instrument's model text, 7 its serial-number text, 8 its firmware text.
  enum HeaderText : int {
    kTextIdentifier = 0, kTextUser = 1, kTextLocation = 2, kTextJob = 3, kTextNote = 4, kTextModel = 5,
    kTextSerial = 6, kTextFirmware = 7, kTextDescription = 8, kTextPreamp = 9, kTextHeader11 = 10
  };
  const CString& ModelText() const { return headerTexts[kTextModel]; }
  int64_t StartTime() const { return times[0]; }
  int64_t StopTime() const { return times[1]; }
  const CString& PreampName() const { return headerTexts[kTextPreamp]; }

 private:
  void DeleteObjectArrays();
  void LoadCurrent(CArchive& ar);
  void LoadObjectLists(CArchive& ar);
  static CObject* CreateInfoEntry();
  static CObject* CreateNote();
};
