// "<model> Files": the measurement files stored in the instrument, with Delete, Delete All and
// Rename in place. Every change (and every rename's edit) is refused while the instrument's
// data explorer screen is open.
#pragma once
#include <memory>
#include <vector>

#include <QDialog>

#include "platform/text.h"
#include "platform/types.h"
#include "records/instrument/file_info.h"

class CNorvCommMngr;
class QCheckBox;
class QListWidget;
class QListWidgetItem;

class CNorvFileListDlg : public QDialog {
 public:
  static constexpr int IDD = 1774;
  CNorvFileListDlg(CNorvCommMngr* comm, int instrumentMode, QWidget* parent = nullptr);
  int DoModal();

  void OnInitDialog();
  void RefreshFileList();
  void FillList();
  void OnDelete();
  void OnDeleteAll();
  void OnRename();
  // False when the edit may not start (the instrument is busy).
  bool OnBeginLabelEdit(int row);
  // True when the new label is taken (renamed on the instrument or unchanged).
  bool OnEndLabelEdit(int row, const QString& text);
  // True when the instrument may be changed; else the message and false.
  bool NotBusy();

  // Kind (0 ".s", 1 ".r", 2 ".f", 0 otherwise) and the name without that ending.
  static int KindOf(const CString& rawName, CString* displayName);
  // The rename's length rule: 5 to 12 characters, a "." with 1 to 8 before and at most 3 after.
  static bool NameLengthOk(const QString& text);

  CNorvCommMngr* m_pCommMngr;
  int m_nInstrumentMode;
  std::vector<std::unique_ptr<CFileInfo>> m_files;
  std::vector<CString> m_rawNames;  // the instrument's names, by entry
  CString m_oldName;
  DWORD m_fileCount = 0;

  QCheckBox* m_checkShowAll = nullptr;
  QListWidget* m_list = nullptr;

 private:
  bool NamesCarryEnding() const;
  QList<QListWidgetItem*> SelectedRows() const;
  bool m_bInitialised = false;
  bool m_bFilling = false;
};
