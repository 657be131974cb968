// What every transport module shares: the per-port state (0 to 255), the receive buffer
// filled by one monitor thread per open port, events, user break, time, check values and
// the string helpers. A module supplies how a port opens (a `Module`) and the entries that
// are its own; everything else answers from here.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channel.h"
#include "quenlink/ql_module.h"

namespace qlmod {

using Clock = std::chrono::steady_clock;

// One monitor thread per open port. It owns a share of the channel, so a port closed from
// inside an event procedure stays valid until the procedure returns.
struct Session {
  std::shared_ptr<Channel> channel;
  std::atomic<bool> stop{false};
  std::thread monitor;
};

struct Trigger {
  std::string text;
  int id = 0;
  bool signaled = false;
};

struct PortState {
  std::mutex lock;                 // guards everything below
  std::condition_variable arrived; // received data, or the line changed
  std::recursive_mutex userLock;   // ComEnterCritPortSec / ComLeaveCritPortSec
  std::mutex txLock;               // keeps one packet's bytes together

  std::shared_ptr<Session> session;
  std::deque<uint8_t> rx;
  size_t rxLimit = 8192;
  size_t txLimit = 8192;
  QlPortState line{9600, 8, 1, 'N', 0, QL_FLOW_NONE, 1, 1};
  QlPortState saved{9600, 8, 1, 'N', 0, QL_FLOW_NONE, 1, 1};
  QlPortState defaults{9600, 8, 1, 'N', 0, QL_FLOW_NONE, 1, 1};
  uint8_t defaultConfig = 0;
  uint8_t transportType = 0;
  int lastError = 0;
  int openerPid = 0;
  uint32_t eventMask = 0;
  uint32_t pendingEvents = 0;
  QlPortProcs procs{};
  int lastModem = 0;   // modem-status bits at the last look, for the delta bits
  int deltaModem = 0;  // delta bits not yet reported
  int lineErrors = 0;
  bool breakSeen = false;
  bool textCarrier = false;  // a modem answered CONNECT and has not hung up since
  int connectState = QL_CONNECT_IDLE;
  bool flagCharSet = false;
  std::vector<uint8_t> flagChars;
  bool swapOn = false;
  uint8_t swapFrom = 0, swapTo = 0;
  int xonChar = 0x11, xoffChar = 0x13;
  int xonLimit = 0, xoffLimit = 0;
  int ringGuardMs = 0;
  int priority = 0;
  uint16_t eventThreadState = 1;
  std::vector<Trigger> triggers;
  std::string tail;  // last received bytes, for triggers spanning two reads
  bool zmodemTrigger = false, kermitTrigger = false, exmodemTrigger = false;
};

class Module {
 public:
  virtual ~Module() = default;
  virtual uint16_t Version() const = 0;
  // Opens the port as configured (ComInit); null with `error` (errno) on failure.
  virtual std::shared_ptr<Channel> OpenConfigured(int port, PortState& state, int* error) = 0;
  // Takes over an open descriptor (ComInithCom).
  virtual std::shared_ptr<Channel> Adopt(int port, PortState& state, intptr_t handle, int* error) = 0;
  // Opens a named device (ComOpen); null when the module opens no devices by name.
  virtual std::shared_ptr<Channel> OpenDevice(int port, PortState& state, const char* device, int* error) {
    (void)port; (void)state; (void)device; *error = 95; return nullptr;
  }
  virtual uint8_t GetSetConfig(int port, PortState& state, ComConfigRecord* record, int64_t extra) = 0;
  virtual bool PortPresent(int port) = 0;
  // Entries of the module's own, by ordinal; null for the common ones.
  virtual void* OwnEntry(unsigned ordinal) { (void)ordinal; return nullptr; }
};

// The module of this shared object (each module defines it).
Module& ThisModule();
// The common entry of an ordinal, or null.
void* CommonEntry(unsigned ordinal);
// What the module's QlEntry answers: its own entry of an ordinal, else the common one, else null.
void* ModuleEntry(unsigned ordinal);

// ---- Shared helpers for the modules' own entries --------------------------------------
PortState& Port(int port);
std::shared_ptr<Channel> ChannelOf(PortState& s);  // caller holds s.lock
bool IsOpen(int port);
// Moves what the system holds for the port into its buffer. Caller holds s.lock.
void PullLocked(PortState& s, Channel& ch);
// Installs an opened channel on the port and starts its monitor thread.
void Attach(int port, PortState& s, std::shared_ptr<Channel> channel);
// Closes the port (joins its monitor unless called from it).
bool Detach(int port);

// Writes all bytes within the time-out (-1: no limit). Answers the count written, -1 when
// the port is not open.
int WriteAll(int port, const void* data, int length, int timeoutMs);
// Receives into buffer: answers when full, at the time-out, or after `gapMs` of quiet
// following data. -1 when the port is not open.
int ReceiveFor(int port, void* buffer, int size, int timeoutMs, int gapMs);
// Waits for a text in the received data (used by the modem calls). 1 found, 0 time-out,
// -1 user break or lost port. `seen` gets what was consumed, up to and with the text.
int WaitForAny(int port, const std::vector<std::string>& texts, int timeoutMs, std::string* seen, int* which,
               bool ignoreCase, QlActionProc progress = nullptr);

bool UserBreakRaised();

}  // namespace qlmod
