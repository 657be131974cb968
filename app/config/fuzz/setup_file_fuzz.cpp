// Setup files as they may come from disk: the first byte picks the array kind (even:
// preferences, odd: settings), the rest is the file. Loading must never crash, and a damaged
// file must end with the two standard records.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "config/config_context.h"
#include "platform/file.h"

namespace {
class QuietContext : public ConfigContext {
 public:
  CString InstrumentModel() const override { return u"Q47"; }
  int InstrumentFamily() const override { return 3; }
  int InstrumentMode() const override { return 0; }
  float FirmwareVersion() const override { return 2.2f; }
  CNorvCommMngr* CommMngr() const override { return nullptr; }
  bool IsConnected() const override { return false; }
  void ShowMessage(const CString&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietContext context;
  SetConfigContext(&context);
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("corvane_setup_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  if (size == 0) return 0;
  const auto path = dir / "Q47Settings.dat";
  platform::WriteFileAtomically(path, data + 1, size - 1);
  CConfigArray array(data[0] % 2 ? 4 : 2);
  if (array.LoadFile(path) && array.GetSize() < 2) std::abort();
  CString error;
  if (!array.SaveFile(dir / "out.dat", &error)) std::abort();
  return 0;
}
