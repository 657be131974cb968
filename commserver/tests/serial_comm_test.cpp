// The serial, modem and TAPI link through the port library, over pseudo-terminal pairs: against
// the instrument simulator's serial front end (direct line, Hayes modem, TAPI modem, TAPI line)
// and against a raw peer that checks the bytes on the line.
#include "commserver/link/serial_comm.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "tools/sim/serial_frontend.h"
#include "tools/sim/tests/sim_program.h"

namespace {

namespace fs = std::filesystem;
using norv::CSerialComm;
using sim::Bytes;
using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t0) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

fs::path TempFolder(const char* stem) {
  std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "XXXXXX")).string();
  char* made = ::mkdtemp(pattern.data());
  return made ? fs::path(made) : fs::path();
}

// The port library reads QUENLINK.INI from $XDG_CONFIG_HOME/Trevik: one folder of the test
// process's own, written again by each test.
void WriteIni(const std::string& text) {
  static const fs::path home = [] {
    fs::path h = TempFolder("serial-link-cfg-");
    ::setenv("XDG_CONFIG_HOME", h.c_str(), 1);
    return h;
  }();
  fs::create_directories(home / "Trevik");
  std::ofstream(home / "Trevik" / "QUENLINK.INI", std::ios::trunc) << text;
}

// The link's diagnostic log, opened into a temporary file so that a test can read why a
// connect failed (nothing in the product opens it).
class LogFile {
 public:
  explicit LogFile(norv::CBaseComm& link) : path_(TempFolder("serial-link-log-") / "link.log") {
    link.log().Open(path_.string());
  }
  ~LogFile() { fs::remove_all(path_.parent_path()); }
  std::string Text() const {
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  fs::path path_;
};

// A raw far end of a line: the test reads and writes the master of a pty pair.
class RawPeer {
 public:
  RawPeer() {
    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) == 0) device_ = name;
  }
  ~RawPeer() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  const std::string& device() const { return device_; }
  std::string Receive(size_t count, int timeoutMs = 5000) {
    std::string got;
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && Clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - got.size()));
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  void Send(const std::string& s) { ASSERT_EQ(::write(master_, s.data(), s.size()), ssize_t(s.size())); }

 private:
  int master_ = -1, slave_ = -1;
  std::string device_;
};

Bytes ReadReply(CSerialComm& link) {
  uint32_t len = 0;
  int got = 0;
  if (link.Read(&len, 4, &got, 0) != 4 || len > 1 << 20) return {};
  Bytes body(len);
  if (len && link.Read(body.data(), static_cast<int>(len), &got, 0) != static_cast<int>(len)) return {};
  return body;
}

int WriteRequest(CSerialComm& link, const Bytes& req, int* transferred = nullptr) {
  int sent = -1, error = 77;
  int r = link.Write(req.data(), static_cast<int>(req.size()), &sent, &error);
  if (transferred) *transferred = sent;
  EXPECT_EQ(error, r);
  return r;
}

// Firmware request: a 48-byte reply whose first word is the major version.
void ExpectFirmwareExchange(CSerialComm& link) {
  int transferred = 0;
  ASSERT_EQ(WriteRequest(link, {135, 0, 0}, &transferred), 0);
  EXPECT_EQ(transferred, 7);
  Bytes fw = ReadReply(link);
  ASSERT_EQ(fw.size(), 48u);
  int32_t major;
  std::memcpy(&major, fw.data(), 4);
  EXPECT_EQ(major, 2);
}

struct SimLine {
  sim::InstrumentModel model{"Q47", "Q4700123"};
  sim::SerialFrontend line;
  explicit SimLine(sim::SerialFrontend::Options o) : line(model, o) {}
  bool Start() { return line.Start(); }
};

sim::SerialFrontend::Options Direct() { return {}; }
sim::SerialFrontend::Options Modem(std::string dialAnswer = "CONNECT 9600") {
  sim::SerialFrontend::Options o;
  o.hayesModem = true;
  o.dialled = true;
  o.dialAnswer = std::move(dialAnswer);
  return o;
}

// ---- direct line ----

TEST(SerialLink, DirectLineConnectsWithoutGreetingAndExchangesFrames) {
  SimLine sim(Direct());
  ASSERT_TRUE(sim.Start());
  WriteIni("[COM3]\nDevice=" + sim.line.slavePath() + "\n");
  CSerialComm link(3, 9600, 0, "", "");
  ASSERT_TRUE(link.Connect());
  EXPECT_EQ(link.linkState(), norv::kLinkSerial);
  EXPECT_TRUE(link.IsConnected());  // no carrier on a direct line: DSR/CTS count
  EXPECT_EQ(link.port()->GetPort(), 2);
  EXPECT_EQ(sim.line.passwordAttempts(), 0);
  ExpectFirmwareExchange(link);
  ASSERT_EQ(sim.model.requests().size(), 1u);
  EXPECT_EQ(sim.model.requests()[0], (Bytes{135, 0, 0}));

  uint8_t buf[64];
  int got = -1;
  // "OO" is the instrument's "nothing to say": the read ends at once with nothing, long before
  // the silence limit (ten minutes here, so that a read waiting for it shows).
  link.SetSilenceLimitMs(600000);
  sim.line.Send({'O', 'O'});
  auto t0 = Clock::now();
  EXPECT_EQ(link.Read(buf, 4, &got, 0), 0);
  EXPECT_EQ(got, 0);
  EXPECT_LT(MsSince(t0), 600000);
  EXPECT_TRUE(link.IsConnected());

  // Garbage in place of an answer reaches the caller as bytes; purging clears the rest and the
  // next request is answered properly.
  sim.model.InjectFault(sim::Fault::kGarbage);
  ASSERT_EQ(WriteRequest(link, {135, 0, 0}), 0);
  EXPECT_EQ(link.Read(buf, 4, &got, 0), 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  link.PurgeInput();
  ExpectFirmwareExchange(link);

  EXPECT_TRUE(link.Disconnect());
  EXPECT_FALSE(link.IsConnected());
  EXPECT_TRUE(link.disconnectStarted());
  // The same link connects again.
  ASSERT_TRUE(link.Connect());
  ExpectFirmwareExchange(link);
}

TEST(SerialLink, LongFrameGoesOutInPacedPiecesEachWithCarriageReturn) {
  RawPeer peer;
  WriteIni("[COM3]\nDevice=" + peer.device() + "\n");
  CSerialComm link(3, 115200, 0, "", "");
  ASSERT_TRUE(link.Connect());
  std::string payload(3000, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 13 + 1);
  int sent = 0, error = 77;
  auto t0 = Clock::now();
  EXPECT_EQ(link.Write(payload.data(), 3000, &sent, &error), 0);
  EXPECT_GE(MsSince(t0), 300);  // three pauses of 100 ms
  EXPECT_EQ(error, 0);
  EXPECT_EQ(sent, 3004);
  std::string line = peer.Receive(3004 + 3);
  ASSERT_EQ(line.size(), 3007u);
  std::string frame = std::string("\xB8\x0B\0\0", 4) + payload;
  EXPECT_EQ(line.substr(0, 1024), frame.substr(0, 1024));
  EXPECT_EQ(line[1024], '\r');
  EXPECT_EQ(line.substr(1025, 1024), frame.substr(1024, 1024));
  EXPECT_EQ(line[2049], '\r');
  EXPECT_EQ(line.substr(2050, 956), frame.substr(2048));
  EXPECT_EQ(line[3006], '\r');
}

TEST(SerialLink, StalledPeerEndsInTheSilenceLimitAndDisconnects) {
  SimLine sim(Direct());
  ASSERT_TRUE(sim.Start());
  WriteIni("[COM3]\nDevice=" + sim.line.slavePath() + "\n");
  CSerialComm link(3, 9600, 0, "", "");
  ASSERT_TRUE(link.Connect());
  link.SetSilenceLimitMs(1500);
  // The length word announces more than follows: the bytes that came are kept and counted.
  sim.model.InjectFault(sim::Fault::kWrongLength);
  ASSERT_EQ(WriteRequest(link, {135, 0, 0}), 0);
  uint32_t len = 0;
  int got = 0;
  ASSERT_EQ(link.Read(&len, 4, &got, 0), 4);
  EXPECT_EQ(len, 48u * 2 + 8);
  Bytes body(len);
  auto t0 = Clock::now();
  EXPECT_EQ(link.Read(body.data(), static_cast<int>(len), &got, 399), 0);
  EXPECT_EQ(got, 48);
  EXPECT_GE(MsSince(t0), 1400);
  EXPECT_FALSE(link.IsConnected());
  EXPECT_TRUE(link.disconnectStarted());
  // Nothing more goes out on a closed link.
  int sent = -1;
  EXPECT_EQ(WriteRequest(link, {135, 0, 0}, &sent), -1);
  EXPECT_EQ(sent, 0);
}

TEST(SerialLink, LineDropEndsTheReadAtOnce) {
  SimLine sim(Direct());
  ASSERT_TRUE(sim.Start());
  WriteIni("[COM3]\nDevice=" + sim.line.slavePath() + "\n");
  CSerialComm link(3, 9600, 0, "", "");
  ASSERT_TRUE(link.Connect());
  sim.model.InjectFault(sim::Fault::kDropLine);
  ASSERT_EQ(WriteRequest(link, {135, 0, 0}), 0);
  uint8_t buf[4];
  int got = -1;
  link.SetSilenceLimitMs(600000);
  auto t0 = Clock::now();
  EXPECT_EQ(link.Read(buf, 4, &got, 0), 0);  // the silence limit is not waited for
  EXPECT_LT(MsSince(t0), 600000);
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(link.IsConnected());
  EXPECT_TRUE(link.disconnectStarted());
}

TEST(SerialLink, BlockedLineFailsTheWriteInsteadOfSpinning) {
  RawPeer peer;  // never reads: the line fills up and takes nothing more
  WriteIni("[COM3]\nDevice=" + peer.device() + "\n");
  CSerialComm link(3, 115200, 0, "", "");
  ASSERT_TRUE(link.Connect());
  link.SetSilenceLimitMs(1000);
  std::string payload(256 * 1024, 'x');
  int sent = -1, error = 77;
  EXPECT_EQ(link.Write(payload.data(), static_cast<int>(payload.size()), &sent, &error), -1);
  EXPECT_EQ(error, -1);
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, static_cast<int>(payload.size()) + 4);
}

// The simulated instrument after a ZMODEM send that the PC cancelled: the rest of the PC's
// abort (CANs, backspaces, a NUL) comes after its sender stopped and must not shift the frames
// that follow.
TEST(SerialLink, SimulatedInstrumentDropsTheAbortOfACancelledTransfer) {
  sim::SerialFrontend::Options o;
  o.zmodemSender = [](int) {};  // stopped by the first CANs
  SimLine sim(o);
  ASSERT_TRUE(sim.Start());
  WriteIni("[COM3]\nDevice=" + sim.line.slavePath() + "\n");
  CSerialComm link(3, 115200, 0, "", "");
  ASSERT_TRUE(link.Connect());
  link.SetSilenceLimitMs(3000);
  ASSERT_EQ(WriteRequest(link, {178, 0, 0}), 0);
  Bytes abort(10, 0x18);
  abort.insert(abort.end(), 10, 0x08);
  abort.push_back(0);
  int sent = 0;
  ASSERT_NE(link.port(), nullptr);
  link.port()->RS_TXPInTime(abort.data(), static_cast<int>(abort.size()), 1000, &sent);
  ASSERT_EQ(sent, 21);
  ExpectFirmwareExchange(link);
}

// ---- dialled lines: modem on a COM port, TAPI modem, TAPI line ----

TEST(SerialLink, ModemOnCom1DialsAndAnswersTheGreetingWithThePassword) {
  SimLine sim(Modem());
  ASSERT_TRUE(sim.Start());
  WriteIni("[COM1]\nDevice=" + sim.line.slavePath() + "\n");
  CSerialComm link(1, 9600, 1234, "ATZ9", "5551234");
  LogFile log(link);
  ASSERT_TRUE(link.Connect()) << log.Text();
  EXPECT_EQ(link.linkState(), norv::kLinkModem);
  EXPECT_TRUE(link.IsConnected());
  EXPECT_EQ(sim.line.lastPasswordAnswer(), "Q47 V2.1:1234");
  EXPECT_TRUE(sim.line.handshakeDone());
  std::string commands = sim.line.modemLog();
  EXPECT_NE(commands.find("ATE0V1M1L1Q0&C1&D2&S1S0=0\n"), std::string::npos) << commands;
  EXPECT_NE(commands.find("ATDT5551234\n"), std::string::npos) << commands;
  EXPECT_EQ(commands.find("ATZ9"), std::string::npos);  // the connection's init text is not sent
  ExpectFirmwareExchange(link);
  EXPECT_TRUE(link.Disconnect());
  EXPECT_FALSE(link.IsConnected());
}

TEST(SerialLink, ModemOnCom4ConnectsThroughConnectExAndRefusesAWrongPassword) {
  SimLine sim(Modem());
  sim.model.SetPassword(4321);
  ASSERT_TRUE(sim.Start());
  WriteIni("[COM4]\nDevice=" + sim.line.slavePath() + "\n");
  CSerialComm link(4, 9600, 1234, "", "777");
  LogFile log(link);
  EXPECT_FALSE(link.Connect());
  EXPECT_EQ(sim.line.passwordAttempts(), 1);
  EXPECT_FALSE(sim.line.handshakeDone());
  std::string commands = sim.line.modemLog();
  EXPECT_NE(commands.find("ATEV\n"), std::string::npos) << commands;
  EXPECT_NE(commands.find("ATDT777\n"), std::string::npos) << commands;
  EXPECT_NE(log.Text().find("Did not receive Ready from Model Q47"), std::string::npos) << log.Text();
  // A failed connect leaves the port closed and the link not connected.
  EXPECT_FALSE(link.IsConnected());
  EXPECT_EQ(link.port(), nullptr);
  int sent = -1;
  EXPECT_EQ(WriteRequest(link, {135, 0, 0}, &sent), -1);
}

TEST(SerialLink, ModemThatDoesNotConnectFailsWithThePortClosed) {
  SimLine sim(Modem("BUSY"));
  ASSERT_TRUE(sim.Start());
  WriteIni("[COM2]\nDevice=" + sim.line.slavePath() + "\n");
  CSerialComm link(2, 9600, 1234, "", "5551234");
  LogFile log(link);
  EXPECT_FALSE(link.Connect());
  EXPECT_EQ(sim.line.passwordAttempts(), 0);
  EXPECT_EQ(link.port(), nullptr);
  EXPECT_FALSE(link.IsConnected());
  std::string text = log.Text();
  EXPECT_NE(text.find("Modem Result: [BUSY]"), std::string::npos) << text;
  // The modem was hung up with the escape and ATH.
  EXPECT_NE(sim.line.modemLog().find("ATH0"), std::string::npos) << sim.line.modemLog();
}

// A call the modem could not make: the user's message names the modem's answer (in words
// also when the modem on COM3 and up answers in digits after "ATEV"), and the port is free for
// the next try, which dials again.
TEST(SerialLink, FailedCallNamesTheModemsAnswerAndTheNextTryDialsAgain) {
  struct Case {
    int com;
    const char* answer;
  } cases[] = {{2, "BUSY"}, {4, "NO DIALTONE"}, {4, "NO ANSWER"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("COM" + std::to_string(c.com) + " " + c.answer);
    SimLine sim(Modem(c.answer));
    ASSERT_TRUE(sim.Start());
    WriteIni("[COM" + std::to_string(c.com) + "]\nDevice=" + sim.line.slavePath() + "\n");
    for (int attempt = 1; attempt <= 2; ++attempt) {
      CSerialComm link(c.com, 9600, 1234, "", "5551234");
      EXPECT_FALSE(link.Connect());
      EXPECT_NE(platform::ToUtf8(link.FailureText()).find(c.answer), std::string::npos)
          << platform::ToUtf8(link.FailureText());
      EXPECT_EQ(link.port(), nullptr);
      std::string commands = sim.line.modemLog();
      size_t dials = 0;
      for (size_t at = commands.find("ATDT5551234"); at != std::string::npos; at = commands.find("ATDT5551234", at + 1))
        ++dials;
      EXPECT_EQ(dials, static_cast<size_t>(attempt)) << commands;
    }
  }
}

TEST(SerialLink, TapiModemIsTheDeviceOfItsSection) {
  SimLine sim(Modem());
  ASSERT_TRUE(sim.Start());
  WriteIni("[TAPI0]\nDevice=" + sim.line.slavePath() + "\n");
  CSerialComm link(std::string("TAPI:0"), 9600, 1234, "ATZ9", "5550100");
  LogFile log(link);
  ASSERT_TRUE(link.Connect()) << log.Text();
  EXPECT_EQ(link.linkState(), norv::kLinkTapi);
  EXPECT_EQ(link.port()->GetPort(), CSerialComm::kTapiDevicePort);
  std::string commands = sim.line.modemLog();
  EXPECT_NE(commands.find("ATDT5550100\n"), std::string::npos) << commands;  // the bare number
  EXPECT_EQ(commands.find("ATZ9"), std::string::npos);
  EXPECT_EQ(sim.line.lastPasswordAnswer(), "Q47 V2.1:1234");
  ExpectFirmwareExchange(link);
  EXPECT_TRUE(link.Disconnect());
}

TEST(SerialLink, TapiDeviceThatDoesNotExistFails) {
  WriteIni("[TAPI0]\nDevice=/nonexistent/modem\n");
  CSerialComm link(std::string("TAPI:3"), 9600, 1234, "", "5550100");
  EXPECT_FALSE(link.Connect());
  EXPECT_FALSE(link.IsConnected());
  EXPECT_EQ(link.port(), nullptr);
}

// An instrument that takes the password and then says nothing: the handshake gives up in its
// own time (about 5 s) and the answer on the line is the length-prefixed frame.
TEST(SerialLink, SilenceAfterThePasswordFailsTheHandshake) {
  RawPeer peer;
  peer.Send("CONNECT:Q47 V2.1:\r\n");
  int fd = ::open(peer.device().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  {
    CSerialComm link(static_cast<intptr_t>(fd), 1234);
    LogFile log(link);
    EXPECT_FALSE(link.Connect());
    EXPECT_NE(log.Text().find("Failed to read from Model Q47, Expected Ready message."),
              std::string::npos) << log.Text();
    EXPECT_EQ(link.port(), nullptr);
  }
  EXPECT_EQ(peer.Receive(4 + 13 + 1), std::string("\x0D\0\0\0Q47 V2.1:1234\r", 18));
  ::close(fd);
}

// A modem that never answers the dial: the user's cancel ends the wait, not the 60 s.
TEST(SerialLink, CancelEndsADialThatIsNeverAnswered) {
  SimLine sim(Modem(""));
  ASSERT_TRUE(sim.Start());
  WriteIni("[COM3]\nDevice=" + sim.line.slavePath() + "\n");
  struct Cancel : WindowTarget {
    int asked = 0;
    intptr_t send(uint32_t msg, uintptr_t, intptr_t) override {
      if (msg == WM_USER + 1) ++asked;
      return 0;
    }
  } window;
  CSerialComm link(3, 9600, 1234, "", "5551234");
  link.SetNotifyWindow(&window);
  EXPECT_FALSE(link.Connect());
  EXPECT_GT(window.asked, 0);
  EXPECT_EQ(link.port(), nullptr);
  EXPECT_EQ(sim.line.passwordAttempts(), 0);
}

// An open line handed over by its owner: the greeting decides.
TEST(SerialLink, GreetingOnATapiLine) {
  struct Case {
    const char* greeting;
    int password;
    bool ok;
    const char* answer;  // what the instrument receives
  } cases[] = {
      {"CONNECT 9600:Q47 V2.1:", 1234, true, "Q47 V2.1:1234"},
      {"\r\nNORV:Vyx 1.0:Q47 V3.0:extra", 99, true, "Q47 V3.0:99"},  // a later segment
      {"CONNECT:Q47:", 5, true, "Q47:5"},
      {"CONNECT 9600:Vyx V2.1:", 1234, false, ""},
      {"Q47 V2.1 without any colon", 1234, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.greeting);
    sim::SerialFrontend::Options o;
    o.dialled = true;
    SimLine sim(o);
    sim.model.SetGreeting(c.greeting);
    sim.model.SetPassword(c.password);
    ASSERT_TRUE(sim.Start());
    int fd = ::open(sim.line.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    {
      CSerialComm link(static_cast<intptr_t>(fd), c.password);
      LogFile log(link);
      EXPECT_EQ(link.Connect(), c.ok) << log.Text();
      EXPECT_EQ(sim.line.lastPasswordAnswer(), c.answer);
      if (c.ok) {
        EXPECT_EQ(link.linkState(), norv::kLinkTapi);
        ASSERT_NE(link.port(), nullptr);
        EXPECT_EQ(link.port()->GetPort(), CSerialComm::kTapiLinePort);
        ExpectFirmwareExchange(link);
      } else {
        EXPECT_NE(log.Text().find("Did not receive Model Q47 correct string ["), std::string::npos);
        EXPECT_EQ(link.port(), nullptr);
      }
    }
    // The owner keeps its handle.
    EXPECT_EQ(::fcntl(fd, F_GETFD), 0);
    ::close(fd);
  }
}

// ---- one serial link at a time ----

TEST(SerialLink, SecondLinkWaitsForTheFirstToGo) {
  SimLine sim(Direct());
  ASSERT_TRUE(sim.Start());
  WriteIni("[COM3]\nDevice=" + sim.line.slavePath() + "\n");
  auto first = std::make_unique<CSerialComm>(3, 9600, 0, "", "");
  EXPECT_EQ(CSerialComm::CurrentLink(), first.get());
  CSerialComm second(3, 9600, 0, "", "");
  EXPECT_FALSE(second.registered());
  EXPECT_FALSE(second.Connect());  // it would take the first link's events
  EXPECT_EQ(CSerialComm::CurrentLink(), first.get());
  first.reset();
  EXPECT_EQ(CSerialComm::CurrentLink(), nullptr);
  ASSERT_TRUE(second.Connect());
  EXPECT_EQ(CSerialComm::CurrentLink(), &second);
  ExpectFirmwareExchange(second);
}

// ---- the port-library class layer ----

TEST(PortClassLayer, OnePortNumberServesAllFourInterfaces) {
  norv::CMySCom com;
  // Operations that take no port work before any port is set.
  EXPECT_EQ(com.GetPort(), 0);
  EXPECT_EQ(com.ComGetVersion(), 0x0703);
  EXPECT_EQ(com.ComValid(200), 0);
  EXPECT_EQ(com.RS_GetCRC16("123456789", 9, 0), 0xBB3D);  // CRC-16/ARC check value

  RawPeer peer;
  int fd = ::open(peer.device().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  ComConfigRecord record{};
  record.flags = QL_CFG_SET_TYPE;
  record.transportType = QL_TYPE_TAPI;
  com.ComGetSetConfigEx(CSerialComm::kTapiLinePort, &record, 0);
  ASSERT_EQ(com.ComInithCom(CSerialComm::kTapiLinePort, fd), 1);
  ::close(fd);  // the port keeps its own copy

  norv::ComInt& port = com;
  norv::DataLink& line = com;
  norv::Transport& packets = com;
  norv::Modem& modem = com;
  EXPECT_EQ(port.GetPort(), CSerialComm::kTapiLinePort);
  EXPECT_EQ(port.ComValid(), 1);
  EXPECT_EQ(line.RS_TXInTime('A', 1000), 1);
  int sent = 0;
  EXPECT_EQ(packets.RS_TXPInTime("BC", 2, 1000, &sent), 2);
  EXPECT_EQ(peer.Receive(3), "ABC");
  EXPECT_NE(modem.ComModemState() & QL_MS_DSR, 0);
  EXPECT_EQ(modem.RS_Carrier(), 1);  // a line handed over is a call in progress
  peer.Send("xyz");
  char in[8] = {};
  int received = 0;
  EXPECT_EQ(packets.RS_RXPInTime(in, 3, 2000, &received), 3);
  EXPECT_STREQ(in, "xyz");
}

TEST(PortClassLayer, DestructorClosesAnOpenPort) {
  RawPeer peer;
  WriteIni("[COM5]\nDevice=" + peer.device() + "\n");
  {
    norv::CMySCom com;
    ASSERT_EQ(com.ComInit(4), 1);
    EXPECT_EQ(com.ComValid(), 1);
  }
  EXPECT_EQ(ComValid(4), 0);
}

}  // namespace

// ---- the simulator as a program of its own ----

TEST(InstrumentSimProgram, ServesADialledLineAndDropsItOnRequest) {
  SimProgram sim({"--modem", "--dialled", "--password", "777", "--greeting", "CONNECT:Q47 V9.9:"});
  ASSERT_EQ(sim.where().rfind("/dev/", 0), 0u) << sim.where();
  WriteIni("[COM6]\nDevice=" + sim.where() + "\n");
  CSerialComm link(6, 9600, 777, "", "42");
  LogFile log(link);
  ASSERT_TRUE(link.Connect()) << log.Text();
  ExpectFirmwareExchange(link);
  sim.Signal(SIGUSR1);  // the instrument hangs up
  uint8_t buf[4];
  int got = -1;
  link.SetSilenceLimitMs(600000);  // a read that waited for the silence limit would show
  auto t0 = Clock::now();
  EXPECT_EQ(link.Read(buf, 4, &got, 0), 0);
  EXPECT_LT(MsSince(t0), 600000);
  EXPECT_FALSE(link.IsConnected());
}
