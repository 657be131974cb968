// The link's TLS client against `openssl s_server` as an outside peer: handshake with a
// self-signed certificate, protocol versions under the default and the legacy policy, and
// peers that do not speak TLS at all.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "commserver/link/net_channel.h"
#include "commserver/tests/internet_fixture.h"
#include "tools/sim/loopback_port.h"

extern char** environ;

namespace {

using norv::NetChannel;
using norv::TlsPolicy;
constexpr uint32_t kLoopback = 0x7F000001;

// One `openssl s_server` on 127.0.0.1, ended by its process id.
struct SServer {
  pid_t pid = -1;
  // Held while the server lives: its readiness probes below could otherwise connect to
  // themselves on the port before the server binds it.
  sim::ReservedLoopbackPort reserved;
  int port = reserved.port();
  bool Start(const std::filesystem::path& dir, std::vector<std::string> extra) {
    std::vector<std::string> args = {"openssl", "s_server", "-quiet", "-accept",
                                     "127.0.0.1:" + std::to_string(port),
                                     "-cert", (dir / "cert.pem").string(), "-key", (dir / "key.pem").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid, "openssl", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    // Ready once it accepts a connection.
    for (int i = 0; i < 200; ++i) {
      NetChannel probe;
      int err = 0;
      if (probe.Open(kLoopback, port, 1000, &err)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  ~SServer() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

struct TlsPeerTest : ::testing::Test {
  std::filesystem::path dir;
  void SetUp() override {
    dir = nettest::MakeTempDir("tls");
    ASSERT_TRUE(sim::SharedTestCertificate().WriteTo(dir.string()));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A handshake with the given policy; the negotiated version, or "" when it failed.
  std::string Handshake(int port, const TlsPolicy& policy, std::string* error = nullptr) {
    SSL_CTX* ctx = norv::NewTlsClientContext(policy);
    NetChannel ch;
    int err = 0;
    std::string version;
    if (ch.Open(kLoopback, port, 3000, &err) && ch.StartTls(ctx, 5000)) version = ch.TlsVersion();
    if (error) *error = ch.lastTlsError();
    ch.Close();
    SSL_CTX_free(ctx);
    return version;
  }
};

TEST_F(TlsPeerTest, SelfSignedCertificateIsAcceptedWithTheSystemsVersions) {
  SServer server;
  ASSERT_TRUE(server.Start(dir, {}));
  EXPECT_EQ(Handshake(server.port, TlsPolicy{}), "TLSv1.3");
  // A second connection of the same process still has TLS (the library is never torn down).
  EXPECT_EQ(Handshake(server.port, TlsPolicy{}), "TLSv1.3");
}

TEST_F(TlsPeerTest, OldProtocolOnlyWithTheLegacySetting) {
  SServer server;
  ASSERT_TRUE(server.Start(dir, {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"}));
  std::string error;
  EXPECT_EQ(Handshake(server.port, TlsPolicy{}, &error), "");
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Handshake(server.port, TlsPolicy{true}), "TLSv1");
}

TEST_F(TlsPeerTest, PeersThatDoNotSpeakTlsFailWithinTheTimeout) {
  // A listener that accepts and then stays silent, and one that answers in plain text.
  for (bool talks : {false, true}) {
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(kLoopback);
    ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ::listen(lfd, 1);
    socklen_t len = sizeof sa;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len);
    std::thread peer([&] {
      int fd = ::accept(lfd, nullptr, nullptr);
      if (talks) {
        const char text[] = "HTTP/1.0 400 Bad Request\r\n\r\n";
        ::send(fd, text, sizeof text - 1, MSG_NOSIGNAL);
      }
      char b[512];
      while (::recv(fd, b, sizeof b, 0) > 0) {
      }
      ::close(fd);
    });
    SSL_CTX* ctx = norv::NewTlsClientContext({});
    NetChannel ch;
    int err = 0;
    ASSERT_TRUE(ch.Open(kLoopback, ntohs(sa.sin_port), 3000, &err));
    bool ok = true;
    int64_t ms = nettest::TimeMs([&] { ok = ch.StartTls(ctx, 800); });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(ch.tlsActive());
    if (!talks) {
      EXPECT_GE(ms, 700);
    }
    ch.Close();
    peer.join();
    ::close(lfd);
    SSL_CTX_free(ctx);
  }
}

}  // namespace
