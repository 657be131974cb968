// The communication server's class registration in the profile. The program creates the
// server through CLSID\{...}\InprocServer32, and nothing else writes that key on this
// platform: no installer runs. So start-up registers the libNorvServer.so that lies beside the
// program whenever the registration is missing or names a file that is gone (a new profile, a
// moved install tree). A registration naming another existing file is left alone: a developer
// may register another server on purpose.
#pragma once
#include <filesystem>
#include <string>

namespace shell {

enum class ServerRegistration {
  Kept,        // the registered file exists: nothing done
  Registered,  // the server beside the program registered itself
  NotFound,    // nothing usable registered and no server beside the program
  Failed,      // the server beside the program did not load or refused to register
};

// The file the class registration names (empty when there is none).
std::string RegisteredServerFile();

// Registers `programFolder`/libNorvServer.so through its own DllRegisterServer when the
// registration is missing or names a missing file.
ServerRegistration EnsureServerRegistered(const std::filesystem::path& programFolder);

}  // namespace shell
