// The Markers settings sub-page: the names of the ten markers and, with the sound-recording
// option, whether each marker records sound, for how long and with how much sound before it.
// No working copies: the update pass fills the controls, the boxes write at once.
#pragma once
#include "instmgr/settings/settings_subpage.h"

class CMyEdit;
class QCheckBox;
class QWidget;

class CIMSettingsMarkersPage : public CIMSettingsSubPage {
 public:
  static constexpr int IDD = 284, IDS_CAPTION = 1394, IDS_RATE_CHANGED = 420;
  static constexpr int kMarkers = 10, kNameLength = 32;

  CIMSettingsMarkersPage();

  void UpdatePage() override;
  void ShowPage() override;
  void CollectPage() override;
  void OnRecordSound(int marker, bool on);

  CMyEdit* NameEdit(int i) const { return m_edNames[i]; }
  QCheckBox* RecordBox(int i) const { return m_chkRecord[i]; }
  CMyEdit* RecordingTimeEdit() const { return m_edTime; }
  CMyEdit* PreTriggerEdit() const { return m_edPre; }

 protected:
  void OnInitDialog() override;

 private:
  CMyEdit* m_edNames[kMarkers];
  QCheckBox* m_chkRecord[kMarkers];
  CMyEdit* m_edTime;
  CMyEdit* m_edPre;
  QWidget* m_sound;  // the recording times and their labels
  QWidget* m_recordHeader;
};
