// A container's size table as the translation manager reads it before it asks for records:
// the first byte picks the container version (even: headerless, odd: behind the 12-byte
// header), the rest is the file. The table never holds more sizes than the file has room for.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "comm/translate/translate_core.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned version = data[0] % 2;
  platform::SpanFile file(data + 1, size - 1);
  std::vector<uint32_t> sizes;
  const bool read = translate::ReadRecordTable(file, version, sizes);
  const size_t start = version ? 12 : 0;
  if (read && (size - 1 < start + 4 || sizes.size() > (size - 1 - start - 4) / 4)) std::abort();
  if (!read && !sizes.empty()) std::abort();
  return 0;
}
