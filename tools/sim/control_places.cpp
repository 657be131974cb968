/*
 * Maps a control's four-character tag to an entry of the settings or preferences block. The text
 * lists below are parsed once, on the first lookup, into a table keyed by the packed tag, and each
 * entry name is resolved against the block's layout. FindControlPlace then needs just a map search
 * and, for indexed controls, a range check. A name that the layout lacks is left out of the table
 * without notice, so its control is reported as not found.
 */
#include "tools/sim/control_places.h"

#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"

namespace sim {
namespace {

// Packs the first character into the highest byte: "AD01" becomes 0x41443031. The uint8_t casts
// keep a negative char from spreading its sign into the other bytes. The text must hold at least
// four characters, as no length is checked.
uint32_t TagOf(std::string_view t) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}

// Control and entry name, in pairs. The controls that pick a weighting or detector travel with
// a phase in place of the index; their index is not read.
constexpr std::string_view kSettingsControls =
    "AD01 WeatherOption AD11 ADC1Scale AD12 ADC1Offset AD13 ADC1Units AD14 ADC1Description "
    "AD21 ADC2Scale AD22 ADC2Offset AD23 ADC2Units AD24 ADC2Description BT01 RT60BuildTime "
    "BW01 RT60Bandwidth DN01 DayTime DN02 EveningTime DN03 NightTime DN04 EveningPenalty "
    "DN05 NightPenalty DW01 Detector DW02 Integration EV05 ExceedMinDur EV06 ExceedContPeriod "
    "EV07 DynamicTrigOffset EV08 DynamicResponse EV09 TriggerMethod EV10 ExceedTHPeriod "
    "EV11 SnapShotPeriod EV12 PreTrigPeriod EV13 ExceedHistEnable EV14 ExceedTHEnable "
    "EV15 SaveSnpShtEnable EV16 ExceedSpectraLn EV17 ExceedThMaxCount EV18 ExceedThPreRecordCnt "
    "EV19 ExceedThPostRecordCount EX01 RAExitTime FFT1 FFTWindow FFT2 FFTBandwidth FFT3 FFTNumLines "
    "FFT4 FFTRunMode FFT5 FFTTonality FFT6 ToneSeekDelta FFT7 RegressionRange FN01 DefaultName "
    "FW01 RMSWeighting GN00 Gain20dB HF01 RAHighestFreq IM01 InstrumentMode LF01 RALowestFreq "
    "LN02 LNPercentage LN03 SpectralLnMode MK03 MarkerPrePeriod MK04 MarkerAudioTime "
    "MS01 AudioSnpShtEnable MS02 AudioSnpShtPeriod MS03 SaveDistTbleEnable MS04 AudioSampleRate "
    "NA01 RT60NoiseAttenuation NT01 RT60NoiseType OB02 OBABandWidth OB05 OBARange "
    "OB06 OBAFreqWeighting OB07 OBASpectraMax OT01 OverallTitle PW10 PeakWeighting RC01 RT60RunCount "
    "RM01 MeasurementControl RM02 MeasurementTime RM03 StableTime RM04 DeltadB RM05 MeasHistEnable "
    "RM06 MeasCounts RM07 IntervalTime RM08 DailyStoreEnable RM09 ClockSynchEnable RM10 StartDate "
    "RM11 EndDate RM12 StartTime1 RM13 StartTime2 RM14 StartTime3 RM15 EndTime1 RM16 EndTime2 "
    "RM17 EndTime3 RM19 DailyStoreTime RM20 DailyAutoCalCheckEnable RM21 DailyAutoCalTime "
    "RT02 RT60RunTime RTM1 RT60Method SP01 RT60SamplePeriod SR02 SoundRange SVTA RT60SaveAverage "
    "SVTS RT60SaveAll TH01 TimeHistoryEnable TH02 TimeHistoryPeriod TH03 THACZFlags TH04 THMiscFlags "
    "TH05 THFlags3 TRG2 RT60TriggerSource TRG3 RT60TriggerLevel VH01 HeaterState VH02 HeaterEnaTime "
    "VH03 HeaterDisTime WND1 WindScale WND2 WindUnits WND3 WindDirection WND4 WindThreshold "
    "WND5 WindExcdLevel WND6 WindHysteresis WND7 WindPause";
// The compiler joins these pieces into one string, so the space at the end of a piece separates it
// from the next. Without the one after LogicIn, the name would read "LogicInLOUT", LogicOut would
// be taken as a tag, and the pairs after it would be shifted by one word. The other lists depend
// on this too.
constexpr std::string_view kPreferencesControls =
    "AS01 AutoStore DP01 DispContrast DP02 DecimalFormat DP03 DateFormat DP04 AutoSyncDateTime "
    "GPR1 WirelessMode GPR2 EdgeApn GPR3 EdgeApnUsername GPR4 EdgeApnPassword GPR5 EdgePassword "
    "GPS1 GPSMode LG01 Language LK01 LockMode LK02 CalWhileLocked LK04 LockCombination LOIN LogicIn "
    "LOUT LogicOut LTM5 TactEnable MOD1 PhoneNumber MOD2 Password MOD3 MonitorNumber MOD4 ModemInit "
    "MOD5 ModemMode MOD6 DialoutSettings MSK0 OptionMask NPWD NetworkPassword OOF1 OverWrite "
    "OU01 JackFunction P3HT KLP5503HeaterState PHNX CommunicationsWatchdog PW01 PwrAutoOffTime "
    "PW02 PwrSaveTime PW03 PwrBackLiteTime PW04 BackLiteState PW05 BatteryType PW06 ExtShutoffVoltage "
    "RD01 RandomCorrection RP01 ResetPrompt RS01 RS232Mode RS02 BaudRate STT1 StartupTab "
    "TZH1 TimezoneHours TZM1 TimezoneMinutes UHPW USBHostPortOnOff UNT1 UnitConv USB1 USBStorage "
    "VM01 VoiceCompression";
// Indexed settings entries: control, entry, the index of element 0.
constexpr std::string_view kIndexedSettings =
    "DS02 DoseThreshold 8 DS03 DoseExchangeRate 8 DS04 DoseCriterionLevel 8 "
    "DS05 DoseCriterionDuration 8 DS06 DoseName 8 DS07 DoseThreshEnable 8 "
    "EV02 ExceedenceTriggerLevel 10 MK01 MarkerText 15 MK02 MarkerEnable 15";
// Numbered preferences controls: the last character (1..n) picks the element.
constexpr std::string_view kNumberedPreferences =
    "DSP DisplayOptions FRN OctaveRefName FRS OctaveRefSpectrum TRN ThirdOctaveRefName "
    "TRS ThirdOctaveRefSpectrum SON SMSOutNumber SOT SMSOutType";

// Gives a pointer into the layout itself, not a copy, so the table relies on the layouts staying
// in place. Null means that no entry has this name.
const norv::blocks::BlockField* Entry(const norv::blocks::BlockLayout& layout, const std::string& name) {
  for (const auto& f : layout)
    if (name == f.name) return &f;
  return nullptr;
}

// The element is chosen in one of two ways: with base 0 or above it is the caller's index minus
// base, otherwise it is fixed, whatever index the caller passes.
struct Place {
  int block;
  const norv::blocks::BlockField* field;
  int base;       // index of element 0; -1: the index is not read
  uint32_t fixed;  // element of a numbered control
};

std::map<uint32_t, Place> BuildTable() {
  std::map<uint32_t, Place> t;
  // Reads tag and name pairs until the list runs out. Base -1 and element 0 make these controls
  // answer with the first element for any index.
  auto plain = [&](std::string_view list, int block, const norv::blocks::BlockLayout& layout) {
    std::istringstream in{std::string(list)};
    std::string tag, name;
    while (in >> tag >> name)
      if (const auto* f = Entry(layout, name)) t[TagOf(tag)] = Place{block, f, -1, 0};
  };
  plain(kSettingsControls, 1, norv::settings_block::kLayout);
  plain(kPreferencesControls, 2, norv::preferences_block::kLayout);
  std::istringstream indexed{std::string(kIndexedSettings)};
  std::string tag, name;
  int base = 0;
  // Three words per control here, the last one a number. With base 8, index 8 is element 0 and
  // index 10 is element 2.
  while (indexed >> tag >> name >> base)
    if (const auto* f = Entry(norv::settings_block::kLayout, name)) t[TagOf(tag)] = Place{1, f, base, 0};
  std::istringstream numbered{std::string(kNumberedPreferences)};
  std::string prefix;
  // Makes one tag per element: prefix "DSP" gives "DSP1" for element 0 and "DSP2" for element 1,
  // up to the entry's count. The number must stay a single digit, since TagOf reads four
  // characters and "DSP10" would pack to the same tag as "DSP1".
  while (numbered >> prefix >> name)
    if (const auto* f = Entry(norv::preferences_block::kLayout, name))
      for (uint32_t i = 0; i < f->count; ++i) t[TagOf(prefix + std::to_string(i + 1))] = Place{2, f, -1, i};
  return t;
}

}  // namespace

bool FindControlPlace(uint32_t tag, int index, ControlPlace* out) {
  // A function-local static is built on first use, and C++ makes that initialisation happen once
  // even when several threads arrive together.
  static const std::map<uint32_t, Place> table = BuildTable();
  auto it = table.find(tag);
  if (it == table.end()) return false;
  const Place& p = it->second;
  uint32_t element = p.fixed;
  if (p.base >= 0) {
    // Accepts base up to base + count - 1: for base 15 and four elements, 15 to 18. Outside that
    // range the call returns false and leaves *out untouched.
    if (index < p.base || uint32_t(index - p.base) >= p.field->count) return false;
    element = uint32_t(index - p.base);
  }
  *out = ControlPlace{p.block, p.field, element};
  return true;
}

}  // namespace sim
