// The server over its two socket links, loaded with dlopen as an outside caller does: the
// network link ("IPSBC") against the simulator's network module with TLS and login on
// 127.0.0.1, and the wireless call-back link ("TCPIP") woken through a stand-in sendmail and
// called back by the simulator over loopback, including a ZMODEM download from `sz`.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "commserver/server/comm_errors.h"
#include "commserver/server/control_tags.h"
#include "commserver/tests/link_test_helpers.h"
#include "commserver/tests/zmodem_peer.h"
#include "fixtures.h"
#include "platform/dynload.h"
#include "platform/registry.h"
#include "server_test_util.h"
#include "tools/fixtures/bounded_run.h"
#include "tools/sim/callback_frontend.h"
#include "tools/sim/net_frontend.h"

namespace {

using namespace servertest;
using norv::MakeTag;
namespace fs = std::filesystem;
using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);

LONG NetTag(const char* tag) { return static_cast<LONG>(MakeTag(tag)); }

// Command codes of the network module's frames.
constexpr int32_t kModDownload = 9, kModExchangeStatus = 20, kModDisconnect = 23, kModQueryShort = 27,
                  kModCloseSession = 28;

// The server object from the loaded module, with a private configuration folder (profile and
// registry) for the test.
struct ServerFixture : ::testing::Test {
  platform::Library lib;
  norv::Inorvcomm* comm = nullptr;
  fixtures::TempDir dir;
  std::string savedConfig;
  bool hadConfig = false;

  void SetUp() override {
    if (const char* c = ::getenv("XDG_CONFIG_HOME")) savedConfig = c, hadConfig = true;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    ASSERT_TRUE(lib.Load(fs::path(CORVANE_BIN_DIR) / "libNorvServer.so")) << lib.Error();
    auto getClassObject = lib.Get<GetClassObjectFn>("DllGetClassObject");
    ASSERT_TRUE(getClassObject);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(norv::CLSID_norvcomm, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, norv::IID_Inorvcomm, reinterpret_cast<void**>(&comm)), S_OK);
    factory->Release();
  }
  void TearDown() override {
    if (comm) comm->Release();
    if (hadConfig) ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }
  HRESULT Connect(const std::string& text) {
    Text t(text);
    return comm->SetOperationVal(norv::kOpConnect, t.v);
  }
  std::string Info(LONG id) {
    Var v;
    return comm->GetSystemInfo(id, 0, &v.v) == S_OK ? v.Text() : "<failed>";
  }
};

// ---------------------------------------------------------------- network link

struct NetServer : ServerFixture {
  sim::InstrumentModel model{"Q47", "Q4700123"};
  std::unique_ptr<sim::NetFrontend> module;

  void StartModule(const char* version, const char* password) {
    sim::NetFrontend::Options o;
    o.moduleVersion = version;
    o.password = password;
    module = std::make_unique<sim::NetFrontend>(model, o);
    ASSERT_TRUE(module->Start());
  }
  void TearDown() override {
    ServerFixture::TearDown();
    if (module) module->Stop();
  }
  std::string Address(const std::string& password) {
    return "IPSBC;2130706433;" + std::to_string(module->port()) + ";0;" + password;
  }
  int Count(int32_t code) const {
    int n = 0;
    for (int32_t c : module->commands()) n += c == code;
    return n;
  }
};

// The main road over the network: TLS and login, identity, a control, the status words, the
// file list and a download into a container through the module's chunked transfer.
TEST_F(NetServer, TlsLoginThenControlsInformationAndDownloads) {
  model.ClearFiles();
  const fixtures::Bytes big = zpeer::RandomBytes(70000, 3);  // several 25,600-byte chunks
  const fixtures::Bytes small(1234, 0x42);
  model.AddFile({"SLM0001.B00", small, 1700000000});
  model.AddFile({"SLM0002.B00", big, 1700000100});
  // The keypad locked with Manual Store: a value the seeded preferences do not hold.
  model.SetControl(sim::Tag("LK01"), 0, {1, 0, 0, 0});
  StartModule("2.2099", "secret");
  NotifyWindow window;
  ASSERT_EQ(comm->SetControl(norv::kCtlNotifyWindow, window.Handle(), 0), S_OK);
  ASSERT_EQ(Connect(Address("secret")), S_OK);
  EXPECT_EQ(module->goodLogins(), 1);
  EXPECT_FALSE(module->lastTlsVersion().empty());

  EXPECT_EQ(Info(0x20A03), "2.2099");  // the module's own version
  EXPECT_EQ(Info(0x20001), "Q47");
  EXPECT_EQ(Info(0x20002), "Q4700123");
  Var fw;
  ASSERT_EQ(comm->GetSystemInfo(0x20000, 1, &fw.v), S_OK);
  EXPECT_GT(fw.v.fltVal, 0.f);

  // A control write goes through the module's status exchange; a read comes from the
  // setting blocks, loaded through the module.
  ASSERT_EQ(comm->SetControl(NetTag("RM01"), Var::I4(4), 0), S_OK);
  EXPECT_GT(Count(kModExchangeStatus), 0);
  Var lk;
  lk.v.vt = VT_I4;
  ASSERT_EQ(comm->GetControl(NetTag("LK01"), 0, &lk.v), S_OK);
  EXPECT_EQ(lk.v.lVal, 1);

  // Status words: an array through the exchange, channel 1 through the short query.
  model.SetStatusWords(0x80000, 0x80, 5);
  Array status(VT_UI4, 4);
  ASSERT_EQ(comm->GetSystemInfo(0x20007, 0, &status.v), S_OK);
  EXPECT_EQ(status.word(3), 5u);
  Var word;
  word.v.vt = VT_I4;
  EXPECT_EQ(comm->GetSystemInfo(0x20007, 1, &word.v), S_OK);
  EXPECT_EQ(Count(kModQueryShort), 1);

  Array list(VT_UI1, 8 + 28 * 2);
  ASSERT_EQ(comm->GetFilenames(0, 0, &list.v), S_OK);
  ASSERT_EQ(list.word(1), 2u);
  Array idx{0, 1}, len{uint32_t(small.size()), uint32_t(big.size())};
  const fs::path out = dir.path() / "net.hvbin";
  BSTR name = Bstr(out.string());
  for (int i = 0; i < 2; ++i) ASSERT_EQ(comm->DownloadBinaryData(name, &idx.v, &len.v, i), S_OK) << i;
  SysFreeString(name);
  EXPECT_EQ(fixtures::ReadFile(out), fixtures::Container({small, big}));
  EXPECT_EQ(Count(kModDownload), 2);
  // Progress of the second file: its index, up to its whole size.
  auto progress = window.Progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().w, 1u);
  EXPECT_EQ(progress.back().l, intptr_t(big.size()));

  // A selected file read into an array rides the same transfer.
  ASSERT_EQ(comm->SetControl(NetTag("FN02"), Var::I4(2), 0), S_OK);
  Array data(VT_UI1, uint32_t(big.size()));
  ASSERT_EQ(comm->GetData(0, 0, &data.v), S_OK);
  EXPECT_EQ(data.bytes(), big);

  VARIANT none = Var::I4(0);
  EXPECT_EQ(comm->SetOperationVal(norv::kOpDisconnect, none), S_OK);
  EXPECT_EQ(Count(kModDisconnect), 1);
}

// The module's own operations, and what fails: a text command, the operation that closes
// the module's session, an instrument that refuses a request, a wrong password, no module.
// A zero answer to a progress message stops a network download as it does on the other links:
// the container keeps its length, and the next download on the same link works.
TEST_F(NetServer, DownloadCancelledFromTheNotifyWindow) {
  model.ClearFiles();
  const fixtures::Bytes big = zpeer::RandomBytes(5 * 25600 + 11, 9);
  model.AddFile({"SLM0001.B00", big, 1700000000});
  StartModule("2.2099", "");
  NotifyWindow window;
  ASSERT_EQ(comm->SetControl(norv::kCtlNotifyWindow, window.Handle(), 0), S_OK);
  ASSERT_EQ(Connect(Address("")), S_OK);
  Array idx{0}, len{uint32_t(big.size())};
  const fs::path out = dir.path() / "cancel.hvbin";
  BSTR name = Bstr(out.string());
  window.cancelAfterProgress = 3;  // the opening 0, 0, one chunk, then stop
  EXPECT_EQ(comm->DownloadBinaryData(name, &idx.v, &len.v, 0), norv::kCommTransfer);
  EXPECT_EQ(window.Progress().size(), 3u);
  EXPECT_EQ(fs::file_size(out), 20u);  // the header alone
  window.cancelAfterProgress = -1;
  EXPECT_EQ(comm->DownloadBinaryData(name, &idx.v, &len.v, 0), S_OK);
  SysFreeString(name);
  EXPECT_EQ(fixtures::ReadFile(out), fixtures::Container({big}));
}

// The simulator's network module in a process of its own, so that what the test measures of
// its own process is the link's memory only. Killed when the object goes.
struct ModuleProcess {
  pid_t pid = -1;
  int port = 0;
  explicit ModuleProcess(const std::vector<sim::StoredFile>& files) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      sim::InstrumentModel model{"Q47", "Q4700123"};
      model.ClearFiles();
      for (const auto& f : files) model.AddFile(f);
      sim::NetFrontend::Options o;
      o.moduleVersion = "2.2099";
      sim::NetFrontend module(model, o);
      int p = module.Start() ? module.port() : 0;
      (void)!::write(fds[1], &p, sizeof p);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    if (pid > 0 && ::read(fds[0], &port, sizeof port) != sizeof port) port = 0;
    ::close(fds[0]);
  }
  ~ModuleProcess() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// A module that announces a length other than the size asked for is refused before the body:
// the link holds no more than a chunk of it, the container keeps its length and no part file
// stays behind.
TEST_F(ServerFixture, AnAnnouncedLengthOtherThanTheSizeAskedIsRefused) {
  const fixtures::Bytes huge = zpeer::RandomBytes(48u << 20, 5);
  const fixtures::Bytes small(1234, 0x42);
  ModuleProcess module({{"SLM0001.B00", huge, 1700000000}, {"SLM0002.B00", small, 1700000100}});
  ASSERT_NE(module.port, 0);
  ASSERT_EQ(Connect("IPSBC;2130706433;" + std::to_string(module.port) + ";0;"), S_OK);
  const struct {
    const char* what;
    uint32_t index, asked;
  } rows[] = {
      {"48 MiB announced for 1,234 bytes asked", 0, 1234},
      {"1,234 bytes announced for 5,000 asked", 1, 5000},
  };
  const fs::path out = dir.path() / "lie.hvbin";
  const fs::path part = dir.path() / "lie.hvbin.part";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove(out);
    HRESULT hr = S_OK;
    uint64_t peak = 0;
    ASSERT_TRUE(fixtures::PeakGrowthInProcess(
        [&] {
          Array idx{r.index}, len{r.asked};
          BSTR name = Bstr(out.string());
          hr = comm->DownloadBinaryData(name, &idx.v, &len.v, 0);
          SysFreeString(name);
        },
        &peak));
    EXPECT_EQ(hr, norv::kCommTransfer);
    EXPECT_LE(peak, 4u * r.asked + (16u << 20)) << peak;
    EXPECT_EQ(fs::file_size(out), 20u);  // the header alone
    EXPECT_FALSE(fs::exists(part));
  }
  // The size asked for is downloaded as before.
  Array idx{1}, len{uint32_t(small.size())};
  BSTR name = Bstr(out.string());
  EXPECT_EQ(comm->DownloadBinaryData(name, &idx.v, &len.v, 0), S_OK);
  SysFreeString(name);
  EXPECT_EQ(fixtures::ReadFile(out), fixtures::Container({small}));
}

// A later index appends only to the container that index 0 began for the same arrays: any
// other file keeps its bytes and the call fails as an unopenable container would.
TEST_F(ServerFixture, AppendingNeedsTheContainerBegunForTheseArrays) {
  const fixtures::Bytes text(100, 'x');
  fixtures::Bytes v2 = fixtures::Container({{}, {}});
  fixtures::PokeU32(v2, 8, 2);
  const struct {
    const char* what;
    fixtures::Bytes bytes;
    HRESULT expected;
  } rows[] = {
      {"a text file", text, norv::kCommOpenFile},
      {"a container for another count", fixtures::Container({{}, {}, {}}), norv::kCommOpenFile},
      {"a headerless container", fixtures::HeaderlessContainer({{}, {}}), norv::kCommOpenFile},
      {"a container of version 2", v2, norv::kCommOpenFile},
      // Passes the check and goes on to the instrument, which is not there.
      {"the container begun for these arrays", fixtures::Container({{}, {}}), norv::kCommSelectFile},
  };
  const fs::path out = dir.path() / "target.hvbin";
  Array idx{0, 1}, len{70000, 70000};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fixtures::WriteFile(out, r.bytes);
    BSTR name = Bstr(out.string());
    EXPECT_EQ(comm->DownloadBinaryData(name, &idx.v, &len.v, 1), r.expected);
    SysFreeString(name);
    EXPECT_EQ(fixtures::ReadFile(out), r.bytes);
  }
}

TEST_F(NetServer, ModuleOperationsAndFailures) {
  StartModule("2.2099", "secret");
  ASSERT_EQ(Connect(Address("secret")), S_OK);
  Text command("SET NAME=Corner site 4");
  EXPECT_EQ(comm->SetOperationVal(518, command.v), S_OK);
  VARIANT notText = Var::I4(1);
  EXPECT_EQ(comm->SetOperationVal(518, notText), E_FAIL);
  ASSERT_FALSE(module->texts().empty());
  EXPECT_EQ(module->texts().back(), "SET NAME=Corner site 4");  // whole, not cut
  // An operation the instrument refuses: its status, not a link failure.
  sim::Answer invalid;
  invalid.chunks = {{4, 0, 0, 0, 0x02, 0x00, 0xFF, 0xFF}};
  model.ScriptAnswers(0x01, {invalid});
  EXPECT_EQ(comm->SetOperation(12345), norv::kCommStatus);
  EXPECT_EQ(comm->SetOperation(12345), S_OK);
  // A ROM file: uploaded under its file name, then programmed by that name.
  const fs::path rom = dir.path() / "Q47_FIRMWARE_2_3_01.ROM";
  zpeer::WriteFile(rom, zpeer::RandomBytes(30000, 9));
  Text romPath(rom.string()), romName(rom.filename().string());
  EXPECT_EQ(comm->SetOperationVal(517, romPath.v), S_OK);
  EXPECT_EQ(module->uploads().count(rom.filename().string()), 1u);
  EXPECT_EQ(comm->SetOperationVal(519, romName.v), S_OK);
  EXPECT_EQ(module->texts().back(), rom.filename().string());
  EXPECT_EQ(comm->SetOperation(37142), S_OK);
  EXPECT_EQ(Count(kModCloseSession), 1);
  // Operation 520 leaves the object without a link.
  EXPECT_EQ(comm->SetOperation(520), S_OK);
  EXPECT_EQ(Info(0x20001), "<failed>");


  // A wrong password: the module refuses every request after the login.
  EXPECT_NE(Connect(Address("wrong")), S_OK);
  EXPECT_EQ(module->badLogins(), 1);
  // Nothing listening.
  const sim::ReservedLoopbackPort closed;
  EXPECT_EQ(Connect("IPSBC;2130706433;" + std::to_string(closed) + ";0;"), E_FAIL);
  EXPECT_EQ(Info(0x20A03), "<failed>");
}

// ---------------------------------------------------------------- wireless link

// A sendmail stand-in that records its arguments.
fs::path FakeSendmail(const fs::path& dir) {
  fs::path p = dir / "sendmail";
  std::ofstream(p) << "#!/bin/sh\nd=$(dirname \"$0\")\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args\"\n"
                      "cat > /dev/null\nexit 0\n";
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

std::string NetSlurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(ServerFixture, WirelessCallBackConnectsServesAndReceivesByZModem) {
  zpeer::TempDir src, dst;
  const auto file = zpeer::RandomBytes(60000, 7);
  zpeer::WriteFile(src.path / "SLM0007.B00", file, 1600000002);

  ASSERT_TRUE(platform::Profile::WriteString("Wireless", "MailProgram", platform::FromUtf8(FakeSendmail(dir.path()).string())));
  ASSERT_TRUE(platform::Profile::WriteString("Wireless", "ListenAddress", u"127.0.0.1"));
  sim::InstrumentModel model{"Q47", "Q4700123"};
  model.SetPassword(1234);
  std::atomic<int> szStatus{-2};
  sim::CallbackFrontend::Options o;
  o.zmodemSender = [&](int fd) {
    zpeer::Sender sz({"SLM0007.B00"}, fd, src.path);
    szStatus = sz.Wait(60000);
  };
  sim::CallbackFrontend caller(model, o);
  const sim::ReservedLoopbackPort tcpPort;
  caller.CallBack(tcpPort);
  // e-mail address; mode; GSM modem port; TCP port; time-out; the PC's address; password
  ASSERT_EQ(Connect("TCPIP;ops@example.org;EMAIL;0;" + std::to_string(tcpPort) + ";30;2130706433;1234"), S_OK);
  EXPECT_EQ(NetSlurp(dir.path() / "args"), "-i\n--\nops@example.org\n");
  EXPECT_TRUE(caller.handshakeDone());
  EXPECT_EQ(Info(0x20001), "Q47");

  NotifyWindow window;
  ASSERT_EQ(comm->SetControl(norv::kCtlNotifyWindow, window.Handle(), 0), S_OK);
  Array idx{0}, sizes{uint32_t(file.size())};
  BSTR folder = Bstr(dst.path.string());
  EXPECT_EQ(comm->DownloadDataZModem(folder, &idx.v, &sizes.v, 0, 0x1), S_OK);
  SysFreeString(folder);
  EXPECT_EQ(szStatus.load(), 0);
  EXPECT_TRUE(zpeer::ReadFile(dst.path / "SLM0007") == file);
  EXPECT_FALSE(window.Progress().empty());
  VARIANT none = Var::I4(0);
  EXPECT_EQ(comm->SetOperationVal(norv::kOpDisconnect, none), S_OK);
  caller.Stop();
}

// A failed wireless connect tells why through GetLastErrorText: no mail program, a wrong
// password, and an instrument that never calls back look different to the user.
TEST_F(ServerFixture, FailedWirelessConnectsSayWhy) {
  ASSERT_TRUE(platform::Profile::WriteString("Wireless", "ListenAddress", u"127.0.0.1"));
  sim::InstrumentModel model{"Q47", "Q4700123"};
  model.SetPassword(1234);
  struct Case {
    const char* name;
    std::string mailProgram;
    bool callBack;
    int password;
    const char* reason;
  };
  const std::string sendmail = FakeSendmail(dir.path()).string();
  const Case cases[] = {
      {"no mail program", (dir.path() / "missing" / "sendmail").string(), false, 1234,
       "The wake-up mail was not sent: the mail program ["},
      {"wrong password", sendmail, true, 4321, "The Model Q47 did not accept the password."},
      {"no call-back", sendmail, false, 1234, "The instrument did not call back within the time-out."},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::Profile::WriteString("Wireless", "MailProgram", platform::FromUtf8(c.mailProgram)));
    const sim::ReservedLoopbackPort tcpPort;
    std::unique_ptr<sim::CallbackFrontend> caller;
    if (c.callBack) {
      caller = std::make_unique<sim::CallbackFrontend>(model, sim::CallbackFrontend::Options{});
      caller->CallBack(tcpPort);
    }
    EXPECT_NE(Connect("TCPIP;ops@example.org;EMAIL;0;" + std::to_string(tcpPort) + ";1;2130706433;" +
                      std::to_string(c.password)),
              S_OK)
        << c.name;
    Var v;
    ASSERT_EQ(comm->GetLastErrorText(&v.v, 0), S_OK) << c.name;
    EXPECT_NE(v.Text().find(c.reason), std::string::npos) << c.name << ": " << v.Text();
    if (caller) caller->Stop();
  }
}

}  // namespace
