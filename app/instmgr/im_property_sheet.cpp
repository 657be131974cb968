#include "instmgr/im_property_sheet.h"

#include <QLabel>
#include <QVBoxLayout>

#include "platform/ui/window_roles_qt.h"

namespace {

QLabel* Placeholder(QWidget* parent, const QString& caption) {
  auto* label = new QLabel(QString("%1 - not available yet").arg(caption), parent);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

CIMPage::CIMPage(const QString& caption, int templateId) : platform::PropertyPage(caption), m_nTemplateId(templateId) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Placeholder(this, caption));
}

CIMStatusPage::CIMStatusPage() : CIMPage("Status", 0) {}
CIMSettingsPage::CIMSettingsPage() : CIMPage("Settings", 0), m_pInner(new platform::PropertySheet("Settings", this, true)) {
  layout()->addWidget(m_pInner);
}
CIMManualControlPage::CIMManualControlPage() : CIMPage("Manual Control", 0) {}
CIMDownloadPage::CIMDownloadPage() : CIMPage("Download", IDD) {}
CIMCalibratePage::CIMCalibratePage() : CIMPage("Calibrate", 0) {}
CIMPreferencesPage::CIMPreferencesPage()
    : CIMPage("Preferences", 0), m_pInner(new platform::PropertySheet("Preferences", this, true)) {
  layout()->addWidget(m_pInner);
}

CIMPropertySheet::CIMPropertySheet(const QString& title) : platform::PropertySheet(title) {}

CIMPropertySheet::~CIMPropertySheet() { platform::UnregisterRoleWindow(platform::WindowRole::InstrumentSheet, this); }

void CIMPropertySheet::RemoveAllPages() {
  // The pages are made afresh for each opening: dropping them leaves an empty sheet, which is
  // how the main frame tells that the sheet is not open.
  if (m_pSettingsSheet) m_pSettingsSheet->RemovePages();
  if (m_pPreferencesSheet) m_pPreferencesSheet->RemovePages();
  m_pSettingsSheet = m_pPreferencesSheet = nullptr;
  RemovePages();
}

void CIMPropertySheet::showEvent(QShowEvent* e) {
  platform::RegisterRoleWindow(platform::WindowRole::InstrumentSheet, this);
  platform::PropertySheet::showEvent(e);
}

void CIMPropertySheet::hideEvent(QHideEvent* e) {
  platform::UnregisterRoleWindow(platform::WindowRole::InstrumentSheet, this);
  platform::PropertySheet::hideEvent(e);
}

CScreenGrabberDlg::CScreenGrabberDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Screen Viewer");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Placeholder(this, "Screen Viewer"));
}

void CScreenGrabberDlg::showEvent(QShowEvent* e) {
  platform::RegisterRoleWindow(platform::WindowRole::ScreenViewer, this);
  QDialog::showEvent(e);
}

void CScreenGrabberDlg::hideEvent(QHideEvent* e) {
  platform::UnregisterRoleWindow(platform::WindowRole::ScreenViewer, this);
  QDialog::hideEvent(e);
}
