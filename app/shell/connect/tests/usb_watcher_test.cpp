// The USB watcher while nothing happens on the bus: its worker sleeps in the kernel until an
// event or Stop wakes it, so a program left running beside an instrument costs no wake-ups
// here. How the worker waits is read from the kernel (/proc/self/task/<tid>/syscall): the
// call it is blocked in and that call's time-out.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>
#include <linux/futex.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/connect/usb_watcher.h"

namespace {

// Where the worker thread with this name is blocked (null: no such thread, or it is not
// asleep in a call this test knows).
struct UsbwBlockedCall {
  long number = -1;
  std::vector<uint64_t> args;  // the six arguments
  std::string text;            // the kernel's line, for the failure message
};

std::optional<std::string> UsbwTaskFile(const std::string& tid, const char* file) {
  std::ifstream in("/proc/self/task/" + tid + "/" + file);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> UsbwThreadsNamed(const std::string& name) {
  std::vector<std::string> tids;
  DIR* d = opendir("/proc/self/task");
  if (!d) return tids;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::optional<std::string> comm = UsbwTaskFile(e->d_name, "comm");
    if (comm && comm->substr(0, comm->find('\n')) == name) tids.emplace_back(e->d_name);
  }
  closedir(d);
  return tids;
}

std::optional<UsbwBlockedCall> UsbwBlockedIn(const std::string& tid) {
  const std::optional<std::string> stat = UsbwTaskFile(tid, "stat");
  const std::optional<std::string> line = UsbwTaskFile(tid, "syscall");
  if (!stat || !line) return std::nullopt;
  // The state follows the name in parentheses: S is asleep, interruptibly.
  const size_t close = stat->rfind(')');
  if (close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] != 'S') return std::nullopt;
  std::istringstream in(*line);
  UsbwBlockedCall call;
  call.text = line->substr(0, line->find('\n'));
  if (!(in >> call.number)) return std::nullopt;  // "running"
  for (int i = 0; i < 6; ++i) {
    std::string hex;
    if (!(in >> hex)) return std::nullopt;
    call.args.push_back(std::stoull(hex, nullptr, 16));
  }
  return call;
}

int64_t UsbwMs(const timespec& t) { return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

constexpr int64_t kUsbwForever = INT64_MAX;

// The longest the blocked call sleeps, in ms (kUsbwForever: no time-out); null for a call
// this test does not know. The thread is asleep in that call, so the time it points to is
// there to read in this same process.
std::optional<int64_t> UsbwSleepMs(const UsbwBlockedCall& c) {
  const auto ts = [](uint64_t address) { return reinterpret_cast<const timespec*>(address); };
  timespec now{};
#ifdef SYS_poll
  if (c.number == SYS_poll) return int(c.args[2]) < 0 ? kUsbwForever : int64_t(int(c.args[2]));
#endif
  if (c.number == SYS_ppoll) return c.args[2] ? UsbwMs(*ts(c.args[2])) : kUsbwForever;
  if (c.number == SYS_futex) {
    const int op = int(c.args[1]) & FUTEX_CMD_MASK;
    if (!c.args[3]) return kUsbwForever;
    if (op == FUTEX_WAIT) return UsbwMs(*ts(c.args[3]));
    if (op == FUTEX_WAIT_BITSET) {
      clock_gettime((int(c.args[1]) & FUTEX_CLOCK_REALTIME) ? CLOCK_REALTIME : CLOCK_MONOTONIC, &now);
      return UsbwMs(*ts(c.args[3])) - UsbwMs(now);
    }
    return std::nullopt;
  }
  if (c.number == SYS_clock_nanosleep) {
    if (!(c.args[1] & TIMER_ABSTIME)) return UsbwMs(*ts(c.args[2]));
    clock_gettime(clockid_t(c.args[0]), &now);
    return UsbwMs(*ts(c.args[2])) - UsbwMs(now);
  }
#ifdef SYS_nanosleep
  if (c.number == SYS_nanosleep) return UsbwMs(*ts(c.args[0]));
#endif
  return std::nullopt;
}

// How the watcher's worker sleeps once it has settled: the longest sleep, and the kernel's
// line. Read twice around the look at the time-out, so that a worker that woke in between
// is read again. Null when no worker is found asleep.
std::optional<std::pair<int64_t, std::string>> UsbwWorkerSleep() {
  for (int attempt = 0; attempt < 500; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::string> tids = UsbwThreadsNamed("usb-watcher");
    if (tids.size() != 1) continue;
    const std::optional<UsbwBlockedCall> before = UsbwBlockedIn(tids[0]);
    if (!before) continue;
    const std::optional<int64_t> ms = UsbwSleepMs(*before);
    const std::optional<UsbwBlockedCall> after = UsbwBlockedIn(tids[0]);
    if (ms && after && after->text == before->text) return std::make_pair(*ms, before->text);
  }
  return std::nullopt;
}

// With libusb's hot-plug events and with the fallback that lists the bus (its period made ten
// minutes here): idle, the worker sleeps for a minute or more at a time, not in naps of a
// fraction of a second; and Stop still ends it at once.
TEST(UsbWatcher, IdleWorkerSleepsUntilAnEventOrStop) {
  if (!UsbwTaskFile(std::to_string(::gettid()), "syscall")) GTEST_SKIP() << "this kernel does not show blocked calls";
  for (const bool hotplug : {true, false}) {
    SCOPED_TRACE(hotplug ? "hot-plug events" : "listing the bus");
    UsbDeviceWatcher watcher(nullptr);
    watcher.m_bHotplugAllowed = hotplug;
    watcher.m_nPollMs = 10 * 60 * 1000;
    if (!watcher.Start()) GTEST_SKIP() << "libusb cannot be used here";
    if (hotplug && !watcher.UsesHotplug()) continue;  // libusb offers no hot-plug here: the other pass covers it
    const auto sleep = UsbwWorkerSleep();
    ASSERT_TRUE(sleep.has_value()) << "the worker was never found asleep";
    EXPECT_GE(sleep->first, 30'000) << "asleep in: " << sleep->second;
    watcher.Stop();
    EXPECT_TRUE(UsbwThreadsNamed("usb-watcher").empty());
  }
}

}  // namespace
