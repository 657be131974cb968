// The Download page: the instrument's files, downloaded into documents.
#pragma once
#include "instmgr/im_page.h"

class CIMDownloadPage : public CIMPage {
 public:
  static constexpr int IDD = 1680;
  CIMDownloadPage();
};
