// Shared set-up of the network link tests: the simulator's network module on 127.0.0.1 and a
// link with short time-outs, a private profile folder and a hook that records message boxes.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commserver/link/internet_comm.h"
#include "platform/uihook.h"
#include "tools/sim/net_frontend.h"

namespace nettest {

struct RecordingHook : platform::UiHook {
  std::vector<std::u16string> messages;
  int MessageBox(std::u16string_view text, std::u16string_view, unsigned) override {
    messages.emplace_back(text);
    // Answers at once, so a message box never holds up a test; cases that look at messages[0]
    // clear the list before they start.
    return platform::IDOK;
  }
  std::unique_ptr<platform::ProgressUi> CreateProgress(std::u16string_view) override { return nullptr; }
};

// A window handle that records what it is sent.
struct MessageLog : WindowTarget {
  struct Msg {
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
  };
  std::vector<Msg> msgs;
  size_t stopAfter = SIZE_MAX;  // answer 0 from the n-th message on (from 1)
  intptr_t send(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    msgs.push_back({msg, wParam, lParam});
    // The message is stored before the comparison, so the count includes the current one: with
    // stopAfter 3 the first two sends return 1, the third and later ones 0. The default SIZE_MAX
    // is never reached.
    return msgs.size() >= stopAfter ? 0 : 1;
  }
  std::vector<intptr_t> LParams(uint32_t msg) const {
    std::vector<intptr_t> v;
    for (auto& m : msgs)
      if (m.msg == msg) v.push_back(m.lParam);
    return v;
  }
};

inline sim::NetFrontend::Options Opts(const char* version, const char* password = "") {
  sim::NetFrontend::Options o;
  o.moduleVersion = version;
  o.password = password;
  return o;
}

inline std::filesystem::path MakeTempDir(const char* tag) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (std::string("corvane-") + tag + "-XXXXXX")).string();
  // mkdtemp fills in the X's in place, hence the writable string; the returned pointer lies inside
  // tmpl and is copied into the path before tmpl goes away.
  return mkdtemp(tmpl.data());
}

struct NetFixture : ::testing::Test {
  static constexpr int kTimeoutMs = 600;

  // Declared before module, which is built on it: members are destroyed in reverse order, so the
  // module goes first.
  sim::InstrumentModel model;
  std::unique_ptr<sim::NetFrontend> module;
  RecordingHook hook;
  std::filesystem::path dir;

  void SetUp() override {
    dir = MakeTempDir("net");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);  // the link reads its TLS setting from here
    platform::SetUiHook(&hook);
  }
  void TearDown() override {
    if (module) module->Stop();
    platform::SetUiHook(nullptr);
    std::filesystem::remove_all(dir);
  }

  void StartModule(sim::NetFrontend::Options o = {}) {
    module = std::make_unique<sim::NetFrontend>(model, std::move(o));
    // A failed assertion leaves only this helper; the test body carries on.
    ASSERT_TRUE(module->Start());
  }

  // Needs StartModule first, since the port comes from the running module; a link made earlier
  // keeps the old port. The class still decides the number of tries (0 gives one, 1 gives two),
  // but its receive time, 10000 ms for class 0, is replaced by 600 ms.
  std::unique_ptr<norv::CInternetComm> MakeLink(const CString& password = u"", int timeoutClass = 0) {
    auto link = std::make_unique<norv::CInternetComm>(sim::NetFrontend::kLoopback, module->port(),
                                                      password, timeoutClass);
    link->SetReceiveTimeout(kTimeoutMs);
    link->SetDefaultReceiveTimeout(kTimeoutMs);
    link->SetApplyTimeout(kTimeoutMs);
    link->SetRetryPause(10);
    return link;
  }

  int Count(int32_t code) const {
    int n = 0;
    // Adds 1 per match; the log belongs to the current module, so a new StartModule counts from
    // zero.
    for (int32_t c : module->commands()) n += c == code;
    return n;
  }
};

// Milliseconds a call took.
template <typename F>
int64_t TimeMs(F f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  // The cast drops fractions: 799.9 ms gives 799.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace nettest
