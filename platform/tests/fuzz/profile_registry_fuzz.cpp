// The profile file as it may be found on disk: read, changed and read again. Whatever the
// bytes, no exception leaves the registry, a value written is read back, and every line the
// registry could not read is still in the file after the write.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fixtures.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/text_file.h"

using platform::Hive;
using platform::Registry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fixtures::ScratchHome();
  const std::string path = Registry::FilePath();
  platform::WriteFileAtomically(path, data, size);
  const std::string key = "Software\\Trevik\\Corvane\\Fuzz";
  Registry::GetString(Hive::CurrentUser, key, "Name");
  Registry::SubKeys(Hive::CurrentUser, "Software");
  Registry::ValueNames(Hive::CurrentUser, key);
  if (!Registry::SetDword(Hive::CurrentUser, key, "Count", 42)) std::abort();
  if (Registry::GetDword(Hive::CurrentUser, key, "Count") != 42u) std::abort();
  // Lines that are neither a key, a value nor blank are kept verbatim.
  const platform::TextFile after = platform::ReadTextFile(path);
  if (!after.ok()) std::abort();
  platform::ForEachLine(std::string_view(reinterpret_cast<const char*>(data), size), [&](std::string_view line) {
    if (line.empty() || line.front() == '[' || line.front() == '"' || line.front() == '@') return;
    if (line == "Corvane Registry 1") return;
    if (after.text.find(line) == std::string::npos) std::abort();
  });
  return 0;
}
