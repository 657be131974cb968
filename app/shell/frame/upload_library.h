// The firmware-upgrade wizard as the program delivers it: libNorvUpload.so beside the program,
// loaded by name each time it is needed, so that a missing file leaves the program working
// (the frame then says that no firmware-upgrade component is installed).
#pragma once
#include <filesystem>
#include <memory>

#include "shell/frame/main_frame.h"

namespace shell {

inline constexpr char kUploadLibraryFile[] = "libNorvUpload.so";
inline constexpr char kUploadEntryPoint[] = "UploadFirmwareWizardEx";

// The wizard in `folder` (the program's folder in production).
std::unique_ptr<FirmwareUploader> MakeLibraryUploader(const std::filesystem::path& folder);

}  // namespace shell
