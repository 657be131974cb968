#include "platform/ui/recent_files.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/ui/qt_text.h"

namespace platform {
namespace {
const char* const kSection = "Recent File List";

}  // namespace

// Writes the list's changes into the profile, one write at a time, on a thread of its own;
// started when the list is read (the first open then does not wait for a thread to start) or
// with the first change, and stopped (after writing what it still holds) when the list goes.
// Each write applies the changes to the list the profile holds at that moment, under the
// profile's lock: a second copy of the program on the same home (two windows on two
// instruments) adds its files meanwhile, and they stay.
struct RecentFileList::Writer {
  struct Change {
    bool add = true;
    QString path;
  };
  int size = 6;
  std::mutex mutex;
  std::condition_variable_any changed;
  std::vector<Change> pending;  // not yet being written, oldest first
  bool writing = false;
  std::jthread thread;  // last: stopped and joined before the members above go

  void Start() {
    if (!thread.joinable()) thread = std::jthread([this](std::stop_token stop) { Run(stop); });
  }

  void Post(Change change) {
    std::lock_guard lock(mutex);
    pending.push_back(std::move(change));
    Start();
    changed.notify_all();
  }

  void Wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return pending.empty() && !writing; });
  }

  void Write(const std::vector<Change>& changes) const {
    Profile::UpdateValues(kSection, [&](const RegValueLookup& current) {
      QStringList items;
      for (int i = 1; i <= size; ++i) {
        const std::optional<RegValue> v = current("File" + std::to_string(i));
        const QString p = v && v->type == RegType::String ? Q(v->text) : QString();
        if (!p.isEmpty() && !items.contains(p)) items << p;
      }
      // Each change as Add and Remove made it: the oldest entries leave at each add.
      for (const Change& c : changes) {
        items.removeAll(c.path);
        if (c.add) items.prepend(c.path);
        while (items.size() > size) items.removeLast();
      }
      RegValueList entries;
      for (int i = 1; i <= size; ++i) {
        std::optional<RegValue> value;
        if (i <= items.size()) value = RegValue::String(items[i - 1].toStdU16String());
        entries.emplace_back("File" + std::to_string(i), std::move(value));
      }
      return entries;
    });
  }

  void Run(std::stop_token stop) {
    std::unique_lock lock(mutex);
    for (;;) {
      // A stop still writes the changes that came before it.
      changed.wait(lock, stop, [this] { return !pending.empty(); });
      if (pending.empty()) return;
      std::vector<Change> changes;
      changes.swap(pending);
      writing = true;
      lock.unlock();
      Write(changes);
      lock.lock();
      writing = false;
      changed.notify_all();
    }
  }
};

RecentFileList::RecentFileList(int size) : size_(size), writer_(std::make_unique<Writer>()) { writer_->size = size; }

RecentFileList::~RecentFileList() = default;

void RecentFileList::Add(const QString& path) {
  items_.removeAll(path);
  items_.prepend(path);
  while (items_.size() > size_) items_.removeLast();
  writer_->Post({true, path});
}

void RecentFileList::Remove(const QString& path) {
  // Also when this list does not hold it: another copy of the program may have listed it.
  items_.removeAll(path);
  writer_->Post({false, path});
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

void RecentFileList::WaitSaved() const { writer_->Wait(); }

}  // namespace platform
