// The one-time migration of the calibration-history logs from the program folder (where older
// versions kept them) into the data folder. Four steps, each run until it succeeds once; its
// profile flag ("CalMigration" or "CalBackupMove" x "Q47Performed" or "VyxPerformed") is
// written 1 only on success, so a failed step runs again at the next start. No messages.
#pragma once
#include "platform/text.h"

// programFolder ends with a separator; the data-folder logs come from GetCalHistoryLogPath.
void MigrateCalHistoryLogs(const CString& programFolder);

// Copies a file to another path (replacing it) through a temporary name; true when the source
// is missing (nothing to keep) or the copy is complete.
bool CopyFileReplace(const CString& source, const CString& destination);
