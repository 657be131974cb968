// The serial module on a pseudo-terminal: opening, line settings, transfers with time-outs,
// buffers, modem lines, events and bad input.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "pty_peer.h"

namespace {

class SerialPort : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(peer_.Device().empty());
    PortlibConfig::Get().Ini("[COM1]\nDevice=" + peer_.Device() + "\n");
    ASSERT_EQ(ComInit(0), 1) << ComResult(0);
  }
  void TearDown() override {
    ComGetSetEventProc(0, nullptr);
    ComGetSetEventMaskEx(0, 1, 0);
    ComReset(0);
  }
  PtyPeer peer_;
};

TEST_F(SerialPort, WritesAndReadsWithTimeouts) {
  EXPECT_EQ(ComValid(0), 1);
  EXPECT_EQ(ComSetState(0, 115200, 8, 1, 'N', 0), 1);
  EXPECT_EQ(ComGetBaudRate(0), 115200);
  int sent = -1;
  EXPECT_EQ(RS_TXPInTime(0, "hello", 5, 100, &sent), 5);
  EXPECT_EQ(sent, 5);
  EXPECT_EQ(peer_.Receive(5), "hello");

  ASSERT_TRUE(peer_.Send("world!"));
  char buf[16] = {};
  int got = -1;
  EXPECT_EQ(RS_RXPInTime(0, buf, 6, 1000, &got), 6);
  EXPECT_EQ(std::string(buf, 6), "world!");

  // Nothing arrives: the call waits its time and answers 0.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RS_RXPInTime(0, buf, 6, 100, &got), 0);
  EXPECT_EQ(got, 0);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(90));

  // Fewer bytes than asked for: answered when the line goes quiet, before the time-out (ten
  // minutes, which only a call waiting for the bytes never sent reaches).
  ASSERT_TRUE(peer_.Send("abc"));
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(RS_RXPInTime(0, buf, 127, 600000, &got), 3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(10));

  uint8_t byte = 0;
  ASSERT_TRUE(peer_.Send("Z"));
  EXPECT_EQ(RS_RXInTime(0, &byte, 1000), 1);
  EXPECT_EQ(byte, 'Z');
  EXPECT_EQ(RS_TXInTime(0, 'Q', 100), 1);
  EXPECT_EQ(peer_.Receive(1), "Q");
}

TEST_F(SerialPort, BuffersPeekUngetAndPurge) {
  ASSERT_TRUE(peer_.Send("0123456789"));
  ASSERT_TRUE(Eventually([] { return ComBufCount(0, QL_BUF_RX) == 10; }));
  EXPECT_EQ(ComPeekByte(0, 0), '0');
  EXPECT_EQ(ComPeekWord(0, 1), '1' | ('2' << 8));
  EXPECT_EQ(ComPeekByte(0, 10), -1);
  EXPECT_EQ(ComUngetChar(0, 'x'), 1);
  uint8_t byte = 0;
  EXPECT_EQ(ComRead(0, &byte), 1);
  EXPECT_EQ(byte, 'x');
  EXPECT_EQ(ComBufEmpty(0, QL_BUF_RX), 0);
  EXPECT_EQ(ComBufClear(0, QL_BUF_RX), 1);
  EXPECT_EQ(ComBufCount(0, QL_BUF_RX), 0);
  char buf[4];
  EXPECT_EQ(ComReadEx(0, buf, 4), 0);

  // A small receive buffer holds what it can; the rest waits in the system for later reads.
  EXPECT_EQ(ComSetBufSize(0, 4, 64), 1);
  EXPECT_EQ(ComBufSize(0, QL_BUF_RX), 4);
  ASSERT_TRUE(peer_.Send("abcdefgh"));
  char all[9] = {};
  int got = 0;
  EXPECT_EQ(RS_RXPInTime(0, all, 8, 1000, &got), 8);
  EXPECT_EQ(std::string(all, 8), "abcdefgh");
  EXPECT_EQ(ComSetBufSize(0, -1, 10), 0);
}

TEST_F(SerialPort, LineSettingsTable) {
  struct Case {
    int baud;
    uint8_t data, stop;
    char parity;
    int ok;
  } cases[] = {
      {1200, 8, 1, 'N', 1}, {9600, 7, 1, 'E', 1}, {57600, 8, 2, 'O', 1}, {115200, 8, 1, 'N', 1},
      {12345, 8, 1, 'N', 0},  // not a rate the system sets
      {9600, 9, 1, 'N', 0},   {9600, 8, 3, 'N', 0}, {9600, 8, 1, 'X', 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComSetState(0, c.baud, c.data, c.stop, c.parity, 0), c.ok) << c.baud << " " << int(c.data);
    if (!c.ok) continue;
    termios t{};
    ASSERT_EQ(::tcgetattr(peer_.Slave(), &t), 0);
    speed_t expected = c.baud == 1200 ? B1200 : c.baud == 9600 ? B9600 : c.baud == 57600 ? B57600 : B115200;
    EXPECT_EQ(::cfgetospeed(&t), expected);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stop == 2);
    // A pseudo-terminal keeps 8 data bits without parity whatever is set; the port keeps
    // what the caller asked for.
    uint8_t data = 0, stop = 0;
    char parity = 0;
    EXPECT_EQ(ComGetDataStopParity(0, &data, &stop, &parity), 1);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(parity, c.parity);
  }
  // A refused setting leaves the last good one.
  EXPECT_EQ(ComGetBaudRate(0), 115200);
  int baud = 0;
  uint8_t data = 0, stop = 0;
  char parity = 0;
  int flow = -1;
  EXPECT_EQ(ComGetState(0, &baud, &data, &stop, &parity, &flow), 1);
  EXPECT_EQ(baud, 115200);
  EXPECT_EQ(parity, 'N');

  QlPortState saved{};
  EXPECT_EQ(ComSaveStateEx(0, &saved), 1);
  EXPECT_EQ(ComSetBaudRate(0, 1200), 1);
  EXPECT_EQ(ComRestoreState(0, &saved), 1);
  EXPECT_EQ(ComGetBaudRate(0), 115200);
}

TEST_F(SerialPort, ModemLinesOnALineWithoutThem) {
  // A pseudo-terminal has no modem lines: CTS and DSR stand for the other end being there.
  int ms = ComModemState(0);
  EXPECT_TRUE(ms & QL_MS_CTS);
  EXPECT_TRUE(ms & QL_MS_DSR);
  EXPECT_FALSE(ms & QL_MS_DCD);
  EXPECT_EQ(RS_Carrier(0), 0);
  EXPECT_EQ(ComStateDTR(0), 1);
  EXPECT_EQ(ComDTROff(0), 1);
  EXPECT_EQ(ComStateDTR(0), 0);
  EXPECT_EQ(ComGetMCReg(0), QL_MC_RTS);
  EXPECT_EQ(ComPutMCReg(0, QL_MC_DTR | QL_MC_RTS), 1);
  EXPECT_EQ(ComStateRTS(0), 1);

  // The other end goes: the lines drop, the change is reported once, reads fail.
  peer_.CloseSlave();
  peer_.CloseMaster();
  EXPECT_TRUE(Eventually([] { return (ComModemState(0) & QL_MS_DSR) == 0; }));
  EXPECT_EQ(ComStateDeltaDSR(0), 0);  // already reported by ComModemState
  char buf[4];
  int got = 0;
  EXPECT_EQ(RS_RXPInTime(0, buf, 4, 100, &got), -1);
  EXPECT_EQ(ComValid(0), 1);  // still open until the caller resets it
}

TEST_F(SerialPort, EventProcedureSeesReceivedCharactersAndTheFlagCharacter) {
  static std::mutex m;
  static std::condition_variable cv;
  static uint32_t seen = 0;
  static int seenPort = -1;
  seen = 0;
  auto proc = [](int port, uint32_t events) {
    std::lock_guard<std::mutex> g(m);
    seen |= events;
    seenPort = port;
    cv.notify_all();
    return 0;
  };
  EXPECT_EQ(ComGetSetEventProc(0, proc), nullptr);
  EXPECT_EQ(ComGetSetEventMaskEx(0, 1, QL_EV_RXCHAR | QL_EV_RXFLAG), 0u);
  EXPECT_EQ(ComSpyChar(0, '\n'), 1);
  ASSERT_TRUE(peer_.Send("ab\n"));
  {
    std::unique_lock<std::mutex> lk(m);
    EXPECT_TRUE(cv.wait_for(lk, std::chrono::seconds(2), [] { return (seen & QL_EV_RXFLAG) != 0; }));
    EXPECT_TRUE(seen & QL_EV_RXCHAR);
    EXPECT_EQ(seenPort, 0);
  }
  EXPECT_TRUE(ComGetEvent(0) & QL_EV_RXCHAR);
  EXPECT_EQ(ComGetEventEx(0), 0u);  // taken by ComGetEvent
  EXPECT_EQ(ComGetSetEventMask(0, 1, 0), QL_EV_RXCHAR | QL_EV_RXFLAG);
}

TEST_F(SerialPort, ClosingThePortFromItsOwnEventProcedure) {
  static std::atomic<int> calls{0};
  calls = 0;
  ComGetSetEventProc(0, [](int port, uint32_t) {
    ComReset(port);  // the procedure runs on the port's own thread
    ++calls;
    return 0;
  });
  ComGetSetEventMaskEx(0, 1, QL_EV_RXCHAR);
  ASSERT_TRUE(peer_.Send("x"));
  EXPECT_TRUE(Eventually([] { return ComValid(0) == 0 && calls == 1; }));
  EXPECT_EQ(ComInit(0), 1);  // and it opens again
}

TEST_F(SerialPort, ZmodemStartIsSignalled) {
  EXPECT_EQ(TriggersZMODEM(0, 1), 1);
  ASSERT_TRUE(peer_.Send("rz\r**"));
  ASSERT_TRUE(peer_.Send("\x18" "B0000000000000000\r"));  // the start arrives in two pieces
  EXPECT_TRUE(Eventually([] { return TriggerSignaledId(0, -1, 0) == 1; }));
  EXPECT_EQ(TriggerSignaledId(0, -1, 1), 1);
  EXPECT_EQ(TriggerSignaledId(0, -1, 0), 0);  // reset by the previous call
  EXPECT_EQ(TriggerClear(0), 1);
}

TEST_F(SerialPort, ComOpenAndComInithComUseGivenDevices) {
  EXPECT_EQ(ComOpen(5, peer_.Device().c_str(), 19200, 0, 0), 1);
  EXPECT_EQ(ComGetBaudRate(5), 19200);
  EXPECT_GE(ComGethCom(5), 0);
  EXPECT_EQ(ComReset(5), 1);
  EXPECT_EQ(ComGethCom(5), -1);

  int fd = ::open(peer_.Device().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ComInithCom(6, fd), 1);
  ::close(fd);  // the port keeps a descriptor of its own
  int sent = 0;
  EXPECT_EQ(RS_TXPInTime(6, "ok", 2, 100, &sent), 2);
  EXPECT_EQ(peer_.Receive(2), "ok");
  EXPECT_EQ(ComReset(6), 1);
  EXPECT_EQ(ComInithCom(6, -1), 0);
}

TEST(SerialPortInput, BadDevicesPortsAndArgumentsFailCleanly) {
  ComSetCOMName("/nonexistent/ttyQ%d");
  struct Case {
    const char* ini;
  } inis[] = {
      {""},                                   // no section: the default device, which is missing
      {"[COM1\nDevice=/dev/null\n"},          // garbled section header
      {"[COM1]\nDevice=/nonexistent/tty\n"},  // a device that is not there
      {"[COM1]\nDevice=/dev/null\n"},         // a device that is not a terminal
      {"\x01\x02\xff garbage =\n=\n[]\n"},
  };
  for (const auto& c : inis) {
    PortlibConfig::Get().Ini(c.ini);
    EXPECT_EQ(ComInit(0), 0) << c.ini;
    EXPECT_NE(ComResult(0), 0);
    EXPECT_EQ(ComValid(0), 0);
  }
  char buf[4];
  int count = 7;
  EXPECT_EQ(RS_RXPInTime(0, buf, 4, 10, &count), -1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(RS_TXPInTime(0, "a", 1, 10, &count), -1);
  EXPECT_EQ(ComReadEx(0, buf, 4), -1);
  EXPECT_EQ(ComWriteEx(0, "a", 1), -1);
  EXPECT_EQ(ComSetState(0, 9600, 8, 1, 'N', 0), 0);
  EXPECT_EQ(ComModemState(0), 0);
  EXPECT_EQ(ComGethCom(0), -1);
  EXPECT_EQ(RS_Carrier(0), 0);
  EXPECT_EQ(ComReset(0), 0);
  EXPECT_EQ(ComOpen(3, nullptr, 9600, 0, 0), 0);
  EXPECT_EQ(ComOpen(3, "", 9600, 0, 0), 0);
  EXPECT_EQ(ComPeekByte(300, 0), -1);  // port 300 is port 44, which is closed
  ComSetCOMName("/dev/ttyS%d");

  PtyPeer peer;
  PortlibConfig::Get().Ini("[COM1]\nDevice=" + peer.Device() + "\n");
  ASSERT_EQ(ComInit(256), 1);  // port 256 is port 0
  EXPECT_EQ(ComValid(0), 1);
  EXPECT_EQ(RS_RXPInTime(0, nullptr, 4, 10, &count), 0);
  EXPECT_EQ(RS_TXPInTime(0, nullptr, 4, 10, &count), 0);
  EXPECT_EQ(RS_TXPInTime(0, "x", -5, 10, &count), 0);
  EXPECT_EQ(RS_WaitString(0, nullptr, nullptr, 0, 10, 0, 0), 0);
  EXPECT_EQ(ComSetDefaultConfigEx(0, 9600, 9, 1, 'N', 0), 0);
  EXPECT_EQ(ComReset(0), 1);
}

TEST(SerialPortTapi, DevicesComeFromTheIniSections) {
  PortlibConfig::Get().Ini("[TAPI0]\nDevice=/dev/ttyACM7\nName=Test modem\n[TAPI1]\nDevice=/dev/ttyUSB3\n[TAPI3]\nDevice=x\n");
  EXPECT_EQ(RS_TAPIGetDeviceName(128, -1, nullptr, nullptr), 2);  // the list ends at the gap
  char name[128];
  int length = sizeof name;
  EXPECT_EQ(RS_TAPIGetDeviceName(128, 0, name, &length), 1);
  EXPECT_STREQ(name, "Test modem");
  EXPECT_EQ(length, 10);
  length = sizeof name;
  EXPECT_EQ(RS_TAPIGetDeviceName(128, 1, name, &length), 1);
  EXPECT_STREQ(name, "/dev/ttyUSB3");
  length = 4;
  EXPECT_EQ(RS_TAPIGetDeviceName(128, 0, name, &length), 1);
  EXPECT_STREQ(name, "Tes");
  length = sizeof name;
  EXPECT_EQ(RS_TAPIGetDeviceName(128, 2, name, &length), -1);
  EXPECT_EQ(RS_TAPIGetDeviceName(128, 0, nullptr, &length), -1);
  char dial[16];
  EXPECT_EQ(RS_TAPIGetDialString(128, "0123", dial, sizeof dial), 8);
  EXPECT_STREQ(dial, "ATDT0123");
  EXPECT_EQ(RS_TAPIGetDialString(128, "0123456789012345", dial, sizeof dial), 0);  // does not fit
}

}  // namespace
