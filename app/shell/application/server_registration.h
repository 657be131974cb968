// The communication server's class registration in the profile. The program creates the
// server through CLSID\{...}\InprocServer32, and nothing else writes that key on this
// platform: no installer runs. So start-up registers the libNorvServer.so that lies beside the
// program whenever the registration is missing or names a file that is gone (a new profile, a
// moved install tree). The registration start-up wrote follows the program: start-up keeps the
// path it registered in the profile, and a registration still naming that path, but the server
// beside another copy of the program (the build tree, then an installed copy), is replaced by
// the server beside this one. Any other registration naming an existing file is left alone: a
// developer may register another server on purpose.
#pragma once
#include <filesystem>
#include <string>

namespace shell {

enum class ServerRegistration {
  Kept,        // the registered file exists and stays registered: nothing done
  Registered,  // the server beside the program registered itself
  NotFound,    // nothing usable registered and no server beside the program
  Failed,      // the server beside the program did not load or refused to register
};

// The file the class registration names (empty when there is none).
std::string RegisteredServerFile();

// The file start-up registered last, as the profile keeps it (empty when start-up never did).
std::string ServerFileRegisteredAtStart();

// Whether start-up registers `beside` (the server beside the program), given the file the
// registration names (`registered`, empty for none) and the one start-up registered last
// (`registeredAtStart`, empty for none). Paths are compared as the registration spells them.
bool ServerNeedsRegistering(const std::filesystem::path& registered, const std::filesystem::path& registeredAtStart,
                            const std::filesystem::path& beside);

// Registers `programFolder`/libNorvServer.so through its own DllRegisterServer when
// ServerNeedsRegistering says so, and keeps the registered path in the profile.
ServerRegistration EnsureServerRegistered(const std::filesystem::path& programFolder);

}  // namespace shell
