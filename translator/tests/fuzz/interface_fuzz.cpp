// Fuzz target: the library's C interface over an arbitrary data file: a start call, both header
// records, both section walks, every bulk kind and every value, then the end.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "translator/api/norv_translator.h"

namespace {

// Frees the blocks a section owns, found by the type in its first four bytes. Pointers are copied
// out with memcpy because offsets such as 28 and 1348 are not multiples of 8; a null one is
// harmless to free.
void FreeBlocks(uint8_t* s) {
  uint32_t type;
  std::memcpy(&type, s, 4);
  std::vector<size_t> at;
  if (type == NS_MEASUREMENT)
    for (size_t k = 0; k < 36; ++k) at.push_back(1348 + 8 * k);
  if (type == NS_SOUND_RECORDING || type == NS_VOICE_MESSAGE) at.push_back(28);
  if (type == NS_EVENT) at.push_back(464);
  if (type == NS_FFT || type == NS_FFT_ITEM) at = {44, 52};
  for (size_t off : at) {
    void* p;
    std::memcpy(&p, s + off, sizeof p);
    std::free(p);
  }
  // The buffer is reused, so a stale pointer could be freed twice if the next call wrote nothing.
  std::memset(s, 0, NORV_SECTION_CLEARED_BYTES);
}

// The stride depends on the interface: the second item of kind 1 has its pointer at 488 + 460 =
// 948 in the older form and 2644 + 460 = 3104 in the newer.
void FreeItemBlocks(uint32_t kind, uint8_t* items, unsigned count, bool older) {
  const size_t size = kind == 1 ? (older ? 488 : 2644) : 32;
  const size_t at = kind == 1 ? 460 : 24;
  if (kind != 1 && kind != 4 && kind != 5) return;
  for (unsigned k = 0; k < count; ++k) {
    void* p;
    std::memcpy(&p, items + k * size + at, sizeof p);
    std::free(p);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process id keeps fuzzers running side by side off each other's file.
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("norv-interface-fuzz-" + std::to_string(::getpid()))).string();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  // The last byte picks stored file 1 to 3: a 5 gives 1 + 5 % 3 = 3.
  StartNorvTranslation(path.c_str(), size ? 1 + data[size - 1] % 3 : 1);
  NorvHeaderEx h;
  GetNorvHeaderEx(&h);
  NorvHeader old;
  GetNorvHeader(&old);
  static std::vector<uint8_t> section(NORV_SECTION_EX_SIZE, 0);
  for (int older = 0; older < 2; ++older) {
    for (int guard = 0; guard < 100000; ++guard) {
      const int got = older ? GetNextNorvRecord(section.data(), 0xFFFFFFFFu) : GetNextNorvRecordEx(section.data(), 0xFFFFFFFFu);
      // Done before the result is tested, so the call that ends the walk is cleaned up too.
      FreeBlocks(section.data());
      if (!got) break;
    }
  }
  unsigned counts[6];
  GetBulkCountsEx(counts);
  // Counts are not in kind order: kind 3 takes its count from slot 5.
  static constexpr int kCountOfKind[6] = {1, 0, 2, 5, 3, 4};
  static constexpr size_t kItem[6] = {1816, 2644, 10148, 28, 32, 32};
  for (uint32_t kind = 0; kind < 6; ++kind) {
    const unsigned n = counts[kCountOfKind[kind]];
    // Multiplied in 64 bits so a huge count cannot wrap; for kind 2, 6613 items still pass and
    // 6614 are skipped.
    if (uint64_t(n) * kItem[kind] > (64u << 20)) continue;
    for (int older = 0; older < 2; ++older) {
      // The extra byte keeps the buffer non-empty when n is 0, and the zeros make unfilled
      // pointers null.
      std::vector<uint8_t> items(size_t(n) * kItem[kind] + 1, 0);
      uint8_t request[NORV_BULK_REQUEST_SIZE];
      void* p = items.data();
      std::memcpy(request, &kind, 4);
      std::memcpy(request + 4, &p, sizeof p);
      if (older ? GetBulkData(request) : GetBulkDataEx(request)) FreeItemBlocks(kind, items.data(), n, older);
    }
  }
  std::vector<uint8_t> value(5752);
  for (int id : {1008, 1010, 1012, 1015}) GetBinaryValue(id, value.data(), int(value.size()), 0);
  char16_t text[8];
  for (int id = 1001; id <= 1006; ++id) GetStringValue(id, text, 8);
  GetInstrumentMode();
  EndNorvTranslation();
  ::unlink(path.c_str());
  return 0;
}
