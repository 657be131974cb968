// The answers the program gives before Qt starts: --help, --version, and the one-line refusal
// without a display, both as a function and from the built program.
#include "shell/early_command_line.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Env = std::map<std::string, std::string>;

// The returned lookup keeps a reference to the map, so the map must outlive it. A variable that is
// present but empty comes back as an empty string, while an absent one gives nullopt; the "empty
// DISPLAY" case relies on that difference.
corvane::EnvLookup LookupIn(const Env& env) {
  return [&env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// An rc without a value means the command line was not answered early and start-up should go on; a
// value is the exit code.
struct Outcome {
  std::optional<int> rc;
  std::string out, err;
};

// Puts the program name in front, as argv[0], so the cases list just the arguments that follow it.
Outcome Answer(std::vector<const char*> args, const Env& env) {
  args.insert(args.begin(), "corvane");
  std::ostringstream out, err;
  Outcome o;
  o.rc = corvane::HandleEarlyCommandLine(static_cast<int>(args.size()), args.data(), LookupIn(env), out, err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

TEST(EarlyCommandLine, HelpAndVersionAnswerOnStandardOutputWithoutADisplay) {
  const std::string version = "corvane " CORVANE_VERSION "\n";
  for (const char* flag : {"--help", "-h", "--version", "-v"}) {
    SCOPED_TRACE(flag);
    // The flag comes after a file name and the environment is empty, so the answer may depend
    // neither on the flag being first nor on a display.
    Outcome o = Answer({"a.norvdl", flag}, {});
    EXPECT_EQ(o.rc, 0);
    EXPECT_TRUE(o.err.empty());
    // Index 1 catches "-h" and index 2 catches "--help"; for "-v" index 2 is the terminating zero,
    // which is still safe to read.
    if (flag[1] == 'h' || flag[2] == 'h') {
      EXPECT_EQ(o.out.rfind("Usage: corvane", 0), 0u) << o.out;
      EXPECT_NE(o.out.find("QT_QPA_PLATFORM=offscreen"), std::string::npos);
    } else {
      EXPECT_EQ(o.out, version);
    }
  }
}

// DISPLAY is set so that the missing-display refusal cannot hide the result: an empty rc then
// shows that "--version" was passed over as an option.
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
  // The expected order of choice is the command-line platform, then QT_QPA_PLATFORM, then
  // whichever display variable is set. A named platform needs its own display, so xcb with just
  // WAYLAND_DISPLAY is refused, while in a list such as "wayland;xcb" one entry that can start is
  // enough.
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
      EXPECT_EQ(o.rc, 1);
      EXPECT_TRUE(o.out.empty());
      // One line that says how to run without a screen.
      EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
      // This also rules out empty output, which the newline check above would let through: find
      // gives npos, and size() - 1 wraps round to the same value.
      EXPECT_NE(o.err.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << o.err;
    } else {
      EXPECT_EQ(o.rc, std::nullopt);
      EXPECT_TRUE(o.err.empty()) << o.err;
    }
  }
}

// The built program, with the display variables removed from its environment.
struct ProgramRun {
  // Stays -1 unless the process ended by a normal exit, whose codes are 0 to 255.
  int exitCode = -1;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Needs HOME set to a writable directory. Each run overwrites the same two files there, so runs
// must follow one another. The arguments reach the shell unquoted and are split at spaces.
ProgramRun RunProgram(const std::string& args) {
  auto dir = std::filesystem::path(std::getenv("HOME"));
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" CORVANE_BIN_DIR "/corvane' " + args +
                    " >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "' </dev/null";
  // system() returns a wait status, not the exit code, so it has to be unpacked with the macros
  // below.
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

  // The display variables are still removed here, so the built program must answer --version
  // before it checks for a display.
  ProgramRun v = RunProgram("--version");
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out, "corvane " CORVANE_VERSION "\n");
  EXPECT_TRUE(v.err.empty()) << v.err;
}

}  // namespace
