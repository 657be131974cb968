/*
 * Adds nothing to CIMPage but its caption and template id.
 */
#include "instmgr/download_page.h"

CIMDownloadPage::CIMDownloadPage() : CIMPage("Download", IDD) {}
