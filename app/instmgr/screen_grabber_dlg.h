#pragma once
#include <QDialog>

class CNorvCommMngr;

// The screen viewer: a modal window that shows the instrument's screen (a placeholder until
// the viewer lands).
class CScreenGrabberDlg : public QDialog {
 public:
  explicit CScreenGrabberDlg(QWidget* parent = nullptr);
  CNorvCommMngr* m_pCommMngr = nullptr;
  int DoModal() { return exec(); }

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
};
