/*
 * Asks for a format, an output name and an optional viewer, then writes the history map to the
 * chosen file. Choices are loaded from the profile on construction and stored again on
 * destruction. The output path comes either from the file dialog or from the typed name joined to
 * the last folder, and accept decides between them before it writes and starts the viewer.
 */
#include "instmgr/calhistory/cal_history_export_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include "instmgr/calhistory/cal_history_export.h"
#include "instmgr/calhistory/calibration_entry.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "records/support/folders_cal.h"

namespace {

using E = CCalibrationHistoryExportDlg;
constexpr int IDS_NOT_WRITTEN = 1576;
const platform::StringResource kCalHistoryExportDlgStrings[] = {
    {E::IDS_TITLE, "Export Calibration History"},
    {E::IDS_NO_FILE, "Please specify a valid output file"},
    {E::IDS_VIEWER_FAILED, "The viewer application could not be started."},
    {IDS_NOT_WRITTEN, "The export file could not be written."},
};
const platform::StringTableRegistrar kCalHistoryExportDlgRegistrar(kCalHistoryExportDlgStrings,
                                                                   std::size(kCalHistoryExportDlgStrings));

CString C(const QString& s) { return s.toStdU16String(); }

// An empty folder stays empty, so that it does not turn into the root directory.
CString WithSeparator(CString folder) {
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder;
}

bool EndsLowerWith(const CString& name, const char16_t* ext) {
  return Q(name).toLower().contains(QString::fromStdU16String(ext));
}

}  // namespace

CCalibrationHistoryExportDlg::CCalibrationHistoryExportDlg(CCalibrationEntryMap* map, int viewType, int serialNumber,
                                                           QWidget* parent)
    : QDialog(parent), m_pEntryMap(map), m_viewType(viewType) {
  m_launchViewer = platform::Profile::GetInt("Settings", "LaunchViewerApp", 1);
  m_exportMode = platform::Profile::GetInt("Settings", "ExportCalHistoryMode", 1);
  // Serial 42 gives "CalHist_00042" and no instrument gives "CalHist_00000". The suffix is left
  // off because it depends on the format, which is known only at accept.
  m_fileName = platform::Format("CalHist_%05d", serialNumber);
  m_outFolder = platform::Profile::GetString("Settings", "ExportCalHistoryOutFolder", u"");
  m_viewerApp = platform::Profile::GetString("Settings", "ExportCalHistoryViewerApp", u"");
}

// Runs after Cancel too. The format, the launch choice and a browsed folder or viewer change their
// members at once and are therefore kept, whereas a viewer typed into the box is kept only if
// accept has read it.
CCalibrationHistoryExportDlg::~CCalibrationHistoryExportDlg() {
  platform::Profile::WriteInt("Settings", "ExportCalHistoryMode", m_exportMode);
  platform::Profile::WriteInt("Settings", "LaunchViewerApp", m_launchViewer);
  platform::Profile::WriteString("Settings", "ExportCalHistoryOutFolder", m_outFolder);
  platform::Profile::WriteString("Settings", "ExportCalHistoryViewerApp", m_viewerApp);
}

int CCalibrationHistoryExportDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CCalibrationHistoryExportDlg::OnInitDialog() {
  if (m_bInitialised) return;
  m_bInitialised = true;
  setWindowTitle(QString::fromStdU16String(platform::LoadResString(IDS_TITLE)));
  auto* group = new QGroupBox("Export as", this);
  m_radioCsv = new QRadioButton("&Comma Delimited File (csv)", group);
  m_radioText = new QRadioButton("Text file (txt)", group);
  auto* gl = new QVBoxLayout(group);
  gl->addWidget(m_radioCsv);
  gl->addWidget(m_radioText);
  m_editFile = new QLineEdit(this);
  auto* browseFile = new QPushButton("Browse", this);
  m_checkLaunch = new QCheckBox("&Automatically Launch Viewer App", this);
  m_editViewer = new QLineEdit(this);
  auto* browseViewer = new QPushButton("Browse", this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Output Filename", this), 0, 0);
  grid->addWidget(m_editFile, 1, 0);
  grid->addWidget(browseFile, 1, 1);
  grid->addWidget(m_checkLaunch, 2, 0);
  grid->addWidget(m_editViewer, 3, 0);
  grid->addWidget(browseViewer, 3, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  connect(m_radioCsv, &QRadioButton::clicked, this, [this] {
    m_exportMode = 1;
    UpdateKeepingTypedNames();
  });
  connect(m_radioText, &QRadioButton::clicked, this, [this] {
    m_exportMode = 2;
    UpdateKeepingTypedNames();
  });
  connect(m_checkLaunch, &QCheckBox::clicked, this, [this](bool on) {
    m_launchViewer = on ? 1 : 0;
    UpdateKeepingTypedNames();
  });
  connect(browseFile, &QPushButton::clicked, this, [this] { OnBrowseOutput(); });
  connect(browseViewer, &QPushButton::clicked, this, [this] { OnBrowseViewer(); });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
  // Fills the new widgets from the loaded settings, so it must come after all of them are created.
  UpdateControls();
}

void CCalibrationHistoryExportDlg::UpdateControls() {
  m_radioCsv->setChecked(m_exportMode == 1);
  // Mode 3 can only come from the stored setting. It shows as the text format and stays in force
  // until one of the two format buttons is clicked.
  m_radioText->setChecked(m_exportMode == 2 || m_exportMode == 3);
  m_editFile->setText(Q(m_fileName));
  m_editViewer->setText(Q(m_viewerApp));
  m_checkLaunch->setChecked(m_launchViewer != 0);
}

// UpdateControls writes the member values into both edit boxes, which would wipe out names typed
// but not yet accepted. The texts are therefore saved around the call.
void CCalibrationHistoryExportDlg::UpdateKeepingTypedNames() {
  const QString file = m_editFile->text(), viewer = m_editViewer->text();
  UpdateControls();
  m_editFile->setText(file);
  m_editViewer->setText(viewer);
}

// Falls back from the stored folder to the documents folder and then to the common data folder.
// The result is kept in m_outFolder with its closing slash, so callers can append a name directly,
// and it is saved with the settings.
CString CCalibrationHistoryExportDlg::OutputFolder() {
  if (m_outFolder.empty()) m_outFolder = GetMyDocumentsFolder();
  if (m_outFolder.empty()) m_outFolder = GetCommonDataFolder(true);
  return m_outFolder = WithSeparator(m_outFolder);
}

void CCalibrationHistoryExportDlg::OnBrowseOutput() {
  platform::FileRequest r;
  r.open = false;
  r.title = "Select Output File";
  const bool csv = m_exportMode == 1;
  r.filters = csv ? QStringList{"Comma-Delimited Files(*.csv) (*.csv)", "All Files (*)"}
                  : QStringList{"Text Files(*.txt) (*.txt)", "All Files (*)"};
  r.defaultSuffix = csv ? "csv" : "txt";
  r.folder = Q(OutputFolder());
  m_fileName = C(m_editFile->text());
  r.fileName = Q(m_fileName);
  r.parent = this;
  const platform::FileAnswer a = platform::Dialogs().GetFileName(r);
  // A cancelled file dialog leaves the earlier path and folder untouched.
  if (a.path.isEmpty()) return;
  m_outPath = C(a.path);
  CString drive, dir, name, ext;
  SplitPath(m_outPath, drive, dir, name, ext);
  // The name and the box are set to the same text on purpose: accept compares the two to find out
  // whether the browsed path still applies.
  m_fileName = name + ext;
  m_outFolder = drive + dir;
  m_editFile->setText(Q(m_fileName));
}

void CCalibrationHistoryExportDlg::OnBrowseViewer() {
  platform::FileRequest r;
  r.open = true;
  r.title = "Select Viewer Application";
  r.filters = QStringList{"All Files (*)"};  // programs here carry no ".exe"
  r.fileName = Q(m_viewerApp);
  r.mustExist = true;
  r.parent = this;
  const platform::FileAnswer a = platform::Dialogs().GetFileName(r);
  if (a.path.isEmpty()) return;
  m_viewerApp = C(a.path);
  m_editViewer->setText(a.path);
}

// The separator follows the user's locale and takes effect only in mode 1; the text modes are
// built from tabs.
BOOL CCalibrationHistoryExportDlg::WriteExport(const CString& path) {
  return calhistory::WriteExport(m_pEntryMap, m_viewType, m_exportMode, path, CCalibrationEntry::LocaleSeparator())
             ? TRUE
             : FALSE;
}

void CCalibrationHistoryExportDlg::accept() {
  // The browsed path stands only while the box still shows its name: a name typed over it
  // afterwards is the one the user sees, and is written to in the browsed folder.
  if (!m_outPath.empty() && m_editFile->text() != Q(m_fileName)) m_outPath.clear();
  // No browsed path applies, so one is built from the box. With the csv format, "jan" becomes
  // "jan.csv" in the output folder.
  if (m_outPath.empty()) {
    const CString typed = C(m_editFile->text().trimmed());
    if (typed.empty()) {
      platform::MessageBoxId(IDS_NO_FILE);
      // Returning without QDialog::accept keeps the window open so that a name can be entered.
      return;
    }
    m_fileName = typed;
    const bool csv = m_exportMode == 1;
    if (!EndsLowerWith(m_fileName, csv ? u".csv" : u".txt")) m_fileName += csv ? u".csv" : u".txt";
    m_outPath = OutputFolder() + m_fileName;
  }
  m_viewerApp = C(m_editViewer->text().trimmed());
  if (!WriteExport(m_outPath)) {
    // Nothing was written: no viewer opens a missing or stale file.
    platform::MessageBoxId(IDS_NOT_WRITTEN, platform::MB_OK | platform::MB_ICONWARNING);
    // The window closes after a failed write as well, once the user has seen the warning.
    QDialog::accept();
    return;
  }
  if (m_launchViewer) {
    // With no viewer named, the desktop's own program for the file type is asked to open it. A
    // named viewer is started detached, so it keeps running when this program ends. If either
    // fails, the export itself still stands.
    const bool started = m_viewerApp.empty()
                             ? platform::Dialogs().OpenUrl(QUrl::fromLocalFile(Q(m_outPath)))
                             : QProcess::startDetached(Q(m_viewerApp), {Q(m_outPath)});
    if (!started) platform::MessageBoxId(IDS_VIEWER_FAILED, platform::MB_OK | platform::MB_ICONWARNING);
  }
  QDialog::accept();
}
