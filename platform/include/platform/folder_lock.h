// An advisory lock (flock) on a folder, held for the object's life: the processes that read
// and rewrite a file of that folder take it around each read or read-modify-write. Locking the
// folder itself leaves no lock file behind. Without the folder nothing is locked.
#pragma once
#include <filesystem>

namespace platform {

class FolderLock {
 public:
  FolderLock(const std::filesystem::path& folder, bool exclusive);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace platform
