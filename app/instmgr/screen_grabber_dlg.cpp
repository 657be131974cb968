/*
 * Keeps the dialog on record as the screen viewer's window for as long as it is shown: the show
 * handler registers it before the base class handles the event, and the hide handler takes it off
 * again.
 */
#include "instmgr/screen_grabber_dlg.h"

#include <QLabel>
#include <QVBoxLayout>

#include "instmgr/im_page.h"
#include "platform/ui/window_roles_qt.h"

CScreenGrabberDlg::CScreenGrabberDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Screen Viewer");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakePlaceholderLabel(this, "Screen Viewer"));
}

void CScreenGrabberDlg::showEvent(QShowEvent* e) {
  platform::RegisterRoleWindow(platform::WindowRole::ScreenViewer, this);
  QDialog::showEvent(e);
}

void CScreenGrabberDlg::hideEvent(QHideEvent* e) {
  platform::UnregisterRoleWindow(platform::WindowRole::ScreenViewer, this);
  QDialog::hideEvent(e);
}
