// The library's one entry point, as the program calls it (by name, at run time).
#include "upload/core/wizard.h"

extern "C" __attribute__((visibility("default"))) int UploadFirmwareWizardEx(norv::Inorvcomm* comm, int reserved,
                                                                             int connectionType) {
  (void)reserved;
  try {
    return upload::RunWizard(comm, connectionType);
  } catch (...) {
    // Nothing may cross the C boundary; the instrument's state is unknown, so the caller
    // connects again.
    return 0;
  }
}
