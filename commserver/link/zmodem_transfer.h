// The file receive that the serial and wireless links share: wait for the instrument's "rz",
// hand the link's port to the file-transfer layer, and answer its action callback (file
// names and where they go, the "SRec" subfolder for recordings, whether an existing file is
// received again, file times, progress and cancel through the link's notify window).
//
// Each link owns one ZModemTransfer and forwards its file-transfer callback to OnAction; the
// callback reaches the link through the link's current-link pointer.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "commserver/link/base_comm.h"
#include "commserver/link/port_class_layer.h"
#include "commserver/zmodem/protocol.h"

namespace norv {

constexpr HRESULT kErrZModemFailed = static_cast<HRESULT>(0x8003500E);
constexpr HRESULT kErrZModemCancelled = static_cast<HRESULT>(0x80035019);

class ZModemTransfer {
 public:
  // eventMask: the link's event mask, replaced when the transfer synchronises.
  ZModemTransfer(CBaseComm& link, uint32_t* eventMask) : link_(link), eventMask_(eventMask) {}

  // Receives the files the instrument was asked for into folder: base files are the set
  // bits among 0x1..0x20 and 0x100 of mask; with 0x40 or 0x80 set, recordingCount
  // recordings follow in passes of up to ten. 0 on success, kErrZModemFailed when the
  // instrument does not start within the start wait or a transfer fails, kErrZModemCancelled
  // when the user cancelled.
  HRESULT Receive(CMySCom* port, const std::string& folder, uint32_t mask, int recordingCount,
                  zmodem::ActionCallback callback);

  // The action callback's work (see zmodem/protocol.h for the action codes).
  int OnAction(CMySCom* port, int action, int data, void* record);

  // How long the instrument's "rz" is waited for (60 s; tests shorten it).
  void SetStartWaitMs(int ms) { startWaitMs_ = ms; }
  // A running transfer must keep up a floor rate: each file gets the grace time plus its
  // remaining bytes at that rate, and the time between files is the grace time. A sender that
  // stalls or trickles is aborted when its time is up (its partial file stays for a resume),
  // however patiently the protocol itself would retry; a sender from which no byte at all
  // arrives for the grace time has stalled and ends the transfer too, whatever time the floor
  // rate still leaves it. 30 s and 100 bytes/s (below what a 1,200-baud line carries); tests
  // shorten them.
  void SetDeadline(int graceMs, int floorBytesPerSecond) {
    graceMs_ = graceMs;
    floorBytesPerSecond_ = floorBytesPerSecond > 0 ? floorBytesPerSecond : 1;
  }

  int64_t bytesReceived() const { return bytesReceived_.load(); }
  int baseFilesLeft() const { return baseFilesLeft_.load(); }
  int recordingFilesLeft() const { return recordingFilesLeft_.load(); }
  int queuePassesExpected() const { return passesExpected_.load(); }
  int queuePassesDone() const { return passesDone_.load(); }
  bool cancelled() const { return cancelled_.load(); }
  int cancelError() const { return cancelError_.load(); }
  // After a transfer that failed because a file could not be written here: the system's error
  // number (a full disk, a folder that takes no files); 0 otherwise.
  int fileError() const { return fileError_.load(); }

  // Counts of a mask (also what Receive sets up).
  static int BaseFilesOf(uint32_t mask);
  static int QueuePassesFor(int recordingFiles);

  // The file name the sender gave, reduced to its last component; empty when it is not a
  // name to be written (empty, "." or "..", control characters).
  static std::string SafeLeafName(const std::string& sent);

 private:
  bool WaitForStart(CMySCom* port);
  int OnFileName(CMySCom* port, int data, zmodem::FileRecord& rec);
  void FillFromLocalFile(const std::string& path, zmodem::FileRecord& rec, bool* exists);
  void SetFileTimes(const zmodem::FileRecord& rec);
  void LogStep(CMySCom* port, const char* what, int data);
  // The transfer's time from now: the grace time and remainingBytes at the floor rate.
  void RenewDeadline(int64_t remainingBytes);
  bool PastDeadline() const;

  CBaseComm& link_;
  uint32_t* eventMask_;
  int startWaitMs_ = 60000;
  int graceMs_ = 30000;
  int floorBytesPerSecond_ = 100;
  std::atomic<int64_t> deadlineMs_{0};  // steady clock, ms

  std::mutex mu_;  // folder, current name, "SRec" flag
  std::string folder_;
  std::string currentFile_;
  bool srecFolderMade_ = false;
  // A file's position comes as its 32-bit word (up to 4 GiB - 1); the total counts on past it.
  std::atomic<int64_t> bytesReceived_{0};
  std::atomic<uint32_t> lastReported_{0};
  std::atomic<bool> cancelled_{false};
  std::atomic<int> baseFilesLeft_{0};
  std::atomic<int> recordingFilesLeft_{0};
  std::atomic<int> passesExpected_{0};
  std::atomic<int> passesDone_{0};
  std::atomic<int> cancelError_{0};
  std::atomic<int> fileError_{0};
};

}  // namespace norv
