// The settings record's side of the settings block: for each entry of the block's description,
// the field it fills, its conversion and which instruments fill it.
#include "config/block_binding.h"
#include "config/config_context.h"
#include "config/config_settings.h"

using namespace config_blocks;
namespace S = norv::settings_block;

// An expression may reach through a struct as well as an array: r.DoseSet[i].DoseName picks the
// name of dose set i, with i limited by the count that the block's description gives for DoseName.
#define FIELD(expr) CONFIG_SLOT(CConfigSettings, expr)

extern const Binding<CConfigSettings> kSettingsBindings[];
extern const size_t kSettingsBindingCount;

// An entry names the block's item, the record field and, where needed, a conversion and a gate.
// The same table drives unpacking and packing. Timer2On and Timer3On are two block items that
// share the one field NumTimers, so their conversions have to be changed together. LNPercentage is
// bound as a whole array, while the trigger levels are bound element by element. ExceedLevelCopy,
// OptionMask and Modified have no entry, so the block neither supplies nor receives them. An entry
// that needs only a gate must still spell out Conv::None, because the values are positional.
const Binding<CConfigSettings> kSettingsBindings[] = {
    {&S::BlockHeader, FIELD(r.BlockHeader)},
    {&S::OverallTitle, FIELD(r.OverallTitle)},
    {&S::StableTime, FIELD(r.StableTime)},
    {&S::MeasurementTime, FIELD(r.MeasurementTime)},
    {&S::MeasurementControl, FIELD(r.MeasurementControl)},
    {&S::DeltadB, FIELD(r.DeltadB)},
    {&S::MeasHistEnable, FIELD(r.MeasHistEnable)},
    {&S::MeasCounts, FIELD(r.MeasCounts)},
    {&S::IntervalTime, FIELD(r.IntervalTime)},
    {&S::ClockSynchEnable, FIELD(r.ClockSynchEnable)},
    {&S::DailyStoreEnable, FIELD(r.DailyStoreEnable)},
    {&S::DailyStoreTime, FIELD(r.DailyStoreTime), Conv::StoreTime},
    {&S::DailyAutoCalCheckEnable, FIELD(r.DailyAutoCalCheckEnable)},
    {&S::DailyAutoCalTime, FIELD(r.DailyAutoCalTime), Conv::AutoCalTime},
    {&S::StartDate, FIELD(r.StartDate), Conv::Date},
    {&S::EndDate, FIELD(r.EndDate), Conv::Date},
    {&S::StartTime1, FIELD(r.StartTime1)},
    {&S::EndTime1, FIELD(r.EndTime1)},
    {&S::Timer2On, FIELD(r.NumTimers), Conv::Timer2},
    {&S::StartTime2, FIELD(r.StartTime2)},
    {&S::EndTime2, FIELD(r.EndTime2)},
    {&S::Timer3On, FIELD(r.NumTimers), Conv::Timer3},
    {&S::StartTime3, FIELD(r.StartTime3)},
    {&S::EndTime3, FIELD(r.EndTime3)},
    {&S::TimeHistoryEnable, FIELD(r.TimeHistoryEnable)},
    {&S::TimeHistoryPeriod, FIELD(r.TimeHistoryPeriod)},
    {&S::THACZFlags, FIELD(r.THACZFlags)},
    {&S::THMiscFlags, FIELD(r.THMiscFlags)},
    {&S::Reserved196, FIELD(r.Reserved196)},
    {&S::Reserved200, FIELD(r.Reserved200)},
    {&S::ExceedHistEnable, FIELD(r.ExceedHistEnable)},
    {&S::ExceedTHEnable, FIELD(r.ExceedTHEnable)},
    {&S::ExceedSpectraLn, FIELD(r.ExceedSpectraLn)},
    {&S::ExceedMinDur, FIELD(r.ExceedMinDur)},
    {&S::TriggerMethod, FIELD(r.TriggerMethod)},
    {&S::ExceedContPeriod, FIELD(r.ExceedContPeriod)},
    {&S::ExceedTHPeriod, FIELD(r.ExceedTHPeriod)},
    {&S::MarkerText, FIELD(r.MarkerText[i])},
    {&S::MarkerEnable, FIELD(r.MarkerEnable[i])},
    {&S::MarkerAudioTime, FIELD(r.MarkerAudioTime)},
    {&S::MarkerPrePeriod, FIELD(r.MarkerPrePeriod)},
    {&S::DayTime, FIELD(r.DayTime), Conv::Hhmm},
    {&S::EveningTime, FIELD(r.EveningTime), Conv::Hhmm},
    {&S::NightTime, FIELD(r.NightTime), Conv::Hhmm},
    {&S::EveningPenalty, FIELD(r.EveningPenalty)},
    {&S::NightPenalty, FIELD(r.NightPenalty)},
    {&S::SaveSnpShtEnable, FIELD(r.SaveSnpShtEnable)},
    {&S::SnapShotPeriod, FIELD(r.SnapShotPeriod)},
    {&S::PreTrigPeriod, FIELD(r.PreTrigPeriod)},
    {&S::AudioSnpShtEnable, FIELD(r.AudioSnpShtEnable)},
    {&S::AudioSnpShtPeriod, FIELD(r.AudioSnpShtPeriod)},
    {&S::SaveDistTbleEnable, FIELD(r.SaveDistTbleEnable), Conv::ZeroOnUnpack},
    {&S::DefaultName, FIELD(r.DefaultName)},
    {&S::RMSWeighting, FIELD(r.RMSWeighting), Conv::FreqWeighting},
    {&S::PeakWeighting, FIELD(r.PeakWeighting), Conv::PeakWeighting},
    {&S::Detector, FIELD(r.Detector), Conv::Detector},
    {&S::Gain20dB, FIELD(r.Gain20dB)},
    {&S::Integration, FIELD(r.Integration)},
    {&S::Reserved436, FIELD(r.Reserved436)},
    {&S::LNPercentage, FIELD(r.LNPercentage)},
    {&S::OBARange, FIELD(r.OBARange)},
    {&S::OBABandWidth, FIELD(r.OBABandWidth)},
    {&S::OBASpectraMax, FIELD(r.OBASpectraMax)},
    {&S::OBAFreqWeighting, FIELD(r.OBAFreqWeighting)},
    {&S::DoseName, FIELD(r.DoseSet[i].DoseName)},
    {&S::DoseThreshold, FIELD(r.DoseSet[i].DoseThreshold)},
    {&S::DoseThreshEnable, FIELD(r.DoseSet[i].DoseThreshEnable)},
    {&S::DoseExchangeRate, FIELD(r.DoseSet[i].DoseExchangeRate), Conv::ExchangeRate},
    {&S::DoseCriterionLevel, FIELD(r.DoseSet[i].DoseCriterionLevel)},
    {&S::DoseCriterionDuration, FIELD(r.DoseSet[i].DoseCriterionDuration)},
    {&S::ExceedGroupA, FIELD(r.ExceedGroupA[i])},
    {&S::ExceedGroupB, FIELD(r.ExceedGroupB[i])},
    {&S::ExceedenceTriggerLevel, FIELD(r.ExceedenceTriggerLevel[i])},
    {&S::DynamicTrigOffset, FIELD(r.DynamicTrigOffset)},
    {&S::DynamicResponse, FIELD(r.DynamicResponse), Conv::DynamicResponse},
    {&S::WindScale, FIELD(r.WindScale)},
    {&S::WindUnits, FIELD(r.WindUnits)},
    {&S::WindDirection, FIELD(r.WindDirection)},
    {&S::WindThreshold, FIELD(r.WindThreshold)},
    {&S::WindExcdLevel, FIELD(r.WindExcdLevel)},
    {&S::WindHysteresis, FIELD(r.WindHysteresis)},
    {&S::WindPause, FIELD(r.WindPause)},
    {&S::ADC1Scale, FIELD(r.ADC1Scale)},
    {&S::ADC1Offset, FIELD(r.ADC1Offset)},
    {&S::ADC1Units, FIELD(r.ADC1Units)},
    {&S::ADC1Description, FIELD(r.ADC1Description)},
    {&S::ADC2Scale, FIELD(r.ADC2Scale)},
    {&S::ADC2Offset, FIELD(r.ADC2Offset)},
    {&S::ADC2Units, FIELD(r.ADC2Units)},
    {&S::ADC2Description, FIELD(r.ADC2Description)},
    {&S::AudioSampleRate, FIELD(r.AudioSampleRate)},
    {&S::THFlags3, FIELD(r.THFlags3)},
    {&S::SpectralLnMode, FIELD(r.SpectralLnMode)},
    {&S::ExceedThMaxCount, FIELD(r.ExceedThMaxCount)},
    {&S::ExceedThPreRecordCnt, FIELD(r.ExceedThPreRecordCnt)},
    {&S::SoundRange, FIELD(r.SoundRange)},
    {&S::Reserved740, FIELD(r.Reserved740)},
    {&S::ExceedThPostRecordCount, FIELD(r.ExceedThPostRecordCount)},
    {&S::WeatherOption, FIELD(r.WeatherOption)},
    {&S::InstrumentMode, FIELD(r.InstrumentMode), Conv::None, Gate::RoomAcoustics},
    {&S::RAExitTime, FIELD(r.RAExitTime), Conv::None, Gate::RoomAcoustics},
    {&S::RALowestFreq, FIELD(r.RALowestFreq), Conv::None, Gate::RoomAcoustics},
    {&S::RAHighestFreq, FIELD(r.RAHighestFreq), Conv::None, Gate::RoomAcoustics},
    {&S::RT60NoiseType, FIELD(r.RT60NoiseType), Conv::None, Gate::RoomAcoustics},
    {&S::RT60NoiseAttenuation, FIELD(r.RT60NoiseAttenuation), Conv::None, Gate::RoomAcoustics},
    {&S::RT60Method, FIELD(r.RT60Method), Conv::None, Gate::RoomAcoustics},
    {&S::RT60TriggerSource, FIELD(r.RT60TriggerSource), Conv::None, Gate::RoomAcoustics},
    {&S::RT60TriggerLevel, FIELD(r.RT60TriggerLevel), Conv::None, Gate::RoomAcoustics},
    {&S::RT60Bandwidth, FIELD(r.RT60Bandwidth), Conv::None, Gate::RoomAcoustics},
    {&S::RT60BuildTime, FIELD(r.RT60BuildTime), Conv::None, Gate::RoomAcoustics},
    {&S::RT60RunTime, FIELD(r.RT60RunTime), Conv::None, Gate::RoomAcoustics},
    {&S::RT60RunCount, FIELD(r.RT60RunCount), Conv::None, Gate::RoomAcoustics},
    {&S::RT60SamplePeriod, FIELD(r.RT60SamplePeriod), Conv::None, Gate::RoomAcoustics},
    {&S::RT60SaveAverage, FIELD(r.RT60SaveAverage), Conv::None, Gate::RoomAcoustics},
    {&S::RT60SaveAll, FIELD(r.RT60SaveAll), Conv::None, Gate::RoomAcoustics},
    {&S::FFTWindow, FIELD(r.FFTWindow), Conv::None, Gate::Fft1},
    {&S::FFTBandwidth, FIELD(r.FFTBandwidth), Conv::None, Gate::Fft1},
    {&S::FFTNumLines, FIELD(r.FFTNumLines), Conv::None, Gate::Fft1},
    {&S::FFTRunMode, FIELD(r.FFTRunMode), Conv::None, Gate::Fft1},
    {&S::FFTTonality, FIELD(r.FFTTonality), Conv::None, Gate::Fft2},
    {&S::ToneSeekDelta, FIELD(r.ToneSeekDelta), Conv::None, Gate::Fft2},
    {&S::RegressionRange, FIELD(r.RegressionRange), Conv::None, Gate::Fft2},
    {&S::HeaterState, FIELD(r.HeaterState), Conv::None, Gate::Heater},
    {&S::HeaterEnaTime, FIELD(r.HeaterEnaTime), Conv::None, Gate::Heater},
    {&S::HeaterDisTime, FIELD(r.HeaterDisTime), Conv::None, Gate::Heater},
};
// Counted here because the full array is visible in this file; the extern declaration gives no
// size, so sizeof cannot be applied where only that is seen.
const size_t kSettingsBindingCount = sizeof kSettingsBindings / sizeof kSettingsBindings[0];

// The indexed entries address the record's arrays by element.
static_assert(S::MarkerText.count == 10 && S::MarkerEnable.count == 10 && S::DoseName.count == 2 &&
              S::ExceedGroupA.count == 5 && S::ExceedGroupB.count == 5 && S::ExceedenceTriggerLevel.count == 5);
// The assertion above pins the counts in the block's description, this one the sizes in the
// record, so for these arrays neither side can change alone. With 10 marker texts the largest
// index is 9; a description count of 11 would otherwise reach past MarkerText.
static_assert(sizeof(SettingsFields::MarkerText) / sizeof(CString) == 10 &&
              sizeof(SettingsFields::DoseSet) / sizeof(ConfigDoseSet) == 2 &&
              sizeof(SettingsFields::ExceedGroupA) / sizeof(int32_t) == 5);

// Fills the fields from SettingsBlock, then gives fixed values to features the instrument's
// firmware does not have. Modified is left alone here; ReadBlock clears it once this has returned.
BOOL CConfigSettings::BlockToFields() {
  const ConfigContext& ctx = GetConfigContext();
  // The three steps build on each other: firmware 2.1 gives rooms and fft1 but not fft2. The
  // answers come from the shared context, not from the block, so the context must describe the
  // instrument the block came from.
  const bool rooms = ctx.IsQ47FirmwareAtLeast(2.0f);
  const bool fft1 = ctx.IsQ47FirmwareAtLeast(2.1f);
  const bool fft2 = ctx.IsQ47FirmwareAtLeast(2.2f);
  // Given an entry's gate, this says whether the block's value is to be used. A gate not listed
  // falls to the default case and is taken.
  auto taken = [&](Gate g) {
    switch (g) {
      case Gate::RoomAcoustics: return rooms;
      case Gate::Fft1: return fft1;
      // The second FFT group and the heater share one condition, firmware 2.2.
      case Gate::Fft2:
      case Gate::Heater: return fft2;
      default: return true;
    }
  };
  UnpackAll(kSettingsBindings, *this, SettingsBlock.data(), SettingsBlock.size(), taken);
  // The table fills only ExceedenceTriggerLevel; without this the copy would still hold the levels
  // of the previous setup.
  for (int k = 0; k < 5; ++k) ExceedLevelCopy[k] = ExceedenceTriggerLevel[k];
  // What instruments without these features stand for.
  if (!rooms) {
    // These match the common part of SetDefaults except for two: RAExitTime is 5 here and 10
    // there, RT60SaveAll is 0 here and 1 there. Without them the fields would keep what the record
    // held before.
    InstrumentMode = 0, RAExitTime = 5, RALowestFreq = 12, RAHighestFreq = 33, RT60NoiseType = 0;
    RT60NoiseAttenuation = 0, RT60Method = 0, RT60TriggerSource = 1, RT60TriggerLevel = 80.0f, RT60Bandwidth = 2;
    RT60BuildTime = 2, RT60RunTime = 4, RT60RunCount = 1, RT60SamplePeriod = 3, RT60SaveAverage = 1, RT60SaveAll = 0;
  }
  if (!fft1) {
    // Without fft1 there is no fft2 either, so the fields of both FFT gates are set together. The
    // values equal those SetDefaults gives in mode 2.
    FFTWindow = FFTBandwidth = FFTRunMode = FFTTonality = ToneSeekDelta = 0;
    FFTNumLines = 2;
    RegressionRange = 1;
  }
  // Keeps heater settings from an earlier setup from surviving when this firmware has no heater
  // fields.
  if (!fft2) HeaterState = HeaterEnaTime = HeaterDisTime = 0;
  // Comes after the fallbacks: with firmware below 2.0 InstrumentMode has just been set to 0, and
  // Mode must follow that value and not an older one.
  Mode = InstrumentMode;
  return TRUE;
}

BOOL CConfigSettings::FieldsToBlock() {
  // Not needed for the block itself, which takes ExceedenceTriggerLevel; it keeps the two arrays
  // equal after an edit to the levels.
  for (int k = 0; k < 5; ++k) ExceedLevelCopy[k] = ExceedenceTriggerLevel[k];
  // Unlike unpacking, no gate test is passed, so this method makes no distinction by firmware.
  // WriteBlock sends just these bytes, so a field edited after this call is not sent until the
  // next packing.
  PackAll(kSettingsBindings, *this, SettingsBlock.data(), SettingsBlock.size());
  return TRUE;
}
#undef FIELD
