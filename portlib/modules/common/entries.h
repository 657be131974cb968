// Common entry implementations live in namespace qlmod::e under the names of the exports;
// QL_ENTRY_CASE maps an ordinal to one of them and checks at compile time that its
// signature is the export's.
#pragma once
#include "module_core.h"

#define QL_ENTRY_CASE(name) \
  case QL_ORD_##name:       \
    return reinterpret_cast<void*>(static_cast<decltype(&::name)>(&name));

namespace qlmod::e {
// Entries that other entries (and the modules' own) build on.
int ComGetFlow(int port);
int ComOpen(int port, const char* device, int baudRate, int reserved, uint16_t flags);
int ComModemState(int port);
int ComDTROn(int port);
int ComDTROff(int port);
int ComBufClear(int port, int which);
int TriggerAdd(int port, const char* text, int id);
int TriggerDel(int port, const char* text, int id);

void* PortEntry(unsigned ordinal);
void* MiscEntry(unsigned ordinal);
}  // namespace qlmod::e
