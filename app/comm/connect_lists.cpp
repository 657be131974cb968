/*
 * Converts the dialogs' remembered entries between UTF-16 in memory and Windows-1252 lines on
 * disk. The writer puts the latest entry first, so the cap in both directions cuts from the oldest
 * end.
 */
#include "comm/connect_lists.h"


#include "platform/file.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/text_file.h"

namespace comm {

std::vector<std::u16string> ReadConnectList(const std::filesystem::path& file, size_t limit) {
  std::vector<std::u16string> out;
  const platform::TextFile text = platform::ReadTextFile(file);
  // Past the bound the rest of the file is only scanned, never converted or kept.
  platform::ForEachLine(text.text, [&](std::string_view line) {
    if (out.size() == kConnectListMaxEntries) return;
    if (line.size() > limit) return;  // no entry a dialog wrote: skipped, not split
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line of carriage returns alone is empty by now and adds no entry.
    if (!line.empty()) out.push_back(platform::FromCp1252(line));
  });
  return out;
}

bool WriteConnectList(const std::filesystem::path& file, const std::u16string& first,
                      const std::vector<std::u16string>& entries) {
  std::string text;
  size_t written = 0;
  auto add = [&](const std::u16string& e) {
    text += platform::ToCp1252(e) + "\r\n";
    ++written;
  };
  if (!first.empty()) add(first);
  for (const auto& e : entries) {
    // The count includes first: a new entry ahead of 500 stored ones keeps 499 of them.
    if (written == kConnectListMaxEntries) break;
    // Only repeats of first are dropped; duplicates among the other entries stay.
    if (e != first && !e.empty()) add(e);
  }
  try {
    platform::AtomicFileWriter w(file);
    w.file().Write(text.data(), text.size());
    w.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::filesystem::path ConnectListPath(const std::u16string& storedName, const char16_t* defaultName) {
  std::u16string name = storedName.empty() ? std::u16string(defaultName) : storedName;
  // An absolute stored name replaces the folder, as the path operator / defines.
  return platform::CommonDataFolder() / platform::ToUtf8(name);
}

}  // namespace comm
