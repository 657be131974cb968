#include "config/config.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>

#include "config/config_context.h"
#include "config/config_preferences.h"
#include "config/config_settings.h"
#include "platform/file.h"
#include "records/support/folders_cal.h"

const char16_t kLoadFailedMessage[] =
    u"Error occurred in trying to load your settings or preferences.  A backup has been made. ";
// The same without the word about the backup, for when none could be made.
const char16_t kLoadFailedNoBackupMessage[] = u"Error occurred in trying to load your settings or preferences. ";
const char16_t kBackupFailedMessage[] = u"Failed to copy your settings/preferences";
const char16_t kDefaultRecordName[] = u"<default>";
const char16_t kInstrumentRecordName[] = u"<Instrument Settings>";

void Exchange(CArchive& ar, int32_t& v) { ar.IsStoring() ? ar.WriteI32(v) : void(v = ar.ReadI32()); }
void Exchange(CArchive& ar, uint32_t& v) { ar.IsStoring() ? ar.WriteU32(v) : void(v = ar.ReadU32()); }
void Exchange(CArchive& ar, int64_t& v) { ar.IsStoring() ? ar.WriteI64(v) : void(v = ar.ReadI64()); }
void Exchange(CArchive& ar, uint8_t& v) { ar.IsStoring() ? ar.WriteU8(v) : void(v = ar.ReadU8()); }
void Exchange(CArchive& ar, float& v) { ar.IsStoring() ? ar.WriteF32(v) : void(v = ar.ReadF32()); }
void Exchange(CArchive& ar, CString& v) { ar.IsStoring() ? ar.WriteString(v) : void(v = ar.ReadString()); }

int32_t ExchangeCount(CArchive& ar, int32_t count, const char* what) {
  if (ar.IsStoring()) {
    ar.WriteI32(count);
    return count;
  }
  const int32_t stored = ar.ReadI32();
  if (stored < 0 || stored > count)
    throw CArchiveException(CArchiveException::badCount, std::string("bad count of ") + what);
  return stored;
}

// ---- CConfig ----

IMPLEMENT_SERIAL(CConfig, CObject, 1)

CConfig::CConfig() {
  // A record that needs the instrument checks the connection when it uses it; constructing
  // one (a whole file of them while loading) shows nothing.
  ConfigContext& ctx = GetConfigContext();
  if (ctx.CommMngr() && ctx.IsConnected()) CommMngr = ctx.CommMngr();
  g_nLastRs232Mode = g_nLastUsbHostPower = g_nLastWeatherOption = kNotReadYet;
}

void CConfig::UpdateFullName() {
  if (Name.empty()) return;
  static const char16_t* const kSuffix[] = {u".s", u".r", u".f"};
  FullName = Name;
  if (Mode >= 0 && Mode <= 2) FullName += kSuffix[Mode];
}

void CConfig::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteI32(1);
    ExchangeAll(ar, Type, Id, Mode, Kind, Name, Description);
    return;
  }
  if (ar.GetObjectSchema() < kSetupFileVersion) return;
  ar.ReadI32();  // the head's version, not tested
  Type = ar.ReadI32();
  if (Type >= 3 && Type <= 10) Type = 1;
  ExchangeAll(ar, Id, Mode, Kind, Name, Description);
}

void CConfig::LoadOldFormat(CArchive& ar) {
  Type = ar.ReadI32();
  Id = ar.ReadI32();
  Name = ar.ReadString();
}

// ---- CConfigArray ----

CConfig* CConfigArray::CreateRecord() const {
  switch (Kind) {
    case 1:
    case 3:
    case CConfig::kSettings: return new CConfigSettings;
    case CConfig::kPreferences: return new CConfigPreferences;
    default: return nullptr;
  }
}

void CConfigArray::DeleteAll() {
  for (CObject* p : *this) delete p;
  RemoveAll();
}

BOOL CConfigArray::DeleteById(int32_t id) {
  for (INT i = 0; i < GetSize(); ++i) {
    CConfig* c = GetAt(i);
    if (!c || c->Id != id) continue;
    if (i < 2) return FALSE;
    RemoveAt(i);
    delete c;
    return TRUE;
  }
  return FALSE;
}

INT CConfigArray::FindIndexByName(const CString& name, int32_t mode) const {
  for (INT i = 0; i < GetSize(); ++i) {
    const CConfig* c = GetAt(i);
    if (c && c->Name == name && c->Mode == mode) return i;
  }
  return -1;
}

int32_t CConfigArray::FindIdByName(const CString& name, int32_t mode) const {
  const INT i = FindIndexByName(name, mode);
  return i < 0 ? -1 : GetAt(i)->Id;
}

CConfig* CConfigArray::FindById(int32_t id) const {
  for (CObject* p : *this) {
    auto* c = static_cast<CConfig*>(p);
    if (c && c->Id == id) return c;
  }
  return nullptr;
}

void CConfigArray::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SetObjectSchema(kSetupFileVersion);
    // "<default>" and "<Instrument Settings>" first, then the named setups renumbered from 2.
    // The count is that of the records written, so a stray duplicate of id 0 or 1 (skipped)
    // cannot leave the file announcing more records than it holds.
    std::vector<CConfig*> order;
    for (int32_t id = 0; id < 2 && id < GetSize(); ++id)
      if (CConfig* c = FindById(id)) order.push_back(c);
    for (CObject* p : *this) {
      auto* c = static_cast<CConfig*>(p);
      if (c && c->Id >= 2) order.push_back(c);
    }
    ar.WriteI32(int32_t(kSetupFileVersion));
    ar.WriteI32(1);
    ar.WriteI32(Kind);
    ar.WriteI32(NextId);
    ar.WriteI32(int32_t(order.size()));
    NextId = 2;
    for (CConfig* c : order) {
      if (c->Id >= 2) c->Id = NextId++;
      c->Serialize(ar);
    }
    return;
  }

  Version = ar.ReadI32();
  const bool oldForm = Version < int32_t(kSetupFileVersion);
  int32_t count;
  if (!oldForm) {
    ar.SetObjectSchema(UINT(Version));
    ar.ReadI32();
    // A file of another kind would fill the array with records of a class its owner does
    // not hold (or none at all): it is treated as damaged.
    const int32_t kind = ar.ReadI32();
    if (MakesRecords() && (!MakesRecords(kind) || (kind == CConfig::kPreferences) != (Kind == CConfig::kPreferences)))
      throw CArchiveException(CArchiveException::badClass, "setup file of another kind");
    Kind = kind;
    NextId = ar.ReadI32();
    count = ar.ReadI32();
  } else {
    ar.SetObjectSchema(0);
    NextId = Version;
    Version = int32_t(kSetupFileVersion);
    count = ar.ReadI32();
  }
  if (!MakesRecords()) return;  // a kind that makes no records reads nothing for its entries
  // The smallest stored record: the old head (two words and an empty string).
  ar.CheckCount(count, 9, CArchive::kMaxElements, "setup record");
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<CConfig> rec(CreateRecord());
    rec->Serialize(ar);
    if (rec->Name.empty()) continue;
    if (oldForm) {
      rec->Mode = 0;
    } else {
      rec->Id = i;
    }
    Add(rec.release());
  }
}

BOOL CConfigArray::LoadFile(const std::filesystem::path& path, BOOL noDefaults) {
  DeleteAll();
  NextId = 0;
  bool done = false;
  platform::File file;
  if (file.Open(path, platform::File::kRead)) {
    try {
      CArchive ar(file, CArchive::load, 4096);
      Serialize(ar);
      done = true;
    } catch (const std::exception&) {
      file.Close();
      // The backup first: the message says that it was made.
      if (CopyFile(path)) {
        GetConfigContext().ShowMessage(kLoadFailedMessage);
      } else {
        GetConfigContext().ShowMessage(kLoadFailedNoBackupMessage);
        GetConfigContext().ShowMessage(kBackupFailedMessage);
      }
      DeleteAll();
      NextId = 0;  // what the damaged file said goes with its records
    }
  }

  auto make = [this](int32_t id, const char16_t* name) {
    CConfig* c = CreateRecord();
    if (c) c->Id = id, c->Name = name;
    return c;
  };
  std::unique_ptr<CConfig> fresh(make(0, kDefaultRecordName));
  if (!fresh) return done;

  if (done) {
    if (noDefaults) return TRUE;
    // "<default>" always holds the current defaults, whatever the file held. A file that
    // lacks one of the two standard records (its first record had no name, say) gets it back
    // in its place.
    CConfig* d = FindById(0);
    if (!d || !d->AssignFrom(*fresh)) {
      for (INT i = 0; d && i < GetSize(); ++i)
        if (GetAt(i) == d) RemoveAt(i), delete d, d = nullptr;
      InsertAt(0, fresh.release());
    }
    if (!FindById(1)) InsertAt(1, make(1, kInstrumentRecordName));
    // New records count on from NextId: a value from the file that could not be counted on
    // from starts again above the records' own numbers.
    if (NextId < 2 || NextId == INT32_MAX) NextId = std::max<int32_t>(2, static_cast<int32_t>(GetSize()));
    return TRUE;
  }
  if (noDefaults) return FALSE;
  Add(fresh.release());
  ++NextId;
  Add(make(1, kInstrumentRecordName));
  ++NextId;
  return TRUE;
}

bool CConfigArray::CopyFile(const std::filesystem::path& path) {
  std::string backup = path.string();
  if (backup.size() >= 3) backup.replace(backup.size() - 3, 3, "bak");
  // Copied beside the backup and renamed over it: a copy that cannot finish leaves the
  // earlier backup whole.
  try {
    platform::CopyFileAtomically(path, backup);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

BOOL CConfigArray::SaveFile(const std::filesystem::path& path, CString* error) {
  try {
    platform::AtomicFileWriter writer(path);
    {
      CArchive ar(writer.file(), CArchive::store, 4096);
      Serialize(ar);
      ar.Close();
    }
    writer.Commit();
    return TRUE;
  } catch (const std::exception& e) {
    if (error) *error = platform::FromUtf8(e.what());
    return FALSE;
  }
}

CString SetupFileName(int family, int32_t kind) {
  CString name = family == 3 ? u"Q47" : u"Vyx";
  name += kind == CConfig::kPreferences ? u"Preferences.dat" : u"Settings.dat";
  return name;
}

std::filesystem::path SetupFilePath(int family, int32_t kind) {
  return std::filesystem::path(GetCommonDataFolder(true) + SetupFileName(family, kind));
}
