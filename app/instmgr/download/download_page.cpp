/*
 * Shows the instrument's files in a list and hands the user's choice to the download engine. Each
 * row keeps the index of its entry in the engine's Entries(), so a selection reaches the engine as
 * indices, however the rows are filtered. RefreshFileList reads from the instrument and then calls
 * FillFileList, which draws from the entries the engine holds; toggling "Show All Files" needs
 * only the second. OnDownloadFiles lends the engine callbacks for its windows and questions, and
 * reads the list again when the engine returns true.
 */
#include "instmgr/download/download_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "comm/file_alert_dlg.h"
#include "comm/translate_mngr.h"
#include "controls/wait_dlg.h"
#include "platform/registry.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"

namespace {

// The list's six small icons: sound level, RT-60, FFT, then the same three for recovery files.
QIcon KindIcon(int icon) {
  // The remainder picks the colour and 3 or more adds the red stroke: icon 4 gives 4 % 3 = 1, the
  // second colour, struck through. `icon` must not be negative.
  static const QColor colours[3] = {QColor(40, 110, 200), QColor(200, 120, 30), QColor(40, 150, 70)};
  QPixmap pm(16, 16);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setPen(Qt::black);
  p.setBrush(colours[icon % 3]);
  p.drawRect(2, 1, 11, 13);
  if (icon >= 3) {
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(3, 13, 13, 3);
  }
  // The painter has to let go of the pixmap before a mask may be set on it.
  p.end();
  // White pixels become transparent, so the icon also sits well on a selected row.
  pm.setMask(pm.createMaskFromColor(Qt::white));
  return QIcon(pm);
}

// The server's progress window during a transfer: "Downloading" above the bar.
class ProgressWindow : public comm::TransferWindow {
 public:
  ProgressWindow(QWidget* owner, bool cancelEnabled) {
    m_dlg.Create(owner);
    m_dlg.SetStatusText(QStringLiteral("Downloading"));
    m_dlg.EnableCancel(cancelEnabled);
  }
  ~ProgressWindow() override { m_dlg.DestroyWindow(); }
  HWND Handle() override { return m_dlg.Handle(); }
  void SetRange(int low, int high) override { m_dlg.SetRange(low, high); }
  void SetPos(int pos) override { m_dlg.SetPos(0, pos); }
  void SetText(const CString& text) override { m_dlg.SetStatusText(Q(text)); }
  // Pumps the dialog's messages before reading the flag, so a Cancel click still waiting in the
  // queue is counted.
  bool Cancelled() override {
    PumpDialogMessages(&m_dlg);
    return m_dlg.IsCancelled();
  }

 private:
  CProgDlg m_dlg;
};

}  // namespace

CIMDownloadPage::CIMDownloadPage(comm::DownloadHost* host)
    : CIMPage("Download", IDD), m_host(host), m_engine(g_pCommMngr, host) {
  // The base's placeholder line makes way for the page's controls.
  auto* top = static_cast<QVBoxLayout*>(layout());
  // takeAt(0) gives up the layout item but not its widget, so both are deleted; the rest move up,
  // and an empty layout returns null and ends the loop.
  while (QLayoutItem* item = top->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  top->addWidget(new QLabel(QStringLiteral("Select the files to download."), this));
  m_list = new QTreeWidget(this);
  m_list->setObjectName("files");
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setIconSize(QSize(16, 16));
  // Decided once, when the page is built: without a host the engine is not asked and there is no
  // date column. FillFileList later goes by the column count.
  const bool dated = host && m_engine.NewerFirmware();
  QStringList headers{QStringLiteral("Filename"), QStringLiteral("Size")};
  if (dated) headers << QStringLiteral("Date");
  m_list->setHeaderLabels(headers);
  m_list->setColumnWidth(kColName, 140);
  m_list->setColumnWidth(kColSize, 70);
  if (dated) m_list->setColumnWidth(kColDate, 150);
  m_list->headerItem()->setTextAlignment(kColSize, Qt::AlignRight);
  if (dated) m_list->headerItem()->setTextAlignment(kColDate, Qt::AlignRight);
  top->addWidget(m_list, 1);
  auto* media = new QLabel(QStringLiteral(
      "Data on any external media WILL NOT appear in the download window.\nFiles on an external device can only be "
      "viewed by connecting the device directly to the computer, and using the import function of Corvane"), this);
  media->setWordWrap(true);
  top->addWidget(media);

  auto* boxes = new QHBoxLayout;
  m_generalInfo = new QCheckBox(QStringLiteral("Add General Record Information"), this);
  m_prefixSerial = new QCheckBox(QStringLiteral("Prefix Serial Number"), this);
  m_showAll = new QCheckBox(QStringLiteral("Show All Files"), this);
  m_useZModem = new QCheckBox(QStringLiteral("Use ZModem Protocol"), this);
  m_saveContainer = new QCheckBox(QStringLiteral("Save .hvbin File"), this);
  for (QCheckBox* b : {m_generalInfo, m_prefixSerial, m_showAll, m_useZModem, m_saveContainer}) boxes->addWidget(b);
  top->addLayout(boxes);
  auto* buttons = new QHBoxLayout;
  m_selectAll = new QPushButton(QStringLiteral("Select All"), this);
  m_refresh = new QPushButton(QStringLiteral("&Refresh"), this);
  m_download = new QPushButton(QStringLiteral("&Download"), this);
  buttons->addWidget(m_selectAll);
  buttons->addStretch();
  buttons->addWidget(m_refresh);
  buttons->addWidget(m_download);
  top->addLayout(buttons);

  // The stored choices; "Show All Files" and "Save .hvbin File" start unchecked every time.
  m_generalInfo->setChecked(platform::Profile::GetInt("Download", "Do General Data", 0) != 0);
  m_useZModem->setChecked(platform::Profile::GetInt("Download", "Use ZModem", 1) != 0);
  // setChecked does not emit clicked, so the host must be told the stored choice here.
  if (m_host) m_host->SetUseZModem(m_useZModem->isChecked());
  // A hidden box keeps its state. OnRefresh shows this one again when the engine offers it.
  m_showAll->hide();
  m_prefixSerial->hide();
  m_useZModem->hide();

  connect(m_refresh, &QPushButton::clicked, this, [this] { OnRefresh(); });
  connect(m_download, &QPushButton::clicked, this, [this] { OnDownloadFiles(); });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnDownloadFiles(); });
  connect(m_selectAll, &QPushButton::clicked, this, [this] { OnSelectAll(); });
  // Bound to clicked, not toggled: when OnRefresh unchecks the box itself, this handler stays
  // quiet and OnRefresh refills the list.
  connect(m_showAll, &QCheckBox::clicked, this, [this] { OnShowAllFiles(); });
  connect(m_useZModem, &QCheckBox::clicked, this, [this](bool on) {
    if (m_host) m_host->SetUseZModem(on);
  });
}

// The two choices are stored only here. The boxes are still alive, since QWidget deletes its
// children after this body has run.
CIMDownloadPage::~CIMDownloadPage() {
  platform::Profile::WriteInt("Download", "Do General Data", m_generalInfo->isChecked() ? 1 : 0);
  platform::Profile::WriteInt("Download", "Use ZModem", m_useZModem->isChecked() ? 1 : 0);
}

bool CIMDownloadPage::OnSetActive() {
  if (m_host && m_host->InstrumentModeChanged()) return false;
  OnRefresh();
  return true;
}

// Reads the list first, then settles whether "Show All Files" is offered, and warns last, with the
// new rows already in place.
void CIMDownloadPage::OnRefresh() {
  RefreshFileList();
  // Stays 0 when there is no server to fill it.
  DWORD mask = 0;
  if (g_pCommMngr) g_pCommMngr->GetOptionMask(&mask, TRUE);
  ResetSelectAll();
  const bool offered = m_engine.OffersShowAll(mask);
  // A box about to be hidden must not go on filtering the list: it is unchecked and the rows,
  // already filled with it checked, are drawn again.
  if (!offered && m_showAll->isChecked()) {
    m_showAll->setChecked(false);
    FillFileList();
  }
  m_showAll->setVisible(offered);
  if (m_engine.RecoverySeen())
    platform::MessageBoxText(
        QStringLiteral("Warning: A Recovery (.RC0) file was detected on the instrument. To ensure data integrity, it "
                       "is highly recommened that all files be downloaded and a Format be performed."),
        QString(), platform::MB_OK | platform::MB_ICONWARNING);
}

// Resets the flag and the caption only; clearing the selection is left to the callers, by
// clearSelection or by refilling the list.
void CIMDownloadPage::ResetSelectAll() {
  m_bAllSelected = false;
  m_selectAll->setText(QStringLiteral("Select All"));
}

void CIMDownloadPage::RefreshFileList() {
  ResetSelectAll();
  if (!g_pCommMngr || !m_host) {
    // Dropping the entries keeps files of an earlier connection from staying in the list.
    m_engine.Entries().clear();
    FillFileList();
    m_selectAll->setEnabled(false);
    return;
  }
  CWaitDlg wait;
  wait.SetText(CString(u"Retrieving list of files\n\nPlease wait..."));
  wait.m_bShowCancel = TRUE;
  wait.Create(this);
  m_engine.ReadFileList(wait.Handle());
  FillFileList();
  m_selectAll->setEnabled(m_list->topLevelItemCount() > 0);
  wait.DestroyWindow();
}

void CIMDownloadPage::FillFileList() {
  m_list->clear();
  // Three headers make this 3 > 2, true; with two there is no date cell to fill.
  const bool dated = m_list->columnCount() > kColDate;
  for (int entry : m_engine.Rows(m_showAll->isChecked())) {
    const comm::DownloadEntry& e = m_engine.Entries()[static_cast<size_t>(entry)];
    auto* item = new QTreeWidgetItem(m_list);
    item->setIcon(kColName, KindIcon(m_engine.Icon(entry)));
    item->setText(kColName, Q(e.display));
    item->setText(kColSize, Q(e.info.FormatSize()));
    item->setTextAlignment(kColSize, Qt::AlignRight | Qt::AlignVCenter);
    if (dated) {
      item->setText(kColDate, e.info.ListTime() == 0 ? QStringLiteral("Unknown") : Q(e.info.FormatTime()));
      item->setTextAlignment(kColDate, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Row and entry numbers differ once rows are filtered: if Rows gives 0, 3, 4, row 1 stores 3.
    // The index holds only until the entries change, so each new read needs a refill.
    item->setData(kColName, Qt::UserRole, entry);
  }
}

// Toggles on m_bAllSelected, not on what is selected now: after a manual change the next press
// still follows the caption.
void CIMDownloadPage::OnSelectAll() {
  if (!m_bAllSelected) {
    std::vector<int> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
      rows.push_back(m_list->topLevelItem(i)->data(kColName, Qt::UserRole).toInt());
    const std::vector<int> chosen = m_engine.SelectAllRows(rows);
    // A flag per entry makes each row's test a single lookup instead of a search through `chosen`.
    std::vector<bool> isChosen(m_engine.Entries().size(), false);
    for (int entry : chosen) isChosen[static_cast<size_t>(entry)] = true;
    // The list takes the chosen rows as one selection, neighbours as one range: row by row,
    // the selection model went over everything it held for each row, and a few thousand
    // files took seconds.
    QItemSelection selection;
    const int count = static_cast<int>(rows.size());
    // `first` and `last` are row numbers, while isChosen goes by entry. With rows holding entries
    // 2, 5, 6, 9 and 5 and 6 chosen, row 0 is skipped, rows 1 to 2 become one range, and the scan
    // resumes at row 3.
    for (int first = 0; first < count;) {
      if (!isChosen[static_cast<size_t>(rows[static_cast<size_t>(first)])]) {
        ++first;
        continue;
      }
      int last = first;
      while (last + 1 < count && isChosen[static_cast<size_t>(rows[static_cast<size_t>(last) + 1])]) ++last;
      selection.select(m_list->model()->index(first, 0), m_list->model()->index(last, 0));
      first = last + 1;
    }
    // ClearAndSelect drops the user's earlier picks in the same change, and Rows widens the column
    // 0 ranges to whole rows.
    m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_bAllSelected = true;
    m_selectAll->setText(QStringLiteral("Deselect All"));
  } else {
    m_list->clearSelection();
    ResetSelectAll();
  }
}

void CIMDownloadPage::OnShowAllFiles() {
  ResetSelectAll();
  FillFileList();
}

// Entry indices in the order of the rows, top to bottom; empty when nothing is selected.
std::vector<int> CIMDownloadPage::SelectedEntries() const {
  std::vector<int> out;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i)
    if (m_list->topLevelItem(i)->isSelected()) out.push_back(m_list->topLevelItem(i)->data(kColName, Qt::UserRole).toInt());
  return out;
}

void CIMDownloadPage::OnDownloadFiles() {
  comm::DownloadEngine::Options o;
  o.addGeneralInfo = m_generalInfo->isChecked();
  o.saveContainer = m_saveContainer->isChecked();
  o.openProgress = [this](bool cancelEnabled) -> std::unique_ptr<comm::TransferWindow> {
    return std::make_unique<ProgressWindow>(this, cancelEnabled);
  };
  // The reason is filled in for every failure, before a cancel is told apart from a stop.
  o.convertFolders = [this](const std::vector<CString>& folders, const CString& out, CString* reason) {
    CTranslateMngr mngr;
    mngr.m_pParent = this;
    if (mngr.ConvertUsbFiles(folders, out)) return comm::DownloadEngine::kDone;
    if (reason) *reason = mngr.ConversionFailure();
    return mngr.WasCancelled() ? comm::DownloadEngine::kCancelled : comm::DownloadEngine::kStopped;
  };
  // A handler set in m_askDeleteNamed answers in place of the dialog.
  o.askDeleteNamed = [this](const std::vector<CString>& names) {
    if (m_askDeleteNamed) return m_askDeleteNamed(names);
    return CFileAlertDlg(this, names, comm::IDS_DOWNLOADED_HEADER, comm::IDS_DELETE_NAMED_QUESTION,
                         CFileAlertDlg::kModeQuestion)
        .DoModal();
  };
  // An empty selection is passed on as well; this page does not filter it out.
  if (m_engine.Download(SelectedEntries(), m_list->topLevelItemCount(), o)) RefreshFileList();
}
