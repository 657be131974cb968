/*
 * Keeps one map from string id to UTF-8 text, which RegisterStringTable fills and the two lookups
 * read under the same mutex.
 */
#include "platform/resources.h"

#include <mutex>
#include <unordered_map>

namespace platform {

namespace {
struct Table {
  std::mutex mutex;
  std::unordered_map<int, const char*> texts;
};
Table& Strings() {
  static Table t;
  return t;
}
}  // namespace

void RegisterStringTable(const StringResource* table, size_t count) {
  auto& t = Strings();
  std::lock_guard lock(t.mutex);
  // An id registered again takes the later text. Only the pointer is stored, so the table's texts
  // must outlive every lookup.
  for (size_t i = 0; i < count; ++i) t.texts[table[i].id] = table[i].text;
}

CString LoadResString(int id) {
  auto& t = Strings();
  std::lock_guard lock(t.mutex);
  auto it = t.texts.find(id);
  return it == t.texts.end() ? CString() : FromUtf8(it->second);
}

bool HasResString(int id) {
  auto& t = Strings();
  std::lock_guard lock(t.mutex);
  return t.texts.count(id) != 0;
}

}  // namespace platform
