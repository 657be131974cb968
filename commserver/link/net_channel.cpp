/*
 * Carries bytes over one non-blocking IPv4 socket, either directly or through OpenSSL on a custom
 * BIO. Open comes first, StartTls may follow on the same socket, and from then on Send and
 * ReceiveUntil choose their path by whether ssl_ is set. Each transfer loop tries the operation
 * first and calls WaitFor only when it would block, with one deadline for the whole call. Failures
 * are left in last_error_ and tls_error_ for the caller to read. Close takes down TLS before the
 * socket and may be called in any state.
 */
#include "commserver/link/net_channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

namespace norv {
namespace {

// A socket BIO that writes with MSG_NOSIGNAL: OpenSSL's own socket BIO uses write(), which
// raises SIGPIPE on a connection the peer has closed and would end the host process.
int NoSigWrite(BIO* b, const char* data, int n) {
  // StartTls stores the descriptor itself in the BIO's data pointer. The method has no destroy
  // callback, so freeing the BIO leaves the socket open for Close to end.
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(b)));
  BIO_clear_retry_flags(b);
  ssize_t r = ::send(fd, data, static_cast<size_t>(n), MSG_NOSIGNAL);
  // The retry flag is what makes SSL_get_error answer WANT_WRITE; without it a full send buffer
  // would look like a broken connection.
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_write(b);
  return static_cast<int>(r);
}

int NoSigRead(BIO* b, char* data, int n) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(b)));
  BIO_clear_retry_flags(b);
  ssize_t r = ::recv(fd, data, static_cast<size_t>(n), 0);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_read(b);
  // The flag outlives this call so that NoSigCtrl can answer BIO_CTRL_EOF, by which OpenSSL tells
  // an ended stream from a read error.
  if (r == 0) BIO_set_flags(b, BIO_FLAGS_IN_EOF);
  return static_cast<int>(r);
}

long NoSigCtrl(BIO* b, int cmd, long, void*) {
  switch (cmd) {
    // Nothing is buffered here, but the answer must be 1: OpenSSL flushes during the handshake and
    // takes 0 as a failure.
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_EOF:
      return (BIO_get_flags(b) & BIO_FLAGS_IN_EOF) != 0;
    default:
      return 0;
  }
}

int NoSigCreate(BIO* b) {
  // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
  BIO_set_init(b, 1);
  return 1;
}

// The method is made once and shared by every link and connection (OpenSSL's own state is
// never cleaned up). It is freed with this module: its functions live here, and a server
// module that is unloaded and loaded again would otherwise lose one method per load.
struct NoSigMethodOwner {
  BIO_METHOD* method = nullptr;
  NoSigMethodOwner() {
    method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "corvane socket");
    if (method) {
      BIO_meth_set_write(method, NoSigWrite);
      BIO_meth_set_read(method, NoSigRead);
      BIO_meth_set_ctrl(method, NoSigCtrl);
      BIO_meth_set_create(method, NoSigCreate);
    }
  }
  ~NoSigMethodOwner() {
    if (method) BIO_meth_free(method);
  }
  NoSigMethodOwner(const NoSigMethodOwner&) = delete;
  NoSigMethodOwner& operator=(const NoSigMethodOwner&) = delete;
};

const BIO_METHOD* NoSigMethod() {
  // Built on the first call, which C++ makes safe against several threads arriving at once. If the
  // method could not be made, the null stays and each later StartTls fails.
  static NoSigMethodOwner owner;
  return owner.method;
}

}  // namespace

SSL_CTX* NewTlsClientContext(const TlsPolicy& policy) {
  static std::once_flag once;
  std::call_once(once, [] {
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  });
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) return nullptr;
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  // Every reply carries its own length words, so a truncated answer is caught by the framing:
  // a peer that closes without close_notify is an ordinary end of the stream.
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // The security level has to drop together with the version, since newer OpenSSL releases refuse
  // TLS 1.0 signatures at higher levels.
  if (policy.legacy) {
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
  }
  return ctx;
}

std::string TakeTlsErrors() {
  std::string text;
  // ERR_get_error removes the oldest entry and gives 0 when none is left. An empty queue therefore
  // yields an empty text, which StartTls replaces with a reason of its own.
  while (unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!text.empty()) text += "; ";
    text += buf;
  }
  return text;
}

int64_t NetChannel::NowMs() {
  using namespace std::chrono;
  // A steady clock keeps deadlines right when the system time is changed.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool NetChannel::Open(uint32_t address, int port, int timeoutMs, int* error) {
  Close();
  int dummy = 0;
  if (!error) error = &dummy;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = last_error_ = errno;
    return false;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(address);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // small request frames
  // Stored before connecting because WaitFor polls fd_ and the failure paths release the socket
  // through Close.
  fd_ = fd;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    if (errno != EINPROGRESS) {
      *error = last_error_ = errno;
      Close();
      return false;
    }
    if (!WaitFor(POLLOUT, NowMs() + timeoutMs)) {
      *error = last_error_ = last_error_ ? last_error_ : ETIMEDOUT;
      Close();
      return false;
    }
    // poll also reports a refused connection as ready, so only SO_ERROR tells whether the connect
    // succeeded.
    int soError = 0;
    socklen_t len = sizeof soError;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
    if (soError != 0) {
      *error = last_error_ = soError;
      Close();
      return false;
    }
  }
  last_error_ = 0;
  return true;
}

void NetChannel::Close() {
  // TLS goes first because SSL_shutdown still writes through fd_. SSL_free releases the BIO as
  // well.
  if (ssl_) {
    // Tell the peer we are going (best effort, never waiting for its answer).
    SSL_set_quiet_shutdown(ssl_, 0);
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
  }
}

// Takes a point in time, not a duration, so callers can wait repeatedly without stretching their
// limit. A signal only leads to another round with the time that is left.
bool NetChannel::WaitFor(short events, int64_t deadlineMs) {
  for (;;) {
    int64_t left = deadlineMs - NowMs();
    if (left <= 0) {
      last_error_ = ETIMEDOUT;
      return false;
    }
    pollfd p{fd_, events, 0};
    // The cap keeps the value within poll's int. A wait longer than 60,000,000 ms simply goes
    // round again when poll returns 0.
    int r = ::poll(&p, 1, static_cast<int>(left > 60'000'000 ? 60'000'000 : left));
    if (r > 0) return true;  // readable, writable, or an error that the next call reports
    if (r < 0 && errno != EINTR) {
      last_error_ = errno;
      return false;
    }
  }
}

bool NetChannel::StartTls(SSL_CTX* ctx, int timeoutMs) {
  tls_error_.clear();
  if (fd_ < 0 || !ctx) {
    tls_error_ = "no connection";
    return false;
  }
  // SSL_get_error also looks at this thread's error queue, so an old entry could make a plain
  // retry look like a failure.
  ERR_clear_error();
  SSL* ssl = SSL_new(ctx);
  BIO* bio = NoSigMethod() ? BIO_new(NoSigMethod()) : nullptr;
  if (!ssl || !bio) {
    tls_error_ = TakeTlsErrors();
    // Until SSL_set_bio the two objects are freed separately; after it the SSL owns the BIO, and
    // SSL_free is enough.
    if (bio) BIO_free(bio);
    if (ssl) SSL_free(ssl);
    return false;
  }
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd_)));
  SSL_set_bio(ssl, bio, bio);
  const int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    int r = SSL_connect(ssl);
    if (r == 1) break;
    int e = SSL_get_error(ssl, r);
    // Stays false for any result other than the two WANT codes, so a real failure and a time-out
    // leave through the same branch.
    bool waited = false;
    if (e == SSL_ERROR_WANT_READ) waited = WaitFor(POLLIN, deadline);
    else if (e == SSL_ERROR_WANT_WRITE) waited = WaitFor(POLLOUT, deadline);
    if (!waited) {
      tls_error_ = TakeTlsErrors();
      if (tls_error_.empty())
        tls_error_ = (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) ? "handshake timed out"
                                                                             : "connection closed";
      SSL_free(ssl);
      return false;
    }
  }
  // Set only after a complete handshake. A failed one leaves ssl_ null and the socket open.
  ssl_ = ssl;
  return true;
}

std::string NetChannel::TlsVersion() const { return ssl_ ? SSL_get_version(ssl_) : ""; }

int NetChannel::Send(const void* data, size_t n, int timeoutMs) {
  if (fd_ < 0) return -1;
  const auto* p = static_cast<const uint8_t*>(data);
  const int64_t deadline = NowMs() + timeoutMs;
  size_t sent = 0;
  while (sent < n) {
    // SSL_write takes an int length, so larger buffers go out in steps of at most 1 GiB.
    size_t piece = n - sent > (1u << 30) ? (1u << 30) : n - sent;
    if (ssl_) {
      ERR_clear_error();
      // OpenSSL wants an interrupted write repeated with the same data. That holds here because
      // sent, and with it the pointer and piece, changes only on success.
      int r = SSL_write(ssl_, p + sent, static_cast<int>(piece));
      if (r > 0) {
        sent += static_cast<size_t>(r);
        continue;
      }
      int e = SSL_get_error(ssl_, r);
      bool ok = false;
      if (e == SSL_ERROR_WANT_WRITE) ok = WaitFor(POLLOUT, deadline);
      else if (e == SSL_ERROR_WANT_READ) ok = WaitFor(POLLIN, deadline);
      if (!ok) {
        if (last_error_ == 0) last_error_ = errno ? errno : EPIPE;
        break;
      }
    } else {
      ssize_t r = ::send(fd_, p + sent, piece, MSG_NOSIGNAL);
      if (r > 0) {
        sent += static_cast<size_t>(r);
        continue;
      }
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        if (WaitFor(POLLOUT, deadline)) continue;
      } else {
        last_error_ = errno;
      }
      break;
    }
  }
  if (sent == n) last_error_ = 0;
  // If 600 of 1000 bytes went out before the time-out, the result is 600, so callers must compare
  // it with n. Sending 0 bytes gives 0, not -1.
  return sent == 0 && n > 0 ? -1 : static_cast<int>(sent);
}

// On a time-out or close, bytes already taken from the stream are not reported, so the caller
// cannot tell where the stream stands. The deadline is checked only when a read would block; data
// already waiting is still taken after it.
NetChannel::Io NetChannel::ReceiveUntil(void* data, size_t n, int64_t deadlineMs) {
  if (fd_ < 0) return Io::kClosed;
  auto* p = static_cast<uint8_t*>(data);
  size_t got = 0;
  while (got < n) {
    size_t piece = n - got > (1u << 30) ? (1u << 30) : n - got;
    if (ssl_) {
      ERR_clear_error();
      // Reading comes before polling because OpenSSL may already hold decrypted bytes that poll on
      // the socket would not show.
      int r = SSL_read(ssl_, p + got, static_cast<int>(piece));
      if (r > 0) {
        got += static_cast<size_t>(r);
        continue;
      }
      int e = SSL_get_error(ssl_, r);
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        // The wait follows what TLS asks for, as a read may first need to write protocol data.
        if (!WaitFor(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadlineMs)) return Io::kTimeout;
        continue;
      }
      last_error_ = errno ? errno : ECONNRESET;
      tls_error_ = TakeTlsErrors();
      return Io::kClosed;  // close_notify, a plain end of stream, or a broken record
    }
    ssize_t r = ::recv(fd_, p + got, piece, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!WaitFor(POLLIN, deadlineMs)) return Io::kTimeout;
      continue;
    }
    // recv returning 0 is the peer's orderly end and sets no errno, so ECONNRESET stands for it.
    last_error_ = r == 0 ? ECONNRESET : errno;
    return Io::kClosed;
  }
  last_error_ = 0;
  return Io::kOk;
}

}  // namespace norv
