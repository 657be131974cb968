// The Calibrate page: calibration, checks and the calibration history.
#pragma once
#include "instmgr/im_page.h"

class CIMCalibratePage : public CIMPage {
 public:
  CIMCalibratePage();
};
