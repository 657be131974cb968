// A transfer's byte stream over an open port of the port library (a serial line, a modem, or
// the socket that the wireless link handed over).
#pragma once
#include "commserver/zmodem/zstream.h"

namespace zmodem {

class PortStream : public ZStream {
 public:
  explicit PortStream(int port, int writeTimeoutMs = 30000) : port_(port), writeTimeoutMs_(writeTimeoutMs) {}
  int Read(uint8_t* buf, int n, int timeoutMs) override;
  bool Write(const uint8_t* buf, int n) override;
  void Unread(const uint8_t* buf, int n) override;

 private:
  int port_;
  int writeTimeoutMs_;
};

}  // namespace zmodem
