// Arbitrary bytes as the network module's answers, fed straight to the link's decoder (no
// socket, no waits): the first byte picks the chunk size and where a download pass starts,
// the rest is the stream. A status word, a reply with and without per-piece progress, the
// firmware text, then download passes into a bounded sink and a growing one, as long as
// bytes are left. Whatever the bytes say, every call must end with a result or an error,
// never read or write out of bounds, and hand the sinks only what lies within the total.
#include <cstdint>
#include <cstring>
#include <vector>

#include "commserver/link/internet_reply.h"

namespace {

class MemorySource : public norv::ReplySource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), left_(size) {}
  norv::NetChannel::Io Receive(uint8_t* out, size_t n, int64_t) override {
    if (n > left_) {
      left_ = 0;  // the peer closed part-way
      return norv::NetChannel::Io::kClosed;
    }
    std::memcpy(out, data_, n);
    data_ += n;
    left_ -= n;
    return norv::NetChannel::Io::kOk;
  }
  int64_t Deadline() override { return 0; }
  bool empty() const { return left_ == 0; }

 private:
  const uint8_t* data_;
  size_t left_;
};

// A download of a known size, as the container download makes it.
struct SizedSink : norv::CInternetComm::DownloadSink {
  static constexpr int kSize = 1000;
  uint8_t bytes[kSize];
  int held = 0;
  bool Accept(int total) override { return total == kSize; }
  bool Restart(int pos) override {
    if (pos < 0 || pos > kSize) return false;
    held = pos;
    return true;
  }
  bool Put(int pos, const uint8_t* data, int n) override {
    if (pos != held || n <= 0 || pos + n > kSize) __builtin_trap();
    std::memcpy(bytes + pos, data, static_cast<size_t>(n));
    held += n;
    return true;
  }
};

// Takes any total but keeps at most a few pieces, as a sink whose disk fills up.
struct GrowingSink : norv::CInternetComm::DownloadSink {
  int total = 0;
  std::vector<uint8_t> bytes;
  bool Accept(int t) override {
    total = t;
    return true;
  }
  bool Restart(int pos) override {
    if (pos < 0 || pos > total) __builtin_trap();
    bytes.resize(static_cast<size_t>(pos));
    return true;
  }
  bool Put(int pos, const uint8_t* data, int n) override {
    if (pos != static_cast<int>(bytes.size()) || n <= 0 || pos + n > total) __builtin_trap();
    if (bytes.size() + static_cast<size_t>(n) > 200'000) return false;
    bytes.insert(bytes.end(), data, data + n);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const int chunk = (data[0] & 1) ? 25'600 : 4'096;
  const int passStart = (data[0] & 2) ? chunk : 0;
  MemorySource in(data + 1, size - 1);

  int32_t word = 0;
  norv::ReadReplyWord(in, &word);

  std::vector<uint8_t> body;
  int32_t refused = 0;
  int r = norv::ReadReply(in, &body, 256 * 1024, false, nullptr, &refused);
  if (r >= 0 && static_cast<size_t>(r) != body.size()) __builtin_trap();
  if (r < 0 && !body.empty()) __builtin_trap();

  int last = 0;
  r = norv::ReadReply(in, &body, chunk, true, [&](int got) {
    if (got <= last || got > norv::CInternetComm::kMaxReplyBody) __builtin_trap();
    last = got;
  }, &refused);
  if (r >= 0 && (static_cast<size_t>(r) != body.size() || last != r)) __builtin_trap();
  (void)norv::FirmwareNumberOf(norv::FirmwareText(body));

  while (!in.empty()) {
    SizedSink sized;
    int total = -1;
    auto pass = norv::ReadDownloadPass(in, sized, 0, chunk, &total, [](int) { return true; });
    if (pass.end == norv::DownloadPass::End::kWhole && (total != SizedSink::kSize || sized.held != total))
      __builtin_trap();
    // A broken pass resumes at its last whole chunk and must announce the same total.
    if (pass.end == norv::DownloadPass::End::kBroken && pass.pos > 0) {
      const int resume = pass.pos - pass.pos % chunk;
      norv::ReadDownloadPass(in, sized, resume, chunk, &total, nullptr);
    }
    GrowingSink growing;
    int pieces = 0;
    total = -1;
    pass = norv::ReadDownloadPass(in, growing, passStart, chunk, &total, [&](int pos) {
      if (pos > total) __builtin_trap();
      return ++pieces < 3 || (data[0] & 4) == 0;  // some inputs cancel after three pieces
    });
    if (pass.pos > total && total >= 0) __builtin_trap();
  }
  return 0;
}
