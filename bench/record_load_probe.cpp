// The fresh process of record_bench's BM_OpenWeekArchiveFreshProcess: opens a record archive
// through OpenRecordArchiveFile, as the program's File > Open does, in a process that has
// loaded nothing before, and times a memcpy of the archive's size into memory written before
// the timing (the machine's copy bandwidth), in the order the caller names.
//
//   record_load_probe <archive> load-first|copy-first
//
// Prints one line: "load_s=<s> copy_s=<s> bytes=<n> samples=<n>". The copy's buffers are
// mapped and unmapped outside the heap, so the load meets the heap of a process that has
// loaded nothing, whichever goes first.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "records/record/record_list.h"

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Best of three copies of n bytes, the target written before each timing.
double TouchedCopySeconds(const std::filesystem::path& path, size_t n) {
  auto* src = static_cast<unsigned char*>(mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  auto* dst = static_cast<unsigned char*>(mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (src == MAP_FAILED || dst == MAP_FAILED) return -1;
  {
    platform::File in(path, platform::File::kRead);
    size_t got = 0;
    while (got < n) {
      const size_t k = in.Read(src + got, n - got);
      if (k == 0) break;
      got += k;
    }
  }
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    std::memset(dst, i + 1, n);
    const double t0 = Now();
    std::memcpy(dst, src, n);
    asm volatile("" : : "r"(dst) : "memory");
    best = std::min(best, Now() - t0);
  }
  munmap(src, n);
  munmap(dst, n);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: record_load_probe <archive> load-first|copy-first\n");
    return 2;
  }
  const std::filesystem::path path = argv[1];
  const bool copyFirst = std::string(argv[2]) == "copy-first";
  const size_t bytes = std::filesystem::file_size(path);
  double copy = copyFirst ? TouchedCopySeconds(path, bytes) : 0;
  CRecordList list;
  const double t0 = Now();
  OpenRecordArchiveFile(path, list);
  const double load = Now() - t0;
  if (!copyFirst) copy = TouchedCopySeconds(path, bytes);
  long samples = 0;
  for (int i = 0; i < list.GetCount(); ++i) samples += list.GetRecordAt(i)->timeHistory.samples.GetSize();
  std::printf("load_s=%.9f copy_s=%.9f bytes=%zu samples=%ld\n", load, copy, bytes, samples);
  return copy > 0 ? 0 : 1;
}
