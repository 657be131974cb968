/*
 * Builds the page around an inner property sheet placed in its layout.
 */
#include "instmgr/preferences_page.h"

#include <QLayout>

CIMPreferencesPage::CIMPreferencesPage()
    : CIMPage("Preferences", 0), m_pInner(new platform::PropertySheet("Preferences", this, true)) {
  layout()->addWidget(m_pInner);
}
