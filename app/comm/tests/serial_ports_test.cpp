// The port lists from QUENLINK.INI and a temporary kernel device tree.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "comm/connect_lists.h"
#include "comm/serial_ports.h"
#include "fixtures.h"
#include "platform/profile.h"
#include "platform/ui/ui_test_support.h"
#include "tools/fixtures/bounded_run.h"

namespace {
namespace fs = std::filesystem;

struct PortTree : ::testing::Test {
  platform::uitest::TempXdg xdg;
  fs::path root = xdg.Path("tree").toStdString();
  comm::SerialPortRoots saved = comm::PortRoots();

  void SetUp() override {
    comm::PortRoots() = {root / "sys", root / "dev"};
    fs::create_directories(root / "dev" / "serial" / "by-id");
    fs::create_directories(xdg.Path("config/Trevik").toStdString());
  }
  void TearDown() override { comm::PortRoots() = saved; }

  void Tty(const std::string& name, const std::string& interface = {}) {
    fs::path d = root / "sys" / "class" / "tty" / name;
    fs::create_directories(d / "device");
    if (!interface.empty()) std::ofstream(d / "device" / "interface") << interface << "\n";
    std::ofstream(root / "dev" / name) << "";
  }
  void Ini(const char* text) { std::ofstream(xdg.Path("config/Trevik/QUENLINK.INI").toStdString()) << text; }
  static std::vector<std::string> Texts(const std::vector<comm::SerialPortInfo>& ports) {
    std::vector<std::string> out;
    for (const auto& p : ports) out.push_back(comm::PortEntryText(p));
    return out;
  }
};

TEST_F(PortTree, MergesSectionsWithKernelTtysAndRemembersAChosenAdapter) {
  Ini("[COM10]\nDevice=/dev/pts/7\n[COM5]\nDevice=/dev/ttyACM0\n[COM]\nDevice=/dev/x\n[COMx]\nDevice=/dev/y\n"
      "[TAPI0]\nDevice=/dev/pts/8\n");
  Tty("ttyS0");
  Tty("ttyS1");
  Tty("ttyS4");  // COM5, named by its section already
  Tty("ttyACM0", "Meter Modem");
  Tty("ttyUSB0", "Meter Cable");
  fs::create_directories(root / "sys" / "class" / "tty" / "tty1");  // no device: a console
  fs::create_symlink("../../ttyUSB0", root / "dev" / "serial" / "by-id" / "usb-Trevik_Cable-if00");

  std::vector<comm::SerialPortInfo> ports = comm::ListComPorts();
  EXPECT_EQ(Texts(ports), (std::vector<std::string>{"COM10 </dev/pts/7>", "COM5 <Meter Modem>", "COM1 <ttyS0>",
                                                     "COM2 <ttyS1>", "COM101 <Meter Cable>"}));
  ASSERT_EQ(ports.back().device, "/dev/serial/by-id/usb-Trevik_Cable-if00");

  ASSERT_TRUE(comm::RememberComPort(ports.back()));
  EXPECT_EQ(platform::GetPrivateProfileStringA("COM101", "Device", "", "QUENLINK.INI"),
            "/dev/serial/by-id/usb-Trevik_Cable-if00");
  ASSERT_TRUE(comm::RememberComPort(ports[2]));  // ttyS0 needs no section
  EXPECT_EQ(platform::GetPrivateProfileStringA("COM1", "Device", "", "QUENLINK.INI"), "");

  // Listed again: the adapter comes from its section, once, and keeps its number.
  EXPECT_EQ(Texts(comm::ListComPorts()),
            (std::vector<std::string>{"COM10 </dev/pts/7>", "COM5 <Meter Modem>", "COM101 <Meter Cable>",
                                      "COM1 <ttyS0>", "COM2 <ttyS1>"}));
}

// Adapters take their numbers in the kernel's order of them: ttyUSB2 before ttyUSB10.
TEST_F(PortTree, AdaptersAreNumberedByTheirKernelNumberNotItsText) {
  for (const char* tty : {"ttyUSB10", "ttyUSB2", "ttyACM1", "ttyUSB0", "ttyACM0"}) Tty(tty);
  EXPECT_EQ(Texts(comm::ListComPorts()),
            (std::vector<std::string>{"COM101 <ttyACM0>", "COM102 <ttyACM1>", "COM103 <ttyUSB0>", "COM104 <ttyUSB2>",
                                      "COM105 <ttyUSB10>"}));
}

TEST_F(PortTree, EitherSourceAloneStillListsItsPorts) {
  Tty("ttyS0");
  EXPECT_EQ(Texts(comm::ListComPorts()), std::vector<std::string>{"COM1 <ttyS0>"});  // no QUENLINK.INI
  comm::PortRoots().sys = root / "missing";
  Ini("[COM3]\nDevice=/dev/pts/3\n");
  EXPECT_EQ(Texts(comm::ListComPorts()), std::vector<std::string>{"COM3 </dev/pts/3>"});
}

}  // namespace

// Whatever lies in place of QUENLINK.INI, of a tty's description or of a connect dialog's list
// file, the dialog's lists are built at once and within bounded memory.
TEST_F(PortTree, WhateverLiesInPlaceOfTheirFilesTheListsAreBuiltAtOnce) {
  Tty("ttyUSB0", "FT232R USB UART");
  const fs::path ini = xdg.Path("config/Trevik/QUENLINK.INI").toStdString();
  const fs::path description = root / "sys" / "class" / "tty" / "ttyUSB0" / "device" / "interface";
  const fs::path sites = xdg.Path("RemoteSites.dat").toStdString();
  fixtures::ForEachSpecialFile(
      {ini, description, sites},
      [&] {
        const auto ports = comm::ListComPorts();
        const auto entries = comm::ReadConnectList(sites, 256);
        return int(ports.size()) * 100 + int(entries.size());
      },
      [](const fixtures::SpecialFile& k, const fixtures::BoundedRun& run) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.result, 100);  // the adapter alone, under its kernel name; no list entry
        EXPECT_LT(run.peakBytes, uint64_t(96) << 20);
      });
}
