#include "comm/download_engine.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <system_error>

#include "platform/com.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_roles.h"
#include "records/instrument/instrument_text.h"
#include "records/support/folders_cal.h"

namespace comm {

namespace {

namespace fs = std::filesystem;
using platform::FromUtf8;

const platform::StringResource kDownloadEngineStrings[] = {
    {IDS_DOWNLOADED, "Downloaded"},
    {IDS_DOWNLOADED_HEADER, "The following files have been downloaded and a record window has been created"},
    {IDS_DELETE_NAMED_QUESTION, "Would you like to delete these files from the instrument?"},
};
const platform::StringTableRegistrar kDownloadEngineRegistrar(kDownloadEngineStrings,
                                                              std::size(kDownloadEngineStrings));

int Ask(const QString& text, unsigned type) {
  platform::MessageRequest r;
  r.text = text;
  r.type = type;
  return platform::Dialogs().Message(r);
}

// The facade takes the index and size arrays as 32-bit integer vectors.
struct IntArray {
  VARIANT v;
  explicit IntArray(const std::vector<int32_t>& values) {
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_I4;
    v.parray = SafeArrayCreateVector(VT_I4, 0, static_cast<uint32_t>(values.size()));
    if (v.parray && !values.empty()) std::memcpy(v.parray->pvData, values.data(), 4 * values.size());
  }
  ~IntArray() { VariantClear(&v); }
  IntArray(const IntArray&) = delete;
  IntArray& operator=(const IntArray&) = delete;
};

// The ZMODEM folders of one transfer: a private folder (mode 0700) made fresh for it and
// removed with everything in it when the transfer is over.
struct PrivateFolder {
  fs::path path;
  explicit PrivateFolder(const fs::path& root) {
    std::error_code ec;
    fs::create_directories(root, ec);
    std::string tmpl = (root / "corvane-zmodem-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path = tmpl;
  }
  ~PrivateFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// A folder name from an instrument's file name: no separators, never "." or "..".
std::string SafeFolderName(const CString& display) {
  std::string s = platform::ToUtf8(display);
  for (char& c : s)
    if (c == '/' || c == '\0') c = '_';
  if (s.empty() || s == "." || s == "..") s = "_" + s;
  return s;
}

void CannotWrite(const CString& target, const std::string& reason) {
  Ask(QString("Unable to write the file %1:\n%2").arg(Q(target), QString::fromStdString(reason)),
      platform::MB_OK | platform::MB_ICONWARNING);
}

// The file the container goes into. A name the user chose may be a link (into a shared folder,
// say): the file it names is replaced and the link stays. The program's own container replaces
// whatever stands at its name. False after a message when the links lead nowhere (a loop).
bool ContainerFile(const CString& target, bool chosen, fs::path* file) {
  const fs::path named(platform::ToUtf8(target));
  if (!chosen) {
    *file = named;
    return true;
  }
  try {
    *file = platform::FileNamedBy(named);
    return true;
  } catch (const platform::FileError& e) {
    CannotWrite(target, e.code() ? std::generic_category().message(e.code()) : std::string(e.what()));
    return false;
  }
}

// Moves the finished file over `file`; false after a message (naming `target`, the name the
// user knows) when it could not.
bool Replace(const fs::path& from, const fs::path& file, const CString& target) {
  std::error_code ec;
  fs::rename(from, file, ec);
  if (!ec) return true;
  const std::string reason = ec.message();
  fs::remove(from, ec);
  CannotWrite(target, reason);
  return false;
}

// The transfer's file beside the target: the target's name + ".part", and the server writes each
// file under that name + ".part" again. A name that leaves no room for both suffixes (the file
// system takes 255 bytes) uses a short name of its own in the same folder, so that any name the
// save dialog accepts still receives the container.
fs::path PartName(const fs::path& t) {
  constexpr size_t kNameMax = 255, kSuffixes = 2 * (sizeof ".part" - 1);
  if (t.filename().native().size() + kSuffixes <= kNameMax) return fs::path(t.native() + ".part");
  return t.parent_path() / (".corvane-download-" + std::to_string(::getpid()) + ".part");
}

}  // namespace

TransferCause CauseOf(HRESULT hr, bool zmodem, enumConnectMode link) {
  TransferCause c;
  auto set = [&](const char* text, bool stops) {
    c.text = FromUtf8(text);
    c.stops = stops;
  };
  switch (static_cast<uint32_t>(hr)) {
    case 0x8003500Au: c.inUse = true; break;
    case 0x8003500Cu:
      set("E_FAILEDOPENFILE1\n\nFile 'norv.hvbin' is being used by another person or program.\nClose any programs "
          "that might be using the file and try again.",
          true);
      break;
    case 0x8003500Du: set("E_FAILEDOPENFILE2", true); break;
    case 0x8003500Eu: set("E_FAILEDDOWNLOAD", link != CONNECT_USB && link != CONNECT_IPSBC); break;
    case 0x8003500Fu: set("E_SETFILEINDEX", zmodem); break;
    case 0x80035010u: set("E_GETFILEINFO", false); break;
    case 0x80035011u: set("E_CREATETHREAD", false); break;
    case 0x80035012u: set("E_INVALIDARG1", false); break;
    case 0x80035013u: set("E_INVALIDARG2", false); break;
    case 0x80035014u: set("E_INVALIDARG3", false); break;
    case 0x80035017u: zmodem ? set("E_FAILEDWRITE", true) : set("N/A", false); break;
    case 0x80035018u: zmodem ? set("E_FAILEDREAD", true) : set("N/A", false); break;
    case 0x80035019u:
      zmodem ? set("Canceled by user", true) : set("N/A", false);
      c.cancelled = zmodem;
      break;
    default:
      // The facade gave up on a transfer that stopped moving: the instrument fell silent, and
      // the link goes with it, so no further file is tried.
      if (hr == kCommDeadline) set("The instrument stopped answering.", true);
      else set("N/A", false);
      break;
  }
  return c;
}

// ---- the list ----

bool DownloadEngine::NewerFirmware() {
  return m_host && (m_host->IsQ47FirmwareAtLeast(2.0f) || m_host->IsVyxFirmwareAtLeast(2.1f));
}

void DownloadEngine::SetEntries(std::vector<DownloadEntry> entries) {
  m_entries = std::move(entries);
  const bool newer = NewerFirmware();
  for (DownloadEntry& e : m_entries) {
    std::string raw = e.info.ListName();
    e.rawName = DeviceToUnicodeString(platform::FromCp1252(raw));
    e.kind = 0;
    if (newer) e.kind = std::max(CFileInfo::TakeModeEnding(raw), 0);
    e.info.kind = e.kind;
    e.display = DeviceToUnicodeString(platform::FromCp1252(raw));
    e.info.name = e.display;
    const bool recovery = e.display.find(u".RC0") != CString::npos;
    e.info.SetRcFile(recovery);
    if (recovery) m_bRecoverySeen = true;
  }
}

bool DownloadEngine::ReadFileList(HWND wait) {
  m_entries.clear();
  m_bRecoverySeen = false;
  if (!m_facade) return false;
  m_facade->SetWaitWindow(wait);
  bool ok = false;
  DWORD count = 0;
  if (!m_facade->GetFileCount(&count, 0)) {
    if (m_facade->Cancelled() || m_facade->CheckLink())
      Ask("Unable to determine if any data is available for download.", platform::MB_OK | platform::MB_ICONINFORMATION);
  } else if (count == 0) {
    ok = true;
  } else {
    // GetFileCount has refused any count no instrument holds.
    std::vector<DownloadEntry> entries(count);
    CObArray infos;
    for (DownloadEntry& e : entries) infos.Add(&e.info);
    const int n = static_cast<int>(entries.size());
    const BOOL filled = n > 0 && (NewerFirmware() ? m_facade->GetFileInfoListEx(&infos, n, 0)
                                                  : m_facade->GetFileInfoList(&infos, n, 0));
    if (!filled && !m_facade->Cancelled() && !m_facade->CheckLink()) {
      // A dead line is no reason to wipe the instrument.
      Ask("Connection to instrument has been lost.", platform::MB_OK | platform::MB_ICONINFORMATION);
    } else if (!filled) {
      Ask("Could not read the File names. May need to reset to factory defaults.",
          platform::MB_OK | platform::MB_ICONINFORMATION);
    } else {
      SetEntries(std::move(entries));
      ok = true;
    }
  }
  m_facade->SetWaitWindow(static_cast<platform::WaitWindow*>(nullptr));
  return ok;
}

std::vector<int> DownloadEngine::Rows(bool showAll) {
  const int mode = m_host ? m_host->InstrumentMode() : 0;
  std::vector<int> rows;
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (showAll || m_entries[i].kind == mode) rows.push_back(static_cast<int>(i));
  return rows;
}

int DownloadEngine::Icon(int entry) const {
  const DownloadEntry& e = m_entries.at(static_cast<size_t>(entry));
  return e.kind + (e.info.IsRcFile() ? 3 : 0);
}

bool DownloadEngine::OffersShowAll(DWORD mask) {
  if (!m_host) return false;
  return (m_host->IsQ47FirmwareAtLeast(2.0f) && (mask & (0x80000 | 0x20000))) ||
         (m_host->IsQ47FirmwareAtLeast(2.1f) && (mask & 0x100000));
}

std::vector<int> DownloadEngine::SelectAllRows(const std::vector<int>& rows) {
  const int mode = m_host ? m_host->InstrumentMode() : 0;
  std::vector<int> out;
  for (int r : rows)
    if (Icon(r) == mode || Icon(r) == mode + 3) out.push_back(r);
  return out;
}

// ---- the download ----

bool DownloadEngine::Download(const std::vector<int>& selected, int visibleRows, const Options& options) {
  if (selected.empty()) {
    Ask("Please select at least one file to download.", platform::MB_OK | platform::MB_ICONWARNING);
    return false;
  }
  for (DownloadEntry& e : m_entries) {
    e.info.SetSelected(false);
    e.info.SetDownloaded(false);
    e.info.SetMatched(false);
  }
  std::set<int> kinds;
  for (int s : selected) {
    if (s < 0 || static_cast<size_t>(s) >= m_entries.size()) continue;
    m_entries[static_cast<size_t>(s)].info.SetSelected(true);
    kinds.insert(m_entries[static_cast<size_t>(s)].kind);
  }
  if (kinds.size() >= 2) {
    Ask("Multiple file types selected for download.\nOnly files of the same type may be selected when downloading "
        "multiple files.",
        platform::MB_OK | platform::MB_ICONWARNING);
    for (DownloadEntry& e : m_entries) e.info.SetSelected(false);
    return false;
  }
  if (kinds.empty()) return false;

  const enumConnectMode link = m_facade ? m_facade->GetConnectionType() : CONNECT_NONE;
  const bool zmodem = m_host && m_host->CanUseZModem() && m_facade && link != CONNECT_USB && link != CONNECT_IPSBC;
  const Result result = zmodem ? TransferZModem(options) : TransferBinary(options);
  if (result == kCancelled) {
    Ask("The download has been canceled.", platform::MB_OK | platform::MB_ICONINFORMATION);
    return true;
  }
  if (result == kStopped) return true;
  if (m_host) m_host->AddLogEntry(IDS_DOWNLOADED);

  int answer;
  if (static_cast<int>(m_transferred.size()) != visibleRows) {
    answer = options.askDeleteNamed ? options.askDeleteNamed(m_transferred) : platform::IDNO;
  } else {
    answer = Ask(
        "The files have been downloaded and a record window has been created.\nWould you like to delete all files "
        "from the instrument?",
        platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
  }
  if (answer != platform::IDYES) return true;
  const int save = Ask("Do you wish to save the downloaded file(s) on the PC before deleting them from the instrument?",
                       platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
  if (save == platform::IDCANCEL) return true;
  // Nothing is deleted that the user wanted kept on the PC and that is not saved there.
  if (save == platform::IDYES && !(m_host && m_host->SaveActiveDocumentAs())) return true;
  // Every file that stays on the instrument is named. A failed delete on a line that no longer
  // answers ends the deletes (the facade has already dropped the link and closed the Instrument
  // Manager); the files after it stay too.
  QStringList kept;
  bool linkGone = false;
  for (DownloadEntry& e : m_entries) {
    if (!e.info.IsSelected() || !e.info.IsDownloaded() || e.info.IsMatched() || !m_facade) continue;
    if (linkGone || !m_facade->DeleteInstrumentFile(e.rawName)) {
      kept << Q(e.display);
      linkGone = linkGone || !m_facade->CheckLink();
    }
  }
  if (!kept.isEmpty())
    Ask(QString("Failed to delete file from the %1!\n%2").arg(Q(g_strInstrumentModel), kept.join('\n')),
        platform::MB_OK | platform::MB_ICONWARNING);
  return true;
}

DownloadEngine::Plan DownloadEngine::MakePlan() {
  Plan p;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const DownloadEntry& e = m_entries[i];
    if (!e.info.IsSelected()) continue;
    uint32_t index;
    std::memcpy(&index, e.info.listRecord + 24, 4);
    p.entries.push_back(static_cast<int>(i));
    p.indices.push_back(static_cast<int32_t>(index));
    p.sizes.push_back(static_cast<int32_t>(e.info.ListSize()));
  }
  m_transferred.clear();
  m_container.clear();
  m_writing.clear();
  return p;
}

CString DownloadEngine::ChooseOutput(bool ask) {
  const CString folder = GetCommonDataFolder(true);
  if (!ask) return folder + FromUtf8(kContainerName);
  platform::FileRequest r;
  r.open = false;
  r.title = "Save Bin File As";
  r.folder = Q(folder);
  char name[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(name, sizeof name, "%Y%m%d_%H%M%S", &local);
  r.fileName = name;
  r.filters = QStringList{"Halvard Bin File (*.hvbin)"};
  r.defaultSuffix = "hvbin";
  r.confirmOverwrite = true;
  return platform::Dialogs().GetFileName(r).path.toStdU16String();
}

std::unique_ptr<TransferWindow> DownloadEngine::OpenProgress(const Options& options) {
  // A network link cannot give up a transfer half-way: no Cancel there.
  std::unique_ptr<TransferWindow> win = options.openProgress(m_facade->GetConnectionType() != CONNECT_IPSBC);
  m_facade->SetProgressWindow(win->Handle());
  m_facade->SetWaitWindow(win->Handle());
  return win;
}

void DownloadEngine::ClearProgressWindow() {
  m_facade->SetProgressWindow(nullptr);
  m_facade->SetControlInt(0, 0x40002, 3);
  m_facade->SetWaitWindow(static_cast<platform::WaitWindow*>(nullptr));
}

bool DownloadEngine::OnFileFailed(const DownloadEntry& e, size_t k, size_t n, HRESULT result, bool zmodem,
                                  bool* cancelled) {
  const enumConnectMode link = m_facade->GetConnectionType();
  TransferCause cause = CauseOf(result, zmodem, link);
  if (cause.inUse) {
    Ask(QString("Unable to download file '%1'.\nThe file is currently in use on the instrument.").arg(Q(e.display)),
        platform::MB_OK | platform::MB_ICONWARNING);
    return n != 1;
  }
  if (cause.cancelled) {
    *cancelled = true;
    return false;
  }
  // A file this computer could not write: the system's reason goes with the cause, so that a
  // full disk is not taken for a broken link.
  if (const CString& reason = m_facade->LastFileFailure(); !reason.empty() && !m_writing.empty()) {
    const size_t codeEnd = std::min(cause.text.find(u'\n'), cause.text.size());
    cause.text.insert(codeEnd,
                      QString("\nThe file %1 could not be written:\n%2").arg(Q(m_writing), Q(reason)).toStdU16String());
  }
  // A link that is gone takes every further file with it. A failed file on the USB and network
  // links leaves the link standing (the server resets its own end), so one that is really gone
  // - a device off the bus, a module that takes no new connection - is found by a link test and
  // counted lost here: nothing else would notice it before the user's next click.
  const bool sparedLink = link == CONNECT_USB || link == CONNECT_IPSBC;
  if (m_facade->LinkLostNoted()) {
    cause.stops = true;
  } else if (((!cause.stops && k + 1 < n) || sparedLink) && !m_facade->CheckLink()) {
    cause.stops = true;
    if (!m_facade->LinkLostNoted()) m_facade->NoteLinkLost();
  }
  if (k + 1 == n || cause.stops) {
    Ask(QString("Failed to download file %1.\n\nCause: %2\n\nThe file may be in use on the meter or connection to "
                "the meter was interrupted.  Please try again.")
            .arg(Q(e.display), Q(cause.text)),
        platform::MB_OK | platform::MB_ICONWARNING);
    return false;
  }
  return Ask(QString("Failed to download file %1\n\nCause: %2\n\nDownload remaining files?").arg(Q(e.display), Q(cause.text)),
             platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

DownloadEngine::Result DownloadEngine::OpenAndMatch(const CString& container, const std::vector<int>& positionToEntry) {
  // A file the instrument lists with no bytes comes over whole but gives no record, and the
  // translation has no name for it: say which ones, so that none vanishes without a word.
  QStringList empty;
  for (int entry : positionToEntry) {
    const DownloadEntry& e = m_entries[static_cast<size_t>(entry)];
    if (e.info.IsDownloaded() && e.info.ListSize() == 0) empty << Q(e.display);
  }
  if (!empty.isEmpty())
    Ask(QString("The following files hold no data on the instrument and have been skipped:\n%1").arg(empty.join('\n')),
        platform::MB_OK | platform::MB_ICONINFORMATION);
  std::vector<int> positions;
  if (!m_host || !m_host->OpenContainer(container, &positions)) return kStopped;
  const std::set<int> translated(positions.begin(), positions.end());
  for (size_t j = 0; j < positionToEntry.size(); ++j) {
    DownloadEntry& e = m_entries[static_cast<size_t>(positionToEntry[j])];
    if (!e.info.IsDownloaded()) continue;
    if (translated.count(static_cast<int>(j) + 1)) m_transferred.push_back(e.display);
    else e.info.SetMatched(true);  // not translated: stays on the instrument
  }
  return kDone;
}

bool DownloadEngine::TransferFile(TransferWindow& win, DownloadEntry& e, size_t k, size_t n, const CString& out,
                                  VARIANT& indices, VARIANT& sizes, DWORD mask, bool* cancelled, bool* stopped) {
  // The listed size is the instrument's unsigned 32-bit word: up to 4 GiB - 1. The window that
  // counts bytes takes it whole through its handle, where the server's counts arrive too; a
  // window of int ranges gets as much of it as an int holds.
  const uint32_t size = e.info.ListSize();
  win.SetRange(0, static_cast<int>(std::min<uint32_t>(size, INT32_MAX)));
  SendMessage(win.Handle(), platform::WM_SET_PROGRESS_RANGE, 0, static_cast<intptr_t>(size));
  win.SetText(platform::Format("Downloading %s [file %d of %d]", platform::ToUtf8(e.display).c_str(),
                               static_cast<int>(k + 1), static_cast<int>(n)));
  const bool ok = m_facade->DownloadFiles(out, &indices, &sizes, static_cast<int>(k), mask);
  // The transfer's own result, taken before the progress window pumps events: a page's timer
  // that asks the instrument something meanwhile leaves the facade's last result its own.
  const HRESULT result = m_facade->LastResult();
  if (ok) {
    e.info.SetDownloaded(true);
    if (win.Cancelled()) {
      win.SetText(FromUtf8("Canceling..."));
      *cancelled = true;
    }
  } else if (win.Cancelled()) {
    *cancelled = true;
  } else if (!OnFileFailed(e, k, n, result, mask != 0, cancelled)) {
    *stopped = !*cancelled;
  }
  win.Cancelled();
  win.SetPos(0);
  return ok;
}

DownloadEngine::Result DownloadEngine::TransferBinary(const Options& options) {
  if (m_host) m_host->SetAskGeneralInfo(options.addGeneralInfo);
  Plan plan = MakePlan();
  if (!m_facade || plan.entries.empty()) return kStopped;
  const CString target = ChooseOutput(options.saveContainer);
  if (target.empty()) return kCancelled;
  fs::path file;
  if (!ContainerFile(target, options.saveContainer, &file)) return kStopped;
  // The download goes to a name of its own: a file already at the target survives a failure.
  const fs::path part = PartName(file);
  std::error_code ec;
  fs::remove(part, ec);
  m_writing = target;

  std::unique_ptr<TransferWindow> win = OpenProgress(options);
  IntArray indices(plan.indices), sizes(plan.sizes);
  const size_t n = plan.entries.size();
  bool cancelled = false, stopped = false;
  int succeeded = 0;
  for (size_t k = 0; k < n && !cancelled && !stopped; ++k) {
    DownloadEntry& e = m_entries[static_cast<size_t>(plan.entries[k])];
    if (TransferFile(*win, e, k, n, platform::FromUtf8(part.string()), indices.v, sizes.v, 0, &cancelled, &stopped) &&
        !cancelled)
      ++succeeded;
  }
  ClearProgressWindow();
  win.reset();
  if (cancelled || succeeded == 0) {
    fs::remove(part, ec);
    return cancelled ? kCancelled : kStopped;
  }
  if (!Replace(part, file, target)) return kStopped;
  m_container = target;
  return OpenAndMatch(target, plan.entries);
}

DownloadEngine::Result DownloadEngine::TransferZModem(const Options& options) {
  if (m_host) m_host->SetAskGeneralInfo(options.addGeneralInfo);
  Plan plan = MakePlan();
  if (!m_facade || plan.entries.empty()) return kStopped;
  PrivateFolder base(zmodemRoot.empty() ? platform::TempFolder() : zmodemRoot);
  if (base.path.empty()) {
    Ask(QString("Unable to create temporary path: %1\nDownload is canceled.")
            .arg(QString::fromStdString(platform::TempFolder().string())),
        platform::MB_OK | platform::MB_ICONWARNING);
    return kCancelled;
  }
  std::unique_ptr<TransferWindow> win = OpenProgress(options);
  IntArray indices(plan.indices), sizes(plan.sizes);
  const size_t n = plan.entries.size();
  bool cancelled = false, stopped = false;
  std::vector<CString> folders;
  std::vector<int> folderEntries;
  std::set<std::string> taken;  // the folder names of this transfer
  for (size_t k = 0; k < n && !cancelled && !stopped; ++k) {
    DownloadEntry& e = m_entries[static_cast<size_t>(plan.entries[k])];
    // Two files may show one name ("SITE.s" and a "SITE" kept from firmware that wrote no kind
    // ending): each gets a folder of its own, or the second would land on the first one's files
    // and the conversion would take that folder twice.
    const std::string shown = SafeFolderName(e.display);
    std::string name = shown;
    for (int i = 2; !taken.insert(name).second; ++i) name = shown + " (" + std::to_string(i) + ")";
    const fs::path folder = base.path / name;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      Ask(QString("Unable to create temporary path: %1\nDownload is canceled.").arg(QString::fromStdString(folder.string())),
          platform::MB_OK | platform::MB_ICONWARNING);
      cancelled = true;
      break;
    }
    const CString path = platform::FromUtf8(folder.string());
    m_writing = path;
    if (TransferFile(*win, e, k, n, path, indices.v, sizes.v, 1023, &cancelled, &stopped)) {
      folders.push_back(path);
      folderEntries.push_back(plan.entries[k]);
    }
  }
  ClearProgressWindow();
  win.reset();
  if (cancelled || folders.empty()) return cancelled ? kCancelled : kStopped;
  // The files are here; the user now says where their container goes.
  const CString target = ChooseOutput(options.saveContainer);
  if (target.empty()) return kCancelled;
  fs::path file;
  if (!ContainerFile(target, options.saveContainer, &file)) return kStopped;
  const fs::path part = PartName(file);
  std::error_code ec;
  fs::remove(part, ec);
  // The translation manager converts behind its own progress window, which can cancel.
  CString reason;
  const Result converted = options.convertFolders(folders, platform::FromUtf8(part.string()), &reason);
  if (converted != kDone) {
    fs::remove(part, ec);
    if (converted == kCancelled) return kCancelled;
    // A full disk or a folder that takes no files is said as such, not left to a guess.
    QString text = QString("Unable to convert the downloaded files into %1.").arg(Q(target));
    if (!reason.empty()) text += "\n" + Q(reason);
    Ask(text, platform::MB_OK | platform::MB_ICONWARNING);
    return kStopped;
  }
  if (!Replace(part, file, target)) return kStopped;
  m_container = target;
  return OpenAndMatch(target, folderEntries);
}

}  // namespace comm
