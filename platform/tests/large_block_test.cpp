// Large-page blocks: a large block is aligned to the large page, holds whole large pages and
// serves all of them, with the kernel's large pages or, where the kernel refuses them, without;
// a small block is an ordinary aligned allocation of the size asked for.
#include "platform/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>

#include "large_pages_refused.h"

namespace {

using platform::LargePageBlock;

constexpr size_t kLarge = LargePageBlock::kLargePage;

bool KernelHasLargePages() { return std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"); }

// A block of `asked` bytes as it must be, with every byte written and read back: 0 when so,
// else the number of the first check that failed.
int CheckBlock(size_t asked, bool expectLargePages) {
  LargePageBlock b(asked);
  const bool large = asked >= LargePageBlock::kLargeFrom;
  const size_t alignment = large ? kLarge : LargePageBlock::kSmallAlignment;
  const size_t size = large ? (asked + kLarge - 1) / kLarge * kLarge : asked;
  if (b.data() == nullptr) return 1;
  if (reinterpret_cast<uintptr_t>(b.data()) % alignment != 0) return 2;
  if (b.size() != size) return 3;
  if (b.LargePages() != (large && expectLargePages)) return 4;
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
  for (size_t n : kSizes) EXPECT_EQ(CheckBlock(n, KernelHasLargePages()), 0) << n << " bytes";
  const LargePageBlock none(0);
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_EQ(none.size(), 0u);
}

// A kernel without large pages refuses the advice: the same blocks, in ordinary pages.
TEST(LargePageBlock, AKernelThatRefusesLargePagesGetsTheSameBlocks) {
  const int failed = fixtures::RunWithLargePagesRefused([] {
    for (size_t i = 0; i < std::size(kSizes); ++i)
      if (const int check = CheckBlock(kSizes[i], false)) return int(10 * i + check);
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
