/*
 * Decides from the arguments and the environment whether the program ends at once or goes on to
 * start its toolkit. The arguments are first scanned for help and version requests, which are
 * answered without looking at the display. After that the requested platform is worked out and
 * checked against the session's display variables. The environment and both streams are passed in,
 * so the logic runs without touching the process; the last overload binds the real ones.
 */
#include "shell/early_command_line.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

#ifndef CORVANE_VERSION
#define CORVANE_VERSION "unknown"
#endif

namespace corvane {
namespace {

constexpr const char* kHelp =
    "Usage: corvane [options] [file...]\n"
    "The desktop companion of the Vyx family and Q47 sound level meters.\n"
    "\n"
    "Files: record archives (*.norvdl) and binary containers (*.hvbin) to open; a second\n"
    "start hands its files to the window that is already open.\n"
    "\n"
    "Options:\n"
    "  -h, --help         show this help and end\n"
    "  -v, --version      show the version and end\n"
    "  -platform NAME     the toolkit's window-system plugin (\"offscreen\" needs no display)\n"
    "  --                 every argument after it is a file name\n"
    "\n"
    "Environment:\n"
    "  QT_QPA_PLATFORM=offscreen   run without a screen (tests, scripts)\n";

// A variable set to an empty string counts as unset, so DISPLAY="" does not pass for a display.
bool Set(const EnvLookup& env, const char* name) {
  auto v = env(name);
  return v && !v->empty();
}

// The platform the toolkit will be asked for: "-platform NAME" on the command line (the
// toolkit also takes "--platform"), else QT_QPA_PLATFORM; empty for the built-in default.
std::string RequestedPlatform(int argc, const char* const* argv, const EnvLookup& env) {
  std::string chosen;
  bool fromArgs = false;
  for (int i = 1; i < argc && argv[i]; ++i) {
    std::string_view a = argv[i];
    if (a == "--") break;
    if ((a == "-platform" || a == "--platform") && i + 1 < argc && argv[i + 1]) {
      // The increment steps over the value, so in "-platform --" the "--" is taken as a name and
      // does not end the scan. A later -platform replaces an earlier one.
      chosen = argv[++i];
      fromArgs = true;
    }
  }
  // The flag, not the text, decides: an empty name given on the command line still overrides
  // QT_QPA_PLATFORM.
  if (fromArgs) return chosen;
  auto v = env("QT_QPA_PLATFORM");
  return v ? *v : std::string();
}

// Whether one platform name (options after ':' stripped) can start in this session.
bool PlatformCanStart(std::string_view name, const EnvLookup& env) {
  // Without a ':' find gives npos and the whole name is kept.
  name = name.substr(0, name.find(':'));
  if (name == "xcb") return Set(env, "DISPLAY");
  // The prefix test also takes names such as "wayland-egl"; substr shortens itself for names under
  // seven characters.
  if (name.substr(0, 7) == "wayland") return Set(env, "WAYLAND_DISPLAY");
  return true;  // offscreen, minimal, vnc, framebuffers: no desktop session needed
}

}  // namespace

std::string MissingDisplayMessage(int argc, const char* const* argv, const EnvLookup& env) {
  std::string spec = RequestedPlatform(argc, argv, env);
  bool canStart = false;
  if (spec.empty()) {
    canStart = Set(env, "DISPLAY") || Set(env, "WAYLAND_DISPLAY");
  } else {
    // A list such as "wayland;xcb" is tried in order by the toolkit: one that can start is enough.
    size_t pos = 0;
    // For "wayland;xcb" (11 characters) pos goes 0, 8, 12 and the loop ends. With a trailing ';'
    // pos equals the size once, giving an empty name that is skipped.
    while (!canStart && pos <= spec.size()) {
      size_t end = spec.find(';', pos);
      if (end == std::string::npos) end = spec.size();
      std::string_view name(spec.data() + pos, end - pos);
      if (!name.empty() && PlatformCanStart(name, env)) canStart = true;
      pos = end + 1;
    }
  }
  if (canStart) return {};
  return "corvane: needs a graphical session, but neither DISPLAY nor WAYLAND_DISPLAY is set; "
         "start it from the desktop, or set QT_QPA_PLATFORM=offscreen to run it without a screen "
         "(tests).";
}

std::optional<int> HandleEarlyCommandLine(int argc, const char* const* argv, const EnvLookup& env,
                                          std::ostream& out, std::ostream& err) {
  // The first of the help and version options wins.
  for (int i = 1; i < argc && argv[i]; ++i) {
    std::string_view a = argv[i];
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      out << kHelp;
      return 0;
    }
    if (a == "--version" || a == "-v") {
      out << "corvane " << CORVANE_VERSION << "\n";
      return 0;
    }
  }
  std::string missing = MissingDisplayMessage(argc, argv, env);
  if (!missing.empty()) {
    err << missing << "\n";
    return 1;
  }
  return std::nullopt;
}

std::optional<int> HandleEarlyCommandLine(int argc, char** argv) {
  auto env = [](const char* name) -> std::optional<std::string> {
    // Copied into a string at once, because a later change to the environment may invalidate
    // getenv's pointer.
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
  auto rc = HandleEarlyCommandLine(argc, argv, env, std::cout, std::cerr);
  // Standard output is buffered, unlike standard error, so the answer is pushed out before the
  // caller acts on the code.
  std::cout.flush();
  return rc;
}

}  // namespace corvane
