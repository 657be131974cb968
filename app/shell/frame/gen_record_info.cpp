/*
 * Builds three modal dialogs in code, taking most of their texts by id from a string table
 * registered here. The About box collects its component rows while it is constructed and does not
 * change them afterwards. The record information dialog moves data in a circle: public members and
 * profile defaults go into the controls before the event loop starts, and OK copies the controls
 * back to the members. The warning dialog reports through its result field which button was
 * chosen, because its return value cannot tell Proceed from Download.
 */
#include "shell/frame/gen_record_info.h"

#include <libusb.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "controls/dialog_text_edit.h"
#include "platform/dynload.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/ui/qt_text.h"
#include "records/support/folders_cal.h"
#include "shell/application/corvane_app.h"
#include "shell/application/server_registration.h"

namespace {

// The id 1258 has one entry, under CAboutDlg; CGenRecordInfo::IDS_OK has the same value, so its OK
// button depends on that entry too. Some labels, such as "Location" and "Proceed", are literals in
// the constructors and are not found here.
const platform::StringResource kGenRecordInfoStrings[] = {
    {CAboutDlg::IDS_COMPONENT, "Component"},
    {CAboutDlg::IDS_VERSION_COLUMN, "Version"},
    {CAboutDlg::IDS_VERSION, "Version"},
    {CAboutDlg::IDS_RIGHTS, "All rights reserved."},
    {CAboutDlg::IDS_OK, "OK"},
    {CAboutDlg::IDS_APP_TITLE, "Corvane"},
    {CGenRecordInfo::IDS_TITLE, "General Record Information"},
    {CGenRecordInfo::IDS_USER, "User"},
    {CGenRecordInfo::IDS_JOB, "Job Description"},
    {CGenRecordInfo::IDS_USE_FOR_ALL, "Use for all Downloaded records?"},
    {CGenRecordInfo::IDS_APPLY_TO_ALL, "Apply to all records in the current norvdl file."},
    {CNorvUnsavedWarnDlg::IDS_WARNING, "WARNING!"},
    {CNorvUnsavedWarnDlg::IDS_CANCEL_ABORTS, "Select 'Cancel' to abort the upgrade."},
    {CNorvUnsavedWarnDlg::IDS_PROCEED_UPLOADS, "Select 'Proceed' to upload new firmware or options."},
    {CNorvUnsavedWarnDlg::IDS_DOWNLOAD, "Download"},
    {CNorvUnsavedWarnDlg::IDS_CANCEL, "Cancel"},
};
// A namespace-scope object, so its constructor runs before a function of this source is first used
// and no set-up call is needed.
const platform::StringTableRegistrar kGenRecordInfoRegistrar(kGenRecordInfoStrings, std::size(kGenRecordInfoStrings));

// The product version of a file; empty for a missing file or one without a version block
// (where the records library answers "N/A").
QString VersionOf(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return QString();
  VersionHolder holder;
  const CString v = GetProductVersion(holder, path.toStdU16String());
  return v == u"N/A" ? QString() : Q(v);
}

}  // namespace

// ---- About ----

std::vector<CAboutDlg::Row> CAboutDlg::ComponentRows() {
  const QString folder = QString::fromStdString(platform::ProgramFolder().string()) + '/';
  // The program's own path is read from the Linux link /proc/self/exe, and this overload of
  // read_symlink throws if the link cannot be read. The server's path comes from its registration,
  // not from the program folder, so that row can name a file somewhere else.
  std::vector<Row> rows = {
      {QStringLiteral("corvane"), QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()), {}},
      {QStringLiteral("libNorvTranslator.so"), folder + QStringLiteral("libNorvTranslator.so"), {}},
      {QStringLiteral("libNorvUpload.so"), folder + QStringLiteral("libNorvUpload.so"), {}},
      {QStringLiteral("libNorvServer.so"), QString::fromStdString(shell::RegisteredServerFile()), {}},
  };
  // Must run before the libusb row is added: that row has an empty path, for which VersionOf
  // returns an empty string.
  for (Row& r : rows) r.version = VersionOf(r.path);
  const libusb_version* usb = libusb_get_version();
  rows.push_back({QStringLiteral("libusb-1.0"), QString(),
                  usb ? QStringLiteral("%1.%2.%3.%4").arg(usb->major).arg(usb->minor).arg(usb->micro).arg(usb->nano)
                      : QString()});
  return rows;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Res(IDS_APP_TITLE));
  auto* top = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  head->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  auto* product = new QLabel(QStringLiteral("Corvane"), this);
  QFont bold = product->font();
  bold.setBold(true);
  product->setFont(bold);
  // Created empty here to fix its place in the layout; the text is set once the list has been
  // filled.
  m_version = new QLabel(this);
  m_version->setObjectName(QStringLiteral("version"));
  texts->addWidget(product);
  texts->addWidget(m_version);
  texts->addWidget(new QLabel(Res(IDS_RIGHTS), this));
  head->addLayout(texts, 1);
  top->addLayout(head);

  m_list = new QTreeWidget(this);
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The file column says which file answered: above all, which server the profile registers.
  m_list->setHeaderLabels({Res(IDS_COMPONENT), Res(IDS_VERSION_COLUMN), QStringLiteral("File")});
  m_list->setColumnWidth(0, 175);
  m_list->setColumnWidth(1, 170);
  // The tree takes ownership of each item, so none is deleted here.
  for (const Row& r : ComponentRows()) m_list->addTopLevelItem(new QTreeWidgetItem({r.name, r.version, r.path}));
  top->addWidget(m_list);
  // If no version is found, the line is just the word "Version" followed by a space.
  m_version->setText(QStringLiteral("%1 %2").arg(Res(IDS_VERSION), VersionOf(
      QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()))));

  auto* ok = new QPushButton(Res(IDS_OK), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  top->addLayout(row);
  resize(640, 300);
}

QString CAboutDlg::VersionLine() const { return m_version->text(); }

// ---- General record information ----

CGenRecordInfo::CGenRecordInfo(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Res(IDS_TITLE));
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_user = new QLineEdit(this);
  m_location = new QLineEdit(this);
  m_job = new QLineEdit(this);
  m_note = new QPlainTextEdit(this);
  m_user->setObjectName(QStringLiteral("user"));
  m_location->setObjectName(QStringLiteral("location"));
  m_job->setObjectName(QStringLiteral("job"));
  m_note->setObjectName(QStringLiteral("note"));
  controls::UseDialogTabKeys(m_note);
  form->addRow(Res(IDS_USER), m_user);
  form->addRow(QStringLiteral("Location"), m_location);
  form->addRow(Res(IDS_JOB), m_job);
  form->addRow(QStringLiteral("Note"), m_note);
  top->addLayout(form);
  m_useForAll = new QCheckBox(Res(IDS_USE_FOR_ALL), this);
  top->addWidget(m_useForAll);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(Res(IDS_OK));
  // OK goes to OnOK instead of straight to accept, so the fields are copied before the dialog
  // ends. Cancel skips that copy and leaves the members as OnInitDialog left them, which may be
  // the profile defaults instead of the caller's texts.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  top->addWidget(buttons);
}

// Reads m_bUseForAll as an input and then reuses it as the check box state. The caller therefore
// has to set it before each DoModal: on a second run it holds the last answer, not the kind of
// records.
void CGenRecordInfo::OnInitDialog() {
  setWindowTitle(Res(IDS_TITLE));
  const int use = platform::Profile::GetInt("RecordDefaults", "Use", 0);
  // Preset by the caller: the dialog serves a document's records, and the choice starts
  // unchecked.
  const bool documentRecords = m_bUseForAll;
  if (documentRecords) {
    // Cleared only after documentRecords has taken its value, since the test for the defaults
    // below still needs it.
    m_bUseForAll = FALSE;
    m_useForAll->setText(Res(IDS_APPLY_TO_ALL));
  }
  // The defaults are for records being downloaded: a record of a document shows its own texts,
  // which an OK would otherwise replace with the defaults unseen.
  if (use && !documentRecords && g_pCommMngr && g_pCommMngr->IsConnected()) {
    // From here all four members are overwritten, so texts the caller had put in them are not
    // shown.
    m_strUser = platform::Profile::GetString("RecordDefaults", "NORV User", u" ");
    m_strLocation = platform::Profile::GetString("RecordDefaults", "NORV Location", u" ");
    m_strJobDescription = platform::Profile::GetString("RecordDefaults", "NORV JobDescription", u" ");
    m_strNote = platform::Profile::GetString("RecordDefaults", "NORV Note", u" ");
  }
  m_user->setText(Q(m_strUser));
  m_location->setText(Q(m_strLocation));
  m_job->setText(Q(m_strJobDescription));
  m_note->setPlainText(Q(m_strNote));
  m_useForAll->setChecked(m_bUseForAll);
  m_user->setFocus();
  // Centres on the dialog's own screen: 1920x1080 at the origin has its centre at (959, 539), a
  // 400x300 dialog has (199, 149), so it moves to (760, 390). The explicit move also keeps Qt from
  // placing the dialog over its parent.
  if (QScreen* screen = this->screen()) move(screen->geometry().center() - rect().center());
}

void CGenRecordInfo::OnOK() {
  m_strUser = m_user->text().toStdU16String();
  m_strLocation = m_location->text().toStdU16String();
  m_strJobDescription = m_job->text().toStdU16String();
  m_strNote = m_note->toPlainText().toStdU16String();
  m_bUseForAll = m_useForAll->isChecked() ? TRUE : FALSE;
  // IDOK_ is 1, the same as QDialog::Accepted, so exec returns it unchanged to DoModal.
  done(IDOK_);
}

int CGenRecordInfo::DoModal() {
  OnInitDialog();
  const int r = exec();
  // A rejected dialog makes exec return 0, which becomes 2 here; callers see only 1 or 2.
  return r == IDOK_ ? IDOK_ : IDCANCEL_;
}

// ---- Unsaved-data warning ----

CNorvUnsavedWarnDlg::CNorvUnsavedWarnDlg(UINT kind, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Res(IDS_WARNING));
  auto* top = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  head->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  auto* aborts = new QLabel(Res(IDS_CANCEL_ABORTS), this);
  auto* explain = new QLabel(QStringLiteral("Select 'Download' to keep the instrument's files first."), this);
  explain->setObjectName(QStringLiteral("downloadNote"));
  auto* proceeds = new QLabel(Res(IDS_PROCEED_UPLOADS), this);
  texts->addWidget(aborts);
  texts->addWidget(explain);
  texts->addWidget(proceeds);
  head->addLayout(texts, 1);
  top->addLayout(head);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* proceed = new QPushButton(QStringLiteral("Proceed"), this);
  proceed->setObjectName(QStringLiteral("proceed"));
  m_download = new QPushButton(Res(IDS_DOWNLOAD), this);
  m_download->setObjectName(QStringLiteral("download"));
  auto* cancel = new QPushButton(Res(IDS_CANCEL), this);
  cancel->setObjectName(QStringLiteral("cancel"));
  row->addWidget(proceed);
  row->addWidget(m_download);
  row->addWidget(cancel);
  top->addLayout(row);
  connect(proceed, &QPushButton::clicked, this, [this] {
    // Both this button and Download end in accept, so the choice has to be kept in m_nResult.
    m_nResult = kProceed;
    accept();
  });
  connect(m_download, &QPushButton::clicked, this, [this] {
    m_nResult = kDownload;
    accept();
  });
  // Cancel, like Escape, leaves m_nResult at its initial 0.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Only zero matters: 1 file or 20 give the same dialog. Children hidden explicitly before the
  // dialog is shown stay hidden when it appears, leaving Proceed and Cancel.
  if (kind == 0) {
    m_download->hide();
    explain->hide();
  }
}

// CMainFrame::AskUnsavedData ignores this value and reads m_nResult after the call.
int CNorvUnsavedWarnDlg::DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }
