// Helpers of the serial and wireless link tests: a notify window that records what it is
// sent, COM port numbers for pseudo-terminals, a free loopback TCP port, and an instrument's
// call back to the PC on it.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"
#include "quenlink/quenlink.h"
#include "tools/sim/callback_frontend.h"
#include "tools/sim/loopback_port.h"

namespace linktest {

// Answers the links' queries: WM_USER+1 (go on?) and WM_USER+2 (bytes so far).
class RecordingWindow : public WindowTarget {
 public:
  intptr_t send(uint32_t msg, uintptr_t, intptr_t lParam) override {
    std::lock_guard l(mu);
    if (msg == WM_USER + 1) {
      ++queries;
      return goOn ? 1 : 0;
    }
    if (msg == WM_USER + 2) {
      progress.push_back(static_cast<int64_t>(lParam));
      return stopAfter >= 0 && lParam > stopAfter ? 0 : 1;
    }
    return 1;
  }
  std::vector<int64_t> Progress() {
    std::lock_guard l(mu);
    return progress;
  }
  std::mutex mu;
  std::vector<int64_t> progress;
  std::atomic<int> queries{0};
  std::atomic<bool> goOn{true};
  int64_t stopAfter = -1;  // answer 0 to progress beyond this many bytes
};

// The COM port number (1 = COM1) under which the port library opens the pty's slave side.
inline int ComPortOfPty(int master) {
  ComSetCOMName("/dev/pts/%d");
  const char* name = ptsname(master);
  return name ? std::atoi(name + 9) + 1 : -1;
}

// A test's own instrument calling the PC back: its socket to the PC's loopback port, taken as
// soon as the PC listens (within 10 s), or -1. The simulator's caller connects the same way.
inline int CallThePc(int tcpPort) { return sim::ConnectLoopback(tcpPort, 10000); }

}  // namespace linktest
