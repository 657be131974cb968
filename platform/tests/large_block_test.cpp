// Large-page blocks: a large block is aligned to the large page, holds whole large pages and
// serves all of them, with the kernel's large pages or, where the kernel refuses them, without;
// a small block is an ordinary aligned allocation of the size asked for. Populate faults in the
// part of a large block asked for, never past the block, and leaves what the block holds as it
// was.
#include "platform/large_block.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "large_pages_refused.h"

namespace {

using platform::LargePageBlock;

constexpr size_t kLarge = LargePageBlock::kLargePage;

bool KernelHasLargePages() { return std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"); }

// How many of the small pages in [p, p + n) are resident (p aligned to the small page).
size_t ResidentPages(const unsigned char* p, size_t n) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((n + page - 1) / page);
  if (mincore(const_cast<unsigned char*>(p), n, in.data()) != 0) return 0;
  size_t count = 0;
  for (unsigned char c : in) count += c & 1;
  return count;
}

// A block of `asked` bytes as it must be, with every byte written and read back: 0 when so,
// else the number of the first check that failed. The block is populated in part and then for
// more than it holds, by Populate or, with `helpers`, by PopulateWith and that many helper
// threads from the start; the pages asked for are resident after each call, and bytes written
// before a call are still there after it.
enum class Fill { kPopulate, kWithHelpers };
int CheckBlock(size_t asked, bool expectLargePages, Fill fill = Fill::kPopulate) {
  LargePageBlock b(asked);
  const bool large = asked >= LargePageBlock::kLargeFrom;
  const size_t alignment = large ? kLarge : LargePageBlock::kSmallAlignment;
  const size_t size = large ? (asked + kLarge - 1) / kLarge * kLarge : asked;
  if (b.data() == nullptr) return 1;
  if (reinterpret_cast<uintptr_t>(b.data()) % alignment != 0) return 2;
  if (b.size() != size) return 3;
  if (b.LargePages() != (large && expectLargePages)) return 4;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t part = size / 3 + 1;
  auto populate = [&](size_t bytes) { fill == Fill::kPopulate ? b.Populate(bytes) : b.PopulateWith(bytes, 3); };
  populate(part);
  if (large && ResidentPages(b.data(), part) != (part + page - 1) / page) return 7;
  const size_t kept[] = {0, part - 1, std::min(part, size - 1), size - 1};
  for (size_t at : kept) b.data()[at] = static_cast<unsigned char>(0x40 + at % 7);
  populate(std::numeric_limits<size_t>::max());
  if (large && ResidentPages(b.data(), size) != size / page) return 8;
  for (size_t at : kept)
    if (b.data()[at] != static_cast<unsigned char>(0x40 + at % 7)) return 9;
  std::memset(b.data(), 0x5A, b.size());
  b.data()[b.size() - 1] = 0x21;
  for (size_t i = 0; i + 1 < b.size(); i += 4093)
    if (b.data()[i] != 0x5A) return 5;
  if (b.data()[b.size() - 1] != 0x21) return 6;
  return 0;
}

const size_t kSizes[] = {1, 100, LargePageBlock::kLargeFrom - 1, LargePageBlock::kLargeFrom,
                         LargePageBlock::kLargeFrom + 1, 5 * kLarge + 12345};

TEST(LargePageBlock, AlignedWholeAndUsableWithTheKernelsLargePages) {
  for (Fill fill : {Fill::kPopulate, Fill::kWithHelpers})
    for (size_t n : kSizes)
      EXPECT_EQ(CheckBlock(n, KernelHasLargePages(), fill), 0) << n << " bytes, fill " << int(fill);
  const LargePageBlock none(0);
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_EQ(none.size(), 0u);
}

// A kernel without large pages refuses the advice: the same blocks, in ordinary pages.
TEST(LargePageBlock, AKernelThatRefusesLargePagesGetsTheSameBlocks) {
  const int failed = fixtures::RunWithLargePagesRefused([] {
    for (Fill fill : {Fill::kPopulate, Fill::kWithHelpers})
      for (size_t i = 0; i < std::size(kSizes); ++i)
        if (const int check = CheckBlock(kSizes[i], false, fill)) return int(10 * i + check);
    return 0;
  });
  if (failed == fixtures::kRefusalUnavailable) GTEST_SKIP() << "the refusal cannot be set up here";
  EXPECT_EQ(failed, 0) << "size index " << failed / 10 << ", check " << failed % 10;
}

TEST(LargePageBlock, MovesHandTheMemoryOverAndResetGivesItBack) {
  LargePageBlock a(LargePageBlock::kLargeFrom);
  unsigned char* const p = a.data();
  const bool largePages = a.LargePages();
  LargePageBlock b(std::move(a));
  EXPECT_EQ(b.data(), p);
  EXPECT_EQ(b.LargePages(), largePages);
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.size(), 0u);
  LargePageBlock c(10);
  c = std::move(b);
  EXPECT_EQ(c.data(), p);
  EXPECT_EQ(c.size(), LargePageBlock::kLargeFrom);
  c.Reset();
  EXPECT_EQ(c.data(), nullptr);
  EXPECT_FALSE(c.LargePages());
}

}  // namespace
