// The Instrument Manager sheet and its six pages, in their order: Status, Settings, Manual
// Control, Download, Calibrate and Preferences. The pages hold placeholders until their own
// windows land; the main frame builds them for each opening and runs the sheet modally.
// While it is shown the sheet holds the instrument-sheet window role, so the facade and the
// main frame can close it by posting WM_CLOSE.
#pragma once
#include "instmgr/calibrate_page.h"
#include "instmgr/download_page.h"
#include "instmgr/manual_control_page.h"
#include "instmgr/preferences_page.h"
#include "instmgr/screen_grabber_dlg.h"
#include "instmgr/settings_page.h"
#include "instmgr/status_page.h"
#include "platform/ui/property_sheet.h"

class CIMPropertySheet : public platform::PropertySheet {
 public:
  explicit CIMPropertySheet(const QString& title);
  ~CIMPropertySheet() override;
  void SetTitle(const QString& title) { setWindowTitle(title); }
  // Every page leaves (the inner sheets' pages first); the sheet then holds no pages.
  void RemoveAllPages();

  platform::PropertySheet* m_pSettingsSheet = nullptr;
  platform::PropertySheet* m_pPreferencesSheet = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
};
