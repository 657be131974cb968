// File > Import's folder browser: the user walks from the home folder (the desktop level)
// through the mounted volumes (the computer level) and their folders, and picks, in the
// current folder, the sub-folders that hold an instrument download. The dialog hands back the
// current folder, the chosen record names and "Add General Record Information"; the folder is
// remembered in "Import"/"Last Dir", also after Cancel.
#pragma once
#include <QComboBox>
#include <QDialog>
#include <QStringList>

#include "comm/import_folders.h"
#include "platform/types.h"

class CCommandButton;
class CFileListCtrl;
class QCheckBox;
class QLineEdit;
class QListWidget;

// One entry of the "Look in" combo or of the folder list.
struct CItemInfo {
  QString path;     // absolute; empty for the desktop, kComputer for the computer
  QString display;
  int image = 2;    // 0 drive, 1 removable, 2 closed folder, 3 open folder, 4 optical, 5 desktop, 6 computer
  int indent = 0;
  QString modified;  // the folder list's details view; empty when unknown
};

class CLookInCombo : public QComboBox {
 public:
  explicit CLookInCombo(QWidget* parent = nullptr);
  void SetEntries(const std::vector<CItemInfo>& entries, int current);
  const std::vector<CItemInfo>& Entries() const { return m_entries; }

 private:
  std::vector<CItemInfo> m_entries;
};

class CImportDataDlg : public QDialog {
 public:
  static constexpr int IDD = 337;
  static constexpr int IDC_UP = 1831, IDC_LIST_VIEW = 1833, IDC_DETAILS_VIEW = 1834;
  static constexpr int IDS_FAILED_ICONS = 498, IDS_OPEN = 499, IDS_SAVE = 500, IDS_FAILED_TO_OPEN = 501,
                       IDS_CANNOT_BIND = 502, IDS_FILE_FOLDER = 503, IDS_MODIFIED = 504, IDS_NAME = 505,
                       IDS_SIZE = 506, IDS_TYPE = 341, IDS_LOOK_IN = 574, IDS_FILE_NAME = 575,
                       IDS_ADD_GENERAL_INFO = 1474;
  static const QString kComputer;

  explicit CImportDataDlg(QWidget* parent = nullptr);
  ~CImportDataDlg() override;

  // The folder the records lie in (absolute), as the caller builds their paths.
  QString GetSelectedFolder() const;
  QString CurrentFolder() const { return m_strCurrentFolder; }
  const QStringList& ResultNames() const { return m_names; }
  BOOL m_bAddRecordInfo = FALSE;

  void OnUpOneLevel();
  void OnListView();
  void OnDetailsView();
  void OnOpenFolder(int row);
  void OnLookInSelect(const QString& path);
  void accept() override;
  void Refresh();

  CLookInCombo* LookIn() const { return m_lookIn; }
  CFileListCtrl* FolderList() const { return m_folders; }
  QListWidget* RecordList() const { return m_records; }
  CCommandButton* UpButton() const { return m_up; }
  bool DetailsView() const { return m_nView == 0; }

 private:
  void SetFolder(const QString& folder);
  QString m_strCurrentFolder;
  QStringList m_names;
  int m_nView = 1;  // 1 list, 0 details
  std::vector<CItemInfo> m_folderEntries;
  CLookInCombo* m_lookIn;
  CFileListCtrl* m_folders;
  QListWidget* m_records;
  CCommandButton* m_up;
  CCommandButton* m_listView;
  CCommandButton* m_detailsView;
  QCheckBox* m_addInfo;
  QLineEdit* m_fileName;
};
