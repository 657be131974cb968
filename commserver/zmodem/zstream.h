// The byte stream a transfer runs over: a pseudo-terminal, a socket or a port of the port
// library. Every wait is bounded so a transfer can always notice an abort.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zmodem {

class ZStream {
 public:
  virtual ~ZStream() = default;
  // Reads up to n bytes, waiting at most timeoutMs for the first one. Returns the count
  // read, 0 when nothing came in time, -1 when the stream is closed or failed.
  virtual int Read(uint8_t* buf, int n, int timeoutMs) = 0;
  // Writes all n bytes within a bounded time; false when that fails.
  virtual bool Write(const uint8_t* buf, int n) = 0;
  // Gives bytes back to be read again before anything new (where the stream can).
  virtual void Unread(const uint8_t* buf, int n) { (void)buf; (void)n; }
  // True where one read can never give more than a few kilobytes (a terminal, whose line
  // discipline passes at most 4 KB at a time): waiting for more there only stalls the sender.
  virtual bool PassesLittleAtOnce() const { return false; }
};

// A stream over a file descriptor (pty side, socket). Does not own the descriptor unless told.
class FdStream : public ZStream {
 public:
  explicit FdStream(int fd, bool owns = false, int writeTimeoutMs = 30000);
  ~FdStream() override;
  FdStream(const FdStream&) = delete;
  FdStream& operator=(const FdStream&) = delete;

  int Read(uint8_t* buf, int n, int timeoutMs) override;
  bool Write(const uint8_t* buf, int n) override;
  bool PassesLittleAtOnce() const override { return terminal_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  bool owns_;
  bool socket_;
  bool terminal_;
  int writeTimeoutMs_;
};

}  // namespace zmodem
