// One screen-viewer cycle (the fetch of a compressed screen over the simulator's network
// module, its decoding and a paint of the window) against a bare request of the same 38408
// bytes in the same run. Goal: the cycle at most 1.3 times the bare request, and far below the
// viewer's 250-ms period. Counters: "ratio" (cycle / bare) and the two times in ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include <QApplication>
#include <QImage>

#include "comm/comm_mngr.h"
#include "commserver/server/inorvcomm.h"
#include "commserver/server/registration.h"
#include "fixtures.h"
#include "instmgr/screen/screen_grabber_dlg.h"
#include "tools/sim/net_frontend.h"
#include "tools/sim/screen_sim.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "screen_grabber_bench";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Tells the manager that a main frame exists and no keep-alive is running; the other calls do
// nothing, so no program window is needed.
struct NoFrame : comm::FrameSeam {
  bool HasMainFrame() override { return true; }
  bool KeepAliveRunning() override { return false; }
  void StopKeepAlive() override {}
  void RestartKeepAlive() override {}
  void SetLinkLost() override {}
  void AddLogEntry(int) override {}
};

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_ScreenGrabberCycle(benchmark::State& state) {
  App();
  fixtures::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  sim::InstrumentModel model;
  sim::ScreenSim::Install(model);
  sim::NetFrontend module(model, {});
  if (!module.Start()) {
    state.SkipWithError("no loopback listener");
    return;
  }
  NoFrame frame;
  // Creates the server object in this process through its class factory. The factory is released
  // once the object has been created, and the caller receives the interface through ppv.
  CNorvCommMngr facade(&frame, [](void** ppv) {
    IClassFactory* factory = nullptr;
    norv::ServerGetClassObject(norv::CLSID_norvcomm, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    const HRESULT hr = factory->CreateInstance(nullptr, norv::IID_Inorvcomm, ppv);
    factory->Release();
    return hr;
  });
  // The second field is the loopback address as one number, 127 * 2^24 + 1. The port is known only
  // after Start has succeeded.
  if (!facade.Connect(platform::FromUtf8("IPSBC;2130706433;" + std::to_string(module.port()) + ";1;"))) {
    state.SkipWithError("connect failed");
    module.Stop();
    return;
  }
  HRESULT hr = 0;
  facade.AfterConnect(&hr);
  CScreenGrabberDlg dlg;
  dlg.m_pCommMngr = &facade;
  dlg.OnInitDialog();
  // The loop below calls FetchScreen itself; a running timer could add fetches of its own.
  dlg.m_fetchTimer.stop();
  dlg.resize(480, 700);
  QImage target(dlg.size(), QImage::Format_RGB32);
  double bare = 0, cycle = 0, paint = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // The bare time includes allocating and freeing the 38408-byte array, as both lie between t0
    // and t1.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_I1;
    v.parray = SafeArrayCreateVector(VT_I1, 0, 38408);
    facade.Request(comm::REQ_GET_DATA, 0, 11, &v);
    VariantClear(&v);
    auto t1 = std::chrono::steady_clock::now();
    dlg.FetchScreen();
    // Splits the cycle: paint is the part from tf to t2 and is already contained in cycle, so
    // cycle_ms - paint_ms is the fetch with its decoding.
    auto tf = std::chrono::steady_clock::now();
    dlg.render(&target);
    auto t2 = std::chrono::steady_clock::now();
    bare += Ms(t1 - t0);
    cycle += Ms(t2 - t1);
    paint += Ms(t2 - tf);
  }
  // The counters are means over all iterations, so a single slow request shifts them: one 50 ms
  // outlier in 50 iterations adds about 1 ms.
  const double n = static_cast<double>(state.iterations());
  state.counters["bare_ms"] = bare / n;
  state.counters["cycle_ms"] = cycle / n;
  state.counters["paint_ms"] = paint / n;
  state.counters["ratio"] = bare > 0 ? cycle / bare : 0;
  // Disconnects while the module still runs, so the link is closed before its other end goes away.
  facade.Disconnect(TRUE);
  module.Stop();
}
BENCHMARK(BM_ScreenGrabberCycle)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

}  // namespace
