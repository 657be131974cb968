// What the import dialog shows of a folder, with no window in it: the sub-folders that hold an
// instrument download (a folder with entries named "Overall" and "Slog" in any case, files or
// folders) and the other sub-folders, each sorted ignoring case, with their modification
// times; and the mounted volumes that stand in for drives.
#pragma once
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace importdlg {

struct FolderEntry {
  std::string name;
  std::filesystem::path path;
  bool timeKnown = false;
  std::time_t modified = 0;
};

struct FolderScan {
  bool ok = false;  // false: the folder could not be read
  std::vector<FolderEntry> folders;  // not records
  std::vector<std::string> records;  // names of the record folders
};

// A download folder: entries named "Overall" and "Slog" (any case).
bool IsRecordFolder(const std::filesystem::path& folder);
FolderScan ScanFolder(const std::filesystem::path& folder);
// "month/day/year %d:%02d AM" on a 12-hour clock (12 for noon and midnight), local time.
std::string FormatModified(std::time_t t);

// A mounted volume: its root, its name and its image (1 removable, 4 optical, else 0).
struct Volume {
  std::string name;
  std::filesystem::path root;
  int image = 0;
};
std::vector<Volume> MountedVolumes();

}  // namespace importdlg
