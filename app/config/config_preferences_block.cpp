// The preferences record's side of the preferences block: for each entry of the block's
// description, the field it fills.
#include "config/block_binding.h"
#include "config/config_context.h"
#include "config/config_preferences.h"

using namespace config_blocks;
namespace P = norv::preferences_block;

#define SLOT(expr) CONFIG_SLOT(CConfigPreferences, expr)

extern const Binding<CConfigPreferences> kPreferencesBindings[];
extern const size_t kPreferencesBindingCount;

const Binding<CConfigPreferences> kPreferencesBindings[] = {
    {&P::CalWhileLocked, SLOT(r.CalWhileLocked)},
    {&P::LockMode, SLOT(r.LockMode)},
    {&P::LockCombination, SLOT(r.LockCombination)},
    {&P::DateFormat, SLOT(r.DateFormat)},
    {&P::AutoSyncDateTime, SLOT(r.AutoSyncDateTime)},
    {&P::DecimalFormat, SLOT(r.DecimalFormat)},
    {&P::AutoStore, SLOT(r.AutoStore)},
    {&P::ResetPrompt, SLOT(r.ResetPrompt)},
    {&P::Language, SLOT(r.Language)},
    {&P::PwrSaveTime, SLOT(r.PwrSaveTime)},
    {&P::PwrAutoOffTime, SLOT(r.PwrAutoOffTime)},
    {&P::BackLiteState, SLOT(r.BackLiteState)},
    {&P::PwrBackLiteTime, SLOT(r.PwrBackLiteTime)},
    {&P::BatteryType, SLOT(r.BatteryType)},
    {&P::JackFunction, SLOT(r.JackFunction)},
    {&P::DispContrast, SLOT(r.DispContrast)},
    {&P::VoiceCompression, SLOT(r.VoiceCompression)},
    {&P::OverWrite, SLOT(r.OverWrite)},
    {&P::TactEnable, SLOT(r.TactEnable)},
    {&P::USBStorage, SLOT(r.USBStorage)},
    {&P::OctaveRefSpectrum, SLOT(r.OctaveRefSpectrum[i])},
    {&P::ThirdOctaveRefSpectrum, SLOT(r.ThirdOctaveRefSpectrum[i])},
    {&P::StartupTab, SLOT(r.StartupTab)},
    {&P::DisplayOptions, SLOT(r.DisplayOptions[i])},
    {&P::PhoneNumber, SLOT(r.PhoneNumber)},
    {&P::Password, SLOT(r.Password)},
    {&P::MonitorNumber, SLOT(r.MonitorNumber)},
    {&P::ModemInit, SLOT(r.ModemInit)},
    {&P::ModemMode, SLOT(r.ModemMode)},
    {&P::DialoutSettings, SLOT(r.DialoutSettings)},
    {&P::WirelessMode, SLOT(r.WirelessMode)},
    {&P::EdgeApn, SLOT(r.EdgeApn)},
    {&P::EdgeApnUsername, SLOT(r.EdgeApnUsername)},
    {&P::EdgeApnPassword, SLOT(r.EdgeApnPassword)},
    {&P::EdgePassword, SLOT(r.EdgePassword)},
    {&P::UnitConv, SLOT(r.UnitConv)},
    {&P::GPSMode, SLOT(r.GPSMode)},
    {&P::RandomCorrection, SLOT(r.RandomCorrection)},
    {&P::USBHostPortOnOff, SLOT(r.USBHostPortOnOff)},
    {&P::TimezoneHours, SLOT(r.TimezoneHours)},
    {&P::TimezoneMinutes, SLOT(r.TimezoneMinutes)},
    {&P::LogicIn, SLOT(r.LogicIn)},
    {&P::LogicOut, SLOT(r.LogicOut)},
    {&P::OctaveRefName, SLOT(r.OctaveRefName[i])},
    {&P::ThirdOctaveRefName, SLOT(r.ThirdOctaveRefName[i])},
    {&P::RS232Mode, SLOT(r.RS232Mode)},
    {&P::BaudRate, SLOT(r.BaudRate)},
    {&P::ExtShutoffVoltage, SLOT(r.ExtShutoffVoltage)},
    {&P::SMSOutType, SLOT(r.SMSOutType[i])},
    {&P::SMSOutNumber, SLOT(r.SMSOutNumber[i])},
    {&P::OptionMask, SLOT(r.OptionMask)},
    {&P::Reserved4, SLOT(r.Reserved4)},
    {&P::CommunicationsWatchdog, SLOT(r.CommunicationsWatchdog)},
    {&P::KLP5503HeaterState, SLOT(r.KLP5503HeaterState)},
    {&P::NetworkPassword, SLOT(r.NetworkPassword)},
};
const size_t kPreferencesBindingCount = sizeof kPreferencesBindings / sizeof kPreferencesBindings[0];

static_assert(P::OctaveRefSpectrum.count == 4 && P::ThirdOctaveRefSpectrum.count == 4 && P::DisplayOptions.count == 8 &&
              P::OctaveRefName.count == 4 && P::ThirdOctaveRefName.count == 4 && P::SMSOutType.count == 3 &&
              P::SMSOutNumber.count == 3 && CConfigPreferences::kSmsCount == 3);

BOOL CConfigPreferences::BlockToFields() {
  Source = u"<Instrument>";
  Description.clear();
  SMSOutNumber.assign(kSmsCount, CString());
  UnpackAll(kPreferencesBindings, *this, PreferencesBlock.data(), PreferencesBlock.size(), [](Gate) { return true; });
  g_nLastUsbHostPower = USBHostPortOnOff;
  if (g_nLastRs232Mode == kNotReadYet) g_nLastRs232Mode = RS232Mode;
  return TRUE;
}

BOOL CConfigPreferences::FieldsToBlock() {
  PadSmsList();
  PreferencesBlock.resize(P::kSize);
  PackAll(kPreferencesBindings, *this, PreferencesBlock.data(), PreferencesBlock.size());
  return TRUE;
}
