// The wireless link: wake-up by e-mail (a fake sendmail that records what it was given) and
// by SMS (a scripted GSM modem on a pty), the call-back over loopback from the instrument
// simulator, the handshake that must prove the caller, and ZMODEM over the call-back socket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "commserver/link/wireless_comm.h"
#include "commserver/tests/link_test_helpers.h"
#include "commserver/tests/zmodem_peer.h"
#include "tools/sim/callback_frontend.h"

namespace {

using namespace norv;
using zpeer::TempDir;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A sendmail stand-in: its arguments one per line to "args", its input to "message".
fs::path FakeSendmail(const fs::path& dir, int status) {
  fs::path p = dir / "sendmail";
  std::ofstream(p) << "#!/bin/sh\nd=$(dirname \"$0\")\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args\"\n"
                      "cat > \"$d/message\"\nexit "
                   << status << "\n";
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

std::unique_ptr<CWirelessComm> MakeLink(const std::string& mode, const std::string& address, int com, int tcpPort,
                                        int timeout = 20) {
  auto link = std::make_unique<CWirelessComm>(mode, address, "127.0.0.1", com, tcpPort, 1234, timeout);
  link->SetListenAddress("127.0.0.1");
  link->SetHandshakeWaitMs(3000);
  return link;
}

// One request through the connected link: the firmware answer, 48 bytes behind its length.
void ExpectFirmwareAnswer(CWirelessComm& link) {
  Bytes req = {135, 0, 0};
  int sent = 0, err = 0;
  ASSERT_EQ(link.Write(req.data(), 3, &sent, &err), 0);
  EXPECT_EQ(sent, 7);
  int32_t len = 0;
  int got = 0;
  ASSERT_EQ(link.Read(&len, 4, &got, 3000), 4);
  ASSERT_EQ(len, 48);
  Bytes body(48);
  EXPECT_EQ(link.Read(body.data(), 48, &got, 3000), 48);
}

TEST(WirelessComm, WakeUpText) {
  EXPECT_EQ(CWirelessComm::WakeUpText("10.0.0.2", 7000), "IPP10.0.0.2:7000IPP");
}

// E-mail wake-up: the address reaches the program as one argument whatever it holds, the
// text is the subject and the body; then the simulator calls back and answers a request.
TEST(WirelessComm, MailWakeUpThenCallBack) {
  TempDir dir;
  sim::InstrumentModel q47;
  q47.SetPassword(1234);
  sim::CallbackFrontend caller(q47, {});
  const sim::ReservedLoopbackPort tcpPort;
  const std::string address = "Site 4 <ops@example.org>; touch \"$HOME/x\" `id`";
  auto link = MakeLink("EMAIL", address, 0, tcpPort);
  link->SetMailProgram(FakeSendmail(dir.path, 0).string());
  caller.CallBack(tcpPort);
  ASSERT_TRUE(link->Connect());
  EXPECT_TRUE(link->wakeUpSent());
  EXPECT_EQ(link->linkState(), kLinkWireless);
  EXPECT_TRUE(link->IsConnected());
  EXPECT_EQ(Slurp(dir.path / "args"), "-i\n--\n" + address + "\n");
  const std::string text = "IPP127.0.0.1:" + std::to_string(tcpPort) + "IPP";
  EXPECT_NE(Slurp(dir.path / "message").find("Subject: " + text + "\n\n" + text + "\n"), std::string::npos);
  EXPECT_EQ(caller.answerText(), "Q47 V2.1:1234");
  ExpectFirmwareAnswer(*link);
  link->Disconnect();
  EXPECT_FALSE(link->IsConnected());
}

// The instrument hanging up ends a waiting read at once, not at the minute-long silence limit,
// and the link counts as disconnected.
TEST(WirelessComm, HangUpEndsAWaitingRead) {
  TempDir dir;
  sim::InstrumentModel q47;
  q47.SetPassword(1234);
  sim::CallbackFrontend caller(q47, {});
  const sim::ReservedLoopbackPort tcpPort;
  auto link = MakeLink("EMAIL", "ops@example.org", 0, tcpPort);
  link->SetMailProgram(FakeSendmail(dir.path, 0).string());
  caller.CallBack(tcpPort);
  ASSERT_TRUE(link->Connect());
  ExpectFirmwareAnswer(*link);
  caller.Stop();
  int32_t len = 0;
  int got = -1;
  EXPECT_EQ(link->Read(&len, 4, &got, 3000), 0);
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(link->IsConnected());
}

TEST(WirelessComm, MailFailuresEndTheConnect) {
  TempDir dir;
  struct Row {
    const char* label;
    std::string address;
    int status;       // of the program
    bool program;     // it exists
    bool runs;        // it was started
  } rows[] = {
      {"missing program", "ops@example.org", 0, false, false},
      {"program fails", "ops@example.org", 75, true, true},
      {"line break in address", "ops@example.org\r\nBcc: all@example.org", 0, true, false},
      {"empty address", "", 0, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    fs::remove(dir.path / "args");
    // A call-back wait of ten minutes, which a link that waited would show.
    const sim::ReservedLoopbackPort tcpPort;
    auto link = MakeLink("EMAIL", r.address, 0, tcpPort, 600);
    link->SetMailProgram(r.program ? FakeSendmail(dir.path, r.status).string() : (dir.path / "none").string());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(link->Connect());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::minutes(10));  // no call-back wait
    EXPECT_EQ(fs::exists(dir.path / "args"), r.runs);
    EXPECT_FALSE(link->wakeUpSent());
  }
}

// A GSM modem on a pty: records the command lines (ended by a carriage return) and answers
// as a modem in numeric mode would.
class GsmModem {
 public:
  explicit GsmModem(int master, std::map<std::string, std::string> answers = {})
      : master_(master), answers_(std::move(answers)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~GsmModem() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::string> Lines() {
    std::lock_guard l(mu_);
    return lines_;
  }

 private:
  void Run() {
    std::string line;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char c;
      if (read(master_, &c, 1) != 1) continue;
      if (c != '\r') {
        line.push_back(c);
        continue;
      }
      {
        std::lock_guard l(mu_);
        lines_.push_back(line);
      }
      std::string answer;
      if (answers_.count(line)) answer = answers_[line];
      else if (line == "ATZ") answer = "\r\nOK\r\n";
      else if (line.rfind("AT+CMGS=", 0) == 0) answer = "\r\n> ";
      else if (!line.empty() && line.back() == '\x1a') answer = "\r\n+CMGS: 7\r\n0\r";
      else answer = "0\r";
      if (write(master_, answer.data(), answer.size()) < 0) break;
      line.clear();
    }
  }
  int master_;
  std::map<std::string, std::string> answers_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::string> lines_;
};

TEST(WirelessComm, SmsWakeUpCommands) {
  struct Row {
    std::string number;
    std::string cmgs;
  } rows[] = {
      {"+4917012345@sms.example.org", "AT+CMGS=+4917012345"},
      {"+4917012345", "AT+CMGS=+4917012345"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.number);
    zpeer::Pty pty;
    int com = linktest::ComPortOfPty(pty.master);
    if (com < 1 || com > 255) GTEST_SKIP();
    GsmModem modem(pty.master);
    auto link = MakeLink("EDGE", r.number, com, 7000);
    const std::string text = CWirelessComm::WakeUpText("10.0.0.2", 7000);
    ASSERT_TRUE(link->SendWakeUpSms(com, r.number, text));
    std::vector<std::string> expected = {"ATZ", "ATEV", "AT+CGATT=1", "AT+CMGF=1", r.cmgs,
                                         "IPP10.0.0.2:7000IPP\x1a"};
    EXPECT_EQ(modem.Lines(), expected);
  }
}

TEST(WirelessComm, SmsStopsAtTheFirstRefusal) {
  zpeer::Pty pty;
  int com = linktest::ComPortOfPty(pty.master);
  if (com < 1 || com > 255) GTEST_SKIP();
  GsmModem modem(pty.master, {{"AT+CGATT=1", "4\r"}});
  const sim::ReservedLoopbackPort tcpPort;
  auto link = MakeLink("EDGE", "+4917012345", com, tcpPort, 1);
  EXPECT_FALSE(link->Connect());
  EXPECT_EQ(modem.Lines(), (std::vector<std::string>{"ATZ", "ATEV", "AT+CGATT=1"}));
  EXPECT_FALSE(link->wakeUpSent());
  // A number with a control character never reaches the modem.
  EXPECT_FALSE(link->SendWakeUpSms(com, "+49170\x1a" "AT", "IPPx:1IPP"));
  EXPECT_EQ(modem.Lines().size(), 3u);
}

// "EDGE" without a modem port sends nothing and only waits for the call-back.
TEST(WirelessComm, EdgeWithoutModemOnlyWaits) {
  sim::InstrumentModel q47;
  q47.SetPassword(1234);
  sim::CallbackFrontend caller(q47, {});
  const sim::ReservedLoopbackPort tcpPort;
  auto link = MakeLink("EDGE", "+4917012345", 0, tcpPort);
  caller.CallBack(tcpPort);
  ASSERT_TRUE(link->Connect());
  EXPECT_FALSE(link->wakeUpSent());
  ExpectFirmwareAnswer(*link);
}

TEST(WirelessComm, CallBackThatNeverComes) {
  const sim::ReservedLoopbackPort tcpPort;
  auto link = MakeLink("NONE", "", 0, tcpPort, 1);
  linktest::RecordingWindow patient;
  link->SetNotifyWindow(&patient);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(link->Connect());
  auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(1000));
  // The wait pauses between its rounds: the window is asked a few times a second, not flooded.
  const auto asked = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
  EXPECT_GE(patient.queries.load(), 1);
  EXPECT_LE(patient.queries.load(), asked / 10 + 1);
  link.reset();  // one wireless link at a time

  // A zero answer to the go-on query ends the wait at once.
  linktest::RecordingWindow window;
  window.goOn = false;
  const sim::ReservedLoopbackPort secondPort;
  auto cancelled = MakeLink("NONE", "", 0, secondPort, 60);
  cancelled->SetNotifyWindow(&window);
  EXPECT_FALSE(cancelled->Connect());
  EXPECT_EQ(window.queries.load(), 1);  // a wait that went on would ask again
}

// Whoever calls back must be the instrument: a caller without the greeting, with another
// greeting, or without "Ready" does not become a connected link.
TEST(WirelessComm, CallerMustProveToBeTheInstrument) {
  struct Row {
    const char* label;
    std::string greeting;
    bool sendGreeting, answerReady;
    int password;
  } rows[] = {
      {"silent", "", false, true, 1234},
      {"other device", "CONNECT 9600:XR9 V1.0:", true, true, 1234},
      {"no colon", "Q47 V2.1", true, true, 1234},
      {"no Ready", "CONNECT 9600:Q47 V2.1:", true, false, 1234},
      {"wrong password", "CONNECT 9600:Q47 V2.1:", true, true, 999},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    sim::InstrumentModel q47;
    q47.SetPassword(r.password);
    if (r.sendGreeting) q47.SetGreeting(r.greeting);
    sim::CallbackFrontend caller(q47, {r.sendGreeting, r.answerReady, nullptr});
    const sim::ReservedLoopbackPort tcpPort;
    auto link = MakeLink("NONE", "", 0, tcpPort);
    link->SetHandshakeWaitMs(300);
    caller.CallBack(tcpPort);
    EXPECT_FALSE(link->Connect());
    EXPECT_FALSE(link->IsConnected());
    EXPECT_EQ(link->linkState(), kLinkNone);
    EXPECT_EQ(link->socketHandle(), -1);
    EXPECT_EQ(link->port(), nullptr);
  }
}

// A greeting that reaches the PC in two pieces (the modem's network cuts it where it likes) is
// answered as one: the PC waits for the rest instead of answering the first piece.
TEST(WirelessComm, GreetingInPiecesIsAnsweredWhole) {
  const std::pair<std::string, std::string> splits[] = {
      {"CONNECT 9600:Q4", "7 V2.1:"}, {"CONNECT 9600:", "Q47 V2.1:"}, {"CONNECT 9600:Q47 V2", ".1:\r\n"}};
  for (const auto& split : splits) {
    const std::string& first = split.first;  // named, not bound: the thread below captures them
    const std::string& rest = split.second;
    SCOPED_TRACE(first);
    const sim::ReservedLoopbackPort tcpPort;
    std::string early, answer;
    std::thread instrument([&] {
      const int fd = linktest::CallThePc(tcpPort);
      if (fd < 0) return;
      auto say = [&](const std::string& s) { send(fd, s.data(), s.size(), MSG_NOSIGNAL); };
      auto hear = [&](int waitMs) {
        char buf[256];
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, waitMs) != 1) return std::string();
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
      };
      say(first);
      early = hear(300);  // a PC that answers the first piece answers here
      say(rest);
      if (early.empty()) answer = hear(10000);
      if (answer == "Q47 V2.1:1234") say("Ready\r\n");
      hear(10000);  // until the PC hangs up
      close(fd);
    });
    auto link = MakeLink("NONE", "", 0, tcpPort);
    EXPECT_TRUE(link->Connect());
    link->Disconnect();
    instrument.join();
    EXPECT_EQ(early, "");
    EXPECT_EQ(answer, "Q47 V2.1:1234");
  }
}

// ZMODEM over the call-back: the instrument answers the PC's request with `sz` on the same
// socket.
TEST(WirelessComm, ZModemOverTheCallBack) {
  TempDir src, dst;
  auto a = zpeer::RandomBytes(200000, 11);
  auto b = zpeer::RandomBytes(777, 12);
  zpeer::WriteFile(src.path / "A0001.BIN", a, 1600000002);
  zpeer::WriteFile(src.path / "B0002.BIN", b, 1600000004);
  const sim::ReservedLoopbackPort tcpPort;
  std::atomic<int> szStatus{-2};
  std::thread instrument([&] {
    const int fd = linktest::CallThePc(tcpPort);
    if (fd < 0) return;
    auto say = [&](const std::string& s) { send(fd, s.data(), s.size(), MSG_NOSIGNAL); };
    auto hear = [&] {
      char buf[256];
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 10000) != 1) return std::string();
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    };
    say("CONNECT:Q47 V2.1:\r\n");
    if (hear() != "Q47 V2.1:1234") return;
    say("Ready\r\n");
    if (hear().empty()) return;  // the PC's request for the transfer
    zpeer::Sender sz({"A0001.BIN", "B0002.BIN"}, fd, src.path);
    szStatus = sz.Wait(60000);
    close(fd);
  });
  auto link = MakeLink("NONE", "", 0, tcpPort);
  ASSERT_TRUE(link->Connect());
  Bytes request = {177, 0, 3, 4, 0, 0, 0, 3};
  int sent = 0, err = 0;
  ASSERT_EQ(link->Write(request.data(), static_cast<int>(request.size()), &sent, &err), 0);
  EXPECT_EQ(link->ReceiveZModem(dst.path.string(), 0x1 | 0x2, 0), 0);
  instrument.join();
  EXPECT_EQ(szStatus.load(), 0);
  EXPECT_TRUE(zpeer::ReadFile(dst.path / "A0001") == a);
  EXPECT_TRUE(zpeer::ReadFile(dst.path / "B0002") == b);
  EXPECT_EQ(zpeer::MTime(dst.path / "B0002"), 1600000004);
}

TEST(WirelessComm, OneCurrentLinkAtATime) {
  CWirelessComm first("NONE", "", "127.0.0.1", 0, 7000, 1, 1);
  CWirelessComm second("NONE", "", "127.0.0.1", 0, 7001, 1, 1);
  EXPECT_TRUE(first.registered());
  EXPECT_FALSE(second.registered());
  EXPECT_EQ(CWirelessComm::CurrentLink(), &first);
  EXPECT_FALSE(second.Connect());
}

}  // namespace
