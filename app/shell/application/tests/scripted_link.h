// An instrument as the application object sees it through its facade seam: a firmware float,
// answers to system information and a status block to hand out, and a count of status reads.
#pragma once
#include <map>

#include "shell/connect/instrument_link.h"

struct ScriptedLink : InstrumentLink {
  float firmware = 0.0f;
  std::map<int32_t, CString> systemInfo;  // absent: the request fails
  DWORD status[16] = {};
  bool statusFails = false;
  int statusReads = 0;

  float GetFirmwareVersion() override { return firmware; }
  bool GetSystemInfoText(int32_t infoId, CString& text) override {
    auto it = systemInfo.find(infoId);
    if (it == systemInfo.end()) return false;
    text = it->second;
    return true;
  }
  bool ReadExtendedStatus(DWORD out[16]) override {
    ++statusReads;
    if (statusFails) return false;
    std::copy(status, status + 16, out);
    return true;
  }
};
