// The Settings page: the instrument setup, edited on an inner sheet of sub-pages.
#pragma once
#include "instmgr/im_page.h"

class CIMSettingsPage : public CIMPage {
 public:
  CIMSettingsPage();
  // Adds the settings sub-pages to the inner sheet (only while a facade exists).
  void AddSettingsSubPages() {}
  platform::PropertySheet* InnerSheet() const { return m_pInner; }

 private:
  platform::PropertySheet* m_pInner;
};
