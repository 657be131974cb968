// What the program answers before the toolkit starts: --help and --version on standard output,
// and a one-line message instead of the toolkit's abort when there is no graphical session.
// Nothing here may need a window or a QApplication; it runs first in main(), before the
// single-instance hand-off, so a second "corvane --version" answers by itself.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace corvane {

// Reads one environment variable; nullopt when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The message when the program would need a display that is not there; empty when the
// session can show windows (or a platform that needs none, such as "offscreen", was chosen by
// QT_QPA_PLATFORM or by -platform on the command line).
std::string MissingDisplayMessage(int argc, const char* const* argv, const EnvLookup& env);

// Answers --help and --version (before a lone "--"), and refuses to start without a display.
// Returns the exit code when the program must end here, nullopt when it goes on to start.
std::optional<int> HandleEarlyCommandLine(int argc, const char* const* argv, const EnvLookup& env,
                                          std::ostream& out, std::ostream& err);

// The same with the process environment, standard output and standard error.
std::optional<int> HandleEarlyCommandLine(int argc, char** argv);

}  // namespace corvane
