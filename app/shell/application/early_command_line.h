// What the program answers before the toolkit starts: --help and --version on standard output,
// and a one-line message instead of the toolkit's abort when there is no graphical session.
// Nothing here may need a window or a QApplication; it runs first in main(), before the
// single-instance hand-off, so a second "corvane --version" answers by itself.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace corvane {

// Reads one environment variable; nullopt when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// Whether the display server that the session's variables name for a window system ("xcb":
// DISPLAY, "wayland": WAYLAND_DISPLAY) accepts a connection.
using DisplayProbe = std::function<bool(std::string_view windowSystem, const EnvLookup& env)>;

// The program's probe: connects to the server's socket (local, or TCP for "host:N") and closes
// at once. A DISPLAY it cannot read counts as reachable, so the toolkit decides.
bool DisplayServerAnswers(std::string_view windowSystem, const EnvLookup& env);

// The message when the program would need a display that is not there, or that names a server
// nobody answers at (a stale DISPLAY in an ssh or sudo session); empty when the session can show
// windows (or a platform that needs none, such as "offscreen", was chosen by QT_QPA_PLATFORM or
// by -platform on the command line).
std::string MissingDisplayMessage(int argc, const char* const* argv, const EnvLookup& env,
                                  const DisplayProbe& reachable = DisplayServerAnswers);

// Answers --help and --version (before a lone "--"), and refuses to start without a display.
// Returns the exit code when the program must end here, nullopt when it goes on to start.
std::optional<int> HandleEarlyCommandLine(int argc, const char* const* argv, const EnvLookup& env,
                                          std::ostream& out, std::ostream& err,
                                          const DisplayProbe& reachable = DisplayServerAnswers);

// The same with the process environment, standard output and standard error.
std::optional<int> HandleEarlyCommandLine(int argc, char** argv);

}  // namespace corvane
