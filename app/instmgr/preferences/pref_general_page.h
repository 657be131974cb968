// The "Preferences" sub-page: display language, decimal symbol, date format, units, clock
// synchronisation, auto-store, reset prompt, jack function, the TA-Larm data and the
// microphone correction. Changes that the instrument can only take stopped or reset raise
// the record's stop and reset flags; collect raises only Modified.
#pragma once
#include "instmgr/preferences/pref_sub_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

class CIMPrefPreferencesPage : public CIMPrefSubPage {
 public:
  static constexpr int IDD = 274;
  CIMPrefPreferencesPage();

  void Update() override;
  void Collect() override;

  // The microphone correction entries the connected model and firmware offer.
  static std::vector<std::pair<QString, int>> CorrectionEntries();
  static bool CorrectionShown();

  QComboBox* LanguageList() const { return m_language; }
  QComboBox* CorrectionList() const { return m_correction; }
  QComboBox* JackList() const { return m_jack; }
  QCheckBox* TaktBox() const { return m_takt; }
  QRadioButton* CommaRadio() const { return m_comma; }

 private:
  void Show();
  void Check();
  void OnList(QComboBox* list);
  void OnFlag(int32_t& member, int32_t& field, int32_t value, bool stopReset);

  QComboBox *m_language, *m_autoStore, *m_jack, *m_correction;
  QRadioButton *m_period, *m_comma, *m_dmy, *m_ymd, *m_si, *m_english;
  QCheckBox *m_sync, *m_compress, *m_resetPrompt, *m_overwrite, *m_takt;
  QLabel* m_correctionLabel;
  int32_t m_nLanguage = 0, m_nDecimal = 0, m_nDate = 0, m_nUnits = 0, m_nSync = 0, m_nAutoStore = 0;
  int32_t m_nCompress = 0, m_nResetPrompt = 0, m_nJack = 0, m_nOverwrite = 0, m_nTakt = 0, m_nCorrection = 0;
};
