/*
 * Serves reads of one input file through a single cached window and lays mended length words over
 * what it returns. Read and ReadWithinLimit copy through ReadAt, which applies the overlay; View
 * hands out the cache itself and so has to refuse bytes that the overlay touches.
 * RepairRecordIndex walks the record starts with FindNextRecordBlock and fills the overlay, after
 * which a second pass over the same open object sees the new lengths. Close drops source, cached
 * window and overlay together.
 */
#include "translator/core/binary_file.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "translator/core/le_bytes.h"
#include "translator/core/notify.h"

namespace norv {

namespace {

constexpr size_t kCacheBytes = 2 * CBinaryFile::kMaxView;
constexpr size_t kScanWindow = 2048;

bool IsRecordStartHeader(const uint8_t* h) { return GetI32(h) == 11 && GetI32(h + 8) == 1 && GetI32(h + 16) == 1; }

}  // namespace

bool CBinaryFile::Open(const std::filesystem::path& path) {
  auto f = std::make_unique<platform::File>();
  if (!f->Open(path, platform::File::kRead)) return false;
  Attach(std::move(f));
  path_ = path;
  return true;
}

void CBinaryFile::Attach(std::unique_ptr<platform::ByteStream> source) {
  // Close also clears the path, which is why Open sets path_ after calling Attach.
  Close();
  source_ = std::move(source);
  length_ = source_ ? source_->Length() : 0;
}

void CBinaryFile::Close() {
  source_.reset();
  path_.clear();
  length_ = 0;
  pos_ = 0;
  // Without this, bytes cached from the old source would be served for the next one.
  cacheLen_ = 0;
  cacheStart_ = 0;
  overlay_.clear();
}

void CBinaryFile::SetFilePath(const char* path) {
  if (!path) throw std::invalid_argument("null file path");
  path_ = path;
}

void CBinaryFile::Write(const void*, size_t) { throw platform::FileError("the data file is read-only"); }

void CBinaryFile::ApplyOverlay(uint64_t pos, uint8_t* buf, size_t n) const {
  if (overlay_.empty() || n == 0) return;
  // Words that start up to 3 bytes before pos still overlap the range.
  auto it = overlay_.lower_bound(pos >= 3 ? pos - 3 : 0);
  // A word at 98 covers bytes 98 to 101, so a read from 100 takes its last two bytes.
  for (; it != overlay_.end() && it->first < pos + n; ++it) {
    uint8_t word[4];
    PutU32(word, it->second);
    for (int i = 0; i < 4; ++i) {
      const uint64_t at = it->first + i;
      if (at >= pos && at < pos + n) buf[at - pos] = word[i];
    }
  }
}

size_t CBinaryFile::FillCache(uint64_t at) {
  cache_.resize(kCacheBytes);
  source_->Seek(at);
  cacheStart_ = at;
  cacheLen_ = source_->Read(cache_.data(), kCacheBytes);
  return cacheLen_;
}

size_t CBinaryFile::ReadAt(uint64_t pos, void* out, size_t n) {
  if (!source_ || n == 0 || pos >= length_) return 0;
  n = static_cast<size_t>(std::min<uint64_t>(n, length_ - pos));
  auto* dst = static_cast<uint8_t*>(out);
  size_t done = 0;
  // A read of the whole cache size or more goes straight to the source and leaves the cached
  // window as it was.
  if (n >= kCacheBytes) {
    source_->Seek(pos);
    done = source_->Read(dst, n);
  } else {
    while (done < n) {
      const uint64_t at = pos + done;
      if ((at < cacheStart_ || at >= cacheStart_ + cacheLen_) && FillCache(at) == 0) break;
      const size_t off = static_cast<size_t>(at - cacheStart_);
      const size_t k = std::min(n - done, cacheLen_ - off);
      std::memcpy(dst + done, cache_.data() + off, k);
      done += k;
    }
  }
  // The mended words are laid over the caller's copy; the cache keeps the file's own bytes.
  ApplyOverlay(pos, dst, done);
  return done;
}

bool CBinaryFile::OverlayTouches(uint64_t pos, size_t n) const {
  if (overlay_.empty()) return false;
  auto it = overlay_.lower_bound(pos >= 3 ? pos - 3 : 0);
  return it != overlay_.end() && it->first < pos + n;
}

const uint8_t* CBinaryFile::View(size_t n) {
  if (!source_ || n == 0 || n > kMaxView || pos_ >= length_ || n > length_ - pos_) return nullptr;
  if (OverlayTouches(pos_, n)) return nullptr;
  if ((pos_ < cacheStart_ || pos_ + n > cacheStart_ + cacheLen_) && FillCache(pos_) < n) return nullptr;
  const uint8_t* p = cache_.data() + (pos_ - cacheStart_);
  pos_ += n;
  return p;
}

size_t CBinaryFile::Read(void* buf, size_t n) {
  const size_t got = ReadAt(pos_, buf, n);
  pos_ += got;
  return got;
}

bool CBinaryFile::ReadWithinLimit(void* buf, uint64_t count, uint64_t limit) {
  if (!buf || count == 0 || limit == 0) return false;
  // limit is a position in the file, not a length: at 480 with limit 500, a read of 24 bytes is
  // refused and the position stays.
  if (pos_ > limit || count > limit - pos_) return false;
  return Read(buf, static_cast<size_t>(count)) == count;
}

bool CBinaryFile::IsRecordStartAt(uint64_t pos, uint64_t end) {
  if (pos > end || end - pos < kBlockHeaderBytes) return false;
  uint8_t h[kBlockHeaderBytes];
  return ReadAt(pos, h, sizeof h) == sizeof h && IsRecordStartHeader(h);
}

uint64_t CBinaryFile::FindNextRecordBlock(uint64_t position, uint64_t end) {
  end = std::min(end, length_);
  uint64_t fallback = kNoPosition;
  // The block at position normally says where the next one starts. Only an answer that lies
  // ahead and inside this stored file is trusted: a wrong length must not lead into the next
  // measurement of the container, and a zero length must not stall the walk.
  if (IsRecordStartAt(position, end)) {
    uint8_t h[kBlockHeaderBytes];
    ReadAt(position, h, sizeof h);
    const uint64_t q = position + GetU32(h + 4);
    if (q > position && q <= end && end - q >= kBlockHeaderBytes) {
      if (IsRecordStartAt(q, end)) return q;
      // Kept for the case that the scan finds no record start: the length points here, but the
      // bytes are not such a header.
      fallback = q;
    }
  }
  // Byte-wise scan from behind the header at position, in windows that overlap by a header.
  std::vector<uint8_t> window(kScanWindow);
  uint64_t p = position + kBlockHeaderBytes;
  while (p < end && end - p >= kBlockHeaderBytes) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kScanWindow, end - p));
    const size_t got = ReadAt(p, window.data(), want);
    if (got < kBlockHeaderBytes) break;
    const size_t tests = got - kBlockHeaderBytes + 1;
    for (size_t i = 0; i < tests; ++i)
      if (IsRecordStartHeader(&window[i])) return p + i;
    // A full window of 2048 bytes allows 2029 tests, so the next window starts at the first offset
    // not yet tested.
    p += tests;
  }
  return fallback;
}

int CBinaryFile::RepairRecordIndex(uint64_t start, uint64_t end, int entryCount) {
  const NotifyTarget notify{notifyWindow, notifyMessage};
  const bool cancelled = !notify.GoOn(TRN_REPAIR_BEGIN, entryCount);
  if (!cancelled) {
    end = std::min(end, length_);
    std::vector<uint64_t> starts;
    for (uint64_t p = FindNextRecordBlock(start, end); p != kNoPosition; p = FindNextRecordBlock(p, end)) {
      // A fallback position need not be a record start; it carries the walk on but gets no length
      // word.
      if (IsRecordStartAt(p, end)) starts.push_back(p);
      notify.Send(TRN_REPAIR_STEP, 0);
    }
    for (size_t i = 0; i < starts.size(); ++i) {
      const uint64_t next = i + 1 < starts.size() ? starts[i + 1] : end;
      // Written after the walk has ended, so the new lengths do not steer the search that produced
      // them. Starts at 1000 and 5000 with end 9000 give both blocks the length 4000.
      overlay_[starts[i] + 4] = static_cast<uint32_t>(next - starts[i]);
    }
  }
  notify.Send(TRN_REPAIR_END, 0);
  return cancelled ? 0 : 1;
}

}  // namespace norv
