// "Export Data": the window over the export context. The user picks the sections, the format
// and delimiter, the output file (or a batch prefix) and the viewer; OK runs the export on a
// worker behind the wait window ("Exporting data") with a working Cancel.
#pragma once
#include <optional>

#include <QDialog>
#include <QString>

#include "export/export_data.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CExportDataDlg : public QDialog, public CExportDataContext {
  Q_OBJECT

 public:
  explicit CExportDataDlg(QWidget* parent = nullptr);
  ~CExportDataDlg() override;

  // Captions, date formats, section masks and the output name for the record set by
  // SetExportRecord; then the controls.
  void OnInitDialog();
  void UpdateControls();
  int DoModal();

  // The checks of the file-name and prefix boxes; true when the text was taken.
  bool OnKillFocusFileName();
  bool OnKillFocusPrefix();
  void OnDelimiterChange();
  void OnBrowseOutput();
  void OnBrowseViewer();
  void OnOK();

  // Controls by their role (the tests reach them here).
  QCheckBox *m_checkSummary, *m_checkStatistics, *m_checkMeasHistory, *m_checkEvents, *m_checkTimeHistory,
      *m_checkLaunchViewer, *m_checkExportAll, *m_checkUsePrefix;
  QRadioButton *m_radioExcel, *m_radioCsv, *m_radioText;
  QComboBox* m_comboDelimiter;
  QLabel* m_labelDelimiter;
  QLineEdit *m_editFileName, *m_editViewer, *m_editPrefix;
  QPushButton *m_buttonBrowseOutput, *m_buttonBrowseViewer;
  bool m_bFirstUpdate = true;
  int m_nExportResult = 0;

 private:
  // The file-name box's text when batch export was turned on (none when it was on from the start).
  std::optional<QString> m_typedFileName;
};
