// The instrument's GPRS modem calling the PC back over TCP (loopback in tests): it connects
// to the address the wake-up text named, sends its greeting, checks the password answer
// (unframed text, "Q47...:<password>") and replies "Ready", then serves host frames (int32
// length and payload, sent in pieces without carriage returns) with the model's answers.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tools/sim/instrument_model.h"

namespace sim {

// The calling side of a TCP connection to 127.0.0.1:tcpPort, tried every 20 ms until the PC
// takes it (it listens only once its wake-up went out), `stop` (when given) is set or retryMs
// have passed: the socket, or -1.
int ConnectLoopback(int tcpPort, int retryMs, const std::atomic<bool>* stop = nullptr);

class CallbackFrontend {
 public:
  struct Options {
    bool sendGreeting = true;   // false: connect and stay silent
    bool answerReady = true;    // false: say nothing after the password
    // Runs when the host says "send now" (request 178) with the call's socket, on the
    // service thread: tests start `sz` on it.
    std::function<void(int fd)> zmodemSender;
  };

  CallbackFrontend(InstrumentModel& model, Options options) : model_(model), options_(options) {}
  ~CallbackFrontend() { Stop(); }
  CallbackFrontend(const CallbackFrontend&) = delete;
  CallbackFrontend& operator=(const CallbackFrontend&) = delete;

  // Keeps trying to reach 127.0.0.1:tcpPort (the PC listens only after its wake-up went out)
  // for up to retryMs, then serves the call on a thread of its own.
  void CallBack(int tcpPort, int retryMs = 30000);
  void Stop();
  // Ends the call now (the PC sees the line drop).
  void HangUp();

  // The call has ended (the PC hung up, the line was dropped, or nobody answered in time).
  bool finished() const { return finished_.load(); }
  bool connected() const { return connected_.load(); }
  bool handshakeDone() const { return handshakeDone_.load(); }
  // The password answer as received.
  std::string answerText() const;

 private:
  void Run(int tcpPort, int retryMs);
  bool WriteAll(const uint8_t* p, size_t n);
  void OnFrame(const Bytes& payload);

  InstrumentModel& model_;
  Options options_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> handshakeDone_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> fd_{-1};
  mutable std::mutex mu_;
  std::string answer_;
};

}  // namespace sim
