#include "port_router.h"

#include <dlfcn.h>

#include <cstdio>
#include <new>

#include "platform/dynload.h"
#include "platform/profile.h"

namespace quenlink {

const char* const kModuleFileNames[kSlotCount] = {"qlrs232.so", "qlisdn.so", "qltcpip.so"};

namespace {

// The message of a library with nothing to route to. It goes to standard error only: the
// library never shows a window of its own and never ends its host.
void WarnNoModule(const std::string& folder) {
  std::fprintf(stderr,
               "WARNING - Quenlink Suite DLL: No Quenlink Keys found (e.g. qlrs232.dll, etc.). Need at least one !\n"
               "  (looked for qlrs232.so, qlisdn.so and qltcpip.so in %s; every port call fails)\n",
               folder.empty() ? "the library search path" : folder.c_str());
}

using ValidFn = decltype(&ComValid);
using VersionFn = decltype(&ComGetVersion);
using ConfigFn = decltype(&ComGetSetConfigEx);

}  // namespace

ModuleSlot SlotOfType(uint8_t transportType) {
  if (transportType == QL_TYPE_ISDN) return kIsdnSlot;
  if (transportType >= QL_TYPE_TCP_SERVER && transportType <= QL_TYPE_TCP_SOCKET) return kTcpSlot;
  return kSerialSlot;
}

std::unique_ptr<ModuleEntryTable> LoadModuleEntries(void* moduleHandle) {
  if (!moduleHandle) return nullptr;
  auto entry = reinterpret_cast<QlEntryFunction>(::dlsym(moduleHandle, QL_ENTRY_NAME));
  if (!entry) return nullptr;
  auto table = std::make_unique<ModuleEntryTable>();
  for (unsigned ord = 1; ord <= QL_MAX_ORDINAL; ++ord) table->entries[ord] = entry(ord);
  if (auto valid = reinterpret_cast<ValidFn>(table->Entry(QL_ORD_ComValid))) valid(0);
  return table;
}

PortRouter& PortRouter::Instance() {
  // Never destroyed, so exports may still be called while the process ends; it lives in the
  // library's own storage, and what it holds on the heap is freed when the modules unload.
  alignas(PortRouter) static unsigned char storage[sizeof(PortRouter)];
  static PortRouter* router = new (storage) PortRouter();
  return *router;
}

bool PortRouter::GetOwnFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&LoadModuleEntries), &info) && info.dli_fname && info.dli_fname[0]) {
    ownFolder_ = platform::ModuleFolderOf(reinterpret_cast<const void*>(&LoadModuleEntries)).string();
    if (!ownFolder_.empty() && ownFolder_.back() != '/') ownFolder_ += '/';
    return true;
  }
  ownFolder_.clear();
  return false;
}

bool PortRouter::InitialiseSlow() {
  std::lock_guard<std::mutex> guard(lock_);
  if (initialised_.load(std::memory_order_acquire)) return true;

  GetOwnFolder();
  defaultModule_ = nullptr;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // Without an own folder the platform's search order (RUNPATH of this library) applies.
    std::string path = ownFolder_ + kModuleFileNames[slot];
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) continue;
    auto table = LoadModuleEntries(handle);
    if (!table) {
      // A shared object without the module entry is not a module.
      ::dlclose(handle);
      continue;
    }
    handles_[slot] = handle;
    tables_[slot] = std::move(table);
    if (!defaultModule_) defaultModule_ = tables_[slot].get();
  }

  if (!defaultModule_) {
    if (!warned_) WarnNoModule(ownFolder_);
    warned_ = true;
    return false;
  }

  const int defaultType = tables_[kSerialSlot] ? QL_TYPE_SERIAL : tables_[kIsdnSlot] ? QL_TYPE_ISDN : QL_TYPE_TCP_SOCKET;
  for (int n = 1; n <= 255; ++n) {
    std::string section = "COM" + std::to_string(n);
    int type = platform::GetPrivateProfileIntA(section.c_str(), "ComType", defaultType, kIniFileName);
    SetPortRoute(n - 1, static_cast<uint8_t>(type & 0xFF));
  }
  SetRouteTable(255, tables_[kSerialSlot] ? tables_[kSerialSlot].get() : defaultModule_);

  for (int slot : {kSerialSlot, kTcpSlot, kIsdnSlot}) {
    if (auto version = reinterpret_cast<VersionFn>(tables_[slot] ? tables_[slot]->Entry(QL_ORD_ComGetVersion) : nullptr))
      version();
  }
  initialised_.store(true, std::memory_order_release);
  return true;
}

void PortRouter::SetPortRoute(unsigned port, uint8_t transportType) {
  const ModuleEntryTable* table = tables_[SlotOfType(transportType)].get();
  SetRouteTable(port, table ? table : defaultModule_);
}

uint8_t PortRouter::GetPortTransportType(unsigned port) {
  EnsureInitialised();
  const ModuleEntryTable* table = Route(port);
  if (!table) return 0;
  if (table == tables_[kIsdnSlot].get()) return QL_TYPE_ISDN;
  if (table == tables_[kTcpSlot].get()) {
    ComConfigRecord query{};
    query.flags = QL_CFG_QUERY_TYPE;
    if (CallEntry<QL_ORD_ComGetSetConfigEx, ConfigFn>(table, static_cast<int>(port & 0xFF), &query, int64_t{0}))
      return query.transportType;
    return QL_TYPE_TCP_SERVER;
  }
  return 0;
}

void PortRouter::UnloadModules() {
  std::lock_guard<std::mutex> guard(lock_);
  initialised_.store(false, std::memory_order_release);
  for (auto& r : routes_) r.store(nullptr, std::memory_order_release);
  defaultModule_ = nullptr;
  for (int slot : {kIsdnSlot, kTcpSlot, kSerialSlot}) {
    if (handles_[slot]) ::dlclose(handles_[slot]);
    handles_[slot] = nullptr;
    tables_[slot].reset();
  }
  ownFolder_.clear();
  ownFolder_.shrink_to_fit();
}

namespace {
// The library's end: the modules close their ports as they unload.
__attribute__((destructor)) void UnloadOnDetach() { PortRouter::Instance().UnloadModules(); }
}  // namespace

}  // namespace quenlink
