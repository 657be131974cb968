// A download host for engine tests: the firmware versions and mode it reports are set by the
// test (0: none), and everything the engine would ask of the program's windows does nothing.
#pragma once

#include "comm/download_engine.h"

namespace commtest {

struct FakeDownloadHost : comm::DownloadHost {
  float q47 = 0, vyx = 0;
  int mode = 0;
  bool IsQ47FirmwareAtLeast(float v) override { return q47 > 0 && q47 >= v; }
  bool IsVyxFirmwareAtLeast(float v) override { return vyx > 0 && vyx >= v; }
  int InstrumentMode() override { return mode; }
  int SerialNumber() override { return 1; }
  bool InstrumentModeChanged() override { return false; }
  bool CanUseZModem() override { return false; }
  void SetUseZModem(bool) override {}
  void SetAskGeneralInfo(bool) override {}
  bool OpenContainer(const CString&, std::vector<int>*) override { return false; }
  bool SaveActiveDocumentAs() override { return false; }
  void AddLogEntry(int) override {}
};

}  // namespace commtest
