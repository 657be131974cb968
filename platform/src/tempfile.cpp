/*
 * Creates an empty file with a unique name in the temp folder and returns its path, or an empty
 * path on failure.
 */
#include "platform/tempfile.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/folders.h"

namespace platform {

std::filesystem::path CreateUniqueTempFile(std::string_view prefix) {
  std::filesystem::path folder = TempFolder();
  std::string name = (folder / (std::string(prefix) + "XXXXXX.tmp")).string();
  // The 4 is the length of ".tmp", the suffix kept after the six replaced characters.
  int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return {};
  ::close(fd);
  return name;
}

}  // namespace platform
