/*
 * Builds, copies, stores and loads one measurement setup, and moves its raw block to and from the
 * instrument. SetDefaults starts from zeroed fields, adds values that depend on the instrument in
 * the shared ConfigContext, then overlays a mode's changes. Serialize writes the current layout;
 * on reading, the archive's schema selects either that layout, through ExchangeFields, or an
 * earlier one, through LoadOldFormat. Type holds the record's layout number until reading is done.
 * Trigger levels live in two arrays, ExceedenceTriggerLevel and ExceedLevelCopy, which each load
 * or store brings back into step.
 */
#include "config/config_settings.h"

#include "comm/comm_mngr.h"
#include "config/config_context.h"
#include "records/levels/dose_table.h"

IMPLEMENT_SERIAL(CConfigSettings, CConfig, 1)

CConfigSettings::CConfigSettings() { SetDefaults(); }

CConfigSettings& CConfigSettings::operator=(const CConfigSettings& other) {
  if (this == &other) return *this;
  // Saved before the base assignment, which may replace CommMngr with a null pointer from the
  // source and so cut this record off from its instrument.
  CNorvCommMngr* keep = CommMngr;
  CConfig::operator=(other);
  SettingsFields::operator=(other);  // the block's own assignment keeps this record's bytes
  if (!other.CommMngr) CommMngr = keep;
  return *this;
}

bool CConfigSettings::AssignFrom(const CConfig& other) {
  const auto* s = dynamic_cast<const CConfigSettings*>(&other);
  if (!s) return false;
  *this = *s;
  return true;
}

void CConfigSettings::SetDefaults() {
  ConfigContext& ctx = GetConfigContext();
  const bool q47 = ctx.IsQ47();
  CommMngr = ctx.CommMngr();
  Type = kCurrentType;
  Id = 0;
  Mode = 0;
  Kind = kSettings;
  Name.clear();
  Description = u"Empty Settings";
  Source = u"Default";

  // Zeroes or empties the SettingsFields members, so the lines below list mainly the defaults that
  // differ from that. SettingsBlock is the exception: its assignment operator does nothing, so its
  // bytes are cleared separately at the end.
  static_cast<SettingsFields&>(*this) = SettingsFields{};
  DefaultName = ctx.InstrumentFamily() == 3 ? u"Q47_Data" : u"Vyx_Data";
  StableTime = 20;
  MeasurementTime = 20;
  DeltadB = 0.2f;
  MeasCounts = 1;
  IntervalTime = 3600;
  DailyAutoCalTime = 9000;
  // Both values are midnight UTC, 364 days apart: 1262217600 - 1230768000 = 31449600 seconds, and
  // 31449600 / 86400 = 364.
  StartDate = 1230768000;
  EndDate = 1262217600;
  Reserved172 = 1;
  TimeHistoryPeriod = 8;
  THACZFlags = q47 ? 3072 : 3;
  THMiscFlags = q47 ? 2 : 0;
  Reserved196 = 2;
  ExceedMinDur = 3.0f;
  ExceedContPeriod = 2;
  ExceedTHPeriod = 5;
  const float levels[5] = {q47 ? 65.f : 85.f, q47 ? 85.f : 115.f, 135.f, 137.f, 140.f};
  for (int k = 0; k < 5; ++k) ExceedenceTriggerLevel[k] = ExceedLevelCopy[k] = levels[k];
  DynamicTrigOffset = 20.0f;
  DynamicResponse = 3;
  SnapShotPeriod = q47 ? 7 : 1;
  PreTrigPeriod = q47 ? 4 : 0;
  ExceedThMaxCount = 1000;
  ExceedThPreRecordCnt = 10;
  ExceedThPostRecordCount = 10;
  static const char16_t* const kMarkers[10] = {u"Truck", u"Automobile", u"Motorcycle", u"Aircraft", u"Exclude",
                                               u"#6",    u"#7",         u"#8",         u"#9",       u"#10"};
  for (int k = 0; k < 10; ++k) MarkerText[k] = kMarkers[k];
  MarkerAudioTime = 5;
  MarkerPrePeriod = 4;
  AudioSnpShtPeriod = 5;
  AudioSampleRate = 3;
  RMSWeighting = 1;
  PeakWeighting = 5;
  Detector = 2;
  Integration = q47 ? 0 : 1;
  Reserved436 = 1;
  const float ln[6] = {5.0f, 10.0f, 33.3f, 50.0f, 66.3f, 90.0f};
  for (int k = 0; k < 6; ++k) LNPercentage[k] = ln[k];
  OBARange = 1;
  OBAFreqWeighting = 2;
  OBABandWidth = 3;
  OBASpectraMax = 1;
  for (int k = 0; k < 2; ++k) {
    const DoseStandard& d = DoseStandardTable[k];
    // Members are filled by position, so the order must match ConfigDoseSet. The last three are
    // all float there, so swapping two of them could go unnoticed by the compiler.
    DoseSet[k] = {d.name, d.enabled, d.exchangeRate, d.threshold, d.criterionLevel, d.criterionTime};
  }
  DayTime = 700;
  EveningTime = 1900;
  NightTime = 2300;
  EveningPenalty = 5.0f;
  NightPenalty = 10.0f;
  WindScale = 0.2192f;
  WindUnits = u"MPH";
  WindThreshold = 5.0f;
  WindExcdLevel = 40.0f;
  WindHysteresis = 10.0f;
  ADC1Scale = 184.32f;
  ADC1Offset = -40.0f;
  ADC1Units = u"\u00B0F";
  ADC1Description = u"Temperature";
  ADC2Scale = 102.4f;
  ADC2Units = u"% RH";
  ADC2Description = u"Humidity";
  RAExitTime = 10;
  RALowestFreq = 12;
  RAHighestFreq = 33;
  RT60TriggerSource = 1;
  RT60TriggerLevel = 80.0f;
  RT60Bandwidth = 2;
  RT60BuildTime = 2;
  RT60RunTime = 4;
  RT60RunCount = 1;
  RT60SamplePeriod = 3;
  RT60SaveAverage = 1;
  RT60SaveAll = 1;
  Reserved816 = 2;
  OptionMask = q47 ? 3204 : 64;

  // The mode's changes come after the common defaults because they overwrite some of them: in mode
  // 1, for instance, RMSWeighting goes from 1 to 2 and Detector from 2 to 1. In a mode other than
  // 1 or 2, Mode and InstrumentMode stay 0.
  const int mode = ctx.InstrumentMode();
  if (mode == 1) {
    Mode = InstrumentMode = 1;
    OverallTitle = DefaultName = u"RT_Data";
    MeasHistEnable = ExceedHistEnable = ExceedTHEnable = ExceedSpectraLn = 1;
    RMSWeighting = 2;
    Detector = 1;
    Integration = OBARange = 0;
  } else if (mode == 2) {
    Mode = InstrumentMode = 2;
    OverallTitle = DefaultName = u"FFT_Data";
    FFTWindow = FFTBandwidth = FFTRunMode = FFTTonality = ToneSeekDelta = 0;
    FFTNumLines = 2;
    RegressionRange = 1;
    OBARange = 0;
    OBAFreqWeighting = 2;
    Gain20dB = 0;
    MeasHistEnable = 1;
  }
  SettingsBlock.bytes.fill(0);
}

// ---- stored form ----

void CConfigSettings::ExchangeFields(CArchive& ar) {
  // The order of these calls is the stored layout, and the same calls serve reading and writing.
  // Moving, inserting or retyping a field here makes existing records read wrongly; a new field
  // belongs in a later group behind its own layout number.
  ExchangeAll(ar, BlockHeader, OverallTitle);
  ExchangeAll(ar, StableTime, MeasurementTime, MeasurementControl, DeltadB, MeasHistEnable, MeasCounts, IntervalTime,
              ClockSynchEnable, DailyStoreEnable, DailyStoreTime, DailyAutoCalCheckEnable, DailyAutoCalTime);
  ExchangeAll(ar, StartDate, EndDate);
  ExchangeAll(ar, NumTimers, StartTime1, EndTime1, StartTime2, EndTime2, StartTime3, EndTime3, Reserved172,
              TimeHistoryEnable, TimeHistoryPeriod, THACZFlags, THMiscFlags, THFlags3, Reserved196, Reserved200,
              ExceedHistEnable, ExceedTHEnable, ExceedSpectraLn, ExceedMinDur, TriggerMethod, ExceedContPeriod,
              ExceedTHPeriod);
  ExchangeAll(ar, MarkerAudioTime, MarkerPrePeriod, DayTime, EveningTime, NightTime, EveningPenalty, NightPenalty,
              SaveSnpShtEnable, SnapShotPeriod, PreTrigPeriod, AudioSnpShtEnable, AudioSnpShtPeriod,
              SaveDistTbleEnable);
  Exchange(ar, DefaultName);
  ExchangeAll(ar, RMSWeighting, PeakWeighting, Detector, Integration, Gain20dB, Reserved436, OBARange,
              OBAFreqWeighting, OBABandWidth, OBASpectraMax);
  // The stored levels are those in ExceedLevelCopy, not ExceedenceTriggerLevel, so Serialize has
  // to copy between the two before a store and after a load.
  for (int32_t k = 0, n = ExchangeCount(ar, 5, "trigger levels"); k < n; ++k)
    ExchangeAll(ar, ExceedGroupA[k], ExceedGroupB[k], ExceedLevelCopy[k]);
  ExchangeAll(ar, DynamicTrigOffset, DynamicResponse, WindScale, WindUnits, WindDirection, WindThreshold,
              WindExcdLevel, WindHysteresis, WindPause, ADC1Scale, ADC1Offset, ADC1Units, ADC1Description, ADC2Scale,
              ADC2Offset, ADC2Units, ADC2Description);
  ExchangeAll(ar, WeatherOption, SoundRange, AudioSampleRate, SpectralLnMode, ExceedThMaxCount, ExceedThPreRecordCnt,
              ExceedThPostRecordCount, Reserved740, InstrumentMode, RAExitTime, RALowestFreq, RAHighestFreq,
              RT60NoiseType, RT60NoiseAttenuation, RT60Method, RT60TriggerSource, RT60TriggerLevel, RT60Bandwidth,
              RT60BuildTime, RT60RunTime, RT60RunCount, RT60SamplePeriod, RT60SaveAverage, RT60SaveAll, Reserved808,
              Reserved812);
  for (int32_t k = 0, n = ExchangeCount(ar, 10, "markers"); k < n; ++k) ExchangeAll(ar, MarkerText[k], MarkerEnable[k]);
  for (int32_t k = 0, n = ExchangeCount(ar, 6, "percentages"); k < n; ++k) Exchange(ar, LNPercentage[k]);
  for (int32_t k = 0, n = ExchangeCount(ar, 2, "dose sets"); k < n; ++k) {
    ConfigDoseSet& d = DoseSet[k];
    ExchangeAll(ar, d.DoseName, d.DoseThreshEnable, d.DoseExchangeRate, d.DoseThreshold, d.DoseCriterionLevel,
                d.DoseCriterionDuration);
  }
  // Later groups, each read only from records whose layout reaches it; a store writes all.
  auto reaches = [&](int32_t type) { return ar.IsStoring() || Type >= type; };
  // On reading, Type must still be the number stored with the record. A type 12 record takes the
  // first two groups and stops; fields of the groups it lacks keep the values they had.
  if (reaches(2)) ExchangeAll(ar, Reserved816, Reserved820, Reserved824, Reserved828);
  if (reaches(12)) ExchangeAll(ar, FFTWindow, FFTBandwidth, FFTNumLines);
  if (reaches(13)) Exchange(ar, FFTRunMode);
  if (reaches(15)) Exchange(ar, FFTTonality);
  if (reaches(16)) ExchangeAll(ar, ToneSeekDelta, RegressionRange);
  // The heater group stands last although its number is 14. A type 14 record skips the 15 and 16
  // groups and finds the heater fields right after FFTRunMode, while a type 16 record has all
  // groups in this order, so sorting these lines would break it.
  if (reaches(14)) ExchangeAll(ar, HeaterState, HeaterEnaTime, HeaterDisTime);
}

void CConfigSettings::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    Type = kCurrentType;
    for (int k = 0; k < 5; ++k) ExceedLevelCopy[k] = ExceedenceTriggerLevel[k];
    CConfig::Serialize(ar);
    ExchangeFields(ar);
    return;
  }
  Source = u"Configuration File";
  if (ar.GetObjectSchema() < kSetupFileVersion) {
    LoadOldFormat(ar);
  } else {
    CConfig::Serialize(ar);
    ExchangeFields(ar);
    for (int k = 0; k < 5; ++k) ExceedenceTriggerLevel[k] = ExceedLevelCopy[k];
  }
  Reserved872 = Modified = 0;
  UpdateFullName();
  // Only now may Type move to the current number, because ExchangeFields used the loaded one to
  // decide which groups were present.
  Type = kCurrentType;
}

namespace {

// 18 bytes of UTF-16 ended by a zero unit.
CString ReadOldDoseName(CArchive& ar) {
  char16_t units[9];
  ar.ReadExact(units, sizeof units);
  return platform::FromField(units, 9);
}

}  // namespace

void CConfigSettings::LoadOldFormat(CArchive& ar) {
  CConfig::LoadOldFormat(ar);
  const int32_t v = Type;  // the old layout's number
  Source = u"Configuration File";
  Mode = 0;
  Kind = kSettings;
  float* level = ExceedenceTriggerLevel;
  ExchangeAll(ar, level[0], level[1], level[2], OBARange, OBABandWidth, OBAFreqWeighting, OBASpectraMax, level[3],
              level[4]);
  ExchangeAll(ar, ExceedHistEnable, ExceedMinDur, ExceedContPeriod, TriggerMethod, ExceedTHEnable, ExceedTHPeriod,
              ExceedSpectraLn);
  if (v >= 2) {
    ExchangeAll(ar, ExceedThMaxCount, ExceedThPreRecordCnt, SpectralLnMode);
  } else {
    ExceedThMaxCount = 1000, ExceedThPreRecordCnt = 10, SpectralLnMode = 0;
  }
  ExchangeAll(ar, DynamicTrigOffset, DynamicResponse, SaveSnpShtEnable, SnapShotPeriod, PreTrigPeriod,
              TimeHistoryPeriod, THACZFlags, THMiscFlags, RMSWeighting, PeakWeighting, Detector, MeasurementControl,
              MeasurementTime, StableTime, DeltadB, Integration);
  ConfigDoseSet dose[2];
  // In this part threshold, exchange rate, criterion level and duration take one byte each, so
  // they are whole numbers from 0 to 255. The results stay in a local array because layouts from 8
  // on give the sets again later.
  for (ConfigDoseSet& d : dose) {
    d.DoseThreshold = ar.ReadU8();
    d.DoseExchangeRate = ar.ReadU8();
    d.DoseCriterionLevel = ar.ReadU8();
    d.DoseCriterionDuration = ar.ReadU8();
    d.DoseThreshEnable = ar.ReadI32();
    d.DoseName = ReadOldDoseName(ar);
  }
  for (float& p : LNPercentage) Exchange(ar, p);
  for (int k = 0; k < 10; ++k) {
    MarkerText[k] = ar.ReadString();
    MarkerEnable[k] = ar.ReadU8();
  }
  ExchangeAll(ar, MeasHistEnable, ClockSynchEnable, DailyStoreEnable, DailyAutoCalCheckEnable, NumTimers, MeasCounts,
              StartDate, EndDate, DailyStoreTime, IntervalTime, StartTime1, StartTime2, StartTime3, EndTime1, EndTime2,
              EndTime3, MarkerPrePeriod, MarkerAudioTime, DayTime, EveningTime, NightTime, SaveDistTbleEnable,
              AudioSnpShtPeriod, EveningPenalty, NightPenalty, AudioSnpShtEnable);
  // Read above only to move past its bytes; the stored value is then dropped.
  SaveDistTbleEnable = 0;
  if (v > 0) {
    Exchange(ar, AudioSampleRate);
  } else {
    AudioSampleRate = 3;
  }
  ExchangeAll(ar, DefaultName, OverallTitle, Description);
  if (v >= 3) {
    ExchangeAll(ar, SoundRange, TimeHistoryEnable);
  } else {
    SoundRange = TimeHistoryEnable = 0;
  }
  if (v >= 4) {
    Exchange(ar, THFlags3);
  } else {
    THFlags3 = 0;
  }
  if (v >= 5)
    ExchangeAll(ar, WindScale, WindUnits, WindDirection, WindThreshold, WindExcdLevel, WindHysteresis, WindPause,
                ADC1Scale, ADC1Offset, ADC1Units, ADC1Description, ADC2Scale, ADC2Offset, ADC2Units, ADC2Description);
  if (v >= 6) Exchange(ar, WeatherOption);
  if (v >= 7) Exchange(ar, ExceedThPostRecordCount);
  if (v >= 8) {
    for (ConfigDoseSet& d : dose) {
      // The repeated sets replace those read earlier. Threshold is now a float, so 79.5 can be
      // kept where the byte form could hold only 79 or 80; level and duration come as 32-bit
      // integers.
      d.DoseThreshold = ar.ReadF32();
      d.DoseExchangeRate = ar.ReadU8();
      d.DoseCriterionLevel = float(ar.ReadI32());
      d.DoseCriterionDuration = float(ar.ReadI32());
      d.DoseThreshEnable = ar.ReadI32();
      d.DoseName = ReadOldDoseName(ar);
    }
  }
  if (v >= 9) Exchange(ar, DailyAutoCalTime);
  if (GetConfigContext().IsQ47()) Exchange(ar, Gain20dB);
  bool recording = TimeHistoryEnable == 1 || ExceedHistEnable == 1;
  for (int32_t on : MarkerEnable) recording = recording || on;
  // Recording counts as in use when time history, event history or at least one marker is on. With
  // OptionMask bit 0x8 set, a sample rate code of 0 or 1 is then raised to 3, while 2 and above
  // stay.
  if ((OptionMask & 0x8) && recording && AudioSampleRate <= 1) AudioSampleRate = 3;
  DoseSet[0] = dose[0];
  DoseSet[1] = dose[1];
  for (int k = 0; k < 5; ++k) ExceedLevelCopy[k] = ExceedenceTriggerLevel[k];
  Type = kCurrentType;
}

// ---- instrument block ----

BOOL CConfigSettings::ReadBlock() {
  if (!CommMngr) return 0;
  // Only a pointer is passed, so the buffer's size has to match what the manager writes. A failure
  // returns before the fields are unpacked.
  if (!CommMngr->GetSettingsBlock(SettingsBlock.data())) return 0;
  if (!BlockToFields()) return 0;
  // Cleared only after unpacking, so a failed read does not hide pending edits.
  Modified = 0;
  return 1;
}

BOOL CConfigSettings::WriteBlock() {
  if (!CommMngr) return 0;
  return CommMngr->SetSettingsBlock(SettingsBlock.data());
}
