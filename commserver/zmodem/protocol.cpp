/*
 * Runs each receive on a thread of its own and keeps a table from port number to the shared state
 * of that port's transfer. ProtocolReceive enters a Transfer in the table and starts RunTransfer,
 * where a Receiver drives the stream and CallbackEvents turns its events into callback calls on
 * that thread. Other threads reach the transfer through atomic flags, and through a mutex for the
 * current file name. A finished transfer stays in the table, so its error can still be queried,
 * until a later receive or abort on the port joins its thread.
 */
#include "commserver/zmodem/protocol.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "commserver/zmodem/port_stream.h"

namespace zmodem {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Reports progress at most this often (bytes), besides the start and end of each file.
constexpr int64_t kProgressStep = 32 * 1024;

struct Transfer {
  int port = 0;
  std::string folder;
  ActionCallback callback = nullptr;
  std::shared_ptr<ZStream> stream;
  ReceiverOptions options;
  // Both this and userBreak stop the receiver at its next check; they differ in the error
  // reported, and the user break wins when both are set.
  std::atomic<bool> abort{false};
  std::atomic<bool> userBreak{false};
  std::atomic<bool> running{true};
  std::atomic<int> error{0};
  std::atomic<int> fileError{0};  // the system's reason of a file that could not be written
  std::mutex nameMutex;
  std::string currentName;
  std::thread thread;
  std::mutex doneMutex;
  std::condition_variable done;

  ~Transfer() {
    // A finished transfer still left in the table (at exit): its thread has ended or is
    // about to; never join from the thread itself.
    if (thread.joinable()) {
      if (thread.get_id() == std::this_thread::get_id()) thread.detach();
      else thread.join();
    }
  }
};

// Guards the table only. It is not held during a join or a callback, because a callback may call
// ProtocolQuery, which locks it.
std::mutex g_mutex;
std::map<int, std::shared_ptr<Transfer>> g_transfers;

void FillDate(FileRecord& rec, int64_t mtime) {
  struct tm tm {};
  time_t t = static_cast<time_t>(mtime);
  // A negative time gives an all-zero date, while 0 is a real time, 1 January 1970 UTC.
  if (mtime < 0 || !gmtime_r(&t, &tm)) {
    rec.SetDate(0, 0, 0, 0, 0, 0);
    return;
  }
  rec.SetDate(static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint16_t>(tm.tm_mon + 1),
              static_cast<uint16_t>(tm.tm_mday), static_cast<uint16_t>(tm.tm_hour),
              static_cast<uint16_t>(tm.tm_min), static_cast<uint16_t>(tm.tm_sec));
}

// Binds the receiver's events to the link's action callback.
class CallbackEvents : public ReceiverEvents {
 public:
  explicit CallbackEvents(Transfer& t) : t_(t) {}

  void OnSync() override { Call(kActSyn, 0); }

  FileDecision OnFile(const IncomingFile& file, fs::path* target) override {
    ++fileIndex_;
    {
      std::lock_guard<std::mutex> lock(t_.nameMutex);
      t_.currentName = file.name;
    }
    current_ = file;
    record_ = FileRecord();
    // The name as sent; the callback replaces it with the path to write.
    if (!record_.SetName(file.name)) return FileDecision::kSkip;
    StampSenderFacts();
    // Does not go through Call, because a zero answer here skips one file and must not set
    // userBreak.
    int decision = t_.callback ? t_.callback(t_.port, kActFileName, fileIndex_, &record_) : 1;
    // The callback may have put the local file's size and date into the record to decide;
    // from here on the record tells of the incoming file again.
    StampSenderFacts();
    // Lets the first progress report of the file through, whatever its position.
    lastProgress_ = -1;
    if (decision == 0) return FileDecision::kSkip;
    fs::path path(record_.Name());
    std::error_code ec;
    if (!path.is_absolute() || !path.has_filename() || !fs::is_directory(path.parent_path(), ec))
      return FileDecision::kSkip;
    *target = path;
    return decision == 2 ? FileDecision::kResume : FileDecision::kReceive;
  }

  bool OnProgress(int64_t position) override {
    // With 0 reported last and a size of 100000, position 8192 stays quiet and 32768 is reported.
    // Reaching the size is reported at once; with an unknown size only the step counts.
    if (lastProgress_ >= 0 && position - lastProgress_ < kProgressStep &&
        (current_.size < 0 || position < current_.size))
      return true;
    lastProgress_ = position;
    return Call(kActRxing, static_cast<int>(position)) != 0;
  }

  void OnRetry(int64_t position) override { Call(kActRetry, static_cast<int>(position)); }

  void OnFileDone(const fs::path& path, int64_t size) override {
    record_.SetName(path.string());
    record_.SetSize(static_cast<int32_t>(size));
    Call(kActRxFin, static_cast<int>(size));
  }

  void OnBatchEnd() override { Call(kActQueueFin, 0); }

  void OnBreak(int error) { Call(kActUserBreak, error); }

 private:
  void StampSenderFacts() {
    record_.SetProtocol(kProtocolZmodem);
    // An unknown size becomes 0 and one too large for the field is capped: 3221225472 is stored as
    // 2147483647.
    record_.SetSize(current_.size < 0 ? 0 : static_cast<int32_t>(current_.size > INT32_MAX ? INT32_MAX : current_.size));
    FillDate(record_, current_.mtime);
    record_.SetExtended(current_.extended);
    record_.SetSerial(current_.serial);
    record_.SetFilesExpected(current_.filesLeft < 0 ? 0 : current_.filesLeft);
    record_.SetBytesExpected(current_.bytesLeft < 0 ? 0 : current_.bytesLeft);
  }

  // A zero answer sets userBreak, which the receiver polls, so it also stops the transfer from
  // events that return nothing. Without a callback the transfer simply goes on.
  int Call(int action, int data) {
    if (!t_.callback) return 1;
    int r = t_.callback(t_.port, action, data, &record_);
    if (r == 0) t_.userBreak.store(true);
    return r;
  }

  Transfer& t_;
  FileRecord record_;
  IncomingFile current_;
  int fileIndex_ = 0;
  int64_t lastProgress_ = -1;
};

void RunTransfer(std::shared_ptr<Transfer> t) {
  CallbackEvents events(*t);
  Receiver receiver(*t->stream, events, &t->abort, &t->userBreak, t->options);
  int result = receiver.Run();
  if (result != kOk) {
    // Before the break is reported: the callback asks for the reason there.
    t->fileError.store(result == kErrFile ? receiver.FileError() : 0);
    // Stored after fileError, while ProtocolQuery loads the two in the opposite order, so a status
    // showing kErrFile comes with its reason.
    t->error.store(result);
    events.OnBreak(result);
  }
  {
    // Changing running under doneMutex keeps ProtocolAbort from missing the wake-up between its
    // test and its sleep.
    std::lock_guard<std::mutex> lock(t->doneMutex);
    t->running.store(false);
  }
  t->done.notify_all();
}

// The returned pointer keeps the transfer alive even if another thread takes it out of the table
// meanwhile.
std::shared_ptr<Transfer> Find(int port) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_transfers.find(port);
  return it == g_transfers.end() ? nullptr : it->second;
}

}  // namespace

int ProtocolReceive(int port, int protocol, const std::string& folder, ActionCallback callback,
                    std::shared_ptr<ZStream> stream, ReceiverOptions options) {
  if (protocol != kProtocolZmodem || !stream) return -1;
  std::shared_ptr<Transfer> old;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_transfers.find(port);
    if (it != g_transfers.end()) {
      if (it->second->running.load()) return -1;
      old = it->second;
      g_transfers.erase(it);
    }
  }
  // Joined outside the lock. This thread has already cleared running, so the wait is short; a
  // callback starting a receive on its own port got -1 above and cannot join itself.
  if (old && old->thread.joinable()) old->thread.join();
  auto t = std::make_shared<Transfer>();
  t->port = port;
  t->folder = folder;
  t->callback = callback;
  t->stream = std::move(stream);
  t->options = options;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The lock was released for the join, so another caller may have taken the port since.
    if (g_transfers.count(port)) return -1;
    // Entered before the thread starts, so even the first callback finds the transfer through
    // ProtocolQuery.
    g_transfers[port] = t;
  }
  t->thread = std::thread(RunTransfer, t);
  return 0;
}

int ProtocolReceive(int port, int protocol, const std::string& folder, ActionCallback callback) {
  return ProtocolReceive(port, protocol, folder, callback, std::make_shared<PortStream>(port));
}

int ProtocolQuery(int port, ProtocolRequest* request) {
  auto t = Find(port);
  if (!request) return t && t->running.load() ? 1 : 0;
  if (!t) return -1;
  if (request->Code() == ProtocolRequest::kUserBreak) {
    // Only raises the flag and returns; unlike ProtocolAbort it does not wait for the thread.
    t->userBreak.store(true);
    return 0;
  }
  if (request->Code() == ProtocolRequest::kStatus) {
    request->SetError(t->error.load());
    request->SetFileError(t->fileError.load());
    std::lock_guard<std::mutex> lock(t->nameMutex);
    request->SetFileName(t->currentName);
    return 0;
  }
  return -1;
}

int ProtocolAbort(int port, int timeoutMs) {
  auto t = Find(port);
  if (!t) return 0;
  t->abort.store(true);
  {
    std::unique_lock<std::mutex> lock(t->doneMutex);
    // A negative timeout counts as 0. On -1 the transfer stays in the table with abort still set.
    if (!t->done.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                          [&] { return !t->running.load(); }))
      return -1;
  }
  // The thread is joined once, by whoever takes it out of the table, and never by itself.
  if (t->thread.get_id() == std::this_thread::get_id()) return 0;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_transfers.find(port);
    // Another caller may have removed the transfer, or a new one may hold the port, so the pointer
    // is compared too.
    if (it == g_transfers.end() || it->second != t) return 0;
    g_transfers.erase(it);
  }
  if (t->thread.joinable()) t->thread.join();
  return 0;
}

}  // namespace zmodem
