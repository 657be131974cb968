#pragma once
// What the translation tests share: a path as the program's text, and a section buffer filled
// by hand, with blocks of the test's own where the library would put them.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/text.h"
#include "translator/api/norv_translator.h"

namespace translate_test {

inline CString P(const std::filesystem::path& p) { return platform::FromUtf8(p.string()); }

struct HandSection {
  std::vector<uint8_t> b = std::vector<uint8_t>(NORV_SECTION_EX_SIZE, 0);
  void U32(size_t off, uint32_t v) { std::memcpy(&b[off], &v, 4); }
  void I32(size_t off, int32_t v) { std::memcpy(&b[off], &v, 4); }
  void Ptr(size_t off, const void* p) { std::memcpy(&b[off], &p, sizeof p); }
};

}  // namespace translate_test
