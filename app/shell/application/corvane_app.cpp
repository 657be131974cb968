/*
 * Runs the program from start to exit: it claims the single instance, registers the document
 * templates, builds the main frame, opens the named files and owns the link to the instrument.
 * Files from the command line and from later starts pass through one queue, which waits while a
 * window is busy. Instrument state is shared through globals: g_pCommMngr points at the facade
 * that the link owns, while g_strInstrumentModel and g_InstrumentStatus feed the mode check and
 * the feature gates. The gates combine the model's first three characters with a minimum firmware
 * version.
 */
#include "shell/application/corvane_app.h"

#include <clocale>
#include <cstdio>

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "comm/comm_mngr.h"
#include "controls/session_log.h"
#include "instmgr/sheet/im_page.h"
#include "platform/dynload.h"
#include "platform/folders.h"
#include "platform/locale.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/document.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/recent_files.h"
#include "platform/ui/single_instance.h"
#include "platform/ui/wait_poll.h"
#include "platform/ui/window_roles.h"
#include "records/support/folders_cal.h"
#include "records/record/norv_record.h"
#include "shell/application/app_config_context.h"
#include "shell/application/cal_migration.h"
#include "shell/connect/comm_mngr_link.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/upload_library.h"
#include "shell/application/server_registration.h"

namespace {

const platform::StringResource kCorvaneAppStrings[] = {
    {CCorvaneApp::IDS_MODE_CHANGED, "Mode Changed"},
};
const platform::StringTableRegistrar kCorvaneAppRegistrar(kCorvaneAppStrings, std::size(kCorvaneAppStrings));

CCorvaneApp* g_app = nullptr;

// The document strings of the two file templates.
const char* const kRecordDocString =
    "\nCorvane\nCorvane\nHalvard Norv Files (*.norvdl)\n.norvdl\nCorvanex.Document\nCorvane.Document";
const char* const kBinaryDocString =
    "\nCorvane\nCorvane\nHalvard binary files (*.hvbin)\n.hvbin\nCorvane.Document\nCorvane.Document";

// First three characters of a model text.
bool ModelIs(const CString& model, std::u16string_view family) { return model.compare(0, 3, family) == 0; }

// Until the record document is set (m_makeDocument), a template's document holds only its
// file's path, so a file still reaches its template and the recent-file list.
class PathOnlyDocument : public platform::Document {
 public:
  bool OnOpenDocument(const QString&) override { return true; }
};

}  // namespace

CCorvaneApp::CCorvaneApp()
    : m_docs(std::make_unique<platform::DocManager>()), m_recent(std::make_unique<platform::RecentFileList>(6)) {
  // Set before the rest of the body, so code reached from here on can already find the application
  // through Get().
  g_app = this;
  // The Instrument Manager's pages ask the mode check when they become active.
  CIMPage::SetModeCheck([this](bool fromPage) { return CheckInstrumentModeChanged(fromPage) != FALSE; });
  m_pConfigContext = std::make_unique<AppConfigContext>(*this);
  // The context is installed as a raw pointer that m_pConfigContext keeps alive, so the destructor
  // has to uninstall it before that member goes.
  SetConfigContext(m_pConfigContext.get());
  // With this default IsQ47Model() is true before any instrument is attached; the firmware gates
  // still fail, because without a link the firmware is 0.
  g_strInstrumentModel = u"Q47 NORV";
  std::fill(std::begin(g_InstrumentStatus), std::end(g_InstrumentStatus), 0);
  m_docs->SetRecentFiles(m_recent.get());
  connect(m_docs.get(), &platform::DocManager::documentOpened, this, [this](platform::Document*, QWidget* frame) {
    if (frame && m_pMainFrame) m_pMainFrame->AddDocumentFrame(frame);
  });
}

CCorvaneApp::~CCorvaneApp() {
  // The instrument is disconnected while the main frame still exists; the frame is deleted next,
  // and the global hooks are cleared last.
  DeleteCommMngr();
  delete m_pMainFrame.data();
  // Clears the hooks only if this object is still the registered application. The context gets its
  // own test, since someone else may have installed another one meanwhile, and that one must stay.
  if (g_app == this) {
    g_app = nullptr;
    CIMPage::SetModeCheck(nullptr);
    if (&GetConfigContext() == m_pConfigContext.get()) SetConfigContext(nullptr);
  }
}

CCorvaneApp* CCorvaneApp::Get() { return g_app; }

CMainFrame* CCorvaneApp::MainFrame() const { return m_pMainFrame.data(); }
CSessionLogDlg* CCorvaneApp::SessionLog() const { return m_pMainFrame ? m_pMainFrame->SessionLog() : nullptr; }

// ---- Start-up and shutdown ----

void CCorvaneApp::RegisterTemplates() {
  // Both factories are looked up when a document or frame is made, not when the template is added,
  // so m_makeDocument and m_makeFrame may be set after registration. Without a frame factory the
  // template gets a null frame.
  auto add = [this](int id, const QString& docString) {
    return m_docs->AddTemplate(std::make_unique<platform::DocTemplate>(
        id, docString,
        [this, id]() -> std::unique_ptr<platform::Document> {
          if (m_makeDocument) return m_makeDocument(id);
          return std::make_unique<PathOnlyDocument>();
        },
        [this, id](platform::Document& doc) { return m_makeFrame ? m_makeFrame(id, doc) : nullptr; }));
  };
  m_pRecordTemplate = add(kIdrRecordTemplate, kRecordDocString);
  add(kIdrBinaryTemplate, kBinaryDocString);
  // FFT graph windows show records already loaded: no file type, title or filter.
  m_pFftTemplate = add(kIdrFftTemplate, QString());
}

// A FALSE return means that the program must not run; main then exits with the start exit code. A
// hand-over leaves that code untouched, while an instance that gives no answer or fails to start
// sets it to 1.
BOOL CCorvaneApp::InitInstance(const StartOptions& options) {
  QStringList files;
  // Paths are made absolute first, because a running instance that receives them may have a
  // different working directory.
  for (const QString& f : options.files) files << QFileInfo(f).absoluteFilePath();

  if (options.singleInstance) {
    m_pSingleInstance = std::make_unique<platform::SingleInstance>(options.instanceName);
    switch (m_pSingleInstance->Start(files)) {
      case platform::SingleInstance::Outcome::First: break;
      case platform::SingleInstance::Outcome::HandedOver: return FALSE;
      case platform::SingleInstance::Outcome::NoAnswer:
        std::fprintf(stderr, "corvane: another instance is running but did not answer within 2 seconds\n");
        m_nStartExitCode = 1;
        return FALSE;
      case platform::SingleInstance::Outcome::Failed:
        std::fprintf(stderr, "corvane: %s\n", m_pSingleInstance->ErrorText().toLocal8Bit().constData());
        m_nStartExitCode = 1;
        return FALSE;
    }
    m_bOwnsInstance = 1;
    connect(m_pSingleInstance.get(), &platform::SingleInstance::activationRequested, this,
            &CCorvaneApp::OnActivationRequest);
  }

  // The communication server registers itself from beside the program when the profile has
  // no usable registration: without it no connection of any kind can be made.
  const std::filesystem::path programFolder =
      options.programFolder.isEmpty() ? platform::ProgramFolder() : std::filesystem::path(options.programFolder.toStdString());
  m_serverRegistration = shell::EnsureServerRegistered(programFolder);

  // The previous locale is kept for ExitInstance to restore. The setlocale call below passes null,
  // so it only reads the name of the locale now in force.
  m_strSavedLocale = platform::SetUserLocale();
  if (const char* now = std::setlocale(LC_ALL, nullptr)) m_strLocale = now;

  // The recent list and the templates must be ready before OpenFilesInTurn below, which needs a
  // template for each file.
  m_recent->Load();
  RegisterTemplates();
  m_archiveThread = std::make_unique<platform::KeptThread>();

  m_pMainFrame = new CMainFrame;
  // The firmware-upgrade wizard, looked for beside the program each time it is needed.
  m_pMainFrame->m_pUploader = shell::MakeLibraryUploader(programFolder);

  // No empty document at start: only the files named are opened.
  OpenFilesInTurn(files);

  if (options.showFrame) m_pMainFrame->show();
  m_pMainFrame->StartDeviceWatcher();

  // A profile that cannot be kept does not stop the start, but the user must know that
  // nothing set now (the recent files, the connection, the folders) will be there next time.
  if (const std::string why = platform::Registry::WhyNotKept(); !why.empty())
    platform::MessageBoxText(QString::fromStdString("Your settings cannot be read or saved: " + why +
                                                    ".\n\nThe program uses its default settings, and changes "
                                                    "you make are not kept. What is there is left as it is."),
                             QString(), platform::MB_OK | platform::MB_ICONWARNING);

  CString dataFolder = GetCommonDataFolder(false);
  if (!dataFolder.empty()) {
    // The folder has to exist before the migration, which writes the merged logs into it.
    platform::EnsureFolder(platform::ToUtf8(dataFolder));
    CString programFolder = options.programFolder.isEmpty() ? GetAppFolder(true) : options.programFolder.toStdU16String();
    // The migration appends file names directly, so /opt/corvane must become /opt/corvane/ or it
    // would look for /opt/corvaneQ47CalHistory.log.
    if (!programFolder.empty() && programFolder.back() != u'/') programFolder += u'/';
    MigrateCalHistoryLogs(programFolder);
  }
  return TRUE;
}

// The link goes before the single-instance claim, so the instrument is released before a new start
// can become the first instance.
int CCorvaneApp::ExitInstance() {
  DeleteCommMngr();
  if (m_pSingleInstance) {
    m_pSingleInstance.reset();
    m_bOwnsInstance = 0;
  }
  if (!m_strSavedLocale.empty()) platform::RestoreLocale(m_strSavedLocale);
  return 0;
}

// An activation without files just brings the window forward, since an empty list leaves the queue
// as it was.
void CCorvaneApp::OnActivationRequest(const QStringList& files) {
  if (m_pMainFrame) m_pMainFrame->BringToFront();
  OpenFilesInTurn(files);
}

void CCorvaneApp::OpenFilesInTurn(const QStringList& files) {
  for (const QString& f : files) m_queuedFiles.push_back(f);
  OpenQueuedFiles();
}

void CCorvaneApp::OpenQueuedFiles() {
  // Opening a file can run an event loop in which another activation arrives. That nested call
  // only appends its files and returns here; the loop already running below picks them up, so
  // documents open one at a time and in order.
  if (m_bOpeningQueued || m_queuedFiles.empty()) return;
  // A modal window (the Instrument Manager, a question) or a disabled main window (a
  // translation or an archive behind its wait window) is busy: the files wait until it ends.
  const bool busy = QApplication::activeModalWidget() || (m_pMainFrame && !m_pMainFrame->isEnabled());
  if (busy) {
    // One retry timer at a time: more files arriving during the wait join the queue without
    // starting further timers. Each retry tests for a busy window again.
    if (!m_bQueueRetryArmed) {
      m_bQueueRetryArmed = true;
      QTimer::singleShot(100, this, [this] {
        m_bQueueRetryArmed = false;
        OpenQueuedFiles();
      });
    }
    return;
  }
  m_bOpeningQueued = true;
  // The destructor clears the flag on every way out, an exception included; left set, it would
  // block the queue for good.
  struct TurnEnds {
    bool& flag;
    ~TurnEnds() { flag = false; }
  } ends{m_bOpeningQueued};
  while (!m_queuedFiles.empty()) {
    // The path is copied and removed before it is opened, so a file that fails is not tried again
    // and a nested call may append to the queue meanwhile.
    const QString next = m_queuedFiles.front();
    m_queuedFiles.pop_front();
    OpenDocumentFile(next);
  }
}

// ---- Commands ----

bool CCorvaneApp::OpenDocumentFile(const QString& path) { return m_docs->OpenDocumentFile(path) != nullptr; }

void CCorvaneApp::OnFileOpen() {
  CString name;
  if (PromptForFileName(name, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr))
    OpenDocumentFile(Q(name));
}

BOOL CCorvaneApp::PromptForFileName(CString& fileName, UINT titleId, DWORD flags, BOOL bOpen, platform::DocTemplate* pTemplate) {
  // The folder last used comes first, then the user's documents, then the common data folder.
  CString folder = platform::Profile::GetString("Settings", "DefaultOpenDirectory", u"");
  if (folder.empty()) folder = GetMyDocumentsFolder();
  if (folder.empty()) folder = GetCommonDataFolder(false);
  if (!folder.empty() && folder.back() != u'/') folder += u'/';

  platform::FileFilters filters = m_docs->Filters(pTemplate, Q(platform::LoadResString(AFX_IDS_ALLFILTER)));
  platform::FileRequest request;
  request.open = bOpen;
  request.title = Q(platform::LoadResString(static_cast<int>(titleId)));
  request.folder = Q(folder);
  request.fileName = Q(fileName);
  request.filters = filters.filters;
  request.selectedFilter = 0;
  request.defaultSuffix = filters.defaultSuffix;
  request.mustExist = (flags & OFN_FILEMUSTEXIST) != 0;
  request.parent = m_pMainFrame;
  platform::FileAnswer answer = platform::Dialogs().GetFileName(request);
  // On cancel both the caller's file name and the remembered folder stay unchanged.
  if (answer.path.isEmpty()) return FALSE;
  fileName = answer.path.toStdU16String();
  // The folder is stored without its final slash, so /data/june/a.norvdl leaves /data/june; the
  // slash is put back at the next prompt.
  size_t slash = fileName.rfind(u'/');
  if (slash != CString::npos)
    platform::Profile::WriteString("Settings", "DefaultOpenDirectory", fileName.substr(0, slash));
  return TRUE;
}

// ---- Instrument session ----

void CCorvaneApp::AttachCommMngr(std::unique_ptr<CNorvCommMngr> facade) {
  // The old link is dropped even when the new facade is null, so attaching null amounts to
  // disconnecting.
  DeleteCommMngr();
  if (!facade) return;
  // The raw pointer is taken before the move empties facade; the object itself stays put, and the
  // link now owns it.
  g_pCommMngr = facade.get();
  m_pLink = std::make_unique<CommMngrLink>(std::move(facade));
}

// A link set this way leaves g_pCommMngr null, so the gates below, which ask the link for the
// firmware, work while code that reads the global sees no facade.
void CCorvaneApp::SetInstrumentLink(std::unique_ptr<InstrumentLink> link) {
  DeleteCommMngr();
  m_pLink = std::move(link);
}

// Does nothing harmful without a link, which lets the destructor call it again after ExitInstance.
void CCorvaneApp::DeleteCommMngr() {
  // The link owns the facade; deleting it disconnects the instrument.
  m_pLink.reset();
  g_pCommMngr = nullptr;
}

// Returns TRUE for as long as the instrument's mode differs from the one held in
// m_nInstrumentMode, but logs and posts the change only once, while m_bModeStale is still clear.
BOOL CCorvaneApp::CheckInstrumentModeChanged(BOOL) {
  // This also ends the check when there is no link, because the firmware is then 0.
  if (!IsQ47FirmwareAtLeast(2.0f)) return FALSE;
  if (m_pLink) {
    // Word 4 holds the time of the status in local time, so it is converted before it is compared
    // with the computer's UTC clock. A status from second 1000 is kept at 1004 (age 4) and read
    // again at 1006 (age 6) or at 990 (age -10).
    const int64_t local = static_cast<int64_t>(g_InstrumentStatus[4]);
    const int64_t utc = LocalClockToUtc(local);
    // A status more than 5 s away from the computer's clock either way is read again: after
    // the computer's clock was stepped back, the held one lies ahead of it and would otherwise
    // go unread (and a mode change unseen) for as long as the step.
    const int64_t age = static_cast<int64_t>(m_now()) - utc;
    if (age > 5 || age < -5) {
      // Read into a buffer of its own, so a failed read leaves the held status whole and the mode
      // is then judged from the old words.
      DWORD status[16] = {};
      if (m_pLink->ReadExtendedStatus(status)) std::copy(status, status + 16, g_InstrumentStatus);
    }
  }
  const int mode = static_cast<int>(g_InstrumentStatus[3]);
  if (mode == m_nInstrumentMode) return FALSE;
  if (!m_bModeStale) {
    m_bModeStale = 1;
    m_bReopenManager = 1;
    if (CSessionLogDlg* log = SessionLog()) log->AddLogEntry(IDS_MODE_CHANGED);
    // Posted rather than called, so the main frame acts after this check has returned to the page
    // that asked; the new mode travels with the message.
    platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_MODE_CHANGED, 0, mode);
  }
  return TRUE;
}

void CCorvaneApp::EndInstrumentManager(QWidget* page) {
  auto* p = dynamic_cast<platform::PropertyPage*>(page);
  // A page may sit in a container's inner sheet, so the outermost sheet is the one to end; ending
  // the inner one would leave the manager open. Widgets that are not property pages, or are in no
  // sheet, are ignored.
  if (p && p->Sheet()) p->Sheet()->OuterSheet()->EndDialog(0);
}

// ---- Gates ----

float CCorvaneApp::InstrumentFirmware() const { return m_pLink ? m_pLink->GetFirmwareVersion() : 0.0f; }
BOOL CCorvaneApp::IsQ47Model() const { return ModelIs(g_strInstrumentModel, u"Q47"); }
BOOL CCorvaneApp::IsVyxModel() const { return ModelIs(g_strInstrumentModel, u"Vyx"); }
BOOL CCorvaneApp::IsQ47FirmwareAtLeast(float v) const { return IsQ47Model() && InstrumentFirmware() >= v; }
BOOL CCorvaneApp::IsVyxFirmwareAtLeast(float v) const { return IsVyxModel() && InstrumentFirmware() >= v; }

// A null record gives FALSE, and the record gates below rely on that to stop before they read its
// firmware.
BOOL CCorvaneApp::IsQ47Record(const CNorvRecord* record) { return record && ModelIs(record->ModelText(), u"Q47"); }
BOOL CCorvaneApp::IsQ47RecordFirmwareAtLeast(const CNorvRecord* record, float v) {
  return IsQ47Record(record) && record->FirmwareVersion() >= v;
}
BOOL CCorvaneApp::IsVyxRecordFirmwareAtLeast(const CNorvRecord* record, float v) {
  return record && ModelIs(record->ModelText(), u"Vyx") && record->FirmwareVersion() >= v;
}

// The minimum applies to the Vyx alone: a Q47 passes at any firmware, even with no link, while a
// Vyx at 1.2 fails and one at 1.3 passes.
BOOL CCorvaneApp::IsQ47OrVyxV13() const { return IsQ47Model() || IsVyxFirmwareAtLeast(1.3f); }
BOOL CCorvaneApp::IsQ47OrVyxV21() const { return IsQ47Model() || IsVyxFirmwareAtLeast(2.1f); }
BOOL CCorvaneApp::SupportsOptionMaskPages() const { return IsQ47FirmwareAtLeast(1.2f) || IsVyxFirmwareAtLeast(1.3f); }

BOOL CCorvaneApp::SupportsIeq(const CNorvRecord* record) const {
  // A given record decides alone, whatever is connected: a Vyx record made at firmware 1.2 gives
  // FALSE even with a new Q47 attached.
  if (record) return IsQ47RecordFirmwareAtLeast(record, 1.2f) || IsVyxRecordFirmwareAtLeast(record, 1.3f);
  return IsQ47FirmwareAtLeast(1.2f) || IsVyxFirmwareAtLeast(1.3f);
}

BOOL CCorvaneApp::SupportsCalCheckHistory(const CNorvRecord* record) const {
  // The Q47 minimum equals that of SupportsIeq, but the Vyx needs 1.4, so a Vyx at 1.3 passes
  // there and fails here.
  if (record) return IsQ47RecordFirmwareAtLeast(record, 1.2f) || IsVyxRecordFirmwareAtLeast(record, 1.4f);
  return IsQ47FirmwareAtLeast(1.2f) || IsVyxFirmwareAtLeast(1.4f);
}

BOOL CCorvaneApp::IsQ47OrVyxV15(const CNorvRecord* record) const {
  if (record) return IsQ47RecordFirmwareAtLeast(record, 1.2f) || IsVyxRecordFirmwareAtLeast(record, 1.5f);
  return IsQ47Model() || IsVyxFirmwareAtLeast(1.5f);
}

BOOL CCorvaneApp::CanUseZModem() const {
  // The firmware test also proves that m_pLink is set, since without a link the firmware is 0; the
  // call below depends on this order.
  if (!m_bUseZModem || !IsQ47FirmwareAtLeast(1.6f)) return FALSE;
  CString text;
  double value = 0;
  if (!m_pLink->GetSystemInfoText(kSystemInfoZModem, text) || text.empty() ||
      !platform::ParseFloatC(platform::ToUtf8(platform::Trim(text)), &value))
    value = 0;
  // The answer is a number in text form: 1 allows the transfer and 0 refuses it, with the cut at
  // 0.5. A failed query, an empty text or one that does not parse counts as 0.
  return static_cast<float>(value) >= 0.5f;
}
