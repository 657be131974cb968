// A private copy of libQuenlink.so in a temporary folder, with the transport modules a test
// chooses beside it and a QUENLINK.INI of its own. Each copy starts uninitialised, so a test
// sees the library's first load, its routes and its module calls from the beginning.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "quenlink/ql_module.h"

namespace fs = std::filesystem;

// Points XDG_CONFIG_HOME at a folder of the test's for as long as it lives.
class ScopedConfigHome {
 public:
  explicit ScopedConfigHome(const fs::path& home) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old, hadOld_ = true;
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  ~ScopedConfigHome() {
    if (hadOld_) ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};

inline fs::path MakeTempFolder(const char* stem) {
  std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "XXXXXX")).string();
  char* made = ::mkdtemp(pattern.data());
  return made ? fs::path(made) : fs::path();
}

inline void WriteIni(const fs::path& configHome, const std::string& text) {
  fs::create_directories(configHome / "Trevik");
  std::ofstream(configHome / "Trevik" / "QUENLINK.INI", std::ios::trunc) << text;
}

class StagedQuenlink {
 public:
  // modules: the file name the library looks for -> the built file copied under it.
  StagedQuenlink(const std::vector<std::pair<std::string, std::string>>& modules, const std::string& ini)
      : dir_(MakeTempFolder("quenlink-")), config_(dir_ / "config") {
    const fs::path bin = CORVANE_BIN_DIR;
    fs::copy_file(bin / "libQuenlink.so", dir_ / "libQuenlink.so");
    for (const auto& [name, built] : modules) {
      fs::copy_file(bin / built, dir_ / name);
      // Loaded first by the test, so that answers can be set before the library's first call.
      void* h = ::dlopen((dir_ / name).c_str(), RTLD_NOW | RTLD_LOCAL);
      EXPECT_NE(h, nullptr) << ::dlerror();
      modules_[name] = h;
    }
    WriteIni(config_, ini);
    home_ = std::make_unique<ScopedConfigHome>(config_);
    lib_ = ::dlopen((dir_ / "libQuenlink.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib_, nullptr) << ::dlerror();
  }
  ~StagedQuenlink() {
    if (lib_) ::dlclose(lib_);
    for (auto& [name, h] : modules_)
      if (h) ::dlclose(h);
    home_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  template <typename F>
  F Fn(const char* name) const {
    auto f = reinterpret_cast<F>(::dlsym(lib_, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
#define QL(stage, name) (stage).Fn<decltype(&::name)>(#name)

  std::string Log(const std::string& module) {
    char buffer[16384] = {};
    if (auto take = FakeFn<void (*)(char*, int)>(module, "FakeTakeLog")) take(buffer, sizeof buffer);
    return buffer;
  }
  void SetAnswer(const std::string& module, unsigned ordinal, long long value) {
    if (auto set = FakeFn<void (*)(unsigned, long long)>(module, "FakeSetAnswer")) set(ordinal, value);
  }
  void SetMissing(const std::string& module, unsigned ordinal) {
    if (auto set = FakeFn<void (*)(unsigned)>(module, "FakeSetMissing")) set(ordinal);
  }
  const fs::path& Folder() const { return dir_; }

 private:
  template <typename F>
  F FakeFn(const std::string& module, const char* name) {
    auto it = modules_.find(module);
    if (it == modules_.end() || !it->second) return nullptr;
    return reinterpret_cast<F>(::dlsym(it->second, name));
  }

  fs::path dir_;
  fs::path config_;
  std::unique_ptr<ScopedConfigHome> home_;
  void* lib_ = nullptr;
  std::map<std::string, void*> modules_;
};

inline int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
