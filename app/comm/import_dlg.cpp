/*
 * Lets the user browse folders and pick record files to import. The current folder string drives
 * the dialog: empty is the desktop level, kComputer the list of volumes, and anything else a path.
 * Navigation by button, pull-down or folder list ends in SetFolder, which tries the folder and
 * then has Refresh rebuild the pull-down, the folder list and the record list from that string.
 * accept() copies the user's choice into members for the caller, and the destructor remembers the
 * folder for the next time.
 */
#include "comm/import_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "comm/file_alert_dlg.h"
#include "controls/command_button.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"

namespace {

using D = CImportDataDlg;

const platform::StringResource kImportDlgStrings[] = {
    {D::IDS_FAILED_ICONS, "Failed to create item icons"},
    {D::IDS_OPEN, "Open"},
    {D::IDS_SAVE, "Save"},
    {D::IDS_FAILED_TO_OPEN, "Failed to open"},
    {D::IDS_CANNOT_BIND, "Couldn't bind subfolder"},
    {D::IDS_FILE_FOLDER, "File Folder"},
    {D::IDS_MODIFIED, "Modified"},
    {D::IDS_NAME, "Name"},
    {D::IDS_SIZE, "Size"},
    {D::IDS_TYPE, "Type"},
    {D::IDS_LOOK_IN, "Look in"},
    {D::IDS_FILE_NAME, "File Name"},
    {D::IDS_ADD_GENERAL_INFO, "Add General Record Information"},
};
const platform::StringTableRegistrar kImportDlgRegistrar(kImportDlgStrings, std::size(kImportDlgStrings));

QString Home() { return QString::fromStdString(platform::HomeFolder().string()); }

// Image codes come from CItemInfo. Code 2, a closed folder, has no case of its own and takes the
// default, as does an unknown code.
QIcon ItemIcon(int image) {
  QStyle* s = QApplication::style();
  switch (image) {
    case 0: return s->standardIcon(QStyle::SP_DriveHDIcon);
    case 1: return s->standardIcon(QStyle::SP_DriveFDIcon);
    case 3: return s->standardIcon(QStyle::SP_DirOpenIcon);
    case 4: return s->standardIcon(QStyle::SP_DriveCDIcon);
    case 5: return s->standardIcon(QStyle::SP_DesktopIcon);
    case 6: return s->standardIcon(QStyle::SP_ComputerIcon);
    default: return s->standardIcon(QStyle::SP_DirClosedIcon);
  }
}

CCommandButton* MakeButton(int id, QStyle::StandardPixmap pm, QWidget* parent) {
  auto* b = new CCommandButton(id, parent);
  const QIcon icon = QApplication::style()->standardIcon(pm);
  b->SetIcons(icon, icon);
  return b;
}

}  // namespace

// Marks the computer level in the same string that otherwise holds a path, so it must never equal
// a real folder's path.
const QString CImportDataDlg::kComputer = QStringLiteral("::computer");

CLookInCombo::CLookInCombo(QWidget* parent) : QComboBox(parent) {}

void CLookInCombo::SetEntries(const std::vector<CItemInfo>& entries, int current) {
  m_entries = entries;
  // Clearing and refilling changes the current index; with signals blocked, listeners do not take
  // that for a choice by the user.
  blockSignals(true);
  clear();
  for (const CItemInfo& e : m_entries) addItem(ItemIcon(e.image), QString(e.indent * 2, ' ') + e.display, e.path);
  setCurrentIndex(current);
  blockSignals(false);
}

CImportDataDlg::CImportDataDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Corvane"));
  auto* grid = new QGridLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(Res(IDS_LOOK_IN), this));
  m_lookIn = new CLookInCombo(this);
  row->addWidget(m_lookIn, 1);
  m_up = MakeButton(IDC_UP, QStyle::SP_FileDialogToParent, this);
  m_listView = MakeButton(IDC_LIST_VIEW, QStyle::SP_FileDialogListView, this);
  m_detailsView = MakeButton(IDC_DETAILS_VIEW, QStyle::SP_FileDialogDetailedView, this);
  for (CCommandButton* b : {m_up, m_listView, m_detailsView}) row->addWidget(b);
  m_listView->SetPressed(true);
  grid->addLayout(row, 0, 0);
  m_folders = new CFileListCtrl(this);
  m_folders->setRootIsDecorated(false);
  m_folders->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->addWidget(m_folders, 1, 0);
  m_records = new QListWidget(this);
  m_records->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_records->setSortingEnabled(false);
  grid->addWidget(m_records, 0, 1, 2, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(Res(IDS_FILE_NAME), this));
  m_fileName = new QLineEdit(this);
  bottom->addWidget(m_fileName, 1);
  grid->addLayout(bottom, 2, 0);
  m_addInfo = new QCheckBox(Res(IDS_ADD_GENERAL_INFO), this);
  grid->addWidget(m_addInfo, 3, 0);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(Res(IDS_OPEN), this);
  ok->setObjectName("ok");
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 2, 1, 2, 1);

  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(m_up, &QToolButton::clicked, this, [this] { OnUpOneLevel(); });
  connect(m_listView, &QToolButton::clicked, this, [this] { OnListView(); });
  connect(m_detailsView, &QToolButton::clicked, this, [this] { OnDetailsView(); });
  connect(m_folders, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { OnOpenFolder(m_folders->indexOfTopLevelItem(item)); });
  // The field follows the current item, not the selection: with several records selected it shows
  // one name.
  connect(m_records, &QListWidget::currentTextChanged, m_fileName, &QLineEdit::setText);
  connect(m_lookIn, &QComboBox::activated, this,
          [this](int i) { OnLookInSelect(m_lookIn->itemData(i).toString()); });

  m_addInfo->setChecked(m_bAddRecordInfo);
  QString last = QString::fromStdU16String(platform::Profile::GetString("Import", "Last Dir", Home().toStdU16String()));
  // A remembered folder that is gone: the desktop level.
  if (last != kComputer && !last.isEmpty() && !QFileInfo(last).isDir()) last.clear();
  // Set directly, not through SetFolder, so a remembered folder that cannot be read raises no
  // message box while the dialog is being built.
  m_strCurrentFolder = last;
  Refresh();
  m_fileName->clear();
}

CImportDataDlg::~CImportDataDlg() {
  // Runs however the dialog was closed, so the folder is remembered after Cancel too.
  platform::Profile::WriteString("Import", "Last Dir", m_strCurrentFolder.toStdU16String());
}

// The desktop level shows the contents of the home folder, so that is its folder. An empty result
// means the computer level, which has no folder of its own.
QString CImportDataDlg::GetSelectedFolder() const {
  if (m_strCurrentFolder.isEmpty()) return Home();
  if (m_strCurrentFolder == kComputer) return QString();
  return m_strCurrentFolder;
}

void CImportDataDlg::SetFolder(const QString& folder) {
  const QString previous = m_strCurrentFolder;
  m_strCurrentFolder = folder;
  // The two special levels are not folders on disk and skip the trial scan. If the scan fails, the
  // previous folder comes back, and the Refresh below also resets the pull-down, where the user
  // may already have picked the failed entry.
  if (!folder.isEmpty() && folder != kComputer && !importdlg::ScanFolder(folder.toStdString()).ok) {
    platform::MessageBoxText(QString("%1 %2").arg(Res(IDS_FAILED_TO_OPEN), folder), QString(),
                             platform::MB_OK | platform::MB_ICONWARNING);
    m_strCurrentFolder = previous;
  }
  Refresh();
}

void CImportDataDlg::Refresh() {
  // Read anew on each refresh, so a volume mounted meanwhile shows up at the next one.
  const std::vector<importdlg::Volume> volumes = importdlg::MountedVolumes();
  std::vector<CItemInfo> look{{QString(), QStringLiteral("Desktop"), 5, 0, {}}, {kComputer, QStringLiteral("Computer"), 6, 1, {}}};
  int current = m_strCurrentFolder.isEmpty() ? 0 : m_strCurrentFolder == kComputer ? 1 : -1;
  // The volume that holds the current folder: the one with the longest root before it.
  int holder = -1;
  // Roots can nest: /mnt/usb/a lies under both "/" and "/mnt/usb", and the longer root wins. The
  // slash added to the root keeps /mnt/usb2 from counting as part of /mnt/usb.
  for (size_t i = 0; i < volumes.size(); ++i) {
    const QString root = QString::fromStdString(volumes[i].root.string());
    const bool under = current < 0 && (m_strCurrentFolder == root ||
                                       m_strCurrentFolder.startsWith(root.endsWith('/') ? root : root + '/'));
    if (under && (holder < 0 || root.size() > int(volumes[size_t(holder)].root.string().size()))) holder = int(i);
  }
  for (size_t i = 0; i < volumes.size(); ++i) {
    const QString root = QString::fromStdString(volumes[i].root.string());
    look.push_back({root, QString::fromStdString(volumes[i].name), volumes[i].image, 2, {}});
    if (int(i) != holder) continue;
    current = int(look.size()) - 1;
    QString path = root;
    // Adds one entry for each folder between the volume and the current folder. With root "/" and
    // folder /data/rec, /data gets indent 3 and a closed icon, /data/rec indent 4 and the open
    // icon, and the latter becomes current. At the root itself there are no parts and the volume
    // stays current.
    const QStringList parts = m_strCurrentFolder.mid(root.size()).split('/', Qt::SkipEmptyParts);
    for (int k = 0; k < parts.size(); ++k) {
      path = path.endsWith('/') ? path + parts[k] : path + '/' + parts[k];
      look.push_back({path, parts[k], k + 1 == parts.size() ? 3 : 2, 3 + k, {}});
      current = int(look.size()) - 1;
    }
  }
  // When no volume holds the folder, current is still -1 and the Desktop entry is shown.
  m_lookIn->SetEntries(look, std::max(current, 0));

  m_folderEntries.clear();
  QStringList records;
  if (m_strCurrentFolder == kComputer) {
    for (const auto& v : volumes) m_folderEntries.push_back({QString::fromStdString(v.root.string()), QString::fromStdString(v.name), v.image, -1, {}});
  } else {
    const QString folder = GetSelectedFolder();
    if (m_strCurrentFolder.isEmpty()) m_folderEntries.push_back({kComputer, QStringLiteral("Computer"), 6, -1, {}});
    const importdlg::FolderScan scan = importdlg::ScanFolder(folder.toStdString());
    for (const auto& f : scan.folders)
      m_folderEntries.push_back({QString::fromStdString(f.path.string()), QString::fromStdString(f.name), 2, -1,
                                 f.timeKnown ? QString::fromStdString(importdlg::FormatModified(f.modified)) : QString()});
    for (const auto& r : scan.records) records << QString::fromStdString(r);
  }

  m_folders->clear();
  const bool details = m_nView == 0;
  if (details) {
    m_folders->setHeaderHidden(false);
    m_folders->setColumnCount(4);
    m_folders->setHeaderLabels({Res(IDS_NAME), Res(IDS_SIZE), Res(IDS_TYPE), Res(IDS_MODIFIED)});
  } else {
    m_folders->setColumnCount(1);
    m_folders->setHeaderHidden(true);
  }
  // Rows must keep the order of m_folderEntries, because OnOpenFolder uses the row number as an
  // index into it. Sorting the tree alone would open the wrong folder.
  for (const CItemInfo& e : m_folderEntries) {
    auto* item = new QTreeWidgetItem(m_folders);
    item->setIcon(0, ItemIcon(e.image));
    item->setText(0, e.display);
    if (!details) continue;
    item->setText(2, Res(IDS_FILE_FOLDER));
    item->setText(3, e.modified);
  }
  m_records->clear();
  m_records->addItems(records);
  m_up->setEnabled(!m_strCurrentFolder.isEmpty());
  m_listView->SetPressed(!details);
  m_detailsView->SetPressed(details);
}

// Climbs from a folder to its parent, from a volume root to the computer level, and from there to
// the desktop level, where it stops. /data/rec leads to /data. A path that is its own parent, such
// as "/", also leads to the computer level, even when it is not among the volumes.
void CImportDataDlg::OnUpOneLevel() {
  if (m_strCurrentFolder.isEmpty()) return;
  if (m_strCurrentFolder == kComputer) return SetFolder(QString());
  for (const auto& v : importdlg::MountedVolumes())
    if (QString::fromStdString(v.root.string()) == m_strCurrentFolder) return SetFolder(kComputer);
  const QString parent = QFileInfo(m_strCurrentFolder).absolutePath();
  SetFolder(parent == m_strCurrentFolder ? kComputer : parent);
}

void CImportDataDlg::OnListView() {
  // Refresh refills the record list and so drops its selection; a click on the view already shown
  // must not cause that.
  if (m_nView == 1) return;
  m_nView = 1;
  Refresh();
}

void CImportDataDlg::OnDetailsView() {
  if (m_nView == 0) return;
  m_nView = 0;
  Refresh();
}

void CImportDataDlg::OnOpenFolder(int row) {
  if (row < 0 || row >= int(m_folderEntries.size())) return;
  SetFolder(m_folderEntries[size_t(row)].path);
}

void CImportDataDlg::OnLookInSelect(const QString& path) { SetFolder(path); }

void CImportDataDlg::accept() {
  // Cleared first, so that a second accept does not add to the earlier names. They come in list
  // order, not in the order of clicking, and with nothing selected the list is empty while the
  // dialog still closes as accepted. Cancel leaves both members untouched.
  m_names.clear();
  for (int i = 0; i < m_records->count(); ++i)
    if (m_records->item(i)->isSelected()) m_names << m_records->item(i)->text();
  m_bAddRecordInfo = m_addInfo->isChecked();
  QDialog::accept();
}
