// The USB link against the simulator's USB front end on a simulated bus.
#include "commserver/link/usb_comm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include "tools/sim/usb_frontend.h"

namespace {

using norv::CUsbComm;
using sim::Bytes;

struct UsbFixture : ::testing::Test {
  sim::InstrumentModel q47{"Q47", "Q4700123"};
  sim::InstrumentModel vyx{"Vyx", "VX000777"};
  sim::UsbFrontend devQ47{q47, "Q47 Sound Level Meter", "Q4700123"};
  sim::UsbFrontend devVyx{vyx, "Vyx Sound Level Meter", "VX000777"};
  sim::SimUsbBus bus;

  // Nothing may be left open, claimed or referenced once the link is gone.
  void ExpectAllReleased() {
    EXPECT_EQ(bus.openContexts(), 0);
    EXPECT_EQ(bus.openHandles(), 0);
    EXPECT_EQ(bus.claimedInterfaces(), 0);
    EXPECT_EQ(bus.deviceRefs(), 0);
  }
};

Bytes ReadReply(CUsbComm& link, int timeoutMs = 1000) {
  uint32_t len = 0;
  int got = 0;
  if (link.Read(&len, 4, &got, timeoutMs) != 4) return {};
  Bytes body(len);
  if (link.Read(body.data(), static_cast<int>(len), &got, timeoutMs) != static_cast<int>(len))
    return {};
  return body;
}

int WriteRequest(CUsbComm& link, Bytes req) {
  int sent = -1, error = 77;
  return link.Write(req.data(), static_cast<int>(req.size()), &sent, &error);
}

TEST_F(UsbFixture, PicksByPositionAndFindsSameSerialAfterReorder) {
  sim::UsbFrontend stranger(q47, "Q47 Other", "X", 0x1234, 0x0100);  // not the maker's id
  bus.Attach(&stranger);
  bus.Attach(&devVyx);
  bus.Attach(&devQ47);
  {
    CUsbComm link(1, bus);
    ASSERT_TRUE(link.Connect());
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(link.GetSerialNumber(), "Q4700123");
    EXPECT_EQ(link.deviceType(), 3);
    EXPECT_TRUE(link.matchBySerial());

    // The list order changes (the instrument was plugged into another port).
    bus.Detach(&devQ47);
    bus.Detach(&devVyx);
    bus.Attach(&devQ47);
    bus.Attach(&devVyx);
    ASSERT_TRUE(link.Reconnect());
    EXPECT_EQ(link.GetSerialNumber(), "Q4700123");
    EXPECT_EQ(devQ47.resets(), 1);
    EXPECT_EQ(bus.openHandles(), 1);
    EXPECT_EQ(bus.claimedInterfaces(), 1);
  }
  ExpectAllReleased();
}

TEST_F(UsbFixture, ProductStringGivesTheFamily) {
  struct Case { const char* product; int type; } cases[] = {
      {"Q47 Sound Level Meter", 3}, {"Q47", 3}, {"Q4", 1}, {"q47", 1}, {"Vyx SE", 1}, {"", 1}};
  for (const auto& c : cases) {
    sim::UsbFrontend dev(q47, c.product, "S1");
    sim::SimUsbBus b;
    b.Attach(&dev);
    CUsbComm link(0, b);
    ASSERT_TRUE(link.Connect()) << c.product;
    EXPECT_EQ(link.deviceType(), c.type) << c.product;
  }
}

TEST_F(UsbFixture, MatchBySerialFromConnectionString) {
  bus.Attach(&devQ47);
  bus.Attach(&devVyx);
  CUsbComm link(0, bus);
  link.SetMatchBySerial("VX000777", 1);
  ASSERT_TRUE(link.Connect());
  EXPECT_EQ(link.GetSerialNumber(), "VX000777");
  CUsbComm wrongType(0, bus);
  wrongType.SetMatchBySerial("VX000777", 3);
  EXPECT_FALSE(wrongType.Connect());
}

TEST_F(UsbFixture, ConnectFailuresLeaveNothingOpen) {
  {
    CUsbComm link(0, bus);  // no device at all
    EXPECT_FALSE(link.Connect());
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(link.lastConnectError(), "No instrument was found on USB.");
  }
  ExpectAllReleased();
  bus.Attach(&devQ47);
  {
    CUsbComm link(1, bus);  // only one instrument: position 1 does not exist
    EXPECT_FALSE(link.Connect());
  }
  devQ47.SetClaimBusy(true);
  {
    CUsbComm link(0, bus);
    EXPECT_FALSE(link.Connect());
    EXPECT_FALSE(link.IsConnected());
    EXPECT_FALSE(link.matchBySerial());
    EXPECT_NE(link.lastConnectError().find("in use"), std::string::npos);
  }
  ExpectAllReleased();
  bus.FailInit(true);
  CUsbComm link(0, bus);
  EXPECT_FALSE(link.Connect());
}

TEST_F(UsbFixture, AccessDeniedNamesTheUdevRule) {
  devQ47.SetAccessDenied(true);
  bus.Attach(&devQ47);
  CUsbComm link(0, bus);
  EXPECT_FALSE(link.Connect());
  EXPECT_NE(link.lastConnectError().find(CUsbComm::kUdevRuleName), std::string::npos);
  EXPECT_NE(link.lastConnectError().find("/lib/udev/rules.d"), std::string::npos);  // where it is installed
  EXPECT_NE(link.lastConnectError().find("dialout"), std::string::npos);            // serial users' group
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(CORVANE_SOURCE_DIR) / "tools" /
                                      "udev" / CUsbComm::kUdevRuleName));
  ExpectAllReleased();
}

TEST_F(UsbFixture, RequestAndReplyThroughTheSimulator) {
  bus.Attach(&devQ47);
  CUsbComm link(0, bus);
  ASSERT_TRUE(link.Connect());
  // Firmware: a 48-byte reply behind its length word.
  ASSERT_EQ(WriteRequest(link, {135, 0, 0}), 3);
  Bytes fw = ReadReply(link);
  ASSERT_EQ(fw.size(), 48u);
  int32_t major;
  std::memcpy(&major, fw.data(), 4);
  EXPECT_EQ(major, 2);
  // System block: status word, then the model name at block offset 4.
  ASSERT_EQ(WriteRequest(link, {179, 0, 0}), 3);
  Bytes sys = ReadReply(link);
  ASSERT_EQ(sys.size(), 624u);
  EXPECT_STREQ(reinterpret_cast<const char*>(sys.data() + 8), "Q47");
  EXPECT_EQ(q47.requests().size(), 2u);
}

TEST_F(UsbFixture, ReplyOfWholePacketsIsFollowedByOneByte) {
  q47.SetDataGroup(1, 0, Bytes(60, 0xAB));  // status word + 60 bytes = 64
  bus.Attach(&devQ47);
  CUsbComm link(0, bus);
  ASSERT_TRUE(link.Connect());
  ASSERT_EQ(WriteRequest(link, {128, 1, 0}), 3);
  Bytes body = ReadReply(link);
  ASSERT_EQ(body.size(), 64u);
  uint8_t extra;
  int got = 0;
  EXPECT_EQ(link.Read(&extra, 1, &got, 1000), 1);
  EXPECT_EQ(devQ47.pendingIn(), 0u);
}

TEST_F(UsbFixture, ShortReadsKeepTheirBytes) {
  bus.Attach(&devQ47);
  CUsbComm link(0, bus);
  ASSERT_TRUE(link.Connect());
  // A short transfer: 64 asked, 10 came.
  devQ47.QueueIn(Bytes(10, 0x5A));
  uint8_t buf[300] = {};
  int got = -1;
  EXPECT_EQ(link.Read(buf, 64, &got, 1000), 0);
  EXPECT_EQ(got, 10);
  EXPECT_EQ(buf[9], 0x5A);
  // Whole packets, then silence: the transfer times out with 128 bytes in the buffer.
  devQ47.QueueIn(Bytes(128, 0x33));
  EXPECT_EQ(link.Read(buf, 300, &got, 100), 0);
  EXPECT_EQ(got, 128);
  EXPECT_EQ(buf[127], 0x33);
}

TEST_F(UsbFixture, NegativeTimeoutIsBoundedBySize) {
  bus.Attach(&devQ47);
  CUsbComm link(0, bus);
  ASSERT_TRUE(link.Connect());
  uint8_t buf[4];
  int got = -1;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(link.Read(buf, 4, &got, -150), norv::kUsbErrorTimeout);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(ms, 140);
  EXPECT_EQ(got, 0);
}

TEST_F(UsbFixture, WriteFailuresPassTheLibraryResult) {
  bus.Attach(&devQ47);
  CUsbComm link(0, bus);
  ASSERT_TRUE(link.Connect());
  Bytes req(100, 1);
  int sent = -1, error = 77;
  devQ47.StallOut(10);
  EXPECT_EQ(link.Write(req.data(), 100, &sent, &error), norv::kUsbErrorTimeout);
  EXPECT_EQ(sent, 10);
  EXPECT_EQ(error, 77);  // not written on failure
  EXPECT_EQ(link.Write(req.data(), 100, &sent, &error), 100);
  EXPECT_EQ(error, 0);
}

TEST_F(UsbFixture, MisbehavingInstrument) {
  bus.Attach(&devQ47);
  CUsbComm link(0, bus);
  ASSERT_TRUE(link.Connect());
  uint8_t buf[64];
  int got = 0;
  // Stall: nothing comes, the read ends at its time-out.
  q47.InjectFault(sim::Fault::kStall);
  ASSERT_EQ(WriteRequest(link, {135, 0, 0}), 3);
  EXPECT_EQ(link.Read(buf, 4, &got, 100), norv::kUsbErrorTimeout);
  // Garbage is purged before the next request.
  q47.InjectFault(sim::Fault::kGarbage);
  ASSERT_EQ(WriteRequest(link, {135, 0, 0}), 3);
  EXPECT_GT(devQ47.pendingIn(), 0u);
  link.PurgeInput();
  EXPECT_EQ(devQ47.pendingIn(), 0u);
  EXPECT_EQ(link.lastPurgeResult(), norv::kUsbErrorTimeout);
  // The line drops: every transfer says so and the link can be closed cleanly.
  q47.InjectFault(sim::Fault::kDropLine);
  ASSERT_EQ(WriteRequest(link, {135, 0, 0}), 3);
  EXPECT_EQ(link.Read(buf, 4, &got, 1000), norv::kUsbErrorNoDevice);
  EXPECT_LT(WriteRequest(link, {135, 0, 0}), 0);
  EXPECT_FALSE(link.Reconnect());
  EXPECT_FALSE(link.IsConnected());
  EXPECT_TRUE(link.Disconnect());
  ExpectAllReleased();
}

TEST_F(UsbFixture, ClosedLinkRefusesTransfers) {
  CUsbComm link(0, bus);
  uint8_t buf[4];
  int got = -1, sent = -1, error = 77;
  EXPECT_EQ(link.Read(buf, 4, &got, 10), norv::kUsbErrorNoDevice);
  EXPECT_EQ(link.Write(buf, 4, &sent, &error), norv::kUsbErrorNoDevice);
  EXPECT_EQ(got, 0);
  link.PurgeInput();
}


// An unplugged device is let go at the first transfer that says it is gone: no handle, claim
// or context of it stays open, and the same instrument plugged in again is found by its serial
// number without a new link.
TEST_F(UsbFixture, UnpluggedDeviceIsLetGoAndFoundAgainWhenPluggedIn) {
  uint8_t buf[4];
  int got = 0, sent = 0, error = 0;
  struct Case {
    const char* transfer;
    std::function<void(CUsbComm&)> run;
  } cases[] = {
      {"read", [&](CUsbComm& l) { EXPECT_EQ(l.Read(buf, 4, &got, 1000), norv::kUsbErrorNoDevice); }},
      {"write", [&](CUsbComm& l) { EXPECT_EQ(l.Write(buf, 4, &sent, &error), norv::kUsbErrorNoDevice); }},
      {"purge", [&](CUsbComm& l) { l.PurgeInput(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.transfer);
    sim::UsbFrontend first(q47, "Q47 Sound Level Meter", "Q4700123");
    sim::UsbFrontend again(q47, "Q47 Sound Level Meter", "Q4700123");
    bus.Attach(&first);
    {
      CUsbComm link(0, bus);
      ASSERT_TRUE(link.Connect());
      first.Unplug();
      c.run(link);
      EXPECT_FALSE(link.IsConnected());
      ExpectAllReleased();
      // Plugged in again, behind another instrument: a new device on the bus.
      bus.Detach(&first);
      bus.Attach(&devVyx);
      bus.Attach(&again);
      ASSERT_TRUE(link.Reconnect());
      EXPECT_EQ(link.GetSerialNumber(), "Q4700123");
      ASSERT_EQ(WriteRequest(link, {135, 0, 0}), 3);
      EXPECT_EQ(ReadReply(link).size(), 48u);
    }
    ExpectAllReleased();
    bus.Detach(&again);
    bus.Detach(&devVyx);
  }
}

}  // namespace
