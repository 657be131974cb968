// The answers the program gives before Qt starts: --help, --version, and the one-line refusal
// without a display, both as a function and from the built program.
#include "shell/application/early_command_line.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Env = std::map<std::string, std::string>;

corvane::EnvLookup LookupIn(const Env& env) {
  return [&env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

struct Outcome {
  std::optional<int> rc;
  std::string out, err;
};

// A session whose display servers all answer: the table below is about which variable counts.
bool EveryServerAnswers(std::string_view, const corvane::EnvLookup&) { return true; }

Outcome Answer(std::vector<const char*> args, const Env& env,
               const corvane::DisplayProbe& reachable = EveryServerAnswers) {
  args.insert(args.begin(), "corvane");
  std::ostringstream out, err;
  Outcome o;
  o.rc = corvane::HandleEarlyCommandLine(static_cast<int>(args.size()), args.data(), LookupIn(env), out, err,
                                         reachable);
  o.out = out.str();
  o.err = err.str();
  return o;
}

void ExpectOneLineRefusal(const Outcome& o, const char* says) {
  EXPECT_EQ(o.rc, 1);
  EXPECT_TRUE(o.out.empty());
  EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
  EXPECT_NE(o.err.find(says), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << o.err;
}

TEST(EarlyCommandLine, HelpAndVersionAnswerOnStandardOutputWithoutADisplay) {
  const std::string version = "corvane " CORVANE_VERSION "\n";
  for (const char* flag : {"--help", "-h", "--version", "-v"}) {
    SCOPED_TRACE(flag);
    Outcome o = Answer({"a.norvdl", flag}, {});
    EXPECT_EQ(o.rc, 0);
    EXPECT_TRUE(o.err.empty());
    if (flag[1] == 'h' || flag[2] == 'h') {
      EXPECT_EQ(o.out.rfind("Usage: corvane", 0), 0u) << o.out;
      EXPECT_NE(o.out.find("QT_QPA_PLATFORM=offscreen"), std::string::npos);
    } else {
      EXPECT_EQ(o.out, version);
    }
  }
}

TEST(EarlyCommandLine, FilesAfterDoubleDashAreNeverOptions) {
  // A file literally named "--version" opens; the program is not asked for its version.
  Outcome o = Answer({"--", "--version"}, {{"DISPLAY", ":0"}});
  EXPECT_EQ(o.rc, std::nullopt);
  EXPECT_TRUE(o.out.empty());
}

TEST(EarlyCommandLine, DisplayCheckFollowsTheChosenPlatform) {
  struct Case {
    const char* what;
    std::vector<const char*> args;
    Env env;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"nothing at all", {}, {}, true},
      {"empty DISPLAY", {}, {{"DISPLAY", ""}}, true},
      {"an X display", {}, {{"DISPLAY", ":0"}}, false},
      {"a Wayland display", {}, {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {"offscreen by variable", {}, {{"QT_QPA_PLATFORM", "offscreen"}}, false},
      {"offscreen with options", {}, {{"QT_QPA_PLATFORM", "offscreen:size=800x600"}}, false},
      {"xcb asked, no X", {}, {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "w"}}, true},
      {"wayland asked, no Wayland", {}, {{"QT_QPA_PLATFORM", "wayland-egl"}, {"DISPLAY", ":0"}}, true},
      {"fallback list, second can start", {}, {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":1"}}, false},
      {"-platform beats the variable", {"-platform", "offscreen"}, {{"QT_QPA_PLATFORM", "xcb"}}, false},
      {"--platform too", {"--platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {"-platform after -- is a file", {"--", "-platform", "offscreen"}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = Answer(c.args, c.env);
    if (c.refused) {
      ExpectOneLineRefusal(o, "graphical session");
    } else {
      EXPECT_EQ(o.rc, std::nullopt);
      EXPECT_TRUE(o.err.empty()) << o.err;
    }
  }
}

// A display number that no X server serves on this machine: nothing listens on its local
// socket, and 127.0.0.1 has no listener on its TCP port either.
constexpr const char* kDeadDisplay = ":9873";

// A TCP listener on 127.0.0.1 at an X port (6000 + n), as a forwarded ssh display is.
class FakeXListener {
 public:
  FakeXListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (int n = 150; n < 250 && number_ < 0; ++n) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(6000 + n));
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0) number_ = n;
    }
  }
  ~FakeXListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  // No longer answers, while the port stays bound to it: closed, the port would be free for
  // another process's listener (this test run beside itself) before the refusal is checked.
  void StopListening() { ::shutdown(fd_, SHUT_RD); }
  std::string Display() const { return "127.0.0.1:" + std::to_string(number_) + ".0"; }
  bool Ok() const { return number_ >= 0; }

 private:
  int fd_ = -1;
  int number_ = -1;
};

TEST(EarlyCommandLine, ADisplayNobodyAnswersAtIsRefusedInOneLine) {
  // A stale DISPLAY left in an ssh or sudo session, alone or behind an explicit platform.
  ExpectOneLineRefusal(Answer({}, {{"DISPLAY", kDeadDisplay}}, corvane::DisplayServerAnswers), "cannot be reached");
  ExpectOneLineRefusal(Answer({}, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", kDeadDisplay}}, corvane::DisplayServerAnswers),
                       kDeadDisplay);
  // A Wayland name with no socket in the runtime folder.
  ExpectOneLineRefusal(Answer({}, {{"WAYLAND_DISPLAY", "wayland-9873"}, {"XDG_RUNTIME_DIR", std::getenv("XDG_RUNTIME_DIR")}},
                              corvane::DisplayServerAnswers),
                       "WAYLAND_DISPLAY=wayland-9873");

  FakeXListener x;
  ASSERT_TRUE(x.Ok());
  Outcome reached = Answer({}, {{"DISPLAY", x.Display()}}, corvane::DisplayServerAnswers);
  EXPECT_EQ(reached.rc, std::nullopt);
  EXPECT_TRUE(reached.err.empty()) << reached.err;
  // Of two set, the one that answers is enough.
  EXPECT_EQ(Answer({}, {{"DISPLAY", x.Display()}, {"WAYLAND_DISPLAY", "wayland-9873"}}, corvane::DisplayServerAnswers).rc,
            std::nullopt);
  x.StopListening();
  ExpectOneLineRefusal(Answer({}, {{"DISPLAY", x.Display()}}, corvane::DisplayServerAnswers), x.Display().c_str());
}

// The built program, with the display variables removed from its environment.
struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
};

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ProgramRun RunProgram(const std::string& args, const std::string& display = "-u DISPLAY") {
  auto dir = std::filesystem::path(std::getenv("HOME"));
  std::string cmd = "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + display + " '" CORVANE_BIN_DIR "/corvane' " + args +
                    " >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "' </dev/null";
  int status = std::system(cmd.c_str());
  ProgramRun r;
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.out = ReadAll(dir / "out");
  r.err = ReadAll(dir / "err");
  return r;
}

TEST(EarlyCommandLine, ProgramWithoutDisplayExitsWithOneLineInsteadOfAborting) {
  ProgramRun r = RunProgram("");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.exitCode, -1) << "ended by a signal";
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find("graphical session"), std::string::npos) << r.err;

  // A DISPLAY that names no server ends the same way, never in the toolkit's abort.
  ProgramRun stale = RunProgram("", std::string("DISPLAY=") + kDeadDisplay);
  EXPECT_EQ(stale.exitCode, 1);
  EXPECT_EQ(stale.err.find('\n'), stale.err.size() - 1) << stale.err;
  EXPECT_NE(stale.err.find("cannot be reached"), std::string::npos) << stale.err;

  ProgramRun v = RunProgram("--version");
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out, "corvane " CORVANE_VERSION "\n");
  EXPECT_TRUE(v.err.empty()) << v.err;
}

}  // namespace
