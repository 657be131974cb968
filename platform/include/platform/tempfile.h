// Unique temporary files, as the original platform's temporary-file-name service made them:
// a new empty file in the user's temporary folder whose name starts with a short prefix.
#pragma once
#include <filesystem>
#include <string_view>

namespace platform {

// Creates a new empty file "<prefix>XXXXXX.tmp" in TempFolder() and returns its path; an
// empty path when no file could be created.
std::filesystem::path CreateUniqueTempFile(std::string_view prefix);

}  // namespace platform
