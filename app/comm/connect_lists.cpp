#include "comm/connect_lists.h"


#include "platform/file.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/text_file.h"

namespace comm {

std::vector<std::u16string> ReadConnectList(const std::filesystem::path& file, size_t limit) {
  std::vector<std::u16string> out;
  for (std::string& line : platform::ReadTextLines(file, nullptr, limit, platform::LongLine::Skip)) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(platform::FromCp1252(line));
  }
  return out;
}

bool WriteConnectList(const std::filesystem::path& file, const std::u16string& first,
                      const std::vector<std::u16string>& entries) {
  std::string text;
  auto add = [&](const std::u16string& e) { text += platform::ToCp1252(e) + "\r\n"; };
  if (!first.empty()) add(first);
  for (const auto& e : entries)
    if (e != first && !e.empty()) add(e);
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
  return platform::CommonDataFolder() / platform::ToUtf8(name);
}

}  // namespace comm
