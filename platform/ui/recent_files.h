// The recent-file list: the most recent first, at most `size` entries (the program keeps 6), no
// path twice, kept in the profile section "Recent File List" as "File1".."File<size>".
#pragma once
#include <QStringList>

namespace platform {

class RecentFileList {
 public:
  explicit RecentFileList(int size = 6);
  void Add(const QString& path);
  void Remove(const QString& path);
  const QStringList& Items() const { return items_; }
  int Size() const { return size_; }
  // From and to the profile; Add and Remove write at once.
  void Load();
  void Save() const;

 private:
  int size_;
  QStringList items_;
};

}  // namespace platform
