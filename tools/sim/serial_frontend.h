// The instrument's serial line on a pseudo-terminal. The host opens slavePath() as its COM
// port; this side owns the master and speaks the instrument's serial protocol:
//  - optional Hayes modem in front ("AT..." lines answered "OK", "ATD..." answered
//    "CONNECT 9600"; in digits after ATV0 or ATEV), as a modem on the line would;
//  - on a dialled line the greeting (e.g. "CONNECT 9600:Q47 V2.1:"), then the host's password
//    answer (a frame) checked against the model's password, answered "Ready" or refused;
//  - frames from the host: int32 length and payload, cut into pieces of at most 1,024 bytes,
//    each followed by a carriage return; every frame is one request to the model, whose answer
//    goes back unframed (int32 length word and body, as the instrument sends it).
// An answer that drops the line closes the master (the host reads EIO); behind the modem it is
// the carrier lost: "NO CARRIER", and the modem back in command mode on the open line.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tools/sim/instrument_model.h"

namespace sim {

class SerialFrontend {
 public:
  struct Options {
    bool hayesModem = false;  // answer AT commands before the instrument speaks
    bool dialled = false;     // greeting and password handshake before frames
    // The modem's answer to a dial: "CONNECT 9600" connects; anything else ("BUSY",
    // "NO CARRIER") leaves the modem idle; empty: the modem never answers the dial.
    std::string dialAnswer = "CONNECT 9600";
    // Runs when the host says "send now" (request 178) with the line's descriptor, on the
    // service thread (nothing else reads the line meanwhile): tests start `sz` on it.
    std::function<void(int fd)> zmodemSender;
  };

  SerialFrontend(InstrumentModel& model, Options options);
  ~SerialFrontend();
  SerialFrontend(const SerialFrontend&) = delete;
  SerialFrontend& operator=(const SerialFrontend&) = delete;

  // Opens the pseudo-terminal and starts serving; false when no pty can be had.
  bool Start();
  void Stop();
  const std::string& slavePath() const { return slave_; }

  // Drops the line now (the master side closes; the host sees a hang-up).
  void HangUp();
  // Writes raw bytes to the host (tests that script the line themselves).
  void Send(const Bytes& bytes);

  bool handshakeDone() const { return handshakeDone_.load(); }
  int passwordAttempts() const { return passwordAttempts_.load(); }
  // The payload of the host's last password frame.
  std::string lastPasswordAnswer() const;
  // Bytes the line carried each way (host to instrument, instrument to host).
  uint64_t bytesFromHost() const { return fromHost_.load(); }
  uint64_t bytesToHost() const { return toHost_.load(); }
  // AT commands received, "\n"-separated.
  std::string modemLog() const;

 private:
  enum class State { kModem, kGreeting, kPassword, kFrames };
  void Run();
  void OnBytes(const uint8_t* p, size_t n);
  void OnModemLine(const std::string& line);
  void SendModemAnswer(const std::string& words);
  void OnFrame(const Bytes& payload);
  void WriteAll(const uint8_t* p, size_t n);
  void SendGreeting();
  bool SkipAbort(uint8_t b);
  // Counts the host's opens and closes of the line; its last close drops DTR.
  void OnLineEvents();
  void OnHostClosed();

  InstrumentModel& model_;
  Options options_;
  int master_ = -1;
  int slaveKeep_ = -1;  // kept open so that the pty survives the host closing its side
  // Opens and closes of slavePath() by others (the host), watched as a serial driver sees its
  // port's openers: the last close drops DTR.
  int lineWatch_ = -1;
  int hostOpens_ = 0;
  std::string slave_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> handshakeDone_{false};
  std::atomic<int> passwordAttempts_{0};
  std::atomic<uint64_t> fromHost_{0}, toHost_{0};
  std::mutex writeMu_;
  mutable std::mutex logMu_;
  std::string modemLog_;
  std::string lastPassword_;

  // Parser state (service thread only).
  State state_ = State::kFrames;
  bool verbal_ = true;  // the modem's answers in words (V1) or digits (V0)
  std::string line_;
  Bytes frame_;
  size_t frameLen_ = 0;  // 0 until the length word is in
  size_t piece_ = 0;
  bool expectCr_ = false;
  // After a ZMODEM send: the host's abort of a cancelled transfer (CAN CAN ... BS ... NUL) may
  // still come; it is dropped where a frame would start instead of being read as one.
  bool afterZmodem_ = false;
  bool heldCan_ = false;   // one CAN seen at a frame start: a second one makes it the abort
  bool inAbort_ = false;
};

}  // namespace sim
