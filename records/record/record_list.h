// The document's list of records: owns them, numbers them (1 for the first appended, then
// count + 1) and gives them their archive form, the body of a ".norvdl" record archive.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/archive.h"
#include "records/record/norv_record.h"

class CRecordList : public CObject {
  DECLARE_SERIAL(CRecordList)

 public:
  CRecordList() = default;
  ~CRecordList() override = default;
  CRecordList(const CRecordList&) = delete;
  CRecordList& operator=(const CRecordList&) = delete;

  // Appends and numbers the record, taking ownership; false for null.
  bool AddRecord(CNorvRecord* record);
  // The record at a 0-based position; null past the end.
  CNorvRecord* GetRecordAt(int index) const;
  // The first record with that number; null when none has it.
  CNorvRecord* FindRecordByNumber(int number) const;
  int GetCount() const { return static_cast<int>(records_.size()); }

  // Storing: record count, then each record's form without a class record. Loading reads the
  // count and that many records (the caller sets the family word and the archive schema
  // first); records already read stay in the list when a later one fails.
  void Serialize(CArchive& ar) override;

  // The instrument family of the records (0 none, 1..3 known families).
  int32_t familyWord = 0;
  int32_t archiveSchema = kRecordArchiveSchema;

 private:
  std::vector<std::unique_ptr<CNorvRecord>> records_;
};

// The family word that a record archive of the list carries: `family` when it is 1..3, else
// (a new document, an unknown model) the family of the first record whose model text names
// one. An archive needs one of 1..3 to be recognised and read again; when no record names a
// family the save is refused with CArchiveException (nothing is written).
int32_t ArchiveFamilyOf(const CRecordList& list, int32_t family);

// The ".norvdl" record archive as the document stores it: i32 archive schema 2000, i32 family
// word (ArchiveFamilyOf), then the list. Storing sets the list's schema to 2000 and its family
// word to the one written.
void StoreRecordArchive(CArchive& ar, CRecordList& list, int32_t family);
// Reads the two leading words, puts the schema on the archive and the list and the family on
// the list, then loads the list; returns the family word read (the document makes it the
// program's instrument family).
int32_t LoadRecordArchive(CArchive& ar, CRecordList& list);

// The same through a file: storing writes a temporary file beside the target and renames it
// over the target only when everything was written, so a failure keeps the previous file.
// Errors raise CArchiveException or platform::FileError.
void SaveRecordArchiveFile(const std::filesystem::path& path, CRecordList& list, int32_t family);
int32_t OpenRecordArchiveFile(const std::filesystem::path& path, CRecordList& list);
