// The Settings page: a container for the measurement setup being edited (the working record,
// never an element of the stored setups), the stored setups of the instrument's family (the
// setup file) and an inner sheet of sub-pages, chosen by mode, model, firmware and option
// mask. Choosing, saving and deleting stored setups copy whole records; Upload sends the
// working record. The setup file is written by the explicit SaveSetupFile step when the
// Instrument Manager has closed.
#pragma once
#include <filesystem>
#include <functional>
#include <vector>

#include "config/config.h"
#include "config/config_settings.h"
#include "instmgr/sheet/im_page.h"
#include "instmgr/settings/settings_page_set.h"

class CIMSettingsSubPage;
class QComboBox;
class QPushButton;

class CIMSettingsPage : public CIMPage {
 public:
  static constexpr int IDD = 265;
  static constexpr int IDS_STORED_SETUPS = 1264, IDS_SETUP_MANAGER = 1909, IDS_SAVE = 1265, IDS_DELETE = 1266,
                       IDS_UPLOAD = 606, IDS_CAPTION = 1268;
  static constexpr int IDS_UNSAVED_CHANGES = 465, IDS_DELETE_STANDARD = 1269, IDS_DELETE_QUESTION = 464;

  CIMSettingsPage();
  ~CIMSettingsPage() override;

  // Adds the sub-pages the instrument supports (only while a facade exists).
  void AddSettingsSubPages();
  platform::PropertySheet* InnerSheet() const { return m_pInner; }

  void LoadInstrumentSettings();
  void FillSetupList();
  void UpdateSubPages();
  BOOL CollectSubPages();
  // Only the sub-page on screen: what it holds without a handler of its own reaches the record.
  void CollectShownSubPage();
  BOOL ValidateSubPages();
  void OnSelectSetup();
  void OnSave();
  void OnDelete();
  void OnSetupManager();
  void OnUpload();

  bool OnSetActive() override;
  // Takes what the user typed on the shown sub-page into the working record before another
  // page of the sheet is shown: coming back shows the record again.
  bool OnKillActive() override;
  CConfig* WorkingRecord() override { return &m_config; }
  bool CollectUnsentChanges() override;
  bool SaveSetupFile(QString* error) override;
  void LoadInstrumentRecord() override {
    if (!m_bInstrumentSettingsLoaded) LoadInstrumentSettings();
  }

  // The instrument as the page sets and setup lists see it.
  SettingsInstrument Instrument() const;
  QComboBox* SetupList() const { return m_cbSetups; }
  QPushButton* SetupManagerButton() const { return m_btnManager; }
  const std::vector<SettingsSubPage>& AddedKinds() const { return m_added; }
  CIMSettingsSubPage* SubPage(SettingsSubPage kind) const;
  // The General sub-page's refused file name holds a send or save back (said again).
  bool GeneralNameHoldsBack() const;

  // The save dialog: the chosen name, false on Cancel; the setup manager: the id it leaves
  // selected. Both are the setup manager's dialogs; until they are installed Save and Setup
  // Manager change nothing.
  std::function<bool(const CConfigSettings& record, CConfigArray& setups, int currentId, CString* name)> m_saveDialog;
  std::function<int(CConfigArray& setups, int currentId)> m_setupManager;

  CConfigSettings m_config;
  CConfigArray m_setups{CConfig::kSettings};
  BOOL m_bInstrumentSettingsLoaded = FALSE;
  int m_nCurrentSetupId = 1;
  BOOL m_bSaveCancelled = FALSE;
  BOOL m_bSavingFromPrompt = FALSE;

 private:
  void OnInitDialog();
  void ReadRecordFromInstrument();
  void SelectCurrentSetup();
  void RefreshOptionMask();
  void ConvertOldSetupFile(int family);

  platform::PropertySheet* m_pInner;
  QComboBox* m_cbSetups;
  QPushButton* m_btnManager;
  QPushButton* m_btnSave;
  QPushButton* m_btnDelete;
  QPushButton* m_btnUpload;
  std::vector<SettingsSubPage> m_added;
  std::vector<CIMSettingsSubPage*> m_subPages;
  std::filesystem::path m_path;
  bool m_bInitialised = false;
};
