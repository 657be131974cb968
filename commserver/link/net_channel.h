// One TCP connection to an instrument's network module, optionally under TLS, with every wait
// bounded by a deadline. The socket is non-blocking: reads and writes wait in poll(), so a
// silent or vanished peer ends a call at its time-out and no thread is ever abandoned or
// killed. Writes never raise SIGPIPE (send with MSG_NOSIGNAL, also beneath TLS).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace norv {

// Which TLS protocol versions and key strengths a link accepts. The default leaves both to
// the system's OpenSSL configuration; an older instrument whose module speaks only TLS 1.0 or
// weak keys needs the legacy setting, which is only ever chosen explicitly.
struct TlsPolicy {
  bool legacy = false;  // TLS 1.0 and security level 0 allowed
};

// A client context with the policy applied. No certificate and no verification: instruments
// carry no certificate that could be checked. Null when OpenSSL cannot make one.
SSL_CTX* NewTlsClientContext(const TlsPolicy& policy);
// The OpenSSL error queue as one line (and cleared).
std::string TakeTlsErrors();

class NetChannel {
 public:
  enum class Io { kOk, kClosed, kTimeout };

  NetChannel() = default;
  ~NetChannel() { Close(); }
  NetChannel(const NetChannel&) = delete;
  NetChannel& operator=(const NetChannel&) = delete;

  // Connects to an IPv4 address (first octet in the most significant byte) within timeoutMs.
  // On failure *error holds the errno of the failure.
  bool Open(uint32_t address, int port, int timeoutMs, int* error);
  bool IsOpen() const { return fd_ >= 0; }
  // Frees the TLS connection (without waiting for the peer's close_notify), shuts the socket
  // down both ways and closes it.
  void Close();

  // Client handshake on the open socket; false on failure or time-out (the reason in
  // lastTlsError()).
  bool StartTls(SSL_CTX* ctx, int timeoutMs);
  bool tlsActive() const { return ssl_ != nullptr; }
  const std::string& lastTlsError() const { return tls_error_; }
  // The negotiated protocol ("TLSv1.3"...), empty without TLS.
  std::string TlsVersion() const;

  // Sends all n bytes; returns the count that went out (n when whole), -1 when the connection
  // failed before anything went out.
  int Send(const void* data, size_t n, int timeoutMs);
  // Receives exactly n bytes before the deadline (a monotonic time in ms, see NowMs()).
  Io ReceiveUntil(void* data, size_t n, int64_t deadlineMs);
  // errno of the last failed socket call (0 after a success).
  int lastError() const { return last_error_; }

  static int64_t NowMs();

 private:
  bool WaitFor(short events, int64_t deadlineMs);

  int fd_ = -1;
  SSL* ssl_ = nullptr;
  int last_error_ = 0;
  std::string tls_error_;
};

}  // namespace norv
