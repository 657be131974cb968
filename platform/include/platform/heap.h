// The "process heap" of blocks handed from a library to its caller: zero-filled calloc
// blocks that the caller frees with free() (HeapFree), whatever module allocated them.
#pragma once
#include <cstddef>
#include <cstdlib>

namespace platform {
inline void* HeapAllocZero(size_t n) { return std::calloc(n ? n : 1, 1); }
inline void HeapFree(void* p) { std::free(p); }
}  // namespace platform
