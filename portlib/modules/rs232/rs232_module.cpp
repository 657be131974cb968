// qlrs232.so: serial lines and modems driven with AT commands. COM port n is port n-1; its
// device is the key "Device" of section "COM<n>" in QUENLINK.INI, else /dev/ttyS<n-1> (or
// the template that ComSetCOMName gave). TAPI modems are the sections "TAPI<n>".
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#include "../common/entries.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "serial_channel.h"

namespace qlmod {

namespace {

constexpr const char* kIni = "QUENLINK.INI";
constexpr int kModemAnswerMs = 3000;

std::mutex g_nameLock;
std::string g_deviceTemplate = "/dev/ttyS%d";

// The template with its first "%d" replaced by the number; never used as a format string.
std::string FillTemplate(const std::string& tmpl, int number) {
  std::string out = tmpl;
  size_t at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(number));
  return out;
}

std::string DeviceOfPort(int port) {
  std::string section = "COM" + std::to_string(port + 1);
  std::string device = platform::GetPrivateProfileStringA(section.c_str(), "Device", "", kIni);
  if (!device.empty()) return device;
  std::lock_guard<std::mutex> g(g_nameLock);
  return FillTemplate(g_deviceTemplate, port);
}

// TAPI modems: sections TAPI0, TAPI1, ... each with a "Device" key; the list ends at the
// first section without one.
int TapiCount() {
  int n = 0;
  while (n < 256 && !platform::GetPrivateProfileStringA(("TAPI" + std::to_string(n)).c_str(), "Device", "", kIni).empty())
    ++n;
  return n;
}
std::string TapiKey(int index, const char* key) {
  return platform::GetPrivateProfileStringA(("TAPI" + std::to_string(index)).c_str(), key, "", kIni);
}

// "TAPI:3", "TAPI3" or "3" name TAPI modem 3; -1 for anything else.
int TapiIndexOf(const char* text) {
  if (!text) return -1;
  std::string t = text;
  if (platform::StartsWithNoCaseAscii(t, "TAPI")) t = t.substr(4);
  if (!t.empty() && t[0] == ':') t = t.substr(1);
  if (t.empty() || t.size() > 3) return -1;
  for (char c : t)
    if (c < '0' || c > '9') return -1;
  return std::stoi(t);
}

void CopyText(const std::string& text, char* out, int size) {
  if (!out || size <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

void SetConnectState(int port, int state) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  s.connectState = state;
}

void SetTextCarrier(int port, bool on) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  s.textCarrier = on;
}

int Report(QlActionProc progress, int port, int action) { return progress ? progress(port, action, 0, nullptr) : 1; }

int SendLine(int port, const std::string& text) {
  std::string line = text + "\r";
  return WriteAll(port, line.data(), static_cast<int>(line.size()), 1000) == static_cast<int>(line.size()) ? 1 : 0;
}

// One answer of the modem, from a line of its own: in words (V1) or as a number (V0, the
// "ATEV" that the serial link sends). Reading whole lines keeps an echoed command, or a number
// that ends in a digit, from being taken for an answer.
enum class AnswerKind { kNone, kOk, kConnect, kFailed };
struct ModemAnswer {
  AnswerKind kind = AnswerKind::kNone;
  std::string text;  // in words, for the caller's result buffer
};

ModemAnswer ClassifyAnswer(const std::string& line) {
  const std::string up = platform::AsciiUpper(line);
  static const char* const kFailures[] = {"NO CARRIER", "BUSY", "NO DIALTONE", "NO DIAL TONE", "NO ANSWER", "ERROR"};
  if (up == "OK") return {AnswerKind::kOk, "OK"};
  if (up.rfind("CONNECT", 0) == 0) return {AnswerKind::kConnect, line};
  for (const char* f : kFailures)
    if (up == f) return {AnswerKind::kFailed, f};
  if (up.empty() || up.size() > 3 || up.find_first_not_of("0123456789") != std::string::npos) return {};
  // The classic result codes; 1, 5 and 9 to 23 are CONNECT at one speed or another.
  int code = std::stoi(up);
  switch (code) {
    case 0: return {AnswerKind::kOk, "OK"};
    case 1: return {AnswerKind::kConnect, "CONNECT"};
    case 3: return {AnswerKind::kFailed, "NO CARRIER"};
    case 4: return {AnswerKind::kFailed, "ERROR"};
    case 5: return {AnswerKind::kConnect, "CONNECT 1200"};
    case 6: return {AnswerKind::kFailed, "NO DIALTONE"};
    case 7: return {AnswerKind::kFailed, "BUSY"};
    case 8: return {AnswerKind::kFailed, "NO ANSWER"};
    case 10: return {AnswerKind::kConnect, "CONNECT 2400"};
    case 11: return {AnswerKind::kConnect, "CONNECT 4800"};
    case 12: return {AnswerKind::kConnect, "CONNECT 9600"};
    default: break;
  }
  if (code >= 9 && code <= 23) return {AnswerKind::kConnect, "CONNECT"};
  return {};  // RING and what else a modem may say while it works
}

// Reads answer lines until one of `wanted` comes, or ERROR (after a dial any failure). 1
// answered, 0 time-out, -1 user break, cancel or lost port.
int WaitAnswer(int port, int timeoutMs, std::initializer_list<AnswerKind> wanted, bool dialling, ModemAnswer* answer,
               QlActionProc progress = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    std::string line;
    int r = WaitForAny(port, {"\r", "\n"}, static_cast<int>(left.count()), &line, nullptr, false, progress);
    if (r != 1) return r;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.pop_back();
    size_t start = line.find_first_not_of(' ');
    ModemAnswer a = ClassifyAnswer(start == std::string::npos ? std::string() : line.substr(start));
    bool failed = a.kind == AnswerKind::kFailed && (dialling || a.text == "ERROR");
    if (failed || std::find(wanted.begin(), wanted.end(), a.kind) != wanted.end()) {
      *answer = a;
      return 1;
    }
  }
}

// Waits for the modem's final answer to a command: 1 OK, 0 otherwise.
int WaitOk(int port, int timeoutMs) {
  ModemAnswer a;
  return WaitAnswer(port, timeoutMs, {AnswerKind::kOk}, false, &a) == 1 && a.kind == AnswerKind::kOk ? 1 : 0;
}

// Waits for the answer to a dial. 1 connected, 0 failed, -1 user break or cancel.
int WaitConnect(int port, int timeoutMs, char* result, QlActionProc progress) {
  SetConnectState(port, QL_CONNECT_CONNECTING);
  Report(progress, port, QL_ACTION_CONNECTING);
  ModemAnswer a;
  int r = WaitAnswer(port, timeoutMs, {AnswerKind::kConnect}, true, &a, progress);
  std::string answer = r == 1 ? a.text : r == 0 ? "TIMEOUT" : "";
  CopyText(answer.substr(0, 79), result, 80);
  bool connected = r == 1 && a.kind == AnswerKind::kConnect;
  SetTextCarrier(port, connected);
  if (connected) {
    SetConnectState(port, QL_CONNECT_CONNECTED);
    Report(progress, port, QL_ACTION_CONNECTED);
  } else {
    Report(progress, port, QL_ACTION_CONNECT_FAILED);
  }
  SetConnectState(port, QL_CONNECT_IDLE);
  return r < 0 ? -1 : connected ? 1 : 0;
}

class Rs232Module : public Module {
 public:
  uint16_t Version() const override { return QL_VERSION; }

  std::shared_ptr<Channel> OpenConfigured(int port, PortState& state, int* error) override {
    bool tapi;
    {
      std::lock_guard<std::mutex> g(state.lock);
      tapi = state.transportType == QL_TYPE_TAPI;
    }
    // A TAPI modem is named only when it dials (RS_ConnectEx).
    if (tapi) return std::make_shared<PendingChannel>();
    return SerialChannel::Open(DeviceOfPort(port), error);
  }

  std::shared_ptr<Channel> Adopt(int, PortState&, intptr_t handle, int* error) override {
    if (handle < 0 || handle > INT32_MAX) {
      *error = EBADF;
      return nullptr;
    }
    return SerialChannel::Adopt(static_cast<int>(handle), error);
  }

  std::shared_ptr<Channel> OpenDevice(int, PortState&, const char* device, int* error) override {
    return SerialChannel::Open(device, error);
  }

  uint8_t GetSetConfig(int, PortState& state, ComConfigRecord* record, int64_t) override {
    if (!record) return 0;
    std::lock_guard<std::mutex> g(state.lock);
    if (record->flags & QL_CFG_QUERY_TYPE) {
      record->transportType = state.transportType;
      return 1;
    }
    if (record->flags & QL_CFG_SET_TYPE) {
      uint8_t t = record->transportType;
      if (t == QL_TYPE_ISDN || (t >= QL_TYPE_TCP_SERVER && t <= QL_TYPE_TCP_SOCKET)) return 0;
      state.transportType = t;
    }
    return 1;
  }

  bool PortPresent(int port) override { return ::access(DeviceOfPort(port).c_str(), R_OK | W_OK) == 0; }

  void* OwnEntry(unsigned ordinal) override;
};

}  // namespace

namespace e {

int ComSetCOMName(const char* deviceTemplate) {
  if (!deviceTemplate || !*deviceTemplate) return 0;
  std::lock_guard<std::mutex> g(g_nameLock);
  g_deviceTemplate = deviceTemplate;
  return 1;
}

int RS_Dial(int port, const char* dialText) {
  if (!dialText || !IsOpen(port)) return 0;
  SetConnectState(port, QL_CONNECT_DIAL);
  return SendLine(port, dialText);
}

int RSH_ModemInit(int port, const char* initText) {
  if (!initText || !IsOpen(port)) return 0;
  SetConnectState(port, QL_CONNECT_INIT);
  qlmod::e::ComBufClear(port, QL_BUF_RX);
  int ok = SendLine(port, initText) && WaitOk(port, kModemAnswerMs);
  SetConnectState(port, QL_CONNECT_IDLE);
  return ok;
}

int RSH_ModemWaitOK(int port) { return IsOpen(port) ? WaitOk(port, kModemAnswerMs) : 0; }

int RS_Connect(int port, int timeoutMs, uint8_t mode, char* result, QlActionProc progress) {
  (void)mode;
  CopyText("", result, 80);
  if (!IsOpen(port)) return 0;
  return WaitConnect(port, timeoutMs, result, progress);
}

int RS_ConnectEx(int port, int timeoutMs, uint8_t mode, char* result, QlActionProc progress, const char* initText,
                 const char* dialText, int wait) {
  (void)mode;
  (void)wait;
  CopyText("", result, 80);
  port &= 0xFF;
  std::string init = initText ? initText : "";
  PortState& s = Port(port);
  bool tapi;
  {
    std::lock_guard<std::mutex> g(s.lock);
    tapi = s.transportType == QL_TYPE_TAPI;
  }
  if (tapi) {
    // The init text names the TAPI modem; its own init string comes from its section.
    int index = TapiIndexOf(initText);
    if (index < 0 || index >= TapiCount()) {
      CopyText("NO DEVICE", result, 80);
      Report(progress, port, QL_ACTION_CONNECT_FAILED);
      return 0;
    }
    if (!ComOpen(port, TapiKey(index, "Device").c_str(), 0, 0, 0)) {
      CopyText("NO DEVICE", result, 80);
      Report(progress, port, QL_ACTION_CONNECT_FAILED);
      return 0;
    }
    init = TapiKey(index, "Init");
  }
  if (!IsOpen(port)) return 0;
  if (!init.empty()) {
    Report(progress, port, QL_ACTION_MODEM_INIT);
    if (!RSH_ModemInit(port, init.c_str())) {
      CopyText("ERROR", result, 80);
      Report(progress, port, QL_ACTION_CONNECT_FAILED);
      return 0;
    }
  }
  std::string dial = dialText ? dialText : "";
  if (!platform::StartsWithNoCaseAscii(dial, "AT")) dial = "ATDT" + dial;
  Report(progress, port, QL_ACTION_DIALING);
  if (!RS_Dial(port, dial.c_str())) return 0;
  return WaitConnect(port, timeoutMs, result, progress);
}

int RS_ConnectState(int port) {
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  return s.connectState;
}

int RS_HangUp(int port) {
  if (!IsOpen(port)) return 0;
  // Dropping DTR hangs up a modem set to &D2; the line comes back for the next call.
  ComDTROff(port);
  // sleep_for sleeps the whole time through signals; usleep would come back early and cut the
  // modem's pauses short.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  ComDTROn(port);
  SetTextCarrier(port, false);
  SetConnectState(port, QL_CONNECT_IDLE);
  return 1;
}

int RSH_HangUp(int port) {
  if (!IsOpen(port)) return 0;
  // The escape needs a second of silence on either side.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  WriteAll(port, "+++", 3, 1000);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  qlmod::e::ComBufClear(port, QL_BUF_RX);
  SendLine(port, "ATH0");
  WaitOk(port, kModemAnswerMs);
  SetTextCarrier(port, false);
  SetConnectState(port, QL_CONNECT_IDLE);
  return 1;
}

int RS_HangUpEx(int port) { return RS_HangUp(port); }
int RS_PickUp(int port) { return IsOpen(port) ? SendLine(port, "ATA") : 0; }
int RSH_PickUp(int port) { return RS_PickUp(port); }
int RS_Ringing(int port) { return (ComModemState(port) & QL_MS_RI) ? 1 : 0; }

int RS_TAPIGetDeviceName(int port, int index, char* name, int* nameLength) {
  (void)port;
  int count = TapiCount();
  if (index == -1) return count;
  if (index < 0 || index >= count || !name || !nameLength || *nameLength <= 0) return -1;
  std::string text = TapiKey(index, "Name");
  if (text.empty()) text = TapiKey(index, "Device");
  CopyText(text, name, *nameLength);
  *nameLength = static_cast<int>(std::strlen(name));
  return 1;
}

int RS_TAPIGetDeviceInfo(int port, int index, char* device, int deviceSize) {
  (void)port;
  if (index < 0 || index >= TapiCount() || !device || deviceSize <= 0) return -1;
  CopyText(TapiKey(index, "Device"), device, deviceSize);
  return 1;
}

int RS_TAPIGetSetConfig(int port, int index, ComConfigRecord* record) {
  (void)port;
  if (index < 0 || index >= TapiCount() || !record) return 0;
  record->transportType = QL_TYPE_TAPI;
  record->value = static_cast<uint16_t>(index);
  return 1;
}

int RS_TAPIGetDialString(int port, const char* number, char* dialString, int dialStringSize) {
  (void)port;
  if (!number || !dialString || dialStringSize <= 0) return 0;
  std::string text = std::string("ATDT") + number;
  if (text.size() >= static_cast<size_t>(dialStringSize)) return 0;
  CopyText(text, dialString, dialStringSize);
  return static_cast<int>(text.size());
}

}  // namespace e

namespace {
void* Rs232Module::OwnEntry(unsigned ordinal) {
  using namespace e;
  switch (ordinal) {
    QL_ENTRY_CASE(ComSetCOMName)
    QL_ENTRY_CASE(RS_Dial)
    QL_ENTRY_CASE(RSH_ModemInit)
    QL_ENTRY_CASE(RSH_ModemWaitOK)
    QL_ENTRY_CASE(RS_Connect)
    QL_ENTRY_CASE(RS_ConnectEx)
    QL_ENTRY_CASE(RS_ConnectState)
    QL_ENTRY_CASE(RS_HangUp)
    QL_ENTRY_CASE(RSH_HangUp)
    QL_ENTRY_CASE(RS_HangUpEx)
    QL_ENTRY_CASE(RS_PickUp)
    QL_ENTRY_CASE(RSH_PickUp)
    QL_ENTRY_CASE(RS_Ringing)
    QL_ENTRY_CASE(RS_TAPIGetDeviceName)
    QL_ENTRY_CASE(RS_TAPIGetDeviceInfo)
    QL_ENTRY_CASE(RS_TAPIGetSetConfig)
    QL_ENTRY_CASE(RS_TAPIGetDialString)
    default:
      return nullptr;
  }
}
}  // namespace

Module& ThisModule() {
  static Module* module = new Rs232Module();  // outlives every port's monitor thread
  return *module;
}

}  // namespace qlmod

extern "C" __attribute__((visibility("default"))) void* QlEntry(unsigned ordinal) {
  return qlmod::ModuleEntry(ordinal);
}
