#include "instmgr/im_property_sheet.h"

#include "platform/ui/window_roles_qt.h"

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
