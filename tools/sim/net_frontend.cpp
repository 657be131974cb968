/*
 * Serves the instrument model over a framed TCP protocol, one connection at a time on a background
 * thread. Start loads the certificate, listens and launches Run, which accepts a socket and hands
 * it to Serve; Serve calls HandleFrame until that returns false, and then closes the connection.
 * HandleFrame reads one whole frame, logs it, checks the login and answers it, through the model,
 * Download or Upload where needed. Tests steer faults and answers and read the logs from their own
 * threads, so that shared state is guarded by mu_, which must not be held while replying.
 */
#include "tools/sim/net_frontend.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

namespace sim {
namespace {

// 16 MiB. Bounds a single read of frame data and an upload's stated size, so a length word from
// the host cannot demand an arbitrarily large buffer.
constexpr size_t kMaxFramePayload = 16u << 20;

// Copies the bytes because the word may be unaligned in the frame. It takes the machine's own byte
// order, as Put does, and p must have 4 readable bytes.
int32_t I32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Put(Bytes& b, int32_t v) {
  uint8_t w[4];
  std::memcpy(w, &v, 4);
  b.insert(b.end(), w, w + 4);
}

// The pointer leads into the BIO's own buffer, so the text is copied out before the BIO is freed.
std::string BioText(BIO* bio) {
  char* p = nullptr;
  long n = BIO_get_mem_data(bio, &p);
  return std::string(p, static_cast<size_t>(n));
}

TestCertificate MakeCertificate() {
  TestCertificate out;
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  if (!key || !x) return out;
  // Version numbers count from 0 in the encoding: 2 means X.509 v3.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  // Valid from an hour ago, so a clock slightly behind does not find it too new, and for 30 days
  // ahead.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400L * 30);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Simulated network module"), -1, -1, 0);
  // Issuer and subject are the same name, which makes it self-signed. The signature covers the
  // fields above, so signing comes after they are set.
  X509_set_issuer_name(x, name);
  X509_sign(x, key, EVP_sha256());
  BIO* c = BIO_new(BIO_s_mem());
  BIO* k = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(c, x);
  PEM_write_bio_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  out.certPem = BioText(c);
  out.keyPem = BioText(k);
  BIO_free(c);
  BIO_free(k);
  X509_free(x);
  EVP_PKEY_free(key);
  return out;
}

}  // namespace

// The directory must exist already: an ofstream does not create it, and the failed open makes this
// return false.
bool TestCertificate::WriteTo(const std::string& dir) const {
  std::ofstream c(dir + "/cert.pem", std::ios::binary), k(dir + "/key.pem", std::ios::binary);
  c << certPem;
  k << keyPem;
  return c.good() && k.good();
}

// Made once, on first use, and shared by every frontend in the process, so a certificate a test
// wrote to disk matches what any of them serves.
const TestCertificate& SharedTestCertificate() {
  static const TestCertificate cert = MakeCertificate();
  return cert;
}

// State of one connection. It lives in Serve's frame, so login, TLS and unread output end with the
// connection.
struct NetFrontend::Conn {
  int fd = -1;
  SSL* ssl = nullptr;
  bool loggedIn = false;
  // Set by a failed login; until a good one, HandleFrame refuses other commands even where no
  // login would be needed.
  bool refused = false;
  Bytes pending;  // instrument output waiting for a Read (command 5)
  // The chosen answer for the next Read (SetAnswer on a request of command 4).
  std::optional<std::pair<NetAnswer, int32_t>> readAnswer;
  // The frontend's byte counters, or null for no counting. Under TLS they count the decrypted
  // bytes, not the records on the wire.
  std::atomic<uint64_t>* fromHost = nullptr;
  std::atomic<uint64_t>* toHost = nullptr;

  // The socket blocks: a call that comes back without a byte and asks to be made again was
  // cut short by a signal, and the next one waits again.
  bool Interrupted(int r) const {
    // A recv of 0 is the peer closing, so errno is looked at just for negative results; a stale
    // EINTR would otherwise keep the loop going.
    if (!ssl) return r < 0 && errno == EINTR;
    const int e = SSL_get_error(ssl, r);
    return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE;
  }
  // Reads exactly n bytes or fails, looping because a single call may return fewer. It goes
  // through TLS as soon as command 37 has set ssl.
  bool ReadAll(void* p, size_t n) {
    auto* b = static_cast<uint8_t*>(p);
    while (n > 0) {
      int r = ssl ? SSL_read(ssl, b, static_cast<int>(n)) : static_cast<int>(::recv(fd, b, n, 0));
      if (r <= 0 && Interrupted(r)) continue;
      if (r <= 0) return false;
      if (fromHost) *fromHost += static_cast<uint64_t>(r);
      b += r, n -= static_cast<size_t>(r);
    }
    return true;
  }
  bool WriteAll(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    while (n > 0) {
      // MSG_NOSIGNAL covers the plain socket alone; for TLS writes Run blocks SIGPIPE instead.
      int r = ssl ? SSL_write(ssl, b, static_cast<int>(n))
                  : static_cast<int>(::send(fd, b, n, MSG_NOSIGNAL));
      if (r <= 0 && Interrupted(r)) continue;
      if (r <= 0) return false;
      if (toHost) *toHost += static_cast<uint64_t>(r);
      b += r, n -= static_cast<size_t>(r);
    }
    return true;
  }
  // Writes past Reply, so it neither suffers nor uses up an injected fault.
  bool WriteI32(int32_t v) { return WriteAll(&v, 4); }
};

NetFrontend::NetFrontend(InstrumentModel& model, Options options)
    : model_(model), options_(std::move(options)) {}

NetFrontend::~NetFrontend() { Stop(); }

bool NetFrontend::Start() {
  const TestCertificate& cert = SharedTestCertificate();
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (!ctx_) return false;
  BIO* c = BIO_new_mem_buf(cert.certPem.data(), static_cast<int>(cert.certPem.size()));
  BIO* k = BIO_new_mem_buf(cert.keyPem.data(), static_cast<int>(cert.keyPem.size()));
  X509* x = PEM_read_bio_X509(c, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(k, nullptr, nullptr, nullptr);
  bool ok = x && key && SSL_CTX_use_certificate(ctx_, x) == 1 && SSL_CTX_use_PrivateKey(ctx_, key) == 1;
  // The context holds its own references to the certificate and key, so these can be released
  // whether or not loading worked.
  X509_free(x);
  EVP_PKEY_free(key);
  BIO_free(c);
  BIO_free(k);
  if (!ok) return false;

  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(kLoopback);
  // With port 0 the kernel picks a free port, and getsockname below reads the real number back
  // into port_.
  sa.sin_port = htons(static_cast<uint16_t>(options_.port));
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listen_, 4) != 0)
    return false;
  socklen_t len = sizeof sa;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  // Started last, because Run uses listen_ and ctx_ without a lock.
  thread_ = std::thread([this] { Run(); });
  return true;
}

// The order matters: stop_ first, then the shutdown that wakes a blocked read or write, then the
// join. The listening socket and the TLS context go after that, since the thread uses both. A
// second call finds nothing left to release.
void NetFrontend::Stop() {
  stop_ = true;
  int fd = current_.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) ::close(listen_);
  listen_ = -1;
  if (ctx_) SSL_CTX_free(ctx_);
  ctx_ = nullptr;
}

void NetFrontend::Run() {
  // A host that went away must not end the test process with SIGPIPE from beneath TLS writes.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  while (!stop_) {
    pollfd p{listen_, POLLIN, 0};
    // Waits at most 50 ms at a time, so stop_ is noticed even when no host connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    // Published before stop_ is tested again: a Stop that looked too early to see this socket has
    // already set stop_, and the next line then shuts the socket down here.
    current_ = fd;
    if (stop_) ::shutdown(fd, SHUT_RDWR);
    Serve(fd);
    current_ = -1;
    if (gone_) {
      // Gone for good: connections still queued are reset, new ones refused.
      ::close(listen_);
      listen_ = -1;
      std::fprintf(stderr, "instrument-sim: the network module is gone\n");
      return;
    }
  }
}

// Returns once stop_ is set. Its callers then return false, and Serve closes the connection.
void NetFrontend::FallSilent() {
  silent_ = true;
  std::fprintf(stderr, "instrument-sim: the network module stopped answering\n");
  // The serving thread stays here: the connection in hand stays open and unanswered, and the
  // ones that follow wait in the listen queue, as they do for a stopped process.
  while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void NetFrontend::Serve(int fd) {
  Conn c;
  c.fd = fd;
  c.fromHost = &fromHost_;
  c.toHost = &toHost_;
  while (!stop_ && HandleFrame(c)) {
  }
  // No close_notify: the module simply drops the connection.
  if (c.ssl) SSL_free(c.ssl);
  ::close(fd);
}

// A positive count spoils that many replies, a negative one spoils every reply until the fault is
// replaced.
void NetFrontend::InjectFault(NetFault fault, int count) {
  std::lock_guard l(mu_);
  fault_ = fault;
  faultCount_ = fault == NetFault::kNone ? 0 : count;
}
// Counts the file bytes of one download, not its 8-byte head. Download resets the limit when it
// picks it up, so it applies once.
void NetFrontend::BreakNextDownloadAfter(size_t bytes) { std::lock_guard l(mu_); breakAfter_ = bytes; }
// Used when a download starts past byte 0; a negative total leaves the real file size in the head.
void NetFrontend::SetResumedTotal(int32_t total) { std::lock_guard l(mu_); resumedTotal_ = total; }
void NetFrontend::SetWrongAck(int chunk, int32_t value) {
  std::lock_guard l(mu_);
  wrongAckChunk_ = chunk, wrongAckValue_ = value;
}
void NetFrontend::SetNoFinalAnswer(bool on) { std::lock_guard l(mu_); noFinal_ = on; }
void NetFrontend::SetApplyWords(std::vector<uint16_t> w) { std::lock_guard l(mu_); applyWords_ = std::move(w); }
void NetFrontend::SetFinalAnswer(int32_t v) { std::lock_guard l(mu_); finalAnswer_ = v; }
void NetFrontend::SetRomApplier(RomApplier a) { std::lock_guard l(mu_); romApplier_ = std::move(a); }
// Empty data makes Download fall back to the file selected in the model.
void NetFrontend::SetDownloadData(Bytes d) {
  std::lock_guard l(mu_);
  downloadData_ = std::move(d);
  haveDownloadData_ = true;
}
// An empty prefix aims the answer at downloads, any other at requests that begin with those bytes.
// A negative count lasts until the next call.
void NetFrontend::SetAnswer(Bytes prefix, NetAnswer kind, int32_t amount, int count) {
  std::lock_guard l(mu_);
  answerPrefix_ = std::move(prefix);
  answerKind_ = kind;
  answerAmount_ = amount;
  answerCount_ = count;
}

std::optional<std::pair<NetAnswer, int32_t>> NetFrontend::TakeAnswer(const uint8_t* request, size_t n,
                                                                      bool download) {
  std::lock_guard l(mu_);
  // Downloads match an empty prefix and requests a non-empty one; equal truth values here would
  // mean the opposite, hence the test for inequality.
  if (answerCount_ == 0 || download != answerPrefix_.empty()) return std::nullopt;
  if (!download && (n < answerPrefix_.size() || !std::equal(answerPrefix_.begin(), answerPrefix_.end(), request)))
    return std::nullopt;
  if (answerCount_ > 0) --answerCount_;
  return std::make_pair(answerKind_, answerAmount_);
}

bool NetFrontend::ReadAnswer(Conn& c, size_t asked, std::pair<NetAnswer, int32_t> answer) {
  switch (answer.first) {
    case NetAnswer::kEmpty:
      c.pending.clear();  // the instrument's answer is lost
      // Status 0 and length 0, a well-formed answer without a body. The next case sends a status
      // word with no length after it.
      return c.WriteI32(0) && c.WriteI32(0);
    case NetAnswer::kStatus:
      c.pending.clear();
      return c.WriteI32(answer.second);
    case NetAnswer::kCloseAfterStatus:
      c.WriteI32(0);
      return false;
    case NetAnswer::kCut:
    case NetAnswer::kGrown:
      break;  // already applied to the instrument's answer
  }
  // A cut or grown answer gets here when the instrument's output was too short to hold a length
  // word; the Read is then answered as usual. What exceeds the asked size stays for the next Read.
  const size_t n = std::min(c.pending.size(), asked);
  Bytes body(c.pending.begin(), c.pending.begin() + static_cast<long>(n));
  c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<long>(n));
  return ReplyBody(c, 0, body);
}

// These getters return copies made under the lock, so a test can look at them while the serving
// thread goes on appending.
std::vector<int32_t> NetFrontend::commands() const { std::lock_guard l(mu_); return commands_; }
std::vector<Bytes> NetFrontend::rawFrames(int32_t code) const {
  std::lock_guard l(mu_);
  std::vector<Bytes> out;
  for (auto& [c, f] : frames_)
    if (c == code) out.push_back(f);
  return out;
}
std::map<std::string, Bytes> NetFrontend::uploads() const { std::lock_guard l(mu_); return uploads_; }
std::vector<uint32_t> NetFrontend::daemonChecks() const { std::lock_guard l(mu_); return daemonChecks_; }
std::vector<int32_t> NetFrontend::downloadStarts() const { std::lock_guard l(mu_); return downloadStarts_; }
std::vector<std::string> NetFrontend::texts() const { std::lock_guard l(mu_); return texts_; }
std::string NetFrontend::lastTlsVersion() const { std::lock_guard l(mu_); return tlsVersion_; }
// Uploads and daemon checks are kept; the command, frame, text and download logs start afresh.
void NetFrontend::ClearLog() {
  std::lock_guard l(mu_);
  commands_.clear();
  frames_.clear();
  texts_.clear();
  downloadStarts_.clear();
}

NetFault NetFrontend::TakeFault() {
  std::lock_guard l(mu_);
  if (fault_ == NetFault::kNone || faultCount_ == 0) return NetFault::kNone;
  NetFault f = fault_;
  // With a count of 2, two replies are spoiled and the fault clears itself; a negative count is
  // left alone.
  if (faultCount_ > 0 && --faultCount_ == 0) fault_ = NetFault::kNone;
  return f;
}

// Host and module must agree on this size, since Upload works out its number of chunks from it.
// The small tolerance absorbs decimal rounding in the comparison, and stod throws on a version
// that does not begin with a number.
int NetFrontend::ChunkSize() const {
  return std::stod(options_.moduleVersion) >= 2.2099 - 1e-9 ? 25'600 : 4'096;
}

// Takes at most one fault per call. Returning true keeps the connection open, so a stall leaves
// the host waiting on a live connection. The faulted flag lets Download hold back the data after a
// spoiled head.
bool NetFrontend::Reply(Conn& c, const Bytes& bytes, bool* faulted) {
  const NetFault fault = TakeFault();
  if (faulted) *faulted = fault != NetFault::kNone;
  switch (fault) {
    case NetFault::kNone:
      return c.WriteAll(bytes.data(), bytes.size());
    case NetFault::kDrop:
      return false;
    case NetFault::kStall:
      return true;
    case NetFault::kWrongLength: {
      Bytes b = bytes;
      if (b.size() >= 8) {
        // Claims 8 bytes more than follow. A bare status of 4 bytes has no length word and goes
        // out unchanged.
        int32_t len = I32(b.data() + 4) + 8;
        std::memcpy(b.data() + 4, &len, 4);
      }
      return c.WriteAll(b.data(), b.size());
    }
    case NetFault::kHugeLength: {
      Bytes b;
      Put(b, 0);
      Put(b, 0x7FFFFFF0);
      return c.WriteAll(b.data(), b.size());
    }
    case NetFault::kNegativeLength: {
      Bytes b;
      Put(b, 0);
      Put(b, -5);
      return c.WriteAll(b.data(), b.size());
    }
    case NetFault::kGarbage: {
      Bytes g(16);
      for (auto& x : g) {
        // A linear congruential generator: the bytes repeat from the same starting state. The
        // upper bits are used because the low ones cycle quickly.
        rng_ = rng_ * 1103515245u + 12345u;
        x = static_cast<uint8_t>(rng_ >> 16);
      }
      return c.WriteAll(g.data(), g.size());
    }
    case NetFault::kDropMidReply:
      c.WriteAll(bytes.data(), bytes.size() / 2);
      return false;
  }
  return false;
}

bool NetFrontend::ReplyStatus(Conn& c, int32_t status) {
  Bytes b;
  Put(b, status);
  return Reply(c, b);
}

bool NetFrontend::ReplyBody(Conn& c, int32_t status, const Bytes& body) {
  Bytes b;
  Put(b, status);
  // The length covers the body alone, without the two words before it.
  Put(b, static_cast<int32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return Reply(c, b);
}

bool NetFrontend::HandleFrame(Conn& c) {
  uint8_t head[4];
  if (!c.ReadAll(head, 4)) return false;
  const int32_t code = I32(head);
  Bytes frame(head, head + 4);
  // Appends to the frame, which thus keeps the command word and every length word; offsets further
  // down count from the command's first byte.
  auto readMore = [&](size_t n) {
    if (n > kMaxFramePayload) return false;
    size_t at = frame.size();
    frame.resize(at + n);
    return c.ReadAll(frame.data() + at, n);
  };
  // Frames with a second word: payload length, or whole frame length (12, 14, 30, 31, 35).
  int32_t second = 0;
  switch (code) {
    case 4: case 13: case 18: case 20: case 27: case 32:
      if (!readMore(4)) return false;
      second = I32(frame.data() + 4);
      if (second < 0 || !readMore(static_cast<size_t>(second))) return false;
      break;
    case 5: case 36:
      if (!readMore(4)) return false;
      second = I32(frame.data() + 4);
      // This second word is a number for the command, not a length, so nothing more is read.
      break;
    case 9:
      if (!readMore(16)) return false;
      break;
    case 12: case 14: case 30: case 31: case 35:
      if (!readMore(4)) return false;
      second = I32(frame.data() + 4);
      // The length includes the 8 bytes already read. A value below 8 is turned away before the
      // subtraction, which would wrap round to a huge size.
      if (second < 8 || !readMore(static_cast<size_t>(second) - 8)) return false;
      break;
    case 2: case 15: case 16: case 17: case 19: case 22: case 23: case 26: case 28: case 37:
      break;
    default:
      return false;  // not a command of the module: it drops the connection
  }
  {
    // Logged ahead of the login check, so refused commands appear in the log too.
    std::lock_guard l(mu_);
    commands_.push_back(code);
    frames_.emplace_back(code, frame);
  }
  const uint8_t* payload = frame.data() + 8;
  const size_t payloadLen = frame.size() >= 8 ? frame.size() - 8 : 0;

  const bool loginNeeded = !options_.password.empty() && std::stod(options_.moduleVersion) >= 2.2049 - 1e-9;
  // Version, login value, login and the switch to TLS stay open, because a host needs them before
  // it can be logged in.
  if ((c.refused || (loginNeeded && !c.loggedIn)) && code != 19 && code != 35 && code != 36 &&
      code != 37)
    return ReplyStatus(c, -253);

  auto instrument = [&](const uint8_t* p, size_t n, bool* drop) {
    Answer a = model_.Handle(std::span<const uint8_t>(p, n), LinkKind::kNetwork);
    *drop = a.dropLine;
    Bytes all;
    for (auto& ch : a.chunks) all.insert(all.end(), ch.begin(), ch.end());
    return all;
  };
  switch (code) {
    case 19:
      return ReplyBody(c, 0, Bytes(options_.moduleVersion.begin(), options_.moduleVersion.end()));
    case 36: {
      Bytes v;
      Put(v, options_.loginValue);
      return ReplyBody(c, 0, v);
    }
    case 37: {
      // The status goes out on the plain connection, as the host waits for it before the
      // handshake. Once ssl is set, reads and writes go through TLS.
      if (!ReplyStatus(c, 0)) return false;
      c.ssl = SSL_new(ctx_);
      SSL_set_fd(c.ssl, c.fd);
      for (int r; (r = SSL_accept(c.ssl)) != 1;)
        if (!c.Interrupted(r)) return false;
      std::lock_guard l(mu_);
      tlsVersion_ = SSL_get_version(c.ssl);
      return true;
    }
    case 35: {
      // Undo the chaining, then read the password at its stated offset.
      const size_t L = frame.size();
      Bytes p = frame;
      // Each byte from the tenth on was XORed with the chained byte before it, so this runs
      // backwards while that neighbour is still chained. Sent bytes 01 03 00 give 00^03 = 03, then
      // 03^01 = 02, hence 01 02 03.
      for (size_t i = L - 1; i >= 9; --i) p[i] ^= p[i - 1];
      int32_t value = I32(p.data() + 12);
      size_t off = p[16], len = p[17];
      bool good = L >= 18 && 8 + off + len <= L && value == options_.loginValue &&
                  std::string(p.begin() + 8 + off, p.begin() + 8 + off + len) == options_.password;
      if (good) {
        // A good login also lifts an earlier refusal, so a host may try again on the same
        // connection.
        c.loggedIn = true;
        c.refused = false;
        ++goodLogins_;
      } else {
        c.refused = true;
        ++badLogins_;
      }
      Bytes b;
      Put(b, good ? 0 : -253);
      return Reply(c, b);
    }
    case 2: case 15: case 16: case 17: case 22: case 23: case 26:
      return ReplyStatus(c, 0);
    case 28: {
      // Restore Instrument Defaults through the module: it has the instrument run its format
      // (the instrument's operation 37142: files deleted, settings and preferences reset).
      Bytes op{0x01, 0x00, 0x00};
      // Low byte first: 37142 is 0x9116, so 16 91 00 00 follows the three opening bytes.
      for (int i = 0; i < 4; ++i) op.push_back(uint8_t(37142u >> (8 * i)));
      model_.Handle(std::span<const uint8_t>(op.data(), op.size()), LinkKind::kNetwork);
      return ReplyStatus(c, 0);
    }
    // The braces end the lock before the reply, because Reply locks mu_ again in TakeFault.
    case 13: case 32: {
      std::lock_guard l(mu_);
      texts_.emplace_back(payload, payload + payloadLen);
    }
      return ReplyStatus(c, 0);
    case 4: {
      bool drop = false;
      // The model acts on the request before a chosen answer is looked up, so the request takes
      // effect even when its answer is then lost or altered.
      Bytes out = instrument(payload, payloadLen, &drop);
      if (drop) return false;
      if (auto chosen = TakeAnswer(payload, payloadLen, false)) {
        const NetAnswer k = chosen->first;
        if ((k == NetAnswer::kCut || k == NetAnswer::kGrown) && out.size() >= 4) {
          // The instrument's own length word follows its body.
          size_t body = out.size() - 4;
          // The length word is rewritten to match the new body: 10 bytes cut to 6 leave 4 + 6
          // bytes with a length of 6.
          body = k == NetAnswer::kCut ? std::min(body, static_cast<size_t>(chosen->second))
                                      : body + static_cast<size_t>(chosen->second);
          out.resize(4 + body, 0);
          const int32_t len = static_cast<int32_t>(body);
          std::memcpy(out.data(), &len, 4);
        } else {
          c.readAnswer = chosen;
        }
      }
      c.pending.insert(c.pending.end(), out.begin(), out.end());
      return ReplyStatus(c, 0);
    }
    case 5: {
      if (c.readAnswer) {
        const auto chosen = *c.readAnswer;
        c.readAnswer.reset();
        return ReadAnswer(c, second > 0 ? static_cast<size_t>(second) : 0, chosen);
      }
      // Gives at most what is waiting, and an empty body for a size of zero or less.
      size_t n = std::min<size_t>(c.pending.size(), second > 0 ? static_cast<size_t>(second) : 0);
      Bytes body(c.pending.begin(), c.pending.begin() + static_cast<long>(n));
      c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<long>(n));
      return ReplyBody(c, 0, body);
    }
    case 18: case 20: case 27: {
      bool drop = false;
      Bytes all = instrument(payload, payloadLen, &drop);
      if (drop) return false;
      // The module strips the instrument's own length word and puts its frame around the body.
      Bytes body = all;
      // Stripped when the first word equals the number of bytes after it, such as 12 in front of
      // 12 bytes; otherwise the output is passed on whole.
      if (all.size() >= 4 && static_cast<size_t>(static_cast<uint32_t>(I32(all.data()))) == all.size() - 4)
        body.assign(all.begin() + 4, all.end());
      if (auto chosen = TakeAnswer(payload, payloadLen, false)) {
        switch (chosen->first) {
          case NetAnswer::kEmpty:
            return c.WriteI32(0) && c.WriteI32(0);
          case NetAnswer::kCut:
            body.resize(std::min(body.size(), static_cast<size_t>(chosen->second)));
            return ReplyBody(c, 0, body);
          case NetAnswer::kGrown:
            body.resize(body.size() + static_cast<size_t>(chosen->second), 0);
            return ReplyBody(c, 0, body);
          case NetAnswer::kStatus:
            return c.WriteI32(chosen->second);
          case NetAnswer::kCloseAfterStatus:
            c.WriteI32(0);
            return false;
        }
      }
      // An instrument answer without a body is sent as four zero bytes.
      if (body.empty()) Put(body, 0);
      return ReplyBody(c, 0, body);
    }
    case 9:
      return Download(c, frame);
    case 12:
      return Upload(c, frame, false);
    case 30:
      return Upload(c, frame, true);
    case 14: case 31: {
      {
        std::lock_guard l(mu_);
        texts_.emplace_back(payload, payload + payloadLen);
      }
      if (code == 14) {
        std::vector<uint16_t> words;
        int32_t answer = 0;
        RomApplier applier;
        {
          std::lock_guard l(mu_);
          // Copied so that the applier runs without mu_ and may itself call the frontend; its
          // changes to words and answer hold for this command alone.
          words = applyWords_, answer = finalAnswer_, applier = romApplier_;
        }
        if (applier) {
          const std::string name(payload, payload + payloadLen);
          std::optional<Bytes> file;
          {
            std::lock_guard l(mu_);
            if (auto it = uploads_.find(name); it != uploads_.end()) file = it->second;
          }
          applier(name, file ? &*file : nullptr, &words, &answer);
        }
        for (uint16_t w : words)
          if (!c.WriteAll(&w, 2)) return false;
        // With an applier its answer is sent even when SetNoFinalAnswer is on.
        if (applier) return c.WriteI32(answer);
      }
      return FinalAnswer(c);
    }
    default:
      return false;
  }
}

bool NetFrontend::FinalAnswer(Conn& c) {
  bool none;
  int32_t v;
  {
    std::lock_guard l(mu_);
    none = noFinal_, v = finalAnswer_;
  }
  // Success without a write keeps the connection open while the host waits for an answer that does
  // not come.
  return none ? true : c.WriteI32(v);
}

bool NetFrontend::Download(Conn& c, const Bytes& frame) {
  const int32_t start = I32(frame.data() + 12);
  Bytes data;
  size_t breakAfter, stallAfter = SIZE_MAX;
  int32_t override;
  {
    std::lock_guard l(mu_);
    downloadStarts_.push_back(start);
    if (haveDownloadData_) data = downloadData_;
    breakAfter = breakAfter_;
    breakAfter_ = SIZE_MAX;
    // The stall is used up by the first download of this frontend, whatever connection it comes
    // on.
    if (options_.stallAfter >= 0 && !stallTaken_) {
      stallTaken_ = true;
      stallAfter = static_cast<size_t>(options_.stallAfter);
    }
    override = start > 0 ? resumedTotal_ : -1;
  }
  if (data.empty()) {
    Bytes sel = model_.Control(Tag("FN02"), 0);
    int32_t index = sel.size() >= 4 ? I32(sel.data()) : 0;
    auto files = model_.files();
    // The selection counts from 1; 0, or a control too short to read, means no file is selected.
    if (index <= 0 || index > static_cast<int32_t>(files.size())) return ReplyStatus(c, -1);
    data = files[static_cast<size_t>(index - 1)].data;
  }
  // A start equal to the size is allowed and yields a head with no data.
  if (start < 0 || static_cast<size_t>(start) > data.size()) return ReplyStatus(c, -2);
  if (auto chosen = TakeAnswer(nullptr, 0, true)) {
    switch (chosen->first) {
      case NetAnswer::kEmpty:
        return c.WriteI32(0) && c.WriteI32(0);
      case NetAnswer::kCut:
        data.resize(std::min(data.size(), static_cast<size_t>(chosen->second)));
        break;
      case NetAnswer::kGrown:
        data.resize(data.size() + static_cast<size_t>(chosen->second), 0);
        break;
      case NetAnswer::kStatus:
        return c.WriteI32(chosen->second);
      case NetAnswer::kCloseAfterStatus:
        c.WriteI32(0);
        return false;
    }
  }
  Bytes head;
  Put(head, 0);
  // The total is that of the whole file even when the download resumes in the middle.
  Put(head, override >= 0 ? override : static_cast<int32_t>(data.size()));
  bool faulted = false;
  if (!Reply(c, head, &faulted)) return false;
  if (faulted) return true;  // what followed the broken head is not sent
  // pos is the place in the file, sent the bytes of this download; the limits below are compared
  // with sent.
  size_t pos = static_cast<size_t>(start), sent = 0;
  const size_t chunk = static_cast<size_t>(ChunkSize());
  // What is left of the file bytes the module sends before it goes (over every download).
  const size_t goneAfter = options_.goneAfter >= 0 ? static_cast<size_t>(std::max<int64_t>(options_.goneAfter - goneSent_, 0))
                                                   : SIZE_MAX;
  while (pos < data.size()) {
    size_t n = std::min(chunk, data.size() - pos);
    // The chunk that would cross the limit is sent in part. With 4,096-byte chunks and a limit of
    // 5,000, one chunk and 904 bytes go out.
    if (sent + n > breakAfter) {
      c.WriteAll(data.data() + pos, breakAfter - sent);
      return false;  // the connection breaks here
    }
    if (sent + n > goneAfter) {
      c.WriteAll(data.data() + pos, goneAfter - sent);
      // A reset, not a close: nothing of the module says goodbye.
      const linger reset{1, 0};
      ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      // Tells Run to close the listening socket once Serve has returned.
      gone_ = true;
      return false;
    }
    if (sent + n > stallAfter) {
      c.WriteAll(data.data() + pos, stallAfter - sent);
      FallSilent();
      return false;
    }
    if (!c.WriteAll(data.data() + pos, n)) return false;
    pos += n, sent += n;
    goneSent_ += static_cast<int64_t>(n);
  }
  if (stallAfter != SIZE_MAX) {
    FallSilent();  // the whole file went out: the silence comes after it
    return false;
  }
  return true;
}

bool NetFrontend::Upload(Conn& c, const Bytes& frame, bool daemon) {
  // Daemon frames carry a check word ahead of the size, which moves the size and the name 4 bytes
  // further on.
  if (frame.size() < (daemon ? 16u : 12u)) return false;
  const uint32_t check = daemon ? static_cast<uint32_t>(I32(frame.data() + 8)) : 0;
  const int32_t size = I32(frame.data() + (daemon ? 12 : 8));
  const std::string name(frame.begin() + (daemon ? 16 : 12), frame.end());
  if (size < 0 || static_cast<size_t>(size) > kMaxFramePayload) return false;
  const int chunk = ChunkSize();
  // Rounds up: 10,000 bytes in chunks of 4,096 make 3, the last of 1,808. A size of 0 makes none,
  // and the final answer follows at once.
  const int count = (size + chunk - 1) / chunk;
  int wrongChunk;
  int32_t wrongValue;
  {
    std::lock_guard l(mu_);
    wrongChunk = wrongAckChunk_, wrongValue = wrongAckValue_;
  }
  Bytes data(static_cast<size_t>(size));
  for (int i = 0; i < count; ++i) {
    if (i == wrongChunk) {
      c.WriteI32(wrongValue);
      return true;  // the host gives up; it closes the connection itself
    }
    // The chunk's index goes out before its data is read, giving the host leave to send it.
    if (!c.WriteI32(i)) return false;
    size_t n = static_cast<size_t>(std::min(chunk, size - i * chunk));
    if (!c.ReadAll(data.data() + static_cast<size_t>(i) * chunk, n)) return false;
  }
  {
    std::lock_guard l(mu_);
    // Stored once every chunk has arrived, replacing an earlier upload of that name. The check
    // word is recorded for the test and not compared with the data.
    uploads_[name] = data;
    if (daemon) daemonChecks_.push_back(check);
  }
  return FinalAnswer(c);
}

}  // namespace sim
