// An INI file (QUENLINK.INI) as it may be found on disk: looked up, changed and looked up
// again. No exception, and a value written is what a later lookup finds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fixtures.h"
#include "platform/file.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fixtures::ScratchHome();
  const char* kIni = "QUENLINK.INI";
  platform::WriteFileAtomically(platform::ResolveProfilePath(kIni), data, size);
  platform::GetPrivateProfileStringA("COM1", "Device", "none", kIni);
  platform::GetPrivateProfileIntA("TAPI1", "Speed", 7, kIni);
  if (!platform::WritePrivateProfileStringA("COM3", "Device", "/dev/ttyUSB3", kIni)) std::abort();
  if (platform::GetPrivateProfileStringA("com3", "DEVICE", "", kIni) != "/dev/ttyUSB3") std::abort();
  return 0;
}
