// Telling the user of a settings file (the profile, QUENLINK.INI) that could not be written.
#pragma once
#include <string>

namespace platform {

// After each write of the settings file `path`: an empty `failure` when it was written, else
// the reason it was not. A failure is told once; the writes that fail after it for the same
// reason are silent until one succeeds. Call it with no lock of the file held.
void TellSettingsWriteOutcome(const std::string& path, const std::string& failure);

}  // namespace platform
