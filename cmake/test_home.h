// Every test process gets a home, XDG folders (runtime included) and a TMPDIR of its own, made
// fresh and removed at the end, so no test reads or writes the user's settings, data or
// documents, tests that run in parallel never share a profile or its lock file, and whatever a
// test puts in "the temporary folder" goes with its home. Child processes (the instrument
// simulator, sz) inherit the same folders. The homes lie in the build tree's test-tmp/ (unless
// TMPDIR names another place), so a test that aborts leaves nothing in /tmp; the test runs
// empty test-tmp/ before they start.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

class TestHome {
 public:
  TestHome() {
    std::string pattern = Base() + "/corvane-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      // Going on would mean running in the user's own home.
      std::perror("test home: mkdtemp");
      std::exit(2);
    }
    root_ = pattern;
    Point("HOME", root_);
    Point("XDG_CONFIG_HOME", root_ / ".config");
    Point("XDG_DATA_HOME", root_ / ".local" / "share");
    Point("XDG_CACHE_HOME", root_ / ".cache");
    Point("XDG_STATE_HOME", root_ / ".local" / "state");
    Point("XDG_DOCUMENTS_DIR", root_ / "Documents");
    Point("TMPDIR", root_ / "tmp");
    // Sockets and lock files of the running program (its single-instance socket among them).
    Point("XDG_RUNTIME_DIR", root_ / "runtime");
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec_);
  }
  ~TestHome() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

 private:
  // Where the homes are made. The build tree's folder, unless its path is so long that a socket
  // in the runtime folder would pass the 107 bytes a local socket's name may have.
  static std::string Base() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && tmp[0] == '/') return tmp;
#ifdef CORVANE_TEST_TMP
    const std::filesystem::path base = CORVANE_TEST_TMP;
    std::error_code ec;
    if (base.native().size() <= 48) {
      std::filesystem::create_directories(base, ec);
      if (std::filesystem::is_directory(base, ec)) return base;
    }
#endif
    return "/tmp";
  }
  static void Point(const char* name, const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::setenv(name, folder.c_str(), 1);
  }
  std::filesystem::path root_;
  std::error_code ec_;
};
