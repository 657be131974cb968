// The PC's serial ports from two sources, merged into the port lists of the connect dialogs.
// Source 1: the "COM<n>" sections of QUENLINK.INI (the port library's own table of devices).
// Source 2: the kernel's tty devices: ttyS<k> is COM k+1 (the port library's fallback),
// USB adapters (ttyUSB*, ttyACM*) that no section names yet get numbers from 101 upward.
// Widget-free.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace comm {

struct SerialPortInfo {
  unsigned port = 0;     // COM number
  std::string name;      // the device's description
  std::string device;    // the device path the port library opens
};

// Where the kernel's device tree and the device nodes are; tests point them at a temporary tree.
struct SerialPortRoots {
  std::filesystem::path sys = "/sys";
  std::filesystem::path dev = "/dev";
};
SerialPortRoots& PortRoots();

bool EnumComPortsSetupApi(std::vector<SerialPortInfo>& ports);
bool EnumComPortsWmi(std::vector<SerialPortInfo>& ports);

// The first source's ports, then each port of the second whose number is not listed yet.
std::vector<SerialPortInfo> MergeComPorts(bool firstOk, const std::vector<SerialPortInfo>& first, bool secondOk,
                                          const std::vector<SerialPortInfo>& second);
// Both sources merged: what a dialog's port combo box lists ("COM%d <%s>").
std::vector<SerialPortInfo> ListComPorts();
std::string PortEntryText(const SerialPortInfo& p);

// After OK: a port that QUENLINK.INI does not name yet is written as its "COM<n>" section, with
// the device's stable /dev/serial/by-id path when it has one, so the port library finds it.
bool RememberComPort(const SerialPortInfo& p);

}  // namespace comm
