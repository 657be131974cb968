// The recent-file list: the most recent first, at most `size` entries (the program keeps 6), no
// path twice, kept in the profile section "Recent File List" as "File1".."File<size>".
#pragma once
#include <memory>

#include <QStringList>

namespace platform {

class RecentFileList {
 public:
  explicit RecentFileList(int size = 6);
  // Waits until the profile holds the list as it was last changed.
  ~RecentFileList();
  RecentFileList(const RecentFileList&) = delete;
  RecentFileList& operator=(const RecentFileList&) = delete;

  void Add(const QString& path);
  void Remove(const QString& path);
  const QStringList& Items() const { return items_; }
  int Size() const { return size_; }
  // From the profile. Add and Remove change the list at once, and the same change is made to
  // the list the profile holds when it is written: another copy of the program on the same
  // home may have added its own files meanwhile, which stay. The changes are written on the
  // list's own writer thread, since a synced write of the profile can take tens of
  // milliseconds that a document's window would otherwise wait for; changes that come while
  // one is written go together into the next write.
  void Load();
  // Returns once the profile holds every change made so far.
  void WaitSaved() const;

 private:
  struct Writer;
  int size_;
  QStringList items_;
  std::unique_ptr<Writer> writer_;
};

}  // namespace platform
