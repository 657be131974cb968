// Exports routed by a rule of their own: to every module, to one kind of module, by a
// transport type, or answered for port 255 before any module.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>

#include "exports_common.h"

using quenlink::CallEntry;
using quenlink::kIsdnSlot;
using quenlink::kSerialSlot;
using quenlink::kSlotCount;
using quenlink::kTcpSlot;
using quenlink::ModuleEntryTable;
using quenlink::ModuleSlot;
using quenlink::Router;

namespace {

// Holds the order in which calls meant for all modules visit them: serial, ISDN, then TCP/IP. The
// helpers below walk this list, skip slots with no module, and either keep the TCP/IP answer, OR
// the answers together or, in GetPortsInUse, add them up. The order decides when each module sees
// the call, not the combined result, because OR and addition do not depend on it and the TCP/IP
// answer is picked by slot. A new slot must be added here to be reached by these calls.
constexpr ModuleSlot kEveryModuleOrder[] = {kSerialSlot, kIsdnSlot, kTcpSlot};

// Initialises first because the module tables are empty until then. The result is null when that
// slot's module did not load, and no other module is put in its place; callers that need a special
// answer for that case test for null themselves.
const ModuleEntryTable* Ready(ModuleSlot slot) {
  auto& r = Router();
  r.EnsureInitialised();
  return r.Module(slot);
}

// Calls every loaded module with the same arguments; answers the TCP/IP module's result, or 0.
template <unsigned Ordinal, typename Fn, typename... A>
int CallEveryAnswerTcp(A... args) {
  // Must come before the loop: without it a first call would find no modules and the setting would
  // reach none of them.
  Router().EnsureInitialised();
  int result = 0;
  // A module loaded later would not receive the setting, but modules are loaded together during
  // initialisation, so one pass covers those present.
  for (ModuleSlot slot : kEveryModuleOrder) {
    const ModuleEntryTable* t = Router().Module(slot);
    if (!t) continue;
    int r = CallEntry<Ordinal, Fn>(t, args...);
    // The serial and ISDN answers are dropped. If they return 1 and TCP/IP returns 0, the caller
    // gets 0; without a TCP/IP module the answer is 0 even though the others were called.
    if (slot == kTcpSlot) result = r;
  }
  return result;
}

// Combines the low 8 bits of every loaded module's answer with OR, so the result lies between 0
// and 255. Answers of 1, 0 and 4 give 5, while an answer of 0x100 adds nothing. With no module
// loaded the result is 0.
template <unsigned Ordinal, typename Fn>
int CallEveryOr() {
  Router().EnsureInitialised();
  uint8_t result = 0;
  for (ModuleSlot slot : kEveryModuleOrder)
    if (const ModuleEntryTable* t = Router().Module(slot)) result |= static_cast<uint8_t>(CallEntry<Ordinal, Fn>(t));
  return result;
}

// A duplicate of a TCP socket for another user in this process; -1 when the handle is not
// an open stream socket.
int64_t DuplicateSocket(int64_t handle) {
  // The range check comes before the narrowing cast: 4294967299 would otherwise become descriptor
  // 3 and duplicate an unrelated file.
  if (handle < 0 || handle > INT_MAX) return -1;
  int fd = static_cast<int>(handle);
  int type = 0;
  socklen_t len = sizeof type;
  // getsockopt fails for a closed descriptor and for one that is not a socket, and the type test
  // then turns away datagram sockets.
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return -1;
  // Takes the lowest free descriptor and marks it close-on-exec, so a program started by this
  // process does not inherit it. Both descriptors refer to the same connection but each must be
  // closed on its own; the caller owns the new one.
  int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  return dup < 0 ? -1 : dup;
}

}  // namespace

// To every loaded module.
extern "C" int RS_DisableUserBreak(void) { return CallEveryAnswerTcp<QL_ORD_RS_DisableUserBreak, decltype(&RS_DisableUserBreak)>(); }
extern "C" int RS_EnableUserBreak(void) { return CallEveryAnswerTcp<QL_ORD_RS_EnableUserBreak, decltype(&RS_EnableUserBreak)>(); }
extern "C" int RS_UserBreakPressed(void) { return CallEveryAnswerTcp<QL_ORD_RS_UserBreakPressed, decltype(&RS_UserBreakPressed)>(); }
extern "C" int RS_UserBreakOption(int option) {
  return CallEveryAnswerTcp<QL_ORD_RS_UserBreakOption, decltype(&RS_UserBreakOption)>(option);
}
extern "C" int RS_SetYieldState(int state) {
  return CallEveryAnswerTcp<QL_ORD_RS_SetYieldState, decltype(&RS_SetYieldState)>(state);
}
extern "C" int RS_SetTimeZone(int secondsEast) {
  return CallEveryAnswerTcp<QL_ORD_RS_SetTimeZone, decltype(&RS_SetTimeZone)>(secondsEast);
}
extern "C" int ComSetCOMName(const char* deviceTemplate) {
  return CallEveryAnswerTcp<QL_ORD_ComSetCOMName, decltype(&ComSetCOMName)>(deviceTemplate);
}
extern "C" int RS_UserBreak(void) { return CallEveryOr<QL_ORD_RS_UserBreak, decltype(&RS_UserBreak)>(); }
extern "C" int RS_GetYieldState(void) { return CallEveryOr<QL_ORD_RS_GetYieldState, decltype(&RS_GetYieldState)>(); }

// Asks without starting the library, so a mere count never loads modules. The per-module counts
// are added as unsigned values, where overflow wraps instead of being undefined; counts of 2, 0
// and 3 give 5.
extern "C" int GetPortsInUse(void) {
  // Before initialisation no module is loaded, so nothing is in use.
  if (!Router().Initialised()) return 0;
  uint32_t sum = 0;
  for (ModuleSlot slot : kEveryModuleOrder)
    if (const ModuleEntryTable* t = Router().Module(slot))
      sum += static_cast<uint32_t>(CallEntry<QL_ORD_GetPortsInUse, decltype(&GetPortsInUse)>(t));
  return static_cast<int>(sum);
}

// Serial module only.
extern "C" int RS_TAPIGetDeviceName(int port, int index, char* name, int* nameLength) {
  return CallEntry<QL_ORD_RS_TAPIGetDeviceName, decltype(&RS_TAPIGetDeviceName)>(Ready(kSerialSlot), port & 0xFF,
                                                                                index, name, nameLength);
}
extern "C" int RS_TAPIGetDeviceInfo(int port, int index, char* device, int deviceSize) {
  return CallEntry<QL_ORD_RS_TAPIGetDeviceInfo, decltype(&RS_TAPIGetDeviceInfo)>(Ready(kSerialSlot), port & 0xFF,
                                                                                index, device, deviceSize);
}
extern "C" int RS_TAPIGetSetConfig(int port, int index, ComConfigRecord* record) {
  return CallEntry<QL_ORD_RS_TAPIGetSetConfig, decltype(&RS_TAPIGetSetConfig)>(Ready(kSerialSlot), port & 0xFF,
                                                                              index, record);
}
// Only the low byte of the module's answer is returned, so -1 reaches the caller as 255 and a
// negative result is never seen.
extern "C" int RS_TAPIGetDialString(int port, const char* number, char* dialString, int dialStringSize) {
  int r = CallEntry<QL_ORD_RS_TAPIGetDialString, decltype(&RS_TAPIGetDialString)>(Ready(kSerialSlot), port & 0xFF,
                                                                                 number, dialString, dialStringSize);
  return r & 0xFF;
}

// TCP/IP module only.
extern "C" int RS_GuardNetworkStatus(int port, int reserved) {
  const ModuleEntryTable* tcp = Ready(kTcpSlot);
  // Without a TCP/IP module the answer is -1, and the port's own route is not consulted.
  if (!tcp) return -1;
  return CallEntry<QL_ORD_RS_GuardNetworkStatus, decltype(&RS_GuardNetworkStatus)>(tcp, port, reserved);
}

extern "C" uint8_t ComAcceptClient(int listeningPort, int64_t timeoutMs) {
  const ModuleEntryTable* tcp = Ready(kTcpSlot);
  // 255 stands for no accepted client, so a missing TCP/IP module looks the same to the caller as
  // an accept that produced nothing.
  if (!tcp) return 255;
  uint8_t accepted =
      CallEntry<QL_ORD_ComAcceptClient, decltype(&ComAcceptClient)>(tcp, listeningPort & 0xFF, timeoutMs);
  // The accepted port may still be routed to another module from start-up. If a listener on port 4
  // yields port 12, route 12 is pointed at TCP/IP here, so that later reads and writes on 12 reach
  // the module that holds the connection. Route 255 is left alone.
  if (accepted != 255) Router().SetRouteTable(accepted, tcp);
  return accepted;
}

// Serial module, then TCP/IP module.
extern "C" int RS_ReportPlug(int port, int reserved) {
  const ModuleEntryTable* serial = Ready(kSerialSlot);
  // A plain lookup is enough, since Ready has just initialised the router.
  const ModuleEntryTable* tcp = Router().Module(kTcpSlot);
  int result = -1;
  if (serial) result = CallEntry<QL_ORD_RS_ReportPlug, decltype(&RS_ReportPlug)>(serial, port, reserved);
  // Runs second so that its answer replaces the serial one: serial 1 and TCP/IP 0 give 0. The
  // result stays -1 only if neither module is loaded or the last one called answered -1.
  if (tcp) result = CallEntry<QL_ORD_RS_ReportPlug, decltype(&RS_ReportPlug)>(tcp, port, reserved);
  return result;
}

// By a transport type argument.
extern "C" int ComPortPresentEx(int port, int transportType, int flags, int reserved) {
  // The type argument alone picks the module; the port's present route is ignored. Types outside
  // the ISDN and TCP/IP values fall to the serial module.
  ModuleSlot slot = transportType == QL_TYPE_ISDN ? kIsdnSlot
                    : (transportType >= QL_TYPE_TCP_SERVER && transportType <= QL_TYPE_TCP_SOCKET) ? kTcpSlot
                                                                                                 : kSerialSlot;
  return CallEntry<QL_ORD_ComPortPresentEx, decltype(&ComPortPresentEx)>(Ready(slot), port & 0xFF, transportType,
                                                                        flags, reserved);
}

extern "C" uint16_t ComGetVersionEx(uint8_t transportType) {
  // Stays null for a type that matches none of the branches, in which case no module is chosen and
  // the router is not initialised here.
  const ModuleEntryTable* t = nullptr;
  if (transportType == 0 || transportType == 1) t = Ready(kSerialSlot);
  else if (transportType == QL_TYPE_ISDN) t = Ready(kIsdnSlot);
  else if (transportType >= QL_TYPE_TCP_SERVER && transportType <= QL_TYPE_TCP_SOCKET) t = Ready(kTcpSlot);
  // Uses the ordinal of ComGetVersion, as modules are asked through that entry and not through one
  // of their own for the Ex call.
  return CallEntry<QL_ORD_ComGetVersion, decltype(&ComGetVersion)>(t);
}

// Answered for port 255 before any module.
extern "C" int _CancelProtocol(int port, int timeoutMs) {
  // Tested before initialisation, so the answer needs no module. Masking makes -1 count as 255
  // too.
  if ((port & 0xFF) == QL_PORT_LOCAL) return 1;
  auto& r = Router();
  r.EnsureInitialised();
  return CallEntry<QL_ORD__CancelProtocol, decltype(&_CancelProtocol)>(r.Route(port), port & 0xFF, timeoutMs);
}
extern "C" int _ProtStatus(int port, uint16_t what, uint16_t reserved) {
  if ((port & 0xFF) == QL_PORT_LOCAL) return -1;
  auto& r = Router();
  r.EnsureInitialised();
  return CallEntry<QL_ORD__ProtStatus, decltype(&_ProtStatus)>(r.Route(port), port & 0xFF, what, reserved);
}
extern "C" int ComSetDataStopParity(int port, uint8_t dataBits, uint8_t stopBits, int parity) {
  // Answers 0 without touching a module. For other ports the number goes on as received, while
  // ComGetDataStopParity passes only its low 8 bits.
  if ((port & 0xFF) == QL_PORT_LOCAL) return 0;
  auto& r = Router();
  r.EnsureInitialised();
  return CallEntry<QL_ORD_ComSetDataStopParity, decltype(&ComSetDataStopParity)>(r.Route(port), port, dataBits,
                                                                                stopBits, parity);
}
extern "C" int ComGetDataStopParity(int port, uint8_t* dataBits, uint8_t* stopBits, char* parity) {
  // Returns before the three output pointers are used, so the caller's variables keep their old
  // values.
  if ((port & 0xFF) == QL_PORT_LOCAL) return 0;
  auto& r = Router();
  r.EnsureInitialised();
  return CallEntry<QL_ORD_ComGetDataStopParity, decltype(&ComGetDataStopParity)>(r.Route(port), port & 0xFF,
                                                                                dataBits, stopBits, parity);
}

// Port configuration and run-time re-routing.
extern "C" uint8_t ComGetSetConfigEx(int port, ComConfigRecord* record, int64_t extra) {
  using ConfigFn = decltype(&ComGetSetConfigEx);
  auto& r = Router();
  if (!r.EnsureInitialised()) return 0;
  // From here on the port is between 0 and 255, so the routes read and changed below belong to the
  // same port the module is told about.
  port &= 0xFF;
  if (port == QL_PORT_LOCAL || !record) return 0;

  // A guarded request never moves a port, and since it is tested first, this holds even when the
  // set-type flag is also present.
  if (record->flags & QL_CFG_GUARDED) {
    const ModuleEntryTable* chosen = r.DefaultModule();
    uint8_t type = record->transportType;
    const ModuleEntryTable* wanted = nullptr;
    bool known = true;
    if (type <= 2) wanted = r.Module(kSerialSlot);
    else if (type == QL_TYPE_ISDN) wanted = r.Module(kIsdnSlot);
    else if (type >= QL_TYPE_TCP_SERVER && type <= QL_TYPE_TCP_SOCKET) wanted = r.Module(kTcpSlot);
    else known = false;
    // An unknown type, or one whose module is not loaded, keeps the default module, the same
    // fallback SetPortRoute uses.
    if (known && wanted) chosen = wanted;
    // The call goes through only if the port is already served by the chosen module. A serial
    // request for a port routed to TCP/IP returns 0 here, with both modules loaded, and no module
    // sees the record.
    if (chosen != r.Route(port)) return 0;
    return CallEntry<QL_ORD_ComGetSetConfigEx, ConfigFn>(chosen, port, record, extra);
  }

  if (record->flags & QL_CFG_SET_TYPE) {
    // An open port must stay with the module that holds it, so the current module is asked first.
    // If it is in use, the route is kept and the record goes to that module by the last line.
    bool inUse = CallEntry<QL_ORD_ComValid, decltype(&ComValid)>(r.Route(port), port) != 0;
    if (!inUse) {
      // Has to be read before the route changes, because the type is worked out from the module
      // the port is routed to now.
      uint8_t oldType = r.GetPortTransportType(port);
      r.SetPortRoute(port, record->transportType);
      // The route is looked up again, since SetPortRoute has just replaced it and the new module
      // must receive the record.
      uint8_t result = CallEntry<QL_ORD_ComGetSetConfigEx, ConfigFn>(r.Route(port), port, record, extra);
      if (result) return result;
      // The new module refused, so the port goes back to its former type and later calls reach the
      // module that served it before.
      r.SetPortRoute(port, oldType);
      return 0;
    }
  }
  return CallEntry<QL_ORD_ComGetSetConfigEx, ConfigFn>(r.Route(port), port, record, extra);
}

// Passes 0 as the extra argument and reduces the byte result to 0 or 1, so a module answer of 7
// becomes 1.
extern "C" int ComGetSetConfig(int port, ComConfigRecord* record) {
  return ComGetSetConfigEx(port, record, 0) != 0 ? 1 : 0;
}

extern "C" uint8_t ComGetInfo(int port, ComInfoRecord* record) {
  auto& r = Router();
  r.EnsureInitialised();
  if ((port & 0xFF) == QL_PORT_LOCAL) {
    // The local port supports just one request code; any other code or a null record gives 0 and
    // leaves the record as it was.
    if (!record || record->code != QL_INFO_DUPLICATE_SOCKET) return 0;
    // The value field carries the handle in and the duplicate out. The return is 1 even if
    // duplication fails, so the caller must look for -1 in the field.
    record->value = DuplicateSocket(record->value);
    return 1;
  }
  return CallEntry<QL_ORD_ComGetInfo, decltype(&ComGetInfo)>(r.Route(port), port & 0xFF, record);
}

extern "C" int64_t ComShareableHandle(int64_t handle, int type) {
  auto& r = Router();
  r.EnsureInitialised();
  // Type 1 is handled by the library itself and works with no module loaded.
  if (type == 1) return DuplicateSocket(handle);
  // Other types have no port to route by, so modules are tried in turn: serial, then TCP/IP, then
  // the default, which at that point can only be ISDN. With none loaded the answer is -1.
  const ModuleEntryTable* t = r.Module(kSerialSlot);
  if (!t) t = r.Module(kTcpSlot);
  if (!t) t = r.DefaultModule();
  if (!t) return -1;
  return CallEntry<QL_ORD_ComShareableHandle, decltype(&ComShareableHandle)>(t, handle, type);
}
