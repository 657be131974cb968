// Protocol efficiency of a download: one 20 MB stored file from the instrument simulator into a
// binary container, over the serial framing on a pseudo-terminal at its fastest rate and over
// the network link on loopback (plain TCP). Reported: payload bytes per second, link bytes per
// second (both directions, as the line or the connection carried them) and their ratio, the
// efficiency (goal on the network link: at least 0.9).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "commserver/server/control_tags.h"
#include "commserver/server/inorvcomm.h"
#include "commserver/server/registration.h"
#include "fixtures.h"
#include "platform/text.h"
#include "tools/sim/net_frontend.h"
#include "tools/sim/serial_frontend.h"

namespace {

namespace fs = std::filesystem;

VARIANT Words(std::initializer_list<uint32_t> w) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_UI4;
  v.parray = SafeArrayCreateVector(VT_UI4, 0, static_cast<uint32_t>(w.size()));
  std::copy(w.begin(), w.end(), static_cast<uint32_t*>(v.parray->pvData));
  return v;
}

constexpr size_t kSize = 20u << 20;

norv::Inorvcomm* CreateServer() {
  IClassFactory* factory = nullptr;
  norv::Inorvcomm* comm = nullptr;
  norv::ServerGetClassObject(norv::CLSID_norvcomm, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  factory->CreateInstance(nullptr, norv::IID_Inorvcomm, reinterpret_cast<void**>(&comm));
  factory->Release();
  return comm;
}

// Downloads the one stored file into a container per iteration; `carried` reads the link's
// byte count (both directions).
template <typename Carried>
void DownloadLoop(benchmark::State& state, norv::Inorvcomm* comm, const fs::path& dir, Carried carried) {
  VARIANT word;
  VariantInit(&word);
  word.vt = VT_I4;
  comm->GetControl(static_cast<LONG>(norv::MakeTag("LK01")), 0, &word);  // identity first
  VARIANT idx = Words({0}), sizes = Words({static_cast<uint32_t>(kSize)});
  BSTR out = SysAllocString(platform::FromUtf8((dir / "big.hvbin").string()));
  uint64_t payload = 0, onLink = 0;
  for (auto _ : state) {
    const uint64_t before = carried();
    if (comm->DownloadBinaryData(out, &idx, &sizes, 0) != S_OK) {
      state.SkipWithError("download failed");
      break;
    }
    payload += kSize;
    onLink += carried() - before;
  }
  state.counters["payload_Bps"] = benchmark::Counter(static_cast<double>(payload), benchmark::Counter::kIsRate);
  state.counters["link_Bps"] = benchmark::Counter(static_cast<double>(onLink), benchmark::Counter::kIsRate);
  state.counters["efficiency"] = onLink ? static_cast<double>(payload) / static_cast<double>(onLink) : 0.0;
  SysFreeString(out);
  VariantClear(&idx);
  VariantClear(&sizes);
}

void BM_SerialDownload20MB(benchmark::State& state) {
  fixtures::TempDir dir;
  fs::create_directories(dir.path() / "Trevik");
  sim::InstrumentModel model;
  model.ClearFiles();
  model.AddFile({"BIG0001.B00", fixtures::Pattern(kSize, 7), 1700000000});
  sim::SerialFrontend line(model, {});
  if (!line.Start()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::ofstream(dir.path() / "Trevik" / "QUENLINK.INI") << "[COM1]\nDevice=" << line.slavePath() << "\n";
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);

  norv::Inorvcomm* comm = CreateServer();
  VARIANT conn;
  VariantInit(&conn);
  conn.vt = VT_BSTR;
  conn.bstrVal = SysAllocString(u"RS232;1;921600");
  if (comm->SetOperationVal(norv::kOpConnect, conn) != S_OK) {
    state.SkipWithError("connect failed");
    VariantClear(&conn);
    comm->Release();
    return;
  }
  DownloadLoop(state, comm, dir.path(), [&] { return line.bytesFromHost() + line.bytesToHost(); });
  VariantClear(&conn);
  comm->Release();
  line.Stop();
}
BENCHMARK(BM_SerialDownload20MB)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_NetworkDownload20MB(benchmark::State& state) {
  fixtures::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  sim::InstrumentModel model;
  model.ClearFiles();
  model.AddFile({"BIG0001.B00", fixtures::Pattern(kSize, 7), 1700000000});
  sim::NetFrontend module(model, {});
  if (!module.Start()) {
    state.SkipWithError("no loopback listener");
    return;
  }
  norv::Inorvcomm* comm = CreateServer();
  VARIANT conn;
  VariantInit(&conn);
  conn.vt = VT_BSTR;
  // 127.0.0.1, the module's port, time-out class 1, no password (plain TCP)
  conn.bstrVal = SysAllocString(platform::FromUtf8("IPSBC;2130706433;" + std::to_string(module.port()) + ";1;"));
  if (comm->SetOperationVal(norv::kOpConnect, conn) != S_OK) {
    state.SkipWithError("connect failed");
  } else {
    DownloadLoop(state, comm, dir.path(), [&] { return module.bytesFromHost() + module.bytesToHost(); });
  }
  VariantClear(&conn);
  comm->Release();
  module.Stop();
}
BENCHMARK(BM_NetworkDownload20MB)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
