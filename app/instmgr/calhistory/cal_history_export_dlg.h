// "Export Calibration History": writes what the history window holds to a comma-delimited or
// text file (cal_history_export) and opens it in a viewer. The choices live in the profile's
// "Settings" section and are written back when the dialog goes.
#pragma once
#include <QDialog>

#include "platform/text.h"
#include "platform/types.h"

class CCalibrationEntryMap;
class QCheckBox;
class QLineEdit;
class QRadioButton;

class CCalibrationHistoryExportDlg : public QDialog {
 public:
  static constexpr int IDD = 359;
  static constexpr int IDS_TITLE = 645;
  static constexpr int IDS_NO_FILE = 346;
  static constexpr int IDS_VIEWER_FAILED = 1575;

  CCalibrationHistoryExportDlg(CCalibrationEntryMap* map, int viewType, int serialNumber, QWidget* parent = nullptr);
  ~CCalibrationHistoryExportDlg() override;
  int DoModal();

  void OnInitDialog();
  void UpdateControls();
  void OnBrowseOutput();
  void OnBrowseViewer();
  void accept() override;  // OnOK
  BOOL WriteExport(const CString& path);

  CCalibrationEntryMap* m_pEntryMap;
  int m_viewType;
  int m_launchViewer;
  int m_exportMode;
  CString m_fileName;
  CString m_outFolder;
  CString m_outPath;
  CString m_viewerApp;

  QLineEdit* m_editViewer = nullptr;  // 1707
  QCheckBox* m_checkLaunch = nullptr;  // 1704
  QLineEdit* m_editFile = nullptr;    // 1708
  QRadioButton* m_radioCsv = nullptr;  // 1892
  QRadioButton* m_radioText = nullptr;  // 1935

 private:
  // UpdateControls for a format or launch choice: the two names are taken only by OK and the
  // browse buttons, so what the user typed in them is kept rather than drawn over from the
  // stored names.
  void UpdateKeepingTypedNames();
  // The output folder, or the documents folder, or the common data folder, with a separator.
  CString OutputFolder();
  bool m_bInitialised = false;
};
