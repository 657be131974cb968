// Every test process gets a home and XDG folders (runtime included) of its own, made fresh under $TMPDIR and
// removed at the end, so no test reads or writes the user's settings, data or documents, and
// tests that run in parallel never share a profile or its lock file. Child processes (the
// instrument simulator, sz) inherit the same folders.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

class TestHome {
 public:
  TestHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/corvane-test-XXXXXX";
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
  static void Point(const char* name, const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::setenv(name, folder.c_str(), 1);
  }
  std::filesystem::path root_;
  std::error_code ec_;
};
