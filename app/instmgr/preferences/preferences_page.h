// The Preferences page ("System" tab): the stored preference sets with Save, Delete and Upload
// Preferences above an inner sheet of sub-pages that edit the working record. The work is
// PreferencesContainer's (preferences_container.h); the page shows the list and passes the
// user's choices.
#pragma once
#include <functional>
#include <memory>

#include "instmgr/sheet/im_page.h"
#include "instmgr/preferences/preferences_container.h"

class CConfigSettings;
class CIMPrefCommunicationsPage;
class CIMPrefPreferencesPage;
class CIMPrefSubPage;
class CIMPrefSystemPage;
class QComboBox;
class QPushButton;

class CIMPreferencesPage : public CIMPage {
 public:
  static constexpr int IDD = 273;
  // `folder` and `oldFolder`: where the preference file and an older one live (the common data
  // folder and the program's folder when empty).
  explicit CIMPreferencesPage(std::filesystem::path folder = {}, std::filesystem::path oldFolder = {});
  ~CIMPreferencesPage() override;

  // Adds the sub-pages the connected instrument supports (the others keep null pointers).
  void AddPreferenceSubPages();
  platform::PropertySheet* InnerSheet() const { return m_pInner; }
  PreferencesContainer& Container() { return *m_container; }

  void LoadInstrumentPreferences();
  void FillPreferenceList();
  void UpdateSubPages();
  void CollectSubPages();
  // The buttons and the list, as the user works them.
  void OnChoose(int row);
  void OnSave();
  void OnDelete();
  void OnUpload();
  // Writes the preference file; a failure is reported and the previous file stays.
  bool StoreFile();
  // The sheet's step as the pages leave: the preference file is written, a failure described.
  bool SaveSetupFile(QString* error) override;
  CConfig* WorkingRecord() override;

  bool OnSetActive() override;
  // Takes what the user typed on the shown sub-page into the working record before another
  // page of the sheet is shown: coming back shows the record again.
  bool OnKillActive() override;
  bool CollectUnsentChanges() override;
  QComboBox* PreferenceList() const { return m_list; }
  QPushButton* UploadButton() const { return m_upload; }
  CIMPrefPreferencesPage* GeneralPage() const { return m_general; }
  CIMPrefSystemPage* SystemPage() const { return m_system; }
  CIMPrefCommunicationsPage* CommunicationsPage() const { return m_communications; }
  // The settings working record (the Settings page's) that the System and Communications
  // sub-pages keep consistent with the weather station; null when there is none.
  std::function<CConfigSettings*()> settingsRecord;

 private:
  // Runs the save dialog; false when it was cancelled.
  bool SaveWithDialog(bool fromPrompt);
  void SelectCurrent();

  std::unique_ptr<PreferencesContainer> m_container;
  platform::PropertySheet* m_pInner;
  QComboBox* m_list;
  QPushButton *m_save, *m_delete, *m_upload;
  CIMPrefPreferencesPage* m_general;
  CIMPrefSystemPage* m_system;
  CIMPrefCommunicationsPage* m_communications;
  std::vector<CIMPrefSubPage*> m_added;
  bool m_bShown = false;
};
