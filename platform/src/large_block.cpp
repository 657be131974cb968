#include "platform/large_block.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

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
  const size_t smallPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  // One large page, faulted in by a write to each of its small pages that leaves the byte as
  // it is: the first write brings the whole large page where the kernel has one, the rest are
  // then plain stores. A fault by touch takes only the lock of the block's own mapping. The
  // kernel's populate request holds the process's map lock for the whole large page instead,
  // and every thread that maps or unmaps memory meanwhile (the GUI thread making windows
  // while a load runs) waits behind it and makes the next large page wait behind itself: in a
  // running program that halved the pace of a slow block. Memory the kernel cannot give stops
  // the process here as it would when the owner writes it.
  auto one = [&](size_t i) {
    const size_t at = i * kLargePage;
    const size_t end = std::min(at + kLargePage, n);
    for (size_t k = at; k < end; k += smallPage) __atomic_fetch_or(data_ + k, 0, __ATOMIC_RELAXED);
  };
  // Pages are handed out one at a time to whichever thread is free, so a thread the scheduler
  // sets aside holds up one page, not a share of the block.
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < pages;) one(i);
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
  for (size_t i; (i = next.fetch_add(1)) < pages;) {
    const auto start = ThreadTime();
    one(i);
    if (threads.capacity() == 0 && helpers > 0 && ThreadTime() - start > kSlowLargePage) startHelpers();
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
