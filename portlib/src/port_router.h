// Which transport module serves which port: the module slots, the per-port route table and
// the lazy initialisation that loads the modules and reads QUENLINK.INI.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "quenlink/ql_module.h"

namespace quenlink {

// The entry points of one loaded module, indexed by ordinal (index 0 unused).
struct ModuleEntryTable {
  std::array<void*, QL_MAX_ORDINAL + 1> entries{};
  void* Entry(unsigned ordinal) const { return ordinal <= QL_MAX_ORDINAL ? entries[ordinal] : nullptr; }
};

enum ModuleSlot : int { kSerialSlot = 0, kIsdnSlot = 1, kTcpSlot = 2, kSlotCount = 3 };

// File names of the modules, in load order.
extern const char* const kModuleFileNames[kSlotCount];
inline constexpr const char* kIniFileName = "QUENLINK.INI";

// Fills a table from a module's QlEntry; null without a handle or without QlEntry.
std::unique_ptr<ModuleEntryTable> LoadModuleEntries(void* moduleHandle);

// The routing rule: the slot a transport type selects.
ModuleSlot SlotOfType(uint8_t transportType);

class PortRouter {
 public:
  static PortRouter& Instance();

  // Loads the modules and reads the routes once; true when at least one module is loaded.
  // Without a module nothing stays loaded and a later call tries again.
  bool EnsureInitialised() {
    if (initialised_.load(std::memory_order_acquire)) return true;
    return InitialiseSlow();
  }
  bool Initialised() const { return initialised_.load(std::memory_order_acquire); }

  const ModuleEntryTable* Route(unsigned port) const {
    return routes_[port & 0xFF].load(std::memory_order_acquire);
  }
  void SetRouteTable(unsigned port, const ModuleEntryTable* table) {
    routes_[port & 0xFF].store(table, std::memory_order_release);
  }
  const ModuleEntryTable* Module(ModuleSlot slot) const { return tables_[slot].get(); }
  const ModuleEntryTable* DefaultModule() const { return defaultModule_; }

  // Sets one route by the routing rule (an absent module falls back to the default module).
  void SetPortRoute(unsigned port, uint8_t transportType);
  // The transport type now serving the port.
  uint8_t GetPortTransportType(unsigned port);

  // Frees the modules and empties every table (library unload).
  void UnloadModules();

  // The folder modules are loaded from, with a trailing slash; empty when unknown.
  const std::string& OwnFolder() const { return ownFolder_; }

 private:
  PortRouter() = default;
  bool InitialiseSlow();
  bool GetOwnFolder();

  std::mutex lock_;
  std::atomic<bool> initialised_{false};
  bool warned_ = false;
  std::string ownFolder_;
  std::array<void*, kSlotCount> handles_{};
  std::array<std::unique_ptr<ModuleEntryTable>, kSlotCount> tables_;
  const ModuleEntryTable* defaultModule_ = nullptr;
  std::array<std::atomic<const ModuleEntryTable*>, 256> routes_{};
};

// Calls the entry of an ordinal with the signature of the export of that ordinal; an absent
// table or entry answers the result type's zero.
template <typename Fn>
struct EntryResult;
template <typename R, typename... P>
struct EntryResult<R (*)(P...)> {
  using type = R;
};

template <unsigned Ordinal, typename Fn, typename... A>
inline typename EntryResult<Fn>::type CallEntry(const ModuleEntryTable* table, A... args) {
  using R = typename EntryResult<Fn>::type;
  auto fn = table ? reinterpret_cast<Fn>(table->Entry(Ordinal)) : nullptr;
  if (!fn) {
    if constexpr (std::is_void_v<R>) return;
    else return R{};
  }
  return fn(args...);
}

}  // namespace quenlink
