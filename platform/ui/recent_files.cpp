#include "platform/ui/recent_files.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/registry.h"

namespace platform {
namespace {
const char* const kSection = "Recent File List";

QString ToQ(const std::u16string& s) { return QString::fromStdU16String(s); }
}  // namespace

RecentFileList::RecentFileList(int size) : size_(size) {}

void RecentFileList::Add(const QString& path) {
  items_.removeAll(path);
  items_.prepend(path);
  while (items_.size() > size_) items_.removeLast();
  Save();
}

void RecentFileList::Remove(const QString& path) {
  if (items_.removeAll(path)) Save();
}

void RecentFileList::Load() {
  items_.clear();
  for (int i = 1; i <= size_; ++i) {
    std::string entry = "File" + std::to_string(i);
    QString p = ToQ(Profile::GetString(kSection, entry.c_str(), u""));
    if (!p.isEmpty() && !items_.contains(p)) items_ << p;
  }
}

void RecentFileList::Save() const {
  // One write of the profile for the whole list: it is saved on every open.
  RegValueList entries;
  for (int i = 1; i <= size_; ++i) {
    std::optional<RegValue> value;
    if (i <= items_.size()) value = RegValue::String(items_[i - 1].toStdU16String());
    entries.emplace_back("File" + std::to_string(i), std::move(value));
  }
  Profile::WriteValues(kSection, entries);
}

}  // namespace platform
