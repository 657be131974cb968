// instrument-sim: one simulated instrument for trying the program by hand, served on a
// pseudo-terminal (the serial and modem links) or, with --network, as the instrument's network
// module on 127.0.0.1. See tools/sim/README.md ("The program") for every option.
//
// The first line on stdout says where to connect: the pty's path, or with --network the TCP
// port (a decimal number alone). It then serves until SIGINT/SIGTERM. While it runs, SIGUSR1
// drops the line at once (also in the middle of a handshake) and SIGUSR2 makes the next
// answer stall.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tools/sim/callback_frontend.h"
#include "tools/sim/hand_setup.h"
#include "tools/sim/net_frontend.h"
#include "tools/sim/serial_frontend.h"

namespace {
namespace fs = std::filesystem;

volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_drop = 0;
volatile std::sig_atomic_t g_stall = 0;
void OnSignal(int) { g_stop = 1; }
void OnDrop(int) { g_drop = 1; }
void OnStall(int) { g_stall = 1; }
volatile std::sig_atomic_t g_armFault = 0, g_disarmFault = 0;
void OnArmFault(int) { g_armFault = 1; }
void OnDisarmFault(int) { g_disarmFault = 1; }

// The link the instrument is served on: the serial line or the network module.
class Link {
 public:
  virtual ~Link() = default;
  virtual bool Start() = 0;
  virtual std::string Where() const = 0;  // the first output line
  virtual void Drop() = 0;
  virtual void Stop() = 0;
  // Called every tenth of a second while serving.
  virtual void Tick() {}
};

// The serial line on a pty, optionally reachable under a fixed path (a symbolic link that
// QUENLINK.INI can name once for every run), removed again at the end.
class SerialLink : public Link {
 public:
  SerialLink(sim::InstrumentModel& model, sim::SerialFrontend::Options o, std::string link)
      : line_(model, std::move(o)), link_(std::move(link)) {}
  bool Start() override {
    if (!line_.Start()) {
      std::fprintf(stderr, "instrument-sim: no pseudo-terminal available: %s\n", std::strerror(errno));
      return false;
    }
    if (link_.empty()) return true;
    std::error_code ec;
    // Only a link is replaced: a file of the user's at that path stays as it is.
    if (fs::exists(fs::symlink_status(link_, ec)) && !fs::is_symlink(fs::symlink_status(link_, ec))) {
      std::fprintf(stderr, "instrument-sim: %s exists and is not a symbolic link\n", link_.c_str());
      return false;
    }
    fs::remove(link_, ec);
    fs::create_symlink(line_.slavePath(), link_, ec);
    if (ec) {
      std::fprintf(stderr, "instrument-sim: cannot link %s: %s\n", link_.c_str(), ec.message().c_str());
      return false;
    }
    linked_ = true;
    return true;
  }
  std::string Where() const override { return line_.slavePath(); }
  void Drop() override { line_.HangUp(); }
  void Stop() override {
    line_.Stop();
    std::error_code ec;
    if (linked_ && fs::read_symlink(link_, ec) == line_.slavePath()) fs::remove(link_, ec);
  }

 private:
  sim::SerialFrontend line_;
  std::string link_;
  bool linked_ = false;
};

class NetworkLink : public Link {
 public:
  NetworkLink(sim::InstrumentModel& model, sim::NetFrontend::Options o, sim::FirmwareUpgradeSim& upgrade)
      : module_(model, std::move(o)) {
    upgrade.Attach(module_);
  }
  const sim::NetFrontend& module() const { return module_; }
  bool Start() override {
    if (module_.Start()) return true;
    std::fprintf(stderr, "instrument-sim: cannot listen on 127.0.0.1: %s\n", std::strerror(errno));
    return false;
  }
  std::string Where() const override { return std::to_string(module_.port()); }
  // The module drops the connection in place of its next reply.
  void Drop() override { module_.InjectFault(sim::NetFault::kDrop, 1); }
  void Stop() override { module_.Stop(); }

 private:
  sim::NetFrontend module_;
};

// The instrument's wireless modem: it calls the PC back on 127.0.0.1 at the given port, as it
// does after a wake-up text, and calls again whenever a call has ended, so that the program
// can connect as often as it likes.
class CallbackLink : public Link {
 public:
  CallbackLink(sim::InstrumentModel& model, sim::CallbackFrontend::Options o, int port)
      : caller_(model, std::move(o)), port_(port) {}
  bool Start() override {
    Call();
    return true;
  }
  std::string Where() const override { return std::to_string(port_); }
  void Drop() override { caller_.HangUp(); }
  void Stop() override { caller_.Stop(); }
  void Tick() override {
    if (caller_.finished()) Call();
  }

 private:
  // Keeps calling until the PC answers: the program listens only after its wake-up went out.
  void Call() { caller_.CallBack(port_, 24 * 3600 * 1000); }
  sim::CallbackFrontend caller_;
  int port_;
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(sim::HandUsage(), stdout);
      return 0;
    }
  sim::HandOptions options;
  std::string error;
  if (!sim::ParseHandOptions(argc, argv, &options, &error)) {
    if (!error.empty()) std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
    std::fputs(sim::HandUsage(), stderr);
    return 2;
  }
  sim::InstrumentModel instrument(options.model, options.serial);
  sim::SetUpForHands(instrument, options);
  const auto upgrade = sim::FirmwareUpgradeSim::Install(instrument, options.upgrade);

  auto zmodem = [&instrument, goneAfter = options.goneAfter](int fd) {
    sim::SendSelectedFileWithZModem(instrument, fd, goneAfter);
  };
  std::unique_ptr<Link> link;
  if (options.network) {
    link = std::make_unique<NetworkLink>(instrument, options.module, *upgrade);
  } else if (options.callbackPort) {
    sim::CallbackFrontend::Options o;
    if (options.zmodem) o.zmodemSender = zmodem;
    link = std::make_unique<CallbackLink>(instrument, o, options.callbackPort);
  } else {
    if (options.zmodem) options.line.zmodemSender = zmodem;
    link = std::make_unique<SerialLink>(instrument, options.line, options.link);
  }
  if (!link->Start()) return 1;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGUSR1, OnDrop);
  std::signal(SIGUSR2, OnStall);
  std::signal(SIGRTMIN, OnArmFault);
  std::signal(SIGRTMIN + 1, OnDisarmFault);
  std::printf("%s\n", link->Where().c_str());
  std::fflush(stdout);
  if (options.network)
    std::fprintf(stderr, "instrument-sim: network module on 127.0.0.1 port %s%s\n", link->Where().c_str(),
                 options.module.password.empty() ? " (no password)" : "");
  while (!g_stop) {
    if (g_drop) {
      g_drop = 0;
      link->Drop();
      std::fprintf(stderr, "instrument-sim: line dropped\n");
    }
    if (g_stall) {
      g_stall = 0;
      instrument.InjectFault(sim::Fault::kStall, 1);
    }
    if (g_armFault) {
      // --fault-on-signal: the targeted fault from now on.
      g_armFault = 0;
      if (options.faultOnSignal) instrument.InjectFaultOn(*options.faultOn, options.fault, options.faultCount);
    }
    if (g_disarmFault) {
      // ... and SIGRTMIN+1 ends it: the instrument answers again.
      g_disarmFault = 0;
      if (options.faultOnSignal) instrument.InjectFaultOn(*options.faultOn, sim::Fault::kNone);
    }
    link->Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  link->Stop();
  if (!options.requestLog.empty()) {
    const auto* net = dynamic_cast<NetworkLink*>(link.get());
    sim::WriteRequestLog(options.requestLog, instrument, net ? &net->module() : nullptr);
  }
  return 0;
}
