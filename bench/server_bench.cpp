// Protocol efficiency of a download: one 20 MB stored file from the instrument simulator into a
// binary container over the serial framing on a pseudo-terminal at its fastest rate. Reported:
// payload bytes per second, link bytes per second (both directions, as the line carried them)
// and their ratio. The network link's half runs once that link exists in this build.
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

void BM_SerialDownload20MB(benchmark::State& state) {
  constexpr size_t kSize = 20u << 20;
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

  IClassFactory* factory = nullptr;
  norv::Inorvcomm* comm = nullptr;
  norv::ServerGetClassObject(norv::CLSID_norvcomm, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  factory->CreateInstance(nullptr, norv::IID_Inorvcomm, reinterpret_cast<void**>(&comm));
  factory->Release();
  VARIANT conn;
  VariantInit(&conn);
  conn.vt = VT_BSTR;
  conn.bstrVal = SysAllocString(u"RS232;1;921600");
  if (comm->SetOperationVal(norv::kOpConnect, conn) != S_OK) {
    state.SkipWithError("connect failed");
    comm->Release();
    return;
  }
  VARIANT word;
  VariantInit(&word);
  word.vt = VT_I4;
  comm->GetControl(static_cast<LONG>(norv::MakeTag("LK01")), 0, &word);  // identity first
  VARIANT idx = Words({0}), sizes = Words({static_cast<uint32_t>(kSize)});
  BSTR out = SysAllocString(platform::FromUtf8((dir.path() / "big.hvbin").string()));
  uint64_t payload = 0, carried = 0;
  for (auto _ : state) {
    const uint64_t before = line.bytesFromHost() + line.bytesToHost();
    if (comm->DownloadBinaryData(out, &idx, &sizes, 0) != S_OK) {
      state.SkipWithError("download failed");
      break;
    }
    payload += kSize;
    carried += line.bytesFromHost() + line.bytesToHost() - before;
  }
  state.counters["payload_Bps"] = benchmark::Counter(static_cast<double>(payload), benchmark::Counter::kIsRate);
  state.counters["link_Bps"] = benchmark::Counter(static_cast<double>(carried), benchmark::Counter::kIsRate);
  state.counters["efficiency"] = carried ? static_cast<double>(payload) / static_cast<double>(carried) : 0.0;
  SysFreeString(out);
  VariantClear(&idx);
  VariantClear(&sizes);
  VariantClear(&conn);
  comm->Release();
  line.Stop();
}
BENCHMARK(BM_SerialDownload20MB)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
