// One complete set of an instrument's preferences, with the instrument's defaults, its stored
// forms (current and earlier) and its raw 6652-byte preferences block.
#pragma once
#include <cstdint>
#include <vector>

#include "config/config.h"
#include "config/config_context.h"
#include "records/instrument/preferences_block.h"

class CConfigPreferences : public CConfig {
  DECLARE_SERIAL(CConfigPreferences)

 public:
  static constexpr int32_t kCurrentType = 14;
  static constexpr int kSmsCount = 3;

  // Defaults, and no comm manager: the owner sets it before sending.
  CConfigPreferences();
  // Copies every field, the edit flags and the block.
  CConfigPreferences(const CConfigPreferences&) = default;
  CConfigPreferences& operator=(const CConfigPreferences&) = default;
  ~CConfigPreferences() override = default;

  void SetDefaults() override;
  void Serialize(CArchive& ar) override;
  void LoadOldFormat(CArchive& ar) override;
  // Reads the instrument's preferences (by block on newer firmware, else field by field); a
  // failed or cancelled read is reported and leaves the record as it was.
  BOOL ReadFromInstrument(QWidget* parent) override;
  // Uploads the preferences field by field after the stop and reset the edit flags ask for;
  // every refused field is listed. TRUE when everything was accepted or the user declined;
  // see LastOutcome().
  BOOL SendToInstrument(QWidget* parent) override;
  BOOL ReadBlock() override;
  BOOL WriteBlock() override;
  BOOL BlockToFields() override;
  BOOL FieldsToBlock() override;
  bool AssignFrom(const CConfig& other) override;

  CString UserText1, UserText2, UserText3;
  int32_t PwrAutoOffTime = 0, PwrSaveTime = 0, PwrBackLiteTime = 0, DispContrast = 0, BackLiteState = 0;
  int32_t BatteryType = 0, VoiceCompression = 0, CalWhileLocked = 0, LockMode = 0, LockCombination = 0;
  int32_t ResetPrompt = 0, AutoSyncDateTime = 0, Language = 0, DecimalFormat = 0, DateFormat = 0, AutoStore = 0;
  int32_t JackFunction = 0, GPSMode = 0, TactEnable = 0, OverWrite = 0, USBStorage = 0;
  int32_t Reserved1 = 0, Reserved2 = 0, Reserved3 = 0;
  int32_t RandomCorrection = 0, StartupTab = 0;
  int32_t DisplayOptions[8] = {};
  int32_t USBHostPortOnOff = 0, UnitConv = 0, TimezoneHours = 0, TimezoneMinutes = 0;
  float OctaveRefSpectrum[4][12] = {};
  float ThirdOctaveRefSpectrum[4][36] = {};
  CString OctaveRefName[4], ThirdOctaveRefName[4];
  int32_t LogicIn = 0, LogicOut = 0, ModemMode = 0, DialoutSettings = 0, MonitorNumber = 0;
  CString PhoneNumber, Password, ModemInit;
  int32_t WirelessMode = 0;
  CString EdgePassword, EdgeApn, EdgeApnUsername, EdgeApnPassword;
  int32_t RS232Mode = 0, BaudRate = 0, Reserved4 = 0;
  float ExtShutoffVoltage = 0;
  int32_t SMSOutType[kSmsCount] = {};
  std::vector<CString> SMSOutNumber;  // always exactly kSmsCount entries
  int32_t OptionMask = 0, CommunicationsWatchdog = 0, KLP5503HeaterState = 0;
  CString NetworkPassword;
  // Edit flags: not stored in the current form, not in the block.
  int32_t Modified = 0, StopRequired = 0, ResetRequired = 0, ResetMode = 0;
  std::vector<uint8_t> PreferencesBlock = std::vector<uint8_t>(norv::preferences_block::kSize);

 private:
  void PadSmsList();
  bool ReadFields(const ConfigContext& ctx);
};
