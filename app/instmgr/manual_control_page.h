// The Manual Control page: running, pausing and stopping the instrument by hand.
#pragma once
#include "instmgr/im_page.h"

class CIMManualControlPage : public CIMPage {
 public:
  static constexpr int kPollTimerId = 96972;
  CIMManualControlPage();
  // Restarts the page's poll timer after a modal instrument dialog.
  void RestartPollTimer() { ++m_nPollRestarts; }
  int m_nPollRestarts = 0;
};
