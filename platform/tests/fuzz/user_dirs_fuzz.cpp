// Arbitrary text as the desktop's user-dirs.dirs: reading the documents folder from it must end
// with an absolute path or none, whatever the quotes, backslashes and line ends say.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/folders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR"}) {
    const std::filesystem::path found = platform::UserDirInText(text, name);
    if (!found.empty() && !found.is_absolute()) std::abort();
  }
  return 0;
}
