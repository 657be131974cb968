// The server as an outside program uses it: libNorvServer.so loaded with dlopen, registered in
// the platform registry and created through CoCreateInstance, talking to the simulator over a
// pseudo-terminal as COM1. The end-to-end test downloads instrument data files into a
// container and translates them back into records.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <filesystem>
#include <future>
#include <fstream>

#include "commserver/server/comm_errors.h"
#include "commserver/server/control_tags.h"
#include "commserver/tests/zmodem_peer.h"
#include "fixtures.h"
#include "platform/dynload.h"
#include "platform/registry.h"
#include "server_test_util.h"
#include "tools/sim/serial_frontend.h"

namespace {

using namespace servertest;
using norv::MakeTag;
namespace fs = std::filesystem;

using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);
using HrFn = HRESULT (*)();
using InstallFn = HRESULT (*)(BOOL, const WCHAR*);

// One configuration folder for the process: the registry and QUENLINK.INI, whose COM1 is a
// link that each test points at its own simulator's terminal.
struct Config {
  fs::path home, com1;
  Config() {
    home = fs::temp_directory_path() / ("norvserver-test-" + std::to_string(::getpid()));
    fs::create_directories(home / "Trevik");
    com1 = home / "com1";
    // COM1 and COM2 and TAPI modems 0 to 3 are all the same line (TAPI modems are numbered
    // by their sections from 0 on).
    std::ofstream ini(home / "Trevik" / "QUENLINK.INI");
    ini << "[COM1]\nDevice=" << com1.string() << "\n[COM2]\nDevice=" << com1.string() << "\n";
    for (int n = 0; n < 4; ++n) ini << "[TAPI" << n << "]\nDevice=" << com1.string() << "\nName=Simulated modem\n";
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  ~Config() {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  void PointCom1At(const std::string& device) {
    std::error_code ec;
    fs::remove(com1, ec);
    fs::create_symlink(device, com1);
  }
};
Config& TheConfig() {
  static Config c;
  return c;
}

struct SerialServer : ::testing::Test {
  sim::InstrumentModel model{"Q47", "Q4700123"};
  sim::SerialFrontend line{model, {}};
  platform::Library lib;
  norv::Inorvcomm* comm = nullptr;
  fixtures::TempDir dir;

  void SetUp() override {
    TheConfig();
    ASSERT_TRUE(lib.Load(fs::path(CORVANE_BIN_DIR) / "libNorvServer.so")) << lib.Error();
    ASSERT_TRUE(line.Start());
    TheConfig().PointCom1At(line.slavePath());
  }
  void TearDown() override {
    if (comm) comm->Release();
    line.Stop();
  }
  void Create() {
    auto getClassObject = lib.Get<GetClassObjectFn>("DllGetClassObject");
    ASSERT_TRUE(getClassObject);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(norv::CLSID_norvcomm, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, norv::IID_Inorvcomm, reinterpret_cast<void**>(&comm)), S_OK);
    factory->Release();
  }
  HRESULT Connect(const std::string& text) {
    Text t(text);
    return comm->SetOperationVal(norv::kOpConnect, t.v);
  }
};

TEST_F(SerialServer, RegistersAndIsCreatedFromTheRegistry) {
  using platform::Hive;
  using platform::Registry;
  const std::string cls = "CLSID\\" + GuidToString(norv::CLSID_norvcomm);
  ASSERT_EQ(lib.Get<HrFn>("DllRegisterServer")(), S_OK);
  EXPECT_EQ(Registry::GetString(Hive::ClassesRoot, cls + "\\InprocServer32", "ThreadingModel"), u"Apartment");
  EXPECT_EQ(Registry::GetString(Hive::ClassesRoot, "norvserver.norvcomm\\CurVer", ""), u"norvserver.norvcomm.1");
  EXPECT_EQ(Registry::GetString(Hive::ClassesRoot, "AppID\\norvserver.DLL", "AppID"),
            platform::FromUtf8(GuidToString(norv::APPID_NorvServer)));
  IUnknown* unk = nullptr;
  ASSERT_EQ(CoCreateInstance(norv::CLSID_norvcomm, nullptr, CLSCTX_INPROC_SERVER, norv::IID_Inorvcomm,
                             reinterpret_cast<void**>(&unk)),
            S_OK);
  EXPECT_EQ(lib.Get<HrFn>("DllCanUnloadNow")(), S_FALSE);
  unk->Release();
  EXPECT_EQ(lib.Get<HrFn>("DllCanUnloadNow")(), S_OK);
  // Unregistering leaves the CLSID and AppID keys themselves.
  ASSERT_EQ(lib.Get<HrFn>("DllUnregisterServer")(), S_OK);
  EXPECT_FALSE(Registry::KeyExists(Hive::ClassesRoot, cls));
  EXPECT_FALSE(Registry::KeyExists(Hive::ClassesRoot, "norvserver.norvcomm"));
  EXPECT_TRUE(Registry::KeyExists(Hive::ClassesRoot, "CLSID"));
  EXPECT_TRUE(Registry::KeyExists(Hive::ClassesRoot, "AppID"));
  // Per-user registration.
  ASSERT_EQ(lib.Get<InstallFn>("DllInstall")(TRUE, u"USER"), S_OK);
  EXPECT_TRUE(Registry::KeyExists(Hive::CurrentUser, "Software\\Classes\\" + cls + "\\InprocServer32"));
  ASSERT_EQ(lib.Get<InstallFn>("DllInstall")(FALSE, u"user"), S_OK);
  EXPECT_FALSE(Registry::KeyExists(Hive::CurrentUser, "Software\\Classes\\" + cls));
}

TEST_F(SerialServer, LinkKindsTheInstrumentAllows) {
  Create();
  model.SetLinkPermissions(0x20);  // direct serial lines only
  EXPECT_EQ(Connect("MODEM;1;115200"), norv::kCommLinkRefused);
  EXPECT_EQ(Connect("RS232;1;115200"), S_OK);
  model.SetLinkPermissions(0x10);
  EXPECT_EQ(Connect("RS232;1;115200"), norv::kCommLinkRefused);
  EXPECT_EQ(Connect("MODEM;1;115200"), S_OK);
  model.SetLinkPermissions(0);
  EXPECT_EQ(Connect("RS232;1;115200"), S_OK);
  EXPECT_EQ(Connect("RS232;9;115200"), E_FAIL);  // no such port
}

// Data the instrument never reports prepared is no answer on a serial line either: the wait
// ends (here cancelled from the window) with a failure and the caller's array as it was.
TEST_F(SerialServer, DataNeverPreparedIsNoAnswer) {
  Create();
  ASSERT_EQ(Connect("RS232;1;115200"), S_OK);
  Var v;
  ASSERT_EQ(comm->GetControl(MakeTag("LK01"), 0, &v.v), S_OK);  // identity: Q47 firmware 2.299
  sim::Answer notReady;
  notReady.chunks = {{4, 0, 0, 0}, {1, 0, 0, 0}};
  model.ScriptAnswers(171, std::vector<sim::Answer>(8, notReady));
  struct GiveUp : WindowTarget {
    std::atomic<int> queries{0};
    intptr_t send(uint32_t msg, uintptr_t, intptr_t) override {
      return msg == norv::kMsgQueryContinue && ++queries > 3 ? 0 : 1;
    }
  } window;
  Var h;
  h.v.vt = VT_UI8;
  h.v.ullVal = reinterpret_cast<uintptr_t>(static_cast<WindowTarget*>(&window));
  ASSERT_EQ(comm->SetControl(norv::kCtlNotifyWindow, h.v, 0), S_OK);
  Array data(VT_UI1, 16);
  std::memset(data.data(), 0xA5, 16);
  EXPECT_EQ(comm->GetData(0, 0, &data.v), E_FAIL);
  EXPECT_EQ(std::count(data.data(), data.data() + 16, 0xA5), 16);
  EXPECT_GE(window.queries.load(), 4);
}

// A peer whose answers are no answers (random bytes, a length no reply has, a length whose body
// never comes) fails the connect that waits for readiness at its first such answer, not at the
// end of that wait; nothing of it stays for the next connect to a real instrument.
TEST_F(SerialServer, ConnectGivesUpOnAPeerThatAnswersNoAnswer) {
  Create();
  for (sim::Fault fault : {sim::Fault::kGarbage, sim::Fault::kHugeLength, sim::Fault::kWrongLength}) {
    SCOPED_TRACE(static_cast<int>(fault));
    sim::SerialFrontend wrong(model, {});
    ASSERT_TRUE(wrong.Start());
    TheConfig().PointCom1At(wrong.slavePath());
    model.InjectFault(fault, -1);
    std::promise<HRESULT> result;
    std::thread connect([&] {
      Text t("RS232;1;115200");
      result.set_value(comm->SetOperationVal(norv::kOpConnectWait, t.v));
    });
    // A guard against a hang only: the wait the connect used to run was 300 s.
    auto done = result.get_future();
    const bool ended = done.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    if (!ended) wrong.Stop();
    connect.join();
    ASSERT_TRUE(ended) << "the connect kept waiting on a peer that answers no answer";
    EXPECT_EQ(done.get(), E_FAIL);
    Var text;
    ASSERT_EQ(comm->GetLastErrorText(&text.v, 0), S_OK);
    EXPECT_EQ(text.Text(), "NORVComm Error = fffffffe; Not Connected to an ");
    Var model_;
    EXPECT_EQ(comm->GetSystemInfo(0x20001, 0, &model_.v), E_FAIL) << "the link stays open";
    model.InjectFault(sim::Fault::kNone, 0);
  }
  TheConfig().PointCom1At(line.slavePath());
  EXPECT_EQ(Connect("RS232;1;115200"), S_OK);
  Var v;
  ASSERT_EQ(comm->GetSystemInfo(0x20001, 0, &v.v), S_OK);
  EXPECT_EQ(v.Text(), "Q47");
}

// Dialled lines through the connection string: the Hayes modem on COM1 with init text and
// number, the TAPI modem by device id (its section names the same line), and an open TAPI
// line handed over by its handle. Each answers the greeting with the password.
TEST_F(SerialServer, DialledConnectionStrings) {
  Create();
  struct Row {
    const char* label;
    bool modem;
    std::string text;  // empty: the TAPI line, built below
  } rows[] = {
      {"TAPI modem", true, "TAPIEX;3;9600;1234;ATZ;5550100"},
      {"modem", true, "MODEM;1;115200;1234;ATZ;5551234"},
      {"TAPI line", false, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    sim::SerialFrontend::Options o;
    o.hayesModem = r.modem;
    o.dialled = true;
    sim::SerialFrontend dialled(model, o);
    model.SetPassword(1234);
    ASSERT_TRUE(dialled.Start());
    TheConfig().PointCom1At(dialled.slavePath());
    int fd = -1;
    std::string text = r.text;
    if (text.empty()) {
      fd = ::open(dialled.slavePath().c_str(), O_RDWR | O_NOCTTY);
      ASSERT_GE(fd, 0);
      char hex[32];
      std::snprintf(hex, sizeof hex, "TAPI;%x;1234", fd);
      text = hex;
    }
    ASSERT_EQ(Connect(text), S_OK);
    EXPECT_TRUE(dialled.handshakeDone());
    EXPECT_EQ(dialled.lastPasswordAnswer(), "Q47 V2.1:1234");
    if (r.modem) {
      EXPECT_NE(dialled.modemLog().find("ATDT555"), std::string::npos) << dialled.modemLog();
    }
    Var v;
    EXPECT_EQ(comm->GetSystemInfo(0x20002, 0, &v.v), S_OK);
    EXPECT_EQ(v.Text(), "Q4700123");
    VARIANT none = Var::I4(0);
    EXPECT_EQ(comm->SetOperationVal(norv::kOpDisconnect, none), S_OK);
    if (fd >= 0) ::close(fd);
    dialled.Stop();
  }
  TheConfig().PointCom1At(line.slavePath());
}

// A ZMODEM download into a folder: the instrument is asked for the file, told to send, and
// `sz` on the instrument's side of the line sends it to the serial link's receive.
TEST_F(SerialServer, ZModemDownloadIntoAFolder) {
  zpeer::TempDir src;
  const auto file = zpeer::RandomBytes(40000, 5);
  zpeer::WriteFile(src.path / "SLM0003.B00", file, 1600000000);
  std::atomic<int> szStatus{-2};
  sim::SerialFrontend::Options o;
  o.zmodemSender = [&](int fd) {
    zpeer::Sender sz({"SLM0003.B00"}, fd, src.path);
    szStatus = sz.Wait(60000);
  };
  sim::SerialFrontend sending(model, o);
  ASSERT_TRUE(sending.Start());
  TheConfig().PointCom1At(sending.slavePath());
  Create();
  NotifyWindow window;
  ASSERT_EQ(Connect("RS232;1;115200"), S_OK);
  ASSERT_EQ(comm->SetControl(norv::kCtlNotifyWindow, window.Handle(), 0), S_OK);
  Array idx{0}, sizes{uint32_t(file.size())};
  BSTR folder = Bstr(dir.path().string() + "\\");  // a trailing backslash is dropped
  model.ClearRequests();
  EXPECT_EQ(comm->DownloadDataZModem(folder, &idx.v, &sizes.v, 0, 0x1), S_OK);
  SysFreeString(folder);
  EXPECT_EQ(szStatus.load(), 0);
  EXPECT_TRUE(zpeer::ReadFile(dir.path() / "SLM0003") == file);
  EXPECT_EQ(zpeer::MTime(dir.path() / "SLM0003"), 1600000000);
  EXPECT_FALSE(window.Progress().empty());
  bool prepared = false;
  for (auto& r : model.requests())
    if (r.size() == 8 && r[0] == 177) prepared = r[2] == 0x01 && r[7] == 0x01;
  EXPECT_TRUE(prepared);
  // No folder: refused before anything is asked.
  model.ClearRequests();
  BSTR none = Bstr((dir.path() / "missing").string());
  EXPECT_EQ(comm->DownloadDataZModem(none, &idx.v, &sizes.v, 0, 0x1), norv::kCommNoFolder);
  SysFreeString(none);
  EXPECT_TRUE(model.requests().empty());
  TheConfig().PointCom1At(line.slavePath());
}

fixtures::Bytes DataFile(const char* model, const std::string& text, float value, size_t padding = 0) {
  fixtures::InfoHeader h;
  h.modelText = model;
  h.firmware = "1.2.0";
  h.serial = "1234";
  h.headerText = text;
  fixtures::ByteWriter w;
  w.f32(value);
  return fixtures::Join({fixtures::InfoHeaderBytes(h), fixtures::Block(6, 1, fixtures::Join({w.take(), fixtures::Bytes(padding)}))});
}

TEST_F(SerialServer, DownloadedFilesTranslateIntoTheRecordsTheInstrumentHolds) {
  model.ClearFiles();
  const std::vector<std::pair<std::string, fixtures::Bytes>> stored = {
      {"SLM0001.B00", DataFile("Q47", "Site A", 1.f)},
      {"SLM0002.B00", DataFile("Q47", "Site B", 2.f, 9000)},  // two blocks on a serial line
  };
  for (auto& [name, data] : stored) model.AddFile({name, data, 1700000000});
  Create();
  NotifyWindow window;
  ASSERT_EQ(Connect("RS232;1;115200"), S_OK);
  ASSERT_EQ(comm->SetControl(norv::kCtlNotifyWindow, window.Handle(), 0), S_OK);

  const fs::path out = dir / "download.hvbin";
  const std::vector<uint32_t> sizes = ListAndDownload(comm, {stored[0].first, stored[1].first}, out.string());
  ASSERT_FALSE(HasFailure());
  // Over the serial line the file (and 4 more bytes) came in checked 5,120-byte blocks.
  EXPECT_EQ(window.Progress().back().l, intptr_t(sizes[1] + 4));
  EXPECT_GT(sizes[1] + 4, 5120u);
  EXPECT_EQ(fixtures::ReadFile(out), fixtures::Container({stored[0].second, stored[1].second}));

  ExpectTranslatedIdentifiers(out.string(), {"Site A", "Site B"});
}

}  // namespace
