/*
 * Reads directories and the mount table afresh on each call and keeps nothing between calls.
 * ScanFolder walks one directory and asks IsRecordFolder about each sub-directory, which decides
 * whether it lands among the records or the plain folders. Errors come back through error_code, so
 * a sub-directory whose time cannot be read is still listed.
 */
#include "comm/import_folders.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include <QStorageInfo>

#include "platform/text.h"

namespace importdlg {

namespace fs = std::filesystem;

// A folder that cannot be read ends the loop at once with both flags false, so it counts as a
// plain folder.
bool IsRecordFolder(const fs::path& folder) {
  std::error_code ec;
  bool overall = false, slog = false;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string n = platform::AsciiLower(it->path().filename().string());
    overall = overall || n == "overall";
    slog = slog || n == "slog";
  }
  return overall && slog;
}

FolderScan ScanFolder(const fs::path& folder) {
  FolderScan scan;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return scan;
  scan.ok = true;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    // Links to directories pass too, since is_directory follows them; a failed query counts as no
    // directory.
    if (!it->is_directory(e2)) continue;
    const std::string name = it->path().filename().string();
    if (IsRecordFolder(it->path())) {
      scan.records.push_back(name);
      continue;
    }
    FolderEntry f;
    f.name = name;
    f.path = it->path();
    const auto when = fs::last_write_time(it->path(), e2);
    if (!e2) {
      f.timeKnown = true;
      // File times have a clock and epoch of their own, so they are moved to the system clock
      // before becoming a time_t.
      f.modified = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(when)));
    }
    scan.folders.push_back(std::move(f));
  }
  std::sort(scan.records.begin(), scan.records.end(), platform::LessNoCaseAscii);
  std::sort(scan.folders.begin(), scan.folders.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return platform::LessNoCaseAscii(a.name, b.name); });
  return scan;
}

std::string FormatModified(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // Hours 0 and 12 both show as 12: 00:07 on 5 March 2024 gives "3/5/24 12:07 AM".
  const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  return platform::FormatA("%d/%d/%d %d:%02d %s", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100, hour12, tm.tm_min,
                           tm.tm_hour >= 12 ? "PM" : "AM");
}

std::vector<Volume> MountedVolumes() {
  std::vector<Volume> out;
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
    if (!s.isValid() || !s.isReady()) continue;
    const QByteArray type = s.fileSystemType();
    // A file system of these types is kept only at "/", as in a container whose root is an
    // overlay.
    if (type == "proc" || type == "sysfs" || type == "tmpfs" || type == "devtmpfs" || type == "overlay" ||
        type == "cgroup2" || type == "devpts")
      if (s.rootPath() != "/") continue;
    Volume v;
    v.root = fs::path(s.rootPath().toStdString());
    v.name = (s.displayName().isEmpty() ? s.rootPath() : s.displayName()).toStdString();
    // The type is tested before the path, so a disc under /media gets 4, not 1.
    if (type == "iso9660" || type == "udf") v.image = 4;
    else if (type == "vfat" || type == "exfat" || s.rootPath().startsWith("/media") || s.rootPath().startsWith("/run/media"))
      v.image = 1;
    out.push_back(std::move(v));
  }
  // The root file system holds every folder, even where the mount table cannot be read (a
  // container or chroot without /proc): without it the current folder would have no place.
  if (std::none_of(out.begin(), out.end(), [](const Volume& v) { return v.root == "/"; }))
    out.insert(out.begin(), Volume{"/", "/", 0});
  return out;
}

}  // namespace importdlg
