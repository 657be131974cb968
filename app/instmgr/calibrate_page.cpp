/*
 * Constructs a Calibrate page that adds no controls or handlers to its CIMPage base.
 */
#include "instmgr/calibrate_page.h"

CIMCalibratePage::CIMCalibratePage() : CIMPage("Calibrate", 0) {}
