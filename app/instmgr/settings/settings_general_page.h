// The General settings sub-page, present in every instrument mode: the default data-file
// name, the measurement description and, in RT-60 mode, the exit time and the band range of
// the decay analysis (lowest never above highest; a stored 0 band shows as 63 Hz / 8 kHz).
#pragma once
#include "instmgr/settings/settings_subpage.h"
#include "platform/text.h"

class CMyEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

class CIMSettingsGeneralPage : public CIMSettingsSubPage {
 public:
  static constexpr int IDD = 268;
  static constexpr int IDS_CAPTION = 1270, IDS_NAME_LABEL = 1219, IDS_PROJECT_NAME = 859, IDS_DESCRIPTION = 1220,
                       IDS_EXIT_TIME = 2168, IDS_LOWEST = 2169, IDS_HIGHEST = 2170;
  static constexpr int IDS_BAD_NAME = 1051, IDS_LOWEST_ABOVE = 839, IDS_HIGHEST_BELOW = 840;
  static constexpr int kFirstBand = 11, kLastBand = 34, kDefaultLowest = 12, kDefaultHighest = 33;
  static constexpr int kNameLength = 8, kTitleLength = 63;

  CIMSettingsGeneralPage();

  void UpdatePage() override;
  void ShowPage() override;
  void CollectPage() override;

  // Handlers (focus loss and list selection).
  void OnNameKillFocus();
  void OnTitleKillFocus();
  void OnExitTimeKillFocus();
  void OnLowestChanged();
  void OnHighestChanged();
  // For an owner about to send or save: a name on show with a character a file name may not
  // hold is said again and the focus put back there; true when it holds the owner back.
  bool NameHoldsBack();
  // The name as typed may name a file (letters, digits and "_.-"); refused: said, selected and
  // given the focus for the user to correct.
  bool NameAccepted() const;
  void RefuseName();

  QLineEdit* NameEdit() const { return m_edName; }
  QPlainTextEdit* TitleEdit() const { return m_edTitle; }
  CMyEdit* ExitTimeEdit() const { return m_edExitTime; }
  QComboBox* LowestList() const { return m_cbLowest; }
  QComboBox* HighestList() const { return m_cbHighest; }
  QLabel* NameLabel() const { return m_lblName; }
  QWidget* RoomAcousticsBox() const { return m_rt60; }

  // The page's working copies.
  CString m_strName, m_strTitle;
  int m_nExitTime = 0, m_nLowest = kDefaultLowest, m_nHighest = kDefaultHighest;

 protected:
  void OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillBandLists();
  QLabel* m_lblName;
  QLineEdit* m_edName;
  QPlainTextEdit* m_edTitle;
  CMyEdit* m_edExitTime;
  QComboBox* m_cbLowest;
  QComboBox* m_cbHighest;
  QWidget* m_rt60;
};

// The band names by index (0 "Z", 1 "Mid Band", 2 "6.3 Hz" .. 37 "20000 Hz", 38 "---").
QString FilterBandText(int index);
