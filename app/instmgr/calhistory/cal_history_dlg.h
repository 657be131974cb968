// "Calibration History": the calibrations or calibration checks of one calibration-history
// log, for every instrument or one serial number, with each entry's deviation; an entry's
// spectrum as a table and a bar graph ("Calibration Spectra"); printing of the list; and the
// export dialog. The log kind follows the connected instrument's family (the profile's
// "Settings"/"HistoryType" without one, written back when the dialog goes).
#pragma once
#include <QDialog>
#include <QIcon>

#include "instmgr/calhistory/calibration_entries.h"
#include "platform/text.h"
#include "platform/types.h"
#include "platform/ui/print_driver.h"

class CTrevikGraph;
class QComboBox;
class QRadioButton;
class QTreeWidget;

class CCalibrationHistoryDlg : public QDialog, public platform::Printable {
 public:
  static constexpr int IDD = 331;
  static constexpr int IDS_TITLE = 1681;
  static constexpr int IDS_VIEW_CALIBRATIONS = 338;
  static constexpr int IDS_VIEW_CHECKS = 339;
  static constexpr int IDS_PRINTED = 1618;
  static constexpr int IDS_PRINT_ERROR = 1619;
  static constexpr int IDS_PAGE_OF = 1686;

  explicit CCalibrationHistoryDlg(QWidget* parent = nullptr);
  ~CCalibrationHistoryDlg() override;
  int DoModal();

  void OnInitDialog();
  BOOL ReadLog(int viewType);
  BOOL FillSerialCombo();
  void SetColumns(int viewType);
  void FitColumns();
  void AddRow(CCalibrationEntry* entry);
  void OnShowAll();
  void OnShowSelected();
  void OnSerialChosen();
  void OnViewChosen();
  void OnDoubleClick();
  void OnExport();
  void OnPrint();

  // Printing through the print driver.
  void BeginPrinting(QPainter& painter, platform::PrintInfo& info) override;
  void PrintPage(QPainter& painter, platform::PrintInfo& info) override;
  void EndPrinting(QPainter& painter, platform::PrintInfo& info) override;
  int PrintHeader(QPainter& painter);

  CCalibrationEntryMap m_entryMap;
  int m_logKind = 0;
  int m_displayMode = 1;
  int m_viewType = 1;
  int m_lineHeight = 0, m_pageWidth = 0, m_pageHeight = 0;
  CString m_selectedSerial;
  CString m_logPath;
  // The connected instrument's serial number (0 without one): the export's default name.
  int m_nInstrumentSerial = 0;

  QRadioButton* m_radioSelected = nullptr;  // 1737
  QRadioButton* m_radioAll = nullptr;       // 1738
  QComboBox* m_comboSerial = nullptr;       // 1741
  QComboBox* m_comboView = nullptr;         // 1843
  QTreeWidget* m_list = nullptr;            // 1742

 private:
  bool m_bInitialised = false;
  QIcon m_rowImages[2];
  int m_nRowsPerPage = 0, m_nPages = 0;
  bool m_bPageFailed = false;
};

class CCalibrationHistorySpectraDlg : public QDialog {
 public:
  static constexpr int IDD = 357;
  explicit CCalibrationHistorySpectraDlg(const CCalibrationEntry* entry, QWidget* parent = nullptr);
  int DoModal();
  void OnInitDialog();

  const CCalibrationEntry* m_pEntry;
  QTreeWidget* m_list = nullptr;  // 1870
  CTrevikGraph* m_graph = nullptr;

 private:
  bool m_bInitialised = false;
};

// The 36 third-octave band labels, 6.3 Hz to 20 kHz.
extern const char* const kCalBandLabels[36];
