// The instrument's network module on 127.0.0.1: a TCP server that reads the host's command
// frames (int32 code first), answers with an int32 status and, for most commands, an int32
// length and a body, and hands instrument requests (commands 4, 18, 20, 27) to the model.
// From module firmware 2.2049 on, command 37 switches the connection to TLS (server side,
// with a certificate made at start) and command 35 carries the scrambled password frame.
// File downloads (9), uploads (12, 30), ROM programming (14) and daemon commands (31) follow
// the module's chunk protocol.
//
// Misbehaviour on request: InjectFault() for the next replies (drop without close_notify,
// stall, wrong or huge length word, garbage, close half-way through a reply), a download that
// breaks after some bytes, a wrong upload acknowledgement, a final answer that never comes.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/sim/instrument_model.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace sim {

// A self-signed certificate and its key (EC P-256), made with the OpenSSL API.
struct TestCertificate {
  std::string certPem;
  std::string keyPem;
  // Writes cert.pem and key.pem into dir; false when that fails.
  bool WriteTo(const std::string& dir) const;
};
// Made once per process (the first call) and kept.
const TestCertificate& SharedTestCertificate();

enum class NetFault {
  kNone,
  kDrop,          // close the connection (no close_notify) instead of answering
  kStall,         // no answer at all
  kWrongLength,   // the length word announces 8 bytes more than follow
  kHugeLength,    // status 0, length 0x7FFFFFF0, nothing else
  kNegativeLength,// status 0, length -5
  kGarbage,       // 16 random bytes in place of the answer
  kDropMidReply,  // half of the answer, then close
};

// The module's answer to one chosen request, in place of the instrument's: what a module that
// lost or mangled the instrument's answer sends.
enum class NetAnswer {
  kEmpty,             // status 0 and length 0
  kCut,               // status 0 and only the first `amount` bytes of the body (length says so)
  kGrown,             // status 0 and `amount` zero bytes after the body (length says so)
  kStatus,            // the status `amount` (a module error) and nothing else
  kCloseAfterStatus,  // status 0, then the connection closes
};

class NetFrontend {
 public:
  struct Options {
    std::string moduleVersion = "2.2099";  // the text of command 19
    std::string password;                  // the login's password (TLS modules)
    int32_t loginValue = 0x5A17C3E1;       // what command 36 answers
    int port = 0;                          // the port to listen on; 0: a free one
    // Below 0: none. Else the first download sends this many bytes of its file (all of it when
    // it has fewer) and the module then falls silent for good, as one whose process stopped: every connection stays open,
    // new ones are taken in by the system and none gets another byte.
    int64_t stallAfter = -1;
    // Below 0: none. Else downloads send this many file bytes (over every download) and the
    // module is then gone, as one whose power failed: the connection is reset and no new one
    // is taken.
    int64_t goneAfter = -1;
  };

  NetFrontend(InstrumentModel& model, Options options);
  ~NetFrontend();
  NetFrontend(const NetFrontend&) = delete;
  NetFrontend& operator=(const NetFrontend&) = delete;

  // Listens on 127.0.0.1 (the chosen port, or a free one) and serves one connection at a time.
  bool Start();
  void Stop();
  int port() const { return port_; }
  static constexpr uint32_t kLoopback = 0x7F000001;

  void InjectFault(NetFault fault, int count = 1);
  // The next download closes the connection (no close_notify) after this many file bytes.
  void BreakNextDownloadAfter(size_t bytes);
  // True once the module fell silent (Options::stallAfter).
  bool silent() const { return silent_.load(); }
  // True once the module went away (Options::goneAfter).
  bool gone() const { return gone_.load(); }
  // Downloads that start past 0 (resumed passes) announce this total in place of the real one.
  void SetResumedTotal(int32_t total);
  // Uploads: acknowledge chunk `chunk` with `value` in place of its number.
  void SetWrongAck(int chunk, int32_t value);
  // Uploads, ROM programming and daemon commands: no final answer (the module "restarts").
  void SetNoFinalAnswer(bool on);
  // The 16-bit progress words of ROM programming (0xFF02 ends them).
  void SetApplyWords(std::vector<uint16_t> words);
  void SetFinalAnswer(int32_t value);
  // ROM programming asks this with the name and the uploaded file (null: none of that name):
  // it sets the progress words and the final answer (firmware_upgrade.h).
  using RomApplier = std::function<void(const std::string& name, const Bytes* file, std::vector<uint16_t>* words,
                                        int32_t* final)>;
  void SetRomApplier(RomApplier applier);
  // The next `count` instrument requests that begin with `prefix` (carried by commands 18, 20,
  // 27, or by 4 with the reads of command 5 that fetch its answer) are answered `kind`; with
  // an empty prefix the next downloads (command 9) are, their total and file bytes standing
  // for the length and body.
  void SetAnswer(Bytes prefix, NetAnswer kind, int32_t amount = 0, int count = 1);
  // The file the next downloads deliver (else the model's selected file).
  void SetDownloadData(Bytes data);

  // ---- what happened ----
  std::vector<int32_t> commands() const;       // codes in order, over all connections
  std::vector<Bytes> rawFrames(int32_t code) const;  // whole frames of one command
  std::map<std::string, Bytes> uploads() const;      // name -> content of complete uploads
  std::vector<uint32_t> daemonChecks() const;        // check values of daemon uploads
  std::vector<int32_t> downloadStarts() const;       // start offsets of download frames
  std::vector<std::string> texts() const;            // texts of commands 13, 14, 31, 32
  int connections() const { return connections_.load(); }
  // Bytes of the module protocol each way (host to module, module to host), over all
  // connections; under TLS the bytes before encryption.
  uint64_t bytesFromHost() const { return fromHost_.load(); }
  uint64_t bytesToHost() const { return toHost_.load(); }
  int goodLogins() const { return goodLogins_.load(); }
  int badLogins() const { return badLogins_.load(); }
  std::string lastTlsVersion() const;
  void ClearLog();

 private:
  struct Conn;
  void Run();
  void Serve(int fd);
  bool HandleFrame(Conn& c);
  bool Reply(Conn& c, const Bytes& bytes, bool* faulted = nullptr);  // applies the pending fault
  bool ReplyStatus(Conn& c, int32_t status);
  bool ReplyBody(Conn& c, int32_t status, const Bytes& body);
  bool Download(Conn& c, const Bytes& frame);
  // Options::stallAfter: no further byte, until the module is stopped.
  void FallSilent();
  bool Upload(Conn& c, const Bytes& frame, bool daemon);
  bool FinalAnswer(Conn& c);
  int ChunkSize() const;
  NetFault TakeFault();
  // The chosen answer for this request (or download, with an empty request), if any.
  std::optional<std::pair<NetAnswer, int32_t>> TakeAnswer(const uint8_t* request, size_t n, bool download);
  // Command 5 answered as `answer` says (the instrument's answer waits in c.pending).
  bool ReadAnswer(Conn& c, size_t asked, std::pair<NetAnswer, int32_t> answer);

  InstrumentModel& model_;
  Options options_;
  SSL_CTX* ctx_ = nullptr;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<int> current_{-1};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::atomic<bool> gone_{false};
  std::atomic<int> connections_{0}, goodLogins_{0}, badLogins_{0};
  std::atomic<uint64_t> fromHost_{0}, toHost_{0};

  mutable std::mutex mu_;
  NetFault fault_ = NetFault::kNone;
  int faultCount_ = 0;
  size_t breakAfter_ = SIZE_MAX;
  bool stallTaken_ = false;
  int64_t goneSent_ = 0;  // file bytes sent towards Options::goneAfter (serving thread)
  int32_t resumedTotal_ = -1;
  int wrongAckChunk_ = -1;
  int32_t wrongAckValue_ = 0;
  bool noFinal_ = false;
  int32_t finalAnswer_ = 0;
  std::vector<uint16_t> applyWords_{0x3201, 0x6402, 0xFF02};
  Bytes answerPrefix_;
  NetAnswer answerKind_ = NetAnswer::kEmpty;
  int32_t answerAmount_ = 0;
  int answerCount_ = 0;
  Bytes downloadData_;
  bool haveDownloadData_ = false;
  std::vector<int32_t> commands_;
  std::vector<std::pair<int32_t, Bytes>> frames_;
  std::map<std::string, Bytes> uploads_;
  RomApplier romApplier_;
  std::vector<uint32_t> daemonChecks_;
  std::vector<int32_t> downloadStarts_;
  std::vector<std::string> texts_;
  std::string tlsVersion_;
  uint32_t rng_ = 0x2468ACE1;
};

}  // namespace sim
