/*
 * Embeds an inner property sheet in the layout the base constructor must have made.
 */
#include "instmgr/settings_page.h"

#include <QLayout>

CIMSettingsPage::CIMSettingsPage() : CIMPage("Settings", 0), m_pInner(new platform::PropertySheet("Settings", this, true)) {
  layout()->addWidget(m_pInner);
}
