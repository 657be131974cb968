/*
 * Holds one working preferences record beside an array of stored sets and copies whole records
 * between the two, the instrument and a disk file. Construction loads the file,
 * LoadInstrumentPreferences fills the working record from the instrument, and Choose, Save and
 * Delete then move records while m_currentId names the stored set in use. Id 0 is the default set
 * and id 1 the instrument's own settings; Delete refuses both. Changes to the array stay in memory
 * until StoreFile runs, and edits reach the instrument through Upload.
 */
#include "instmgr/preferences/preferences_container.h"

#include "comm/comm_request.h"
#include "config/config_context.h"
#include "config/instrument_exchange.h"
#include "platform/registry.h"
#include "platform/uihook.h"

namespace {

using namespace platform;

const char16_t kUnsavedChanges[] =
    u"Any unsaved changes will be lost.\nWould you like to save those changes before continuing?";
const char16_t kBaudRate[] =
    u"Warning: The baud rate stored in the saved preference does not match the currently connected baud rate. If you "
    u"continue, your connection may be lost. You will need to reconnect at the new setting.\nDo you wish to continue?";
const char16_t kStopReset[] = u"Warning: A Stop and/or a Reset may be required.\nDo you wish to continue?";
const char16_t kPortModes[] =
    u"The stored preferences connection type differs from the current connection type.\nUpload Preferences will "
    u"ignore this change.\n";
const char16_t kMaskChanged[] =
    u"WARNING: The Masked Options flag for Reference Spectra and/or Communications is different than what is stored "
    u"on the instrument. If you upload these preferences, you will need to close and reopen the Instrument Manager in "
    u"order to see the correct property dialogs.";
const char16_t kCannotDelete[] = u"You cannot delete the <default> or <Instrument Settings> configuration.";
const char16_t kWouldCutLink[] =
    u"The preferences were not sent: they switch off the connection in use. Connect over USB or the network to "
    u"change the port settings, or save these preferences under a name and choose that name from the list: the "
    u"program then keeps this connection's port on.";

const char* ConversionKey(int family) {
  return family == 3 ? "Q47 Preferences" : family == 1 || family == 2 ? "Vyx Preferences" : nullptr;
}
const char16_t* OldFileName(int family) {
  return family == 3 ? u"Q47Preference.dat" : family == 1 || family == 2 ? u"NORVPreference.dat" : nullptr;
}

}  // namespace

PreferencesContainer::PreferencesContainer(int family, std::filesystem::path folder, std::filesystem::path oldFolder) {
  m_working.CommMngr = GetConfigContext().CommMngr();
  // For a family outside 1 to 3 the path and the array stay empty, and StoreFile then reports
  // success without writing.
  if (family < 1 || family > 3) return;
  m_path = folder.empty() ? SetupFilePath(family, CConfig::kPreferences)
                          : folder / std::filesystem::path(SetupFileName(family, CConfig::kPreferences));
  m_array.LoadFile(m_path);
  const char* key = ConversionKey(family);
  if (Profile::GetInt("Conversions", key, 0) != 0) return;
  CConfigArray old(CConfig::kPreferences);
  if (!oldFolder.empty() && old.LoadFile(oldFolder / std::filesystem::path(OldFileName(family)), TRUE)) {
    for (INT k = 0; k < old.GetSize(); ++k) {
      auto* rec = dynamic_cast<CConfigPreferences*>(old.GetAt(k));
      // The fixed sets 0 and 1 are not taken over, and where both files have a set of the same
      // name the one already in the array wins.
      if (!rec || rec->Id == 0 || rec->Id == 1 || m_array.ContainsName(rec->Name, 0)) continue;
      auto* copy = new CConfigPreferences(*rec);
      copy->Id = m_array.NextId++;
      m_array.Add(copy);
    }
  }
  // Written whether or not an older file was loaded, so the takeover is tried once and a set the
  // user deletes later does not come back at the next start.
  Profile::WriteInt("Conversions", key, 1);
}

// Starts from the stored id 1 record when there is one, reads the instrument over it and writes
// the result back only if the read succeeded. m_loaded is set either way: it records that a read
// was tried, and the page uses it to skip a second one.
void PreferencesContainer::LoadInstrumentPreferences(QWidget* parent) {
  m_currentId = 1;
  CNorvCommMngr* m = GetConfigContext().CommMngr();
  if (auto* stored = dynamic_cast<CConfigPreferences*>(m_array.FindById(1))) {
    m_working = *stored;
    m_working.CommMngr = m;
    if (m_working.ReadFromInstrument(parent)) {
      m_working.Id = 1;
      *stored = m_working;
    }
  } else {
    m_working.CommMngr = m;
    m_working.ReadFromInstrument(parent);
    m_working.Id = 1;
  }
  m_working.CommMngr = m;
  m_loaded = true;
}

// Besides building the list, this replaces the working record with the stored set of the current
// id, so unsaved edits are gone after the call. Id 1 is left out because the working record itself
// holds what was read from the instrument.
std::vector<PreferencesContainer::Entry> PreferencesContainer::FillPreferenceList(int* selection) {
  std::vector<Entry> entries;
  *selection = -1;
  for (INT k = 0; k < m_array.GetSize(); ++k) {
    CConfig* rec = m_array.GetAt(k);
    if (!rec) continue;
    if (rec->Id == m_currentId && *selection < 0) {
      *selection = static_cast<int>(entries.size());
      if (m_currentId != 1) m_working = *static_cast<CConfigPreferences*>(rec);
    }
    entries.push_back({rec->Name, rec->Id});
  }
  if (*selection < 0 && !entries.empty()) *selection = 0;
  return entries;
}

void PreferencesContainer::CheckOptionMaskChange(const CConfigPreferences& chosen) {
  const ConfigContext& ctx = GetConfigContext();
  CNorvCommMngr* m = m_working.CommMngr;
  if (!m || !(ctx.IsQ47() || ctx.IsVyxFirmwareAtLeast(1.51f))) return;
  DWORD user = 0;
  if (!m->GetControlInt(&user, comm::Tag("MSK0"), 0)) user = 0;
  const uint32_t mask = static_cast<uint32_t>(chosen.OptionMask);
  if (mask == user) return;
  // True when the chosen set has at least one of the two low bits and differs from the instrument
  // in them: mask 0x1 against 0x3 differs by 0x2 and warns, while mask 0x0 against 0x3 does not.
  // The next test treats bits 0x8000 and 0x10000 the same way.
  const bool pagesBits = (ctx.IsQ47FirmwareAtLeast(1.2f) || ctx.IsVyxFirmwareAtLeast(1.3f)) && (mask & 0x3) &&
                         ((mask ^ user) & 0x3);
  const bool commBits = ctx.IsQ47FirmwareAtLeast(1.2f) && (mask & 0x18000) && ((mask ^ user) & 0x18000);
  if (pagesBits || commBits) ExchangeMessage(kMaskChanged, MB_OK | MB_ICONWARNING);
}

// The baud rate question comes before m_currentId changes; the stop or reset question comes after
// it, so a No there has to put the old id and the old option mask back.
void PreferencesContainer::Choose(int32_t id, const std::function<bool()>& saveFirst) {
  if (!m_working.CommMngr) m_working.CommMngr = GetConfigContext().CommMngr();
  CNorvCommMngr* m = m_working.CommMngr;
  if (!m) return;
  const enumConnectMode link = m->GetConnectionType();
  auto* chosen = id >= 0 ? dynamic_cast<CConfigPreferences*>(m_array.FindById(id)) : nullptr;
  // No drops the edits and goes on; Yes goes on unless saveFirst reports a cancelled save, so
  // cancelling the save dialog also cancels the choice.
  if (m_working.Modified && ExchangeMessage(kUnsavedChanges, MB_YESNO | MB_ICONQUESTION) == IDYES && saveFirst &&
      !saveFirst())
    return;
  if (!chosen) return;
  if (link == CONNECT_RS232 && chosen->BaudRate != m_working.BaudRate &&
      ExchangeMessage(kBaudRate, MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  const int32_t previous = m_currentId;
  m_currentId = chosen->Id;
  if (chosen->Id == 1) {
    const CString name = chosen->Name;
    if (!m_working.ReadFromInstrument(nullptr)) {
      // The read told the user; "<Instrument Settings>" stays as it was stored, and the set
      // that was being edited must not take its place.
      CNorvCommMngr* link = m_working.CommMngr;
      m_working = *chosen;
      m_working.CommMngr = link;
      m_working.Modified = 0;
      return;
    }
    m_working.Id = 1;
    m_working.Name = name;
    m_working.Modified = 0;
    *chosen = m_working;
    return;
  }
  const int32_t remembered = chosen->OptionMask;
  if (chosen->Id == 0) {
    DWORD mask = 0;
    m->GetOptionMask(&mask, FALSE);
    chosen->OptionMask = static_cast<int32_t>(mask);
  }
  CheckOptionMaskChange(*chosen);
  const CConfigPreferences& w = m_working;
  // The three flags compare the set being edited with the chosen one. A different GPSMode alone
  // gives stop and reset but not resetMode; a different RandomCorrection alone gives reset and
  // resetMode but not stop.
  const bool stop = w.LogicIn != chosen->LogicIn || w.LogicOut != chosen->LogicOut ||
                    w.TimezoneHours != chosen->TimezoneHours || w.TimezoneMinutes != chosen->TimezoneMinutes ||
                    w.JackFunction != chosen->JackFunction || w.GPSMode != chosen->GPSMode ||
                    w.VoiceCompression != chosen->VoiceCompression || w.TactEnable != chosen->TactEnable;
  const bool reset = w.GPSMode != chosen->GPSMode || w.VoiceCompression != chosen->VoiceCompression ||
                     w.TactEnable != chosen->TactEnable || w.RandomCorrection != chosen->RandomCorrection;
  const bool resetMode = w.RandomCorrection != chosen->RandomCorrection;
  if ((g_InstrumentStatus[2] & 0x1) && (stop || reset || resetMode) &&
      ExchangeMessage(kStopReset, MB_YESNO | MB_ICONWARNING) != IDYES) {
    m_currentId = previous;
    chosen->OptionMask = remembered;
    return;
  }
  chosen->CommMngr = m_working.CommMngr;
  m_working = *chosen;
  m_working.Modified = 1;
  m_working.StopRequired = stop;
  m_working.ResetRequired = reset;
  m_working.ResetMode = resetMode;
  if (link == CONNECT_USB || link == CONNECT_IPSBC) return;
  // Never a port mode that would cut the link in use.
  m_working.USBHostPortOnOff = 1;
  CConfigPreferences& r = m_working;
  // Takes the mode of the link in use first and switches the other two off. On a serial link, a
  // set with ModemMode 1 and RS232Mode 0 brings the warning and becomes RS232Mode 1, ModemMode 0,
  // which CheckConnection accepts at upload. Only the working record is changed; the stored set
  // keeps its own modes.
  auto keep = [&](int32_t& on, int32_t& off1, int32_t& off2) {
    if (on != 1) ExchangeMessage(kPortModes, MB_OK | MB_ICONWARNING);
    on = 1, off1 = 0, off2 = 0;
  };
  if (link == CONNECT_RS232) keep(r.RS232Mode, r.ModemMode, r.WirelessMode);
  else if (link == CONNECT_MODEM || link == CONNECT_TAPI) keep(r.ModemMode, r.WirelessMode, r.RS232Mode);
  else if (link == CONNECT_TCPIP) keep(r.WirelessMode, r.ModemMode, r.RS232Mode);
}

void PreferencesContainer::Save(const CString& name, bool fromPrompt) {
  if (collectSubPages) collectSubPages();
  int32_t id;
  const INT found = m_array.FindIndexByName(name, m_working.Mode);
  if (found >= 0) {
    CConfig* old = m_array.GetAt(found);
    id = old->Id;
    m_array.RemoveAt(found);
    delete old;
  } else {
    id = m_array.NextId++;
  }
  if (id > 1) {
    auto* copy = new CConfigPreferences(m_working);
    copy->Id = id;
    copy->Name = name;
    copy->UpdateFullName();
    m_currentId = id;
    m_array.Add(copy);
    // During the unsaved-changes question Choose is about to load another set, so the working
    // record is not replaced by the saved copy.
    if (!fromPrompt) m_working = *copy;
  }
}

bool PreferencesContainer::Delete() {
  if (m_currentId == 0 || m_currentId == 1) {
    ExchangeMessage(kCannotDelete, MB_OK | MB_ICONWARNING);
    return false;
  }
  if (ExchangeMessage(kSureDeleteText, MB_YESNOCANCEL | MB_ICONQUESTION | platform::MB_DEFBUTTON2) != IDYES) return false;
  if (!m_array.DeleteById(m_currentId)) return false;
  if (auto* def = dynamic_cast<CConfigPreferences*>(m_array.FindById(0))) {
    CNorvCommMngr* m = m_working.CommMngr;
    m_working = *def;
    m_working.CommMngr = m;
  }
  m_currentId = 0;
  return true;
}

bool PreferencesContainer::CheckConnection(const CConfigPreferences& record, enumConnectMode type) {
  if (!record.CommMngr) return false;
  if (type == CONNECT_TAPI) type = CONNECT_MODEM;
  if (type == CONNECT_USB || type == CONNECT_IPSBC) return true;
  // RS232Mode is looked at first, then ModemMode, then WirelessMode. A record with only ModemMode
  // 1 passes on a TAPI link, already turned into CONNECT_MODEM, and fails on CONNECT_RS232.
  if (record.RS232Mode == 1) return type == CONNECT_RS232;
  const enumConnectMode expected =
      record.ModemMode == 1 ? CONNECT_MODEM : record.WirelessMode == 1 ? CONNECT_TCPIP : CONNECT_NONE;
  return type == expected;
}

bool PreferencesContainer::Upload(QWidget* parent) {
  if (collectSubPages) collectSubPages();
  CNorvCommMngr* m = m_working.CommMngr;
  // Without a communications manager the upload ends silently; the message is kept for a live link
  // that the record would switch off.
  if (!CheckConnection(m_working, m ? m->GetConnectionType() : CONNECT_NONE)) {
    if (m) ExchangeMessage(kWouldCutLink, MB_OK | MB_ICONWARNING);
    return false;
  }
  return m_working.SendToInstrument(parent) != FALSE;
}

bool PreferencesContainer::StoreFile(CString* error) {
  if (m_path.empty()) return true;
  return m_array.SaveFile(m_path, error) != FALSE;
}
