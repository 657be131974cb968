// A TCP connection or a listening socket behind a port. A connection reports CTS, DSR and
// DCD while the peer is there.
#pragma once
#include <memory>
#include <string>

#include "../common/channel.h"

namespace qlmod {

class SocketChannel : public Channel {
 public:
  explicit SocketChannel(int fd, bool listener = false);
  // Takes a duplicate of an open stream socket; null with *error when it is not one.
  static std::shared_ptr<SocketChannel> Adopt(int fd, int* error);
  // Listens on address:port (empty address: every interface).
  static std::shared_ptr<SocketChannel> Listen(const std::string& address, int port, int* error);
  // Connects within the time-out.
  static std::shared_ptr<SocketChannel> Connect(const std::string& host, int port, int timeoutMs, int* error);

  long Read(void* buffer, size_t size) override;
  long Write(const void* buffer, size_t size) override;
  int ModemStatus(bool textCarrier) override;
  bool IsSocket() const override { return true; }
  bool IsListener() const override { return listener_; }
  // The port the socket is bound to (a listener on port 0 gets one from the system).
  int LocalPort() const override;

 private:
  bool listener_;
};

}  // namespace qlmod
