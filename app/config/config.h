// The stored configuration record (a measurement setup or a set of preferences) and the
// owning array that is the whole content of one setup file.
//
// Setup file: int32 2000, int32 1, int32 kind (4 settings, 2 preferences), int32 next id, int32
// count, then each record in its own archive form without a class tag (the kind tells the
// class). A record starts with int32 1, Type, Id, Mode, Kind and the Name and Description
// strings. Files whose first word is below 2000 are of the earlier form: that word is the next
// id, a count follows and each record reads its old layout.
#pragma once
#include <cstdint>
#include <filesystem>

#include "platform/archive.h"
#include "platform/obarray.h"
#include "platform/text.h"
#include "platform/types.h"

class CNorvCommMngr;
class QWidget;

// Stores or loads one value, by the archive's direction.
void Exchange(CArchive& ar, int32_t& v);
void Exchange(CArchive& ar, uint32_t& v);
void Exchange(CArchive& ar, int64_t& v);
void Exchange(CArchive& ar, uint8_t& v);
void Exchange(CArchive& ar, float& v);
void Exchange(CArchive& ar, CString& v);
template <class... T>
void ExchangeAll(CArchive& ar, T&... v) {
  (Exchange(ar, v), ...);
}
// A count of a stored list: stores `count`; loads a count and refuses (as a damaged archive)
// one that is negative or above `count`, which is the most the record holds.
int32_t ExchangeCount(CArchive& ar, int32_t count, const char* what);

// How an exchange with the instrument ended. Callers that test it show no second message: the
// exchange has said what happened.
enum class ExchangeOutcome {
  kDone,       // everything was sent (or read), or there was nothing to do
  kCancelled,  // the user declined a question: nothing was sent
  kFailed,     // a request, the stop or the reset failed (the user has been told)
};

// The schema from which record files hold the current record head.
constexpr UINT kSetupFileVersion = 2000;

class CConfig : public CObject {
  DECLARE_SERIAL(CConfig)

 public:
  enum Kinds : int32_t { kPreferences = 2, kSettings = 4 };

  CConfig();
  CConfig(const CConfig&) = default;
  CConfig& operator=(const CConfig&) = default;
  ~CConfig() override = default;

  // Name with ".s", ".r" or ".f" by Mode 0, 1, 2 (Name alone for another Mode); nothing
  // changes while Name is empty.
  void UpdateFullName();

  // The record head; loading reads it only from archives of schema 2000 or more.
  void Serialize(CArchive& ar) override;
  // The old head: Type, Id, Name.
  virtual void LoadOldFormat(CArchive& ar);
  virtual void SetDefaults() {}
  virtual BOOL ReadFromInstrument(QWidget*) { return 0; }
  virtual BOOL SendToInstrument(QWidget*) { return 0; }
  virtual BOOL ReadBlock() { return 0; }
  virtual BOOL WriteBlock() { return 0; }
  virtual BOOL BlockToFields() { return 0; }
  virtual BOOL FieldsToBlock() { return 0; }
  // Whole-record assignment from a record of the same class (the array refreshes "<default>"
  // with it); false for another class.
  virtual bool AssignFrom(const CConfig&) { return false; }
  // How the last ReadFromInstrument or SendToInstrument ended.
  ExchangeOutcome LastOutcome() const { return m_lastOutcome; }

  CNorvCommMngr* CommMngr = nullptr;  // not owned
  int32_t Id = 0;
  int32_t Mode = 0;
  CString Name;
  CString FullName;
  int32_t Type = 0;
  int32_t Kind = 0;
  CString Description;
  CString Source;

 protected:
  ExchangeOutcome m_lastOutcome = ExchangeOutcome::kDone;
};

class CConfigArray : public CObArray {
 public:
  CConfigArray() = default;
  explicit CConfigArray(int32_t kind) : Kind(kind) {}
  ~CConfigArray() override { DeleteAll(); }

  CConfig* GetAt(INT i) const { return static_cast<CConfig*>(CObArray::GetAt(i)); }
  CConfig* operator[](INT i) const { return GetAt(i); }

  // Empties the array and loads the file (a missing file is no error: the array gets
  // "<default>" and "<Instrument Settings>"). A damaged file is reported, copied to its
  // backup and replaced in memory by those two records.
  BOOL LoadFile(const std::filesystem::path& path, BOOL noDefaults = FALSE);
  // Writes the whole array under a temporary name and renames it over the file; a failure
  // leaves the previous file as it was and returns FALSE with the reason in *error.
  BOOL SaveFile(const std::filesystem::path& path, CString* error = nullptr);
  // Copies a damaged file to the same path with its last three characters replaced by "bak";
  // false when the copy could not be made.
  bool CopyFile(const std::filesystem::path& path);
  void DeleteAll();
  BOOL DeleteById(int32_t id);
  BOOL ContainsName(const CString& name, int32_t mode) const { return FindIndexByName(name, mode) >= 0; }
  int32_t FindIdByName(const CString& name, int32_t mode) const;
  INT FindIndexByName(const CString& name, int32_t mode) const;
  CConfig* FindById(int32_t id) const;
  void Serialize(CArchive& ar) override;

  // A new record of this array's kind with its defaults (null for a kind that makes none).
  CConfig* CreateRecord() const;
  // Kinds 1, 3 and 4 make settings records, 2 preferences records; others none.
  static bool MakesRecords(int32_t kind) { return kind >= 1 && kind <= 4; }
  bool MakesRecords() const { return MakesRecords(Kind); }

  int32_t NextId = 0;
  int32_t Version = kSetupFileVersion;
  int32_t Kind = 0;
};

// The setup file of an instrument family (3 Q47, any other Vyx) and record kind, in the
// program's common data folder.
CString SetupFileName(int family, int32_t kind);
std::filesystem::path SetupFilePath(int family, int32_t kind);

// The texts the setup files show.
extern const char16_t kLoadFailedMessage[];
extern const char16_t kLoadFailedNoBackupMessage[];
extern const char16_t kBackupFailedMessage[];
extern const char16_t kDefaultRecordName[];
extern const char16_t kInstrumentRecordName[];
