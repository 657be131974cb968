// One receive session of the file-transfer protocol: the receiver's side of a batch from the
// first ZRINIT to the closing ZFIN/"OO". Files are written under a hidden temporary name in
// the target's folder and take their final name and date only when the sender's end-of-file
// matches the announced size; a cancelled or broken transfer leaves no partial file under a
// final name (the partial one stays under its temporary name so that a resume can continue it).
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "commserver/zmodem/zframe.h"
#include "commserver/zmodem/zstream.h"

namespace zmodem {

// What the sender said of a file (the ZFILE subpacket).
struct IncomingFile {
  std::string name;           // as sent, unchecked
  int64_t size = -1;          // -1 when not given
  int64_t mtime = -1;         // seconds since 1970 UTC; -1 when not given
  uint32_t mode = 0;
  std::string serial;         // sender's serial number text
  int filesLeft = -1;         // files remaining including this one
  int64_t bytesLeft = -1;     // bytes remaining including this one
  bool extended = false;      // anything after the name was given
  uint8_t conversion = 0;     // ZF0 (ZCRESUM: the sender asks for a resume)
  uint8_t management = 0;     // ZF1
};

enum class FileDecision { kSkip = 0, kReceive = 1, kResume = 2 };

// Error codes of a session (also what the status query reports).
enum SessionError : int {
  kOk = 0,
  kErrTimeout = -1,        // the sender fell silent
  kErrRemoteCancel = -2,   // the sender cancelled
  kErrLinkLost = -3,       // the stream closed
  kErrFile = -4,           // a file could not be written, or its size did not match
  kErrProtocol = -5,       // too many errors in a row
  kErrAborted = -9997,     // the owner aborted (disconnect)
  kErrUserBreak = -9998,   // the user cancelled
};

class ReceiverEvents {
 public:
  virtual ~ReceiverEvents() = default;
  virtual void OnSync() {}
  // Decides what to do with a file and where it goes (an absolute path; the folder must exist).
  virtual FileDecision OnFile(const IncomingFile& file, std::filesystem::path* target) = 0;
  // Bytes of the current file so far (its position); false stops the transfer (user break).
  virtual bool OnProgress(int64_t position) { (void)position; return true; }
  virtual void OnRetry(int64_t position) { (void)position; }
  // The file is complete under its final name.
  virtual void OnFileDone(const std::filesystem::path& path, int64_t size) { (void)path; (void)size; }
  virtual void OnBatchEnd() {}
};

struct ReceiverOptions {
  int headerTimeoutMs = 10000;  // silence before a header is asked for again
  int retries = 20;             // errors in a row before the session gives up
  bool crc32 = true;            // offer CRC-32
  // No byte at all from the sender for this long ends the session (kErrTimeout) whatever
  // retries are left: a sender that died mid-file is given up in this time, not after every
  // header has been asked for again. The partial file stays for a resume.
  int stallMs = 30000;
};

// The temporary name a file is written under until it is complete.
std::filesystem::path PartialPathFor(const std::filesystem::path& target);

// Parses the ZFILE subpacket ("name\0size mtime mode serial files bytes"); false when there is
// no terminated name.
bool ParseFileInfo(const uint8_t* data, size_t n, IncomingFile* out);

class Receiver {
 public:
  // abort ends the session as kErrAborted, userBreak as kErrUserBreak; either may be null.
  Receiver(ZStream& stream, ReceiverEvents& events, const std::atomic<bool>* abort,
           const std::atomic<bool>* userBreak = nullptr, ReceiverOptions options = {});
  // Runs one batch; kOk after ZFIN, else a SessionError (the sender has been sent the cancel
  // sequence where that makes sense).
  int Run();
  // After kErrFile: the system's error number of the file that could not be written (a full
  // disk, a folder that takes no files), 0 when the system gave none (a size that did not match).
  int FileError() const { return fileError_; }
 private:
  class OutFile;
  int ReceiveFile(const IncomingFile& info);
  int ReceiveData(OutFile& out, int64_t& pos);
  bool Send(const std::vector<uint8_t>& bytes);
  void SendCancel();
  void SendZrinit();
  int Fail(int readResult);  // maps a read result to a SessionError, cancelling where due
  bool Stopping() const;
  // How long one read waits: the header time-out, or less when the stall limit is shorter.
  int WaitMs() const { return opt_.headerTimeoutMs < opt_.stallMs ? opt_.headerTimeoutMs : opt_.stallMs; }
  bool Stalled() const { return reader_.SilentMs() >= opt_.stallMs; }

  ZStream& stream_;
  ReceiverEvents& events_;
  const std::atomic<bool>* abort_;
  const std::atomic<bool>* externalBreak_;
  std::atomic<bool> userBreak_{false};
  int fileError_ = 0;
  ReceiverOptions opt_;
  ZFrameReader reader_;
  std::vector<uint8_t> packet_;
};

}  // namespace zmodem
