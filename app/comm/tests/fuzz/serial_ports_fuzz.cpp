// The serial-port lists as the connect dialogs build them: the input up to the first NUL is
// QUENLINK.INI, the rest the kernel's description of a USB adapter (its "interface" file in a
// device tree made here). Nothing may crash, and every port listed has a number.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comm/serial_ports.h"
#include "fixtures.h"
#include "platform/file.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fixtures::ScratchHome();
  static const fixtures::TempDir tree;
  comm::PortRoots() = {tree / "sys", tree / "dev"};
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t cut = all.find('\0');
  const std::string_view ini = all.substr(0, cut);
  const std::string_view description = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);
  platform::WriteFileAtomically(platform::ResolveProfilePath("QUENLINK.INI"), ini.data(), ini.size());
  const std::filesystem::path device = tree / "sys" / "class" / "tty" / "ttyUSB0" / "device";
  std::filesystem::create_directories(device);
  platform::WriteFileAtomically(device / "interface", description.data(), description.size());
  for (const comm::SerialPortInfo& p : comm::ListComPorts())
    if (p.port == 0) std::abort();
  return 0;
}
