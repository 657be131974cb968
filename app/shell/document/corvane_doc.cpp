#include "shell/document/corvane_doc.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include "comm/download_engine.h"
#include "comm/file_alert_dlg.h"
#include "comm/translate/translate_core.h"
#include "comm/translate_mngr.h"
#include "controls/wait_dlg.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/recent_files.h"
#include "platform/ui/wait_poll.h"
#include "platform/ui/window_roles.h"
#include "records/record/record_list.h"
#include "records/support/folders_cal.h"
#include "shell/application/corvane_app.h"
#include "shell/document/child_frame.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/frame/gen_record_info.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"
#include "translator/api/norv_translator.h"

namespace {

const platform::StringResource kCorvaneDocStrings[] = {
    {CCorvaneDoc::IDS_LOADING_FILE, "Loading File"},
    {CCorvaneDoc::IDS_SAVING_FILE, "Saving File"},
    {CCorvaneDoc::IDS_FILES_SKIPPED, "The following files could not be parsed and have been skipped."},
    {CCorvaneDoc::IDS_RECORDING_ERRORS,
     "The following files had errors in the sound or voice recordings.  One or more of the recordings may be "
     "missing or incomplete."},
    {CCorvaneDoc::IDS_UNKNOWN_FORMAT, "Unknown file format"},
    {CCorvaneDoc::AFX_IDS_SAVEFILECOPY, "Save Copy As"},
};
const platform::StringTableRegistrar kCorvaneDocRegistrar(kCorvaneDocStrings, std::size(kCorvaneDocStrings));

// The wait loop's view of the wait window: pumps it at every poll; the archive work is not
// cancelled half way (a half-read archive is no document, a half-written one no file). The
// window is never asked for Cancel: asked, it would take Escape or its close box for one and
// say that it is being attempted, while the load or save goes on to its end.
class PumpOnly : public platform::WaitWindow {
 public:
  explicit PumpOnly(CWaitDlg& dlg) : dlg_(dlg) {}
  bool QueryCancel() override {
    PumpDialogMessages(&dlg_);
    return true;
  }

 private:
  CWaitDlg& dlg_;
};

// What the worker hands back to the GUI thread.
struct ArchiveJob {
  std::unique_ptr<CRecordList> list;
  int32_t family = 0;
  std::string error;  // empty: done
};

// The name a Save As proposes: the title up to the first ":", "/" or "\", without the
// extension of the file it came from.
CString ProposedName(const QString& title, const QString& ext) {
  QString name = title;
  const int cut = name.indexOf(QRegularExpression(QStringLiteral("[:/\\\\]")));
  if (cut >= 0) name.truncate(cut);
  for (const char* known : {".hvbin", ".bin", ".norvdl"})
    if (name.endsWith(QLatin1String(known), Qt::CaseInsensitive)) name.chop(int(strlen(known)));
  return (name + ext).toStdU16String();
}

// A file that opened no document: the message, then which file (one of several opened at once,
// or from the recent-file list, is otherwise not known), and why where the message does not
// say it.
void SayNotOpened(int stringId, const QString& path, const QString& why = {}) {
  platform::MessageRequest r;
  r.text = Q(platform::LoadResString(stringId)) + QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
  if (!why.isEmpty()) r.text += QLatin1Char('\n') + why;
  r.type = platform::MB_OK | platform::MB_ICONWARNING;
  r.stringId = stringId;
  platform::Dialogs().Message(r);
}

}  // namespace

CCorvaneDoc::CCorvaneDoc() : m_records(std::make_unique<CRecordList>()) {}
CCorvaneDoc::~CCorvaneDoc() = default;

bool CCorvaneDoc::OnNewDocument() {
  platform::Document::OnNewDocument();
  SetModifiedFlag(true);
  return true;
}

bool CCorvaneDoc::IsScratchFile(const QString& path) const {
  return QFileInfo(path).fileName().compare(QLatin1String(comm::DownloadEngine::kContainerName), Qt::CaseInsensitive) == 0;
}

bool CCorvaneDoc::AskGeneralInfo(GeneralRecordTexts& texts) {
  CGenRecordInfo dlg(QApplication::activeWindow());
  dlg.m_strUser = texts.user;
  dlg.m_strLocation = texts.location;
  dlg.m_strJobDescription = texts.jobDescription;
  dlg.m_strNote = texts.note;
  if (dlg.DoModal() != CGenRecordInfo::IDOK_) return false;
  texts.user = dlg.m_strUser;
  texts.location = dlg.m_strLocation;
  texts.jobDescription = dlg.m_strJobDescription;
  texts.note = dlg.m_strNote;
  texts.applyToAll = dlg.m_bUseForAll;
  return true;
}

bool CCorvaneDoc::EditGeneralInfo(CNorvRecord* shown) {
  if (!shown) return false;
  CGenRecordInfo dlg(QApplication::activeWindow());
  dlg.m_strUser = shown->User();
  dlg.m_strLocation = shown->Location();
  dlg.m_strJobDescription = shown->JobDescription();
  dlg.m_strNote = shown->Note();
  dlg.m_bUseForAll = TRUE;  // the dialog serves this document's records, not a download
  if (dlg.DoModal() != CGenRecordInfo::IDOK_) return false;
  auto apply = [&dlg](CNorvRecord& r) {
    r.headerTexts[CNorvRecord::kTextUser] = dlg.m_strUser;
    r.headerTexts[CNorvRecord::kTextLocation] = dlg.m_strLocation;
    r.headerTexts[CNorvRecord::kTextJob] = dlg.m_strJobDescription;
    r.headerTexts[CNorvRecord::kTextNote] = dlg.m_strNote;
  };
  if (dlg.m_bUseForAll) {
    for (int i = 0; i < m_records->GetCount(); ++i)
      if (CNorvRecord* r = m_records->GetRecordAt(i)) apply(*r);
  } else {
    apply(*shown);
  }
  SetModifiedFlag(true);
  return true;
}

bool CCorvaneDoc::OnOpenDocument(const QString& path) {
  m_failedFiles.clear();
  const std::string narrow = path.toStdString();
  unsigned version = 0;
  switch (GetHVFileType(narrow.c_str(), &version)) {
    case NORV_FILE_ARCHIVE: return SerializeArchive(path, false);
    case NORV_FILE_CONTAINER: {
      CCorvaneApp* app = CCorvaneApp::Get();
      CTranslateMngr mngr;
      mngr.m_pParent = app ? app->MainFrame() : nullptr;
      mngr.m_askGeneralInfo = [this](GeneralRecordTexts& t) { return AskGeneralInfo(t); };
      const int added = mngr.TranslateFile(path.toStdU16String(), m_records.get(), app ? app->m_bAskGeneralInfo : FALSE,
                                           0, &m_failedFiles);
      QWidget* parent = mngr.m_pParent;
      if (!m_failedFiles.empty())
        CFileAlertDlg(parent, m_failedFiles, IDS_FILES_SKIPPED, 0, CFileAlertDlg::kModeNote).DoModal();
      std::vector<CString> recordingErrors;
      for (int i = 0; i < m_records->GetCount(); ++i) {
        const CNorvRecord* r = m_records->GetRecordAt(i);
        if (r && translate::HasRecordingErrors(*r)) recordingErrors.push_back(r->headerTexts[CNorvRecord::kTextIdentifier]);
      }
      if (!recordingErrors.empty())
        CFileAlertDlg(parent, recordingErrors, IDS_RECORDING_ERRORS, 0, CFileAlertDlg::kModeNote).DoModal();
      if (added > 0 && app) app->m_nInstrumentFamily = m_records->familyWord;
      // A container that gave nothing and named nothing would otherwise fail without a word.
      // An empty file (a copy that failed) reads as a container of no files.
      if (added == 0 && m_failedFiles.empty())
        SayNotOpened(platform::kIdpFailedToOpenDoc, path,
                     QFileInfo(path).size() == 0 ? QStringLiteral("The file is empty.") : QString());
      return added > 0;
    }
    default: SayNotOpened(IDS_UNKNOWN_FORMAT, path); return false;
  }
}

bool CCorvaneDoc::OnSaveDocument(const QString& path) {
  if (!SerializeArchive(path, true)) return false;
  SetModifiedFlag(false);
  return true;
}

bool CCorvaneDoc::SerializeArchive(const QString& path, bool storing) {
  CCorvaneApp* app = CCorvaneApp::Get();
  QWidget* owner = app ? app->MainFrame() : nullptr;
  CWaitDlg wait;
  wait.SetText(storing ? IDS_SAVING_FILE : IDS_LOADING_FILE);

  auto job = std::make_shared<ArchiveJob>();
  const std::filesystem::path file(path.toStdString());
  CRecordList* current = m_records.get();
  const int32_t family = m_records->familyWord;
  platform::WaitWork work;
  if (storing) {
    // The GUI thread leaves the document alone until the worker has ended.
    work = [job, file, current, family](std::stop_token) {
      platform::BelowNormalPriority();
      try {
        SaveRecordArchiveFile(file, *current, family);
      } catch (const std::exception& e) {
        job->error = e.what();
      }
    };
  } else {
    work = [job, file](std::stop_token) {
      platform::BelowNormalPriority();
      auto list = std::make_unique<CRecordList>();
      try {
        job->family = OpenRecordArchiveFile(file, *list);
        job->list = std::move(list);
      } catch (const std::exception& e) {
        job->error = e.what();
      }
    };
  }
  PumpOnly pump(wait);
  platform::WaitOptions options;
  options.window = &pump;
  options.deadline = std::chrono::hours(24);
  options.thread = app ? app->ArchiveThread() : nullptr;
  // The worker reads from the start; the wait window is shown beside it and, while it reads,
  // the GUI thread makes the record window that follows a load, so that once the records are
  // there only they are left to show.
  options.started = [&wait, owner, storing, this] {
    wait.Create(owner);
    if (!storing) m_preparedFrame = shell::PrepareRecordWindow();
  };
  const platform::WaitResult result = platform::RunAndWait(std::move(work), options);
  wait.DestroyWindow();
  if (result != platform::WaitResult::Done && job->error.empty()) job->error = "the operation did not end";

  if (!job->error.empty()) {
    const QString what = storing ? QStringLiteral("The file %1 could not be saved: %2")
                                 : QStringLiteral("The file %1 could not be opened: %2");
    platform::MessageBoxText(what.arg(QFileInfo(path).fileName(), QString::fromStdString(job->error)), QString(),
                             platform::MB_OK | platform::MB_ICONWARNING);
    return false;
  }
  if (!storing) {
    m_records = std::move(job->list);
    m_nSchema = m_records->archiveSchema;
    if (app) {
      app->m_nInstrumentFamily = job->family;
      app->m_nArchiveSchema = m_nSchema;
    }
  }
  return true;
}

std::unique_ptr<shell::CChildFrame> CCorvaneDoc::TakePreparedFrame() { return std::move(m_preparedFrame); }

BOOL CCorvaneDoc::DoSave(const CString& pathIn, BOOL bReplace) {
  CString path = pathIn;
  // The import's temporary container is never written over: it becomes a Save As. Nor is any
  // other container: an archive written over it would lose the instrument's own files.
  const QString target0 = Q(path);
  if (path.find(u"norv.hvbin") != CString::npos || target0.endsWith(QLatin1String(".hvbin"), Qt::CaseInsensitive) ||
      target0.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive))
    path.clear();
  CCorvaneApp* app = CCorvaneApp::Get();
  if (path.empty()) {
    if (!app || app->Documents().Templates().empty()) return FALSE;
    platform::DocTemplate* t = app->Documents().Templates().front().get();
    CString folder = platform::Profile::GetString("Settings", "DefaultOpenDirectory", u"");
    if (folder.empty()) folder = GetMyDocumentsFolder();
    if (folder.empty()) folder = GetCommonDataFolder(false);
    if (!folder.empty() && folder.back() != u'/') folder += u'/';
    QString ext = t->GetDocString(platform::DocTemplate::FilterExt).section(QLatin1Char(';'), 0, 0);
    CString name;
    if (bReplace) name = folder + ProposedName(Title(), ext);
    else if (!PathName().isEmpty()) name = folder + QFileInfo(PathName()).fileName().toStdU16String();
    if (!app->PromptForFileName(name, bReplace ? AFX_IDS_SAVEFILE : AFX_IDS_SAVEFILECOPY,
                                OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, FALSE, t))
      return FALSE;
    path = name;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QString target = Q(path);
  const bool saved = OnSaveDocument(target);
  QApplication::restoreOverrideCursor();
  if (!saved) {
    SetModifiedFlag(true);
    return FALSE;
  }
  if (bReplace) {
    SetPathName(QFileInfo(target).absoluteFilePath());
    if (app) app->RecentFiles().Add(QFileInfo(target).absoluteFilePath());
  }
  return TRUE;
}

void InstallRecordDocument(CCorvaneApp& app) {
  app.m_makeDocument = [](int) -> std::unique_ptr<platform::Document> { return std::make_unique<CCorvaneDoc>(); };
  // Each opened document gets its record window: the report view over the document's records.
  app.m_makeFrame = [](int, platform::Document& doc) -> QWidget* {
    auto* records = dynamic_cast<CCorvaneDoc*>(&doc);
    if (!records) return nullptr;
    std::unique_ptr<shell::CChildFrame> prepared = records->TakePreparedFrame();
    shell::CChildFrame* frame = prepared.release();
    if (frame)
      frame->SetRecordList(&records->Records());
    else
      frame = new shell::CChildFrame(&records->Records());
    frame->View()->SetDocument(&doc);
    frame->setWindowTitle(WindowTitleText(doc.Title()));
    // Save As renames the document: its window's caption follows.
    QObject::connect(&doc, &platform::Document::titleChanged, frame,
                     [frame](const QString& title) { frame->setWindowTitle(WindowTitleText(title)); });
    frame->View()->openFftGraph = [document = QPointer<platform::Document>(&doc)](const CNorvRecord& record) {
      if (document) shell::OpenFftGraph(*document, const_cast<CNorvRecord*>(&record));
    };
    frame->View()->editGeneralInfo = [records, view = frame->View()] {
      records->EditGeneralInfo(const_cast<CNorvRecord*>(view->ShownRecordPtr()));  // the document's own record
    };
    return frame;
  };
}
