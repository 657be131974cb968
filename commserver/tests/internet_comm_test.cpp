// The network link against the simulator's network module: connect and login, the command
// frames, and what a misbehaving module does to each of them.
#include <signal.h>

#include <cerrno>
#include <cstring>

#include "commserver/tests/internet_fixture.h"
#include "platform/registry.h"

namespace {

using norv::CInternetComm;
using nettest::NetFixture;
using sim::Bytes;
using sim::NetFault;

Bytes ControlRead(const char (&tag)[5]) {
  Bytes r{0x9F, 0, 0, 0, 0, 0, 0};
  uint32_t t = sim::Tag(tag);
  std::memcpy(r.data() + 3, &t, 4);
  return r;
}

Bytes Unscramble(Bytes f) {
  for (size_t i = f.size() - 1; i >= 9; --i) f[i] ^= f[i - 1];
  return f;
}

struct LoginCase {
  const char* name;
  const char* version;
  const char* modulePassword;
  const char16_t* linkPassword;
  bool connects;
  bool tls;
  int goodLogins;
  bool badPasswordShown;
};

TEST_F(NetFixture, ConnectAndLoginAroundTheTlsFirmware) {
  const LoginCase cases[] = {
      {"tls, right password", "2.2049", "secret", u"secret", true, true, 1, false},
      {"tls, wrong password", "2.2049", "secret", u"wrong", false, true, 0, true},
      {"tls firmware, no password", "2.2099", "", u"", true, false, 0, false},
      {"older firmware ignores the password", "2.2048", "", u"secret", true, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hook.messages.clear();
    StartModule(nettest::Opts(c.version, c.modulePassword));
    auto link = MakeLink(c.linkPassword);
    EXPECT_EQ(link->Connect(), c.connects);
    EXPECT_EQ(link->IsConnected(), c.connects);
    EXPECT_EQ(link->linkState(), c.connects ? norv::kLinkNetwork : norv::kLinkNone);
    EXPECT_EQ(link->tlsActive(), c.tls);
    EXPECT_EQ(Count(CInternetComm::kCmdStartTls), c.tls ? 1 : 0);
    EXPECT_EQ(Count(CInternetComm::kCmdLogin), c.tls ? 1 : 0);
    EXPECT_EQ(module->goodLogins(), c.goodLogins);
    EXPECT_EQ(!hook.messages.empty() && hook.messages[0] == u"Bad password.", c.badPasswordShown);
    // The firmware is asked in plain TCP first, once per object.
    ASSERT_FALSE(module->commands().empty());
    EXPECT_EQ(module->commands().front(), CInternetComm::kCmdFirmware);
    link.reset();
    module->Stop();
  }
}

TEST_F(NetFixture, LoginFrameCarriesThePasswordScrambled) {
  StartModule(nettest::Opts("2.2049", "k"));
  for (int i = 0; i < 6; ++i) {
    auto link = MakeLink(u"k");
    ASSERT_TRUE(link->Connect());
  }
  auto frames = module->rawFrames(CInternetComm::kCmdLogin);
  ASSERT_EQ(frames.size(), 6u);
  for (const Bytes& f : frames) {
    int32_t len;
    std::memcpy(&len, f.data() + 4, 4);
    EXPECT_EQ(static_cast<size_t>(len), f.size());
    EXPECT_GE(len, 90);
    EXPECT_LE(len, 251);
    Bytes p = Unscramble(f);
    EXPECT_EQ(p[17], 1);
    EXPECT_GE(p[16], 18);
    EXPECT_EQ(p[8 + p[16]], 'k');
    int32_t value;
    std::memcpy(&value, p.data() + 12, 4);
    EXPECT_EQ(value, sim::NetFrontend::Options{}.loginValue);
  }
  EXPECT_EQ(module->goodLogins(), 6);
}

// A refused login fails from module firmware 2.2039 on (with "Bad password." for -253);
// older modules answer the login with anything, so any answer counts as success there.
TEST_F(NetFixture, LoginAnswerCountsFromFirmware2_2039) {
  for (auto [version, expected, shown] :
       {std::tuple{"2.2039", CInternetComm::kBadPasswordAnswer, true}, {"2.2038", 0, false}}) {
    hook.messages.clear();
    StartModule(nettest::Opts(version, "secret"));
    auto link = MakeLink();
    ASSERT_TRUE(link->Connect());  // no password: plain, no login on connect
    EXPECT_EQ(link->SendPasswordLogin(u"wrong"), expected) << version;
    EXPECT_EQ(module->badLogins(), 1);
    EXPECT_EQ(!hook.messages.empty() && hook.messages[0] == u"Bad password.", shown);
    link.reset();
    module->Stop();
  }
}

TEST_F(NetFixture, PasswordsThatDoNotFitTheLoginFrameAreRefused) {
  const std::string longest(63, 'x');
  StartModule(nettest::Opts("2.2099", longest.c_str()));
  {
    auto link = MakeLink(CString(longest.begin(), longest.end()));
    EXPECT_TRUE(link->Connect());
    EXPECT_EQ(module->goodLogins(), 1);
  }
  // One character more has no room in the shortest frame: nothing is built or sent.
  for (size_t n : {64u, 300u}) {
    hook.messages.clear();
    auto link = MakeLink(CString(n, u'x'));
    EXPECT_FALSE(link->Connect());
    EXPECT_EQ(module->rawFrames(CInternetComm::kCmdLogin).size(), 1u);
    ASSERT_FALSE(hook.messages.empty());
    EXPECT_NE(hook.messages[0].find(u"too long"), std::u16string::npos);
  }
}

TEST_F(NetFixture, CommandFrames) {
  StartModule();
  auto link = MakeLink();
  ASSERT_TRUE(link->Connect());
  module->ClearLog();

  // Plain commands carry only their code.
  EXPECT_EQ(link->BeginTransaction(), 0);
  EXPECT_EQ(link->EndTransaction(), 0);
  EXPECT_EQ(module->rawFrames(16).at(0), (Bytes{16, 0, 0, 0}));
  EXPECT_EQ(module->rawFrames(17).at(0), (Bytes{17, 0, 0, 0}));

  // Text commands: code, text length, text without terminator.
  EXPECT_EQ(link->SendStringCommand("hello", 13), 0);
  EXPECT_EQ(module->rawFrames(13).at(0), (Bytes{13, 0, 0, 0, 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(link->SendStringCommand(nullptr, 32), CInternetComm::kErrNullPointer);

  // Exchange: the reply body from its start, cut to the caller's room, with progress.
  Bytes settings = model.Block(1);
  Bytes req = ControlRead("CO01");
  Bytes reply(8000, 0xEE);
  nettest::MessageLog progress;
  EXPECT_EQ(link->Exchange(req.data(), 7, reply.data(), 8000), 4 + 6788);
  EXPECT_EQ(Bytes(reply.begin() + 4, reply.begin() + 4 + 6788), settings);
  EXPECT_EQ(reply[4 + 6788], 0xEE);
  EXPECT_EQ(link->Exchange(req.data(), 7, reply.data(), 10), 10);
  Bytes frame18 = module->rawFrames(18).at(0);
  EXPECT_EQ(Bytes(frame18.begin(), frame18.begin() + 8), (Bytes{18, 0, 0, 0, 7, 0, 0, 0}));
  EXPECT_EQ(Bytes(frame18.begin() + 8, frame18.end()), req);

  // ExchangeEx: the whole body, or the body less its first int32.
  Bytes part(16);
  EXPECT_EQ(link->ExchangeEx(req.data(), 7, part.data(), 16, false), 16);
  EXPECT_EQ(part, Bytes(settings.begin(), settings.begin() + 16));
  EXPECT_EQ(link->ExchangeEx(req.data(), 7, part.data(), 16, true), 16);
  EXPECT_EQ(Bytes(part.begin() + 4, part.end()), Bytes(settings.begin(), settings.begin() + 12));

  // ExchangeStatus: the first int32 of the body.
  EXPECT_EQ(link->ExchangeStatus(req.data(), 7), 0);
  EXPECT_EQ(module->rawFrames(20).size(), 1u);

  // Write hands bytes to the instrument, Read takes its output.
  int sent = -7, err = -7;
  EXPECT_EQ(link->Write(req.data(), 7, &sent, &err), 0);
  EXPECT_EQ(sent, -7);  // not written by this link
  uint32_t lenWord = 0;
  int got = 0;
  EXPECT_EQ(link->Read(&lenWord, 4, &got, 0), 4);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(lenWord, 4u + 6788u);
  EXPECT_EQ(module->rawFrames(5).at(0), (Bytes{5, 0, 0, 0, 4, 0, 0, 0}));
  EXPECT_EQ(link->Write(nullptr, 7, nullptr, nullptr), CInternetComm::kErrNullPointer);
  EXPECT_EQ(link->Write(req.data(), 0, nullptr, nullptr), CInternetComm::kErrSize);

  // QueryShort: 11 bytes out, at most 4 back.
  int32_t v = -1;
  EXPECT_EQ(link->QueryShort(0x8083, 0x01, &v), 4);
  EXPECT_EQ(module->rawFrames(27).at(0), (Bytes{27, 0, 0, 0, 3, 0, 0, 0, 0x83, 0x80, 0x01}));
  EXPECT_EQ(link->QueryLoginValue(&v), 4);
  EXPECT_EQ(v, sim::NetFrontend::Options{}.loginValue);

  // The firmware text is asked once and kept.
  CString fw;
  EXPECT_EQ(link->GetFirmwareVersion(fw), 4);
  EXPECT_EQ(fw, u"2.2099");
  EXPECT_TRUE(module->rawFrames(19).empty());
  EXPECT_EQ(link->ChunkSize(), 25600);

  // ResetSession: disconnect (23), connect (22), reset (2).
  EXPECT_TRUE(link->ResetSession());
  auto cmds = module->commands();
  ASSERT_GE(cmds.size(), 3u);
  EXPECT_EQ(std::vector<int32_t>(cmds.end() - 3, cmds.end()), (std::vector<int32_t>{23, 22, 2}));
  EXPECT_TRUE(link->Disconnect());
  EXPECT_FALSE(link->IsConnected());
  EXPECT_EQ(module->commands().back(), 23);
}

TEST_F(NetFixture, ChunkSizeFollowsTheModuleFirmware) {
  for (auto [version, chunk] : {std::pair{"2.2099", 25600}, {"2.2098", 4096}, {"1.0", 4096}}) {
    StartModule(nettest::Opts(version));
    auto link = MakeLink();
    ASSERT_TRUE(link->Connect());
    EXPECT_EQ(link->ChunkSize(), chunk) << version;
    module->Stop();
  }
}

struct FaultCase {
  NetFault fault;
  int expected;  // 0: any negative result
};

// Every way a reply can go wrong ends the call with an error within the link's time-out, and
// the link works again for the next request. Run in plain TCP and under TLS (where the module
// closes without close_notify).
TEST_F(NetFixture, BrokenRepliesEndInAnErrorAndTheLinkRecovers) {
  const FaultCase cases[] = {
      {NetFault::kDrop, CInternetComm::kErrReceive},
      {NetFault::kStall, CInternetComm::kErrReceive},
      {NetFault::kWrongLength, CInternetComm::kErrReceive},
      {NetFault::kHugeLength, CInternetComm::kErrSize},
      {NetFault::kNegativeLength, CInternetComm::kErrSize},
      {NetFault::kDropMidReply, CInternetComm::kErrReceive},
      {NetFault::kGarbage, 0},
  };
  for (bool tls : {false, true}) {
    StartModule(nettest::Opts("2.2099", tls ? "pw" : ""));
    auto link = MakeLink(tls ? u"pw" : u"");
    ASSERT_TRUE(link->Connect());
    Bytes req = ControlRead("CO02");
    Bytes reply(7000);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "tls " << tls << " fault " << static_cast<int>(c.fault));
      module->InjectFault(c.fault);
      int r = 0;
      int64_t ms = nettest::TimeMs([&] { r = link->Exchange(req.data(), 7, reply.data(), 7000); });
      if (c.expected) EXPECT_EQ(r, c.expected);
      else EXPECT_LT(r, 0);
      EXPECT_LT(ms, 4 * kTimeoutMs + 2000);
      // The next request goes through on a fresh connection.
      EXPECT_EQ(link->Exchange(req.data(), 7, reply.data(), 7000), 4 + 6652);
      EXPECT_EQ(link->tlsActive(), tls);
    }
    link.reset();
    module->Stop();
  }
}

TEST_F(NetFixture, WriteAndReadFailWithTheirCodes) {
  StartModule();
  auto link = MakeLink();
  ASSERT_TRUE(link->Connect());
  Bytes req = ControlRead("CO01");
  int got = -1;
  uint8_t buf[8] = {};
  module->InjectFault(NetFault::kStall);
  EXPECT_EQ(link->Read(buf, 8, &got, 0), CInternetComm::kErrReceive);
  EXPECT_EQ(got, 0);
  int32_t first;
  std::memcpy(&first, buf, 4);
  EXPECT_EQ(first, CInternetComm::kErrReceive);  // the error also lands in the buffer
  module->InjectFault(NetFault::kDrop);
  EXPECT_LT(link->Write(req.data(), 7, nullptr, nullptr), 0);
}

TEST_F(NetFixture, RetriedOperationsTryAgainOnANewConnection) {
  StartModule();
  auto link = MakeLink(u"", 1);  // two tries
  ASSERT_TRUE(link->Connect());
  int before = module->connections();
  module->InjectFault(NetFault::kStall);
  EXPECT_EQ(link->SendCommand(26), 0);
  EXPECT_EQ(module->connections(), before + 1);
  EXPECT_EQ(Count(26), 2);
  // One try only: the same silence is the result (the module serves one link at a time).
  link.reset();
  auto once = MakeLink(u"", 0);
  ASSERT_TRUE(once->Connect());
  module->InjectFault(NetFault::kStall);
  EXPECT_EQ(once->SendCommand(26), CInternetComm::kErrReceive);
}

TEST_F(NetFixture, TimeoutClassesSetReceiveTimeAndTries) {
  StartModule();
  for (auto [cls, ms, tries] : {std::tuple{0, 10000, 1}, {1, 30000, 2}, {7, 60000, 5}}) {
    CInternetComm link(sim::NetFrontend::kLoopback, module->port(), u"", cls);
    EXPECT_EQ(link.defaultReceiveTimeout(), ms);
    EXPECT_EQ(link.tries(), tries);
    EXPECT_EQ(link.receiveTimeout(), ms);  // from the first receive, not a minute until a transfer
  }
}

TEST_F(NetFixture, RefusedConnectionAndErrorTexts) {
  StartModule();
  const int port = module->port();
  module->Stop();  // nothing listens there now
  CInternetComm link(sim::NetFrontend::kLoopback, port, u"", 0);
  link.SetRetryPause(10);
  EXPECT_FALSE(link.Connect());
  EXPECT_FALSE(link.IsConnected());
  EXPECT_EQ(link.lastConnectError(), ECONNREFUSED);
  EXPECT_EQ(link.GetErrorText(CInternetComm::kErrConnect), u"Failed to connect to the remote IP address");
  EXPECT_EQ(link.GetErrorText(CInternetComm::kErrReceive),
            u"Cound not receive a response from the remote IP address");
  EXPECT_EQ(link.GetErrorText(CInternetComm::kErrDaemonAck), u"Unknown error code was returned.");
  EXPECT_EQ(link.GetErrorText(0x20000001), u"Unknown error code was returned.");
  EXPECT_EQ(link.GetErrorText(ECONNREFUSED), platform::FromUtf8(std::strerror(ECONNREFUSED)));
  EXPECT_EQ(link.GetErrorText(static_cast<int>(0x80000000u | ECONNREFUSED)),
            platform::FromUtf8(std::strerror(ECONNREFUSED)));
  link.PurgeInput();  // does nothing, also without a connection
}

// A module that vanishes while the host writes must not end the host with SIGPIPE.
TEST_F(NetFixture, WritingToAVanishedModuleRaisesNoSignal) {
  ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL) << "the test needs SIGPIPE's default action";
  for (bool tls : {false, true}) {
    StartModule(nettest::Opts("2.2099", tls ? "pw" : ""));
    auto link = MakeLink(tls ? u"pw" : u"");
    ASSERT_TRUE(link->Connect());
    module->Stop();
    Bytes big(4 << 20, 0x55);
    for (int i = 0; i < 3; ++i) EXPECT_LT(link->Write(big.data(), static_cast<int>(big.size()), nullptr, nullptr), 0);
    EXPECT_LT(link->SendCommand(26), 0);
    link.reset();
  }
}

TEST_F(NetFixture, LegacyTlsIsAnExplicitSetting) {
  StartModule();
  EXPECT_FALSE(MakeLink()->tlsPolicy().legacy);
  ASSERT_TRUE(platform::Profile::WriteInt("Network", "LegacyTls", 1));
  EXPECT_TRUE(MakeLink()->tlsPolicy().legacy);
}

Bytes NetControlWrite(const char (&tag)[5], const Bytes& payload) {
  Bytes r{0x1F, 0, 0};
  const int32_t n = static_cast<int32_t>(payload.size()) + 4;
  const uint32_t t = sim::Tag(tag);
  r.insert(r.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
  r.insert(r.end(), reinterpret_cast<const uint8_t*>(&t), reinterpret_cast<const uint8_t*>(&t) + 4);
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

// A write the instrument answers late has reached it all the same: the module took the request
// whole, so sending it again on a new connection would delete a file twice, set the clock twice
// (with the drift of the first answer's wait) or apply a settings upload twice. An answer
// within the time-out is the write's success; a late one is the link's failure, and the write
// is counted once either way. Two tries are allowed (the middle time-out class), as users
// on a busy network choose.
TEST_F(NetFixture, ASlowWriteReachesTheInstrumentOnce) {
  StartModule();
  model.AddFile({"SLOW0001.B00", Bytes(100, 1), 1700000000});
  const Bytes name{'S', 'L', 'O', 'W', '0', '0', '0', '1', '.', 'B', '0', '0', 0};
  Bytes erase{0x01, 0, 0, 0x12, 0x91};  // operation 37138, selector 0
  erase.insert(erase.end(), name.begin(), name.end());
  const Bytes seconds{0x00, 0x5E, 0xD0, 0xB2};
  const struct {
    const char* name;
    Bytes request;
  } cases[] = {
      {"delete a file", erase},
      {"set the clock", NetControlWrite("DT01", seconds)},
      {"upload the settings", NetControlWrite("CO01", Bytes(6788, 3))},
  };
  auto link = MakeLink(u"", 1);
  ASSERT_EQ(link->tries(), 2);
  ASSERT_TRUE(link->Connect());
  for (const auto& c : cases) {
    for (const bool late : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (late ? ", answered late" : ", answered in time"));
      const size_t before = model.requests().size();
      link->SetReceiveTimeout(kTimeoutMs);
      model.SetAnswerDelay(late ? 2 * kTimeoutMs : kTimeoutMs / 4);
      const int r = link->ExchangeStatus(c.request.data(), static_cast<int>(c.request.size()));
      model.SetAnswerDelay(0);
      // The module serves one connection at a time: once a later command is answered, every
      // request sent before it has reached the instrument.
      link->SetReceiveTimeout(30'000);
      ASSERT_GE(link->SendCommand(26), 0);
      const auto all = model.requests();
      int received = 0;
      for (size_t i = before; i < all.size(); ++i) received += all[i] == c.request;
      EXPECT_EQ(received, 1);
      if (late) EXPECT_EQ(r, CInternetComm::kErrReceive);
      else EXPECT_GE(r, 0);
    }
  }
}

}  // namespace
