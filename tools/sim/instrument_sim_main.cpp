// instrument-sim: one simulated instrument on a pseudo-terminal, for trying the serial and
// modem links by hand. It prints the line to open (the pty's slave) and serves until stopped.
//
//   instrument-sim [--model Q47|Vyx] [--serial S] [--password N] [--modem] [--dialled]
//                  [--fault drop|stall|length|garbage|huge|nodata [--fault-count N]]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tools/sim/instrument_model.h"
#include "tools/sim/serial_frontend.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: instrument-sim [--model Q47|Vyx] [--serial S] [--password N] [--modem]\n"
               "                      [--dialled] [--fault drop|stall|length|garbage|huge|nodata]\n"
               "                      [--fault-count N]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string model = "Q47", serial = "Q4700123";
  int password = 1234, faultCount = 1;
  sim::SerialFrontend::Options opt;
  sim::Fault fault = sim::Fault::kNone;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--model" || a == "--serial" || a == "--password" || a == "--fault" ||
        a == "--fault-count") {
      const char* v = next();
      if (!v) return Usage();
      if (a == "--model") model = v;
      if (a == "--serial") serial = v;
      if (a == "--password") password = std::atoi(v);
      if (a == "--fault-count") faultCount = std::atoi(v);
      if (a == "--fault") {
        std::string f = v;
        if (f == "drop") fault = sim::Fault::kDropLine;
        else if (f == "stall") fault = sim::Fault::kStall;
        else if (f == "length") fault = sim::Fault::kWrongLength;
        else if (f == "garbage") fault = sim::Fault::kGarbage;
        else if (f == "huge") fault = sim::Fault::kHugeLength;
        else if (f == "nodata") fault = sim::Fault::kNoData;
        else return Usage();
      }
    } else if (a == "--modem") {
      opt.hayesModem = true;
    } else if (a == "--dialled") {
      opt.dialled = true;
    } else {
      return Usage();
    }
  }
  sim::InstrumentModel instrument(model, serial);
  instrument.SetPassword(password);
  if (fault != sim::Fault::kNone) instrument.InjectFault(fault, faultCount);
  sim::SerialFrontend line(instrument, opt);
  if (!line.Start()) {
    std::fprintf(stderr, "instrument-sim: no pseudo-terminal available: %s\n",
                 std::strerror(errno));
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("%s\n", line.slavePath().c_str());
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  line.Stop();
  return 0;
}
