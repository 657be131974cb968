/*
 * Receives a batch of files over one or more ZMODEM sessions on a port and decides for each
 * offered file whether to take, resume or skip it. Receive clears the counters, waits for the
 * sender's "rz", starts a session and watches it from the calling thread. The session reports
 * through OnAction, which names files, counts them and renews the deadline. Both sides share the
 * counters, the cancel flags and the deadline, while a mutex guards the folder data. Receive
 * returns after the expected number of passes, a cancel, a stall or too slow a sender.
 */
#include "commserver/link/zmodem_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "commserver/link/port_frames.h"
#include "commserver/zmodem/port_stream.h"
#include "platform/text.h"

namespace norv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kBaseFileBits = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x100;
// Kept apart from the base bits because these do not stand for one file each; the caller gives the
// number of recordings separately.
constexpr uint32_t kRecordingBits = 0x40 | 0x80;
constexpr int kRecordingsPerPass = 10;
constexpr int32_t kOptionExtended = 0x20;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

bool StartsWithSr(const std::string& name) {
  return name.size() >= 2 && (name[0] == 'S' || name[0] == 's') && (name[1] == 'R' || name[1] == 'r');
}

// Days since 1970 of a calendar date, or -1 when the date is not one.
int64_t DayNumber(int year, int month, int day) {
  // The zero date of an undated file gives -1 and so sorts before dates from 1970 on. A day the
  // month lacks is not refused: timegm carries 30 February over into March.
  if (month < 1 || month > 12 || day < 1 || day > 31) return -1;
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  return static_cast<int64_t>(timegm(&tm)) / 86400;
}

}  // namespace

// One file per set bit. A mask of 0x143 has the base bits 0x100, 0x2 and 0x1 and gives 3; its 0x40
// is a recording bit and is left out.
int ZModemTransfer::BaseFilesOf(uint32_t mask) { return std::popcount(mask & kBaseFileBits); }

int ZModemTransfer::QueuePassesFor(int recordingFiles) {
  if (recordingFiles <= 0) return 1;
  // One pass for the base files plus the recordings in tens, rounded up: 25 recordings give (25 +
  // 9) / 10 = 3, so 4 passes, and 10 give 2.
  return 1 + (recordingFiles + kRecordingsPerPass - 1) / kRecordingsPerPass;
}

// "C:\data\REC1.edf" and "data/REC1.edf" both give "REC1.edf". A name ending in a separator gives
// an empty string, which callers must treat as a refusal.
std::string ZModemTransfer::SafeLeafName(const std::string& sent) {
  // The name comes from the other end of the line: only its last component is taken, in
  // either separator convention, and nothing that could leave the folder or hide in it.
  size_t cut = sent.find_last_of("/\\");
  std::string leaf = cut == std::string::npos ? sent : sent.substr(cut + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return std::string();
  for (unsigned char c : leaf)
    if (c < 0x20 || c == 0x7F) return std::string();
  return leaf;
}

// ---- the receive ----

HRESULT ZModemTransfer::Receive(CMySCom* port, const std::string& folder, uint32_t mask,
                                int recordingCount, zmodem::ActionCallback callback) {
  std::error_code ec;
  // Made absolute now, so a later change of the working directory cannot redirect files that
  // arrive during the transfer.
  const std::string where = folder.empty() ? folder : fs::absolute(folder, ec).string();
  {
    // OnFileName reads these under the same lock when the session calls back.
    std::lock_guard l(mu_);
    folder_ = where;
    currentFile_.clear();
    srecFolderMade_ = false;
  }
  bytesReceived_ = 0;
  lastReported_ = 0;
  cancelled_ = false;
  cancelError_ = 0;
  fileError_ = 0;
  passesDone_ = 0;
  baseFilesLeft_ = BaseFilesOf(mask);
  // The count matters only when the mask asks for recordings, and a negative one is taken as 0.
  recordingFilesLeft_ = (mask & kRecordingBits) ? std::max(recordingCount, 0) : 0;
  passesExpected_ = QueuePassesFor(recordingFilesLeft_);
  // Checked after the resets, so a receive that fails here does not leave the figures of an
  // earlier one behind.
  if (!port || !port->ComValid()) return kErrZModemFailed;
  port->RS_EnableUserBreak();  // a break of an earlier transfer is over
  const int p = port->GetPort();

  bool failed = false;
  bool started = false;
  while (!cancelled_ && !failed) {
    // Zero means that no session is running: either the passes are complete or the next one has to
    // be started.
    if (zmodem::ProtocolQuery(p, nullptr) == 0) {
      if (passesDone_ >= passesExpected_) break;
      // A session that ended because no byte came for the grace time: the sender is gone.
      zmodem::ProtocolRequest status(zmodem::ProtocolRequest::kStatus);
      // Looked at only once a session of this call has been started, or the status left by an
      // earlier transfer could fail this one.
      if (started && zmodem::ProtocolQuery(p, &status) == 0 && status.Error() == zmodem::kErrTimeout) {
        link_.PostLogMessage(u"ReceiveZModem: no byte arrived from the sender in time; the transfer is stopped.");
        failed = true;
        break;
      }
      if (!WaitForStart(port)) {
        link_.PostLogMessage(u"ReceiveZModem: the instrument did not start the transfer.");
        failed = true;
        break;
      }
      // Set before the session starts, or the check below could compare with a deadline from
      // before the wait for "rz".
      RenewDeadline(0);
      // A sender that stops sending for the grace time has stalled: the session ends then,
      // while the floor rate below bounds one that trickles.
      zmodem::ReceiverOptions options;
      options.stallMs = graceMs_;
      if (zmodem::ProtocolReceive(p, zmodem::kProtocolZmodem, where, callback, std::make_shared<zmodem::PortStream>(p),
                                  options) != 0) {
        failed = true;
        break;
      }
      started = true;
    }
    port->RS_Global_Yield(link_.notifyWindow());
    // Both conditions are needed: between sessions the deadline may well have passed, and that is
    // left to the next round rather than counted as a slow sender.
    if (PastDeadline() && zmodem::ProtocolQuery(p, nullptr) != 0) {
      link_.PostLogMessage(u"ReceiveZModem: the sender fell below the floor rate; the transfer is stopped.");
      zmodem::ProtocolAbort(p, 5000);
      failed = true;
      break;
    }
    if (passesDone_ >= passesExpected_) break;
    SleepMs(20);
  }
  // The last pass's thread is still finishing; let it end before the port is used again.
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (zmodem::ProtocolQuery(p, nullptr) != 0 && Clock::now() < deadline) SleepMs(10);
  SleepMs(1000);
  // A cancel outranks other failures, and the error stored with it separates the user's break from
  // one raised for another reason, such as a file that could not be written.
  if (cancelled_) return cancelError_ == zmodem::kErrUserBreak ? kErrZModemCancelled : kErrZModemFailed;
  return failed ? kErrZModemFailed : 0;
}

void ZModemTransfer::RenewDeadline(int64_t remainingBytes) {
  if (remainingBytes < 0) remainingBytes = 0;
  // Grace time plus the time the bytes take at the floor rate. With a grace of 30000 ms and a
  // floor of 100 bytes per second, 50000 bytes would allow 30 + 500 = 530 s.
  deadlineMs_ = NowMs() + graceMs_ + remainingBytes * 1000 / floorBytesPerSecond_;
}

bool ZModemTransfer::PastDeadline() const { return NowMs() > deadlineMs_.load(); }

bool ZModemTransfer::WaitForStart(CMySCom* port) {
  // The instrument announces the transfer with "rz". Each read waits a little for its byte
  // instead of spinning on the buffer count.
  auto deadline = Clock::now() + std::chrono::milliseconds(startWaitMs_);
  while (Clock::now() < deadline) {
    if (!port->ComValid()) return false;
    uint8_t b = 0;
    // In silence the notify window gets its turn and the deadline is checked again, so the wait
    // stays responsive.
    if (port->RS_RXInTime(&b, 50) != 1) {
      port->RS_Global_Yield(link_.notifyWindow());
      continue;
    }
    if (b != 'r') continue;
    // Once an "r" is in, its "z" may take up to a second. Anything else starts the search again.
    if (port->RS_RXInTime(&b, 1000) == 1 && b == 'z') return true;
  }
  return false;
}

// ---- the action callback ----

void ZModemTransfer::LogStep(CMySCom* port, const char* what, int data) {
  // Queried for the log line alone. Without a port the entry shows the request's initial values.
  zmodem::ProtocolRequest status(zmodem::ProtocolRequest::kStatus);
  if (port) zmodem::ProtocolQuery(port->GetPort(), &status);
  link_.PostLogMessage(platform::Format("(Action : %s): dwData = [%d], Filename = [%s], Error = [%d]", what,
                                        data, status.FileName().c_str(), status.Error()));
}

// The session acts on the return value: 0 stops it or skips the file, and for a file name 1 and 2
// choose between a whole and a resumed receive. The record may be null for actions that carry
// none.
int ZModemTransfer::OnAction(CMySCom* port, int action, int data, void* record) {
  auto* rec = static_cast<zmodem::FileRecord*>(record);
  const HWND wnd = link_.notifyWindow();
  int result = 1;
  switch (action) {
    case zmodem::kActTxing:
      link_.PostLogMessage(u"Action : TXing");
      break;
    case zmodem::kActRxing:
      LogStep(port, "RXing", data);
      if (wnd && data != 0) {
        const uint32_t position = static_cast<uint32_t>(data);
        // data is a position within the current file, so only the advance is added: reports of
        // 1024 and then 2048 add 1024 each. The unsigned reading keeps positions from 2 GiB on
        // positive.
        bytesReceived_ += int64_t{position} - int64_t{lastReported_.exchange(position)};
        if (SendMessage(wnd, WM_USER + 2, 0, bytesReceived_.load()) == 0) {
          // The break is only noted here; the check of RS_UserBreak at the end of this method
          // turns it into a return of 0.
          if (port) port->RS_UserBreakPressed();
          link_.PostLogMessage(u"(Action : RXing): Cancel pressed");
        }
      }
      // The file's date is set when it is complete (action 6): until then it lives under
      // its temporary name.
      break;
    case zmodem::kActUserBreak: {
      LogStep(port, "USER_BREAK", data);
      if (data == zmodem::kErrFile && port) {
        // A file that could not be written here: the system's reason goes up with the failure.
        zmodem::ProtocolRequest status(zmodem::ProtocolRequest::kStatus);
        if (zmodem::ProtocolQuery(port->GetPort(), &status) == 0) fileError_ = status.FileError();
      }
      zmodem::ProtocolRequest stop(zmodem::ProtocolRequest::kUserBreak);
      if (port) zmodem::ProtocolQuery(port->GetPort(), &stop);
      bytesReceived_ = 0;
      // Beyond the expected count, so Receive does not wait for another session even if it looks
      // before cancelled_ is set.
      passesDone_ = passesExpected_ + 1;
      // Stored before cancelled_, because Receive reads the reason as soon as it sees the flag.
      cancelError_ = data;
      cancelled_ = true;
      static const uint8_t kCancel[21] = {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 8,
                                          8,    8,    8,    8,    8,    8,    8,    8,    8,    0};
      int sent = 0;
      if (port) port->RS_TXPInTime(kCancel, sizeof kCancel, 50, &sent);
      break;
    }
    case zmodem::kActSyn:
      LogStep(port, "SYN", data);
      if (port) {
        // Changes the port's event mask for the transfer and hands the previous one to the link
        // through eventMask_.
        int previous = port->ComGetSetEventMask(1, 0xB0);
        if (eventMask_) *eventMask_ = static_cast<uint32_t>(previous);
      }
      break;
    case zmodem::kActRetry:
      LogStep(port, "RETRY", data);
      break;
    case zmodem::kActFileName:
      if (!rec) return 0;
      result = OnFileName(port, data, *rec);
      break;
    case zmodem::kActRxFin: {
      std::string name = rec ? rec->Name() : std::string();
      link_.PostLogMessage(platform::Format("(Action : RXFIN): File receive complete: File = [%s], Size = [%d]",
                                            name.c_str(), rec ? rec->Size() : data));
      // Base files are used up first, then recordings, and neither count drops below zero when
      // more files come than were announced.
      if (baseFilesLeft_ > 0) --baseFilesLeft_;
      else if (recordingFilesLeft_ > 0) --recordingFilesLeft_;
      link_.PostLogMessage(platform::Format("(Action : RXFIN): Files left: Base = [%d], SR = [%d]",
                                            baseFilesLeft_.load(), recordingFilesLeft_.load()));
      link_.PostLogMessage(platform::Format("(Action : RXFIN): Total bytes received = [%lld]",
                                            static_cast<long long>(bytesReceived_.load())));
      // A month of 0 means that the sender gave no date, so the file keeps the time it has.
      if (rec && rec->Protocol() == zmodem::kProtocolZmodem && rec->Month() != 0) SetFileTimes(*rec);
      RenewDeadline(0);  // the next file's header
      break;
    }
    case zmodem::kActTxFin:
      LogStep(port, "TXFIN", data);
      break;
    case zmodem::kActFileData:
      LogStep(port, "FILEDATA", data);
      if (rec) {
        bool exists = false;
        FillFromLocalFile(rec->Name(), *rec, &exists);
        if (rec->Protocol() == zmodem::kProtocolZmodem && rec->Extended())
          rec->SetOptions(rec->Options() | kOptionExtended);
      }
      break;
    case zmodem::kActBufferSize:
      LogStep(port, "BUFFERSIZE", data);
      break;
    case zmodem::kActQueueFin:
      LogStep(port, "QUEUEFIN", data);
      ++passesDone_;
      // Base files belong to the first pass. Any that did not come are written off here, or later
      // recordings would be counted as base files and kept out of the SRec folder.
      baseFilesLeft_ = 0;
      break;
    case zmodem::kActConnectInfo:
      link_.PostLogMessage(u"... in progress ...");
      if (port) port->RS_Global_Yield(wnd);
      // As with the progress message, a 0 from the window means cancel.
      if (wnd && SendMessage(wnd, WM_USER + 1, 0, 0) == 0) {
        if (port) port->RS_UserBreakPressed();
        link_.PostLogMessage(u"(Action : acCONNECT_INFO): Cancel pressed");
      }
      break;
    case 33: link_.PostLogMessage(u"Connected !"); break;
    case 34: link_.PostLogMessage(u"Connect failed !"); break;
    case 35: link_.PostLogMessage(u"... initializing modem ..."); break;
    case 36: link_.PostLogMessage(u"... dialing ..."); break;
    case 37: link_.PostLogMessage(u"... connecting ..."); break;
    case 38: link_.PostLogMessage(u"... TAPI ringing ..."); break;
    default: {
      zmodem::ProtocolRequest status(zmodem::ProtocolRequest::kStatus);
      if (port) zmodem::ProtocolQuery(port->GetPort(), &status);
      link_.PostLogMessage(platform::Format("(Action : %1d): dwData = [%d], Filename = [%s], Error = [%d]", action,
                                            data, status.FileName().c_str(), status.Error()));
      break;
    }
  }
  if (action == zmodem::kActUserBreak) return 0;
  // A pending break overrides the result, so a file just accepted is stopped as well.
  if (port && port->RS_UserBreak()) return 0;
  return result;
}

int ZModemTransfer::OnFileName(CMySCom* port, int data, zmodem::FileRecord& rec) {
  zmodem::ProtocolRequest status(zmodem::ProtocolRequest::kStatus);
  if (port) zmodem::ProtocolQuery(port->GetPort(), &status);
  link_.PostLogMessage(platform::Format("(Action : FileName): dwData = [%d], QueFile = [%s], QueErr = [%d]", data,
                                        status.FileName().c_str(), status.Error()));
  // What the sender said of the file, before the record is filled from a local one.
  const std::string sent = rec.Name();
  const bool extended = rec.Extended();
  const int64_t incomingDay = DayNumber(rec.Year(), rec.Month(), rec.Day());
  const int32_t incomingSize = rec.Size();
  const int32_t filesExpected = rec.FilesExpected();
  const int64_t bytesExpected = rec.BytesExpected();
  const std::string serial = rec.Serial();

  std::string folder;
  {
    std::lock_guard l(mu_);
    currentFile_ = sent;
    folder = folder_;
  }
  link_.PostLogMessage(platform::Format("(Action : FileName) Filename received: [%s]", sent.c_str()));
  std::string leaf = SafeLeafName(sent);
  // The name part without its extension is what the file is saved under.
  size_t dot = leaf.rfind('.');
  // "SR0012.DAT" is saved as "SR0012" and "a.b.c" as "a.b". A name whose only dot comes first,
  // such as ".cfg", is kept whole.
  std::string stem = dot == std::string::npos || dot == 0 ? leaf : leaf.substr(0, dot);
  // Cutting the extension can create a bad name that SafeLeafName could not see: "..." passes
  // there but becomes ".." here.
  if (stem.empty() || stem == "." || stem == "..") {
    link_.PostLogMessage(platform::Format("(Action : FileName) Refused file name: [%s]", sent.c_str()));
    // Each way out of this method clears the position, so the next file's progress is counted from
    // zero.
    lastReported_ = 0;
    return 0;
  }

  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  // Recordings go to a subfolder only in a transfer of several passes, once the base files are
  // done and if the name starts with "SR" in either case.
  if (passesExpected_ > 1 && baseFilesLeft_ == 0 && recordingFilesLeft_ > 0 && StartsWithSr(leaf)) {
    std::string sub = path + "SRec";
    bool made;
    {
      std::lock_guard l(mu_);
      // Created at most once per Receive; further recordings reuse the result.
      if (!srecFolderMade_) {
        std::error_code ec;
        fs::create_directory(sub, ec);
        // An existing folder, a new one or any trouble other than a missing path counts.
        srecFolderMade_ = !ec || ec != std::errc::no_such_file_or_directory;
      }
      made = srecFolderMade_;
    }
    std::error_code ec;
    // If the folder is not there after all, the recording is saved beside the base files instead
    // of being lost.
    if (made && fs::is_directory(sub, ec)) path = sub + '/';
  }
  path += stem;
  link_.PostLogMessage(platform::Format("(Action : FileName) Saving file: [%s]", path.c_str()));
  if (!rec.SetName(path)) {
    lastReported_ = 0;
    return 0;
  }

  // 1 takes the whole file, 2 resumes it and 0 skips it. With a local copy of 4000 bytes that is
  // not older by day, an incoming size of 10000 resumes, 4000 skips and 3000 takes it all.
  int decision = 1;
  if (rec.Protocol() == zmodem::kProtocolZmodem) {
    bool exists = false;
    // This overwrites the record's size and date with those of the local file, which is why the
    // sender's values were copied at the top.
    FillFromLocalFile(path, rec, &exists);
    if (exists && rec.Size() > 0) {
      int64_t localDay = DayNumber(rec.Year(), rec.Month(), rec.Day());
      if (localDay < incomingDay) decision = 1;
      else if (rec.Size() == incomingSize) decision = 0;
      else if (rec.Size() < incomingSize) decision = 2;
      else decision = 1;
    }
    if (extended) rec.SetOptions(rec.Options() | kOptionExtended);
    // The bit set just above makes the options non-zero, so a file with an extended record is
    // received whole whatever the local copy looks like.
    if (rec.Options() != 0) decision = 1;
  }
  if (extended) {
    if (!serial.empty()) link_.PostLogMessage(platform::Format("(Action : FileName) Sender SN: [%s]", serial.c_str()));
    if (filesExpected > 0) link_.PostLogMessage(platform::Format("(Action : FileName) Files expected: [%d]", filesExpected));
    if (bytesExpected > 0)
      link_.PostLogMessage(platform::Format("(Action : FileName) Bytes expected: [%d]", static_cast<int>(bytesExpected)));
  }
  lastReported_ = 0;
  link_.PostLogMessage(platform::Format("(Action : FileName): nRVal = [%d]", decision));
  // A resumed file needs only what is missing of it; a skipped one nothing.
  const int64_t have = decision == 2 ? rec.Size() : 0;
  // A 10000-byte file resumed at 4000 gets time for 6000 bytes. A skipped one gets just the grace
  // time for the next header.
  RenewDeadline(decision == 0 ? 0 : int64_t(incomingSize) - have);
  return decision;
}

void ZModemTransfer::FillFromLocalFile(const std::string& path, zmodem::FileRecord& rec, bool* exists) {
  struct stat st {};
  *exists = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // A missing file and anything that is not a regular file, such as a folder, both come out as
  // size 0 with no date.
  if (!*exists) {
    rec.SetSize(0);
    rec.SetDate(0, 0, 0, 0, 0, 0);
    return;
  }
  // The record holds a 32-bit size, so a larger file is reported as the maximum instead of
  // wrapping to a negative number.
  rec.SetSize(st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size));
  struct tm tm {};
  time_t t = st.st_mtime;
  // UTC, to match the timegm in DayNumber; local time could shift the day near midnight.
  gmtime_r(&t, &tm);
  // The date of the last write; the time of day is not compared.
  rec.SetDate(static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint16_t>(tm.tm_mon + 1),
              static_cast<uint16_t>(tm.tm_mday), 0, 0, 0);
}

void ZModemTransfer::SetFileTimes(const zmodem::FileRecord& rec) {
  const int year = rec.Year(), month = rec.Month(), day = rec.Day();
  // Unlike DayNumber, this also bounds the year, so a nonsense date leaves the file's time alone.
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1969 || year > 2038) return;
  // The date travels in two-second steps; a file whose time already lies within that step
  // (the receive set the sender's exact time) keeps it.
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = rec.Hour();
  tm.tm_min = rec.Minute();
  // Rounded down to the even second: 37 becomes 36.
  tm.tm_sec = rec.Second() / 2 * 2;
  time_t t = timegm(&tm);
  std::string path = rec.Name();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  // In that example a stored time ending in 36 or 37 is kept, and 38 is replaced.
  if (st.st_mtime >= t && st.st_mtime < t + 2) return;
  // The same time is set for last access and last write. A failure is not reported, since the file
  // itself is already complete.
  timespec times[2] = {{t, 0}, {t, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace norv
