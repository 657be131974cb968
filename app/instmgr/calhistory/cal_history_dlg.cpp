/*
 * Shows one calibration log as a sortable list, from which a row's spectrum can be opened and the
 * entries printed or exported. Log lines are parsed into entries, grouped by key in m_entryMap and
 * given their deviations, and only then become rows. A user action first updates the display mode,
 * serial or view type, then reads the log again, so the list reflects that shared state. Rows hold
 * plain pointers into the map, which ties their lifetime to it. Printing takes its text from the
 * rows, while export works from the map.
 */
#include "instmgr/calhistory/cal_history_dlg.h"

#include <algorithm>
#include <fstream>

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "controls/chart_window.h"
#include "instmgr/calhistory/cal_history_export_dlg.h"
#include "instmgr/calhistory/cal_log.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "records/instrument/instrument_text.h"
#include "records/support/fixed_decimals.h"
#include "records/support/folders_cal.h"

// The position is the band number. Every third label from index 1 is an octave centre (1 is "8.0",
// 4 is "16.0", 34 is "16k"), which the spectra window relies on to label twelve-value spectra, so
// an entry inserted or dropped here shifts both scales.
const char* const kCalBandLabels[36] = {"6.3",  "8.0",  "10.0",  "12.5", "16.0", "20.0",  "25.0", "31.5", "40.0",
                                        "50.0", "63.0", "80.0",  "100",  "125",  "160",   "200",  "250",  "315",
                                        "400",  "500",  "630",   "800",  "1k",   "1.25k", "1.6k", "2k",   "2.5k",
                                        "3.15k", "4k",  "5k",    "6.3k", "8k",   "10k",   "12.5k", "16k", "20k"};

namespace {

using D = CCalibrationHistoryDlg;
constexpr int IDS_SPECTRA_CHECK = 342, IDS_SPECTRA_CAL = 343, IDS_FREQUENCY = 344, IDS_LEVEL = 345, IDS_CLOSE = 368;
const platform::StringResource kCalHistoryDlgStrings[] = {
    {D::IDS_TITLE, "Calibration History"},
    {D::IDS_VIEW_CALIBRATIONS, "Calibration History"},
    {D::IDS_VIEW_CHECKS, "Calibration Check History"},
    {D::IDS_PRINTED, "The results have been printed."},
    {D::IDS_PRINT_ERROR, "There was an error printing the results."},
    {D::IDS_PAGE_OF, "Page %d of %d"},
    {IDS_SPECTRA_CHECK, "Calibration Check Spectra"},
    {IDS_SPECTRA_CAL, "Calibration Spectra"},
    {IDS_FREQUENCY, "Frequency (Hz)"},
    {IDS_LEVEL, "Level (dB)"},
    {IDS_CLOSE, "Close"},
    {1517, "Serial Number"},
    {1683, "Preamp"},
    {341, "Type"},
    {1357, "Level"},
    {1684, "Offset"},
    {1685, "Deviation"},
    {1687, "Calibration Date"},
};
const platform::StringTableRegistrar kCalHistoryDlgRegistrar(kCalHistoryDlgStrings, std::size(kCalHistoryDlgStrings));

// The order of the entries must match the order in which AddRow builds its cells. The right flag
// aligns the heading only; AddRow aligns the cells itself, from column 3 onward.
struct Column {
  const char* heading;
  int width;
  bool right;
};
const Column kCalColumns[] = {{"Serial #", 65, false},     {"Preamp", 60, false},   {"Type", 50, false},
                              {"dB re. 1V/Pa", 80, true},  {"Deviation", 60, true}, {"Date", 150, true}};
const Column kCheckColumns[] = {{"Serial #", 65, false},   {"Preamp", 60, false},      {"Type", 70, false},
                                {"Std. Level", 65, true},  {"Meas. Level", 75, true},  {"Deviation", 60, true},
                                {"Date", 150, true}};

// Printed columns: heading string, from and to in hundredths of the page width, right-aligned.
struct PrintColumn {
  // PrintPage uses an entry's index to fetch the cell text of a list row, so these tables must
  // keep the column order of the on-screen tables. The gaps between one entry's end and the next
  // one's start keep neighbouring texts apart.
  int heading, from, to;
  bool right;
};
const PrintColumn kPrintCal[] = {{1517, 6, 16, false}, {1683, 17, 25, false}, {341, 26, 37, false},
                                 {1684, 38, 48, true},  {1685, 49, 59, true},  {1687, 60, 83, true}};
const PrintColumn kPrintCheck[] = {{1517, 6, 16, false}, {1683, 17, 25, false}, {341, 26, 37, false},
                                   {1357, 38, 48, true},  {1684, 49, 59, true},  {1685, 60, 70, true},
                                   {1687, 71, 94, true}};

// Row images: 0 with a spectrum (a few bars: a double click shows it), 1 without (blank, so
// the row reads as having nothing to open).
QIcon RowImage(int index) {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  if (index == 0) {
    QPainter painter(&p);
    // The expression i * 7 % 11 gives 0, 7, 3, 10, 6, so the bars are 1, 8, 4, 11 and 7 pixels
    // high. Top plus height is 15 for each of them, which puts them on one baseline.
    for (int i = 0; i < 5; ++i) painter.fillRect(2 + i * 3, 14 - (i * 7 % 11), 2, i * 7 % 11 + 1, Qt::darkBlue);
  }
  return QIcon(p);
}

// The opened flag lets callers tell a log that could not be read from one that is merely empty.
std::vector<CString> ReadLogLines(const CString& path, bool* opened) {
  std::vector<CString> lines;
  *opened = callog::ReadLines(path, &lines);
  return lines;
}

}  // namespace

// ---------------------------------------------------------------- the history window

CCalibrationHistoryDlg::CCalibrationHistoryDlg(QWidget* parent) : QDialog(parent) {}

// A kind set by the instrument's family is stored as well, so a later opening without a known
// family starts on the same log.
CCalibrationHistoryDlg::~CCalibrationHistoryDlg() {
  platform::Profile::WriteInt("Settings", "HistoryType", m_logKind);
}

int CCalibrationHistoryDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CCalibrationHistoryDlg::OnInitDialog() {
  // A second DoModal on the same object keeps the widgets, layout and connections of the first
  // instead of adding another set.
  if (m_bInitialised) return;
  m_bInitialised = true;
  setWindowTitle(Res(IDS_TITLE));
  auto* instrument = new QGroupBox("Instrument", this);
  m_radioSelected = new QRadioButton("&Display selected serial number", instrument);
  m_radioAll = new QRadioButton("Display &all serial numbers", instrument);
  m_comboSerial = new QComboBox(instrument);
  auto* ib = new QVBoxLayout(instrument);
  ib->addWidget(m_radioAll);
  ib->addWidget(m_radioSelected);
  ib->addWidget(m_comboSerial);
  auto* view = new QGroupBox("View", this);
  m_comboView = new QComboBox(view);
  auto* vb = new QVBoxLayout(view);
  vb->addWidget(new QLabel("Select data to view", view));
  vb->addWidget(m_comboView);
  m_list = new QTreeWidget(this);
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->header()->setSectionsClickable(false);
  m_list->setSortingEnabled(true);
  // The cells are compared as text, so serial "1000" sorts before "999". Printing follows this
  // order because it walks the rows; the export does not, because it walks the map.
  m_list->sortByColumn(0, Qt::AscendingOrder);
  auto* print = new QPushButton("&Print...", this);
  auto* exportButton = new QPushButton("Export", this);
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);  // Enter is OK, not the first button (Print)
  auto* top = new QHBoxLayout;
  top->addWidget(instrument);
  top->addWidget(view);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(print);
  buttons->addWidget(exportButton);
  buttons->addStretch();
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_list);
  layout->addLayout(buttons);

  // With no communication manager the family counts as 0, which leads to the stored setting below.
  const uint32_t family = g_pCommMngr ? g_pCommMngr->m_nInstrumentFamily : 0;
  // Families 1 and 2 fix the log kind at 0 and family 3 fixes it at 1. Any other value falls back
  // to the kind saved last time, or 1 if none was saved.
  if (family == 1 || family == 2) m_logKind = 0;
  else if (family == 3) m_logKind = 1;
  else m_logKind = platform::Profile::GetInt("Settings", "HistoryType", 1);
  m_logPath = GetCalHistoryLogPath(m_logKind == 1);
  m_radioAll->setChecked(m_displayMode == 1);
  m_radioSelected->setChecked(m_displayMode == 2);
  m_comboSerial->setEnabled(m_displayMode == 2);
  m_comboView->addItem(Res(IDS_VIEW_CALIBRATIONS), 1);
  // Checks are offered only for log kind 1. With kind 0 a view type of 2 is not found in the box,
  // so the first item is taken and m_viewType is read back from it; columns, rows and box then
  // agree.
  if (m_logKind == 1) m_comboView->addItem(Res(IDS_VIEW_CHECKS), 2);
  const int viewIndex = m_comboView->findData(m_viewType);
  m_comboView->setCurrentIndex(viewIndex >= 0 ? viewIndex : 0);
  m_viewType = m_comboView->currentData().toInt();
  SetColumns(m_viewType);
  // The columns have to exist before rows are added, and the log is read a second time only if the
  // first read could open it.
  if (FillSerialCombo()) ReadLog(m_viewType);

  // The clicked and activated signals come from user actions only, so the setChecked and
  // setCurrentIndex calls made in code do not start another read of the log.
  connect(m_radioAll, &QRadioButton::clicked, this, [this] { OnShowAll(); });
  connect(m_radioSelected, &QRadioButton::clicked, this, [this] { OnShowSelected(); });
  connect(m_comboSerial, qOverload<int>(&QComboBox::activated), this, [this] { OnSerialChosen(); });
  connect(m_comboView, qOverload<int>(&QComboBox::activated), this, [this] { OnViewChosen(); });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnDoubleClick(); });
  connect(print, &QPushButton::clicked, this, [this] { OnPrint(); });
  connect(exportButton, &QPushButton::clicked, this, [this] { OnExport(); });
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
}

// Lists each serial text once, in the order of first appearance in the log, whatever view is
// chosen. Repeats are recognised by text, but the previously chosen serial is found again by
// number. Returns FALSE with an empty box when the log cannot be opened.
BOOL CCalibrationHistoryDlg::FillSerialCombo() {
  const int selected = SerialNumberOf(m_selectedSerial);
  m_comboSerial->clear();
  bool opened = false;
  const std::vector<CString> lines = ReadLogLines(m_logPath, &opened);
  if (!opened) return FALSE;
  // Each serial is looked up once and the box filled in one step: a log of many instruments
  // opens in the time of reading it.
  QStringList serials;
  QSet<QString> seen;
  int selection = -1;
  for (const CString& line : lines) {
    CCalibrationEntry e;
    // A line the parse takes but that names no whole calibration (a note, a cut line) is no
    // instrument: the merge keeps it as it is and the window passes over it.
    if (!e.ParseLine(line) || !e.IsComplete()) continue;
    const QString serial = Q(e.serialText);
    if (seen.contains(serial)) continue;
    seen.insert(serial);
    serials << serial;
    if (e.serialNumber == selected) selection = static_cast<int>(serials.size()) - 1;
  }
  m_comboSerial->addItems(serials);
  // Adding items to an empty combo box makes the first one current. Setting the index explicitly
  // undoes that: -1 leaves the box blank when the chosen serial is not in the log.
  m_comboSerial->setCurrentIndex(selection);
  return TRUE;
}

// Rebuilds map and rows from the log under the current filters. If the log cannot be opened it
// returns FALSE and both stay empty, so rows of an earlier log never remain on show.
BOOL CCalibrationHistoryDlg::ReadLog(int viewType) {
  const int selected = SerialNumberOf(m_selectedSerial);
  // The rows go first because they carry addresses of entries that the next call removes from the
  // map.
  m_list->clear();
  m_entryMap.RemoveAllEntries();
  bool opened = false;
  const std::vector<CString> lines = ReadLogLines(m_logPath, &opened);
  if (!opened) return FALSE;
  for (const CString& line : lines) {
    CCalibrationEntry e;
    if (!e.ParseLine(line) || !e.IsComplete()) continue;
    // View type 3 lets both kinds through; the View box itself carries only 1 and 2.
    if (viewType != 3 && e.kind != viewType) continue;
    if (m_displayMode == 2 && e.serialNumber != selected) continue;
    m_entryMap.AddEntry(CCalibrationEntryMap::KeyOf(e), e);
  }
  m_list->setUpdatesEnabled(false);
  // This second pass starts only when the map is complete. Deviations are worked out over a whole
  // array, and AddRow formats them and keeps entry addresses, so nothing may be added to the map
  // after this point.
  for (const CString& key : m_entryMap.Keys()) {
    CCalibrationEntryArray* array = m_entryMap.Lookup(key);
    array->ComputeDeviations();
    for (int i = 0; i < array->GetSize(); ++i) AddRow(array->GetAt(i));
  }
  m_list->setUpdatesEnabled(true);
  FitColumns();
  return TRUE;
}

void CCalibrationHistoryDlg::FitColumns() {
  // No column narrower than its heading or its longest cell, and the list asks for the room of
  // all of them, so the window opens with every column whole.
  int total = 0;
  for (int i = 0; i < m_list->columnCount(); ++i) {
    // Measured before resizeColumnToContents overwrites the width. With a width of 65, a heading
    // needing 58 and cells needing 90, the column becomes 90. It stays 90 if a later read needs
    // only 70, until SetColumns restores the table widths.
    const int least = std::max(m_list->columnWidth(i), m_list->header()->sectionSizeHint(i));
    m_list->resizeColumnToContents(i);
    const int width = std::max(least, m_list->columnWidth(i));
    m_list->setColumnWidth(i, width);
    total += width;
  }
  // Both frame edges and the vertical scroll bar are added, so that a long list's scroll bar does
  // not take room from the columns.
  m_list->setMinimumWidth(total + 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width());
}

// Drops the rows because their cells belong to the old column set. A caller has to follow it with
// ReadLog to fill the list again.
void CCalibrationHistoryDlg::SetColumns(int viewType) {
  m_list->clear();
  const Column* cols = viewType == 2 ? kCheckColumns : kCalColumns;
  // These counts are the lengths of kCheckColumns and kCalColumns; PrintHeader and PrintPage
  // repeat them for their own tables. A column added to one table needs all of these places
  // changed.
  const int n = viewType == 2 ? 7 : 6;
  m_list->setColumnCount(n);
  QStringList headings;
  for (int i = 0; i < n; ++i) headings << cols[i].heading;
  m_list->setHeaderLabels(headings);
  for (int i = 0; i < n; ++i) {
    m_list->setColumnWidth(i, cols[i].width);
    m_list->headerItem()->setTextAlignment(i, cols[i].right ? Qt::AlignRight | Qt::AlignVCenter
                                                            : Qt::AlignLeft | Qt::AlignVCenter);
  }
}

// The cell count follows m_viewType, not the argument of ReadLog, so the two must agree: seven
// cells for view 2, where the reference level is put in fourth place, and six otherwise.
void CCalibrationHistoryDlg::AddRow(CCalibrationEntry* e) {
  QStringList cells{Q(e->serialText), Q(e->preampText), Q(e->GetKindText())};
  if (m_viewType == 2) cells << Q(e->referenceLevelText);
  // The deviation carries the user's decimal symbol, as the log's levels beside it do.
  cells << Q(e->levelText) << Q(CCalibrationEntry::DeviationText(e->deviation)) << Q(e->dateText);
  auto* item = new QTreeWidgetItem(cells);
  for (int i = 3; i < cells.size(); ++i) item->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
  const int image = e->spectrumCount > 0 ? 0 : 1;
  // Two images serve every row: drawn once per window, not once per row.
  if (m_rowImages[image].isNull()) m_rowImages[image] = RowImage(image);
  item->setIcon(0, m_rowImages[image]);
  item->setData(0, Qt::UserRole, image);
  // The address is stored as an integer and turned back into a pointer by OnDoubleClick. It is
  // valid only while m_entryMap keeps the entry, that is until the next ReadLog.
  item->setData(0, Qt::UserRole + 1, QVariant::fromValue(reinterpret_cast<quintptr>(e)));
  m_list->addTopLevelItem(item);
}

void CCalibrationHistoryDlg::OnShowAll() {
  m_displayMode = 1;
  m_radioAll->setChecked(true);
  m_comboSerial->setEnabled(false);
  // Forgetting the serial here does not blank the combo box, so OnShowSelected can pick the choice
  // up again from the box.
  m_selectedSerial.clear();
  ReadLog(m_viewType);
}

void CCalibrationHistoryDlg::OnShowSelected() {
  m_displayMode = 2;
  m_radioSelected->setChecked(true);
  m_comboSerial->setEnabled(true);
  // With a blank box there is nothing to filter by, so the list keeps its present rows until a
  // serial is picked.
  if (m_comboSerial->currentIndex() < 0) return;
  m_selectedSerial = m_comboSerial->currentText().toStdU16String();
  ReadLog(m_viewType);
}

void CCalibrationHistoryDlg::OnSerialChosen() {
  m_displayMode = 2;
  if (m_comboSerial->currentIndex() < 0) return;
  m_selectedSerial = m_comboSerial->currentText().toStdU16String();
  ReadLog(m_viewType);
}

// The order matters: AddRow reads m_viewType and needs the new columns in place, so both are set
// before the log is read. The display mode and serial carry over to the new view.
void CCalibrationHistoryDlg::OnViewChosen() {
  if (m_comboView->currentIndex() < 0) return;
  m_viewType = m_comboView->currentData().toInt();
  SetColumns(m_viewType);
  ReadLog(m_viewType);
}

void CCalibrationHistoryDlg::OnDoubleClick() {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) return;
  auto* entry = reinterpret_cast<CCalibrationEntry*>(selected.front()->data(0, Qt::UserRole + 1).value<quintptr>());
  // Rows with the blank image end here, as they have no spectrum to show.
  if (!entry || entry->spectrumCount < 1) return;
  // The spectra window borrows the entry. It is modal and gone before this handler returns, so the
  // user cannot trigger a ReadLog that would remove the entry meanwhile.
  CCalibrationHistorySpectraDlg dlg(entry, this);
  dlg.DoModal();
}

// The map holds just what the last ReadLog let through, so the export is limited to the serial and
// view on display.
void CCalibrationHistoryDlg::OnExport() {
  CCalibrationHistoryExportDlg dlg(&m_entryMap, m_viewType, m_nInstrumentSerial, this);
  dlg.DoModal();
}

void CCalibrationHistoryDlg::OnPrint() {
  QPrinter& printer = platform::PrintDriver::SharedPrinter();
  if (!platform::Dialogs().PrintDialog(printer, false, this)) return;
  // Cleared before the run because the printing callbacks set it; a failure in an earlier print
  // would otherwise be reported again.
  m_bPageFailed = false;
  // Named before the driver starts the document: a started printer keeps the name it had.
  printer.setDocName("Norv");
  const int pages = platform::PrintDriver::Run(*this, printer).pages;
  if (pages == platform::PrintDriver::kCancelled) return;  // the user's own choice: nothing to say
  // A printer or document that cannot be set up is a failure too, not a success.
  platform::MessageBoxId(pages < 0 || m_bPageFailed ? IDS_PRINT_ERROR : IDS_PRINTED,
                         pages < 0 || m_bPageFailed ? platform::MB_OK | platform::MB_ICONWARNING : platform::MB_OK);
}

// Fixes the line grid that the header, rows and footer are placed on. The height is forced to at
// least 1 because it is a divisor here and in PrintPage.
void CCalibrationHistoryDlg::BeginPrinting(QPainter& painter, platform::PrintInfo& info) {
  QFont font("DejaVu Sans");
  font.setPointSizeF(8.0);
  painter.setFont(font);
  const QFontMetrics fm = painter.fontMetrics();
  m_lineHeight = std::max(1, fm.height() + fm.leading());
  m_pageWidth = info.pageRect.width();
  m_pageHeight = info.pageRect.height();
  const int lines = m_pageHeight / m_lineHeight;
  m_nRowsPerPage = lines - 13;
  const int rows = m_list->topLevelItemCount();
  if (m_nRowsPerPage < 1) {
    // The heading and the footer leave no room for a row: nothing is printed.
    m_nPages = 0;
    m_bPageFailed = true;
  } else {
    // Rounds up: 130 rows at 62 a page give (130 + 61) / 62 = 3 pages. An empty list gives 0,
    // which leaves maxPage below minPage.
    m_nPages = (rows + m_nRowsPerPage - 1) / m_nRowsPerPage;
  }
  info.minPage = 1;
  info.maxPage = m_nPages;
}

int CCalibrationHistoryDlg::PrintHeader(QPainter& painter) {
  // The hundredth of the page width is a whole number, so a width of 4960 gives 49. A column from
  // 6 to 16 then starts at 294 and is 490 wide. PrintPage repeats the same arithmetic, which keeps
  // cells under their headings.
  const int u = m_pageWidth / 100, h = m_lineHeight;
  auto band = [&](int from, int to, int line) { return QRect(from * u, line * h, (to - from) * u, h); };
  painter.drawText(band(6, 30, 4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Res(IDS_TITLE));
  painter.drawText(band(50, 94, 4), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   QDateTime::currentDateTime().toString("dd MMMM yyyy HH:mm:ss"));
  const bool checks = m_viewType == 2;
  const PrintColumn* cols = checks ? kPrintCheck : kPrintCal;
  for (int i = 0; i < (checks ? 7 : 6); ++i)
    painter.drawText(band(cols[i].from, cols[i].to, 6),
                     (cols[i].right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                     Res(cols[i].heading));
  return 7;
}

// Sets the same font as BeginPrinting, because the line height and the rows per page were measured
// with it; a change to one needs the other.
void CCalibrationHistoryDlg::PrintPage(QPainter& painter, platform::PrintInfo& info) {
  QFont font("DejaVu Sans");
  font.setPointSizeF(8.0);
  painter.setFont(font);
  if (!painter.isActive()) m_bPageFailed = true;
  PrintHeader(painter);
  const int u = m_pageWidth / 100, h = m_lineHeight;
  const bool checks = m_viewType == 2;
  const PrintColumn* cols = checks ? kPrintCheck : kPrintCal;
  // Page numbers start at 1. With 62 rows a page and 100 in the list, page 2 runs from row 62 up
  // to, not including, row 100.
  const int first = (info.currentPage - 1) * m_nRowsPerPage;
  const int last = std::min(first + m_nRowsPerPage, m_list->topLevelItemCount());
  int line = 8;
  for (int r = first; r < last; ++r, ++line) {
    const QTreeWidgetItem* item = m_list->topLevelItem(r);
    for (int i = 0; i < (checks ? 7 : 6); ++i)
      painter.drawText(QRect(cols[i].from * u, line * h, (cols[i].to - cols[i].from) * u, h),
                       (cols[i].right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                       item->text(i));
  }
  const int lines = m_pageHeight / h;
  // Format takes a narrow pattern, so the resource text goes through UTF-8 before the page numbers
  // are filled in.
  painter.drawText(QRect(7 * u, (lines - 3) * h, 78 * u, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromStdU16String(platform::Format(platform::ToUtf8(platform::LoadResString(IDS_PAGE_OF)).c_str(),
                                                              info.currentPage, m_nPages)));
}

// Catches an error the printer reports only once the pages have been sent. OnPrint reads the flag
// after the run to choose its message.
void CCalibrationHistoryDlg::EndPrinting(QPainter&, platform::PrintInfo& info) {
  if (info.printer && info.printer->printerState() == QPrinter::Error) m_bPageFailed = true;
}

// ---------------------------------------------------------------- spectra

CCalibrationHistorySpectraDlg::CCalibrationHistorySpectraDlg(const CCalibrationEntry* entry, QWidget* parent)
    : QDialog(parent), m_pEntry(entry) {}

int CCalibrationHistorySpectraDlg::DoModal() {
  OnInitDialog();
  return exec();
}

// Builds the window once, from an entry it does not own. Without an entry it stays bare; with an
// entry that has no spectrum, the table and graph are empty but the Close button is already there.
void CCalibrationHistorySpectraDlg::OnInitDialog() {
  if (m_bInitialised || !m_pEntry) return;
  m_bInitialised = true;
  setWindowTitle(Res(m_pEntry->kind == 1 ? IDS_SPECTRA_CAL : IDS_SPECTRA_CHECK));
  m_list = new QTreeWidget(this);
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setHeaderLabels({Res(IDS_FREQUENCY), Res(IDS_LEVEL)});
  m_list->setColumnWidth(0, 90);
  m_list->setColumnWidth(1, 80);
  m_graph = new CTrevikGraph(this);
  m_graph->setMinimumSize(360, 220);
  auto* close = new QPushButton(Res(IDS_CLOSE), this);
  connect(close, &QPushButton::clicked, this, [this] { accept(); });
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_list);
  auto* right = new QVBoxLayout;
  right->addWidget(m_graph);
  right->addWidget(close, 0, Qt::AlignRight);
  layout->addLayout(right);

  // The count is capped at the size limit because it indexes the entry's spectrum below.
  const int n = std::min(m_pEntry->spectrumCount, CCalibrationEntry::kMaxSpectrum);
  if (n < 1) return;
  // Exactly twelve values are taken as octaves; any other count is laid out as third-octaves from
  // the first band.
  const bool octaves = n == 12;
  int value = 0;
  // Octaves visit bands 1, 4, 7 up to 34, which is twelve rows; third-octaves visit all 36. Bands
  // beyond the stored values show zero, so a spectrum of 30 values has six such rows at the end,
  // while the graph gets 30 points.
  for (int band = octaves ? 1 : 0; band < 36; band += octaves ? 3 : 1, ++value)
    m_list->addTopLevelItem(new QTreeWidgetItem(
        {kCalBandLabels[band], Q(FormatFixed(value < n ? m_pEntry->spectrum[value] : 0.f, 1))}));
  m_graph->m_strXAxisTitle = Res(IDS_FREQUENCY);
  m_graph->m_strYAxisTitle = Res(IDS_LEVEL);
  m_graph->m_nLabelStep = octaves ? 2 : 6;
  m_graph->m_nFontHeight = 14;
  m_graph->SetPointCount(n);
  // Uses the same mapping as the table: octave value 11 falls on band 34, "16k". Points past band
  // 35 get an empty label instead of reading beyond the label array. AutoScale comes last, when
  // the values are in place.
  for (int i = 0; i < n; ++i) {
    m_graph->m_fValues[static_cast<size_t>(i)] = m_pEntry->spectrum[i];
    const int band = octaves ? 1 + 3 * i : i;
    m_graph->SetPointLabel(i, band < 36 ? kCalBandLabels[band] : "");
  }
  m_graph->AutoScale();
}
