// Fuzz target: the container type test and the size-table reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "platform/file.h"
#include "translator/core/binary_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::SpanFile s(data, size);
  unsigned version = 0;
  if (norv::ClassifyStream(s, &version) != norv::kNorvFileContainer) return 0;
  norv::ContainerIndex index;
  if (!index.Read(s, version)) return 0;
  uint64_t start;
  uint32_t stored;
  for (int32_t n : {1, 2, index.count() / 2, index.count()}) {
    if (index.Locate(s, n, &start, &stored) && (start > size || stored > size - start)) __builtin_trap();
  }
  return 0;
}
