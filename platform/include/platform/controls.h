// Combo boxes and list boxes as window handles: the helpers talk to a control only through its
// window messages (the Windows message numbers), so any window that answers these messages
// (a Qt widget adapter, a test fake) can stand behind one. Item texts travel as pointers to
// zero-terminated UTF-16 text in lParam.
#pragma once
#include <cstdint>

#include "platform/text.h"
#include "platform/window.h"

constexpr uint32_t CB_ADDSTRING = 0x0143;
constexpr uint32_t CB_GETCOUNT = 0x0146;
constexpr uint32_t CB_GETCURSEL = 0x0147;
constexpr uint32_t CB_RESETCONTENT = 0x014B;
constexpr uint32_t CB_SETCURSEL = 0x014E;
constexpr uint32_t CB_GETITEMDATA = 0x0150;
constexpr uint32_t CB_SETITEMDATA = 0x0151;
constexpr int CB_ERR = -1;
constexpr int CB_ERRSPACE = -2;

constexpr uint32_t LB_ADDSTRING = 0x0180;
constexpr uint32_t LB_RESETCONTENT = 0x0184;
constexpr uint32_t LB_SETCURSEL = 0x0186;
constexpr uint32_t LB_GETCURSEL = 0x0188;
constexpr uint32_t LB_GETCOUNT = 0x018B;
constexpr uint32_t LB_GETITEMDATA = 0x0199;
constexpr uint32_t LB_SETITEMDATA = 0x019A;
constexpr int LB_ERR = -1;

// A control reached through its handle; it does not own the window.
class CWndControl {
 public:
  explicit CWndControl(HWND wnd = nullptr) : m_hWnd(wnd) {}
  intptr_t Send(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) const {
    return ::SendMessage(m_hWnd, msg, wParam, lParam);
  }
  HWND m_hWnd;
};

class CComboBox : public CWndControl {
 public:
  using CWndControl::CWndControl;
  void ResetContent() { Send(CB_RESETCONTENT); }
  int AddString(const CString& text) { return static_cast<int>(Send(CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()))); }
  int SetItemData(int index, DWORD data) { return static_cast<int>(Send(CB_SETITEMDATA, static_cast<uintptr_t>(index), static_cast<intptr_t>(data))); }
  DWORD GetItemData(int index) const { return static_cast<DWORD>(Send(CB_GETITEMDATA, static_cast<uintptr_t>(index))); }
  int SetCurSel(int index) { return static_cast<int>(Send(CB_SETCURSEL, static_cast<uintptr_t>(index))); }
  int GetCurSel() const { return static_cast<int>(Send(CB_GETCURSEL)); }
  int GetCount() const { return static_cast<int>(Send(CB_GETCOUNT)); }
};

class CListBox : public CWndControl {
 public:
  using CWndControl::CWndControl;
  void ResetContent() { Send(LB_RESETCONTENT); }
  int AddString(const CString& text) { return static_cast<int>(Send(LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()))); }
  int SetItemData(int index, DWORD data) { return static_cast<int>(Send(LB_SETITEMDATA, static_cast<uintptr_t>(index), static_cast<intptr_t>(data))); }
  DWORD GetItemData(int index) const { return static_cast<DWORD>(Send(LB_GETITEMDATA, static_cast<uintptr_t>(index))); }
  int SetCurSel(int index) { return static_cast<int>(Send(LB_SETCURSEL, static_cast<uintptr_t>(index))); }
  int GetCurSel() const { return static_cast<int>(Send(LB_GETCURSEL)); }
  int GetCount() const { return static_cast<int>(Send(LB_GETCOUNT)); }
};
