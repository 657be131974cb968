/*
 * Supplies only the caption; the page's behaviour comes from CIMPage.
 */
#include "instmgr/status_page.h"

CIMStatusPage::CIMStatusPage() : CIMPage("Status", 0) {}
