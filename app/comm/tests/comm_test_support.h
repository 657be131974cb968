// Test support of the facade: the real server registered in a temporary registry and created
// through CoCreateInstance, a proxy that records which server calls the facade made, the
// simulator on a pty as COM1 or behind its network module on 127.0.0.1, and recording stand-ins
// for the main frame and the wait window.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "comm/comm_mngr.h"
#include "fixtures.h"
#include "platform/dynload.h"
#include <QCoreApplication>
#include <QApplication>
#include <QObject>

#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/wait_poll.h"
#include "platform/ui/window_roles_qt.h"
#include "tools/sim/net_frontend.h"
#include "tools/sim/serial_frontend.h"

namespace commtest {

namespace fs = std::filesystem;

// Forwards every call to the real server and notes the operation codes and the threads.
class RecordingComm final : public norv::Inorvcomm {
 public:
  explicit RecordingComm(norv::Inorvcomm* inner) : inner_(inner) {}
  HRESULT QueryInterface(const IID& riid, void** ppv) override { return inner_->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) {
      inner_->Release();
      delete this;
    }
    return n;
  }
  HRESULT GetTypeInfoCount(UINT* p) override { return inner_->GetTypeInfoCount(p); }
  HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** p) override { return inner_->GetTypeInfo(i, l, p); }
  HRESULT GetIDsOfNames(const IID& r, char16_t** n, UINT c, LCID l, DISPID* d) override {
    return inner_->GetIDsOfNames(r, n, c, l, d);
  }
  HRESULT Invoke(DISPID id, const IID& r, LCID l, uint16_t f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                 UINT* a) override {
    return inner_->Invoke(id, r, l, f, p, v, e, a);
  }
  HRESULT SetControl(LONG id, VARIANT v, LONG g) override {
    Inside in(this);
    return Note(inner_->SetControl(id, v, g)); }
  HRESULT GetControl(LONG id, LONG g, VARIANT* v) override {
    Inside in(this);
    return Note(inner_->GetControl(id, g, v)); }
  HRESULT SetOperation(LONG op) override {
    Op(op);
    Inside in(this);
    return Note(inner_->SetOperation(op));
  }
  HRESULT SetOperationVal(LONG op, VARIANT v) override {
    Op(op);
    Inside in(this);
    return Note(inner_->SetOperationVal(op, v));
  }
  HRESULT GetSystemInfo(LONG id, LONG ch, VARIANT* v) override {
    Inside in(this);
    return Note(inner_->GetSystemInfo(id, ch, v)); }
  HRESULT GetData(LONG g, LONG ch, VARIANT* v) override {
    Inside in(this);
    return Note(inner_->GetData(g, ch, v)); }
  HRESULT RawWrite(unsigned char* p, LONG n, LONG* a) override {
    Inside in(this);
    return Note(inner_->RawWrite(p, n, a)); }
  HRESULT RawRead(unsigned char* p, LONG n) override {
    Inside in(this);
    return Note(inner_->RawRead(p, n)); }
  HRESULT GetLastErrorText(VARIANT* v, LONG c) override { return inner_->GetLastErrorText(v, c); }
  HRESULT ReadControlTEDS(unsigned char g, unsigned char t, VARIANT* v) override {
    return Note(inner_->ReadControlTEDS(g, t, v));
  }
  HRESULT DownloadBinaryData(BSTR f, VARIANT* i, VARIANT* s, INT n) override {
    return Note(inner_->DownloadBinaryData(f, i, s, n));
  }
  HRESULT DownloadDataZModem(BSTR f, VARIANT* i, VARIANT* s, INT n, ULONG m) override {
    return Note(inner_->DownloadDataZModem(f, i, s, n, m));
  }
  HRESULT BeginTransaction() override {
    Inside in(this);
    return Note(inner_->BeginTransaction()); }
  HRESULT EndTransaction() override {
    Inside in(this);
    return Note(inner_->EndTransaction()); }
  HRESULT GetFilenames(LONG g, LONG c, VARIANT* v) override {
    Inside in(this);
    return Note(inner_->GetFilenames(g, c, v)); }

  std::vector<LONG> Ops() {
    std::lock_guard l(mu_);
    return ops_;
  }
  int Count(LONG op) {
    int n = 0;
    for (LONG o : Ops()) n += o == op;
    return n;
  }
  int calls() const { return calls_; }
  int maxConcurrent() const { return maxInside_; }

 private:
  struct Inside {
    RecordingComm* c;
    explicit Inside(RecordingComm* r) : c(r) {
      int now = ++c->inside_;
      int m = c->maxInside_;
      while (now > m && !c->maxInside_.compare_exchange_weak(m, now)) {
      }
    }
    ~Inside() { --c->inside_; }
  };
  HRESULT Note(HRESULT hr) {
    ++calls_;
    return hr;
  }
  void Op(LONG op) {
    std::lock_guard l(mu_);
    ops_.push_back(op);
  }
  norv::Inorvcomm* inner_;
  std::atomic<ULONG> refs_{1};
  std::atomic<int> calls_{0};
  std::atomic<int> inside_{0}, maxInside_{0};
  std::mutex mu_;
  std::vector<LONG> ops_;
};

// The main frame as the facade sees it: records what it was told.
struct RecordingFrame : comm::FrameSeam {
  std::atomic<bool> hasFrame{true}, keepAlive{true};
  std::atomic<int> stops{0}, restarts{0}, linkLost{0};
  std::mutex mu;
  std::vector<int> log;
  bool zmodem = false;
  bool HasMainFrame() override { return hasFrame; }
  bool KeepAliveRunning() override { return keepAlive; }
  void StopKeepAlive() override { ++stops; }
  void RestartKeepAlive() override { ++restarts; }
  void SetLinkLost() override { ++linkLost; }
  void AddLogEntry(int id) override {
    std::lock_guard l(mu);
    log.push_back(id);
  }
  bool CanUseZModem() override { return zmodem; }
};

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "app_comm_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives to the end of the process
  return *app;
}

// Stand-ins for the Instrument Manager sheet, live stream and screen viewer: each takes its
// role while shown and notes the messages posted to it.
struct RoleWindows {
  struct Window : QObject {
    platform::WindowRole role;
    std::vector<platform::WindowRole>* closed;
    void customEvent(QEvent* e) override {
      if (e->type() == platform::RoleMessageEvent::TypeOf(platform::WM_CLOSE)) {
        closed->push_back(role);
        e->accept();
      }
    }
  };
  std::vector<platform::WindowRole> closed;
  Window sheet, live, viewer;
  RoleWindows() {
    App();
    for (auto [w, r] : {std::pair{&sheet, platform::WindowRole::InstrumentSheet},
                        std::pair{&live, platform::WindowRole::LiveStream},
                        std::pair{&viewer, platform::WindowRole::ScreenViewer}}) {
      w->role = r;
      w->closed = &closed;
    }
  }
  ~RoleWindows() {
    Show(&sheet, false);
    Show(&live, false);
    Show(&viewer, false);
  }
  void Show(Window* w, bool on) {
    if (on) platform::RegisterRoleWindow(w->role, w);
    else platform::UnregisterRoleWindow(w->role, w);
  }
  std::vector<platform::WindowRole> Closed() {
    QCoreApplication::sendPostedEvents();
    return closed;
  }
};

// Answers "cancelled?"; `onPoll` runs on each poll (on the thread that waits), as the events a
// real wait window pumps would.
struct WaitWindow : platform::WaitWindow {
  std::atomic<int> polls{0};
  std::atomic<bool> cancel{false};
  std::function<void()> onPoll;
  bool QueryCancel() override {
    ++polls;
    if (onPoll) onPoll();
    return !cancel;
  }
};

// The process's configuration folder: the registry with the server registered, and
// QUENLINK.INI whose COM1 is a link each test points at its own simulator.
struct Config {
  fs::path home, com1;
  platform::Library server;
  Config() {
    home = fs::temp_directory_path() / ("corvane-comm-test-" + std::to_string(::getpid()));
    fs::create_directories(home / "Trevik");
    com1 = home / "com1";
    std::ofstream(home / "Trevik" / "QUENLINK.INI") << "[COM1]\nDevice=" << com1.string() << "\n";
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    if (server.Load(fs::path(CORVANE_BIN_DIR) / "libNorvServer.so")) {
      using HrFn = HRESULT (*)();
      server.Get<HrFn>("DllRegisterServer")();
    }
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
inline Config& TheConfig() {
  static Config c;
  return c;
}

enum class Link { kSerial, kNetwork };
inline const char* Name(Link l) { return l == Link::kSerial ? "serial" : "network"; }

// A simulated Q47 on the chosen link and a facade created through the registry, wrapped in
// the recording proxy.
struct Instrument {
  sim::InstrumentModel model{"Q47", "Q4700123"};
  std::unique_ptr<sim::SerialFrontend> line;
  std::unique_ptr<sim::NetFrontend> module;
  RecordingFrame frame;
  RoleWindows roles;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall installDialogs{&dialogs};
  WaitWindow wait;  // outlives the facade, which polls it to its end
  RecordingComm* comm = nullptr;
  std::unique_ptr<CNorvCommMngr> facade;
  Link link;

  explicit Instrument(Link l, const char* modelName = "Q47", const char* serial = "Q4700123")
      : model(modelName, serial), link(l) {
    TheConfig();
    if (l == Link::kSerial) {
      line = std::make_unique<sim::SerialFrontend>(model, sim::SerialFrontend::Options{});
      EXPECT_TRUE(line->Start());
      TheConfig().PointCom1At(line->slavePath());
    } else {
      sim::NetFrontend::Options o;
      o.moduleVersion = "2.2099";
      o.password = "secret";
      module = std::make_unique<sim::NetFrontend>(model, o);
      EXPECT_TRUE(module->Start());
    }
    facade = std::make_unique<CNorvCommMngr>(&frame, [this](void** ppv) {
      void* p = nullptr;
      HRESULT hr = CoCreateInstance(norv::CLSID_norvcomm, nullptr, CLSCTX_INPROC_SERVER, norv::IID_Inorvcomm, &p);
      if (FAILED(hr)) return hr;
      comm = new RecordingComm(static_cast<norv::Inorvcomm*>(p));
      *ppv = comm;
      return S_OK;
    });
  }
  ~Instrument() {
    wait.onPoll = nullptr;  // it may name the test's locals, gone by now
    facade.reset();
    CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
    if (line) line->Stop();
    if (module) module->Stop();
  }
  CString ConnectionString() const {
    if (link == Link::kSerial) return u"RS232;1;115200";
    return platform::FromUtf8("IPSBC;2130706433;" + std::to_string(module->port()) + ";0;secret");
  }
  BOOL Connect() { return facade->Connect(ConnectionString()); }
  size_t Received() const { return model.requests().size(); }
};

// Everything after a file count (the request whose first byte is `countCode`) goes wrong:
// with `refuse` the instrument answers the next request "Invalid Request" and the rest as
// ever; otherwise the line is dead from then on (no request gets an answer).
struct FailsAfterTheCount : sim::Behaviour {
  uint8_t countCode;
  bool refuse;
  int after = -1;  // requests since the count
  FailsAfterTheCount(uint8_t code, bool refuses) : countCode(code), refuse(refuses) {}
  std::optional<sim::Answer> Handle(std::span<const uint8_t> req, sim::LinkKind, sim::ModelState&) override {
    if (after < 0) {
      if (!req.empty() && req[0] == countCode) after = 0;
      return std::nullopt;
    }
    if (!refuse) return sim::Answer{{}, true};
    if (after++ > 0) return std::nullopt;
    sim::Bytes length{4, 0, 0, 0}, status(4);
    const uint32_t invalid = sim::InstrumentModel::kStatusInvalidRequest;
    std::memcpy(status.data(), &invalid, 4);
    return sim::Answer{{length, status}, false};
  }
};

}  // namespace commtest
