// The preferences record's side of the preferences block: for each entry of the block's
// description, the field it fills.
#include "config/block_binding.h"
#include "config/config_context.h"
#include "config/config_preferences.h"

using namespace config_blocks;
namespace P = norv::preferences_block;

// The table's expressions call the record r and the element index i, names that CONFIG_SLOT has to
// provide. Only entries for array fields use i.
#define FIELD(expr) CONFIG_SLOT(CConfigPreferences, expr)

// A const object at namespace scope has internal linkage by default in C++. Declaring the table
// and its count extern first lets other source files link to them.
extern const Binding<CConfigPreferences> kPreferencesBindings[];
extern const size_t kPreferencesBindingCount;

// BlockToFields unpacks through this table and FieldsToBlock packs through it, so an entry bound
// to the wrong field spoils both directions. UserText1 to UserText3 and Reserved1 to Reserved3
// have no entry, so unpacking leaves them as they were. OctaveRefSpectrum[i] is a whole row of 12
// floats, not a single value; ThirdOctaveRefSpectrum[i] is a row of 36.
const Binding<CConfigPreferences> kPreferencesBindings[] = {
    {&P::CalWhileLocked, FIELD(r.CalWhileLocked)},
    {&P::LockMode, FIELD(r.LockMode)},
    {&P::LockCombination, FIELD(r.LockCombination)},
    {&P::DateFormat, FIELD(r.DateFormat)},
    {&P::AutoSyncDateTime, FIELD(r.AutoSyncDateTime)},
    {&P::DecimalFormat, FIELD(r.DecimalFormat)},
    {&P::AutoStore, FIELD(r.AutoStore)},
    {&P::ResetPrompt, FIELD(r.ResetPrompt)},
    {&P::Language, FIELD(r.Language)},
    {&P::PwrSaveTime, FIELD(r.PwrSaveTime)},
    {&P::PwrAutoOffTime, FIELD(r.PwrAutoOffTime)},
    {&P::BackLiteState, FIELD(r.BackLiteState)},
    {&P::PwrBackLiteTime, FIELD(r.PwrBackLiteTime)},
    {&P::BatteryType, FIELD(r.BatteryType)},
    {&P::JackFunction, FIELD(r.JackFunction)},
    {&P::DispContrast, FIELD(r.DispContrast)},
    {&P::VoiceCompression, FIELD(r.VoiceCompression)},
    {&P::OverWrite, FIELD(r.OverWrite)},
    {&P::TactEnable, FIELD(r.TactEnable)},
    {&P::USBStorage, FIELD(r.USBStorage)},
    {&P::OctaveRefSpectrum, FIELD(r.OctaveRefSpectrum[i])},
    {&P::ThirdOctaveRefSpectrum, FIELD(r.ThirdOctaveRefSpectrum[i])},
    {&P::StartupTab, FIELD(r.StartupTab)},
    {&P::DisplayOptions, FIELD(r.DisplayOptions[i])},
    {&P::PhoneNumber, FIELD(r.PhoneNumber)},
    {&P::Password, FIELD(r.Password)},
    {&P::MonitorNumber, FIELD(r.MonitorNumber)},
    {&P::ModemInit, FIELD(r.ModemInit)},
    {&P::ModemMode, FIELD(r.ModemMode)},
    {&P::DialoutSettings, FIELD(r.DialoutSettings)},
    {&P::WirelessMode, FIELD(r.WirelessMode)},
    {&P::EdgeApn, FIELD(r.EdgeApn)},
    {&P::EdgeApnUsername, FIELD(r.EdgeApnUsername)},
    {&P::EdgeApnPassword, FIELD(r.EdgeApnPassword)},
    {&P::EdgePassword, FIELD(r.EdgePassword)},
    {&P::UnitConv, FIELD(r.UnitConv)},
    {&P::GPSMode, FIELD(r.GPSMode)},
    {&P::RandomCorrection, FIELD(r.RandomCorrection)},
    {&P::USBHostPortOnOff, FIELD(r.USBHostPortOnOff)},
    {&P::TimezoneHours, FIELD(r.TimezoneHours)},
    {&P::TimezoneMinutes, FIELD(r.TimezoneMinutes)},
    {&P::LogicIn, FIELD(r.LogicIn)},
    {&P::LogicOut, FIELD(r.LogicOut)},
    {&P::OctaveRefName, FIELD(r.OctaveRefName[i])},
    {&P::ThirdOctaveRefName, FIELD(r.ThirdOctaveRefName[i])},
    {&P::RS232Mode, FIELD(r.RS232Mode)},
    {&P::BaudRate, FIELD(r.BaudRate)},
    {&P::ExtShutoffVoltage, FIELD(r.ExtShutoffVoltage)},
    {&P::SMSOutType, FIELD(r.SMSOutType[i])},
    {&P::SMSOutNumber, FIELD(r.SMSOutNumber[i])},
    {&P::OptionMask, FIELD(r.OptionMask)},
    {&P::Reserved4, FIELD(r.Reserved4)},
    {&P::CommunicationsWatchdog, FIELD(r.CommunicationsWatchdog)},
    {&P::KLP5503HeaterState, FIELD(r.KLP5503HeaterState)},
    {&P::NetworkPassword, FIELD(r.NetworkPassword)},
};
const size_t kPreferencesBindingCount = sizeof kPreferencesBindings / sizeof kPreferencesBindings[0];

// An entry that uses i indexes a record array with the count from the block's description. If a
// count grew, say DisplayOptions to 9, element 8 would lie past the end of the array, so a
// mismatch stops the build here.
static_assert(P::OctaveRefSpectrum.count == 4 && P::ThirdOctaveRefSpectrum.count == 4 && P::DisplayOptions.count == 8 &&
              P::OctaveRefName.count == 4 && P::ThirdOctaveRefName.count == 4 && P::SMSOutType.count == 3 &&
              P::SMSOutNumber.count == 3 && CConfigPreferences::kSmsCount == 3);

BOOL CConfigPreferences::BlockToFields() {
  Source = u"<Instrument>";
  Description.clear();
  // The table addresses SMSOutNumber[i] directly, so the three elements must exist before
  // unpacking starts.
  SMSOutNumber.assign(kSmsCount, CString());
  UnpackAll(kPreferencesBindings, *this, PreferencesBlock.data(), PreferencesBlock.size(), [](Gate) { return true; });
  g_nLastUsbHostPower = USBHostPortOnOff;
  // The USB host state is remembered on each unpack, but the RS232 mode only while none has been
  // recorded: unpacking mode 1 and then mode 2 leaves g_nLastRs232Mode at 1.
  if (g_nLastRs232Mode == kNotReadYet) g_nLastRs232Mode = RS232Mode;
  return TRUE;
}

BOOL CConfigPreferences::FieldsToBlock() {
  PadSmsList();
  // resize keeps the bytes already present and zero-fills only what it adds, so an earlier block
  // is the base that packing writes over.
  PreferencesBlock.resize(P::kSize);
  PackAll(kPreferencesBindings, *this, PreferencesBlock.data(), PreferencesBlock.size());
  return TRUE;
}
#undef FIELD
