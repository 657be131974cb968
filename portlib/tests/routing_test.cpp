// Which module serves which port: the INI routes, run-time re-routing, the rules of the
// special exports and the library's own answers, against fake modules that record calls.
#include <sys/socket.h>
#include <sys/stat.h>

#include <thread>

#include "staged_quenlink.h"

namespace {

const std::pair<std::string, std::string> kSerial{"qlrs232.so", "qlfake.so"};
const std::pair<std::string, std::string> kTcp{"qltcpip.so", "qlfake.so"};
const std::pair<std::string, std::string> kIsdn{"qlisdn.so", "qlfake.so"};

// Which fake served ComInit on a port ("rs232", "tcpip", or "" for none).
std::string ServerOf(StagedQuenlink& q, int port) {
  q.Log("qlrs232.so");
  q.Log("qltcpip.so");
  QL(q, ComInit)(port);
  std::string want = "ComInit(" + std::to_string(port & 0xFF) + ")";
  if (q.Log("qlrs232.so").find(want) != std::string::npos) return "rs232";
  if (q.Log("qltcpip.so").find(want) != std::string::npos) return "tcpip";
  return "";
}

TEST(QuenlinkRouting, IniTypesChooseModulesAndMissingIsdnFallsBackToDefault) {
  StagedQuenlink q({kSerial, kTcp},
                   "[COM3]\nComType=10\n[COM4]\nComType=22\n[COM5]\nComType=266\n[COM6]\nComType=23\n"
                   "[COM7]\nComType=20\n[COM8]\nComType=19\n[COM9]\nComType=21\n[COM10]\nComType=garbled\n");
  struct Case {
    int port;
    const char* server;
  } cases[] = {
      {0, "rs232"},  // no section: the default type 0
      {2, "rs232"},  // ISDN (10) without an ISDN module: the default module
      {3, "tcpip"},  {4, "rs232"},  // 266 counts as 10
      {5, "rs232"},  {6, "tcpip"},  {7, "rs232"}, {8, "tcpip"},
      {9, "rs232"},  // a key that is not a number reads as 0
      {255, "rs232"}, {256, "rs232"},  // 256 is port 0
  };
  for (const auto& c : cases) EXPECT_EQ(ServerOf(q, c.port), c.server) << "port " << c.port;
}

TEST(QuenlinkRouting, WithoutAnIniFileEveryPortTakesTheDefaultType) {
  StagedQuenlink q({kSerial, kTcp}, "[COM1]\nComType=22\n");
  fs::remove(q.Folder() / "config" / "Trevik" / "QUENLINK.INI");
  EXPECT_EQ(ServerOf(q, 0), "rs232");
  EXPECT_EQ(ServerOf(q, 254), "rs232");
}

TEST(QuenlinkRouting, OnlyTcpModuleServesEveryPortByDefault) {
  StagedQuenlink q({kTcp}, "[COM2]\nComType=0\n");
  EXPECT_EQ(ServerOf(q, 0), "tcpip");
  EXPECT_EQ(ServerOf(q, 1), "tcpip");  // asks for serial, which is not there
  EXPECT_EQ(ServerOf(q, 255), "tcpip");
  EXPECT_EQ(QL(q, ComAcceptClient)(3, 0), 255);  // the fake answers 255: nothing accepted
}

TEST(QuenlinkRouting, InitialisationAsksValidityAndVersionOnceAcrossRacingThreads) {
  StagedQuenlink q({kSerial, kTcp}, "");
  auto init = QL(q, ComInit);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { init(i); });
  for (auto& t : threads) t.join();
  std::string serial = q.Log("qlrs232.so");
  EXPECT_EQ(CountOf(serial, "ComValid(0)"), 1) << serial;
  EXPECT_EQ(CountOf(serial, "ComGetVersion()"), 1) << serial;
  EXPECT_EQ(CountOf(serial, "ComInit("), 8) << serial;
  EXPECT_EQ(CountOf(q.Log("qltcpip.so"), "ComGetVersion()"), 1);
}

TEST(QuenlinkRouting, ComGetVersionLoadsModulesAndAnswersItsOwnVersion) {
  StagedQuenlink q({kSerial}, "");
  EXPECT_EQ(QL(q, ComGetVersion)(), 0x0703);
  EXPECT_EQ(CountOf(q.Log("qlrs232.so"), "ComGetVersion()"), 1);
}

TEST(QuenlinkRouting, TypeChangeMovesRefusedChangeRestoresValidPortStays) {
  StagedQuenlink q({kSerial, kTcp}, "");
  auto config = QL(q, ComGetSetConfigEx);

  ComConfigRecord toTcp{};
  toTcp.flags = QL_CFG_SET_TYPE;
  toTcp.transportType = QL_TYPE_TCP_CLIENT;
  EXPECT_EQ(config(1, &toTcp, 5), 1);
  EXPECT_NE(q.Log("qltcpip.so").find("ComGetSetConfigEx(1,0100,21,5)"), std::string::npos);
  EXPECT_EQ(ServerOf(q, 1), "tcpip");

  // The TCP/IP module refuses: the port goes back to the serial module.
  q.SetAnswer("qltcpip.so", QL_ORD_ComGetSetConfigEx, 0);
  EXPECT_EQ(config(2, &toTcp, 0), 0);
  EXPECT_EQ(ServerOf(q, 2), "rs232");

  // A port its module reports in use keeps its route; the record goes to that module.
  q.SetAnswer("qlrs232.so", QL_ORD_ComValid, 1);
  q.Log("qlrs232.so");
  EXPECT_EQ(config(3, &toTcp, 0), 1);
  EXPECT_NE(q.Log("qlrs232.so").find("ComGetSetConfigEx(3,0100,21,0)"), std::string::npos);
  q.SetAnswer("qlrs232.so", QL_ORD_ComValid, 0);
  EXPECT_EQ(ServerOf(q, 3), "rs232");
}

TEST(QuenlinkRouting, RestoringARouteAsksTheTcpModuleForTheOldType) {
  StagedQuenlink q({kSerial, kTcp}, "[COM2]\nComType=21\n");
  q.SetAnswer("qltcpip.so", 1000, 21);  // the type the fake reports for a query
  q.SetAnswer("qltcpip.so", QL_ORD_ComValid, 0);
  q.SetAnswer("qlrs232.so", QL_ORD_ComGetSetConfigEx, 0);  // serial refuses the port
  ComConfigRecord toSerial{};
  toSerial.flags = QL_CFG_SET_TYPE;
  toSerial.transportType = QL_TYPE_SERIAL;
  EXPECT_EQ(QL(q, ComGetSetConfigEx)(1, &toSerial, 0), 0);
  EXPECT_NE(q.Log("qltcpip.so").find("ComGetSetConfigEx(1,0200,0,0)"), std::string::npos);
  EXPECT_EQ(ServerOf(q, 1), "tcpip");
}

TEST(QuenlinkRouting, GuardedPassThroughOnlyToTheModuleThatServesThePort) {
  StagedQuenlink q({kSerial, kTcp}, "[COM5]\nComType=22\n");
  auto config = QL(q, ComGetSetConfigEx);
  ComConfigRecord guarded{};
  guarded.flags = QL_CFG_GUARDED;
  guarded.transportType = QL_TYPE_TCP_SOCKET;
  EXPECT_EQ(config(0, &guarded, 0), 0);  // port 0 is the serial module's
  EXPECT_EQ(q.Log("qltcpip.so").find("ComGetSetConfigEx"), std::string::npos);
  EXPECT_EQ(config(4, &guarded, 0), 1);
  EXPECT_NE(q.Log("qltcpip.so").find("ComGetSetConfigEx(4,4000,22,0)"), std::string::npos);
  guarded.transportType = 2;  // TAPI is serial by the guarded rule
  EXPECT_EQ(config(0, &guarded, 0), 1);
  guarded.transportType = 15;  // an unknown type picks the default module
  EXPECT_EQ(config(4, &guarded, 0), 0);
  EXPECT_EQ(QL(q, ComGetSetConfig)(4, &guarded), 0);
}

TEST(QuenlinkRouting, Port255IsAnsweredWithoutAnyModule) {
  StagedQuenlink q({kSerial, kTcp}, "");
  QL(q, ComGetVersion)();
  q.Log("qlrs232.so");
  q.Log("qltcpip.so");
  EXPECT_EQ(QL(q, _ProtStatus)(255, 1, 2), -1);
  EXPECT_EQ(QL(q, _CancelProtocol)(255, 10), 1);
  EXPECT_EQ(QL(q, ComSetDataStopParity)(255, 8, 1, 'N'), 0);
  uint8_t d = 0, s = 0;
  char p = 0;
  EXPECT_EQ(QL(q, ComGetDataStopParity)(255, &d, &s, &p), 0);
  ComConfigRecord r{};
  r.flags = QL_CFG_SET_TYPE;
  EXPECT_EQ(QL(q, ComGetSetConfigEx)(255, &r, 0), 0);
  ComInfoRecord info{7, 0};
  EXPECT_EQ(QL(q, ComGetInfo)(255, &info), 0);
  EXPECT_EQ(QL(q, ComGetInfo)(255, nullptr), 0);
  EXPECT_EQ(q.Log("qlrs232.so"), "");
  EXPECT_EQ(q.Log("qltcpip.so"), "");
  EXPECT_EQ(QL(q, _ProtStatus)(3, 1, 2), 5);  // any other port: the module's answer
}

TEST(QuenlinkRouting, SocketDuplicationOnPort255) {
  StagedQuenlink q({kSerial}, "");
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ComInfoRecord info{QL_INFO_DUPLICATE_SOCKET, pair[0]};
  EXPECT_EQ(QL(q, ComGetInfo)(255, &info), 1);
  ASSERT_GE(info.value, 0);
  EXPECT_NE(info.value, pair[0]);
  ASSERT_EQ(::write(static_cast<int>(info.value), "x", 1), 1);  // the duplicate is the same socket
  char c = 0;
  EXPECT_EQ(::read(pair[1], &c, 1), 1);
  ::close(static_cast<int>(info.value));

  ComInfoRecord bad{QL_INFO_DUPLICATE_SOCKET, 987654};
  EXPECT_EQ(QL(q, ComGetInfo)(255, &bad), 1);  // answered, with -1 as the duplicate
  EXPECT_EQ(bad.value, -1);
  EXPECT_EQ(QL(q, ComShareableHandle)(-5, 1), -1);
  int64_t dup = QL(q, ComShareableHandle)(pair[0], 1);
  EXPECT_GE(dup, 0);
  ::close(static_cast<int>(dup));
  EXPECT_EQ(QL(q, ComShareableHandle)(pair[0], 2), 99);  // other types: the serial module
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(QuenlinkRouting, ExportsWithRulesOfTheirOwn) {
  StagedQuenlink q({kSerial, kTcp}, "");
  q.SetAnswer("qlrs232.so", QL_ORD_ComGetVersion, 0x0111);
  q.SetAnswer("qltcpip.so", QL_ORD_ComGetVersion, 0x0222);
  auto versionEx = QL(q, ComGetVersionEx);
  EXPECT_EQ(versionEx(0), 0x0111);
  EXPECT_EQ(versionEx(1), 0x0111);
  EXPECT_EQ(versionEx(2), 0);  // TAPI is serial elsewhere, but has no version here
  EXPECT_EQ(versionEx(10), 0);
  EXPECT_EQ(versionEx(21), 0x0222);

  // Every module; a break in one module is a break.
  q.SetAnswer("qltcpip.so", QL_ORD_RS_UserBreak, 1);
  EXPECT_NE(QL(q, RS_UserBreak)(), 0);
  q.SetAnswer("qlrs232.so", QL_ORD_GetPortsInUse, 2);
  q.SetAnswer("qltcpip.so", QL_ORD_GetPortsInUse, 3);
  EXPECT_EQ(QL(q, GetPortsInUse)(), 5);
  q.Log("qlrs232.so");
  EXPECT_EQ(QL(q, RS_SetTimeZone)(3600), 7);  // the TCP/IP module's answer
  EXPECT_NE(q.Log("qlrs232.so").find("RS_SetTimeZone(3600)"), std::string::npos);

  // Serial only, with the low byte of the port; the dial string keeps its low byte.
  EXPECT_EQ(QL(q, RS_TAPIGetDeviceName)(128 + 256, -1, nullptr, nullptr), 3);
  EXPECT_NE(q.Log("qlrs232.so").find("RS_TAPIGetDeviceName(128,-1)"), std::string::npos);
  EXPECT_EQ(QL(q, RS_TAPIGetDialString)(128, "1", nullptr, 0), 0x34);

  // By type.
  QL(q, ComPortPresentEx)(1, 21, 0, 0);
  EXPECT_NE(q.Log("qltcpip.so").find("ComPortPresentEx(1,21)"), std::string::npos);
  EXPECT_EQ(QL(q, ComPortPresentEx)(1, 10, 0, 0), 0);  // no ISDN module

  // Plug reports: TCP/IP's answer wins.
  q.SetAnswer("qlrs232.so", QL_ORD_RS_ReportPlug, 4);
  q.SetAnswer("qltcpip.so", QL_ORD_RS_ReportPlug, 6);
  EXPECT_EQ(QL(q, RS_ReportPlug)(1, 2), 6);

  // An accepted client's port is routed to the TCP/IP module.
  q.SetAnswer("qltcpip.so", QL_ORD_ComAcceptClient, 200);
  EXPECT_EQ(QL(q, ComAcceptClient)(0x105, 1234), 200);
  EXPECT_NE(q.Log("qltcpip.so").find("ComAcceptClient(5,1234)"), std::string::npos);
  EXPECT_EQ(ServerOf(q, 200), "tcpip");

  // Default module: port-free calls go to the serial module.
  QL(q, Do_CRC)(0x1234, 0x56);
  EXPECT_NE(q.Log("qlrs232.so").find("Do_CRC(4660,86)"), std::string::npos);
}

TEST(QuenlinkRouting, NarrowedArgumentsAndPortPassing) {
  StagedQuenlink q({kSerial}, "");
  QL(q, ComSetState)(256 + 2, 9600, static_cast<uint8_t>(0x108), static_cast<uint8_t>(0x101), 'N', 0x30);
  EXPECT_NE(q.Log("qlrs232.so").find("ComSetState(2,9600,8,1,N,48)"), std::string::npos);
  // A data-path export passes its port on as it came; only the route uses the low byte.
  char buffer[4];
  QL(q, ComReadEx)(256 + 2, buffer, 4);
  EXPECT_NE(q.Log("qlrs232.so").find("ComReadEx(258,4)"), std::string::npos);
}

TEST(QuenlinkRouting, MissingEntriesAndNoRouteAnswerZeroInsteadOfCrashing) {
  StagedQuenlink q({kSerial}, "");
  q.SetMissing("qlrs232.so", QL_ORD_ComInit);
  q.SetMissing("qlrs232.so", QL_ORD_RS_Carrier);
  // The first call of all is a data-path one: it initialises instead of finding no route.
  char buffer[4];
  EXPECT_EQ(QL(q, ComReadEx)(0, buffer, 4), 0);
  EXPECT_NE(q.Log("qlrs232.so").find("ComReadEx(0,4)"), std::string::npos);
  EXPECT_EQ(QL(q, ComInit)(0), 0);
  EXPECT_EQ(QL(q, RS_Carrier)(0), 0);
  EXPECT_EQ(QL(q, ComGetSetEventProc)(0, nullptr), nullptr);
  EXPECT_EQ(QL(q, RS_GuardNetworkStatus)(0, 0), -1);  // no TCP/IP module
}

TEST(QuenlinkRouting, NoModuleAtAllFailsEveryCallAndKeepsTheProcess) {
  StagedQuenlink q({}, "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(QL(q, ComInit)(0), 0);
  EXPECT_EQ(QL(q, ComInit)(1), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("No Quenlink Keys found"), std::string::npos);
  EXPECT_EQ(CountOf(err, "No Quenlink Keys found"), 1);  // said once, not at every call
  EXPECT_EQ(QL(q, ComGetVersion)(), 0x0703);
  EXPECT_EQ(QL(q, ComAcceptClient)(0, 0), 255);
  EXPECT_EQ(QL(q, RS_GuardNetworkStatus)(0, 0), -1);
  EXPECT_EQ(QL(q, RS_ReportPlug)(0, 0), -1);
  EXPECT_EQ(QL(q, RS_TAPIGetDeviceName)(128, -1, nullptr, nullptr), 0);
  EXPECT_EQ(QL(q, GetPortsInUse)(), 0);
  EXPECT_EQ(QL(q, RS_UserBreak)(), 0);
  EXPECT_EQ(QL(q, ComGetSysTime)(), 0u);
  ComConfigRecord r{};
  r.flags = QL_CFG_SET_TYPE;
  EXPECT_EQ(QL(q, ComGetSetConfig)(0, &r), 0);
  uint8_t byte;
  EXPECT_EQ(QL(q, RS_RXInTime)(0, &byte, 10), 0);
}

TEST(QuenlinkRouting, AFileWithoutTheModuleEntryIsNotAModule) {
  // A shared object that is not a transport module (no QlEntry) under a module's name.
  StagedQuenlink q({{"qlrs232.so", "libQuenlink.so"}, kTcp}, "");
  EXPECT_EQ(ServerOf(q, 0), "tcpip");  // the TCP/IP module is the default module
}

}  // namespace
