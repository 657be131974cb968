// A block of memory for a large store that one piece of work fills from its start (the
// samples of a time history that an archive load or a translation reads): taken in large
// pages where the kernel offers them. Filling fresh memory costs a page fault per page; in
// 4 KiB pages a week of time history is some 15,000 of them, which took more time than
// reading the archive. In 2 MiB pages it is a few dozen.
//
// A large block is aligned to the large page and its size rounded up to a whole number of
// them, and the kernel is advised to back it with large pages. A kernel without them refuses
// the advice: the block is then the same block in ordinary pages, quietly. Smaller blocks are
// taken as any other allocation: a large page each would cost a list of small records far more
// memory than they hold.
//
// The memory is not cleared: the owner fills what it uses, as with any allocation. An owner
// that is about to fill a known part of a large block whole (a load of known size) asks for
// that part to be faulted in at once (Populate), ahead of the writes and, where the large pages
// come slowly, by a few threads side by side.
#pragma once
#include <chrono>
#include <cstddef>

namespace platform {

class LargePageBlock {
 public:
  static constexpr size_t kLargePage = size_t{2} << 20;
  // Blocks of this size and above are taken in large pages; the rounding then wastes at most
  // a third of the block's pages, and only those it touches are ever resident.
  static constexpr size_t kLargeFrom = 2 * kLargePage;
  // The alignment of a block below kLargeFrom.
  static constexpr size_t kSmallAlignment = 64;
  // A large page that takes more of the thread's time than this to come is slow: memory the
  // kernel has at hand comes in a tenth of it (clearing 2 MiB), memory it fetches from a
  // virtual machine's host in several times it.
  static constexpr std::chrono::microseconds kSlowLargePage{1000};
  // The helper threads that fault in a slow block beside the owner's.
  static constexpr unsigned kPopulateHelpers = 3;

  LargePageBlock() noexcept = default;
  // At least `bytes` bytes (none for 0); throws std::bad_alloc when the memory is not there.
  explicit LargePageBlock(size_t bytes);
  ~LargePageBlock();
  LargePageBlock(LargePageBlock&& other) noexcept;
  LargePageBlock& operator=(LargePageBlock&& other) noexcept;
  LargePageBlock(const LargePageBlock&) = delete;
  LargePageBlock& operator=(const LargePageBlock&) = delete;

  unsigned char* data() const { return data_; }
  // The bytes the block holds: what was asked for, rounded up to whole large pages for a large
  // block.
  size_t size() const { return size_; }
  // True when the kernel took the advice to back the block with large pages (it may still
  // give ordinary pages where it has no large ones free).
  bool LargePages() const { return largePages_; }
  // Faults in the first `bytes` of a large block (at most its size), ready to be written, for a
  // block about to be filled; the bytes are left as they were. Nothing for a small block.
  // Where a large page comes slowly, a few helper threads fault in the rest beside this one;
  // the call returns when all of it is in.
  void Populate(size_t bytes) noexcept;
  // The same with `helpers` helper threads from the first page on, whatever the kernel's pace.
  void PopulateWith(size_t bytes, unsigned helpers) noexcept;
  // Gives the memory back; the block is then empty.
  void Reset() noexcept;

 private:
  void PopulateWith(size_t bytes, unsigned helpers, bool whenSlow) noexcept;

  unsigned char* data_ = nullptr;
  size_t size_ = 0;
  bool largePages_ = false;
};

}  // namespace platform
