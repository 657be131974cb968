// One complete measurement setup of an instrument, with the instrument's defaults, its stored
// forms (current and earlier) and its raw 6788-byte settings block.
#pragma once
#include <array>
#include <cstdint>

#include "config/config.h"
#include "config/config_context.h"
#include "records/instrument/settings_block.h"

// One dose criterion set.
struct ConfigDoseSet {
  CString DoseName;
  int32_t DoseThreshEnable = 0;
  uint8_t DoseExchangeRate = 0;  // dB, 3..6
  float DoseThreshold = 0;
  float DoseCriterionLevel = 0;
  float DoseCriterionDuration = 0;  // hours
};

// A raw instrument block that a record carries but never copies with its fields: a copy
// starts zeroed and an assignment leaves the target's bytes alone.
template <size_t N>
struct RawBlock {
  std::array<uint8_t, N> bytes{};
  RawBlock() = default;
  RawBlock(const RawBlock&) {}
  RawBlock& operator=(const RawBlock&) { return *this; }
  uint8_t* data() { return bytes.data(); }
  const uint8_t* data() const { return bytes.data(); }
  static constexpr size_t size() { return N; }
};

// The fields of a setup, in record order.
struct SettingsFields {
  int32_t BlockHeader = 0;
  CString OverallTitle;
  CString DefaultName;
  // Measurement control.
  int32_t StableTime = 0, MeasurementTime = 0, MeasurementControl = 0;
  float DeltadB = 0;
  int32_t MeasHistEnable = 0, MeasCounts = 0, IntervalTime = 0, ClockSynchEnable = 0;
  int32_t DailyStoreEnable = 0, DailyStoreTime = 0, DailyAutoCalCheckEnable = 0, DailyAutoCalTime = 0;
  int64_t StartDate = 0, EndDate = 0;  // seconds since 1970, UTC
  int32_t NumTimers = 0;
  int32_t StartTime1 = 0, EndTime1 = 0, StartTime2 = 0, EndTime2 = 0, StartTime3 = 0, EndTime3 = 0;
  int32_t Reserved172 = 0;
  // Time history.
  int32_t TimeHistoryEnable = 0, TimeHistoryPeriod = 0;
  uint32_t THACZFlags = 0, THMiscFlags = 0, THFlags3 = 0;
  int32_t Reserved196 = 0, Reserved200 = 0;
  // Event history.
  int32_t ExceedHistEnable = 0, ExceedTHEnable = 0, ExceedSpectraLn = 0;
  float ExceedMinDur = 0;
  int32_t TriggerMethod = 0, ExceedContPeriod = 0, ExceedTHPeriod = 0;
  float ExceedenceTriggerLevel[5] = {};
  int32_t ExceedGroupA[5] = {}, ExceedGroupB[5] = {};
  float ExceedLevelCopy[5] = {};
  float DynamicTrigOffset = 0;
  int32_t DynamicResponse = 0;
  int32_t SaveSnpShtEnable = 0, SnapShotPeriod = 0, PreTrigPeriod = 0;
  int32_t ExceedThMaxCount = 0, ExceedThPreRecordCnt = 0, ExceedThPostRecordCount = 0;
  // Markers and sound recording.
  CString MarkerText[10];
  int32_t MarkerEnable[10] = {};
  uint32_t MarkerAudioTime = 0;
  int32_t MarkerPrePeriod = 0, AudioSnpShtEnable = 0;
  uint32_t AudioSnpShtPeriod = 0, AudioSampleRate = 0;
  int32_t SoundRange = 0, SaveDistTbleEnable = 0;
  // Levels, weightings and spectra (weightings and detector as instrument codes).
  int32_t RMSWeighting = 0, PeakWeighting = 0, Detector = 0, Integration = 0, Gain20dB = 0, Reserved436 = 0;
  float LNPercentage[6] = {};
  int32_t OBARange = 0, OBAFreqWeighting = 0, OBABandWidth = 0, OBASpectraMax = 0, SpectralLnMode = 0;
  ConfigDoseSet DoseSet[2];
  // Day and night periods (hours x 100 + minutes).
  int32_t DayTime = 0, EveningTime = 0, NightTime = 0;
  float EveningPenalty = 0, NightPenalty = 0;
  // Weather and analog inputs.
  int32_t WeatherOption = 0;
  float WindScale = 0;
  CString WindUnits;
  int32_t WindDirection = 0;
  float WindThreshold = 0, WindExcdLevel = 0, WindHysteresis = 0;
  int32_t WindPause = 0;
  float ADC1Scale = 0, ADC1Offset = 0;
  CString ADC1Units, ADC1Description;
  float ADC2Scale = 0, ADC2Offset = 0;
  CString ADC2Units, ADC2Description;
  int32_t HeaterState = 0, HeaterEnaTime = 0, HeaterDisTime = 0;  // the weather sensor's heater
  // Room acoustics.
  int32_t InstrumentMode = 0, RAExitTime = 0, RALowestFreq = 0, RAHighestFreq = 0, RT60NoiseType = 0;
  float RT60NoiseAttenuation = 0;
  int32_t RT60Method = 0, RT60TriggerSource = 0;
  float RT60TriggerLevel = 0;
  int32_t RT60Bandwidth = 0, RT60BuildTime = 0, RT60RunTime = 0, RT60RunCount = 0, RT60SamplePeriod = 0;
  int32_t RT60SaveAverage = 0, RT60SaveAll = 0;
  // FFT.
  int32_t FFTWindow = 0, FFTBandwidth = 0, FFTNumLines = 0, FFTRunMode = 0, FFTTonality = 0;
  int32_t ToneSeekDelta = 0, RegressionRange = 0;
  // Other.
  int32_t Reserved740 = 0, Reserved808 = 0, Reserved812 = 0, Reserved816 = 0, Reserved820 = 0;
  int32_t Reserved824 = 0, Reserved828 = 0, Reserved872 = 0;
  int32_t Modified = 0;
  uint32_t OptionMask = 0;
  RawBlock<norv::settings_block::kSize> SettingsBlock;
};

class CConfigSettings : public CConfig, public SettingsFields {
  DECLARE_SERIAL(CConfigSettings)

 public:
  static constexpr int32_t kCurrentType = 16;

  CConfigSettings();
  // Copies every field but not the block (the copy's block is zero).
  CConfigSettings(const CConfigSettings&) = default;
  // Copies every field but not the block; keeps this record's CommMngr when the source has none.
  CConfigSettings& operator=(const CConfigSettings& other);
  ~CConfigSettings() override = default;

  void SetDefaults() override;
  void Serialize(CArchive& ar) override;
  void LoadOldFormat(CArchive& ar) override;
  // Fetches the block from the instrument and unpacks it (Modified cleared on success).
  // Reads the instrument's setup (by block on newer firmware, else field by field); a failed
  // or cancelled read is reported and leaves the record as it was.
  BOOL ReadFromInstrument(QWidget* parent) override;
  // Uploads the setup field by field after the stop and reset questions; every refused field
  // is listed. 1 when everything was accepted or the user declined; see LastOutcome().
  BOOL SendToInstrument(QWidget* parent) override;
  BOOL ReadBlock() override;
  // Sends the block as it stands (callers pack it first).
  BOOL WriteBlock() override;
  BOOL BlockToFields() override;
  BOOL FieldsToBlock() override;
  bool AssignFrom(const CConfig& other) override;

 private:
  void ExchangeFields(CArchive& ar);
  bool ReadFields(const ConfigContext& ctx);
};
