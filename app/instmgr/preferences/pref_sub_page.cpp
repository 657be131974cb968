/*
 * Carries the shared steps of the preference sub-pages: activation loads the record, leaving
 * collects it, and Write and FillCombo do the storing and filling.
 */
#include "instmgr/preferences/pref_sub_page.h"

#include <QComboBox>
#include <QLayout>

CIMPrefSubPage::CIMPrefSubPage(const QString& caption, int templateId) : CIMPage(caption, templateId) {
  // The page's own controls replace the base's placeholder line.
  if (QLayout* l = layout())
    while (QLayoutItem* item = l->takeAt(0)) {
      // takeAt hands the item over, and a layout item does not delete its widget, so both are
      // deleted.
      delete item->widget();
      delete item;
    }
}

bool CIMPrefSubPage::OnSetActive() {
  if (InstrumentModeChanged()) return false;
  Update();
  return true;
}

bool CIMPrefSubPage::OnKillActive() {
  Collect();
  return true;
}

bool CIMPrefSubPage::Write(int32_t& field, int32_t value) {
  // An equal value returns false, so callers can tie further flags to a real change.
  if (!m_pRecord || field == value) return false;
  field = value;
  m_pRecord->Modified = 1;
  return true;
}

bool CIMPrefSubPage::Write(CString& field, const CString& value) {
  if (!m_pRecord || field == value) return false;
  field = value;
  m_pRecord->Modified = 1;
  return true;
}

void FillCombo(QComboBox* combo, const std::vector<std::pair<QString, int>>& entries, int select) {
  // Blocked signals keep clearing and refilling from looking like a changed selection.
  combo->blockSignals(true);
  combo->clear();
  for (const auto& [text, data] : entries) combo->addItem(text, data);
  combo->setCurrentIndex(combo->findData(select));
  combo->blockSignals(false);
}

int SelectedData(const QComboBox* combo) { return combo->currentIndex() < 0 ? -1 : combo->currentData().toInt(); }
