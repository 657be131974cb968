// The Instrument Manager sheet and its six pages, in their order: Status, Settings, Manual
// Control, Download, Calibrate and Preferences. The pages hold placeholders until their own
// windows land; the main frame builds them for each opening and runs the sheet modally.
// While it is shown the sheet holds the instrument-sheet window role, so the facade and the
// main frame can close it by posting WM_CLOSE.
#pragma once
#include <QDialog>

#include "platform/ui/property_sheet.h"

class CNorvCommMngr;

class CIMPage : public platform::PropertyPage {
 public:
  CIMPage(const QString& caption, int templateId);
  int TemplateId() const { return m_nTemplateId; }

 private:
  int m_nTemplateId;
};

class CIMStatusPage : public CIMPage {
 public:
  CIMStatusPage();
};

class CIMSettingsPage : public CIMPage {
 public:
  CIMSettingsPage();
  // Adds the settings sub-pages to the inner sheet (only while a facade exists).
  void AddSettingsSubPages() {}
  platform::PropertySheet* InnerSheet() const { return m_pInner; }

 private:
  platform::PropertySheet* m_pInner;
};

class CIMManualControlPage : public CIMPage {
 public:
  static constexpr int kPollTimerId = 96972;
  CIMManualControlPage();
  // Restarts the page's poll timer after a modal instrument dialog.
  void RestartPollTimer() { ++m_nPollRestarts; }
  int m_nPollRestarts = 0;
};

class CIMDownloadPage : public CIMPage {
 public:
  static constexpr int IDD = 1680;
  CIMDownloadPage();
};

class CIMCalibratePage : public CIMPage {
 public:
  CIMCalibratePage();
};

class CIMPreferencesPage : public CIMPage {
 public:
  CIMPreferencesPage();
  void AddPreferenceSubPages() {}
  platform::PropertySheet* InnerSheet() const { return m_pInner; }

 private:
  platform::PropertySheet* m_pInner;
};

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
