#include "platform/ui/recent_files.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "platform/registry.h"
#include "platform/ui/qt_text.h"

namespace platform {
namespace {
const char* const kSection = "Recent File List";

}  // namespace

// Writes the newest list handed to it, one write at a time, on a thread of its own; started
// when the list is read (the first open then does not wait for a thread to start) or with the
// first save, and stopped (after writing what it still holds) when the list goes.
struct RecentFileList::Writer {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::optional<RegValueList> pending;  // the newest list not yet being written
  bool writing = false;
  std::jthread thread;  // last: stopped and joined before the members above go

  void Start() {
    if (!thread.joinable()) thread = std::jthread([this](std::stop_token stop) { Run(stop); });
  }

  void Post(RegValueList entries) {
    std::lock_guard lock(mutex);
    pending = std::move(entries);
    Start();
    changed.notify_all();
  }

  void Wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !pending && !writing; });
  }

  void Run(std::stop_token stop) {
    std::unique_lock lock(mutex);
    for (;;) {
      // A stop still writes the list that came before it.
      changed.wait(lock, stop, [this] { return pending.has_value(); });
      if (!pending) return;
      RegValueList entries = std::move(*pending);
      pending.reset();
      writing = true;
      lock.unlock();
      Profile::WriteValues(kSection, entries);
      lock.lock();
      writing = false;
      changed.notify_all();
    }
  }
};

RecentFileList::RecentFileList(int size) : size_(size), writer_(std::make_unique<Writer>()) {}

RecentFileList::~RecentFileList() = default;

void RecentFileList::Add(const QString& path) {
  items_.removeAll(path);
  items_.prepend(path);
  while (items_.size() > size_) items_.removeLast();
  Save();
}

void RecentFileList::Remove(const QString& path) {
  if (items_.removeAll(path)) Save();
}

void RecentFileList::Load() {
  WaitSaved();  // what this list saved last is what it reads back
  {
    std::lock_guard lock(writer_->mutex);
    writer_->Start();
  }
  items_.clear();
  for (int i = 1; i <= size_; ++i) {
    std::string entry = "File" + std::to_string(i);
    QString p = Q(Profile::GetString(kSection, entry.c_str(), u""));
    if (!p.isEmpty() && !items_.contains(p)) items_ << p;
  }
}

void RecentFileList::Save() const {
  // One write of the profile for the whole list: it is saved on every open.
  RegValueList entries;
  for (int i = 1; i <= size_; ++i) {
    std::optional<RegValue> value;
    if (i <= items_.size()) value = RegValue::String(items_[i - 1].toStdU16String());
    entries.emplace_back("File" + std::to_string(i), std::move(value));
  }
  writer_->Post(std::move(entries));
}

void RecentFileList::WaitSaved() const { writer_->Wait(); }

}  // namespace platform
