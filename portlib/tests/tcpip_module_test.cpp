// The TCP/IP module on loopback: a listening port accepting a client, a client port
// connecting, a socket handed over, transfers both ways and a peer that closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "pty_peer.h"
#include "signal_storm.h"

namespace {

// A 96-byte configuration record, as the owner of a socket hands it over.
struct WideConfig {
  ComConfigRecord head;
  char rest[96 - sizeof(ComConfigRecord)];
};
static_assert(sizeof(WideConfig) == 96);

WideConfig TcpConfig(uint16_t flags, uint8_t type, uint16_t tcpPort, const char* address) {
  WideConfig c{};
  c.head.flags = flags;
  c.head.transportType = type;
  c.head.value = tcpPort;
  if (address) std::memcpy(reinterpret_cast<char*>(&c) + 6, address, std::min<size_t>(std::strlen(address), 64));
  return c;
}

int ConnectTo(int tcpPort) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(tcpPort));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A plain listening socket on an ephemeral loopback port.
int ListenLoopback(int* tcpPort) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 2) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return -1;
  *tcpPort = ntohs(a.sin_port);
  return fd;
}

std::string RecvSome(int fd, size_t count) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (got.size() < count && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[256];
    ssize_t n = ::recv(fd, buf, std::min(sizeof buf, count - got.size()), 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

class TcpPort : public testing::Test {
 protected:
  void SetUp() override { PortlibConfig::Get().Ini(""); }
  void TearDown() override {
    for (int p : {10, 11, 12, 127, 254, 253}) ComReset(p);
  }
  // Routes the port to the TCP/IP module as a listener on an ephemeral port and opens it.
  int OpenListener(int port) {
    WideConfig c = TcpConfig(QL_CFG_SET_TYPE | QL_CFG_TCP_PORT | QL_CFG_LOCAL_ADDRESS, QL_TYPE_TCP_SERVER, 0,
                             "127.0.0.1");
    EXPECT_EQ(ComGetSetConfigEx(port, &c.head, 0), 1);
    EXPECT_EQ(ComInit(port), 1) << ComResult(port);
    ComInfoRecord info{QL_INFO_LOCAL_PORT, 0};
    EXPECT_EQ(ComGetInfo(port, &info), 1);
    return static_cast<int>(info.value);
  }
};

TEST_F(TcpPort, ListenAcceptTransferAndPeerClosing) {
  int tcpPort = OpenListener(10);
  ASSERT_GT(tcpPort, 0);
  ComConfigRecord query{};
  query.flags = QL_CFG_QUERY_TYPE;
  EXPECT_EQ(ComGetSetConfigEx(10, &query, 0), 1);
  EXPECT_EQ(query.transportType, QL_TYPE_TCP_SERVER);

  int client = ConnectTo(tcpPort);
  ASSERT_GE(client, 0);
  uint8_t port = ComAcceptClient(10, 2000);
  ASSERT_NE(port, 255);
  EXPECT_EQ(port, 254);  // the highest free port
  EXPECT_EQ(ComValid(port), 1);
  EXPECT_EQ(RS_Carrier(port), 1);
  EXPECT_EQ(RS_GuardNetworkStatus(port, 0), 1);

  int sent = 0;
  EXPECT_EQ(RS_TXPInTime(port, "abc", 3, 100, &sent), 3);
  EXPECT_EQ(RecvSome(client, 3), "abc");
  ASSERT_EQ(::send(client, "hello", 5, 0), 5);
  char buf[16] = {};
  int got = 0;
  EXPECT_EQ(RS_RXPInTime(port, buf, 5, 1000, &got), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");

  // The client leaves after a last word: that word is still read, then the line is down.
  ASSERT_EQ(::send(client, "bye", 3, 0), 3);
  ::close(client);
  EXPECT_EQ(RS_RXPInTime(port, buf, 16, 1000, &got), 3);
  EXPECT_TRUE(Eventually([&] { return RS_GuardNetworkStatus(port, 0) == 0; }));
  EXPECT_EQ(RS_Carrier(port), 0);
  EXPECT_EQ(RS_RXPInTime(port, buf, 4, 100, &got), -1);
  // Writing to a peer that has gone fails; it never ends the process with a signal.
  std::string big(1 << 16, 'x');
  for (int i = 0; i < 4; ++i) RS_TXPInTime(port, big.data(), static_cast<int>(big.size()), 50, &sent);
  EXPECT_LT(sent, static_cast<int>(big.size()));
  EXPECT_EQ(ComReset(port), 1);
}

TEST_F(TcpPort, AcceptWithoutClientTimesOutAndNonListenersAcceptNothing) {
  OpenListener(10);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ComAcceptClient(10, 100), 255);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  EXPECT_EQ(ComAcceptClient(11, 0), 255);  // not open
}

TEST_F(TcpPort, ClientPortConnectsToTheConfiguredAddress) {
  int tcpPort = 0;
  int server = ListenLoopback(&tcpPort);
  ASSERT_GE(server, 0);
  WideConfig c = TcpConfig(QL_CFG_SET_TYPE | QL_CFG_TCP_PORT | QL_CFG_LOCAL_ADDRESS, QL_TYPE_TCP_CLIENT,
                           static_cast<uint16_t>(tcpPort), "127.0.0.1");
  EXPECT_EQ(ComGetSetConfigEx(11, &c.head, 0), 1);
  ASSERT_EQ(ComInit(11), 1) << ComResult(11);
  int peer = ::accept(server, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  int sent = 0;
  EXPECT_EQ(RS_TXPInTime(11, "ping", 4, 100, &sent), 4);
  EXPECT_EQ(RecvSome(peer, 4), "ping");
  ASSERT_EQ(::send(peer, "pong", 4, 0), 4);
  char buf[4];
  int got = 0;
  EXPECT_EQ(RS_RXPInTime(11, buf, 4, 1000, &got), 4);
  EXPECT_EQ(std::string(buf, 4), "pong");
  ::close(peer);
  ::close(server);
  EXPECT_EQ(ComReset(11), 1);

  // Nobody listens any more: the connect fails.
  EXPECT_EQ(ComInit(11), 0);
  EXPECT_NE(ComResult(11), 0);
}

TEST_F(TcpPort, ClientConnectWaitsThroughSignals) {
  // A listener whose queue is full drops the next connection's first tries, so the connect
  // stays in progress until the queue has room again.
  int tcpPort = 0;
  int server = ListenLoopback(&tcpPort);
  ASSERT_GE(server, 0);
  ASSERT_EQ(::listen(server, 0), 0);
  int filler = ConnectTo(tcpPort);
  ASSERT_GE(filler, 0);
  WideConfig c = TcpConfig(QL_CFG_SET_TYPE | QL_CFG_TCP_PORT | QL_CFG_LOCAL_ADDRESS, QL_TYPE_TCP_CLIENT,
                           static_cast<uint16_t>(tcpPort), "127.0.0.1");
  EXPECT_EQ(ComGetSetConfigEx(11, &c.head, 0), 1);
  std::atomic<int> opened{-1};
  std::thread connecting([&] { opened = ComInit(11); });
  {
    fixtures::SignalStorm storm(connecting.native_handle());
    EXPECT_TRUE(storm.AwaitHits(50, [&] { return opened.load() >= 0; }));
    // Room in the queue: the connection's next try gets through.
    int first = ::accept(server, nullptr, nullptr);
    EXPECT_GE(first, 0);
    connecting.join();
    ::close(first);
  }
  ASSERT_EQ(opened.load(), 1) << ComResult(11);
  int peer = ::accept(server, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  int sent = 0;
  EXPECT_EQ(RS_TXPInTime(11, "ping", 4, 1000, &sent), 4);
  EXPECT_EQ(RecvSome(peer, 4), "ping");
  ::close(peer);
  ::close(filler);
  ::close(server);
}

TEST_F(TcpPort, HandedOverSocketBecomesAPort) {
  int tcpPort = 0;
  int server = ListenLoopback(&tcpPort);
  int mine = ConnectTo(tcpPort);
  int theirs = ::accept(server, nullptr, nullptr);
  ASSERT_GE(theirs, 0);

  // As the owner of a call-back socket hands it over: flags 0x0103, type 22, TCP port 0.
  WideConfig c = TcpConfig(0x0103, QL_TYPE_TCP_SOCKET, 0, "127.0.0.1");
  EXPECT_EQ(ComGetSetConfigEx(QL_PORT_SOCKET, &c.head, 0), 1);
  ASSERT_EQ(ComInithCom(QL_PORT_SOCKET, mine), 1);
  ::close(mine);  // the owner closes its own handle; the port keeps a duplicate
  EXPECT_EQ(ComValid(QL_PORT_SOCKET), 1);
  EXPECT_EQ(ComSetState(QL_PORT_SOCKET, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(ComSetBufSize(QL_PORT_SOCKET, 11040, 64512), 1);
  int sent = 0;
  EXPECT_EQ(RS_TXPInTime(QL_PORT_SOCKET, "data", 4, 100, &sent), 4);
  EXPECT_EQ(RecvSome(theirs, 4), "data");
  EXPECT_EQ(ComBufClear(QL_PORT_SOCKET, QL_BUF_RX), 1);
  EXPECT_EQ(ComReset(QL_PORT_SOCKET), 1);
  ::close(theirs);
  ::close(server);

  // Something that is not a stream socket is refused.
  EXPECT_EQ(ComInithCom(QL_PORT_SOCKET, 0x7FFFFFF0), 0);
  int pty[2];
  ASSERT_EQ(::pipe(pty), 0);
  EXPECT_EQ(ComInithCom(QL_PORT_SOCKET, pty[0]), 0);
  ::close(pty[0]);
  ::close(pty[1]);
}

TEST_F(TcpPort, TypeQueryAnswersTheConfiguredTcpType) {
  OpenListener(12);
  ComReset(12);
  ComConfigRecord toClient{};
  toClient.flags = QL_CFG_SET_TYPE;
  toClient.transportType = QL_TYPE_TCP_CLIENT;
  EXPECT_EQ(ComGetSetConfigEx(12, &toClient, 0), 1);
  ComConfigRecord query{};
  query.flags = QL_CFG_QUERY_TYPE;
  EXPECT_EQ(ComGetSetConfigEx(12, &query, 0), 1);
  EXPECT_EQ(query.transportType, QL_TYPE_TCP_CLIENT);
}

}  // namespace
