#include "commserver/zmodem/port_stream.h"

#include "quenlink/quenlink.h"

namespace zmodem {

int PortStream::Read(uint8_t* buf, int n, int timeoutMs) {
  if (!buf || n <= 0) return 0;
  // Whatever is already buffered goes out at once; otherwise wait for the first byte only,
  // so a short packet is not held back by the port's quiet-gap rule.
  int got = ComReadEx(port_, buf, n);
  if (got < 0) return -1;
  if (got > 0) return got;
  int count = 0;
  int r = RS_RXPInTime(port_, buf, 1, timeoutMs < 0 ? 0 : timeoutMs, &count);
  if (count <= 0) return r < 0 || !ComValid(port_) ? -1 : 0;
  int more = n > 1 ? ComReadEx(port_, buf + 1, n - 1) : 0;
  return 1 + (more > 0 ? more : 0);
}

bool PortStream::Write(const uint8_t* buf, int n) {
  if (n <= 0) return true;
  int sent = 0;
  RS_TXPInTime(port_, buf, n, writeTimeoutMs_, &sent);
  return sent == n;
}

void PortStream::Unread(const uint8_t* buf, int n) {
  // Each byte goes in front of the receive buffer: last one first.
  for (int i = n - 1; i >= 0; --i) ComUngetChar(port_, buf[i]);
}

}  // namespace zmodem
