// The small modeless progress windows shown while a ROM file or a network-module file is
// uploaded over the network link. The upload code drives them with window messages sent to
// their handle: 0x403 sets the bar, 0x404 (ROM only) carries a programming phase and position,
// 0x1992 lets the window repaint. The windows themselves come from the program through the
// platform's user-interface hook; without one (an outside caller, a test) the dialog still
// takes every message and keeps its state, but nothing is shown.
#pragma once
#include <memory>

#include "platform/text.h"
#include "platform/uihook.h"
#include "platform/window.h"

namespace norv {

class CUploadProgressDlg : public WindowTarget {
 public:
  static constexpr uint32_t kSetPosMsg = 0x403;    // WM_USER+3: position = wParam
  static constexpr uint32_t kPhaseMsg = 0x404;     // WM_USER+4: phase and position in lParam
  static constexpr uint32_t kPumpMsg = 0x1992;     // pump pending messages
  static constexpr const char16_t* kWritingImage = u"Writing image to RAM";   // string 101
  static constexpr const char16_t* kWritingFlash = u"Writing ram to flash";   // string 102

  virtual ~CUploadProgressDlg() = default;
  intptr_t send(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  // Creates and shows the window (template id, parent). True also without a hook: the
  // dialog works, there is only nothing to see.
  bool Create(int templateId, HWND parent);
  // Hides and destroys the window; the object stays usable.
  void Destroy();
  HWND handle() { return this; }
  bool hasWindow() const { return ui_ != nullptr; }

  int templateId() const { return template_; }
  int position() const { return pos_; }
  const CString& text() const { return text_; }
  virtual const char16_t* caption() const = 0;
  virtual int progressId() const = 0;

 protected:
  CUploadProgressDlg(int templateId, const char16_t* text) : template_(templateId), text_(text) {}
  virtual bool HandlesPhase() const = 0;
  void SetPos(int pos);
  void SetText(const CString& text);

 private:
  int template_;
  CString text_;
  int pos_ = 0;
  std::unique_ptr<platform::ProgressUi> ui_;
};

class CUploadRomFileDlg : public CUploadProgressDlg {
 public:
  static constexpr int kTemplateId = 4043;
  CUploadRomFileDlg() : CUploadProgressDlg(kTemplateId, u"Uploading Rom File") {}
  const char16_t* caption() const override { return u"Upload Rom File Progress Dialog"; }
  int progressId() const override { return 4045; }

 protected:
  bool HandlesPhase() const override { return true; }
};

class CUploadVAVIrizazFileDlg : public CUploadProgressDlg {
 public:
  static constexpr int kTemplateId = 4044;
  CUploadVAVIrizazFileDlg() : CUploadProgressDlg(kTemplateId, u"Uploading Q47-NWX-KB File") {}
  const char16_t* caption() const override { return u"Upload Q47-NWX-KB File Progress Dialog"; }
  int progressId() const override { return 201; }

 protected:
  bool HandlesPhase() const override { return false; }
};

}  // namespace norv
