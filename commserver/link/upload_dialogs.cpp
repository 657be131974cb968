/*
 * Turns window messages into a stored text and bar position, mirrored to a hook window if one
 * exists. Create replays the stored values, so whatever was set before the window existed still
 * shows.
 */
#include "commserver/link/upload_dialogs.h"

namespace norv {

bool CUploadProgressDlg::Create(int templateId, HWND) {
  template_ = templateId;
  ui_ = platform::CreateProgress(caption());
  if (ui_) {
    ui_->SetRange(0, 100);
    ui_->SetText(text_);
    ui_->SetPos(pos_);
  }
  return true;
}

void CUploadProgressDlg::Destroy() { ui_.reset(); }

void CUploadProgressDlg::SetPos(int pos) {
  pos_ = pos;
  if (ui_) ui_->SetPos(pos);
}

void CUploadProgressDlg::SetText(const CString& text) {
  text_ = text;
  if (ui_) ui_->SetText(text);
}

intptr_t CUploadProgressDlg::send(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case kSetPosMsg:
      SetPos(static_cast<int>(wParam));
      return 0;
    case kPhaseMsg:
      if (!HandlesPhase()) return 0;
      // The low byte is the phase, the next byte the position: 0x3202 means phase 2 at 50.
      // Unlisted phases still move the bar.
      switch (lParam & 0xFF) {
        case 1: SetText(kWritingImage); break;
        case 2: SetText(kWritingFlash); break;
        default: break;  // other phases leave the text
      }
      SetPos(static_cast<int>((lParam >> 8) & 0xFF));
      return 0;
    case kPumpMsg:
      if (ui_) ui_->Pump();
      return 0;
    default:
      return 0;
  }
}

}  // namespace norv
