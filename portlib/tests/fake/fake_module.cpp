// A transport module that records every call it gets and answers what the test set. One
// build is copied under the names of the real modules; each copy keeps its own record and
// names itself by its file name ("rs232", "tcpip", "isdn").
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "quenlink/ql_module.h"

namespace {

// Lets routing tests see which module a call reached and with which arguments. QlEntry hands out
// the F_ functions by ordinal; each of them goes through Record, which appends a line to the log
// and returns the answer set for that ordinal, or else the function's own fallback. Tests steer
// this through the Fake exports: an entry must be marked missing before the loader asks for it,
// while a new answer takes effect at the next call.
std::mutex g_lock;
std::string g_log;
// Keyed by ordinal, plus the extra key 1000, which holds the transport type that
// F_ComGetSetConfigEx reports for a query.
std::map<unsigned, long long> g_answers;
std::set<unsigned> g_missing;

// Asks the dynamic loader which file holds this function's own address, then strips folder, prefix
// and extension: /tmp/qlrs232.so gives rs232.
std::string Self() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<const void*>(&Self), &info) || !info.dli_fname) return "?";
  std::string name = info.dli_fname;
  name = name.substr(name.find_last_of('/') + 1);
  if (name.rfind("ql", 0) == 0) name = name.substr(2);
  return name.substr(0, name.find('.'));
}

// Takes no lock itself: Record calls it while holding g_lock, which is not recursive.
long long Answer(unsigned ordinal, long long fallback) {
  auto it = g_answers.find(ordinal);
  return it == g_answers.end() ? fallback : it->second;
}

// Logs one line per call, such as rs232:ComInit(3); the argument text is cut at 255 characters.
template <typename... A>
long long Record(unsigned ordinal, const char* name, long long fallback, const char* fmt, A... args) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, args...);
  std::lock_guard<std::mutex> g(g_lock);
  g_log += Self() + ":" + name + "(" + text + ")\n";
  return Answer(ordinal, fallback);
}

// Ordinal and logged name come from the same token, so they cannot drift apart. At least one
// argument must follow the format, so functions without parameters pass "%s" and an empty string,
// which logs as ().
#define REC(name, fallback, fmt, ...) Record(QL_ORD_##name, #name, fallback, fmt, __VA_ARGS__)

int F_ComInit(int port) { return static_cast<int>(REC(ComInit, 1, "%d", port)); }
int F_ComValid(int port) { return static_cast<int>(REC(ComValid, 0, "%d", port)); }
uint16_t F_ComGetVersion() { return static_cast<uint16_t>(REC(ComGetVersion, 0x0101, "%s", "")); }
uint8_t F_ComGetSetConfigEx(int port, ComConfigRecord* r, int64_t extra) {
  long long answer = REC(ComGetSetConfigEx, 1, "%d,%04x,%d,%lld", port, r ? r->flags : 0, r ? r->transportType : -1,
                         static_cast<long long>(extra));
  // Written after the call is logged, so the log shows the type as it came in. An answer of 0, a
  // refusal, leaves the record untouched.
  if (r && (r->flags & QL_CFG_QUERY_TYPE) && answer) r->transportType = static_cast<uint8_t>(Answer(1000, 21));
  return static_cast<uint8_t>(answer);
}
int F_ComReadEx(int port, void*, int length) { return static_cast<int>(REC(ComReadEx, 0, "%d,%d", port, length)); }
int F_ComSetState(int port, int baud, uint8_t data, uint8_t stop, int parity, int flow) {
  return static_cast<int>(REC(ComSetState, 1, "%d,%d,%d,%d,%c,%d", port, baud, data, stop, parity, flow));
}
int F_RS_UserBreak() { return static_cast<int>(REC(RS_UserBreak, 0, "%s", "")); }
int F_RS_SetTimeZone(int zone) { return static_cast<int>(REC(RS_SetTimeZone, 7, "%d", zone)); }
int F_GetPortsInUse() { return static_cast<int>(REC(GetPortsInUse, 0, "%s", "")); }
uint8_t F_ComAcceptClient(int port, int64_t value) {
  return static_cast<uint8_t>(REC(ComAcceptClient, 255, "%d,%lld", port, static_cast<long long>(value)));
}
int F_RS_TAPIGetDeviceName(int port, int index, char*, int*) {
  return static_cast<int>(REC(RS_TAPIGetDeviceName, 3, "%d,%d", port, index));
}
// The fallback is wider than a byte, so a caller that keeps only the low byte shows it by
// answering 0x34.
int F_RS_TAPIGetDialString(int port, const char*, char*, int) {
  return static_cast<int>(REC(RS_TAPIGetDialString, 0x1234, "%d", port));
}
int F_RS_GuardNetworkStatus(int port, int r) { return static_cast<int>(REC(RS_GuardNetworkStatus, 1, "%d,%d", port, r)); }
int F_RS_ReportPlug(int a, int b) { return static_cast<int>(REC(RS_ReportPlug, 0, "%d,%d", a, b)); }
int F_ComPortPresentEx(int port, int type, int, int) {
  return static_cast<int>(REC(ComPortPresentEx, 1, "%d,%d", port, type));
}
int F__ProtStatus(int port, uint16_t a, uint16_t b) { return static_cast<int>(REC(_ProtStatus, 5, "%d,%d,%d", port, a, b)); }
uint16_t F_Do_CRC(uint16_t crc, uint8_t byte) { return static_cast<uint16_t>(REC(Do_CRC, 0, "%d,%d", crc, byte)); }
uint8_t F_ComGetInfo(int port, ComInfoRecord* r) {
  return static_cast<uint8_t>(REC(ComGetInfo, 1, "%d,%u", port, r ? r->code : 0u));
}
int64_t F_ComShareableHandle(int64_t h, int type) {
  return REC(ComShareableHandle, 99, "%lld,%d", static_cast<long long>(h), type);
}

// The static_cast compiles only if the fake's signature matches the declared export, so a changed
// declaration breaks the build instead of the call.
#define ENTRY(name) \
  case QL_ORD_##name: return reinterpret_cast<void*>(static_cast<decltype(&::name)>(&F_##name));

}  // namespace

extern "C" __attribute__((visibility("default"))) void* QlEntry(unsigned ordinal) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_missing.count(ordinal)) return nullptr;
  }
  switch (ordinal) {
    ENTRY(ComInit)
    ENTRY(ComValid)
    ENTRY(ComGetVersion)
    ENTRY(ComGetSetConfigEx)
    ENTRY(ComReadEx)
    ENTRY(ComSetState)
    ENTRY(RS_UserBreak)
    ENTRY(RS_SetTimeZone)
    ENTRY(GetPortsInUse)
    ENTRY(ComAcceptClient)
    ENTRY(RS_TAPIGetDeviceName)
    ENTRY(RS_TAPIGetDialString)
    ENTRY(RS_GuardNetworkStatus)
    ENTRY(RS_ReportPlug)
    ENTRY(ComPortPresentEx)
    ENTRY(_ProtStatus)
    ENTRY(Do_CRC)
    ENTRY(ComGetInfo)
    ENTRY(ComShareableHandle)
    default: return nullptr;
  }
}

// The test's side: take the record, set answers, leave entries out (before the load).
extern "C" __attribute__((visibility("default"))) void FakeTakeLog(char* out, int size) {
  // Copy and clear share one lock, so no call is lost between them. The buffer must hold the whole
  // log and its end zero, since the clear drops whatever did not fit.
  std::lock_guard<std::mutex> g(g_lock);
  std::snprintf(out, static_cast<size_t>(size), "%s", g_log.c_str());
  g_log.clear();
}
extern "C" __attribute__((visibility("default"))) void FakeSetAnswer(unsigned ordinal, long long value) {
  std::lock_guard<std::mutex> g(g_lock);
  g_answers[ordinal] = value;
}
extern "C" __attribute__((visibility("default"))) void FakeSetMissing(unsigned ordinal) {
  std::lock_guard<std::mutex> g(g_lock);
  g_missing.insert(ordinal);
}
