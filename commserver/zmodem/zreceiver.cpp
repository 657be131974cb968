#include "commserver/zmodem/zreceiver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/fd_wait.h"

namespace zmodem {

namespace fs = std::filesystem;

namespace {

constexpr size_t kWriteBuffer = 256 * 1024;

// Reads one number of the given base; stops at the first character that is not a digit.
bool NextNumber(const char*& p, const char* end, int base, int64_t* out) {
  while (p < end && *p == ' ') ++p;
  if (p >= end || !(*p >= '0' && *p <= (base == 8 ? '7' : '9'))) return false;
  int64_t v = 0;
  while (p < end && *p >= '0' && *p <= (base == 8 ? '7' : '9')) {
    if (v > (INT64_MAX - 9) / base) return false;
    v = v * base + (*p - '0');
    ++p;
  }
  *out = v;
  return true;
}

}  // namespace

fs::path PartialPathFor(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".zpart");
}

bool ParseFileInfo(const uint8_t* data, size_t n, IncomingFile* out) {
  if (!data || n == 0) return false;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + n;
  const char* nul = static_cast<const char*>(std::memchr(p, 0, n));
  if (!nul) return false;
  *out = IncomingFile{};
  out->name.assign(p, nul);
  p = nul + 1;
  const char* infoEnd = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
  if (!infoEnd) infoEnd = end;
  int64_t v;
  if (!NextNumber(p, infoEnd, 10, &v)) return true;
  out->extended = true;
  out->size = v;
  if (!NextNumber(p, infoEnd, 8, &v)) return true;
  out->mtime = v;
  if (!NextNumber(p, infoEnd, 8, &v)) return true;
  out->mode = static_cast<uint32_t>(v & 07777);
  while (p < infoEnd && *p == ' ') ++p;
  const char* s = p;
  while (p < infoEnd && *p != ' ') ++p;
  out->serial.assign(s, p);
  if (out->serial.size() > 120) out->serial.resize(120);
  if (!NextNumber(p, infoEnd, 10, &v)) return true;
  out->filesLeft = v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
  if (!NextNumber(p, infoEnd, 10, &v)) return true;
  out->bytesLeft = v;
  return true;
}

// The file being received: written under its temporary name, renamed when complete.
class Receiver::OutFile {
 public:
  ~OutFile() {
    if (fd_ >= 0) close(fd_);
  }
  // Opens the temporary file; returns the position the transfer starts at, or -1.
  int64_t Open(const fs::path& target, FileDecision decision, const IncomingFile& info) {
    target_ = target;
    partial_ = PartialPathFor(target);
    int64_t start = 0;
    std::error_code ec;
    if (decision == FileDecision::kResume) {
      // Go on from the local file: copy it to the temporary name and append to the copy, so
      // the local file stays whole until the new one is complete.
      auto localSize = fs::file_size(target, ec);
      if (!ec && (info.size < 0 || static_cast<int64_t>(localSize) <= info.size)) {
        fs::copy_file(target, partial_, fs::copy_options::overwrite_existing, ec);
        if (ec) return Refused(ec.value());
        start = static_cast<int64_t>(localSize);
      }
    } else if (info.conversion == ZCRESUM) {
      // The sender asks to go on from what an earlier, broken transfer left.
      auto partSize = fs::file_size(partial_, ec);
      if (!ec && (info.size < 0 || static_cast<int64_t>(partSize) <= info.size)) start = static_cast<int64_t>(partSize);
    }
    fd_ = open(partial_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (start == 0 ? O_TRUNC : 0), 0600);
    if (fd_ < 0) return Refused(errno);
    if (ftruncate(fd_, start) != 0 || lseek(fd_, start, SEEK_SET) != start) return Refused(errno);
    buffer_.reserve(kWriteBuffer);
    return start;
  }

  bool Write(const uint8_t* data, size_t n) {
    if (buffer_.size() + n > kWriteBuffer && !Flush()) return false;
    if (n >= kWriteBuffer) return WriteAll(data, n);
    buffer_.insert(buffer_.end(), data, data + n);
    return true;
  }

  // Flushes, sets the date and renames to the final name.
  bool Commit(int64_t mtime) {
    if (!Flush()) return false;
    if (fsync(fd_) != 0) return Failed(errno);
    fchmod(fd_, 0644);
    if (mtime >= 0) {
      timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
      futimens(fd_, times);
    }
    if (close(fd_) != 0) {
      fd_ = -1;
      return Failed(errno);
    }
    fd_ = -1;
    return rename(partial_.c_str(), target_.c_str()) == 0 || Failed(errno);
  }

  // The system's error number of the step that failed, 0 when none did (or it gave none).
  int error() const { return error_; }

  // Leaves the partial data for a later resume.
  void Keep() {
    Flush();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    std::error_code ec;
    fs::remove(partial_, ec);
  }

 private:
  bool Flush() {
    if (buffer_.empty()) return true;
    bool ok = WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
  }
  bool WriteAll(const uint8_t* p, size_t n) {
    if (platform::WriteFully(fd_, p, n)) return true;
    // errno is 0 when the file took nothing without an error: there is no reason to keep.
    if (errno != 0) Failed(errno);
    return false;
  }

  // Keep the first reason: false for a step, -1 for the open.
  bool Failed(int code) {
    if (error_ == 0) error_ = code;
    return false;
  }
  int64_t Refused(int code) {
    Failed(code);
    return -1;
  }

  fs::path target_, partial_;
  int fd_ = -1;
  int error_ = 0;
  std::vector<uint8_t> buffer_;
};

Receiver::Receiver(ZStream& stream, ReceiverEvents& events, const std::atomic<bool>* abort,
                   const std::atomic<bool>* userBreak, ReceiverOptions options)
    : stream_(stream),
      events_(events),
      abort_(abort),
      externalBreak_(userBreak),
      opt_(options),
      reader_(stream, [this] { return Stopping(); }) {}

bool Receiver::Stopping() const {
  return userBreak_.load(std::memory_order_relaxed) ||
         (externalBreak_ && externalBreak_->load(std::memory_order_relaxed)) ||
         (abort_ && abort_->load(std::memory_order_relaxed));
}

bool Receiver::Send(const std::vector<uint8_t>& bytes) {
  return stream_.Write(bytes.data(), static_cast<int>(bytes.size()));
}

void Receiver::SendCancel() {
  // Ten CAN stop the sender; the backspaces clear them from a terminal's line.
  static const uint8_t kCancel[] = {CAN, CAN, CAN, CAN, CAN, CAN, CAN, CAN, CAN, CAN,
                                    8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
  // The sender only reads the cancel once it can write again: take its data away for a
  // moment (until it falls quiet) and repeat the cancel once.
  for (int round = 0; round < 2; ++round) {
    stream_.Write(kCancel, sizeof kCancel);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    uint8_t sink[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      int n = stream_.Read(sink, sizeof sink, 150);
      if (n <= 0) break;
    }
  }
}

void Receiver::SendZrinit() {
  uint8_t f0 = CANFDX | CANOVIO | (opt_.crc32 ? CANFC32 : 0);
  // Buffer size 0: the sender may stream without waiting.
  Send(EncodeHexHeaderFlags(ZRINIT, f0, 0, 0, 0));
}

int Receiver::Fail(int r) {
  if (Stopping() || r == kAbort) {
    SendCancel();
    bool isBreak = userBreak_.load() || (externalBreak_ && externalBreak_->load());
    return isBreak ? kErrUserBreak : kErrAborted;
  }
  switch (r) {
    case kCancelled: return kErrRemoteCancel;
    case kClosed: return kErrLinkLost;
    case kErrFile:
    case kErrProtocol:
    case kErrTimeout:
      SendCancel();
      return r;
    case kTimeout:
      SendCancel();
      return kErrTimeout;
    default:
      SendCancel();
      return kErrProtocol;
  }
}

int Receiver::Run() {
  SendZrinit();
  events_.OnSync();
  int errors = 0;
  for (;;) {
    Header h;
    int t = reader_.ReadHeader(h, WaitMs());
    if (Stopping()) return Fail(kAbort);
    switch (t) {
      case ZRQINIT:
        if (++errors > opt_.retries) return Fail(kErrProtocol);
        SendZrinit();
        break;
      case ZSINIT: {
        reader_.SetDropControls((h.F0() & TESCCTL) != 0);
        int e = reader_.ReadSubpacket(packet_, reader_.lastHeaderCrc32(), WaitMs());
        if (e == kCancelled || e == kClosed || e == kAbort) return Fail(e);
        if (e < 0) {
          if (++errors > opt_.retries) return Fail(kErrProtocol);
          Send(EncodeHexHeader(ZNAK, 0u));
        } else {
          Send(EncodeHexHeader(ZACK, 1u));
        }
        break;
      }
      case ZFILE: {
        int e = reader_.ReadSubpacket(packet_, reader_.lastHeaderCrc32(), WaitMs());
        if (e == kCancelled || e == kClosed || e == kAbort) return Fail(e);
        if (e < 0) {
          if (++errors > opt_.retries) return Fail(kErrProtocol);
          Send(EncodeHexHeader(ZNAK, 0u));
          break;
        }
        IncomingFile info;
        if (!ParseFileInfo(packet_.data(), packet_.size(), &info)) {
          Send(EncodeHexHeader(ZSKIP, 0u));
          break;
        }
        info.conversion = h.F0();
        info.management = h.F1();
        int r = ReceiveFile(info);
        if (r != kOk) return r;
        errors = 0;
        SendZrinit();
        break;
      }
      case ZFIN: {
        Send(EncodeHexHeader(ZFIN, 0u));
        // The sender closes with "OO"; take it away so it is not mistaken for data.
        for (int i = 0; i < 2; ++i) {
          int c = reader_.ReadRaw(i == 0 ? 1000 : 200);
          if (c >= 0 && c != 'O') reader_.UnreadRaw();
          if (c != 'O') break;
        }
        // What came after belongs to whoever reads the stream next (the start of the
        // sender's next batch).
        auto rest = reader_.TakeUnread();
        if (!rest.empty()) stream_.Unread(rest.data(), static_cast<int>(rest.size()));
        events_.OnBatchEnd();
        return kOk;
      }
      case ZFREECNT: {
        struct statvfs vs {};
        uint64_t freeBytes = 0;
        if (statvfs(".", &vs) == 0) freeBytes = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
        Send(EncodeHexHeader(ZACK, freeBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(freeBytes)));
        break;
      }
      case ZCOMMAND: {
        // Commands from the sender are never run.
        int e = reader_.ReadSubpacket(packet_, reader_.lastHeaderCrc32(), WaitMs());
        if (e == kCancelled || e == kClosed || e == kAbort) return Fail(e);
        Send(EncodeHexHeader(ZCOMPL, 1u));
        break;
      }
      case ZCAN:
      case ZABORT:
        return kErrRemoteCancel;
      case kCancelled:
      case kClosed:
      case kAbort:
        return Fail(t);
      case kTimeout:
        if (Stalled() || ++errors > opt_.retries) return Fail(kTimeout);
        SendZrinit();
        break;
      default:  // damaged headers, or stray data headers of a file we did not ask for
        if (++errors > opt_.retries) return Fail(kErrProtocol);
        SendZrinit();
        break;
    }
  }
}

int Receiver::ReceiveFile(const IncomingFile& info) {
  fs::path target;
  FileDecision decision = events_.OnFile(info, &target);
  if (Stopping()) return Fail(kAbort);
  if (decision == FileDecision::kSkip || target.empty()) {
    Send(EncodeHexHeader(ZSKIP, 0u));
    return kOk;
  }
  OutFile out;
  int64_t pos = out.Open(target, decision, info);
  if (pos < 0) {
    fileError_ = out.error();
    out.Discard();
    return Fail(kErrFile);
  }
  int r = ReceiveData(out, pos);
  if (r == kOk) {
    // The sender's end-of-file position must agree with the size it announced.
    if (info.size >= 0 && pos != info.size) {
      out.Discard();
      return Fail(kErrFile);
    }
    if (!out.Commit(info.mtime)) {
      fileError_ = out.error();
      out.Discard();
      return Fail(kErrFile);
    }
    events_.OnFileDone(target, pos);
    return kOk;
  }
  if (r == 1) {  // the sender skipped the file
    out.Discard();
    return kOk;
  }
  out.Keep();
  if (r == kErrFile) fileError_ = out.error();
  return r;
}

// Returns kOk at the file's end, 1 when the sender skipped it, else a SessionError.
int Receiver::ReceiveData(OutFile& out, int64_t& pos) {
  int n = opt_.retries;
  bool askPosition = true;
  events_.OnProgress(pos);
  for (;;) {
    if (askPosition) Send(EncodeHexHeader(ZRPOS, static_cast<uint32_t>(pos)));
    askPosition = true;
    Header h;
    int t = reader_.ReadHeader(h, WaitMs());
    if (Stopping()) return Fail(kAbort);
    switch (t) {
      case ZDATA: {
        if (h.Position() != static_cast<uint32_t>(pos)) {
          // Data from before our last ZRPOS: ask again.
          if (--n < 0) return Fail(kErrProtocol);
          events_.OnRetry(pos);
          break;
        }
        const bool crc32 = reader_.lastHeaderCrc32();
        for (;;) {
          int e = reader_.ReadSubpacket(packet_, crc32, WaitMs());
          if (e == kCancelled || e == kClosed || e == kAbort) return Fail(e);
          if (e == kTimeout && Stalled()) return Fail(kTimeout);
          if (e < 0) {
            if (--n < 0) return Fail(e == kTimeout ? static_cast<int>(kTimeout) : static_cast<int>(kErrProtocol));
            events_.OnRetry(pos);
            break;  // ask for the position again
          }
          n = opt_.retries;
          if (!out.Write(packet_.data(), packet_.size())) return Fail(kErrFile);
          pos += static_cast<int64_t>(packet_.size());
          if (!events_.OnProgress(pos)) {
            userBreak_.store(true);
            return Fail(kAbort);
          }
          if (e == ZCRCG) continue;
          if (e == ZCRCQ) {
            Send(EncodeHexHeader(ZACK, static_cast<uint32_t>(pos)));
            continue;
          }
          if (e == ZCRCW) {
            std::vector<uint8_t> ack = {XON};
            auto hdr = EncodeHexHeader(ZACK, static_cast<uint32_t>(pos));
            ack.insert(ack.end(), hdr.begin(), hdr.end());
            Send(ack);
          }
          askPosition = false;  // ZCRCE, ZCRCW: a header follows
          break;
        }
        break;
      }
      case ZEOF:
        if (h.Position() != static_cast<uint32_t>(pos)) {
          // An end-of-file sent before our ZRPOS arrived: wait for the data that follows it.
          askPosition = false;
          break;
        }
        return kOk;
      case ZFILE: {
        // The sender missed our answer and offers the file again.
        int e = reader_.ReadSubpacket(packet_, reader_.lastHeaderCrc32(), WaitMs());
        if (e == kCancelled || e == kClosed || e == kAbort) return Fail(e);
        if (--n < 0) return Fail(kErrProtocol);
        break;
      }
      case ZSKIP:
        return 1;
      case ZCAN:
      case ZABORT:
        return kErrRemoteCancel;
      case kCancelled:
      case kClosed:
      case kAbort:
        return Fail(t);
      case kTimeout:
      case ZNAK:
        if ((t == kTimeout && Stalled()) || --n < 0) return Fail(kTimeout);
        events_.OnRetry(pos);
        break;
      case kBadCrc:
      case kBadFrame:
        if (--n < 0) return Fail(kErrProtocol);
        events_.OnRetry(pos);
        break;
      default:
        if (--n < 0) return Fail(kErrProtocol);
        break;
    }
  }
}

}  // namespace zmodem
