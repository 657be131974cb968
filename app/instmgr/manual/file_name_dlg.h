// "Enter <model> Data Filename": the name under which the instrument stores its current data
// (8 characters with an optional 3-character extension), checked, then stored through the
// facade (asking before an existing file is overwritten).
#pragma once
#include <QDialog>

#include "platform/text.h"
#include "platform/types.h"

class CNorvCommMngr;
class QLineEdit;

class CNorvFileNameDlg : public QDialog {
 public:
  static constexpr int IDD = 1785;
  CNorvFileNameDlg(CNorvCommMngr* comm, const CString& defaultName, QWidget* parent = nullptr);
  int DoModal();
  void accept() override;  // OnOK
  // The first message the name's checks give, or empty when the name is good.
  static QString CheckName(const CString& name);

  CNorvCommMngr* m_pCommMngr;
  CString m_strFileName;
  QLineEdit* m_edit = nullptr;
};
