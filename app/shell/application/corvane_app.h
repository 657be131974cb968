// The application object: admits one running instance, opens the profile, registers the
// document templates, creates the main frame, opens the files of the command line, makes the
// data folder and migrates the calibration-history logs once. It holds the state of the
// current instrument session that the rest of the program reads (the facade, model, family,
// mode, serial number, status block) and answers the firmware and model gates.
//
// One object exists while the program runs (tests make their own, one at a time);
// CCorvaneApp::Get() finds it.
#pragma once
#include <deque>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "platform/text.h"
#include "platform/types.h"
#include "shell/connect/instrument_link.h"
#include "shell/application/server_registration.h"

class CNorvCommMngr;  // app/comm: the instrument access facade
class CNorvRecord;
class CMainFrame;
class CSessionLogDlg;
class ConfigContext;
class QWidget;

namespace platform {
class CommandRegistry;
class Document;
class DocManager;
class DocTemplate;
class KeptThread;
class RecentFileList;
class SingleInstance;
}  // namespace platform

class CCorvaneApp : public QObject {
 public:
  // Template resource ids, registered in this order.
  static constexpr int kIdrRecordTemplate = 109;
  static constexpr int kIdrBinaryTemplate = 110;
  static constexpr int kIdrFftTemplate = 839;
  // Commands of the application.
  static constexpr int ID_FILE_NEW = 57600;
  static constexpr int ID_FILE_OPEN = 57601;
  static constexpr int ID_FILE_PRINT_SETUP = 57606;
  static constexpr int ID_APP_ABOUT = 57664;
  static constexpr int ID_APP_EXIT = 57665;
  // Framework strings.
  static constexpr int AFX_IDS_OPENFILE = 61440;
  static constexpr int AFX_IDS_ALLFILTER = 61442;
  static constexpr int IDS_MODE_CHANGED = 788;
  static constexpr int kSystemInfoZModem = 0x2000F;
  static constexpr DWORD OFN_HIDEREADONLY = 0x4;
  static constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;

  CCorvaneApp();
  ~CCorvaneApp() override;
  CCorvaneApp(const CCorvaneApp&) = delete;
  CCorvaneApp& operator=(const CCorvaneApp&) = delete;
  static CCorvaneApp* Get();

  // ---- Start-up and shutdown ----
  struct StartOptions {
    QStringList files;           // from the command line
    QString instanceName = QStringLiteral("Corvane");
    bool singleInstance = true;
    bool showFrame = true;
    QString programFolder;       // where the server and the old calibration logs lie; empty: the program's folder
  };
  // FALSE ends the program (another instance took the files, or start-up failed); the
  // process then ends with StartExitCode(): 0 after a hand-over, 1 on a failure.
  BOOL InitInstance(const StartOptions& options);
  int StartExitCode() const { return m_nStartExitCode; }
  // What start-up found or did about the communication server's class registration.
  shell::ServerRegistration ServerRegistrationAtStart() const { return m_serverRegistration; }
  int ExitInstance();
  // Files handed over by a later start: the frame comes forward and opens them.
  void OnActivationRequest(const QStringList& files);

  // ---- Commands ----
  void OnFileOpen();
  // The file dialog of the program. Start folder: "Settings"/"DefaultOpenDirectory", else
  // the documents folder, else the common data folder; OK writes the folder back.
  BOOL PromptForFileName(CString& fileName, UINT titleId, DWORD flags, BOOL bOpen, platform::DocTemplate* pTemplate);
  // Opens a file through its template (null after the framework's message when it cannot).
  bool OpenDocumentFile(const QString& path);
  // Opens the files one after another, each in a window of its own. Files that come while
  // one opens (handed over by a later start, dropped on the main window), or while a modal
  // window or a translation keeps the program busy, wait their turn: the translator holds
  // one translation at a time.
  void OpenFilesInTurn(const QStringList& files);

  // ---- Instrument session ----
  // The application owns the one facade: it becomes g_pCommMngr (app/comm) and the link the
  // gates ask. DeleteCommMngr deletes it (which disconnects) and clears the pointer.
  void AttachCommMngr(std::unique_ptr<CNorvCommMngr> facade);
  // Puts another link in the facade's place (tests script the instrument with it).
  void SetInstrumentLink(std::unique_ptr<InstrumentLink> link);
  void DeleteCommMngr();
  InstrumentLink* Link() const { return m_pLink.get(); }

  // The session-log entry 788 "Mode Changed" and WM_MODE_CHANGED to the main frame when a Q47
  // of firmware 2.0 or later reports another mode; TRUE when the mode differs. The argument
  // is kept for the callers' form and does not change the check.
  BOOL CheckInstrumentModeChanged(BOOL bFromPage = FALSE);
  // Ends the Instrument Manager sheet (result 0) from any of its pages or sub-pages.
  static void EndInstrumentManager(QWidget* page);

  // ---- Gates ----
  float InstrumentFirmware() const;
  BOOL IsQ47Model() const;
  BOOL IsVyxModel() const;
  BOOL IsQ47FirmwareAtLeast(float v) const;
  BOOL IsVyxFirmwareAtLeast(float v) const;
  static BOOL IsQ47Record(const CNorvRecord* record);
  // A record's firmware is the number its record stores (`CNorvRecord::FirmwareVersion`:
  // "1.1.5" is 1.1), the one the translation and the exports read too.
  static BOOL IsQ47RecordFirmwareAtLeast(const CNorvRecord* record, float v);
  static BOOL IsVyxRecordFirmwareAtLeast(const CNorvRecord* record, float v);
  BOOL IsQ47OrVyxV13() const;
  BOOL SupportsIeq(const CNorvRecord* record) const;
  BOOL SupportsOptionMaskPages() const;
  BOOL IsQ47OrVyxV21() const;
  BOOL SupportsCalCheckHistory(const CNorvRecord* record) const;
  BOOL IsQ47OrVyxV15(const CNorvRecord* record) const;
  BOOL CanUseZModem() const;

  // ---- State ----
  // The facade pointer g_pCommMngr, the model text g_strInstrumentModel (initially "Q47 NORV")
  // and the status block g_InstrumentStatus are the process-wide ones of app/comm, set to their
  // initial values when the application object is made.
  platform::DocTemplate* m_pRecordTemplate = nullptr;
  platform::DocTemplate* m_pFftTemplate = nullptr;
  QPointer<QWidget> m_pScreenGrabberDlg;
  QPointer<QWidget> m_pLiveStreamDlg;
  BOOL m_bAskGeneralInfo = 0;
  BOOL m_bManagerOpen = 0;
  BOOL m_bModeStale = 0;
  BOOL m_bReopenManager = 0;
  int m_nInstrumentFamily = 0;
  int m_nInstrumentMode = 0;
  int m_nSerialNumber = 0;
  int m_nArchiveSchema = 2000;
  CString m_strProductName;
  BOOL m_bOwnsInstance = 0;
  std::string m_strLocale, m_strSavedLocale;
  BOOL m_bUseZModem = 0;

  // The wall clock the status age is counted on: the status carries the instrument's clock
  // time, so only a wall time compares with it (tests set a fixed one).
  std::function<time_t()> m_now = [] { return std::time(nullptr); };

  // The record document and its frames come with their own classes; until they are set a
  // template's document holds only its path and has no window.
  std::function<std::unique_ptr<platform::Document>(int templateId)> m_makeDocument;
  std::function<QWidget*(int templateId, platform::Document&)> m_makeFrame;

  platform::DocManager& Documents() { return *m_docs; }
  platform::RecentFileList& RecentFiles() { return *m_recent; }
  // The thread the documents' archive loads and saves run on, started with the program.
  platform::KeptThread* ArchiveThread() const { return m_archiveThread.get(); }
  CMainFrame* MainFrame() const;
  CSessionLogDlg* SessionLog() const;

 private:
  void RegisterTemplates();
  void OpenQueuedFiles();
  std::deque<QString> m_queuedFiles;
  bool m_bOpeningQueued = false;  // a turn is running: it takes every file queued meanwhile
  bool m_bQueueRetryArmed = false;
  std::unique_ptr<InstrumentLink> m_pLink;
  std::unique_ptr<ConfigContext> m_pConfigContext;  // installed for the setup records
  std::unique_ptr<platform::DocManager> m_docs;
  std::unique_ptr<platform::RecentFileList> m_recent;
  std::unique_ptr<platform::KeptThread> m_archiveThread;
  std::unique_ptr<platform::SingleInstance> m_pSingleInstance;
  QPointer<CMainFrame> m_pMainFrame;
  int m_nStartExitCode = 0;
  shell::ServerRegistration m_serverRegistration = shell::ServerRegistration::NotFound;
};
