// The Status page: what the instrument reports about itself.
#pragma once
#include "instmgr/im_page.h"

class CIMStatusPage : public CIMPage {
 public:
  CIMStatusPage();
};
