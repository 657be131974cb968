// Window handles across library boundaries: an HWND is an object whose first virtual
// function is a synchronous send, answered on the caller's thread. A null HWND is "no
// window": nothing is sent.
#pragma once
#include <cstdint>

#include "platform/types.h"

struct WindowTarget {
  virtual intptr_t send(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
};
using HWND = WindowTarget*;

constexpr uint32_t WM_USER = 0x400;

// SendMessage to a handle; 0 for a null handle.
inline intptr_t SendMessage(HWND wnd, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return wnd ? wnd->send(msg, wParam, lParam) : 0;
}
