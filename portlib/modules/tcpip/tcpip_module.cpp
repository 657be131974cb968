// qltcpip.so: ports on TCP sockets. A port is a listener (type 20), a client connection
// (type 21) or a socket handed over by its owner (type 22, ComInithCom). The address and
// TCP port come from ComGetSetConfigEx, else from the keys "Address" and "TcpPort" of the
// port's section "COM<n>" in QUENLINK.INI.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "../common/entries.h"
#include "platform/profile.h"
#include "socket_channel.h"

namespace qlmod {

namespace {

constexpr const char* kIni = "QUENLINK.INI";
constexpr int kConnectTimeoutMs = 10000;
constexpr size_t kAddressMax = 64;

struct TcpConfig {
  std::string address;
  int tcpPort = -1;  // -1: not given
};

std::mutex g_configLock;
std::array<TcpConfig, 256>& Configs() {
  static auto* configs = new std::array<TcpConfig, 256>();
  return *configs;
}

uint8_t EffectiveType(int port, PortState& state) {
  uint8_t type;
  {
    std::lock_guard<std::mutex> g(state.lock);
    type = state.transportType;
  }
  if (type >= QL_TYPE_TCP_SERVER && type <= QL_TYPE_TCP_SOCKET) return type;
  std::string section = "COM" + std::to_string(port + 1);
  int t = platform::GetPrivateProfileIntA(section.c_str(), "ComType", QL_TYPE_TCP_SERVER, kIni) & 0xFF;
  if (t >= QL_TYPE_TCP_SERVER && t <= QL_TYPE_TCP_SOCKET) return static_cast<uint8_t>(t);
  return QL_TYPE_TCP_SERVER;
}

class TcpModule : public Module {
 public:
  uint16_t Version() const override { return QL_VERSION; }

  std::shared_ptr<Channel> OpenConfigured(int port, PortState& state, int* error) override {
    uint8_t type = EffectiveType(port, state);
    TcpConfig config;
    {
      std::lock_guard<std::mutex> g(g_configLock);
      config = Configs()[static_cast<size_t>(port)];
    }
    std::string section = "COM" + std::to_string(port + 1);
    if (config.address.empty()) config.address = platform::GetPrivateProfileStringA(section.c_str(), "Address", "", kIni);
    if (config.tcpPort < 0) config.tcpPort = platform::GetPrivateProfileIntA(section.c_str(), "TcpPort", -1, kIni);
    if (config.tcpPort < 0) {
      *error = EINVAL;
      return nullptr;
    }
    if (type == QL_TYPE_TCP_SERVER) return SocketChannel::Listen(config.address, config.tcpPort, error);
    if (type == QL_TYPE_TCP_CLIENT) return SocketChannel::Connect(config.address, config.tcpPort, kConnectTimeoutMs, error);
    *error = EINVAL;  // a type-22 port only takes a socket handed over
    return nullptr;
  }

  std::shared_ptr<Channel> Adopt(int, PortState&, intptr_t handle, int* error) override {
    if (handle < 0 || handle > INT32_MAX) {
      *error = EBADF;
      return nullptr;
    }
    return SocketChannel::Adopt(static_cast<int>(handle), error);
  }

  uint8_t GetSetConfig(int port, PortState& state, ComConfigRecord* record, int64_t) override {
    if (!record) return 0;
    if (record->flags & QL_CFG_QUERY_TYPE) {
      record->transportType = EffectiveType(port, state);
      return 1;
    }
    if (record->flags & QL_CFG_SET_TYPE) {
      uint8_t t = record->transportType;
      if (t < QL_TYPE_TCP_SERVER || t > QL_TYPE_TCP_SOCKET) return 0;
      std::lock_guard<std::mutex> g(state.lock);
      state.transportType = t;
    }
    std::lock_guard<std::mutex> g(g_configLock);
    TcpConfig& config = Configs()[static_cast<size_t>(port)];
    if (record->flags & QL_CFG_LOCAL_ADDRESS) {
      // The text runs from byte 6 for at most 64 bytes, ended by a NUL or by the limit.
      const char* text = reinterpret_cast<const char*>(record) + 6;
      const void* end = std::memchr(text, 0, kAddressMax);
      config.address.assign(text, end ? static_cast<size_t>(static_cast<const char*>(end) - text) : kAddressMax);
    }
    if (record->flags & QL_CFG_TCP_PORT) config.tcpPort = record->value;
    return 1;
  }

  bool PortPresent(int) override { return true; }
  void* OwnEntry(unsigned ordinal) override;
};

}  // namespace

namespace e {

uint8_t ComAcceptClient(int listeningPort, int64_t timeoutMs) {
  listeningPort &= 0xFF;
  PortState& ls = Port(listeningPort);
  std::shared_ptr<Channel> listener;
  {
    std::lock_guard<std::mutex> g(ls.lock);
    listener = ChannelOf(ls);
  }
  if (!listener || !listener->IsListener()) return 255;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  int fd = -1;
  for (;;) {
    fd = ::accept4(listener->fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) break;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) return 255;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || UserBreakRaised()) return 255;
    pollfd p{listener->fd(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long>(left, 20)));
  }
  // The accepted connection takes the highest free port, leaving the low ports (COM1 and
  // up) and the conventional socket and TAPI ports to their users.
  for (int p = 254; p >= 0; --p) {
    if (p == QL_PORT_SOCKET || p == QL_PORT_TAPI || p == listeningPort || IsOpen(p)) continue;
    PortState& s = Port(p);
    {
      std::lock_guard<std::mutex> g(s.lock);
      s.transportType = QL_TYPE_TCP_SOCKET;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Attach(p, s, std::make_shared<SocketChannel>(fd));
    return static_cast<uint8_t>(p);
  }
  ::close(fd);
  return 255;
}

// Sockets have no device names.
int ComSetCOMName(const char* deviceTemplate) {
  (void)deviceTemplate;
  return 1;
}

int RS_GuardNetworkStatus(int port, int reserved) {
  (void)reserved;
  PortState& s = Port(port);
  std::lock_guard<std::mutex> g(s.lock);
  auto ch = ChannelOf(s);
  return ch && !ch->IsListener() && ch->PeerPresent() ? 1 : 0;
}

}  // namespace e

namespace {
void* TcpModule::OwnEntry(unsigned ordinal) {
  using namespace e;
  switch (ordinal) {
    QL_ENTRY_CASE(ComAcceptClient)
    QL_ENTRY_CASE(RS_GuardNetworkStatus)
    QL_ENTRY_CASE(ComSetCOMName)
    default:
      return nullptr;
  }
}
}  // namespace

Module& ThisModule() {
  static Module* module = new TcpModule();  // outlives every port's monitor thread
  return *module;
}

}  // namespace qlmod

extern "C" __attribute__((visibility("default"))) void* QlEntry(unsigned ordinal) {
  return qlmod::ModuleEntry(ordinal);
}
