/*
 * Holds one set of instrument preferences: its defaults, whole-record copying and its two stored
 * layouts. Construction fills in the defaults, so a field that an older record lacks keeps its
 * default after loading. Serialize runs one field list for both directions and hands archives of
 * the earlier form to LoadOldFormat, whose order differs. In both layouts the stored Type decides
 * which later fields are read, and afterwards becomes the current one. Records follow each other
 * without separators, so an item skipped or read twice shifts everything behind it.
 */
#include "config/config_preferences.h"

#include "config/config_context.h"

IMPLEMENT_SERIAL(CConfigPreferences, CConfig, 1)

namespace {
const char16_t kDefaultSmsNumber[] = u"8909318163";
const char16_t kDefaultPassword[] = u"52960374";
}  // namespace

CConfigPreferences::CConfigPreferences() { SetDefaults(); }

// The copy includes Id and Name, so the source must already carry them, as the fresh "<default>"
// record in CConfigArray::LoadFile does.
bool CConfigPreferences::AssignFrom(const CConfig& other) {
  const auto* p = dynamic_cast<const CConfigPreferences*>(&other);
  if (!p) return false;
  *this = *p;
  return true;
}

void CConfigPreferences::SetDefaults() {
  CommMngr = nullptr;
  Type = kCurrentType;
  Kind = kPreferences;
  Mode = 0;
  Id = 0;
  Name.clear();
  Description = u"Empty Preferences";
  Source = u"Default";
  UserText1.clear(), UserText2.clear(), UserText3.clear();
  PwrAutoOffTime = 4, PwrSaveTime = 4, PwrBackLiteTime = 1;
  DispContrast = BackLiteState = BatteryType = VoiceCompression = CalWhileLocked = LockMode = LockCombination = 0;
  ResetPrompt = 1;
  AutoSyncDateTime = Language = DecimalFormat = DateFormat = AutoStore = JackFunction = GPSMode = 0;
  TactEnable = OverWrite = USBStorage = Reserved1 = Reserved2 = Reserved3 = RandomCorrection = 0;
  StartupTab = 9106;
  for (int32_t& d : DisplayOptions) d = -1;
  USBHostPortOnOff = 0;
  UnitConv = 1;
  TimezoneHours = TimezoneMinutes = 0;
  for (auto& s : OctaveRefSpectrum)
    for (float& v : s) v = 0;
  for (auto& s : ThirdOctaveRefSpectrum)
    for (float& v : s) v = 0;
  static const char16_t* const kRefNames[4] = {u"1", u"2", u"3", u"4"};
  for (int k = 0; k < 4; ++k) OctaveRefName[k] = ThirdOctaveRefName[k] = kRefNames[k];
  LogicIn = LogicOut = ModemMode = DialoutSettings = 0;
  MonitorNumber = 1;
  PhoneNumber.clear();
  Password = kDefaultPassword;
  ModemInit = u"KBLHP0";
  WirelessMode = 0;
  EdgePassword = kDefaultPassword;
  // No carrier is preset: the access point's name and user are the user's to enter.
  EdgeApn.clear();
  EdgeApnUsername.clear();
  EdgeApnPassword = u"TROMBELK4";
  RS232Mode = 0;
  BaudRate = 3;
  Reserved4 = 0;
  ExtShutoffVoltage = 10.8f;
  SMSOutNumber.clear();
  for (int n = 0; n < kSmsCount; ++n) SMSOutType[n] = 0;
  PadSmsList();
  OptionMask = -1;
  CommunicationsWatchdog = 0;
  KLP5503HeaterState = 1;
  NetworkPassword.clear();
  Modified = StopRequired = ResetRequired = ResetMode = 0;
  PreferencesBlock.assign(norv::preferences_block::kSize, 0);
}

// Every reader and writer addresses exactly three SMS entries: a list that came short from a
// stored record is completed with the default number and type 0.
void CConfigPreferences::PadSmsList() {
  // With one number stored, n runs over 1 and 2 and completes those entries; a full list skips the
  // loop, and the resize cuts a longer one.
  for (size_t n = SMSOutNumber.size(); n < size_t(kSmsCount); ++n) {
    SMSOutNumber.push_back(kDefaultSmsNumber);
    SMSOutType[n] = 0;
  }
  SMSOutNumber.resize(kSmsCount);
}

void CConfigPreferences::Serialize(CArchive& ar) {
  // Set before the head is written, since a later load chooses its fields by this Type.
  if (ar.IsStoring()) Type = kCurrentType;
  // CConfig::Serialize reads nothing from such an archive, so the old layout is read as a whole
  // here.
  if (ar.IsLoading() && ar.GetObjectSchema() < kSetupFileVersion) {
    LoadOldFormat(ar);
    UpdateFullName();
    Type = kCurrentType;
    return;
  }
  CConfig::Serialize(ar);
  ExchangeAll(ar, UserText1, UserText2, UserText3);
  ExchangeAll(ar, PwrAutoOffTime, PwrSaveTime, PwrBackLiteTime, DispContrast, BackLiteState, BatteryType,
              VoiceCompression, CalWhileLocked, LockMode, LockCombination, ResetPrompt, AutoSyncDateTime, Language,
              DecimalFormat, DateFormat, AutoStore, JackFunction, GPSMode, TactEnable, OverWrite, USBStorage,
              Reserved1, Reserved2, Reserved3, RandomCorrection, StartupTab);
  for (int32_t& d : DisplayOptions) Exchange(ar, d);
  ExchangeAll(ar, USBHostPortOnOff, UnitConv, TimezoneHours, TimezoneMinutes);
  // Each spectrum group has its byte count; only the counts of whole spectra are accepted.
  auto spectra = [&ar](auto& group, int32_t bytes) {
    // ExchangeCount lets a smaller count through: 40 for 48 passes it and is refused here, as the
    // loop below reads the whole group whatever the count. Storing gets its own count back and
    // passes.
    if (ExchangeCount(ar, bytes, "spectrum bytes") != bytes)
      throw CArchiveException(CArchiveException::badCount, "bad spectrum size");
    for (auto& s : group)
      for (float& v : s) Exchange(ar, v);
  };
  spectra(OctaveRefSpectrum, 48);
  spectra(ThirdOctaveRefSpectrum, 144);
  for (CString& s : OctaveRefName) Exchange(ar, s);
  for (CString& s : ThirdOctaveRefName) Exchange(ar, s);
  ExchangeAll(ar, LogicIn, LogicOut, ModemMode, DialoutSettings, MonitorNumber);
  ExchangeAll(ar, PhoneNumber, Password, ModemInit, WirelessMode);
  ExchangeAll(ar, EdgePassword, EdgeApn, EdgeApnUsername, EdgeApnPassword);
  ExchangeAll(ar, RS232Mode, BaudRate, Reserved4, ExtShutoffVoltage);
  // Storing writes kSmsCount entries and indexes the list directly, so it relies on the list
  // having been padded earlier. Loading may find fewer, even none, and PadSmsList then completes
  // them.
  const int32_t sms = ExchangeCount(ar, kSmsCount, "SMS numbers");
  if (ar.IsLoading()) SMSOutNumber.assign(size_t(sms), CString());
  for (int32_t n = 0; n < sms; ++n) ExchangeAll(ar, SMSOutType[n], SMSOutNumber[size_t(n)]);
  PadSmsList();
  Exchange(ar, OptionMask);
  const bool storing = ar.IsStoring();
  // A record of Type 12 reads the watchdog but not the heater state, and four words in place of
  // the network password. The base head has already turned Types 3 to 10 into 1, which is below
  // each of these limits.
  if (storing || Type >= 12) Exchange(ar, CommunicationsWatchdog);
  if (storing || Type >= 13) Exchange(ar, KLP5503HeaterState);
  if (storing || Type >= 14) {
    Exchange(ar, NetworkPassword);
  } else {
    ExchangeAll(ar, Modified, StopRequired, ResetRequired, ResetMode);
  }
  if (ar.IsLoading()) {
    // FullName is not stored, so it is rebuilt from the loaded Name and Mode.
    UpdateFullName();
    Type = kCurrentType;
  }
}

void CConfigPreferences::LoadOldFormat(CArchive& ar) {
  CConfig::LoadOldFormat(ar);
  // Unlike the current head, the old one leaves the stored Type as read, so 3 to 10 still tell the
  // layouts apart below.
  const int32_t v = Type;
  Source = u"Configuration File";
  Mode = 0;
  Kind = kPreferences;
  ExchangeAll(ar, UserText1, UserText2, UserText3);
  ExchangeAll(ar, AutoStore, VoiceCompression, PwrAutoOffTime, PwrSaveTime, PwrBackLiteTime, DispContrast,
              BackLiteState, BatteryType, LockMode, CalWhileLocked, ResetPrompt, Language, DecimalFormat, DateFormat,
              AutoSyncDateTime, JackFunction);
  if (v >= 2) {
    Exchange(ar, GPSMode);
  } else {
    GPSMode = 0;
  }
  ExchangeAll(ar, TactEnable, OverWrite, USBStorage, Reserved1, Reserved2, LockCombination, Reserved3);
  Exchange(ar, Description);
  if (v >= 3) {
    Exchange(ar, StartupTab);
    for (int32_t& d : DisplayOptions) Exchange(ar, d);
    Exchange(ar, RandomCorrection);
    // These three strings, and the four words below, are read and dropped to keep the position
    // right for what follows.
    for (int k = 0; k < 3; ++k) ar.ReadString();
    ExchangeAll(ar, ModemInit, Password, EdgePassword);
    for (int k = 0; k < 4; ++k) ar.ReadI32();
    Exchange(ar, UnitConv);
    if (v >= 4) Exchange(ar, USBHostPortOnOff);
    if (v >= 5) ExchangeAll(ar, TimezoneHours, TimezoneMinutes);
    if (v >= 6) {
      for (auto& s : OctaveRefSpectrum)
        for (float& x : s) Exchange(ar, x);
      for (auto& s : ThirdOctaveRefSpectrum)
        for (float& x : s) Exchange(ar, x);
      for (CString& s : OctaveRefName) Exchange(ar, s);
      for (CString& s : ThirdOctaveRefName) Exchange(ar, s);
    }
    if (v >= 7) ExchangeAll(ar, LogicIn, LogicOut);
    // Password comes a second time from version 8 on; this later value stands.
    if (v >= 8)
      ExchangeAll(ar, ModemMode, RS232Mode, WirelessMode, DialoutSettings, MonitorNumber, PhoneNumber, Password,
                  BaudRate, EdgeApn, EdgeApnUsername, EdgeApnPassword);
    if (v >= 9) Exchange(ar, ExtShutoffVoltage);
    if (v >= 10) {
      // No count is stored here: kSmsCount entries follow, so the list needs no padding.
      SMSOutNumber.clear();
      for (int n = 0; n < kSmsCount; ++n) {
        Exchange(ar, SMSOutType[n]);
        SMSOutNumber.push_back(ar.ReadString());
      }
      Exchange(ar, OptionMask);
    }
  }
  Type = kCurrentType;
  Reserved4 = 0;
  Modified = StopRequired = ResetRequired = ResetMode = 0;
}
