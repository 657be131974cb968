// A download host for engine tests: the firmware versions and mode it reports are set by the
// test (0: none), and everything the engine would ask of the program's windows does nothing.
#pragma once

#include <functional>

#include "comm/download_engine.h"
#include "controls/wait_dlg.h"
#include "platform/ui/qt_text.h"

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

// The engine's progress window on a progress dialog the test holds, as the Download page's own:
// made and taken down with this window; `whilePumping` runs at each pump, after the events.
struct ProgDlgTestWindow : comm::TransferWindow {
  CProgDlg& dlg;
  std::function<void()> whilePumping;
  explicit ProgDlgTestWindow(CProgDlg& d) : dlg(d) { dlg.Create(nullptr); }
  ~ProgDlgTestWindow() override { dlg.DestroyWindow(); }
  HWND Handle() override { return dlg.Handle(); }
  void SetRange(int low, int high) override { dlg.SetRange(low, high); }
  void SetPos(int pos) override { dlg.SetPos(0, pos); }
  void SetText(const CString& text) override { dlg.SetStatusText(Q(text)); }
  bool Cancelled() override {
    PumpDialogMessages(&dlg);
    if (whilePumping) whilePumping();
    return dlg.IsCancelled();
  }
};

}  // namespace commtest
