/*
 * Lists the files held by the instrument and carries out deletes and in-place renames on it. A
 * refresh asks for the file count, then for one record per file, and fills the list; each row
 * carries the index of its record, which leads back to the raw name the instrument is given.
 * Records and raw names run in parallel by that index, while rows can be fewer because files of
 * other kinds are hidden. Deletes end by fetching the list again, whereas a rename only patches
 * the entry it changed. The edited name arrives through the list's itemChanged signal, not in the
 * Rename button's handler.
 */
#include "instmgr/manual/file_list_dlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "comm/wait_window_guard.h"
#include "instmgr/manual/behind_wait_window.h"
#include "instmgr/sheet/instrument_gates.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "records/instrument/instrument_text.h"
#include "records/levels/level_format.h"

namespace {

// A kind outside 0 to 2 takes the colour of kind 0, so the table is not read out of range.
QIcon KindImage(int kind) {
  static const Qt::GlobalColor kColours[] = {Qt::darkGreen, Qt::darkBlue, Qt::darkMagenta};
  QPixmap p(16, 16);
  p.fill(Qt::white);
  QPainter painter(&p);
  painter.fillRect(3, 2, 10, 12, kColours[kind < 0 || kind > 2 ? 0 : kind]);
  return QIcon(p);
}

}  // namespace

CNorvFileListDlg::CNorvFileListDlg(CNorvCommMngr* comm, int instrumentMode, QWidget* parent)
    : QDialog(parent), m_pCommMngr(comm), m_nInstrumentMode(instrumentMode) {}

// The widgets are built here, not in the constructor, so the first file list is read before exec()
// shows the window.
int CNorvFileListDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CNorvFileListDlg::OnInitDialog() {
  // Makes a second call harmless when a caller has run this before DoModal; otherwise the widgets
  // and the layout would be built twice.
  if (m_bInitialised) return;
  m_bInitialised = true;
  setWindowTitle(QString("%1 Files").arg(Q(g_strInstrumentModel.substr(0, 3))));
  m_list = new QListWidget(this);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);  // only through Rename
  m_checkShowAll = new QCheckBox("Show All", this);
  // Searching back from position 0 tests only whether the model name starts with "Vyx". There the
  // box is hidden and stays unchecked, so the list keeps to the kind that matches the mode.
  m_checkShowAll->setVisible(g_strInstrumentModel.rfind(u"Vyx", 0) != 0);
  auto* del = new QPushButton("Delete", this);
  auto* delAll = new QPushButton("Delete All", this);
  auto* rename = new QPushButton("Rename", this);
  auto* close = new QPushButton("&Close", this);
  // Enter closes the list, as the window's OK does; without this the first button, Delete,
  // would take it.
  close->setDefault(true);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {del, delAll, rename}) buttons->addWidget(b);
  buttons->addWidget(m_checkShowAll);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(buttons);
  connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(delAll, &QPushButton::clicked, this, [this] { OnDeleteAll(); });
  connect(rename, &QPushButton::clicked, this, [this] { OnRename(); });
  connect(close, &QPushButton::clicked, this, [this] { accept(); });
  connect(m_checkShowAll, &QCheckBox::clicked, this, [this] { RefreshFileList(); });
  // itemChanged reports changes made by code as well as by the user. m_bFilling marks the former,
  // so putting the old name back after a refusal is not taken for another edit.
  connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (m_bFilling) return;
    const int row = m_list->row(item);
    if (!OnEndLabelEdit(row, item->text())) {
      m_bFilling = true;
      item->setText(Q(m_oldName));
      m_bFilling = false;
    }
  });
  RefreshFileList();
}

// The selected rows from the top down: the view's own list is in the order the user picked them.
QList<QListWidgetItem*> CNorvFileListDlg::SelectedRows() const {
  QList<QListWidgetItem*> rows;
  for (int r = 0; r < m_list->count(); ++r)
    if (m_list->item(r)->isSelected()) rows << m_list->item(r);
  return rows;
}

// Requests the status behind a wait window and then tests bit 0x80 of its first entry; when it is
// set, the user is told to close the data explorer. Without a manager there is nothing to ask and
// the answer is true.
bool CNorvFileListDlg::NotBusy() {
  if (!m_pCommMngr) return true;
  instmgr::BehindWaitWindow(m_pCommMngr, this, [this] { return m_pCommMngr->GetInstrumentStatus(g_InstrumentStatus, TRUE); });
  if (!(g_InstrumentStatus[0] & 0x80)) return true;
  platform::MessageBoxText(QString("Please close Data Explorer on %1\nbefore modifying/deleting files.")
                               .arg(Q(g_strInstrumentModel.substr(0, 3))));
  return false;
}

// One answer serves two places: it picks the list request in RefreshFileList and decides in
// OnEndLabelEdit whether the kind ending is put back.
bool CNorvFileListDlg::NamesCarryEnding() const {
  return gates::Q47AtLeast(m_pCommMngr, 2.0f) || gates::VyxAtLeast(m_pCommMngr, 2.1f);
}

// Looks at the last two characters in either case. "RUN1.001.R" gives kind 1 and shows as
// "RUN1.001"; "RUN1.001" ends in "01", so it gives kind 0 and is shown whole. Kind 0 therefore
// does not prove that an ending was cut off.
int CNorvFileListDlg::KindOf(const CString& raw, CString* display) {
  const QString name = Q(raw);
  const QString ending = name.right(2).toLower();
  const int kind = ending == ".r" ? 1 : ending == ".f" ? 2 : 0;
  const bool known = ending == ".s" || ending == ".r" || ending == ".f";
  if (display) *display = DeviceToUnicodeString((known ? name.left(name.size() - 2) : name).toStdU16String());
  return kind;
}

void CNorvFileListDlg::RefreshFileList() {
  if (!m_pCommMngr) return;
  // The guard lives until the function returns, so one wait window covers both the count and the
  // list request.
  comm::WaitDialogGuard wait(m_pCommMngr, this, CString(u"Retrieving list of files\n\nPlease wait..."));
  // Everything is emptied before the first request, so a failure further down leaves an empty list
  // and no rows whose indexes point at old entries.
  m_files.clear();
  m_rawNames.clear();
  m_list->clear();
  m_fileCount = 0;
  if (!m_pCommMngr->GetFileCount(&m_fileCount, 0)) {
    m_fileCount = 0;
    if (m_pCommMngr->TransferStarted() || m_pCommMngr->CheckLink())
      platform::MessageBoxText("Unable to determine if any data is available for download.", {},
                               platform::MB_OK | platform::MB_ICONINFORMATION);
    return;
  }
  // A count of 0 or above 100000 ends with an empty list and no message, before a record is
  // allocated for it.
  if (m_fileCount < 1 || m_fileCount > 100000) {
    m_fileCount = 0;
    return;
  }
  // The array lends the records to the request as plain pointers; m_files goes on owning them.
  CObArray view;
  for (DWORD i = 0; i < m_fileCount; ++i) {
    m_files.push_back(std::make_unique<CFileInfo>());
    view.Add(m_files.back().get());
  }
  const int count = static_cast<int>(m_fileCount);
  const BOOL ok = NamesCarryEnding() ? m_pCommMngr->GetFileInfoListEx(&view, count, 0)
                                     : m_pCommMngr->GetFileInfoList(&view, count, 0);
  view.RemoveAll();
  if (!ok) {
    // A dead line is no reason to wipe the instrument: the advice is for one that answers and
    // still refuses its list.
    const bool answers = m_pCommMngr->TransferStarted() || m_pCommMngr->CheckLink();
    platform::MessageBoxText(answers ? "Could not read the File names. May need to reset to factory defaults."
                                     : "Connection to instrument has been lost.",
                             {}, platform::MB_OK | platform::MB_ICONINFORMATION);
  } else {
    FillList();
  }
}

void CNorvFileListDlg::FillList() {
  m_bFilling = true;
  m_list->clear();
  m_rawNames.clear();
  const bool all = m_checkShowAll->isChecked();
  for (size_t i = 0; i < m_files.size() && i < m_fileCount; ++i) {
    CFileInfo& f = *m_files[i];
    const CString raw = platform::FromCp1252(f.ListName());
    // Kept in the instrument's characters, the form Delete and Rename turn back into its bytes:
    // read through the Western code page, the five bytes that page leaves undefined (the
    // instrument's delta, omega, <=, >= and almost-equal signs) went back as "?" and named no file.
    m_rawNames.push_back(DeviceToUnicodeString(raw));
    CString display;
    f.kind = KindOf(raw, &display);
    f.name = display;
    // The raw name of a hidden file is already stored, which keeps m_rawNames in step with
    // m_files. With kinds 0, 1, 0 in mode 0, rows 0 and 1 carry the indexes 0 and 2, so a row
    // number must not be used as an index.
    if (f.kind != m_nInstrumentMode && !all) continue;
    auto* item = new QListWidgetItem(KindImage(f.kind), Q(display));
    item->setData(Qt::UserRole, static_cast<int>(i));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_list->addItem(item);
  }
  m_bFilling = false;
}

// Each selected file gets its own question with No as the default, and a refusal or a failure
// moves on to the next file. The stored indexes hold through the loop because entries change only
// in the refresh at the end.
void CNorvFileListDlg::OnDelete() {
  if (!NotBusy()) return;
  for (QListWidgetItem* item : SelectedRows()) {
    const size_t i = static_cast<size_t>(item->data(Qt::UserRole).toInt());
    if (platform::MessageBoxText(QString("Delete file %1?").arg(item->text()), {},
                                 platform::MB_YESNO | platform::MB_DEFBUTTON2) != platform::IDYES)
      continue;
    if (!instmgr::BehindWaitWindow(m_pCommMngr, this, [&] { return m_pCommMngr->DeleteInstrumentFile(m_rawNames[i]); }))
      platform::MessageBoxText(QString("Failed to delete file from the %1!").arg(Q(g_strInstrumentModel)));
  }
  RefreshFileList();
}

void CNorvFileListDlg::OnDeleteAll() {
  // One question covers the whole run, and it comes before the busy check, so a No costs no
  // request to the instrument.
  if (platform::MessageBoxText("Do you really want to delete all files?", {},
                               platform::MB_YESNO | platform::MB_DEFBUTTON2) == platform::IDNO)
    return;
  if (!NotBusy()) return;
  // Only what the list shows: the current mode's files unless "Show All" is checked.
  for (int r = 0; r < m_list->count(); ++r) {
    const size_t i = static_cast<size_t>(m_list->item(r)->data(Qt::UserRole).toInt());
    if (!instmgr::BehindWaitWindow(m_pCommMngr, this, [&] { return m_pCommMngr->DeleteInstrumentFile(m_rawNames[i]); }))
      platform::MessageBoxText(QString("Failed to delete file from the %1!").arg(Q(g_strInstrumentModel)));
  }
  RefreshFileList();
}

// Only the topmost selected row is renamed. editItem opens the editor although the edit triggers
// are off, and returns at once; the result comes later through OnEndLabelEdit.
void CNorvFileListDlg::OnRename() {
  if (!NotBusy()) return;
  const QList<QListWidgetItem*> selected = SelectedRows();
  if (selected.isEmpty()) return;
  const int row = m_list->row(selected.front());
  m_list->setFocus();
  if (OnBeginLabelEdit(row)) m_list->editItem(selected.front());
}

bool CNorvFileListDlg::OnBeginLabelEdit(int row) {
  // The rename is refused, not only warned about, while the data explorer is open.
  if (!NotBusy()) return false;
  // Kept to recognise an unchanged name when the edit ends and to restore the label after a
  // refusal.
  m_oldName = m_list->item(row)->text().toStdU16String();
  return true;
}

// The last dot counts and one is required: "RUN1.001" has its dot at 4 with 3 characters after it
// and passes, "RUN1001" has none and fails, and "A.B" is shorter than 5.
bool CNorvFileListDlg::NameLengthOk(const QString& text) {
  const int dot = text.lastIndexOf('.');
  return text.size() >= 5 && text.size() <= 12 && dot >= 1 && dot <= 8 && text.size() - dot - 1 <= 3;
}

// The local checks come first and the requests to the instrument last. A false return makes the
// caller restore the old label, and the entry is changed only after the instrument has accepted
// the name.
bool CNorvFileListDlg::OnEndLabelEdit(int row, const QString& text) {
  if (text.toStdU16String() == m_oldName) return true;
  if (!NameLengthOk(text)) {
    platform::MessageBoxText(
        "Invalid filename length!\nName should not be more than 8 characters before the '.'\nand must be 3 or fewer "
        "after");
    return false;
  }
  if (!IsValidNameText(text.toStdU16String(), u"_.-")) {
    platform::MessageBoxText(
        "Invalid character in filename!\n Valid characters are 'A-Z', 'a-z', '0-9', and period ('.'),\ndash ('-'), "
        "and underscore ('_').");
    return false;
  }
  // The data explorer may have been opened while the name was typed.
  if (!NotBusy()) return false;
  const size_t i = static_cast<size_t>(m_list->item(row)->data(Qt::UserRole).toInt());
  const CString oldRaw = m_rawNames[i];
  CString newRaw = text.toStdU16String();
  // The list shows names without the kind ending, so the typed text lacks it: "RUN1.001.s" edited
  // to "RUN2.001" is sent as "RUN2.001.s", with the ending in its old case.
  if (NamesCarryEnding()) {
    const QString ending = Q(oldRaw).right(2);
    if (ending.toLower() == ".s" || ending.toLower() == ".r" || ending.toLower() == ".f") newRaw += ending.toStdU16String();
  }
  if (!m_pCommMngr ||
      !instmgr::BehindWaitWindow(m_pCommMngr, this, [&] { return m_pCommMngr->RenameInstrumentFile(oldRaw, newRaw); })) {
    platform::MessageBoxText(QString("Failed to rename %1 to %2 in the %3!")
                                 .arg(Q(m_oldName), text, Q(g_strInstrumentModel)));
    return false;
  }
  // An accepted name has at most 12 characters plus a 2-character ending, 14 in all, so the cut at
  // 15 keeps it whole.
  m_rawNames[i] = newRaw.substr(0, 15);
  m_files[i]->name = text.toStdU16String();
  return true;
}
