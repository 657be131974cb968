/*
 * Lists serial ports under COM numbers by merging two sources. The first reads the COMn sections
 * of an INI file; the second walks the kernel's tty tree, numbers ttyS ports by their kernel
 * number plus one and gives USB adapters free numbers from 101 up. Where both list a number, the
 * INI entry wins. RememberComPort writes a port into the INI file, so that an adapter keeps its
 * number the next time the ports are listed. Device and kernel paths are looked up below
 * PortRoots.
 */
#include "comm/serial_ports.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

#include "platform/profile.h"
#include "platform/text.h"
#include "platform/text_file.h"

namespace comm {
namespace fs = std::filesystem;

namespace {

constexpr const char* kIni = "QUENLINK.INI";
constexpr unsigned kFirstAdapterPort = 101;

// Without a newline find gives npos and the whole text is the line. Trailing white space goes too,
// including the CR of a CRLF ending.
std::string ReadLine(const fs::path& p) {
  const platform::TextFile file = platform::ReadTextFile(p, platform::kTextLineMaxBytes);
  std::string line = file.text.substr(0, file.text.find('\n'));
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// "COM" (any case) then digits only: the port number, else 0.
unsigned ComNumber(const std::string& name) {
  // "COM7" and "com7" give 7; "COM", "COM7a" and "COM70000" give 0. "COM0" also gives 0 and so
  // counts as no port.
  if (name.size() <= 3) return 0;
  if (!platform::StartsWithNoCaseAscii(name, "COM")) return 0;
  unsigned long n = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    n = n * 10 + static_cast<unsigned>(name[i] - '0');
    // Checked after each digit, so n cannot overflow however long the name is.
    if (n > 0xFFFF) return 0;
  }
  return static_cast<unsigned>(n);
}

// The kernel name behind a device path (/dev/serial/by-id/... -> ttyUSB0), following links
// inside the injected device root.
std::string KernelName(const std::string& device) {
  fs::path p(device);
  const fs::path& dev = PortRoots().dev;
  // Drops the five characters of "/dev/" and puts the rest below the device root.
  if (p.is_absolute() && p.string().rfind("/dev/", 0) == 0) p = dev / p.string().substr(5);
  std::error_code ec;
  // The weak form accepts a path that does not exist, so an unplugged device still yields a name.
  fs::path real = fs::weakly_canonical(p, ec);
  return (ec ? p : real).filename().string();
}

// The description of a tty from the kernel's tree: the USB interface or product text.
std::string Describe(const std::string& tty) {
  fs::path d = PortRoots().sys / "class" / "tty" / tty / "device";
  // Nearest text first. "device" is a link, so ".." means the parent of its target, not the tty
  // directory.
  for (const fs::path& f : {d / "interface", d / ".." / "product", d / ".." / ".." / "product"}) {
    std::string s = ReadLine(f);
    if (!s.empty()) return s;
  }
  return {};
}

// The stable path of a device node, when udev gave it one.
std::string ById(const std::string& tty) {
  std::error_code ec;
  fs::path byId = PortRoots().dev / "serial" / "by-id";
  // A missing by-id directory sets ec and ends the loop at once, leaving the plain /dev name.
  for (fs::directory_iterator it(byId, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (fs::weakly_canonical(it->path(), e2).filename() == tty && !e2) return "/dev/serial/by-id/" + it->path().filename().string();
  }
  return "/dev/" + tty;
}

// Section names in file order, duplicates included; "  [COM5]" gives "COM5".
std::vector<std::string> IniSections() {
  std::vector<std::string> out;
  for (const std::string& line : platform::ReadTextLines(platform::ResolveProfilePath(kIni))) {
    size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos || line[a] != '[') continue;
    size_t b = line.find(']', a);
    if (b != std::string::npos) out.push_back(line.substr(a + 1, b - a - 1));
  }
  return out;
}

}  // namespace

// One shared set, returned by reference so that a caller can point it at another tree.
SerialPortRoots& PortRoots() {
  static SerialPortRoots roots;
  return roots;
}

std::string PortEntryText(const SerialPortInfo& p) { return "COM" + std::to_string(p.port) + " <" + p.name + ">"; }

// False only when the INI file does not exist; a file without usable sections gives true and an
// empty list. An unplugged device stays listed, under its path if it has no description.
bool EnumComPortsSetupApi(std::vector<SerialPortInfo>& ports) {
  ports.clear();
  if (!fs::exists(platform::ResolveProfilePath(kIni))) return false;
  for (const std::string& section : IniSections()) {
    unsigned n = ComNumber(section);
    if (n == 0) continue;
    std::string device = platform::GetPrivateProfileStringA(section.c_str(), "Device", "", kIni);
    if (device.empty()) continue;
    std::string name = Describe(KernelName(device));
    ports.push_back({n, name.empty() ? device : name, device});
  }
  return true;
}

bool EnumComPortsWmi(std::vector<SerialPortInfo>& ports) {
  ports.clear();
  std::error_code ec;
  fs::path ttys = PortRoots().sys / "class" / "tty";
  std::vector<std::string> adapters;
  for (fs::directory_iterator it(ttys, ec), end; !ec && it != end; it.increment(ec)) {
    std::string tty = it->path().filename().string();
    std::error_code e2;
    if (!fs::exists(it->path() / "device", e2)) continue;  // virtual terminals have no device
    unsigned k = 0;
    const char* last = tty.data() + tty.size();
    // The whole rest must be a number: ttyS0 becomes COM1, ttyS4x is passed over. The length is
    // tested again below because an empty result carries no error.
    const auto parsed = tty.size() > 4 ? std::from_chars(tty.data() + 4, last, k) : std::from_chars_result{};
    if (tty.rfind("ttyS", 0) == 0 && tty.size() > 4 && parsed.ec == std::errc() && parsed.ptr == last && k < 0xFFFF) {
      std::string name = Describe(tty);
      ports.push_back({k + 1, name.empty() ? tty : name, "/dev/" + tty});
    } else if (tty.rfind("ttyUSB", 0) == 0 || tty.rfind("ttyACM", 0) == 0) {
      // Numbered after the walk, since directory order is arbitrary.
      adapters.push_back(tty);
    }
  }
  if (ec) return false;
  // Adapters that a section already names keep that number (source 1 lists them).
  std::set<std::string> named;
  std::set<unsigned> taken;
  std::vector<SerialPortInfo> ini;
  EnumComPortsSetupApi(ini);
  for (const auto& p : ini) {
    named.insert(KernelName(p.device));
    // Taken even if the device is absent, so a new adapter does not get its number.
    taken.insert(p.port);
  }
  // By kind, then by the kernel's number as a number: ttyUSB2 before ttyUSB10.
  std::sort(adapters.begin(), adapters.end(), [](const std::string& a, const std::string& b) {
    // Splits after the last non-digit: ttyUSB10 is "ttyUSB" and "10".
    const size_t da = a.find_last_not_of("0123456789") + 1, db = b.find_last_not_of("0123456789") + 1;
    const std::string_view ka(a.data(), da), kb(b.data(), db);
    if (ka != kb) return ka < kb;
    const size_t za = a.find_first_not_of('0', da), zb = b.find_first_not_of('0', db);
    const std::string_view na = za == std::string::npos ? "" : std::string_view(a).substr(za);
    const std::string_view nb = zb == std::string::npos ? "" : std::string_view(b).substr(zb);
    // Without leading zeros the shorter number is the smaller, so no conversion can overflow. The
    // full names settle ties such as 1 and 01.
    return na.size() != nb.size() ? na.size() < nb.size() : na != nb ? na < nb : a < b;
  });
  // If a section holds COM101 for ttyUSB0, ttyUSB1 gets 102.
  unsigned next = kFirstAdapterPort;
  for (const std::string& tty : adapters) {
    if (named.count(tty)) continue;
    while (taken.count(next)) ++next;
    std::string name = Describe(tty);
    ports.push_back({next, name.empty() ? tty : name, ById(tty)});
    taken.insert(next++);
  }
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.port < b.port; });
  return true;
}

// A failed source is ignored even if it left entries. The first entry for a number stays.
std::vector<SerialPortInfo> MergeComPorts(bool firstOk, const std::vector<SerialPortInfo>& first, bool secondOk,
                                          const std::vector<SerialPortInfo>& second) {
  std::vector<SerialPortInfo> out;
  if (firstOk) out = first;
  if (secondOk)
    for (const auto& p : second)
      if (std::none_of(out.begin(), out.end(), [&](const auto& q) { return q.port == p.port; })) out.push_back(p);
  return out;
}

std::vector<SerialPortInfo> ListComPorts() {
  std::vector<SerialPortInfo> a, b;
  bool okA = EnumComPortsSetupApi(a);
  bool okB = EnumComPortsWmi(b);
  return MergeComPorts(okA, a, okB, b);
}

// An existing entry is kept as it is and counts as success. A ttyS port needs none, since its
// number follows from its name.
bool RememberComPort(const SerialPortInfo& p) {
  std::string section = "COM" + std::to_string(p.port);
  if (!platform::GetPrivateProfileStringA(section.c_str(), "Device", "", kIni).empty()) return true;
  if (p.device.rfind("/dev/ttyS", 0) == 0) return true;  // the port library's own fallback
  return platform::WritePrivateProfileStringA(section.c_str(), "Device", p.device.c_str(), kIni);
}

}  // namespace comm
