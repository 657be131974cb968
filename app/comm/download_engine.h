// The work behind the Instrument Manager's Download page, with no window in it: the
// instrument's file list (kinds, display names, recovery files, which rows a mode shows), the
// transfer of the chosen files (binary into one container, or by ZMODEM into folders that are
// then converted), the opening of the container as a record document, and the deletion of what
// was downloaded and translated.
//
// What may be deleted is tracked by container position, never by name: a translated record
// names the file by its header identifier, which need not be the instrument's name. Binary:
// record n comes from the k-th marked file with n = k + 1 (a failed file keeps its empty
// entry). ZMODEM: the container's records follow the folders of the files that arrived.
//
// The page supplies what needs a window: the progress window (TransferWindow), and the program
// state and documents (DownloadHost).
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "comm/comm_mngr.h"
#include "platform/text.h"
#include "platform/types.h"
#include "records/instrument/file_info.h"

namespace comm {

enum DownloadTextId : int {
  IDS_DOWNLOADED = 1487,
  // The alert's own texts have no ids of the instrument program's: they take ids of their own,
  // away from the program's numbers.
  IDS_DOWNLOADED_HEADER = 31690,
  IDS_DELETE_NAMED_QUESTION = 31691,
};

// What the download needs of the program (the shell implements it).
class DownloadHost {
 public:
  virtual ~DownloadHost() = default;
  virtual bool IsQ47FirmwareAtLeast(float v) = 0;
  virtual bool IsVyxFirmwareAtLeast(float v) = 0;
  virtual int InstrumentMode() = 0;
  virtual int SerialNumber() = 0;
  // The application's mode check: true when the instrument's mode changed (the page then
  // refuses to become active).
  virtual bool InstrumentModeChanged() = 0;
  // The ZMODEM gate (option, model, firmware and the instrument's information text).
  virtual bool CanUseZModem() = 0;
  virtual void SetUseZModem(bool on) = 0;
  virtual void SetAskGeneralInfo(bool on) = 0;
  // Opens the container as a new record document. `positions`: the container positions
  // (1-based) of the records it holds. False when no document was made (a container that
  // could not be opened, or whose every record failed).
  virtual bool OpenContainer(const CString& path, std::vector<int>* positions) = 0;
  // "Save As" of the active document (the new record document); true only when it was saved.
  virtual bool SaveActiveDocumentAs() = 0;
  virtual void AddLogEntry(int stringId) = 0;
};

// The progress window of a transfer, as the engine drives it.
class TransferWindow {
 public:
  virtual ~TransferWindow() = default;
  // The handle the facade reports progress to and asks "cancelled?".
  virtual HWND Handle() = 0;
  virtual void SetRange(int low, int high) = 0;
  virtual void SetPos(int pos) = 0;
  virtual void SetText(const CString& text) = 0;
  // Pumps the window's events; true once the user pressed Cancel.
  virtual bool Cancelled() = 0;
};

// One file of the instrument.
struct DownloadEntry {
  CFileInfo info;   // the list record and the selected/downloaded/matched/recovery flags
  CString rawName;  // the instrument's name (what a delete names)
  CString display;  // the name shown: the raw name, its kind ending cut on newer firmware
  int kind = 0;     // 0 sound level, 1 RT-60, 2 FFT
};

// Why one file failed, from the facade's last result.
struct TransferCause {
  CString text;
  bool stops = false;      // ends the transfer
  bool cancelled = false;  // ends it as cancelled
  bool inUse = false;      // the file is open on the instrument (a message of its own)
};
TransferCause CauseOf(HRESULT hr, bool zmodem, enumConnectMode link);

class DownloadEngine {
 public:
  enum Result { kDone = 0, kStopped = 1, kCancelled = 2 };
  static constexpr const char* kContainerName = "norv.hvbin";

  DownloadEngine(CNorvCommMngr* facade, DownloadHost* host) : m_facade(facade), m_host(host) {}

  // ---- the list ----
  // Reads the instrument's files (the wait window becomes the facade's for the time); false
  // after its message when no list could be had. Entries are empty afterwards on failure.
  bool ReadFileList(HWND wait);
  // The Q47 2.0 / Vyx 2.1 firmware whose list has kind endings, dates and the extended read.
  bool NewerFirmware();
  // The entries given rows: all with `showAll`, else those of the instrument's mode.
  std::vector<int> Rows(bool showAll);
  // The list icon of an entry: its kind, + 3 for a recovery file.
  int Icon(int entry) const;
  // Whether "Show All Files" is offered, from the option mask.
  bool OffersShowAll(DWORD optionMask);
  // The rows that "Select All" selects: those whose icon is the mode or the mode + 3.
  std::vector<int> SelectAllRows(const std::vector<int>& rows);
  bool RecoverySeen() const { return m_bRecoverySeen; }
  std::vector<DownloadEntry>& Entries() { return m_entries; }
  // Takes entries as a list read would make them (tests, and the list read itself).
  void SetEntries(std::vector<DownloadEntry> entries);

  // ---- the download ----
  struct Options {
    bool addGeneralInfo = false;
    bool saveContainer = false;  // ask where the container goes
    // Opens the progress window (Cancel disabled when asked).
    std::function<std::unique_ptr<TransferWindow>(bool cancelEnabled)> openProgress;
    // The question of the delete step with the names: IDYES or IDNO.
    std::function<int(const std::vector<CString>& names)> askDeleteNamed;
    // Converts the ZMODEM download folders into the container `out` (the translation
    // manager, with its progress window and Cancel): kDone, kStopped (failed) or kCancelled.
    // On kStopped `reason` gets the system's words when the container could not be written.
    std::function<Result(const std::vector<CString>& folders, const CString& out, CString* reason)> convertFolders;
  };
  // The whole download of the selected entries: checks, transfer, document, the delete
  // questions and the delete. True when the caller should read the list again (every path
  // but the first two checks).
  bool Download(const std::vector<int>& selectedEntries, int visibleRows, const Options& options);

  // The transfers on their own (the entries marked selected, of one kind); kDone, kStopped
  // or kCancelled. Afterwards the entries that may be deleted are downloaded and not matched.
  Result TransferBinary(const Options& options);
  Result TransferZModem(const Options& options);
  // The names the last transfer downloaded and translated.
  const std::vector<CString>& TransferredNames() const { return m_transferred; }
  // The container the last transfer made (the default one, or the chosen file).
  const CString& Container() const { return m_container; }
  // Where ZMODEM folders are made (the user's temporary folder; tests point elsewhere).
  std::filesystem::path zmodemRoot;

 private:
  struct Plan {
    std::vector<int> entries;  // positions in m_entries, in list order
    std::vector<int32_t> indices, sizes;
  };
  Plan MakePlan();
  // The output path: the default container, or the save dialog's choice (empty: cancelled).
  CString ChooseOutput(bool ask);
  // One failed file: the messages; true when the transfer goes on with the next file.
  bool OnFileFailed(const DownloadEntry& e, size_t k, size_t n, HRESULT result, bool zmodem, bool* cancelled);
  // Opens the made container, marks what translated; kDone or kStopped.
  Result OpenAndMatch(const CString& container, const std::vector<int>& positionToEntry);
  // The progress window, made the facade's progress and wait window.
  std::unique_ptr<TransferWindow> OpenProgress(const Options& options);
  void ClearProgressWindow();
  // One file of a transfer into `out` (mask 0: binary); true when it arrived.
  bool TransferFile(TransferWindow& win, DownloadEntry& e, size_t k, size_t n, const CString& out, VARIANT& indices,
                    VARIANT& sizes, DWORD mask, bool* cancelled, bool* stopped);

  CNorvCommMngr* m_facade;
  DownloadHost* m_host;
  std::vector<DownloadEntry> m_entries;
  bool m_bRecoverySeen = false;
  std::vector<CString> m_transferred;
  CString m_container;
  // Where the transfer writes, by the name the user knows: the container of a binary transfer
  // (the transfer itself writes beside it), the download folder of the ZMODEM file. A failure
  // to write there is told with this name.
  CString m_writing;
};

}  // namespace comm
