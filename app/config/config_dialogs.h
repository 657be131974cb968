// The Setup Manager ("Setup Manager": the instrument's setups beside the PC's, copied either
// way and deleted) and the save dialog that names a setup or preference set. The work is
// SetupManager's and CheckSaveName's (setup_manager.h); these windows show the lists, pass the
// selection and keep the edit field's text.
#pragma once
#include <QDialog>
#include <QIcon>

#include "config/setup_manager.h"

class QLineEdit;
class QListWidget;
class QPushButton;

class CConfigManagerDlg : public QDialog {
 public:
  static constexpr int IDD = 347;
  // The array and the current id are the caller's; the current id is read back after the
  // dialog closes (it follows the renumbering, and becomes 1 when its setup was deleted).
  CConfigManagerDlg(CConfigArray* setups, int32_t* currentId, QWidget* parent = nullptr);

  void OnCopyToPc();
  void OnCopyToInstrument();
  void OnDeleteInstrumentSetups();
  void OnDeletePcSetups();

  QListWidget* InstrumentList() const { return m_instrument; }
  QListWidget* PcList() const { return m_pc; }
  SetupManager& Manager() { return m_manager; }
  // The image of a setup's instrument mode (0 sound level, 1 RT-60, 2 FFT) in both lists.
  static QIcon ModeImage(int32_t mode);

 private:
  void FillInstrumentList();
  void FillPcList();
  static std::vector<int> SelectedRows(QListWidget* list);

  SetupManager m_manager;
  QListWidget* m_instrument = nullptr;
  QListWidget* m_pc = nullptr;
};

class CConfigSaveDlg : public QDialog {
 public:
  static constexpr int IDD = 294;
  CConfigSaveDlg(CConfigArray* setups, const CString& name, int32_t currentId, int32_t kind = CConfig::kSettings,
                 int32_t mode = 0, QWidget* parent = nullptr);

  // The name accepted on OK.
  const CString& Name() const { return m_name; }
  QLineEdit* NameEdit() const { return m_edit; }
  void accept() override;

 private:
  CConfigArray* m_setups;
  CString m_name;
  int32_t m_currentId, m_mode;
  QLineEdit* m_edit = nullptr;
};
