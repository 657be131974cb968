#include "records/record/record_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "records/instrument/instrument_text.h"
#include "records/record/record_schema.h"

IMPLEMENT_DYNCREATE(CRecordList, CObject)

namespace {

// Families whose records the list reads. Family 0 is what earlier versions of the program
// saved for a new document or an unknown model; those records are read back like any other.
bool LoadsRecords(int32_t family) { return family >= 0 && family <= 3; }

constexpr uint64_t kRecordMemoryAllowance = uint64_t(128) << 20;
constexpr uint64_t kRecordMemoryPerByte = 8;

}  // namespace

bool CRecordList::AddRecord(CNorvRecord* record) {
  if (!record) return false;
  record->recordNumber = GetCount() + 1;
  records_.emplace_back(record);
  return true;
}

CNorvRecord* CRecordList::GetRecordAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return records_[static_cast<size_t>(index)].get();
}

CNorvRecord* CRecordList::FindRecordByNumber(int number) const {
  for (const auto& r : records_)
    if (r->recordNumber == number) return r.get();
  return nullptr;
}

void CRecordList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteI32(GetCount());
    for (const auto& r : records_) r->Serialize(ar);
    return;
  }
  int32_t n = ar.ReadI32();
  if (!LoadsRecords(familyWord)) return;
  uint32_t count = ar.CheckCount(n, kMinStoredRecordBytes, CArchive::kMaxElements, "record");
  // A record the program writes takes about as much on disk as in memory; records that take
  // far less on disk than they would hold in memory (a crafted or damaged archive) end the
  // load before they cost more than a few times the archive plus a constant.
  const uint64_t start = ar.Position();
  for (uint32_t i = 0; i < count; ++i) {
    auto record = std::make_unique<CNorvRecord>();
    record->archiveSchema = archiveSchema;
    record->Serialize(ar);
    AddRecord(record.release());
    if (uint64_t(i + 1) * sizeof(CNorvRecord) > kRecordMemoryAllowance + kRecordMemoryPerByte * (ar.Position() - start))
      throw CArchiveException(CArchiveException::badCount,
                              "the archive is damaged: its records would take far more memory than the file holds");
  }
}

int32_t ArchiveFamilyOf(const CRecordList& list, int32_t family) {
  if (family >= kFamilyVyx && family <= kFamilyQ47) return family;
  for (int i = 0; i < list.GetCount(); ++i) {
    const int known = GetInstrumentFamily(list.GetRecordAt(i)->ModelText());
    if (known != kFamilyNone) return known;
  }
  throw CArchiveException(CArchiveException::generic,
                          list.GetCount() == 0
                              ? "There are no records to save."
                              : "The records cannot be saved: none of them names a known instrument model.");
}

void StoreRecordArchive(CArchive& ar, CRecordList& list, int32_t family) {
  // Resolved before anything is written, so a refused save leaves no partial archive.
  family = ArchiveFamilyOf(list, family);
  ar.WriteI32(kRecordArchiveSchema);
  ar.WriteI32(family);
  list.archiveSchema = kRecordArchiveSchema;
  list.familyWord = family;
  list.Serialize(ar);
}

int32_t LoadRecordArchive(CArchive& ar, CRecordList& list) {
  int32_t schema = ar.ReadI32();
  int32_t family = ar.ReadI32();
  ar.SetObjectSchema(static_cast<UINT>(schema));
  list.archiveSchema = schema;
  list.familyWord = family;
  list.Serialize(ar);
  return family;
}

void SaveRecordArchiveFile(const std::filesystem::path& path, CRecordList& list, int32_t family) {
  // A link the user chose stays one: the save replaces the file it names.
  const std::filesystem::path target = platform::FileNamedBy(path);
  // The new archive takes the old one's place by a rename, which the folder alone allows: a
  // file the user may not write (another user's, one made read-only) is refused instead of
  // being replaced behind its owner's back.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT && errno != ENOTDIR)
    throw platform::FileError("cannot write '" + target.string() + "': " + std::strerror(errno));
  platform::AtomicFileWriter writer(target);
  {
    CArchive ar(writer.file(), CArchive::store);
    StoreRecordArchive(ar, list, family);
    ar.Close();
  }
  writer.Commit();
}

int32_t OpenRecordArchiveFile(const std::filesystem::path& path, CRecordList& list) {
  platform::File file(path, platform::File::kRead);
  CArchive ar(file, CArchive::load);
  return LoadRecordArchive(ar, list);
}
