// The abstract link to an instrument. Cnorvcomm owns at most one and drives it only through
// these virtual operations, so the command exchange runs unchanged over every link kind.
#pragma once
#include <atomic>
#include <mutex>
#include <string>

#include "platform/text.h"
#include "platform/window.h"

namespace norv {

// Link states.
enum LinkState : int {
  kLinkNone = 0,
  kLinkSerial = 2,
  kLinkModem = 3,
  kLinkWireless = 4,
  kLinkTapi = 5,
  kLinkNetwork = 6,
};

// The link's diagnostic log: a text file object that nothing in the system opens, so in
// normal operation no line is written; links still format their lines and pass them here.
class LinkLog {
 public:
  LinkLog() = default;
  LinkLog(const LinkLog&) = delete;
  LinkLog& operator=(const LinkLog&) = delete;
  ~LinkLog();
  bool IsOpen() const;
  bool Open(const std::string& path);  // appends
  void Close();
  // "[hh:mm:ss.mmm]text\n", written through at once; a write error is caught and not reported
  // further, and a line the disk took only part of is cut off again.
  void Post(std::u16string_view text);
  // The line as it would be written (local time now).
  static std::string FormatLine(std::u16string_view text);
  // The text of the last write error (kept for a debugger; nothing shows it).
  std::string lastError() const;

 private:
  // Lines come from the request thread and from the port library's event threads.
  mutable std::mutex mu_;
  int fd_ = -1;
  std::string last_error_;
};

class CBaseComm {
 public:
  virtual ~CBaseComm() = default;
  virtual bool Connect() = 0;
  virtual bool Disconnect() = 0;
  virtual bool Reconnect() { return true; }
  virtual bool IsConnected() = 0;
  virtual int Write(const void* buf, int len, int* transferred, int* error) = 0;
  virtual int Read(void* buf, int len, int* got, int timeoutMs) = 0;
  virtual void PurgeInput() = 0;
  virtual int BeginTransaction() { return 0; }
  virtual int EndTransaction() { return 0; }
  virtual void SetNotifyWindow(HWND wnd) { m_hNotifyWnd = wnd; }
  virtual CString GetErrorText(int /*code*/) { return CString(); }

  void PostLogMessage(std::u16string_view text) { m_log.Post(text); }
  // Logs why a connect fails and keeps it, in words a user can act on, for FailureText.
  void NoteFailure(std::u16string_view text) {
    m_log.Post(text);
    m_failure.assign(text);
  }
  // Why the last Connect failed (empty when it did not, or when the link could not tell).
  const std::u16string& FailureText() const { return m_failure; }
  LinkLog& log() { return m_log; }
  HWND notifyWindow() const { return m_hNotifyWnd; }
  int linkState() const { return m_nLinkState; }
  bool cancelled() const { return m_bCancel; }
  int connectionKind() const { return m_nConnectionKind; }

 protected:
  LinkLog m_log;
  HWND m_hNotifyWnd = nullptr;
  // Read by the port library's event threads (whether the line is up) while the request
  // thread connects and disconnects.
  std::atomic<int> m_nLinkState{kLinkNone};
  int m_nConnectionKind = 0;  // serial link: 2 TAPI line handle, 3 TAPI device, 4 COM port
  bool m_bConnected = false;
  bool m_bCancel = false;
  std::u16string m_failure;
};

// The machine-wide data folder of the links with a trailing '/', created when missing;
// empty when it cannot be had.
std::string GetLogFolder();

}  // namespace norv
