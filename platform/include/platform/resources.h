// String resources: user-visible texts loaded by numeric id. Each module registers its own
// table at start-up (a static StringTableRegistrar); ids are unique across the program.
#pragma once
#include <cstddef>

#include "platform/text.h"

namespace platform {

struct StringResource {
  int id;
  const char* text;  // UTF-8
};

void RegisterStringTable(const StringResource* table, size_t count);
// The text of a resource; empty when no table has the id.
CString LoadResString(int id);
bool HasResString(int id);

struct StringTableRegistrar {
  StringTableRegistrar(const StringResource* table, size_t count) { RegisterStringTable(table, count); }
};

}  // namespace platform
