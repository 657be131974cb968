// instrument-sim: one simulated instrument on a pseudo-terminal, for trying the serial and
// modem links by hand. It prints the line to open (the pty's slave) and serves until stopped.
//
//   instrument-sim [--model Q47|Vyx] [--serial S] [--password N] [--modem] [--dialled]
//                  [--dial-answer TEXT] [--greeting TEXT]
//                  [--fault drop|stall|length|garbage|huge|nodata [--fault-count N]]
//
// --fault applies to the next N answers (-1: every answer). While it runs, SIGUSR1 drops the
// line at once (also in the middle of a handshake) and SIGUSR2 makes the next answer stall.
#include <cerrno>
#include <chrono>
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
volatile std::sig_atomic_t g_drop = 0;
volatile std::sig_atomic_t g_stall = 0;
void OnSignal(int) { g_stop = 1; }
void OnDrop(int) { g_drop = 1; }
void OnStall(int) { g_stall = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: instrument-sim [--model Q47|Vyx] [--serial S] [--password N] [--modem]\n"
               "                      [--dialled] [--dial-answer TEXT] [--greeting TEXT]\n"
               "                      [--fault drop|stall|length|garbage|huge|nodata]\n"
               "                      [--fault-count N]\n"
               "  SIGUSR1 drops the line, SIGUSR2 stalls the next answer.\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string model = "Q47", serial = "Q4700123", greeting;
  int password = 1234, faultCount = 1;
  sim::SerialFrontend::Options opt;
  sim::Fault fault = sim::Fault::kNone;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--model" || a == "--serial" || a == "--password" || a == "--fault" ||
        a == "--fault-count" || a == "--dial-answer" || a == "--greeting") {
      const char* v = next();
      if (!v) return Usage();
      if (a == "--model") model = v;
      if (a == "--serial") serial = v;
      if (a == "--password") password = std::atoi(v);
      if (a == "--fault-count") faultCount = std::atoi(v);
      if (a == "--dial-answer") opt.dialAnswer = v;
      if (a == "--greeting") greeting = v;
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
  if (!greeting.empty()) instrument.SetGreeting(greeting);
  if (fault != sim::Fault::kNone) instrument.InjectFault(fault, faultCount);
  sim::SerialFrontend line(instrument, opt);
  if (!line.Start()) {
    std::fprintf(stderr, "instrument-sim: no pseudo-terminal available: %s\n",
                 std::strerror(errno));
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGUSR1, OnDrop);
  std::signal(SIGUSR2, OnStall);
  std::printf("%s\n", line.slavePath().c_str());
  std::fflush(stdout);
  while (!g_stop) {
    if (g_drop) {
      g_drop = 0;
      line.HangUp();
      std::fprintf(stderr, "instrument-sim: line dropped\n");
    }
    if (g_stall) {
      g_stall = 0;
      instrument.InjectFault(sim::Fault::kStall, 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  line.Stop();
  return 0;
}
