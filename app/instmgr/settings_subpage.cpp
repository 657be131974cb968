/*
 * Runs OnInitDialog once, at the first accepted activation, and skips Activate and CollectPage
 * while Ready() is false.
 */
#include "instmgr/settings_subpage.h"

CIMSettingsSubPage::CIMSettingsSubPage(const QString& caption, int templateId, bool placeholder)
    : CIMPage(caption, templateId, placeholder) {}

bool CIMSettingsSubPage::OnSetActive() {
  if (!CIMPage::OnSetActive()) return false;
  if (!m_bCreated) {
    // Set first, so a nested activation cannot initialise twice.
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
