// The "System" sub-page: the instrument's identification texts, the USB host port with USB
// storage, GPS and time zone, the installed options, and the start of a firmware upgrade.
// Switching the host port off also switches off a Vaisala station in the settings working
// record.
#pragma once
#include <functional>

#include <QIcon>

#include "instmgr/preferences/pref_sub_page.h"

class CConfigSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class CMyEdit;
class QTreeWidget;
class QPushButton;

class CIMPrefSystemPage : public CIMPrefSubPage {
 public:
  static constexpr int IDD = 264;
  static constexpr int kTextLimit = 30;
  CIMPrefSystemPage();

  void Update() override;
  void Collect() override;

  // The settings working record (the Settings page's), null when there is none.
  std::function<CConfigSettings*()> settingsRecord;
  // The unsaved-data warning before an upgrade, given the file count: 1 goes on. Without one
  // the user is asked through the dialog services.
  std::function<int(DWORD files)> unsavedWarning;

  // One row of the installed-options list: the text and its image (-1: none; 0 standard, 1
  // installed and active, 2 installed but not active).
  struct OptionRow {
    QString text;
    int image;
  };
  static std::vector<OptionRow> OptionRows(const CString& model, uint32_t installed, uint32_t active, bool maskRule);

  void OnHostPortClicked();
  void OnUpgradeFirmware();

  QCheckBox* HostPortBox() const { return m_hostPort; }
  QComboBox* GpsList() const { return m_gps; }
  QComboBox* StorageList() const { return m_storage; }
  QComboBox* HoursList() const { return m_hours; }
  CMyEdit* TextEdit(int n) const { return m_text[n]; }
  // One column headed "Installed Options"; each row's image tells standard, installed and
  // active, or installed but not active (item data: the image number, -1 none).
  QTreeWidget* OptionsList() const { return m_options; }
  // The row images, by number.
  static QIcon OptionImage(int image);
  QPushButton* UpgradeButton() const { return m_upgrade; }
  QWidget* UsbGroup() const { return m_usbGroup; }

 private:
  void Fill();
  void Show();
  void OnTextDone(int n);

  CMyEdit* m_text[3];
  QWidget* m_usbGroup;
  QCheckBox* m_hostPort;
  QLabel *m_storageLabel, *m_gpsLabel, *m_zoneLabel;
  QComboBox *m_storage, *m_gps, *m_hours, *m_minutes;
  QTreeWidget* m_options;
  QPushButton* m_upgrade;
  CString m_strText[3];
  int32_t m_nHostPort = 0, m_nStorage = 0, m_nGps = 0, m_nHours = 0, m_nMinutes = 0;
  uint32_t m_optionMask = 0;
};
