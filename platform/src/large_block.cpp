#include "platform/large_block.h"

#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>
#include <new>
#include <utility>

namespace platform {

namespace {

// Kernels before 5.14 lack the call; their headers may lack the name.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

std::chrono::nanoseconds ThreadTime() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

std::align_val_t AlignmentOf(size_t size) {
  return std::align_val_t{size >= LargePageBlock::kLargeFrom ? LargePageBlock::kLargePage
                                                             : LargePageBlock::kSmallAlignment};
}

}  // namespace

LargePageBlock::LargePageBlock(size_t bytes) {
  if (bytes == 0) return;
  size_t size = bytes;
  if (size >= kLargeFrom) {
    // Whole large pages, so that the block's end is not left in small ones.
    if (size > SIZE_MAX - (kLargePage - 1)) throw std::bad_alloc();
    size = (size + kLargePage - 1) / kLargePage * kLargePage;
  }
  data_ = static_cast<unsigned char*>(::operator new(size, AlignmentOf(size)));
  size_ = size;
  // Advice only: a kernel built without large pages answers EINVAL, and the block serves in
  // ordinary pages all the same.
  if (size >= kLargeFrom) largePages_ = ::madvise(data_, size, MADV_HUGEPAGE) == 0;
}

void LargePageBlock::Populate(size_t bytes) noexcept { PopulateWith(bytes, kPopulateHelpers, true); }

void LargePageBlock::PopulateWith(size_t bytes, unsigned helpers) noexcept { PopulateWith(bytes, helpers, false); }

// Where the kernel has to fetch each page anew (a virtual machine whose host took back the
// guest's free memory), a large page takes some twenty times as long as clearing it, the time
// is spent waiting on the host rather than computing, and a few threads side by side fetch
// the rest in a fraction of the time. Memory handed out at the usual speed is faulted in on
// this thread alone: helpers then cost more than they save, the more so on a busy machine.
// With `whenSlow`, the helpers start at the first large page that comes slowly; else at once.
void LargePageBlock::PopulateWith(size_t bytes, unsigned helpers, bool whenSlow) noexcept {
  if (!data_ || size_ < kLargeFrom || bytes == 0) return;
  const size_t n = bytes < size_ ? bytes : size_;
  const size_t pages = (n + kLargePage - 1) / kLargePage;
  std::atomic<size_t> next{0};
  std::atomic<bool> refused{false};
  // One large page; false once the kernel has refused one. Advice only: an older kernel
  // answers EINVAL, and a failure for want of memory shows again, as it would anyway, when
  // the owner writes the pages.
  auto one = [&](size_t i) {
    const size_t at = i * kLargePage;
    if (::madvise(data_ + at, std::min(kLargePage, n - at), MADV_POPULATE_WRITE) == 0) return true;
    refused.store(true, std::memory_order_relaxed);
    return false;
  };
  // Pages are handed out one at a time to whichever thread is free, so a thread the scheduler
  // sets aside holds up one page, not a share of the block.
  auto work = [&] {
    for (size_t i; !refused.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < pages;) one(i);
  };
  std::vector<std::jthread> threads;  // joined on leaving, before the block can be handed back
  auto startHelpers = [&] {
    try {
      threads.reserve(std::min<size_t>(helpers, pages - 1));
      while (threads.size() < threads.capacity()) threads.emplace_back(work);
    } catch (...) {
      // No threads to be had: this thread does the rest alone.
    }
  };
  if (!whenSlow) startHelpers();
  // The pace is this thread's own time in the kernel, not the clock's: a busy machine that
  // sets the thread aside makes the clock's pages slow, not the memory.
  for (size_t i; !refused.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < pages;) {
    const auto start = ThreadTime();
    if (one(i) && threads.capacity() == 0 && helpers > 0 && ThreadTime() - start > kSlowLargePage) startHelpers();
  }
}

LargePageBlock::~LargePageBlock() { Reset(); }

void LargePageBlock::Reset() noexcept {
  if (data_) ::operator delete(data_, AlignmentOf(size_));
  data_ = nullptr;
  size_ = 0;
  largePages_ = false;
}

LargePageBlock::LargePageBlock(LargePageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      largePages_(std::exchange(other.largePages_, false)) {}

LargePageBlock& LargePageBlock::operator=(LargePageBlock&& other) noexcept {
  if (this != &other) {
    Reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    largePages_ = std::exchange(other.largePages_, false);
  }
  return *this;
}

}  // namespace platform
