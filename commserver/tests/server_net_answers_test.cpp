// What the server makes of a network module whose answer to one request is empty, of another
// length than the request needs, an error, or cut off by a closed connection: the caller sees
// a failure (never a success over stale or zero data), nothing is written past its array, and
// the same request works again on the same link afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "commserver/server/comm_errors.h"
#include "commserver/server/control_tags.h"
#include "fixtures.h"
#include "platform/dynload.h"
#include "server_test_util.h"
#include "tools/sim/net_frontend.h"
#include "tools/sim/screen_sim.h"

namespace {

using namespace servertest;
namespace fs = std::filesystem;
using NaGetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);

sim::Bytes NaTagBytes(const char* tag) {
  const uint32_t t = norv::MakeTag(tag);
  return {static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t >> 16),
          static_cast<uint8_t>(t >> 24)};
}
sim::Bytes NaControlRead(const char* tag) {
  sim::Bytes b{0x9F, 0, 0};
  for (uint8_t x : NaTagBytes(tag)) b.push_back(x);
  return b;
}

struct NetAnswers : ::testing::Test {
  platform::Library lib;
  norv::Inorvcomm* comm = nullptr;
  fixtures::TempDir dir;
  sim::InstrumentModel model{"Q47", "Q4700123"};
  std::shared_ptr<sim::ScreenSim> screen = sim::ScreenSim::Install(model);
  std::unique_ptr<sim::NetFrontend> module;

  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    ASSERT_TRUE(lib.Load(fs::path(CORVANE_BIN_DIR) / "libNorvServer.so")) << lib.Error();
    comm = CreateServer(lib);
    ASSERT_TRUE(comm);
    module = std::make_unique<sim::NetFrontend>(model, sim::NetFrontend::Options{});
    ASSERT_TRUE(module->Start());
    Text t("IPSBC;2130706433;" + std::to_string(module->port()) + ";0;");
    ASSERT_EQ(comm->SetOperationVal(norv::kOpConnect, t.v), S_OK);
  }
  void TearDown() override {
    if (comm) comm->Release();
    if (module) module->Stop();
  }
};

// Each request kind meets a module that lost the instrument's answer (status 0 and no body), one
// that reports an error of its own, and one that closes the connection after the status: the
// caller sees the failure with its array as it was, and the same request, asked again on the
// same link, brings the instrument's bytes.
TEST_F(NetAnswers, AFailedAnswerIsAFailureAndTheLinkServesTheNextRequest) {
  const sim::Bytes settings = model.Block(1);
  const sim::Bytes prefs = model.Block(2);
  ASSERT_GE(settings.size(), 6788u);
  ASSERT_GE(prefs.size(), 6652u);
  const sim::Bytes display = screen->Screen();
  const sim::Bytes selected{2, 0, 0, 0};
  ASSERT_EQ(comm->SetControl(norv::MakeTag("FN02"), Var::I4(2), 0), S_OK);
  model.SetStatusWords(0x80000, 0x80, 5);
  struct Request {
    const char* what;
    sim::Bytes prefix;
    uint32_t arrayBytes;  // 0: a value word
    std::function<HRESULT(VARIANT*)> call;
    sim::Bytes want;  // the array's bytes (from the start) or the value word a good answer gives
  };
  const Request requests[] = {
      {"settings block", NaControlRead("CO01"), 6788,
       [&](VARIANT* v) { return comm->GetControl(norv::MakeTag("CO01"), 0, v); },
       sim::Bytes(settings.begin(), settings.begin() + 6788)},
      {"preferences block", NaControlRead("CO02"), 6652,
       [&](VARIANT* v) { return comm->GetControl(norv::MakeTag("CO02"), 0, v); },
       sim::Bytes(prefs.begin(), prefs.begin() + 6652)},
      {"selected file (FN02)", NaControlRead("FN02"), 0,
       [&](VARIANT* v) { return comm->GetControl(norv::MakeTag("FN02"), 0, v); },
       sim::Bytes(selected.begin(), selected.begin() + 4)},
      {"status words", {130, 0, 0}, 16, [&](VARIANT* v) { return comm->GetSystemInfo(0x20007, 0, v); },
       // the instrument's status 0, then the three words
       {0, 0, 0, 0, 0, 0, 8, 0, 0x80, 0, 0, 0, 5, 0, 0, 0}},
      {"screen", {128, 0, 4}, 38404, [&](VARIANT* v) { return comm->GetData(0, 4, v); },
       sim::Bytes(display.begin(), display.begin() + 64)},
  };
  const struct {
    const char* what;
    sim::NetAnswer kind;
    int32_t amount;
  } answers[] = {
      {"status 0 and length 0", sim::NetAnswer::kEmpty, 0},
      {"a module error", sim::NetAnswer::kStatus, -7},
      {"closed after the status", sim::NetAnswer::kCloseAfterStatus, 0},
  };
  for (const Request& r : requests) {
    for (const auto& a : answers) {
      SCOPED_TRACE(std::string(r.what) + ", " + a.what);
      auto ask = [&](HRESULT* hr) {
        if (r.arrayBytes == 0) {
          Var v;
          v.v.vt = VT_I4;
          v.v.lVal = static_cast<LONG>(0xEEEEEEEE);
          *hr = r.call(&v.v);
          sim::Bytes w(4);
          std::memcpy(w.data(), &v.v.lVal, 4);
          return w;
        }
        Array arr(VT_UI1, r.arrayBytes);
        std::memset(arr.v.parray->pvData, 0xEE, r.arrayBytes);
        *hr = r.call(&arr.v);
        return arr.bytes();
      };
      module->SetAnswer(r.prefix, a.kind, a.amount);
      HRESULT hr = S_OK;
      const sim::Bytes failed = ask(&hr);
      EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
      // A failed value word reads 0; an array keeps what it held.
      if (r.arrayBytes) EXPECT_EQ(failed, sim::Bytes(failed.size(), 0xEE));
      const sim::Bytes again = ask(&hr);
      EXPECT_EQ(hr, S_OK);
      ASSERT_GE(again.size(), r.want.size());
      EXPECT_EQ(sim::Bytes(again.begin(), again.begin() + static_cast<long>(r.want.size())), r.want);
    }
  }
}

// A selected file read into an array through the module's download: a module that announces
// fewer bytes than the array asks for (or none) has not sent the file, and the read fails as a
// short block does on the other links; a later read of the same file brings all of it.
TEST_F(NetAnswers, ASelectedFileReadShorterThanAskedFails) {
  const sim::Bytes file = model.files().at(0).data;
  ASSERT_GT(file.size(), 1000u);
  ASSERT_EQ(comm->SetControl(norv::MakeTag("FN02"), Var::I4(1), 0), S_OK);
  const struct {
    const char* what;
    sim::NetAnswer kind;
    int32_t amount;
  } answers[] = {
      {"1,000 bytes announced and sent", sim::NetAnswer::kCut, 1000},
      {"status 0 and length 0", sim::NetAnswer::kEmpty, 0},
      {"closed after the status", sim::NetAnswer::kCloseAfterStatus, 0},
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(a.what);
    module->SetAnswer({}, a.kind, a.amount);
    Array failed(VT_UI1, static_cast<uint32_t>(file.size()));
    EXPECT_TRUE(FAILED(comm->GetData(0, 0, &failed.v)));
    Array again(VT_UI1, static_cast<uint32_t>(file.size()));
    ASSERT_EQ(comm->GetData(0, 0, &again.v), S_OK);
    EXPECT_EQ(again.bytes(), file);
  }
}

}  // namespace
