// The Preferences page: the instrument's preferences, on an inner sheet of sub-pages.
#pragma once
#include "instmgr/im_page.h"

class CIMPreferencesPage : public CIMPage {
 public:
  CIMPreferencesPage();
  void AddPreferenceSubPages() {}
  platform::PropertySheet* InnerSheet() const { return m_pInner; }

 private:
  platform::PropertySheet* m_pInner;
};
