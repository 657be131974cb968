// Three small modal dialogs of the shell: the About box with the versions of the program's
// components, the general record information (who, where and why a measurement was taken)
// and the warning before an operation that may destroy the instrument's stored data.
#pragma once
#include <QDialog>

#include "platform/text.h"
#include "platform/types.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class CAboutDlg : public QDialog {
 public:
  static constexpr int IDD = 100;
  static constexpr int IDS_COMPONENT = 481, IDS_VERSION_COLUMN = 482, IDS_VERSION = 641;
  static constexpr int IDS_RIGHTS = 643, IDS_OK = 1258, IDS_APP_TITLE = 57344;

  explicit CAboutDlg(QWidget* parent = nullptr);

  // The component rows: name and the product version of its file (empty when the file is
  // missing or has no version block).
  struct Row {
    QString name;
    QString path;
    QString version;
  };
  static std::vector<Row> ComponentRows();
  QTreeWidget* List() const { return m_list; }
  QString VersionLine() const;

 private:
  QTreeWidget* m_list = nullptr;
  class QLabel* m_version = nullptr;
};

class CGenRecordInfo : public QDialog {
 public:
  static constexpr int IDD = 1671;
  static constexpr int IDS_TITLE = 1038, IDS_USER = 1465, IDS_JOB = 1467, IDS_USE_FOR_ALL = 1470;
  static constexpr int IDS_APPLY_TO_ALL = 715, IDS_OK = 1258;
  static constexpr int IDOK_ = 1, IDCANCEL_ = 2;

  explicit CGenRecordInfo(QWidget* parent = nullptr);
  // Sets up the controls from the members and the profile, runs the dialog; IDOK takes the
  // values over.
  int DoModal();
  // The set-up step of DoModal (tests look at the dialog after it).
  void OnInitDialog();
  void OnOK();

  CString m_strJobDescription, m_strLocation, m_strNote, m_strUser;
  BOOL m_bUseForAll = FALSE;  // preset by the caller: the dialog is for a document's records

  QLineEdit* UserEdit() const { return m_user; }
  QCheckBox* UseForAll() const { return m_useForAll; }

 private:
  QLineEdit *m_job = nullptr, *m_location = nullptr, *m_user = nullptr;
  QPlainTextEdit* m_note = nullptr;
  QCheckBox* m_useForAll = nullptr;
};

class CNorvUnsavedWarnDlg : public QDialog {
 public:
  static constexpr int IDD = 1778;
  static constexpr int IDS_WARNING = 1706, IDS_CANCEL_ABORTS = 1709, IDS_PROCEED_UPLOADS = 1711;
  static constexpr int IDS_DOWNLOAD = 1481, IDS_CANCEL = 1164, IDS_OK = 1258;
  static constexpr int kProceed = 1, kDownload = 2;

  // kind 0 hides Download and its explanation (callers pass the number of files on the
  // instrument that no download has kept).
  explicit CNorvUnsavedWarnDlg(UINT kind, QWidget* parent = nullptr);
  // 1 (IDOK) for Proceed and Download, 2 (IDCANCEL) for Cancel.
  int DoModal();
  int m_nResult = 0;  // 1 Proceed, 2 Download, 0 cancelled

  QPushButton* DownloadButton() const { return m_download; }

 private:
  QPushButton* m_download = nullptr;
};
