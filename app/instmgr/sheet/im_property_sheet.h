// The Instrument Manager sheet and its six pages, in their order: Status, Settings, Manual
// Control, Download, Calibrate and Preferences. The main frame creates the sheet once per
// connection and, for each opening, has it build the pages, runs it modally and has it remove
// them again. The sheet holds the two containers' working records while it runs, so any page
// reaches the other container's record, and the flag that tells the Preferences page that
// the clock dialog changed the instrument's time zone.
// While it is shown the sheet holds the instrument-sheet window role, so the facade and the
// main frame can close it by posting WM_CLOSE. The pages scroll inside the sheet where the
// screen is too small for them (1024 x 600), so Close and every page's buttons stay reachable.
#pragma once
#include <functional>

#include "instmgr/calibration/calibrate_page.h"
#include "instmgr/download/download_page.h"
#include "instmgr/manual/manual_control_page.h"
#include "instmgr/preferences/preferences_page.h"
#include "instmgr/screen/screen_grabber_dlg.h"
#include "instmgr/settings/settings_page.h"
#include "instmgr/status/status_page.h"
#include "platform/types.h"
#include "platform/ui/property_sheet.h"

class CConfigPreferences;
class CConfigSettings;
class QPushButton;
class QScrollArea;

class CIMPropertySheet : public platform::PropertySheet {
 public:
  static constexpr int IDS_CLOSE = 1226;
  // Where the Settings and Preferences pages find each other.
  static constexpr int kSettingsIndex = 1, kPreferencesIndex = 5;

  explicit CIMPropertySheet(const QString& title);
  ~CIMPropertySheet() override;
  void SetTitle(const QString& title);
  const QString& Title() const { return m_strTitle; }

  // Builds the six pages in their order; the Settings sub-pages only with a facade. Sets the
  // record pointers. The Download page reaches the program through `downloadHost`.
  void BuildPages(bool withFacade, comm::DownloadHost* downloadHost = nullptr);
  // After a run: every page leaves (the Preferences sub-pages last first, Preferences,
  // Calibrate, Download and Manual Control, the Settings sub-pages, Settings and Status), the
  // containers write their setup files (a failure is shown), and only then are the pages
  // destroyed. The sheet then holds no pages.
  void RemoveAllPages();
  // Once the sheet has closed on a lost link, before its pages are removed: the containers
  // take in what their sub-pages show; true when either working record holds changes that
  // were not sent to the instrument.
  bool CollectUnsentChanges();
  // Close, in Apply's place; Cancel and Apply are hidden.
  QPushButton* CloseButton() const { return m_pClose; }
  // The pages scroll inside it where the screen's work area is too small for them.
  QScrollArea* PageArea() const { return m_pPageArea; }

  // The instrument-mode check of the application (true: another mode; the page refuses).
  bool CheckInstrumentModeChanged() { return CIMPage::InstrumentModeChanged(); }
  // The main frame's step for a link a page found lost: note it, close the sheet.
  void ReportLinkLost() {
    if (m_onLinkLost) m_onLinkLost();
  }

  platform::PropertySheet* m_pSettingsSheet = nullptr;
  platform::PropertySheet* m_pPreferencesSheet = nullptr;
  CConfigSettings* m_pSettingsRecord = nullptr;
  CConfigPreferences* m_pPreferencesRecord = nullptr;
  BOOL m_bTimeZoneChanged = 0;
  std::function<void()> m_onLinkLost;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  // Opens at the pages' own size where the work area allows, else as large as it allows.
  void FitToWorkArea();
  // The pages' own size, kept as they grow; a shown sheet grows with them as far as the work
  // area allows.
  void KeepPagesWhole();
  // The size that shows the pages whole, bounded by the work area.
  QSize FittingSize() const;
  // Moves the shown sheet's frame back inside the work area.
  void KeepInsideWorkArea();
  QString m_strTitle;
  QPushButton* m_pClose = nullptr;
  QScrollArea* m_pPageArea = nullptr;
};
