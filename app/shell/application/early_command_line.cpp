/*
 * Answers the help and version options straight away and otherwise decides whether a window system
 * can be used, before any toolkit object exists. The chosen platform, from the arguments or the
 * environment, is split into names; a name that needs X11 or Wayland is checked first for its
 * variable and then by a trial connection to the server. One usable name is enough to go on, while
 * none yields a message and exit code 1. The environment and the connection probe are passed in as
 * functions, so the decision can run without a real display.
 */
#include "shell/application/early_command_line.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <string_view>

#include "platform/fd_wait.h"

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

// A variable set to an empty string counts as unset, so DISPLAY="" gives kNone rather than
// kUnreachable.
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
    // A trailing -platform without a value is ignored, and when the option is repeated the last
    // value wins.
    if ((a == "-platform" || a == "--platform") && i + 1 < argc && argv[i + 1]) {
      chosen = argv[++i];
      fromArgs = true;
    }
  }
  // The flag, not the text, decides here: an empty name given on the command line still overrides
  // the environment.
  if (fromArgs) return chosen;
  auto v = env("QT_QPA_PLATFORM");
  return v ? *v : std::string();
}

// How one window system stands in this session.
enum class Session { kNone, kUnreachable, kReady };

// The variable that names a window system's server.
const char* DisplayVariable(std::string_view windowSystem) {
  return windowSystem == "xcb" ? "DISPLAY" : "WAYLAND_DISPLAY";
}

// The variable is tested first, so no connection is tried for a window system the session does not
// name.
Session WindowSystemSession(std::string_view windowSystem, const EnvLookup& env,
                            const DisplayProbe& reachable) {
  if (!Set(env, DisplayVariable(windowSystem))) return Session::kNone;
  return reachable(windowSystem, env) ? Session::kReady : Session::kUnreachable;
}

// How one platform name (options after ':' stripped) stands in this session; `windowSystem`
// receives the window system it needs, if any.
Session PlatformSession(std::string_view name, const EnvLookup& env, const DisplayProbe& reachable,
                        std::string_view& windowSystem) {
  // Without a colon, find gives npos and substr keeps the whole name.
  name = name.substr(0, name.find(':'));
  // The out parameter views a string literal, so it stays valid after the caller's name is gone.
  // The prefix test below also takes names such as "wayland-egl".
  if (name == "xcb") windowSystem = "xcb";
  else if (name.substr(0, 7) == "wayland") windowSystem = "wayland";
  else return Session::kReady;  // offscreen, minimal, vnc, framebuffers: no desktop session needed
  return WindowSystemSession(windowSystem, env, reachable);
}

// Connects a socket to `addr` within a short time; true when the server accepted.
bool ConnectsWithin(int family, int type, int protocol, const sockaddr* addr, socklen_t len) {
  // Non-blocking, so that connect returns at once and the wait can be bounded by the poll below.
  int fd = ::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
  if (fd < 0) return false;
  bool ok = ::connect(fd, addr, len) == 0;
  if (!ok && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t errLen = sizeof err;
    // A socket turns writable when the connection fails as well as when it succeeds; SO_ERROR
    // tells the two apart.
    ok = platform::PollFor(&p, 1, 3000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) == 0 && err == 0;
  }
  ::close(fd);
  return ok;
}

bool ConnectsToLocalSocket(const std::string& path, bool abstract) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  size_t offset = abstract ? 1 : 0;  // an abstract name starts with a NUL byte
  // Refuses a path that would not fit with one extra byte, the leading or the closing NUL; the
  // copy below relies on this check.
  if (path.size() + offset >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  // The length of an abstract name is part of the name, so no closing NUL is counted. For
  // "/tmp/.X11-unix/X0", 17 characters, both forms add 18 bytes to the offset: 1 + 17, or 17 + 1.
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  return ConnectsWithin(AF_UNIX, SOCK_STREAM, 0, reinterpret_cast<sockaddr*>(&addr), len);
}

bool ConnectsToHost(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  // A name may resolve to several addresses; they are tried in turn until one accepts, and each
  // attempt has its own time limit.
  for (addrinfo* a = found; a && !ok; a = a->ai_next)
    ok = ConnectsWithin(a->ai_family, a->ai_socktype, a->ai_protocol, a->ai_addr, a->ai_addrlen);
  ::freeaddrinfo(found);
  return ok;
}

// DISPLAY is [host]:number[.screen]; no host (or "unix") means the local socket of that number.
bool XServerAnswers(const std::string& display) {
  // The last colon separates the number, which keeps IPv6 hosts whole: "[::1]:0" gives host "::1"
  // once the brackets are removed, and port 6000.
  size_t colon = display.rfind(':');
  if (colon == std::string::npos || display[0] == '/') return true;  // a form left to the toolkit
  std::string host = display.substr(0, colon);
  if (host.size() > 5 && host.compare(0, 5, "unix/") == 0) host = "unix";
  if (host.size() > 4 && host.compare(0, 4, "tcp/") == 0) host = host.substr(4);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  // At most five digits reach stoi, so it can neither throw nor overflow.
  if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos)
    return true;
  int n = std::stoi(number);
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + number;
    return ConnectsToLocalSocket(path, true) || ConnectsToLocalSocket(path, false);
  }
  // "localhost:10.0" drops the screen and connects to port 6010.
  return ConnectsToHost(host, 6000 + n);
}

// The name must not be empty, which DisplayServerAnswers ensures. A relative "wayland-0" with the
// folder "/run/user/1000" becomes "/run/user/1000/wayland-0".
bool WaylandServerAnswers(const std::string& name, const std::optional<std::string>& runtimeDir) {
  if (name[0] == '/') return ConnectsToLocalSocket(name, false);
  if (!runtimeDir || runtimeDir->empty()) return false;  // where the socket lives is unknown
  return ConnectsToLocalSocket(*runtimeDir + "/" + name, false);
}

}  // namespace

bool DisplayServerAnswers(std::string_view windowSystem, const EnvLookup& env) {
  auto value = env(DisplayVariable(windowSystem));
  if (!value || value->empty()) return false;
  if (windowSystem == "xcb") return XServerAnswers(*value);
  return WaylandServerAnswers(*value, env("XDG_RUNTIME_DIR"));
}

std::string MissingDisplayMessage(int argc, const char* const* argv, const EnvLookup& env,
                                  const DisplayProbe& reachable) {
  std::string spec = RequestedPlatform(argc, argv, env);
  bool canStart = false;
  std::string_view unreachable;  // the first window system whose server did not answer
  // kNone changes neither variable, so if nothing else is found the final message about unset
  // variables is used.
  auto weigh = [&](std::string_view windowSystem, Session s) {
    if (s == Session::kReady) canStart = true;
    if (s == Session::kUnreachable && unreachable.empty()) unreachable = windowSystem;
  };
  if (spec.empty()) {
    // Once one system is ready the other is not probed, which saves a possible wait.
    for (std::string_view ws : {"wayland", "xcb"}) {
      if (!canStart) weigh(ws, WindowSystemSession(ws, env, reachable));
    }
  } else {
    // A list such as "wayland;xcb" is tried in order by the toolkit: one that can start is enough.
    size_t pos = 0;
    // For "wayland;xcb", 11 characters, pos goes 0, 8, 12 and the loop ends. Empty entries are
    // skipped.
    while (!canStart && pos <= spec.size()) {
      size_t end = spec.find(';', pos);
      if (end == std::string::npos) end = spec.size();
      std::string_view name(spec.data() + pos, end - pos);
      std::string_view ws;
      if (!name.empty()) {
        Session s = PlatformSession(name, env, reachable, ws);
        weigh(ws, s);
      }
      pos = end + 1;
    }
  }
  if (canStart) return {};
  constexpr const char* kOffscreen =
      "start it from the desktop, or set QT_QPA_PLATFORM=offscreen to run it without a screen (tests).";
  if (!unreachable.empty()) {
    const char* var = DisplayVariable(unreachable);
    return std::string("corvane: the display cannot be reached: no server answers at ") + var + "=" +
           env(var).value_or("") + "; " + kOffscreen;
  }
  return std::string("corvane: needs a graphical session, but neither DISPLAY nor WAYLAND_DISPLAY is set; ") +
         kOffscreen;
}

std::optional<int> HandleEarlyCommandLine(int argc, const char* const* argv, const EnvLookup& env,
                                          std::ostream& out, std::ostream& err,
                                          const DisplayProbe& reachable) {
  // Runs before the display check, so help and version work without a screen. The first of these
  // options found decides.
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
  std::string missing = MissingDisplayMessage(argc, argv, env, reachable);
  if (!missing.empty()) {
    err << missing << "\n";
    return 1;
  }
  return std::nullopt;
}

std::optional<int> HandleEarlyCommandLine(int argc, char** argv) {
  auto env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
  auto rc = HandleEarlyCommandLine(argc, argv, env, std::cout, std::cerr);
  // Pushes the text out before the caller acts on the exit code, however it then ends the process.
  std::cout.flush();
  return rc;
}

}  // namespace corvane
