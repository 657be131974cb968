#include "shell/connect/connect_flow.h"

#include <cstdio>

#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "records/instrument/instrument_text.h"
#include "shell/connect/connection_strings.h"

namespace shell {

CString ProductName(int family) { return GetProductName(family); }

bool IsRefusedFirmware(const CString& model, float firmware) {
  return model.rfind(u"Vyx", 0) == 0 && firmware < 1.117f;
}

InstrumentMode ModeOf(int family, float firmware, const uint32_t* extendedStatus) {
  if (family == kFamilyQ47 && firmware >= 2.0f && extendedStatus) {
    if (extendedStatus[3] == 1) return {1, u"RT-60"};
    if (extendedStatus[3] == 2) return {2, u"FFT"};
  }
  return {};
}

CString ManagerTitle(const CString& productName, const CString& modeName, int serialNumber) {
  char serial[24];
  std::snprintf(serial, sizeof serial, " (%07d)", serialNumber);
  return productName + u" Instrument Manager - " + modeName + platform::FromUtf8(serial);
}

namespace {
CString Trim(CString s) {
  while (!s.empty() && s.back() == u' ') s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  return s.substr(i);
}
}  // namespace

QString FailedConnectText(const CString& productName, const CString& reason) {
  QString text = QString("Cannot connect to a %1.").arg(Q(productName));
  // A missing mail program, a wrong password and a silent modem differ only here.
  if (!reason.empty()) text += "\n" + Q(reason);
  return text;
}

bool ConnectSequence::Run(enumConnectMode choice, const CString& usbSerial, const CString& model,
                          ConnectOutcome& out) {
  out = {};
  out.model = Trim(choice == CONNECT_USB ? model : CString(u"Q47"));
  out.family = GetInstrumentFamily(out.model);
  out.productName = ProductName(out.family);
  out.serialText = usbSerial;
  BuiltConnection built = BuildConnection(choice, usbSerial, out.family);
  if (built.text.empty()) {
    // The stored choices cannot reach an instrument: say so before any link is made.
    if (choice == CONNECT_TCPIP || choice == CONNECT_MODEM)
      platform::MessageBoxText("No data available for Remote Connect. Use the Connection Menu.");
    return false;
  }
  std::unique_ptr<CNorvCommMngr> facade = make_();
  if (!facade) return false;
  facade->SetConnectionType(CONNECT_NONE);
  facade->SetConnectProduct(out.productName);
  BOOL result = facade->Connect(built.text);
  if (result == 0 || result == -2) {
    if (result == 0 && facade->Cancelled())
      platform::MessageBoxText("Connection canceled.");
    else if (result == -2)
      // The user said No to going on while the keypad edits settings: no link error to name.
      platform::MessageBoxText(FailedConnectText(out.productName, CString()));
    else
      platform::MessageBoxText(FailedConnectText(out.productName, facade->LastErrorText()));
    return false;
  }
  if (cancelled && cancelled()) {
    platform::MessageBoxText("Connection canceled.");
    facade->Disconnect(FALSE);
    return false;
  }
  facade->SetConnectionType(built.mode);
  if (communicating) communicating();
  CString serial, name;
  if (!facade->GetSerialNumber(&serial)) {
    platform::MessageBoxText(
        "A connection has been established with the instrument, but Corvane is unable to communicate.\n"
        "Please reconnect.");
    facade->Disconnect(FALSE);
    return false;
  }
  out.serialText = serial;
  if (facade->GetModelName(&name)) {
    // Off USB the model was only assumed ("Q47"): the family, and with it the setup files,
    // the product name and the manager's title, follow the model the instrument reports.
    out.model = Trim(name);
    if (const uint32_t family = GetInstrumentFamily(out.model); family != 0) {
      out.family = family;
      out.productName = ProductName(out.family);
    }
  }
  float firmware = facade->m_fFirmwareVersion;
  if (IsRefusedFirmware(out.model, firmware)) {
    const bool upgrade = platform::Question(
        "Corvane does not support Vyx firmware prior to version 1.117\nWould you like to upgrade your Vyx to a "
        "later firmware revision?\nIf you click 'Yes', all stored data will be lost.\nIf you click 'No', you will "
        "not be able to continue using this application.");
    if (upgrade && upgradeFirmware) upgradeFirmware(*facade);
    // The connection ends even after an upgrade: the user connects again.
    facade->Disconnect(FALSE);
    out.family = 0;
    return false;
  }
  out.serialNumber = SerialNumberOf(out.serialText);
  uint32_t status[16] = {};
  DWORD words[16] = {};
  const bool extended = out.family == kFamilyQ47 && firmware >= 2.0f && facade->GetExtendedStatus(words);
  for (int i = 0; i < 16; ++i) status[i] = words[i];
  out.mode = ModeOf(out.family, firmware, extended ? status : nullptr);
  out.managerTitle = ManagerTitle(out.productName, out.mode.name, out.serialNumber);
  facade->SetControlInt(0, 0x40002, 3);
  out.facade = std::move(facade);
  return true;
}

}  // namespace shell
