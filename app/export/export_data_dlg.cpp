/*
 * Shows the export options, keeps them in step with the widgets and starts the export. DoModal
 * fills the dialog through OnInitDialog and then runs it. Handlers change the members inherited
 * from CExportDataContext, and UpdateControls copies those members back to the widgets, so the
 * members, not the widgets, hold the state. The text boxes work the other way: their checks take
 * the text into m_strFileName and m_strPrefix. OnOK repeats the check that matters for the mode,
 * saves the options and hands this object to the worker. The record has to be set before DoModal,
 * as OnInitDialog returns at once without one.
 */
#include "export/export_data_dlg.h"

#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/wait_dlg.h"
#include "export/export_worker.h"
#include "platform/folders.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/wait_poll.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"

using platform::FromUtf8;
using platform::ToUtf8;

namespace {

CString C(const QString& s) { return s.toStdU16String(); }
// A control character (a line break or tab of pasted text) can no more stand in a file name
// than the listed ones.
bool HasBadChar(const QString& s) {
  // An empty string passes. That suits the prefix, which may be empty; OnOK refuses a blank file
  // name by itself.
  for (QChar ch : s)
    if (ch.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(ch)) return true;
  return false;
}

}  // namespace

// Builds and connects the widgets only; their values come later from OnInitDialog and
// UpdateControls. The check boxes and radio buttons are connected to clicked, which Qt sends when
// the user acts but not for setChecked, so UpdateControls can set them without running these
// handlers.
CExportDataDlg::CExportDataDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Export Data"));
  auto* sections = new QGroupBox(QStringLiteral("Sections to Include"));
  auto* sl = new QVBoxLayout(sections);
  // The list holds the addresses of the member pointers because the boxes do not exist yet; the
  // loop body creates each one and stores it through its address. The order here is the order on
  // screen, which the RT-60 case in UpdateControls changes by position.
  for (auto [box, text] : {std::pair{&m_checkSummary, "&Results Summary"}, {&m_checkStatistics, "&Statistical Data"},
                           {&m_checkMeasHistory, "Measurement History"}, {&m_checkEvents, "Events Data"},
                           {&m_checkTimeHistory, "&Time History Data"}}) {
    *box = new QCheckBox(QString::fromUtf8(text));
    sl->addWidget(*box);
  }
  auto* format = new QGroupBox(QStringLiteral("Export as"));
  auto* fl = new QVBoxLayout(format);
  m_radioExcel = new QRadioButton(QStringLiteral("&Excel Workbook"));
  m_radioCsv = new QRadioButton(QStringLiteral("&Comma Delimited File (csv)"));
  m_radioText = new QRadioButton(QStringLiteral("Text"));
  m_labelDelimiter = new QLabel(QStringLiteral("Field Delimiter"));
  m_comboDelimiter = new QComboBox;
  // The position of an item becomes m_nDelimiterIndex, from 0 for the comma to 3 for the tab.
  // OnDelimiterChange recognises the tab by the text "(tab)"; under another wording the label
  // itself would be taken as the delimiter, and its first character as m_chDelimiter.
  m_comboDelimiter->addItems({QStringLiteral(","), QStringLiteral(";"), QStringLiteral("|"), QStringLiteral("(tab)")});
  for (QWidget* w : std::initializer_list<QWidget*>{m_radioExcel, m_radioCsv, m_radioText, m_labelDelimiter, m_comboDelimiter})
    fl->addWidget(w);

  auto* grid = new QGridLayout;
  m_editFileName = new QLineEdit;
  m_buttonBrowseOutput = new QPushButton(QStringLiteral("Browse"));
  m_checkLaunchViewer = new QCheckBox(QStringLiteral("&Automatically Launch Viewer App"));
  m_editViewer = new QLineEdit;
  m_buttonBrowseViewer = new QPushButton(QStringLiteral("Browse"));
  m_checkExportAll = new QCheckBox(QStringLiteral("Export all downloaded files."));
  m_checkUsePrefix = new QCheckBox(QStringLiteral("Use Prefix"));
  m_editPrefix = new QLineEdit;
  grid->addWidget(new QLabel(QStringLiteral("Output Filename")), 0, 0);
  grid->addWidget(m_editFileName, 1, 0);
  grid->addWidget(m_buttonBrowseOutput, 1, 1);
  grid->addWidget(m_checkLaunchViewer, 2, 0);
  grid->addWidget(m_editViewer, 3, 0);
  grid->addWidget(m_buttonBrowseViewer, 3, 1);
  grid->addWidget(m_checkExportAll, 4, 0);
  grid->addWidget(m_checkUsePrefix, 5, 0);
  grid->addWidget(m_editPrefix, 5, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  auto* top = new QHBoxLayout;
  top->addWidget(sections);
  top->addWidget(format);
  // The widgets above were created without a parent. Adding their layouts to this one, which
  // belongs to the dialog, gives them the dialog or a group box as parent, and the parent deletes
  // them.
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(grid);
  all->addWidget(buttons);

  auto toggled = [this](QCheckBox* box, int* member, bool update) {
    // The inner lambda copies box, member and update, since the parameters of toggled are gone by
    // the time a click arrives.
    connect(box, &QCheckBox::clicked, this, [this, box, member, update] {
      *member = box->isChecked();
      if (update) UpdateControls();
    });
  };
  // The user's choice is what the profile keeps; the record's mask applies to the export.
  connect(m_checkSummary, &QCheckBox::clicked, this, [this](bool on) { m_options.summary = m_bSummary = on; });
  connect(m_checkStatistics, &QCheckBox::clicked, this, [this](bool on) { m_options.statistics = m_bStatistics = on; });
  connect(m_checkMeasHistory, &QCheckBox::clicked, this, [this](bool on) { m_options.measHistory = m_bMeasHistory = on; });
  connect(m_checkEvents, &QCheckBox::clicked, this, [this](bool on) { m_options.events = m_bEvents = on; });
  connect(m_checkTimeHistory, &QCheckBox::clicked, this, [this](bool on) {
    m_options.timeHistory = m_bTimeHistory = on;
    UpdateControls();
  });
  toggled(m_checkLaunchViewer, &m_bLaunchViewer, true);
  // Batch export shows its own name in the file-name box; the name the user had there comes
  // back when batch export is turned off again, as OK takes the box.
  connect(m_checkExportAll, &QCheckBox::clicked, this, [this] {
    const bool wasBatch = m_bExportAll;
    // Read before UpdateControls runs, because that call puts m_strBatchName in the box while
    // batch export is on.
    if (!wasBatch) m_typedFileName = m_editFileName->text();
    m_bExportAll = m_checkExportAll->isChecked();
    UpdateControls();
    if (wasBatch && !m_bExportAll && m_typedFileName) m_editFileName->setText(*m_typedFileName);
  });
  toggled(m_checkUsePrefix, &m_bUsePrefix, true);
  connect(m_radioExcel, &QRadioButton::clicked, this, [this] {
    m_nExportFormat = kExportExcel;
    UpdateControls();
  });
  connect(m_radioCsv, &QRadioButton::clicked, this, [this] {
    m_nExportFormat = kExportCsv;
    UpdateControls();
  });
  connect(m_radioText, &QRadioButton::clicked, this, [this] {
    // Only a provisional value: UpdateControls calls OnDelimiterChange, which settles it from the
    // selected delimiter. With ";" selected the format goes from 2 to 3; with "(tab)" it stays 2.
    m_nExportFormat = kExportTab;
    UpdateControls();
  });
  // activated is sent for the user's choice only, so setCurrentIndex in UpdateControls does not
  // come back here.
  connect(m_comboDelimiter, qOverload<int>(&QComboBox::activated), this, [this] { OnDelimiterChange(); });
  connect(m_editFileName, &QLineEdit::editingFinished, this, [this] { OnKillFocusFileName(); });
  connect(m_editPrefix, &QLineEdit::editingFinished, this, [this] { OnKillFocusPrefix(); });
  connect(m_buttonBrowseOutput, &QPushButton::clicked, this, [this] { OnBrowseOutput(); });
  connect(m_buttonBrowseViewer, &QPushButton::clicked, this, [this] { OnBrowseViewer(); });
  // Connected to OnOK instead of accept, so a refused name or prefix leaves the dialog open.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CExportDataDlg::~CExportDataDlg() = default;

int CExportDataDlg::DoModal() {
  OnInitDialog();
  return exec();
}

// Prepares the context for the record and loads the widgets from it. Without a record it leaves
// everything as built.
void CExportDataDlg::OnInitDialog() {
  if (!m_pRecord) return;
  // The boxes follow the family of the document being exported, never the file opened or the
  // instrument connected last.
  SetRecordList(m_pRecordList);
  const int type = m_pRecord->recordType;
  struct Captions { const char* summary; const char* statistics; const char* meas; const char* events; const char* th; };
  // The same five boxes serve every record type, so m_bStatistics, for example, selects the
  // ensemble section of an RT-60 record and the overall section of an FFT record. The blank
  // captions belong to boxes that the branch for that type in UpdateControls hides.
  const Captions captions = type == CNorvRecord::kRt60
                                ? Captions{"Summary", "Ensemble RT60 Time Series", "", "RT60 Detail", ""}
                            : type == CNorvRecord::kFft
                                ? Captions{"Summary", "FFT Overall", "FFT Tonality", "", "FFT Measurement History"}
                                : Captions{"&Results Summary", "&Statistical Data", "Measurement History", "Events Data",
                                           "&Time History Data"};
  m_checkSummary->setText(QString::fromUtf8(captions.summary));
  m_checkStatistics->setText(QString::fromUtf8(captions.statistics));
  m_checkMeasHistory->setText(QString::fromUtf8(captions.meas));
  m_checkEvents->setText(QString::fromUtf8(captions.events));
  m_checkTimeHistory->setText(QString::fromUtf8(captions.th));
  SetDateFormats(m_pRecord->DateOrder());
  ApplyRecordMask();
  m_bLnTable = 0;
  m_strOutputPath = MakeOutputName();
  std::filesystem::path p(ToUtf8(m_strOutputPath));
  m_strFileName = FromUtf8(p.filename().string());
  // The box shows the name without the batch prefix, which has a field of its own: with the prefix
  // "AB-", "AB-rec.xlsx" becomes "rec.xlsx". rfind with position 0 only tests the start, so the
  // same letters further on are left alone.
  if (m_bExportAll && m_bUsePrefix && !m_strPrefix.empty() && m_strFileName.rfind(m_strPrefix, 0) == 0)
    m_strFileName = m_strFileName.substr(m_strPrefix.size());
  m_strBatchName = m_strFileName;
  m_editFileName->setText(Q(m_strFileName));
  if (!m_strViewerApp.empty()) m_editViewer->setText(Q(m_strViewerApp));
  m_bXlsx = 1;
  m_nRowsPerSheet = CExcelAutomation::kMaxRows;
  // Makes the UpdateControls call below choose the visible boxes for this record, also when the
  // dialog is initialised again.
  m_bFirstUpdate = true;
  UpdateControls();
}

// Copies the state to the widgets and can be called after any change to it. It also settles three
// things the export reads: the delimiter, the text format and m_bExtendedMetrics.
void CExportDataDlg::UpdateControls() {
  const int type = m_pRecord ? m_pRecord->recordType : CNorvRecord::kSoundLevel;
  // Which boxes are visible depends on the record alone, so this part runs once per OnInitDialog.
  // The instrument family is tested before the record type and wins over it.
  if (m_bFirstUpdate && m_pRecord) {
    m_bFirstUpdate = false;
    if (m_nInstrumentFamily == 1 || m_nInstrumentFamily == 2) {
      // The small tolerance keeps a version stored as 1.114 from counting as newer through float
      // rounding; 1.115 passes. The 9.9 test further down subtracts its tolerance, so that 9.9
      // itself is included.
      m_checkTimeHistory->setVisible(m_pRecord->FirmwareVersion() > 1.114f + 1e-6f);
      m_checkEvents->setVisible(false);
    } else if (type == CNorvRecord::kRt60) {
      m_checkMeasHistory->setVisible(false);
      m_checkTimeHistory->setVisible(false);
      m_checkEvents->setVisible(true);
      // RT60 Detail takes the second place, the ensemble the third.
      auto* layout = static_cast<QVBoxLayout*>(m_checkStatistics->parentWidget()->layout());
      layout->removeWidget(m_checkEvents);
      layout->insertWidget(1, m_checkEvents);
    } else if (type == CNorvRecord::kFft) {
      m_checkTimeHistory->setVisible(true);
      m_checkMeasHistory->setVisible(true);
      m_checkEvents->setVisible(false);
    }
  }
  // In a batch the boxes stay enabled even when this record lacks the section, because other
  // records of the document may have it.
  m_checkTimeHistory->setEnabled(m_bHasTimeHistory || m_bExportAll);
  m_checkStatistics->setEnabled(m_bHasStatistics || m_bExportAll);
  m_checkMeasHistory->setEnabled(m_bHasMeasHistory || m_bExportAll);
  m_checkEvents->setEnabled(m_bHasEvents || m_bExportAll);
  m_checkSummary->setChecked(m_bSummary);
  m_checkTimeHistory->setChecked(m_bTimeHistory);
  m_checkStatistics->setChecked(m_bStatistics);
  m_checkMeasHistory->setChecked(m_bMeasHistory);
  m_checkEvents->setChecked(m_bEvents);
  // For FFT records this box stands for tonality, so the values set from the measurement history
  // flags above are replaced. This has to stay after them.
  if (type == CNorvRecord::kFft) {
    m_checkMeasHistory->setEnabled(m_bHasTonality || m_bExportAll);
    m_checkMeasHistory->setChecked(m_bHasTonality || m_bExportAll);
  }
  m_radioExcel->setChecked(m_nExportFormat == kExportExcel);
  m_radioCsv->setChecked(m_nExportFormat == kExportCsv);
  m_radioText->setChecked(m_nExportFormat >= kExportTab);
  const bool text = m_nExportFormat >= kExportTab;
  m_labelDelimiter->setVisible(text);
  m_comboDelimiter->setVisible(text);
  if (text) {
    // An index outside the list leaves the combo box as it is, and OnDelimiterChange then stores
    // the position really selected: an index of 7 with the comma showing becomes 0.
    if (m_nDelimiterIndex >= 0 && m_nDelimiterIndex < m_comboDelimiter->count()) m_comboDelimiter->setCurrentIndex(m_nDelimiterIndex);
    OnDelimiterChange();
  } else {
    m_strDelimiter.clear();
  }
  m_checkLaunchViewer->setChecked(m_bLaunchViewer);
  m_editViewer->setEnabled(m_bLaunchViewer && m_nExportFormat != kExportExcel);
  m_buttonBrowseViewer->setEnabled(m_editViewer->isEnabled());
  m_checkExportAll->setChecked(m_bExportAll);
  m_checkUsePrefix->setEnabled(m_bExportAll);
  m_editPrefix->setEnabled(m_bExportAll && m_bUsePrefix);
  m_editFileName->setEnabled(!m_bExportAll);
  // The box is disabled in a batch and shows the name worked out by OnInitDialog.
  if (m_bExportAll) m_editFileName->setText(Q(m_strBatchName));
  if (m_pRecord)
    m_bExtendedMetrics = m_pRecord->ModelText().rfind(u"Q47", 0) == 0 && m_pRecord->FirmwareVersion() >= 9.9f - 1e-6f;
}

// Takes the delimiter from the combo box, both for the user's choice and for UpdateControls. It
// changes the format only between the two text kinds, so a workbook or CSV choice is kept.
void CExportDataDlg::OnDelimiterChange() {
  m_nDelimiterIndex = m_comboDelimiter->currentIndex();
  if (m_nDelimiterIndex < 0) return;
  const QString t = m_comboDelimiter->currentText();
  const bool tab = t.isEmpty() || t.compare(QStringLiteral("(tab)"), Qt::CaseInsensitive) == 0;
  m_strDelimiter = tab ? CString(u"\t") : C(t);
  if (m_nExportFormat >= kExportTab) m_nExportFormat = tab ? kExportTab : kExportDelimited;
  // The string has at least one character here, since an empty item text counts as the tab.
  m_chDelimiter = m_strDelimiter[0];
}

// Checks the name and, if it is good, puts it in place of the file part of m_strOutputPath,
// keeping the folder. Slashes are refused, so the name cannot lead to another folder. An empty
// name passes here and is caught in OnOK.
bool CExportDataDlg::OnKillFocusFileName() {
  const QString t = m_editFileName->text();
  QString error;
  if (t.size() > 256) error += QStringLiteral("\n* file name is too long");
  if (HasBadChar(t)) error += QStringLiteral("\n* file name contains invalid characters");
  if (!error.isEmpty()) {
    platform::MessageBoxText(QStringLiteral("Filename is invalid:\n") + error, {}, platform::MB_OK | platform::MB_ICONWARNING);
    m_editFileName->setFocus();
    return false;
  }
  // A name typed anew is asked about again; the one the file dialog chose (and asked about) is not.
  if (C(t) != m_strFileName) m_bAskOverwrite = 1;
  m_strFileName = C(t);
  if (!m_strOutputPath.empty()) {
    std::filesystem::path p(ToUtf8(m_strOutputPath));
    m_strOutputPath = FromUtf8((p.parent_path() / ToUtf8(m_strFileName)).string());
  }
  return true;
}

bool CExportDataDlg::OnKillFocusPrefix() {
  QString t = m_editPrefix->text();
  // The prefix taken already (with the separator added to it) is not refused again.
  if (!t.isEmpty() && C(t) == m_strPrefix) return true;
  QString error;
  // The length is checked before the separator is added, so ten characters such as "ABCDEFGHIJ"
  // are stored as eleven, "ABCDEFGHIJ-". The early return above is what lets that text pass when
  // the field is left again.
  if (t.size() > 10) error += QStringLiteral("\n* prefix string is too long");
  if (HasBadChar(t)) error += QStringLiteral("\n* prefix string contains invalid characters");
  if (!error.isEmpty()) {
    platform::MessageBoxText(QStringLiteral("Prefix string is invalid:\n") + error, {}, platform::MB_OK | platform::MB_ICONWARNING);
    m_editPrefix->setFocus();
    return false;
  }
  // "AB" becomes "AB-", while "AB_" and an empty prefix stay as they are.
  if (!t.isEmpty() && !t.endsWith(u'-') && !t.endsWith(u'_')) {
    t += u'-';
    m_editPrefix->setText(t);
  }
  m_strPrefix = C(t);
  return true;
}

void CExportDataDlg::OnBrowseOutput() {
  platform::FileRequest req;
  req.open = false;
  req.title = QStringLiteral("Select Output File");
  if (m_nExportFormat == kExportExcel) {
    req.filters = {QStringLiteral("Excel Workbook(*.xlsx)"), QStringLiteral("All Files (*.*)")};
    req.defaultSuffix = QStringLiteral("xlsx");
  } else if (m_nExportFormat == kExportCsv) {
    req.filters = {QStringLiteral("Comma-Delimited Files(*.csv)"), QStringLiteral("All Files (*.*)")};
    req.defaultSuffix = QStringLiteral("csv");
  } else {
    req.filters = {QStringLiteral("Text Files(*.txt)"), QStringLiteral("All Files (*.*)")};
    req.defaultSuffix = QStringLiteral("txt");
  }
  m_strFileName = C(m_editFileName->text());
  // The file dialog shows the full name with the prefix; the prefix is taken off the answer again
  // below, so that it does not end up in the name box.
  if (m_bExportAll && m_bUsePrefix && !m_editPrefix->text().isEmpty()) m_strFileName = C(m_editPrefix->text()) + m_strFileName;
  req.fileName = Q(m_strFileName);
  req.folder = Q(OutputFolder());
  const platform::FileAnswer a = platform::Dialogs().GetFileName(req);
  if (a.path.isEmpty()) return;
  QFileInfo fi(a.path);
  CString name = C(fi.fileName());
  if (m_bExportAll && m_bUsePrefix && !m_strPrefix.empty() && name.rfind(m_strPrefix, 0) == 0) name = name.substr(m_strPrefix.size());
  m_strFileName = name;
  m_editFileName->setText(Q(name));
  // The chosen folder also becomes the default directory, which OnOK saves with the options.
  m_strDefaultDirectory = C(fi.absolutePath());
  m_strOutputPath = m_strDefaultDirectory + u"/" + m_strFileName;
  m_bAskOverwrite = 0;  // the file dialog asked already
}

void CExportDataDlg::OnBrowseViewer() {
  platform::FileRequest req;
  req.open = true;
  req.title = QStringLiteral("Select Viewer Application");
  req.filters = {QStringLiteral("All Files (*)")};
  req.folder = m_strViewerApp.empty() ? QStringLiteral("/usr/bin") : Q(m_strViewerApp);
  const platform::FileAnswer a = platform::Dialogs().GetFileName(req);
  if (a.path.isEmpty()) return;
  m_strViewerApp = C(a.path);
  m_editViewer->setText(a.path);
}

void CExportDataDlg::OnOK() {
  // Enter in the prefix field presses OK right after the field's own check: a prefix it
  // refused holds the export back instead of letting it run with the one before.
  if (m_bExportAll && m_bUsePrefix && !OnKillFocusPrefix()) return;
  if (!m_bExportAll) {
    if (!OnKillFocusFileName()) return;
    // A name of blanks alone names no file (the blanks are dropped from the path).
    if (platform::Trim(m_strFileName).empty()) {
      // The dialog stays open for a name.
      platform::MessageBoxText(QStringLiteral("Please specify an output filename"), {}, platform::MB_OK | platform::MB_ICONWARNING);
      return;
    }
  }
  // Date order 0 needs no question, as it is the order the user is offered here. A workbook is not
  // asked about either.
  if (m_nExportFormat != kExportExcel && m_pRecord && m_pRecord->DateOrder() != 0 &&
      platform::Question(QStringLiteral("Localized dates may not convert correctly in Excel or other applications.\n"
                                        "Do you wish to convert to the yyyy/mm/dd format? (recommended)"))) {
    m_bYearFirstDates = 1;
    SetDateFormats(0);
  }
  m_options.viewerApp = m_strViewerApp;
  m_options.defaultDirectory = m_strDefaultDirectory;
  m_options.Save();
  m_strViewerApp = C(m_editViewer->text());
  SetOutputDirectory(m_strFileName);
  CWaitDlg wait;
  wait.SetText(u"Exporting data");
  wait.m_bShowCancel = TRUE;
  wait.Create(this);
  platform::HandleWaitWindow window(wait.Handle());
  // Returns only after the worker thread has been joined, so the wait window and its handle on
  // this stack outlive the export. Until then the options belong to the worker and must not be
  // changed here.
  m_nExportResult = corvane_export::RunExportWorker(*this, &window);
  wait.DestroyWindow();
  // The dialog closes with the accepted code whatever the outcome; callers find the result of the
  // export in m_nExportResult.
  accept();
}
