// The settings record's side of the settings block: for each entry of the block's description,
// the field it fills, its conversion and which instruments fill it.
#include "config/block_binding.h"
#include "config/config_context.h"
#include "config/config_settings.h"

using namespace config_blocks;
namespace S = norv::settings_block;

#define SLOT(expr) CONFIG_SLOT(CConfigSettings, expr)

extern const Binding<CConfigSettings> kSettingsBindings[];
extern const size_t kSettingsBindingCount;

const Binding<CConfigSettings> kSettingsBindings[] = {
    {&S::BlockHeader, SLOT(r.BlockHeader)},
    {&S::OverallTitle, SLOT(r.OverallTitle)},
    {&S::StableTime, SLOT(r.StableTime)},
    {&S::MeasurementTime, SLOT(r.MeasurementTime)},
    {&S::MeasurementControl, SLOT(r.MeasurementControl)},
    {&S::DeltadB, SLOT(r.DeltadB)},
    {&S::MeasHistEnable, SLOT(r.MeasHistEnable)},
    {&S::MeasCounts, SLOT(r.MeasCounts)},
    {&S::IntervalTime, SLOT(r.IntervalTime)},
    {&S::ClockSynchEnable, SLOT(r.ClockSynchEnable)},
    {&S::DailyStoreEnable, SLOT(r.DailyStoreEnable)},
    {&S::DailyStoreTime, SLOT(r.DailyStoreTime), Conv::StoreTime},
    {&S::DailyAutoCalCheckEnable, SLOT(r.DailyAutoCalCheckEnable)},
    {&S::DailyAutoCalTime, SLOT(r.DailyAutoCalTime), Conv::AutoCalTime},
    {&S::StartDate, SLOT(r.StartDate), Conv::Date},
    {&S::EndDate, SLOT(r.EndDate), Conv::Date},
    {&S::StartTime1, SLOT(r.StartTime1)},
    {&S::EndTime1, SLOT(r.EndTime1)},
    {&S::Timer2On, SLOT(r.NumTimers), Conv::Timer2},
    {&S::StartTime2, SLOT(r.StartTime2)},
    {&S::EndTime2, SLOT(r.EndTime2)},
    {&S::Timer3On, SLOT(r.NumTimers), Conv::Timer3},
    {&S::StartTime3, SLOT(r.StartTime3)},
    {&S::EndTime3, SLOT(r.EndTime3)},
    {&S::TimeHistoryEnable, SLOT(r.TimeHistoryEnable)},
    {&S::TimeHistoryPeriod, SLOT(r.TimeHistoryPeriod)},
    {&S::THACZFlags, SLOT(r.THACZFlags)},
    {&S::THMiscFlags, SLOT(r.THMiscFlags)},
    {&S::Reserved196, SLOT(r.Reserved196)},
    {&S::Reserved200, SLOT(r.Reserved200)},
    {&S::ExceedHistEnable, SLOT(r.ExceedHistEnable)},
    {&S::ExceedTHEnable, SLOT(r.ExceedTHEnable)},
    {&S::ExceedSpectraLn, SLOT(r.ExceedSpectraLn)},
    {&S::ExceedMinDur, SLOT(r.ExceedMinDur)},
    {&S::TriggerMethod, SLOT(r.TriggerMethod)},
    {&S::ExceedContPeriod, SLOT(r.ExceedContPeriod)},
    {&S::ExceedTHPeriod, SLOT(r.ExceedTHPeriod)},
    {&S::MarkerText, SLOT(r.MarkerText[i])},
    {&S::MarkerEnable, SLOT(r.MarkerEnable[i])},
    {&S::MarkerAudioTime, SLOT(r.MarkerAudioTime)},
    {&S::MarkerPrePeriod, SLOT(r.MarkerPrePeriod)},
    {&S::DayTime, SLOT(r.DayTime), Conv::Hhmm},
    {&S::EveningTime, SLOT(r.EveningTime), Conv::Hhmm},
    {&S::NightTime, SLOT(r.NightTime), Conv::Hhmm},
    {&S::EveningPenalty, SLOT(r.EveningPenalty)},
    {&S::NightPenalty, SLOT(r.NightPenalty)},
    {&S::SaveSnpShtEnable, SLOT(r.SaveSnpShtEnable)},
    {&S::SnapShotPeriod, SLOT(r.SnapShotPeriod)},
    {&S::PreTrigPeriod, SLOT(r.PreTrigPeriod)},
    {&S::AudioSnpShtEnable, SLOT(r.AudioSnpShtEnable)},
    {&S::AudioSnpShtPeriod, SLOT(r.AudioSnpShtPeriod)},
    {&S::SaveDistTbleEnable, SLOT(r.SaveDistTbleEnable), Conv::ZeroOnUnpack},
    {&S::DefaultName, SLOT(r.DefaultName)},
    {&S::RMSWeighting, SLOT(r.RMSWeighting), Conv::FreqWeighting},
    {&S::PeakWeighting, SLOT(r.PeakWeighting), Conv::PeakWeighting},
    {&S::Detector, SLOT(r.Detector), Conv::Detector},
    {&S::Gain20dB, SLOT(r.Gain20dB)},
    {&S::Integration, SLOT(r.Integration)},
    {&S::Reserved436, SLOT(r.Reserved436)},
    {&S::LNPercentage, SLOT(r.LNPercentage)},
    {&S::OBARange, SLOT(r.OBARange)},
    {&S::OBABandWidth, SLOT(r.OBABandWidth)},
    {&S::OBASpectraMax, SLOT(r.OBASpectraMax)},
    {&S::OBAFreqWeighting, SLOT(r.OBAFreqWeighting)},
    {&S::DoseName, SLOT(r.DoseSet[i].DoseName)},
    {&S::DoseThreshold, SLOT(r.DoseSet[i].DoseThreshold)},
    {&S::DoseThreshEnable, SLOT(r.DoseSet[i].DoseThreshEnable)},
    {&S::DoseExchangeRate, SLOT(r.DoseSet[i].DoseExchangeRate), Conv::ExchangeRate},
    {&S::DoseCriterionLevel, SLOT(r.DoseSet[i].DoseCriterionLevel)},
    {&S::DoseCriterionDuration, SLOT(r.DoseSet[i].DoseCriterionDuration)},
    {&S::ExceedGroupA, SLOT(r.ExceedGroupA[i])},
    {&S::ExceedGroupB, SLOT(r.ExceedGroupB[i])},
    {&S::ExceedenceTriggerLevel, SLOT(r.ExceedenceTriggerLevel[i])},
    {&S::DynamicTrigOffset, SLOT(r.DynamicTrigOffset)},
    {&S::DynamicResponse, SLOT(r.DynamicResponse), Conv::DynamicResponse},
    {&S::WindScale, SLOT(r.WindScale)},
    {&S::WindUnits, SLOT(r.WindUnits)},
    {&S::WindDirection, SLOT(r.WindDirection)},
    {&S::WindThreshold, SLOT(r.WindThreshold)},
    {&S::WindExcdLevel, SLOT(r.WindExcdLevel)},
    {&S::WindHysteresis, SLOT(r.WindHysteresis)},
    {&S::WindPause, SLOT(r.WindPause)},
    {&S::ADC1Scale, SLOT(r.ADC1Scale)},
    {&S::ADC1Offset, SLOT(r.ADC1Offset)},
    {&S::ADC1Units, SLOT(r.ADC1Units)},
    {&S::ADC1Description, SLOT(r.ADC1Description)},
    {&S::ADC2Scale, SLOT(r.ADC2Scale)},
    {&S::ADC2Offset, SLOT(r.ADC2Offset)},
    {&S::ADC2Units, SLOT(r.ADC2Units)},
    {&S::ADC2Description, SLOT(r.ADC2Description)},
    {&S::AudioSampleRate, SLOT(r.AudioSampleRate)},
    {&S::THFlags3, SLOT(r.THFlags3)},
    {&S::SpectralLnMode, SLOT(r.SpectralLnMode)},
    {&S::ExceedThMaxCount, SLOT(r.ExceedThMaxCount)},
    {&S::ExceedThPreRecordCnt, SLOT(r.ExceedThPreRecordCnt)},
    {&S::SoundRange, SLOT(r.SoundRange)},
    {&S::Reserved740, SLOT(r.Reserved740)},
    {&S::ExceedThPostRecordCount, SLOT(r.ExceedThPostRecordCount)},
    {&S::WeatherOption, SLOT(r.WeatherOption)},
    {&S::InstrumentMode, SLOT(r.InstrumentMode), Conv::None, Gate::RoomAcoustics},
    {&S::RAExitTime, SLOT(r.RAExitTime), Conv::None, Gate::RoomAcoustics},
    {&S::RALowestFreq, SLOT(r.RALowestFreq), Conv::None, Gate::RoomAcoustics},
    {&S::RAHighestFreq, SLOT(r.RAHighestFreq), Conv::None, Gate::RoomAcoustics},
    {&S::RT60NoiseType, SLOT(r.RT60NoiseType), Conv::None, Gate::RoomAcoustics},
    {&S::RT60NoiseAttenuation, SLOT(r.RT60NoiseAttenuation), Conv::None, Gate::RoomAcoustics},
    {&S::RT60Method, SLOT(r.RT60Method), Conv::None, Gate::RoomAcoustics},
    {&S::RT60TriggerSource, SLOT(r.RT60TriggerSource), Conv::None, Gate::RoomAcoustics},
    {&S::RT60TriggerLevel, SLOT(r.RT60TriggerLevel), Conv::None, Gate::RoomAcoustics},
    {&S::RT60Bandwidth, SLOT(r.RT60Bandwidth), Conv::None, Gate::RoomAcoustics},
    {&S::RT60BuildTime, SLOT(r.RT60BuildTime), Conv::None, Gate::RoomAcoustics},
    {&S::RT60RunTime, SLOT(r.RT60RunTime), Conv::None, Gate::RoomAcoustics},
    {&S::RT60RunCount, SLOT(r.RT60RunCount), Conv::None, Gate::RoomAcoustics},
    {&S::RT60SamplePeriod, SLOT(r.RT60SamplePeriod), Conv::None, Gate::RoomAcoustics},
    {&S::RT60SaveAverage, SLOT(r.RT60SaveAverage), Conv::None, Gate::RoomAcoustics},
    {&S::RT60SaveAll, SLOT(r.RT60SaveAll), Conv::None, Gate::RoomAcoustics},
    {&S::FFTWindow, SLOT(r.FFTWindow), Conv::None, Gate::Fft1},
    {&S::FFTBandwidth, SLOT(r.FFTBandwidth), Conv::None, Gate::Fft1},
    {&S::FFTNumLines, SLOT(r.FFTNumLines), Conv::None, Gate::Fft1},
    {&S::FFTRunMode, SLOT(r.FFTRunMode), Conv::None, Gate::Fft1},
    {&S::FFTTonality, SLOT(r.FFTTonality), Conv::None, Gate::Fft2},
    {&S::ToneSeekDelta, SLOT(r.ToneSeekDelta), Conv::None, Gate::Fft2},
    {&S::RegressionRange, SLOT(r.RegressionRange), Conv::None, Gate::Fft2},
    {&S::HeaterState, SLOT(r.HeaterState), Conv::None, Gate::Heater},
    {&S::HeaterEnaTime, SLOT(r.HeaterEnaTime), Conv::None, Gate::Heater},
    {&S::HeaterDisTime, SLOT(r.HeaterDisTime), Conv::None, Gate::Heater},
};
const size_t kSettingsBindingCount = sizeof kSettingsBindings / sizeof kSettingsBindings[0];

// The indexed entries address the record's arrays by element.
static_assert(S::MarkerText.count == 10 && S::MarkerEnable.count == 10 && S::DoseName.count == 2 &&
              S::ExceedGroupA.count == 5 && S::ExceedGroupB.count == 5 && S::ExceedenceTriggerLevel.count == 5);
static_assert(sizeof(SettingsFields::MarkerText) / sizeof(CString) == 10 &&
              sizeof(SettingsFields::DoseSet) / sizeof(ConfigDoseSet) == 2 &&
              sizeof(SettingsFields::ExceedGroupA) / sizeof(int32_t) == 5);

BOOL CConfigSettings::BlockToFields() {
  const ConfigContext& ctx = GetConfigContext();
  const bool rooms = ctx.IsQ47FirmwareAtLeast(2.0f);
  const bool fft1 = ctx.IsQ47FirmwareAtLeast(2.1f);
  const bool fft2 = ctx.IsQ47FirmwareAtLeast(2.2f);
  auto taken = [&](Gate g) {
    switch (g) {
      case Gate::RoomAcoustics: return rooms;
      case Gate::Fft1: return fft1;
      case Gate::Fft2:
      case Gate::Heater: return fft2;
      default: return true;
    }
  };
  UnpackAll(kSettingsBindings, *this, SettingsBlock.data(), SettingsBlock.size(), taken);
  for (int k = 0; k < 5; ++k) ExceedLevelCopy[k] = ExceedenceTriggerLevel[k];
  // What instruments without these features stand for.
  if (!rooms) {
    InstrumentMode = 0, RAExitTime = 5, RALowestFreq = 12, RAHighestFreq = 33, RT60NoiseType = 0;
    RT60NoiseAttenuation = 0, RT60Method = 0, RT60TriggerSource = 1, RT60TriggerLevel = 80.0f, RT60Bandwidth = 2;
    RT60BuildTime = 2, RT60RunTime = 4, RT60RunCount = 1, RT60SamplePeriod = 3, RT60SaveAverage = 1, RT60SaveAll = 0;
  }
  if (!fft1) {
    FFTWindow = FFTBandwidth = FFTRunMode = FFTTonality = ToneSeekDelta = 0;
    FFTNumLines = 2;
    RegressionRange = 1;
  }
  if (!fft2) HeaterState = HeaterEnaTime = HeaterDisTime = 0;
  Mode = InstrumentMode;
  return TRUE;
}

BOOL CConfigSettings::FieldsToBlock() {
  for (int k = 0; k < 5; ++k) ExceedLevelCopy[k] = ExceedenceTriggerLevel[k];
  PackAll(kSettingsBindings, *this, SettingsBlock.data(), SettingsBlock.size());
  return TRUE;
}
