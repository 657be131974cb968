// Progress notifications of the translator: WM_TRANSLATE_NOTIFY with a code in wParam and a
// value in lParam, sent synchronously to the window the caller registered. A null window
// means no notification is sent and every question is answered "go on".
#pragma once
#include <cstdint>

#include "platform/types.h"
#include "platform/window.h"

namespace norv {

enum TranslateNotifyCode : uint32_t {
  TRN_PARSE_BEGIN = 1,
  TRN_PARSE_PROGRESS = 2,
  TRN_CONVERT_BEGIN = 3,
  TRN_CONVERT_PROGRESS = 4,
  TRN_PARSE_DONE = 5,
  TRN_SECTION = 6,
  TRN_END = 7,
  TRN_REPAIR_BEGIN = 8,
  TRN_REPAIR_END = 9,
  TRN_REPAIR_STEP = 10,
  TRN_FILE_COUNT = 11,
};

struct NotifyTarget {
  HWND window = nullptr;
  UINT message = 0;

  bool Active() const { return window != nullptr; }
  // Sends and returns the reply (0 without a window).
  intptr_t Send(TranslateNotifyCode code, intptr_t lParam) const {
    return window ? window->send(message, code, lParam) : 0;
  }
  // Sends a question whose zero reply means "stop"; without a window the answer is "go on".
  bool GoOn(TranslateNotifyCode code, intptr_t lParam) const {
    return !window || window->send(message, code, lParam) != 0;
  }
};

}  // namespace norv
