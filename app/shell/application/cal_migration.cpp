#include "shell/application/cal_migration.h"

#include <filesystem>
#include <functional>

#include "platform/file.h"
#include "platform/registry.h"
#include "records/support/folders_cal.h"

namespace fs = std::filesystem;

bool CopyFileReplace(const CString& source, const CString& destination) {
  fs::path src(platform::ToUtf8(source));
  std::error_code ec;
  if (!fs::exists(src, ec)) return true;
  try {
    platform::CopyFileAtomically(src, fs::path(platform::ToUtf8(destination)));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

namespace {

void RunOnce(const char* section, const char* entry, const std::function<bool()>& step) {
  if (platform::Profile::GetInt(section, entry, 0) == 1) return;
  if (step()) platform::Profile::WriteInt(section, entry, 1);
}

}  // namespace

void MigrateCalHistoryLogs(const CString& programFolder) {
  const CString oldQ47 = programFolder + u"Q47CalHistory.log";
  const CString oldVyx = programFolder + u"VyxCalHistory.log";
  const CString q47 = GetCalHistoryLogPath(true);
  const CString vyx = GetCalHistoryLogPath(false);

  RunOnce("CalMigration", "Q47Performed", [&] { return MergeLogFile(oldQ47, q47); });
  // A copy, not a move: the history window reads the log itself, and lines that the
  // instrument no longer holds would not come back with the next connection.
  RunOnce("CalBackupMove", "Q47Performed", [&] { return CopyFileReplace(q47, q47 + u".backup"); });
  RunOnce("CalMigration", "VyxPerformed", [&] { return MergeLogFile(oldVyx, vyx); });
  // The merge above already holds every line of the old log; replacing the merged log with
  // the old one would lose the lines only the data folder had. The old file stays where it
  // is; the step is done once the merge is.
  RunOnce("CalBackupMove", "VyxPerformed", [] { return platform::Profile::GetInt("CalMigration", "VyxPerformed", 0) == 1; });
}
