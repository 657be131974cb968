// Feeds arbitrary bytes to the receiver as what a sender said: damaged headers, subpackets,
// escapes, positions, file information and sizes must end the session cleanly and never
// write outside the receive folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "commserver/zmodem/zreceiver.h"

namespace {

namespace fs = std::filesystem;

// The input in pieces of varying size, then the end of the stream; what we send is dropped.
class BytesStream : public zmodem::ZStream {
 public:
  BytesStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int Read(uint8_t* buf, int n, int) override {
    if (pos_ >= size_) return -1;
    size_t k = std::min<size_t>({static_cast<size_t>(n), size_ - pos_, 1 + (pos_ * 7) % 600});
    std::copy(data_ + pos_, data_ + pos_ + k, buf);
    pos_ += k;
    return static_cast<int>(k);
  }
  bool Write(const uint8_t*, int) override { return true; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class IntoFolder : public zmodem::ReceiverEvents {
 public:
  explicit IntoFolder(fs::path dir) : dir_(std::move(dir)) {}
  zmodem::FileDecision OnFile(const zmodem::IncomingFile& f, fs::path* target) override {
    *target = dir_ / "incoming.bin";  // the sender's name is never used as a path here
    return f.conversion == zmodem::ZCRESUM ? zmodem::FileDecision::kResume : zmodem::FileDecision::kReceive;
  }

 private:
  fs::path dir_;
};

const fs::path& Folder() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "zmodem_fuzz_XXXXXX").string();
    return fs::path(mkdtemp(tmpl.data()));
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    zmodem::IncomingFile info;
    zmodem::ParseFileInfo(data, size, &info);
  }
  BytesStream stream(data, size);
  IntoFolder events(Folder());
  zmodem::ReceiverOptions options;
  options.headerTimeoutMs = 1;
  options.retries = 3;
  zmodem::Receiver receiver(stream, events, nullptr, nullptr, options);
  receiver.Run();
  std::error_code ec;
  for (auto& e : fs::directory_iterator(Folder(), ec)) fs::remove(e.path(), ec);
  return 0;
}
