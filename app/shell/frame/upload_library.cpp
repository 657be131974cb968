/*
 * Finds the firmware-upgrade wizard in a shared library by its exported name and calls it. The
 * probe and the run each load the library through a local object of their own, so a successful
 * probe promises nothing to a later run, which tests again.
 */
#include "shell/frame/upload_library.h"

#include "platform/dynload.h"
#include "platform/ui/dialog_services.h"

namespace shell {
namespace {

using WizardFn = int (*)(norv::Inorvcomm*, int, int);

class LibraryUploader : public FirmwareUploader {
 public:
  explicit LibraryUploader(std::filesystem::path file) : m_file(std::move(file)) {}

  bool Installed() override {
    platform::Library library;
    return library.Load(m_file) && library.Symbol(kUploadEntryPoint) != nullptr;
  }

  int UploadFirmwareWizardEx(norv::Inorvcomm* comm, int reserved, int connectionType) override {
    // Loaded for this run only: nothing of the wizard stays in the process between upgrades.
    platform::Library library;
    // A failed load and a missing symbol both end as null here, so either gives the message and
    // -1.
    WizardFn wizard = library.Load(m_file) ? library.Get<WizardFn>(kUploadEntryPoint) : nullptr;
    if (!wizard) {
      platform::MessageBoxText(CMainFrame::kNoUploaderText, QString(), platform::MB_OK | platform::MB_ICONWARNING);
      return -1;
    }
    return wizard(comm, reserved, connectionType);
  }

 private:
  std::filesystem::path m_file;
};

}  // namespace

std::unique_ptr<FirmwareUploader> MakeLibraryUploader(const std::filesystem::path& folder) {
  return std::make_unique<LibraryUploader>(folder / kUploadLibraryFile);
}

}  // namespace shell
