// An open byte stream behind one port: a serial line (termios) or a socket. The common
// module code reads and writes through it; the transport modules supply the kind.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "quenlink/quenlink.h"

namespace qlmod {

class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}
  virtual ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  int fd() const { return fd_; }

  // Non-blocking transfer: bytes moved, 0 when it would block, -1 on an error, and for
  // Read -2 when the other end has gone (end of stream).
  virtual long Read(void* buffer, size_t size);
  virtual long Write(const void* buffer, size_t size);

  // Line settings; sockets accept any and keep nothing.
  virtual bool Configure(const QlPortState& /*state*/) { return true; }
  virtual bool CanConfigure() const { return false; }
  // Modem-status bits (QL_MS_CTS, QL_MS_DSR, QL_MS_RI, QL_MS_DCD), without the delta bits.
  // `textCarrier` is the carrier that a modem's text answers reported, for lines that
  // cannot report DCD themselves.
  virtual int ModemStatus(bool textCarrier) = 0;
  // Modem-control lines (QL_MC_DTR, QL_MC_RTS); false when the line has none.
  virtual bool SetModemControl(int bits, bool on) { (void)bits; (void)on; return false; }
  virtual int ModemControl() const { return modemControl_; }
  virtual bool SetBreak(bool on) { (void)on; return false; }
  virtual bool SendFlowChar(bool xon) { (void)xon; return false; }
  // Bytes waiting in the system's buffers.
  virtual int InputQueued() const;
  virtual int OutputQueued() const;
  // Drops what waits in the system's buffers (QL_BUF_RX, QL_BUF_TX, QL_BUF_BOTH).
  virtual void Discard(int which) { (void)which; }
  // True while the peer is there; false after end of stream or a hang-up.
  bool PeerPresent() const { return !gone_; }
  void MarkGone() { gone_ = true; }
  virtual bool IsSocket() const { return false; }
  virtual bool IsListener() const { return false; }
  // The local TCP port of a socket, 0 for other channels.
  virtual int LocalPort() const { return 0; }
  // Error bits (QL_LS_OVERRUN .. QL_LS_BREAK) collected since the last call.
  virtual int TakeErrors() { return 0; }

 protected:
  int fd_;
  int modemControl_ = QL_MC_DTR | QL_MC_RTS;
  std::atomic<bool> gone_{false};
};

}  // namespace qlmod
