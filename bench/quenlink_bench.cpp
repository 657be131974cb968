// What routing a data-path call through libQuenlink costs next to calling the transport
// module's entry directly: one table look-up and a call.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quenlink/ql_module.h"

namespace {

// Opens port 0 on a pseudo-terminal once for all benchmarks.
struct OpenPort {
  // Each early return leaves ok false and direct null, which the benchmarks check before they
  // start timing. The settings file and XDG_CONFIG_HOME have to be in place before ComInit opens
  // the port.
  OpenPort() {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    char folder[] = "/tmp/quenlink-benchXXXXXX";
    if (!::mkdtemp(folder)) return;
    std::filesystem::create_directories(std::string(folder) + "/Trevik");
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before ComInit runs.
    std::ofstream(std::string(folder) + "/Trevik/QUENLINK.INI") << "[COM1]\nDevice=" << name << "\n";
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    ok = ComInit(0) == 1;
    // RTLD_NOLOAD yields a handle only if the module is already in the process, so direct points
    // into the same instance that the routed call reaches, not a second copy without an open port.
    void* module = ::dlopen((std::filesystem::path(CORVANE_BENCH_BIN_DIR) / "qlrs232.so").c_str(),
                            RTLD_NOW | RTLD_NOLOAD);
    if (module) {
      auto entry = reinterpret_cast<QlEntryFunction>(::dlsym(module, QL_ENTRY_NAME));
      if (entry) direct = reinterpret_cast<decltype(&ComBufCount)>(entry(QL_ORD_ComBufCount));
    }
  }
  int master = -1, slave = -1;
  bool ok = false;
  decltype(&ComBufCount) direct = nullptr;
};

OpenPort& Port() {
  static OpenPort port;
  return port;
}

void BM_RoutedDataPathCall(benchmark::State& state) {
  if (!Port().ok) {
    state.SkipWithError("no port");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ComBufCount(0, QL_BUF_RX));
}
BENCHMARK(BM_RoutedDataPathCall);

void BM_DirectModuleCall(benchmark::State& state) {
  if (!Port().ok || !Port().direct) {
    state.SkipWithError("no module entry");
    return;
  }
  // A local copy keeps Port() and its static-initialisation check out of the timed loop.
  auto direct = Port().direct;
  for (auto _ : state) benchmark::DoNotOptimize(direct(0, QL_BUF_RX));
}
BENCHMARK(BM_DirectModuleCall);

}  // namespace
