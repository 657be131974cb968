// The base of the preference sub-pages: the working record and the container, set by the
// Preferences page before the sub-page is added (a page not added keeps null pointers and
// does nothing); update (record to page) on activation and from the container, collect (page
// to record) on leaving and from the container.
#pragma once
#include <utility>
#include <vector>

#include <QString>

#include "config/config_preferences.h"
#include "instmgr/sheet/im_page.h"

class CIMPreferencesPage;
class QComboBox;

class CIMPrefSubPage : public CIMPage {
 public:
  CIMPrefSubPage(const QString& caption, int templateId);

  void SetRecord(CConfigPreferences* record, CIMPreferencesPage* container) {
    m_pRecord = record;
    m_pContainer = container;
  }
  CConfigPreferences* Record() const { return m_pRecord; }

  // Record to page, then the page's controls as the record says.
  virtual void Update() {}
  // Page to record: every value that differs is written and marks the record modified.
  virtual void Collect() {}

  bool OnSetActive() override;
  bool OnKillActive() override;

 protected:
  // Writes `value` into `field` when it differs and marks the record modified.
  bool Write(int32_t& field, int32_t value);
  bool Write(CString& field, const CString& value);

  CConfigPreferences* m_pRecord = nullptr;
  CIMPreferencesPage* m_pContainer = nullptr;
};

// A list of {text, item data}: fills the combo and selects the entry with `select` (none when
// no entry carries it).
void FillCombo(QComboBox* combo, const std::vector<std::pair<QString, int>>& entries, int select);
// The selected entry's data, or -1.
int SelectedData(const QComboBox* combo);
