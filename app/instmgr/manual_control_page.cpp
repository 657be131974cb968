/*
 * Builds the page with its fixed title and nothing more.
 */
#include "instmgr/manual_control_page.h"

CIMManualControlPage::CIMManualControlPage() : CIMPage("Manual Control", 0) {}
