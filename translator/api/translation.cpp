#include "translator/api/translation.h"

#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/archive.h"
#include "platform/file.h"
#include "records/support/folders_cal.h"
#include "records/record/record_schema.h"
#include "translator/core/binary_container.h"
#include "translator/core/usb_folder.h"

namespace norv::api {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kArchiveProgressStep = 1 << 20;


void RemoveTemporary(CNorvTranslatorApp& app) {
  if (!app.temporaryContainer.empty()) {
    std::error_code ec;
    fs::remove(app.temporaryContainer, ec);
    app.temporaryContainer.clear();
  }
  app.temporaryLock.Close();  // closing the file releases the lock
}

// The temporary container's name, held under an exclusive lock for this translation: the
// common name when no other process holds it, else a name of this process's own.
fs::path ClaimTemporaryContainer(CNorvTranslatorApp& app) {
  const fs::path common = TemporaryContainerPath();
  fs::path lock = common;
  lock += ".lock";
  if (app.temporaryLock.Open(lock, platform::File::kReadWrite) || app.temporaryLock.Open(lock, platform::File::kCreate)) {
    if (::flock(app.temporaryLock.fd(), LOCK_EX | LOCK_NB) == 0) return common;
    app.temporaryLock.Close();
  }
  fs::path own = common;
  own.replace_filename("norvtrans-" + std::to_string(::getpid()) + ".hvbin");
  return own;
}

int TranslateContainer(CNorvTranslatorApp& app, const fs::path& file, unsigned version, int fileNumber) {
  app.sourceIsArchive = 0;
  if (!app.dataFile.Open(file)) return 0;
  ContainerIndex index;
  if (!index.Read(app.dataFile, version)) return 0;
  return TranslateStoredFile(app, index, fileNumber);
}

int TranslateArchive(CNorvTranslatorApp& app, const fs::path& file, int fileNumber) {
  app.sourceIsArchive = 1;
  if (!app.dataFile.Open(file)) return 0;
  try {
    platform::File f(file, platform::File::kRead);
    CArchive ar(f, CArchive::load, 4096);
    const int32_t version = ar.ReadI32();
    ar.ReadI32();  // the family; the type test already required 1..3
    const int32_t count = ar.ReadI32();
    const int32_t n = count >= 2 ? fileNumber : 1;
    const uint32_t records = ar.CheckCount(count, kMinStoredRecordBytes, CArchive::kMaxElements, "record");
    if (n < 1 || uint32_t(n) > std::max<uint32_t>(records, 1)) return 0;
    // The schema decides which loaders read the records: it is set before the first one.
    ar.SetObjectSchema(static_cast<UINT>(version));
    // The records before the n-th are read to be passed over; a long way there is reported
    // as it goes (every megabyte of the archive), and a window that answers 0 (its Cancel)
    // ends the call with nothing loaded.
    const NotifyTarget notify = app.Notify();
    uint64_t reported = 0;
    for (int32_t i = 1; i <= n; ++i) {
      auto record = std::make_unique<CNorvRecord>();
      record->archiveSchema = version;
      record->Serialize(ar);
      if (i == n) app.record = std::move(record);
      else if (ar.Position() - reported >= kArchiveProgressStep) {
        reported = ar.Position();
        if (!notify.GoOn(TRN_PARSE_PROGRESS, static_cast<intptr_t>(reported))) return 0;
      }
    }
  } catch (const std::exception&) {
    // A damaged archive loads nothing.
    app.DeleteRecord();
    return 0;
  }
  app.Notify().Send(TRN_PARSE_DONE, 0);
  return 1;
}

}  // namespace

fs::path TemporaryContainerPath() {
  const CString folder = GetCommonDataFolder(true);
  return fs::path(platform::ToUtf8(folder) + "norvtrans.hvbin");
}

int StartTranslation(CNorvTranslatorApp& app, const fs::path& path, int fileNumber) {
  app.ResetWalk();
  app.DeleteRecord();
  // Only the end of a translation closes its file; a caller that skipped it must not find the
  // previous file still open (or the previous temporary container still lying about).
  app.dataFile.Close();
  RemoveTemporary(app);
  if (path.empty()) return 0;

  fs::path file = path;
  if (IsUsbDownloadFolder(path)) {
    const fs::path temporary = ClaimTemporaryContainer(app);
    app.temporaryContainer = temporary;
    if (!ConvertUsbFoldersToContainer({path}, temporary, app.Notify())) {
      RemoveTemporary(app);
      return 0;
    }
    file = temporary;
  }
  unsigned version = 0;
  switch (GetHVFileType(file, &version)) {
    case kNorvFileContainer: return TranslateContainer(app, file, version, fileNumber);
    case kNorvFileArchive: return TranslateArchive(app, file, fileNumber);
    default: return 0;
  }
}

void EndTranslation(CNorvTranslatorApp& app) {
  app.dataFile.Close();
  app.DeleteRecord();
  app.ResetWalk();
  RemoveTemporary(app);
  app.Notify().Send(TRN_END, 0);
}

int TotalRecords(const fs::path& path) {
  try {
    if (path.empty()) return 0;
    if (IsUsbDownloadFolder(path)) return 1;
    unsigned version = 0;
    const int type = GetHVFileType(path, &version);
    platform::File f;
    if (type == kNorvFileUnknown || !f.Open(path, platform::File::kRead)) return 0;
    if (type == kNorvFileContainer) return ContainerCount(f, version);
    CArchive ar(f, CArchive::load, 4096);
    ar.ReadI32();
    ar.ReadI32();
    const int32_t count = ar.ReadI32();
    return int(ar.CheckCount(count, kMinStoredRecordBytes, CArchive::kMaxElements, "record"));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace norv::api
