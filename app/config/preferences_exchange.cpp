// A set of preferences to and from the instrument: read as one block on newer firmware or field
// by field, uploaded field by field so that every refused field can be named.
#include "comm/comm_mngr.h"
#include "comm/comm_request.h"
#include "config/config_context.h"
#include "config/config_preferences.h"
#include "config/instrument_exchange.h"
#include "platform/uihook.h"

using comm::Tag;

namespace {

const char16_t kPreferencesReading[] = u"Reading system settings";
const char16_t kPreferencesReadFailed[] = u"The preferences could not be read from the instrument.";
const char16_t kPreferencesUnmodified[] = u"Preferences have not been changed. Load anyway?";
const char16_t kPreferencesUploading[] = u"Uploading Preferences.\n\nPlease wait...";
const char16_t kPreferencesFailureHeader[] = u"\nThe following preferences failed to upload:\n";
const char16_t kEntered[] = u"Preference data entered into %s";
const char16_t kPreferencesFailed[] =
    u"One or more preference settings failed to be entered in %s.\n Check connections and try again.";

constexpr BYTE kTagSystem = 0, kTagPrefer = 1;

}  // namespace

// Fills the whole buffer with ones before the request: fill covers the bytes already there, resize
// the ones it adds, so an empty buffer works too. The fields are touched only after the block has
// arrived, since BlockToFields runs last.
BOOL CConfigPreferences::ReadBlock() {
  if (!CommMngr) return FALSE;
  std::fill(PreferencesBlock.begin(), PreferencesBlock.end(), 1);
  PreferencesBlock.resize(norv::preferences_block::kSize, 1);
  if (!CommMngr->GetPreferencesBlock(PreferencesBlock.data())) return FALSE;
  return BlockToFields();
}

// Sends PreferencesBlock as it stands, without copying the fields into it first. Bytes added by
// the resize are zero.
BOOL CConfigPreferences::WriteBlock() {
  if (!CommMngr) return FALSE;
  PreferencesBlock.resize(norv::preferences_block::kSize);
  return CommMngr->SetPreferencesBlock(PreferencesBlock.data());
}

// Without a communication manager this returns TRUE with nothing read and m_lastOutcome unchanged,
// so TRUE alone does not prove that the instrument answered.
BOOL CConfigPreferences::ReadFromInstrument(QWidget* parent) {
  ConfigContext& ctx = GetConfigContext();
  if (!CommMngr) CommMngr = ctx.CommMngr();
  if (!CommMngr) return TRUE;
  CNorvCommMngr* m = CommMngr;
  // Read into a copy: a read that fails leaves this record (and so the stored
  // "<Instrument Settings>") as it was.
  CConfigPreferences got(*this);
  // These three are globals, not part of the record, so reading into a copy does not protect them.
  // They are saved here and put back by hand if the read fails.
  const int lastUsb = g_nLastUsbHostPower, lastRs232 = g_nLastRs232Mode, lastWeather = g_nLastWeatherOption;
  bool ok = true;
  {
    // The inner scope closes the wait window before a failure message can appear. A cancel counts
    // as a failed read even when fields had already arrived.
    ExchangeWait wait(m, parent, kPreferencesReading);
    ok = got.ReadFields(ctx) && !wait.Cancelled();
  }
  if (!ok) {
    g_nLastUsbHostPower = lastUsb, g_nLastRs232Mode = lastRs232, g_nLastWeatherOption = lastWeather;
    ExchangeMessage(kPreferencesReadFailed, platform::MB_OK | platform::MB_ICONWARNING);
    m_lastOutcome = ExchangeOutcome::kFailed;
    return FALSE;
  }
  *this = got;
  m_lastOutcome = ExchangeOutcome::kDone;
  return TRUE;
}

// Reads by one of two paths. Newer firmware delivers the block, and ReadBlock alone decides the
// result; older firmware is asked control by control, and a single answer is enough for success.
bool CConfigPreferences::ReadFields(const ConfigContext& ctx) {
  CNorvCommMngr* m = CommMngr;
  Source = u"<Instrument>";
  int succeeded = 0;
  // Reads into a local first, so a string that fails keeps the field's old value and adds nothing
  // to the count.
  auto text = [&](CString& field, int32_t tag) {
    CString v;
    if (!m->GetControlString(&v, tag, 0)) return false;
    field = v;
    ++succeeded;
    return true;
  };
  // Three attempts unless `once`; the field is written only when a read succeeds.
  auto word = [&](int32_t& field, const char (&tag)[5], bool once = false) {
    DWORD v = 0;
    bool got;
    // Controls marked `once` go out as a single direct request instead of through GetControlInt.
    if (once) {
      VARIANT x;
      VariantInit(&x);
      x.vt = VT_I4;
      got = m->Request(comm::REQ_GET_CONTROL, Tag(tag), 0, &x);
      v = static_cast<DWORD>(x.lVal);
    } else {
      got = m->GetControlInt(&v, Tag(tag), 0);
    }
    if (got) {
      field = static_cast<int32_t>(v);
      ++succeeded;
    }
    return got;
  };
  text(UserText1, Tag("US01"));
  text(UserText2, Tag("US02"));
  text(UserText3, Tag("US03"));
  const bool q47At12 = ctx.IsQ47FirmwareAtLeast(1.2f);
  if (q47At12) {
    int32_t weather = 0;
    // Only fills in a value that is still kNotReadYet; a weather option already held is kept.
    if (word(weather, "AD01") && g_nLastWeatherOption == kNotReadYet) g_nLastWeatherOption = weather;
  }
  // The cut between the paths: a Q47 from 1.2 or a Vyx from 1.52 leaves here. A Q47 at 1.15 or a
  // Vyx at 1.51 goes on below, which is why checks for those versions still follow.
  if (q47At12 || ctx.IsVyxFirmwareAtLeast(1.52f)) return ReadBlock() != FALSE;

  word(PwrAutoOffTime, "PW01"), word(PwrSaveTime, "PW02"), word(PwrBackLiteTime, "PW03");
  word(DispContrast, "DP01"), word(BackLiteState, "PW04"), word(BatteryType, "PW05"), word(LockMode, "LK01");
  word(CalWhileLocked, "LK02", true), word(ResetPrompt, "RP01", true), word(Language, "LG01");
  word(DecimalFormat, "DP02"), word(DateFormat, "DP03"), word(AutoSyncDateTime, "DP04", true);
  word(AutoStore, "AS01"), word(VoiceCompression, "VM01"), word(LockCombination, "LK04");
  word(JackFunction, "OU01"), word(GPSMode, "GPS1"), word(TactEnable, "LTM5", true), word(OverWrite, "OOF1", true);
  word(USBStorage, "USB1");
  if (ctx.IsQ47FirmwareAtLeast(1.15f) || ctx.IsVyxFirmwareAtLeast(1.3f)) word(RandomCorrection, "RD01");
  // The record takes the value whenever the read succeeds, the global only while it is still
  // kNotReadYet.
  if (word(USBHostPortOnOff, "UHPW") && g_nLastUsbHostPower == kNotReadYet) g_nLastUsbHostPower = USBHostPortOnOff;
  word(UnitConv, "UNT1");
  // The minutes are requested only if the hours were answered.
  if (word(TimezoneHours, "TZH1")) word(TimezoneMinutes, "TZM1");
  word(StartupTab, "STT1");
  // Five characters each, four for the tag and one for the terminator, to match the array
  // reference that `word` takes.
  static const char kDisplay[8][5] = {"DSP1", "DSP2", "DSP3", "DSP4", "DSP5", "DSP6", "DSP7", "DSP8"};
  for (int n = 0; n < 8; ++n) word(DisplayOptions[n], kDisplay[n]);
  if (ctx.IsVyxFirmwareAtLeast(1.3f)) {
    // A spectrum whose read fails stays cleared.
    for (int k = 0; k < 4; ++k) succeeded += m->GetReferenceSpectrum(Tag("FRS1") + k, OctaveRefSpectrum[k]) ? 1 : 0;
    // Adding k to the numeric tag gives four consecutive tags, one for each spectrum or name.
    for (int k = 0; k < 4; ++k) succeeded += m->GetReferenceSpectrum(Tag("TRS1") + k, ThirdOctaveRefSpectrum[k]) ? 1 : 0;
    for (int k = 0; k < 4; ++k) text(OctaveRefName[k], Tag("FRN1") + k);
    for (int k = 0; k < 4; ++k) text(ThirdOctaveRefName[k], Tag("TRN1") + k);
  }
  if (ctx.IsVyxFirmwareAtLeast(1.51f)) word(OptionMask, "MSK0");
  // The record now mirrors the instrument, so no change is pending and no stop or reset is needed
  // for it.
  Modified = StopRequired = ResetRequired = ResetMode = 0;
  // Older instruments leave some controls unanswered; a read with no answer at all is a dead link.
  return succeeded > 0;
}

// Settles the questions first, then builds the complete list of rows, and only then opens the wait
// window and sends. A cancelled preparation returns TRUE just like a finished upload, so a caller
// that must tell them apart has to look at m_lastOutcome.
BOOL CConfigPreferences::SendToInstrument(QWidget* parent) {
  CNorvCommMngr* m = CommMngr;
  if (!m) return TRUE;
  ConfigContext& ctx = GetConfigContext();
  UploadPreparation prep;
  prep.unmodifiedQuestion = kPreferencesUnmodified;
  // Stop and reset follow the record's own flags, so a change that needs neither leaves a running
  // instrument alone.
  prep.stop = StopRequired != 0;
  prep.reset = ResetRequired != 0;
  prep.askWhenNotReset = false;
  prep.resetMode = static_cast<BYTE>(ResetMode);
  prep.waitText = kPreferencesUploading;
  m_lastOutcome = PrepareUpload(m, Modified != 0, prep, parent);
  if (m_lastOutcome == ExchangeOutcome::kCancelled) return TRUE;
  if (m_lastOutcome == ExchangeOutcome::kFailed) return FALSE;

  const bool q47 = ctx.IsQ47();
  auto q47At = [&](float v) { return ctx.IsQ47FirmwareAtLeast(v); };
  auto vyxAt = [&](float v) { return ctx.IsVyxFirmwareAtLeast(v); };
  const enumConnectMode link = m->GetConnectionType();
  const bool direct = link == CONNECT_USB || link == CONNECT_IPSBC;

  // The rows keep references to this record and to locals of this function, and their conditions
  // are evaluated only when RunUpload reaches them. The list must therefore not outlive this call,
  // and the fields must stay in place until it has been sent.
  std::vector<UploadRow> rows;
  auto row = [&](std::function<bool()> when, const char* label, std::function<BOOL()> send) {
    rows.push_back({std::move(when), label, std::move(send)});
  };
  auto always = [] { return true; };
  // `v` is captured by reference and read at sending time, so pass a field of the record, never a
  // temporary. The tag is turned into its code at once.
  auto word = [&](std::function<bool()> when, const char* label, const char (&tag)[5], const int32_t& v) {
    const int32_t code = Tag(tag);
    row(std::move(when), label, [m, code, &v] { return m->SetControlInt(v, code, 0); });
  };
  auto text = [&](std::function<bool()> when, const char* label, int32_t code, const CString& v) {
    row(std::move(when), label, [m, code, &v] { return m->SetControlString(v, code, 0); });
  };

  text(always, "UserText1", Tag("US01"), UserText1);
  text(always, "UserText2", Tag("US02"), UserText2);
  text(always, "UserText3", Tag("US03"), UserText3);
  word(always, "AutoStore", "AS01", AutoStore);
  word(always, "VoiceCompression", "VM01", VoiceCompression);
  word(always, "PwrAutoOffTime", "PW01", PwrAutoOffTime);
  word(always, "PwrBackLiteTime", "PW03", PwrBackLiteTime);
  word(always, "PwrSaveTime", "PW02", PwrSaveTime);
  word(always, "BackLiteState", "PW04", BackLiteState);
  word(always, "DispContrast", "DP01", DispContrast);
  word(always, "BatteryType", "PW05", BatteryType);
  row(always, "LockMode", [&] { return m->SetLockMode(LockMode); });
  row(always, "CalWhileLocked", [&] { return m->SetCalWhileLocked(CalWhileLocked); });
  word(always, "ResetPrompt", "RP01", ResetPrompt);
  word(always, "Language", "LG01", Language);
  word(always, "DecimalFormat", "DP02", DecimalFormat);
  word(always, "DateFormat", "DP03", DateFormat);
  word(always, "AutoSyncDateTime", "DP04", AutoSyncDateTime);
  row(always, "LockCombination", [&] { return m->SetLockCombination(LockCombination); });
  word(always, "JackFunction", "OU01", JackFunction);
  word(always, "TactEnable", "LTM5", TactEnable);
  word(always, "OverWrite", "OOF1", OverWrite);
  // Shared by the startup tab and the eight display options: a Q47 needs 1.062, a Vyx 1.299, so a
  // Vyx at 1.3 passes.
  auto displays = [&] { return q47At(1.062f) || vyxAt(1.299f); };
  word(displays, "StartupTab", "STT1", StartupTab);
  static const char* const kDisplayLabels[8] = {"DisplayOptions 0", "DisplayOptions 1", "DisplayOptions 2",
                                                "DisplayOptions 3", "DisplayOptions 4", "DisplayOptions 5",
                                                "DisplayOptions 6", "DisplayOptions 7"};
  // `n` is captured by value because the loop is long finished when the row is sent; a reference
  // would dangle.
  for (int n = 0; n < 8; ++n) row(displays, kDisplayLabels[n], [this, m, n] { return m->SetDisplayOption(n, DisplayOptions[n]); });
  word([&] { return q47At(1.15f) || vyxAt(1.3f); }, "RandomCorrection", "RD01", RandomCorrection);
  auto q47Only = [&] { return q47; };
  word(q47Only, "GPSMode", "GPS1", GPSMode);
  row(q47Only, "TimezoneCorrection", [&] { return m->SetTimeZone(TimezoneHours, TimezoneMinutes); });
  // These rows need both a Q47 from 1.2 and a USB or IPSBC connection. Over another kind of link
  // they are skipped and not reported as failures.
  auto lineRows = [&] { return q47At(1.2f) && direct; };
  word(lineRows, "ModemMode", "MOD5", ModemMode);
  // The value comes from the global, not from the record, and the row is skipped while nothing has
  // been read into it.
  row([&] { return lineRows() && g_nLastWeatherOption != kNotReadYet; }, "WeatherOption",
      [m] { return m->SetWeatherOption(g_nLastWeatherOption); });
  // The global takes the new mode after the request whatever the answer was, while the row still
  // reports that answer.
  row(lineRows, "RS232Mode", [&] {
    const BOOL sent = m->SetRs232Mode(RS232Mode);
    g_nLastRs232Mode = RS232Mode;
    return sent;
  });
  word(lineRows, "WirelessMode", "GPR1", WirelessMode);
  auto q47At12 = [&] { return q47At(1.2f); };
  word(q47At12, "DialoutSettings", "MOD6", DialoutSettings);
  word(q47At12, "MonitorNumber", "MOD3", MonitorNumber);
  text(q47At12, "PhoneNumber", Tag("MOD1"), PhoneNumber);
  text(q47At12, "Password", Tag("MOD2"), Password);
  text(q47At12, "EdgePassword", Tag("GPR5"), EdgePassword);
  text(q47At12, "NetworkPassword", Tag("NPWD"), NetworkPassword);
  word(q47At12, "BaudRate", "RS02", BaudRate);
  text(q47At12, "EdgeApn", Tag("GPR2"), EdgeApn);
  text(q47At12, "EdgeApnUsername", Tag("GPR3"), EdgeApnUsername);
  text(q47At12, "EdgeApnPassword", Tag("GPR4"), EdgeApnPassword);
  text(q47At12, "ModemInit", Tag("MOD4"), ModemInit);
  row(q47At12, "ExtShutoffVoltage", [&] { return m->SetControlFloat(ExtShutoffVoltage, Tag("PW06"), 0); });
  auto usb = [&] { return q47At(1.15f) || vyxAt(1.3f); };
  row(usb, "USBHostPortOnOff", [&] { return m->SetUsbHostPort(USBHostPortOnOff); });
  word(usb, "USBStorage", "USB1", USBStorage);
  word(always, "UnitConv", "UNT1", UnitConv);
  auto spectra = [&] { return q47At(1.2f) || vyxAt(1.3f); };
  // Rows with a null label, here the spectra, their names and the two logic settings, are sent
  // like the others, but a refusal is neither listed nor makes the upload fail.
  for (int k = 0; k < 4; ++k)
    row(spectra, nullptr, [this, m, k] { return m->SetReferenceSpectrum(Tag("FRS1") + k, OctaveRefSpectrum[k]); });
  for (int k = 0; k < 4; ++k)
    row(spectra, nullptr, [this, m, k] { return m->SetReferenceSpectrum(Tag("TRS1") + k, ThirdOctaveRefSpectrum[k]); });
  for (int k = 0; k < 4; ++k) text(spectra, nullptr, Tag("FRN1") + k, OctaveRefName[k]);
  for (int k = 0; k < 4; ++k) text(spectra, nullptr, Tag("TRN1") + k, ThirdOctaveRefName[k]);
  word(q47At12, nullptr, "LOIN", LogicIn);
  word(q47At12, nullptr, "LOUT", LogicOut);
  // Runs before the rows below, which index the SMS lists for each n under kSmsCount.
  PadSmsList();
  static const char* const kSmsType[3] = {"SMSOutType[1]", "SMSOutType[2]", "SMSOutType[3]"};
  static const char* const kSmsNumber[3] = {"SMSOutNumber[1]", "SMSOutNumber[2]", "SMSOutNumber[3]"};
  auto sms = [&] { return q47At(1.6f); };
  // The labels count from 1 and the index from 0, so n = 0 reports as SMSOutType[1]. The label
  // arrays hold three entries, so kSmsCount must not grow beyond 3 without extending them.
  for (int n = 0; n < kSmsCount; ++n) {
    row(sms, kSmsType[n], [this, m, n] { return m->SetSmsOutType(n, SMSOutType[n]); });
    row(sms, kSmsNumber[n], [this, m, n] { return m->SetSmsOutNumber(n, SMSOutNumber[n]); });
  }
  word([&] { return q47At(1.51f) || vyxAt(1.51f); }, "OptionMask", "MSK0", OptionMask);
  word([&] { return q47At(2.1f); }, "CommunicationsWatchdog", "PHNX", CommunicationsWatchdog);
  word([&] { return q47At(2.2f); }, "KLP5503HeaterState", "P3HT", KLP5503HeaterState);
  // The two latch rows stand last so that they follow the values they are meant to latch. They go
  // out even if earlier rows were refused, but not after a cancel or a lost link. New rows belong
  // above them.
  row(always, "LatchSettings(TAG_SYSTEM)", [m] { return m->LatchSettings(kTagSystem); });
  row(always, "LatchSettings(TAG_PREFER)", [m] { return m->LatchSettings(kTagPrefer); });

  // Starts with the heading, and RunUpload appends one label per line below it; the text is shown
  // only when a reported row failed.
  CString failures = kPreferencesFailureHeader;
  bool ok, lost = false;
  CString model;
  {
    ExchangeWait wait(m, parent, kPreferencesUploading);
    // A cancel before the latch rows makes those labelled rows fail, so it ends as kFailed with a
    // list, not as kCancelled.
    ok = RunUpload(rows, wait, &failures, &lost);
    if (lost) {
      // As for the settings: a lost link, not a list of refused preferences.
      m->NoteLinkLost();
      // Returns before the flags are cleared, so the record still counts as modified and a new
      // attempt does not ask whether to load unchanged preferences.
      m_lastOutcome = ExchangeOutcome::kFailed;
      return FALSE;
    }
    // Follows the rows even when some were refused, and its result does not change `ok`.
    if ((q47At(1.2f) || vyxAt(1.3f)) && m->Interface() && m->IsConnected())
      m->DirectCall([](norv::Inorvcomm* c) { return c->SetOperation(37143); });
    // Asked while the wait window is still open; the name goes into either closing message.
    m->GetModelName(&model);
  }
  if (ok) ExchangeMessage(FillIn(kEntered, model), platform::MB_OK | platform::MB_ICONINFORMATION);
  else
    ExchangeMessage(FillIn(kPreferencesFailed, model) + failures, platform::MB_OK | platform::MB_ICONINFORMATION);
  // Cleared after a partly refused upload too, so sending again without a new edit first asks the
  // question about unchanged preferences.
  Modified = StopRequired = ResetRequired = ResetMode = 0;
  m_lastOutcome = ok ? ExchangeOutcome::kDone : ExchangeOutcome::kFailed;
  return ok ? TRUE : FALSE;
}
