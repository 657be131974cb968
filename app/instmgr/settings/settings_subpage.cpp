/*
 * Runs a settings sub-page through its cycle, with set-up at the first activation, a redraw
 * whenever a record is set and a collect on leaving, and supplies small helpers for filling
 * controls.
 */
#include "instmgr/settings/settings_subpage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

void SetCheckedQuietly(QAbstractButton* button, bool on) {
  // The earlier block state is put back afterwards, so a caller that had already blocked the
  // signals keeps them blocked.
  const bool blocked = button->blockSignals(true);
  button->setChecked(on);
  button->blockSignals(blocked);
}

void SelectQuietly(QComboBox* list, int position) {
  const bool blocked = list->blockSignals(true);
  list->setCurrentIndex(position >= 0 && position < list->count() ? position : -1);
  list->blockSignals(blocked);
}

QHBoxLayout* WithUnit(QWidget* edit, const char* unit, QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->addWidget(edit);
  row->addWidget(new QLabel(unit, parent));
  return row;
}

CIMSettingsSubPage::CIMSettingsSubPage(const QString& caption, int templateId, bool placeholder)
    : CIMPage(caption, templateId, placeholder) {}

bool CIMSettingsSubPage::OnSetActive() {
  if (!CIMPage::OnSetActive()) return false;
  if (!m_bCreated) {
    // Set before OnInitDialog, so Ready() already holds inside it once a record is attached.
    m_bCreated = true;
    OnInitDialog();
  }
  if (Ready()) Activate();
  return true;
}

bool CIMSettingsSubPage::OnKillActive() {
  if (Ready()) CollectPage();
  return true;
}
