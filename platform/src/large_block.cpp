#include "platform/large_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace platform {

namespace {

// Kernels before 5.14 lack the call; their headers may lack the name.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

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

void LargePageBlock::Populate(size_t bytes) noexcept {
  if (!data_ || size_ < kLargeFrom || bytes == 0) return;
  // Advice only: an older kernel answers EINVAL, and a failure for want of memory shows again,
  // as it would anyway, when the owner writes the pages.
  (void)::madvise(data_, bytes < size_ ? bytes : size_, MADV_POPULATE_WRITE);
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
