/*
 * Copies measurement setups between the PC's configuration list and the files on the instrument,
 * and deletes them on either side. Two row lists drive everything: one holds the visible files of
 * the instrument, the other the positions of the visible PC setups, and the copy and delete
 * methods take row numbers into them. Both lists must therefore be filled before rows are used,
 * and each is rebuilt after a change to its side. A setup travels as a raw file, a header followed
 * by the settings block, and is converted to and from record fields on the PC. Names being saved
 * are checked by a separate function that needs no instrument.
 */
#include "config/setup_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "comm/comm_mngr.h"
#include "config/config_context.h"
#include "config/config_settings.h"
#include "config/instrument_exchange.h"
#include "platform/text.h"
#include "platform/uihook.h"
#include "records/instrument/file_info.h"
#include "records/instrument/instrument_text.h"
#include "records/levels/level_format.h"

namespace {

using namespace platform;

const char16_t kLoading[] = u"Loading setups";
const char16_t kTransferring[] = u"Transferring setup";
const char16_t kNoCount[] = u"Unable to determine if any data is available for download.";
const char16_t kNoNames[] = u"Could not read the File names. May need to reset to factory defaults.";
const char16_t kLinkLost[] = u"Connection to instrument has been lost.";
const char16_t kSelectOne[] = u"Please select at least one file to download.";
const char16_t kExists[] = u"%s configuration exists. Overwrite?";
const char16_t kAddFailed[] = u"Failed to add %s to the Configuration database";
const char16_t kAdded[] = u"Added %s to the Configuration database";
const char16_t kCouldNotLoad[] = u"Could not load setting %s";
const char16_t kAllTransferred[] = u"All setups successfully transferred.";
const char16_t kDeleteFailed[] = u"Failed to delete setting %s from the instrument.";
const char16_t kDeleted[] = u"The selected settings files have been deleted.";

// The comparison ignores case, and the last test hides every name that merely begins with the four
// letters: "Prev1" is hidden, "pre" is not.
bool Hidden(const CString& name) {
  for (const char16_t* h : {u"ACTIVE", u"DEFAULT", u"<default>", u"<Instrument Settings>"})
    if (EqualsNoCase(name, h)) return true;
  return name.size() >= 4 && EqualsNoCase(name.substr(0, 4), u"prev");
}

// Any mode other than 1 and 2 gets the ending of the standard setups. Callers add an ending only
// where UsesModeExtensions says that names carry one.
const char16_t* Extension(int32_t mode) { return mode == 1 ? u".r" : mode == 2 ? u".f" : u".s"; }

// The stored file name in the instrument's characters, the form the requests turn back into its
// bytes: read through the Western code page alone, the five bytes that page leaves undefined
// (the instrument's delta, omega, <=, >= and almost-equal signs) went out as "?" and named no file.
CString StoredName(const InstrumentSetup& e) { return DeviceToUnicodeString(FromCp1252(e.fileName)); }

// The file index is stored in four bytes at offset 24 of the list record. Copying them avoids
// reading an integer through a pointer that may not be aligned for it.
int32_t IndexOf(const CFileInfo& info) {
  int32_t v;
  std::memcpy(&v, info.listRecord + 24, 4);
  return v;
}

}  // namespace

// The pointers are only kept, not owned, so what they point to must outlive the manager. A null
// communication manager is allowed for, and the methods that need it return early; the setup array
// and the current id are used without such a test.
SetupManager::SetupManager(CConfigArray* setups, int32_t* currentId, CNorvCommMngr* mngr, QWidget* parent)
    : setups_(setups), currentId_(currentId), mngr_(mngr), parent_(parent) {}

// Decides whether a file name ends in its mode. The list request, the matching of names and the
// name given to an uploaded file all follow this one answer and have to agree on it.
bool SetupManager::UsesModeExtensions() {
  const ConfigContext& ctx = GetConfigContext();
  return ctx.IsQ47FirmwareAtLeast(2.0f) || ctx.IsVyxFirmwareAtLeast(2.1f);
}

// Mode 0 is always allowed. Modes 1 and 2 need their firmware and an option bit taken from the
// record with Id 1, so without that record, or with any other mode, the answer is no.
bool SetupManager::ModeAllowed(int32_t mode) const {
  if (mode == 0) return true;
  const auto* inst = dynamic_cast<const CConfigSettings*>(setups_->FindById(1));
  if (!inst) return false;
  const ConfigContext& ctx = GetConfigContext();
  if (mode == 1) return ctx.IsQ47FirmwareAtLeast(2.0f) && (inst->OptionMask & 0x80000);
  if (mode == 2) return ctx.IsQ47FirmwareAtLeast(2.1f) && (inst->OptionMask & 0x100000);
  return false;
}

void SetupManager::LoadInstrumentList() {
  if (!mngr_) return;
  ExchangeWait wait(mngr_, parent_, kLoading);
  // Cleared before the first request, so a failed load leaves an empty list and no rows from an
  // earlier one.
  instrument_.clear();
  DWORD count = 0;
  if (!mngr_->GetFileCount(&count, 1)) {
    // The message appears only if the instrument is downloading or still answers; on a dead link
    // the method returns silently.
    if (mngr_->Downloading() || mngr_->CheckLink()) ExchangeMessage(kNoCount, MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The cast also turns a count of 0x80000000 or more negative, which ends the load before any
  // entry is allocated for it.
  if (static_cast<int32_t>(count) < 1) return;
  // This vector owns the entries, while the array passed to the request holds only plain pointers
  // to them. It has to live until the loop below has read the results.
  std::vector<std::unique_ptr<CFileInfo>> owned;
  CObArray infos;
  for (DWORD k = 0; k < count; ++k) {
    owned.push_back(std::make_unique<CFileInfo>());
    infos.Add(owned.back().get());
  }
  const bool ext = UsesModeExtensions();
  const int n = static_cast<int>(count);
  if (!(ext ? mngr_->GetFileInfoListEx(&infos, n, 1) : mngr_->GetFileInfoList(&infos, n, 1))) {
    // A dead line is no reason to wipe the instrument: the advice is for one that answers and
    // still refuses its list.
    const bool answers = mngr_->Downloading() || mngr_->CheckLink();
    ExchangeMessage(answers ? kNoNames : kLinkLost, MB_OK | MB_ICONINFORMATION);
    return;
  }
  for (const auto& info : owned) {
    InstrumentSetup e;
    e.fileName = info->ListName();
    // A copy, because the mode ending is cut off it for display. The untouched file name stays in
    // the entry, as StoredName needs it to address the file.
    std::string name = e.fileName;
    if (ext) {
      // A negative result means there was no ending, and the entry then keeps its default kind.
      const int kind = CFileInfo::TakeModeEnding(name);
      if (kind >= 0) e.kind = kind;
    }
    e.name = DeviceToUnicodeString(FromCp1252(name));
    e.size = info->ListSize();
    e.index = IndexOf(*info);
    // Skipped files make the row number differ from the file's place on the instrument, so each
    // entry carries its own index for reading.
    if (Hidden(e.name) || !ModeAllowed(e.kind)) continue;
    instrument_.push_back(std::move(e));
  }
}

// Renumbers the PC setups so that each Id equals its position in the array, then lists the ones
// whose mode is allowed. Setups left out of the list are renumbered too.
void SetupManager::FillPcList() {
  pc_.clear();
  // Positions 0 and 1 are not touched and never appear among the rows.
  for (INT pos = 2; pos < setups_->GetSize(); ++pos) {
    CConfig* rec = setups_->GetAt(pos);
    if (!rec) continue;
    // The current id has to move before the record's own Id is overwritten, or the match would be
    // lost. If the record at position 3 still has Id 4 and is the current one, the current id
    // becomes 3.
    if (rec->Id == *currentId_) *currentId_ = pos;
    rec->Id = pos;
    if (ModeAllowed(rec->Mode)) pc_.push_back(pos);
  }
}

// Returns false for a file of the wrong size and for a name that is taken but has no matching row
// to write over.
bool SetupManager::AddReadSetup(const InstrumentSetup& entry, const std::vector<uint8_t>& file) {
  // Anything but a whole setup file is not a setup: nothing is added.
  if (file.size() != kSetupFileSize) return false;
  auto rec = std::make_unique<CConfigSettings>();
  std::copy(file.begin() + kSetupFileHeader, file.end(), rec->SettingsBlock.data());
  rec->BlockToFields();
  rec->Mode = entry.kind;
  rec->Name = entry.name;
  rec->UpdateFullName();
  bool ok = true;
  if (!setups_->ContainsName(rec->Name, rec->Mode)) {
    // The number is provisional, as FillPcList replaces it with the position. The array takes over
    // the record through release.
    rec->Id = setups_->NextId++;
    setups_->Add(rec.release());
  } else {
    // The listed setup of that name, of the same mode where names carry it: the one spelled
    // exactly so (the one the user was asked about) before another that differs only in case,
    // which would otherwise be written over and renamed while the asked-about one stayed.
    const bool ext = UsesModeExtensions();
    CConfigSettings* target = nullptr;
    for (int pos : pc_) {
      auto* r = dynamic_cast<CConfigSettings*>(setups_->GetAt(pos));
      if (!r || !EqualsNoCase(r->Name, rec->Name)) continue;
      if (ext && r->Mode != rec->Mode) continue;
      if (r->Name == rec->Name) {
        target = r;
        break;
      }
      if (!target) target = r;
    }
    if (target) *target = *rec;
    ok = target != nullptr;
  }
  FillPcList();
  return ok;
}

void SetupManager::CopyToPc(const std::vector<int>& rows) {
  if (!mngr_) return;
  if (rows.empty()) {
    ExchangeMessage(kSelectOne, MB_OK | MB_ICONWARNING);
    return;
  }
  ExchangeWait wait(mngr_, parent_, kTransferring);
  for (int row : rows) {
    if (row < 0 || row >= static_cast<int>(instrument_.size())) continue;
    const InstrumentSetup& e = instrument_[row];
    // Declining skips just this setup, whereas each failure below ends the loop and leaves the
    // remaining rows uncopied.
    if (setups_->ContainsName(e.name, e.kind) && ExchangeMessage(FillIn(kExists, e.name), MB_YESNO) != IDYES) continue;
    // The list's size is the instrument's word: anything but a setup file's size is refused
    // before a buffer is made for it.
    if (e.size != kSetupFileSize) {
      ExchangeMessage(FillIn(kAddFailed, e.name), MB_OK);
      break;
    }
    std::vector<uint8_t> file(e.size, 0);
    if (!mngr_->ReadFileData(static_cast<int>(e.size), file.data(), e.index)) {
      ExchangeMessage(FillIn(kAddFailed, e.name), MB_OK);
      break;
    }
    if (!AddReadSetup(e, file)) {
      ExchangeMessage(FillIn(kAddFailed, e.name), MB_OK | MB_ICONWARNING);
      break;
    }
    ExchangeMessage(FillIn(kAdded, e.name), MB_OK | MB_ICONINFORMATION);
  }
}

void SetupManager::CopyToInstrument(const std::vector<int>& rows) {
  if (!mngr_ || rows.empty()) return;
  const bool ext = UsesModeExtensions();
  // Declined and invalid rows are not counted as attempts, so they do not prevent the final
  // success message.
  int attempted = 0, transferred = 0;
  {
    ExchangeWait wait(mngr_, parent_, kTransferring);
    for (int row : rows) {
      if (row < 0 || row >= static_cast<int>(pc_.size())) continue;
      auto* rec = dynamic_cast<CConfigSettings*>(setups_->GetAt(pc_[row]));
      if (!rec) continue;
      // Must precede the comparison below, which sets the full name against the stored file names.
      rec->UpdateFullName();
      bool there = false;
      for (const InstrumentSetup& e : instrument_) {
        if (!EqualsNoCase(e.name, rec->Name)) continue;
        if (ext && StoredName(e) != rec->FullName) continue;
        there = true;
        break;
      }
      if (there && ExchangeMessage(FillIn(kExists, rec->Name), MB_YESNO) != IDYES) continue;
      ++attempted;
      // Into the instrument's current setup, so the bytes this program does not map stay the
      // instrument's own.
      std::vector<uint8_t> current(kSetupFileSize, 0);
      if (mngr_->ReadFileData(static_cast<int>(kSetupFileSize), current.data(), 0))
        std::copy(current.begin() + kSetupFileHeader, current.end(), rec->SettingsBlock.data());
      // Has to follow the copy above, which would otherwise overwrite the record's own values with
      // those of the instrument. If that read failed, the fields go into the block the record
      // already had.
      rec->FieldsToBlock();
      const CString fileName = ext ? rec->Name + Extension(rec->InstrumentMode) : rec->Name;
      // The name is set first, and if it is refused the block is not written.
      if (mngr_->SetSetupFileName(fileName) && mngr_->WriteSetupBlock(rec->SettingsBlock.data())) {
        ++transferred;
      } else {
        ExchangeMessage(FillIn(kCouldNotLoad, rec->Name), MB_OK);
      }
    }
  }
  if (attempted > 0 && transferred == attempted) ExchangeMessage(kAllTransferred, MB_OK | MB_ICONINFORMATION);
  LoadInstrumentList();
}

void SetupManager::DeleteInstrumentSetups(const std::vector<int>& rows) {
  if (!mngr_ || rows.empty()) return;
  if (ExchangeMessage(kSureDeleteText, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) return;
  bool any = false;
  for (int row : rows) {
    if (row < 0 || row >= static_cast<int>(instrument_.size())) continue;
    const InstrumentSetup& e = instrument_[row];
    // Uses the stored name, with its mode ending, because the displayed name may have lost that
    // ending.
    if (mngr_->DeleteSetupFile(StoredName(e))) any = true;
    else ExchangeMessage(FillIn(kDeleteFailed, StoredName(e)), MB_OK);
  }
  // Shown as soon as one file was deleted; each one that failed has already had its own message.
  if (any) ExchangeMessage(kDeleted, MB_OK | MB_ICONINFORMATION);
  LoadInstrumentList();
}

void SetupManager::DeletePcSetups(const std::vector<int>& rows) {
  if (rows.empty()) return;
  std::vector<int> positions;
  // Rows are turned into positions before the question is asked; a row out of range becomes -1.
  for (int row : rows) positions.push_back(row >= 0 && row < static_cast<int>(pc_.size()) ? pc_[row] : -1);
  if (ExchangeMessage(kSureDeleteText, MB_YESNOCANCEL | MB_ICONQUESTION | platform::MB_DEFBUTTON2) != IDYES) return;
  // Runs from the back because a deletion moves the later records down: with positions 3 and 5,
  // deleting 3 first would leave the other one at 4. This relies on the rows being passed in
  // ascending order.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    CConfig* rec = setups_->GetAt(*it);
    const int32_t id = rec ? rec->Id : -1;
    // When the current setup is deleted, the record with Id 1 becomes the current one.
    if (id == *currentId_) *currentId_ = 1;
    setups_->DeleteById(id);
  }
  ExchangeMessage(kDeleted, MB_OK | MB_ICONINFORMATION);
  FillPcList();
}

// The checks run in order and the first that applies decides; an empty result means the name can
// be used as it is.
SaveNameCheck CheckSaveName(const CConfigArray& setups, const CString& name, int32_t mode, int32_t currentId) {
  if (name.empty()) return {u"Please enter a name."};
  // Twelve characters pass, thirteen do not.
  if (name.size() >= 13) return {u"The setup name cannot exceed 12 characters."};
  const int32_t id = setups.FindIdByName(name, mode);
  // Tested before the characters, since names in angle brackets would otherwise get the message
  // about invalid characters instead.
  if (id == 0 || id == 1) return {u"You cannot overwrite the <default> or <Instrument Settings> configurations.", true};
  if (!IsValidNameText(name, u"_.-"))
    return {u"Invalid character in filename!\n Valid characters are 'A-Z', 'a-z', '0-9', and period ('.'),\ndash ('-'), "
            u"and underscore ('_').",
            true};
  // A name that belongs to another setup leads to the overwrite question, while saving under the
  // current setup's own name passes without one.
  if (id >= 0 && id != currentId) return {FillIn(kExists, name), false, true};
  return {};
}
