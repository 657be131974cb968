// The facade's typed operations: each turns one instrument action into one or a few requests
// with a fixed code, index and value type, and converts the values both ways.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>

#include "comm/comm_mngr.h"
#include "comm/comm_texts.h"
#include "comm/live_audio_buffers.h"
#include "platform/resources.h"
#include "platform/time.h"
#include "platform/ui/dialog_services.h"
#include "records/instrument/file_info.h"
#include "records/instrument/instrument_text.h"
#include "records/instrument/settings_block.h"
#include "records/support/folders_cal.h"

using namespace comm;

namespace {

// Operation codes, each sent with REQ_OPERATION, index 0 and no value: the first by Stop and
// StopFirst, the second by Run, the third by WakeInstrument.
constexpr int32_t kStopOper = 257, kRunOper = 256, kWakeOper = 262;

// The steady clock never jumps when the computer's date is set, so the one-second spacing in
// RefreshRunState holds.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Owns one VARIANT for the length of a request. The destructor releases a string or array on each
// return path, and copying is barred because two owners would free the same memory. The type given
// here goes out with the request.
struct Var {
  VARIANT v;
  explicit Var(VARTYPE vt = VT_EMPTY) {
    VariantInit(&v);
    v.vt = vt;
  }
  ~Var() { VariantClear(&v); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
};

// A VARIANT holding a fresh array of `count` elements; null array when it cannot be made.
struct ArrayVar : Var {
  // The type is set even when the array could not be made, so callers must check ok() first:
  // data() and bytes() both follow the array pointer.
  ArrayVar(VARTYPE vt, uint32_t count) : Var(static_cast<VARTYPE>(VT_ARRAY | vt)) {
    v.parray = SafeArrayCreateVector(vt, 0, count);
  }
  bool ok() const { return v.parray != nullptr; }
  uint8_t* data() const { return static_cast<uint8_t*>(v.parray->pvData); }
  // Taken from the array as it now stands, so after a request it measures the answer, not what was
  // asked for.
  size_t bytes() const { return size_t(v.parray->cbElements) * v.parray->rgsabound[0].cElements; }
};

// Bounds the count before it sizes a buffer; ResetData relies on this limit for its array of
// sizes. Zero files is a valid count.
bool PlausibleFileCount(int32_t n) { return n >= 0 && static_cast<DWORD>(n) <= kMaxInstrumentFiles; }

// The name in the instrument's character set, at most `max` bytes.
std::string DeviceName(const CString& name, size_t max) {
  const BYTE* b = UnicodeToDeviceBytes(name);
  std::string s(reinterpret_cast<const char*>(b));
  // The cut comes after the conversion, so the limit counts instrument bytes, not Unicode
  // characters.
  if (s.size() > max) s.resize(max);
  return s;
}

// A name for the operations that take it as text: its bytes in the instrument's characters,
// read back through the Western code page that the server writes such texts in, so that the
// instrument's delta, omega, <=, >= and almost-equal signs reach it as its own bytes, not "?".
CString DeviceNameText(const CString& name) {
  return platform::FromCp1252(reinterpret_cast<const char*>(UnicodeToDeviceBytes(name)));
}

using platform::StartsWith;

// Local time <-> the instrument's clock (local date and time counted as if it were UTC): the
// fields as they are, with no zone in between. Through the computer's zone, a time in the hour
// the clocks skip (02:30 on the day they go forward) reached the instrument an hour later.
int64_t ClockOfLocal(WORD day, WORD month, WORD year, WORD hour, WORD minute, WORD second) {
  // The parameters run day, month, year, but the call takes year, month, day.
  return platform::FromUtc(year, month, day, hour, minute, second);
}

}  // namespace

// Splits the third status word into flags. 0x205 is 0x1, 0x200 and 0x4 together, so stopped means
// neither running, paused nor pending. For example, 0x10000000 gives stopped, reset and
// nothingToStore; 0x20000000 gives stopped and nothingToStore but not reset; 0x10000001 gives
// running only.
RunFlags RunFlagsOf(DWORD w2) {
  RunFlags f;
  f.running = w2 & 0x1;
  f.paused = w2 & 0x200;
  f.pending = w2 & 0x4;
  f.stopped = !(w2 & 0x205);
  f.reset = f.stopped && (w2 & 0x10000000);
  f.nothingToStore = f.reset || (f.stopped && (w2 & 0x20000000));
  return f;
}

// False for a model with neither prefix, whatever its version. The shared model name is preferred
// and the member is used while that is empty. The small tolerance lets a version held as a float
// just under the asked value, such as 1.5999999 for 1.6, still pass.
bool CNorvCommMngr::FirmwareAtLeast(float v) const {
  const CString& model = g_strInstrumentModel.empty() ? m_strModel : g_strInstrumentModel;
  return (StartsWith(model, u"Q47") || StartsWith(model, u"Vyx")) && m_fFirmwareVersion + 1e-4f >= v;
}

// ---- request helpers ----

BOOL CNorvCommMngr::MakeInt(CommRequestKind kind, long code, long index, VARTYPE vt, int32_t* inOut) {
  // The same integer carries the value out and the answer back. On failure the caller's value is
  // left as it was.
  Var x(vt);
  x.v.lVal = *inOut;
  if (!Request(kind, code, index, &x.v)) return FALSE;
  *inOut = x.v.lVal;
  return TRUE;
}

// Asks for an array of `count` elements and copies the answer to `out`, limited by the smaller of
// the two sizes. A short answer leaves the tail of `out` untouched, which is why several callers
// zero it beforehand. A null `out` means that only the success of the request matters.
BOOL CNorvCommMngr::ReadArray(CommRequestKind kind, long code, long index, VARTYPE vt, uint32_t count, void* out,
                              size_t bytes) {
  ArrayVar a(vt, count);
  if (!a.ok()) return FALSE;
  if (!Request(kind, code, index, &a.v)) return FALSE;
  if (out && a.v.vt & VT_ARRAY && a.v.parray) std::memcpy(out, a.data(), std::min(bytes, a.bytes()));
  return TRUE;
}

BOOL CNorvCommMngr::WriteArray(CommRequestKind kind, long code, long index, VARTYPE vt, uint32_t count, const void* in,
                               size_t bytes) {
  ArrayVar a(vt, count);
  if (!a.ok()) return FALSE;
  // Bounded by both sizes, so a wrong `count` can neither overrun the array nor read past the
  // input.
  std::memcpy(a.data(), in, std::min(bytes, a.bytes()));
  return Request(kind, code, index, &a.v);
}

// ---- value accessors ----

BOOL CNorvCommMngr::SetControlInt(long value, long code, long index) {
  // Works on a local copy, so whatever the request hands back in the value is dropped.
  int32_t v = static_cast<int32_t>(value);
  return MakeInt(REQ_SET_CONTROL, code, index, VT_I4, &v);
}

BOOL CNorvCommMngr::SetControlFloat(float value, long code, long index) {
  Var x(VT_R4);
  x.v.fltVal = value;
  return Request(REQ_SET_CONTROL, code, index, &x.v);
}

BOOL CNorvCommMngr::SetControlString(const CString& value, long code, long index) {
  Var x(VT_BSTR);
  // The Var owns this string and frees it; if it cannot be allocated, nothing is sent.
  x.v.bstrVal = SysAllocString(value);
  if (!x.v.bstrVal) return FALSE;
  return Request(REQ_SET_CONTROL, code, index, &x.v);
}

BOOL CNorvCommMngr::GetControlString(CString* out, long code, long index) {
  Var x(VT_BSTR);
  if (!Request(REQ_GET_CONTROL, code, index, &x.v)) return FALSE;
  // The stored length is used, so a text with a zero character inside is kept whole. An answer of
  // another type, or a null string, gives an empty text and still counts as success.
  if (out) *out = x.v.vt == VT_BSTR && x.v.bstrVal ? CString(x.v.bstrVal, SysStringLen(x.v.bstrVal)) : CString();
  return TRUE;
}

BOOL CNorvCommMngr::GetControlFloat(float* out, long code, long index) {
  // Cleared first, so a failed read leaves 0 here; GetControlInt instead leaves the caller's value
  // alone.
  if (out) *out = 0.f;
  Var x(VT_R4);
  if (!Request(REQ_GET_CONTROL, code, index, &x.v)) return FALSE;
  if (out) *out = x.v.fltVal;
  return TRUE;
}

// Tries up to three times without a pause, starting each time from 0. `out` is written only on
// success, so callers set their own default before the call.
BOOL CNorvCommMngr::GetControlInt(DWORD* out, long code, long index) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int32_t v = 0;
    if (MakeInt(REQ_GET_CONTROL, code, index, VT_I4, &v)) {
      if (out) *out = static_cast<DWORD>(v);
      return TRUE;
    }
  }
  return FALSE;
}

// ---- common steps ----

BOOL CNorvCommMngr::StopFirst() {
  // Unlike Stop(TRUE), this does not wait for the instrument to come to rest: TRUE means that it
  // was already stopped or that the request went through.
  RefreshRunState();
  if (m_bStopped) return TRUE;
  if (!Request(REQ_OPERATION, kStopOper, 0, nullptr)) return FALSE;
  if (m_frame) m_frame->AddLogEntry(IDS_LOG_STOP);
  return TRUE;
}

// Keeps the files, lets the user be asked about unsaved data, and uses mode 0.
BOOL CNorvCommMngr::ResetFirst() { return ResetData(FALSE, TRUE, 0); }

// Brings the run flags up to date from the status words, which are read at most once a second.
// Calls in between derive the flags from the kept words, so the loops that poll every 100 ms cost
// about one status read in ten passes, and a change may be seen up to a second late.
void CNorvCommMngr::RefreshRunState() {
  const int64_t now = NowMs();
  // INT64_MIN stands for no refresh yet and must be tested first, because subtracting it from the
  // current time would overflow. The time is noted before the read, so a failed read is not
  // repeated within the second either.
  if (m_lastRefreshMs == INT64_MIN || now - m_lastRefreshMs >= 1000) {
    m_lastRefreshMs = now;
    DWORD block[16] = {};
    const bool extended = (StartsWith(g_strInstrumentModel, u"Q47") && FirmwareAtLeast(2.0f)) ||
                          (StartsWith(g_strInstrumentModel, u"Vyx") && FirmwareAtLeast(2.1f));
    // Both reads zero their block before asking, so a local one is used and m_Status keeps its
    // last good words on failure. The short status fills three words, leaving the other thirteen
    // at 0.
    if (extended ? GetExtendedStatus(block) : GetInstrumentStatus(block)) std::memcpy(m_Status, block, sizeof block);
  }
  const RunFlags f = RunFlagsOf(m_Status[2]);
  m_bRunning = f.running;
  m_bPaused = f.paused;
  m_bBit2 = f.pending;
  m_bStopped = f.stopped;
  m_bResetState = f.reset;
  m_bUnsavedData = !f.nothingToStore;
}

BOOL CNorvCommMngr::WaitUntilRunning(int) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    RefreshRunState();
    // The state is tested before the time, so a start seen on the last pass still counts. The
    // limit is fixed at 30 seconds.
    if (m_bRunning || std::chrono::steady_clock::now() >= until) break;
    Sleep(100);
  }
  return m_bRunning;
}

BOOL CNorvCommMngr::IsRunning(DWORD* runKind) {
  RefreshRunState();
  // Taken from the second status word, with 0x2 winning over 0x800: 0x802 gives 1, 0x800 gives 2,
  // neither gives 0. It is filled in even when the instrument is not running.
  if (runKind) *runKind = (m_Status[1] & 0x2) ? 1 : (m_Status[1] & 0x800) ? 2 : 0;
  return m_bRunning;
}

// ---- operations ----

BOOL CNorvCommMngr::Run() {
  RefreshRunState();
  // A paused instrument does not count as running here, so the run request is sent to it too.
  if (m_bRunning && !m_bPaused) return TRUE;
  if (!Request(REQ_OPERATION, kRunOper, 0, nullptr)) return FALSE;
  if (m_frame) m_frame->AddLogEntry(IDS_LOG_RUN);
  m_bDataReset = FALSE;
  return TRUE;
}

// Without `wait`, TRUE only means that the stop was accepted or not needed. With it, the state is
// polled for up to 5 seconds and the result tells whether the instrument was seen stopped.
BOOL CNorvCommMngr::Stop(BOOL wait) {
  RefreshRunState();
  if (m_bStopped) return TRUE;
  if (!Request(REQ_OPERATION, kStopOper, 0, nullptr)) return FALSE;
  if (m_frame) m_frame->AddLogEntry(IDS_LOG_STOP);
  if (!wait) return TRUE;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    RefreshRunState();
    if (m_bStopped || std::chrono::steady_clock::now() >= until) break;
    Sleep(100);
  }
  return m_bStopped;
}

// When the reset is refused or fails, the run request is not sent, so new data is not started on
// top of the old.
BOOL CNorvCommMngr::ResetAndRun() { return ResetFirst() && Run(); }

// Clears the instrument's data, then deletes its files if asked. An instrument already in the
// reset state skips straight to the files. Otherwise it must be stopped, and the user may be asked
// about unsaved data; a refusal at either point returns FALSE before anything is changed on the
// instrument.
BOOL CNorvCommMngr::ResetData(BOOL deleteFiles, BOOL prompt, BYTE mode) {
  RefreshRunState();
  if (!m_bResetState) {
    if (!m_bStopped) {
      ShowCommMessage(QString::fromStdU16String(platform::LoadResString(IDS_COMM_RUNNING_RESET)), platform::MB_OK,
                      IDS_COMM_RUNNING_RESET);
      m_bDataReset = FALSE;
      return FALSE;  // nothing was reset: the caller must not go on as if it had been
    }
    if (m_bUnsavedData) {
      DWORD ask = 0;
      int32_t rp = 0;
      // The question is shown only if this control reads as non-zero. If it cannot be read, `ask`
      // stays 0 and the reset goes on without asking.
      if (MakeInt(REQ_GET_CONTROL, Tag("RP01"), 0, VT_I4, &rp)) ask = static_cast<DWORD>(rp);
      if (prompt && ask) {
        const CString model = m_strModel.substr(0, 3);
        const CString text = platform::Format(platform::ToUtf8(platform::LoadResString(IDS_COMM_UNSAVED_DATA)).c_str(),
                                              platform::ToUtf8(model).c_str());
        if (ShowCommMessage(QString::fromStdU16String(text), platform::MB_OKCANCEL, IDS_COMM_UNSAVED_DATA) !=
            platform::IDOK) {
          m_bDataReset = FALSE;
          return FALSE;  // the user keeps the data: no reset, and no files deleted
        }
      }
    }
    if (m_bRunning) Stop(TRUE);
    Var m(VT_I1);
    m.v.cVal = static_cast<int8_t>(mode);
    if (!Request(REQ_OPERATION, 1, 0, &m.v)) return FALSE;
    if (m_frame) m_frame->AddLogEntry(IDS_LOG_DATA_RESET);
    // The reset is not instant: the status is polled for up to 5 seconds before the files are
    // dealt with.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      RefreshRunState();
      if (m_bResetState || std::chrono::steady_clock::now() >= until) break;
      Sleep(100);
    }
    m_bDataReset = TRUE;
  }
  if (deleteFiles) {
    DWORD count = 0;
    if (GetFileCount(&count, 0) && count >= 1) {
      std::vector<CString> names;
      // The list asks for the count again: room for any count it can accept.
      std::vector<DWORD> sizes(kMaxInstrumentFiles);
      GetFileList(&names, sizes.data(), 0);
      // The names are all collected before the first deletion, so deleting cannot disturb the list
      // being walked. A file that cannot be deleted does not stop the others or change the result.
      for (const auto& n : names) DeleteInstrumentFile(n);
    }
  }
  return TRUE;
}

// Up to three tries. Cancellation is polled after each failed one, so a user who gives up does not
// wait for the rest.
BOOL CNorvCommMngr::WakeInstrument() {
  if (m_bCancel) return FALSE;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (Request(REQ_OPERATION, kWakeOper, 0, nullptr)) return TRUE;
    if (PollCancel()) return FALSE;
  }
  return FALSE;
}

BOOL CNorvCommMngr::LatchSettings(BYTE tag) {
  Var x(VT_UI1);
  x.v.bVal = tag;
  return Request(REQ_OPERATION, 37140, 0, &x.v);
}

BOOL CNorvCommMngr::FormatDataFileSystem() {
  // Asks the instrument directly instead of through RefreshRunState, whose answer may be a second
  // old; formatting must not rest on a stale state. The words land in the shared
  // g_InstrumentStatus.
  if (!GetInstrumentStatus(g_InstrumentStatus)) return FALSE;
  // The same bits that RunFlagsOf uses: running, paused or pending all forbid formatting.
  if (g_InstrumentStatus[2] & 0x205) {
    const std::string model = platform::ToUtf8(m_strModel);
    ShowCommMessage(QString::fromStdU16String(platform::Format(
                        platform::ToUtf8(platform::LoadResString(IDS_COMM_MUST_STOP_FORMAT)).c_str(), model.c_str(),
                        model.c_str())),
                    platform::MB_OK | platform::MB_ICONWARNING, IDS_COMM_MUST_STOP_FORMAT);
    return FALSE;
  }
  // Over this connection a single request does the work, with no boot loader to wait for.
  if (m_ConnectionType == CONNECT_IPSBC) return Request(REQ_OPERATION, 37142, 0, nullptr);
  if (!Request(REQ_OPERATION, 33699, 0, nullptr)) return FALSE;
  // The instrument formats in its boot loader: wait until it says so, for at most 20 s.
  std::chrono::steady_clock::time_point firstMiss{};
  bool seen = false;
  while (!seen) {
    Var busy(VT_UI4);
    if (Request(REQ_GET_SYSTEM_INFO, 0x20A04, 0, &busy.v) && busy.v.ulVal != 0) {
      seen = true;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    // The 20 seconds count from the first poll without a usable answer, not from the request
    // above. A default time point means that no poll has missed yet.
    if (firstMiss == std::chrono::steady_clock::time_point{}) firstMiss = now;
    if (now - firstMiss >= std::chrono::seconds(20) || PollCancel()) return FALSE;
    Sleep(100);
  }
  // Sent only once the loader has reported itself; until then the loop above either waits or gives
  // up.
  return Request(REQ_OPERATION, 37136, 0, nullptr);
}

// The message is four zero bytes, the name cut to 15 bytes, and a closing zero: "abc" makes 8
// bytes.
BOOL CNorvCommMngr::DeleteInstrumentFile(const CString& name) {
  const std::string n = DeviceName(name, 15);
  std::vector<uint8_t> b(4, 0);
  b.insert(b.end(), n.begin(), n.end());
  b.push_back(0);
  return WriteArray(REQ_OPERATION, 37138, 0, VT_UI1, static_cast<uint32_t>(b.size()), b.data(), b.size());
}

// The new name goes before the old one, the reverse of the parameters. Renaming "a" to "b" sends
// four zero bytes, then b, 0, a, 0.
BOOL CNorvCommMngr::RenameInstrumentFile(const CString& oldName, const CString& newName) {
  const std::string o = DeviceName(oldName, 15), n = DeviceName(newName, 15);
  std::vector<uint8_t> b(4, 0);
  b.insert(b.end(), n.begin(), n.end());
  b.push_back(0);
  b.insert(b.end(), o.begin(), o.end());
  b.push_back(0);
  return WriteArray(REQ_OPERATION, 37139, 0, VT_UI1, static_cast<uint32_t>(b.size()), b.data(), b.size());
}

BOOL CNorvCommMngr::StoreDataFile(const CString& name) {
  Var x(VT_BSTR);
  x.v.bstrVal = SysAllocString(DeviceNameText(name));
  if (!x.v.bstrVal) return FALSE;
  // Stops the measurement only after the name has been allocated, so running out of memory does
  // not interrupt it for nothing.
  if (!StopFirst()) return FALSE;
  return Request(REQ_OPERATION, 263, 0, &x.v);
}

BOOL CNorvCommMngr::SetSetupFileName(const CString& name) {
  Var x(VT_BSTR);
  x.v.bstrVal = SysAllocString(DeviceNameText(name));
  if (!x.v.bstrVal) return FALSE;
  return Request(REQ_OPERATION, 266, 0, &x.v);
}

// Reads exactly kSize bytes, so the caller's block must be at least that long.
BOOL CNorvCommMngr::WriteSetupBlock(const BYTE* block) {
  if (!block) return FALSE;
  return WriteArray(REQ_OPERATION, 264, 0, VT_UI1, norv::settings_block::kSize, block, norv::settings_block::kSize);
}

// Differs from deleting a data file in three ways: the four leading bytes start with 1, the index
// is 1, and the name may take 16 bytes.
BOOL CNorvCommMngr::DeleteSetupFile(const CString& name) {
  const std::string n = DeviceName(name, 16);
  std::vector<uint8_t> b{1, 0, 0, 0};
  b.insert(b.end(), n.begin(), n.end());
  b.push_back(0);
  return WriteArray(REQ_OPERATION, 265, 1, VT_UI1, static_cast<uint32_t>(b.size()), b.data(), b.size());
}

BOOL CNorvCommMngr::SetInstrumentTime(WORD day, WORD month, WORD year, WORD hour, WORD minute, WORD second) {
  return SetInstrumentTimeMs(day, month, year, hour, minute, second, 0, 0);
}

BOOL CNorvCommMngr::SetInstrumentTimeMs(WORD day, WORD month, WORD year, WORD hour, WORD minute, WORD second, WORD ms,
                                        WORD) {
  // Firmware from 1.6 on takes the milliseconds as a second word. Others get whole seconds only,
  // and `ms` is dropped.
  if (FirmwareAtLeast(1.6f)) {
    InstrumentTime t;
    t.day = day, t.month = month, t.year = year, t.hour = hour, t.minute = minute, t.second = second;
    t.millisecond = ms;
    return SetInstrumentTimeHiRes(t);
  }
  // Needed on this path only, since SetInstrumentTimeHiRes does its own stop.
  if (!StopFirst()) return FALSE;
  Var x(VT_UI4);
  x.v.ulVal = static_cast<uint32_t>(ClockOfLocal(day, month, year, hour, minute, second));
  return Request(REQ_OPERATION, Tag("DT01"), 0, &x.v);
}

BOOL CNorvCommMngr::SetInstrumentTimeHiRes(const InstrumentTime& t) {
  if (!StopFirst()) return FALSE;
  // Two 32-bit words: the date and time as one number, then the milliseconds.
  const uint32_t v[2] = {static_cast<uint32_t>(ClockOfLocal(t.day, t.month, t.year, t.hour, t.minute, t.second)),
                         t.millisecond};
  return WriteArray(REQ_OPERATION, Tag("DT02"), 0, VT_UI4, 2, v, sizeof v);
}

// ---- system information ----

namespace {
// Reads one text item. An empty text, after trimming if asked, returns FALSE although `out` has
// been set to it; a failed request leaves `out` alone.
BOOL TextInfo(CNorvCommMngr* m, long id, long index, CString* out, bool trim) {
  Var x(VT_BSTR);
  if (!m->Request(REQ_GET_SYSTEM_INFO, id, index, &x.v)) return FALSE;
  CString s = x.v.vt == VT_BSTR && x.v.bstrVal ? CString(x.v.bstrVal, SysStringLen(x.v.bstrVal)) : CString();
  if (trim) s = platform::Trim(s);
  if (out) *out = s;
  return !s.empty();
}
}  // namespace

BOOL CNorvCommMngr::GetModelName(CString* out) { return TextInfo(this, 0x20001, 0, out, true); }
BOOL CNorvCommMngr::GetSerialNumber(CString* out) { return TextInfo(this, 0x20002, 0, out, false); }
BOOL CNorvCommMngr::GetFirmwareVersion(CString* out) { return TextInfo(this, 0x20000, 0, out, false); }
BOOL CNorvCommMngr::GetNetworkModuleVersion(CString* out) { return TextInfo(this, 0x20A03, 0, out, false); }

// Reads the option bits and, from firmware 1.51 on, keeps those that the user mask also has: 0x0F
// with a user mask of 0x05 gives 0x05. A user mask that cannot be read counts as 0, so every
// option then reads as off while the call still succeeds.
BOOL CNorvCommMngr::GetOptionMask(DWORD* mask, BOOL applyUserMask) {
  if (mask) *mask = 0;
  Var x(VT_UINT);
  if (!Request(REQ_GET_SYSTEM_INFO, 0x20008, 0, &x.v)) return FALSE;
  DWORD m = x.v.ulVal;
  if (FirmwareAtLeast(1.51f) && applyUserMask) {
    DWORD user = 0;
    if (!GetControlInt(&user, Tag("MSK0"), 0)) user = 0;
    m &= user;
  }
  if (mask) *mask = m;
  return TRUE;
}

BOOL CNorvCommMngr::GetPowerVoltages(CString* a, CString* b, CString* c) {
  float v[4] = {};
  if (!ReadArray(REQ_GET_SYSTEM_INFO, 0x20006, 0, VT_R4, 4, v, sizeof v)) return FALSE;
  CString* outs[3] = {a, b, c};
  // The values are handed out in reverse: a gets v[3], b gets v[2], c gets v[1], and v[0] is not
  // passed on. Any of the three may be null, but the result is then FALSE.
  for (int i = 0; i < 3; ++i)
    if (outs[i]) *outs[i] = platform::Format("%.1f", static_cast<double>(v[3 - i]));
  return a && b && c;
}

// Reads the same three-word item as GetFileCount, which takes the third word.
BOOL CNorvCommMngr::GetMemoryStatus(DWORD* a, DWORD* b) {
  int32_t v[3] = {};
  if (!ReadArray(REQ_GET_SYSTEM_INFO, 0x20005, 0, VT_I4, 3, v, sizeof v)) return FALSE;
  if (a) *a = static_cast<DWORD>(v[0]);
  if (b) *b = static_cast<DWORD>(v[1]);
  return TRUE;
}

// Source 1 has an item of its own; any other value uses the third word of the memory status. A
// negative or too large count fails and leaves `count` unwritten, so callers start it at 0.
BOOL CNorvCommMngr::GetFileCount(DWORD* count, int source) {
  if (source == 1) {
    int32_t n = 0;
    if (!MakeInt(REQ_GET_SYSTEM_INFO, 0x20010, 0, VT_I4, &n) || !PlausibleFileCount(n)) return FALSE;
    if (count) *count = static_cast<DWORD>(n);
    return TRUE;
  }
  int32_t v[3] = {};
  if (!ReadArray(REQ_GET_SYSTEM_INFO, 0x20005, 0, VT_I4, 3, v, sizeof v) || !PlausibleFileCount(v[2])) return FALSE;
  if (count) *count = static_cast<DWORD>(v[2]);
  return TRUE;
}

BOOL CNorvCommMngr::GetInstrumentStatus(DWORD block[16], BOOL) {
  std::memset(block, 0, 16 * sizeof(DWORD));
  if (m_bCancel) return FALSE;
  // The result is not needed: if waking failed, the read below decides the outcome.
  WakeInstrument();
  return ReadArray(REQ_GET_SYSTEM_INFO, 0x20007, 0, VT_UI4, 3, block, 3 * sizeof(DWORD));
}

BOOL CNorvCommMngr::GetStatusWords(DWORD* w0, DWORD* w1, DWORD* w2) {
  DWORD block[16];
  if (!GetInstrumentStatus(block)) return FALSE;
  if (w0) *w0 = block[0];
  if (w1) *w1 = block[1];
  if (w2) *w2 = block[2];
  return TRUE;
}

// The 64 bytes fill all 16 words of the block. No wake request goes out first, unlike in
// GetInstrumentStatus.
BOOL CNorvCommMngr::GetExtendedStatus(DWORD block[16]) {
  std::memset(block, 0, 16 * sizeof(DWORD));
  return ReadArray(REQ_GET_SYSTEM_INFO, 0x20015, 0, VT_UI1, 64, block, 64);
}

BOOL CNorvCommMngr::GetInstrumentInfoBlock(BYTE block[620]) {
  std::memset(block, 0, 620);
  return ReadArray(REQ_GET_SYSTEM_INFO, 0x20016, 0, VT_UI1, 620, block, 620);
}

// The answer stays in the caller's `work`, which the caller must have initialized, because it is
// cleared here, and must clear afterwards. The level is delivered even when `state` is null,
// though the call then returns FALSE.
BOOL CNorvCommMngr::GetCalCheckResult(float* level, DWORD* state, VARIANT* work) {
  WakeInstrument();
  if (!work) return FALSE;
  VariantClear(work);
  work->vt = VT_ARRAY | VT_R4;
  work->parray = SafeArrayCreateVector(VT_R4, 0, 2);
  if (!work->parray) return FALSE;
  if (!Request(REQ_GET_SYSTEM_INFO, 0x2000C, 0, work)) return FALSE;
  if (!(work->vt & VT_ARRAY) || !work->parray) return FALSE;
  const auto* p = static_cast<const uint8_t*>(work->parray->pvData);
  if (level) std::memcpy(level, p, 4);
  if (!state) return FALSE;
  // The array is typed as floats, but its second element holds an integer's bits, so it is copied
  // raw; a numeric conversion would change it.
  std::memcpy(state, p + 4, 4);
  return TRUE;
}

BOOL CNorvCommMngr::GetMiscTimeHistoryFlags(DWORD* out) {
  int32_t v = 0;
  if (!MakeInt(REQ_GET_SYSTEM_INFO, 0x2000B, 0, VT_I4, &v)) {
    // All bits set marks a failed read, which a plain 0 could not be told from.
    if (out) *out = static_cast<DWORD>(-1);
    return FALSE;
  }
  if (out) *out = static_cast<DWORD>(v);
  return TRUE;
}

// Only the success of the request matters; the value that comes back is dropped.
BOOL CNorvCommMngr::CheckLink() {
  Var x(VT_UI4);
  return Request(REQ_GET_SYSTEM_INFO, 0x20013, 0, &x.v);
}

BOOL CNorvCommMngr::QueryFileName(const CString& name, DWORD* result) {
  const std::string n = DeviceName(name, 15);
  ArrayVar a(VT_UI1, static_cast<uint32_t>(name.size() + 5));
  if (!a.ok()) return FALSE;
  // One array carries the name out and the answer back, its first four bytes being the result. The
  // name starts at byte 0, without the four leading bytes that the delete and rename messages
  // have.
  std::memcpy(a.data(), n.data(), std::min(n.size(), a.bytes()));
  if (!Request(REQ_GET_SYSTEM_INFO, Tag("FN04"), 0, &a.v)) return FALSE;
  if (result && a.v.parray && a.bytes() >= 4) std::memcpy(result, a.data(), 4);
  return TRUE;
}

// ---- levels ----

BOOL CNorvCommMngr::ReadLevel(long channel, float* out, bool) {
  if (out) *out = 0.f;
  Var x(VT_R4);
  if (!Request(REQ_GET_DATA, 1, channel, &x.v)) return FALSE;
  // No level for nothing: 0 or a negative power reads as 0, never as -inf or NaN.
  if (out) *out = x.v.fltVal > 0.f ? 10.f * std::log10(x.v.fltVal) : 0.f;
  return TRUE;
}

BOOL CNorvCommMngr::GetCurrentLevel(float* out) { return ReadLevel(FirmwareAtLeast(1.5f) ? 169 : 1, out, true); }
// Tests the version alone, not the model as FirmwareAtLeast does. The odd limit lies just under
// 1.09, so that 1.09 itself passes.
BOOL CNorvCommMngr::GetLevelChannel5(float* out) { return ReadLevel(m_fFirmwareVersion > 1.089999f ? 5 : 1, out, true); }
BOOL CNorvCommMngr::GetLevelChannel3(float* out) { return ReadLevel(3, out, true); }
BOOL CNorvCommMngr::GetLevelChannel4(float* out) { return ReadLevel(4, out, true); }
BOOL CNorvCommMngr::GetLevelChannel2(float* out) { return ReadLevel(2, out, true); }

// ---- blocks and streams ----

BOOL CNorvCommMngr::GetCalibrationInfoBlock(BYTE* out) {
  // A null buffer is refused before any request, here and in the next two reads. Each needs a
  // buffer of the full size named in its call.
  return out && ReadArray(REQ_GET_DATA, 0, 3, VT_UI1, 440, out, 440);
}
BOOL CNorvCommMngr::GetCalibrationHistoryBlock(BYTE* out) {
  return out && ReadArray(REQ_GET_DATA, 0, 7, VT_UI1, 8800, out, 8800);
}
BOOL CNorvCommMngr::GetCalCheckHistoryBlock(BYTE* out) {
  return out && ReadArray(REQ_GET_DATA, 0, 8, VT_UI1, 1804, out, 1804);
}
// Starting and stopping are both data reads that differ only in the index, 12 or 14. The answer is
// discarded.
BOOL CNorvCommMngr::StartAudioStream() { return ReadArray(REQ_GET_DATA, 0, 12, VT_I1, 38404, nullptr, 0); }
BOOL CNorvCommMngr::StopAudioStream() { return ReadArray(REQ_GET_DATA, 0, 14, VT_I1, 38404, nullptr, 0); }

// Fetches one block between StartAudioStream and StopAudioStream. Returns -2 if no array could be
// made, -1 if the request failed, -3 if the answer holds no array, and otherwise what the decoder
// returns. `buf` must hold kBlockBytes and is zeroed first, so those errors leave it zeroed.
int CNorvCommMngr::ReadAudioStreamBlock(BYTE* buf) {
  constexpr size_t kBlock = livestream::kBlockBytes;
  std::memset(buf, 0, kBlock);
  ArrayVar a(VT_I1, kBlock + 4);
  if (!a.ok()) return -2;
  if (!Request(REQ_GET_DATA, 0, 13, &a.v)) return -1;
  if (!(a.v.vt & VT_ARRAY) || !a.v.parray || !a.v.parray->pvData) return -3;
  Var n(VT_UINT);
  // Stays empty when the second request fails, which is no error here: the decoder is told that
  // the count is unknown.
  std::optional<uint32_t> count;
  if (Request(REQ_GET_SYSTEM_INFO, 0x20014, 0, &n.v)) count = n.v.ulVal;
  return livestream::DecodeAudioBlock(a.data(), a.bytes(), count, buf);
}

namespace {
// The instrument's file list as the server hands it on: the reply's status word and the file
// count, then one 28-byte record per file (name text at 0, size at 16, time stamp at 20).
constexpr size_t kListHead = 8;
// For 3 files this is 8 + 3 * 28 = 92 bytes.
uint32_t ListBytes(uint32_t count) { return static_cast<uint32_t>(kListHead + size_t(count) * kFileListRecordSize); }
// The records the answer really holds: no more than asked for, the count says or fit.
size_t ListRecords(const ArrayVar& a, size_t asked) {
  if (!a.v.parray || a.bytes() < kListHead) return 0;
  uint32_t said;
  std::memcpy(&said, a.data() + 4, 4);
  // With 10 records asked for, 12 claimed and an answer of 92 bytes, the result is 3. The division
  // drops a record that is cut off at the end.
  return std::min({asked, static_cast<size_t>(said), (a.bytes() - kListHead) / kFileListRecordSize});
}
const uint8_t* ListRecord(const ArrayVar& a, size_t i) { return a.data() + kListHead + kFileListRecordSize * i; }
}  // namespace

// Lists names and sizes. `sizes` has no length of its own, so it needs room for as many entries as
// the instrument may report; `names` is emptied first.
BOOL CNorvCommMngr::GetFileList(std::vector<CString>* names, DWORD* sizes, long group) {
  DWORD count = 0;
  GetFileCount(&count, 0);
  if (names) names->clear();
  ArrayVar a(VT_UI1, ListBytes(count));
  if (!a.ok()) return FALSE;
  DWORD saved = 0;
  // FN02 selects what a data read returns: 0 for the list, while ReadFileData sets it to a file's
  // number. The old value is kept so that it can be put back after the read.
  if (!GetControlInt(&saved, Tag("FN02"), 0) || !SetControlInt(0, Tag("FN02"), 0)) return FALSE;
  const BOOL ok = Request(REQ_GET_DATA, 0, group, &a.v);
  if (ok) {
    const size_t n = ListRecords(a, count);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* e = ListRecord(a, i);
      // A name of 16 bytes fills its field with no closing zero, so the search for its end must
      // stop there.
      const size_t len = strnlen(reinterpret_cast<const char*>(e), 16);
      if (names) names->push_back(DeviceToUnicodeString(CString(e, e + len)));
      if (sizes) std::memcpy(&sizes[i], e + 16, 4);
    }
  }
  // Put back whether or not the list arrived; the result reports the list alone.
  SetControlInt(static_cast<long>(saved), Tag("FN02"), 0);
  return ok;
}

namespace {
// Copies the records into the caller's entries; an index of 0 after the first record is
// replaced by the record's position.
void FillFileInfos(const ArrayVar& a, CObArray* infos, int count) {
  // Fills only entries that the caller has already placed in the array and adds none.
  const size_t n = std::min(ListRecords(a, static_cast<size_t>(count)), static_cast<size_t>(infos->GetSize()));
  for (size_t i = 0; i < n; ++i) {
    auto* info = dynamic_cast<CFileInfo*>(infos->GetAt(static_cast<INT>(i)));
    // A null entry or one of another class is passed over, and the following records still go to
    // their own positions.
    if (!info) continue;
    uint8_t record[kFileListRecordSize];
    std::memcpy(record, ListRecord(a, i), kFileListRecordSize);
    uint32_t index;
    std::memcpy(&index, record + 24, 4);
    // For example, the record at position 5 with index 0 gets 5, while the first may rightly be 0.
    // The change is made in the local copy, before the entry takes it over.
    if (index == 0 && i > 0) {
      index = static_cast<uint32_t>(i);
      std::memcpy(record + 24, &index, 4);
    }
    info->SetListRecord(record);
    info->name = DeviceToUnicodeString(platform::FromCp1252(info->ListName()));
  }
}
}  // namespace

// Like GetFileList, but the caller supplies both the count and the entries to fill.
BOOL CNorvCommMngr::GetFileInfoList(CObArray* infos, int count, long group) {
  if (!infos || count <= 0) return FALSE;
  ArrayVar a(VT_UI1, ListBytes(static_cast<uint32_t>(count)));
  if (!a.ok()) return FALSE;
  DWORD saved = 0;
  if (!GetControlInt(&saved, Tag("FN02"), 0) || !SetControlInt(0, Tag("FN02"), 0)) return FALSE;
  const BOOL ok = Request(REQ_GET_DATA, 0, group, &a.v);
  if (ok) FillFileInfos(a, infos, count);
  SetControlInt(static_cast<long>(saved), Tag("FN02"), 0);
  return ok;
}

BOOL CNorvCommMngr::GetFileInfoListEx(CObArray* infos, int count, long group) {
  if (!infos || count <= 0) return FALSE;
  ArrayVar a(VT_UI1, ListBytes(static_cast<uint32_t>(count)));
  if (!a.ok()) return FALSE;
  // This kind of request needs no change to FN02, so there is nothing to save or restore.
  if (!Request(REQ_GET_FILENAMES, 0, group, &a.v)) return FALSE;
  FillFileInfos(a, infos, count);
  return TRUE;
}

// Reads one file's bytes into `buf`, which is zeroed first, so whatever a short answer does not
// cover stays 0.
BOOL CNorvCommMngr::ReadFileData(int size, BYTE* buf, long group) {
  if (!buf || size < 0) return FALSE;
  std::memset(buf, 0, static_cast<size_t>(size));
  DWORD saved = 0;
  if (!GetControlInt(&saved, Tag("FN02"), 0)) return FALSE;
  // The answer begins with the instrument's status word; the file follows it.
  ArrayVar a(VT_I1, static_cast<uint32_t>(size) + 4);
  // `group` counts from 0 and FN02 from 1, as 0 there means the list: group 0 selects 1. The chain
  // stops at the first failure, and the restore below runs either way.
  BOOL ok = a.ok() && SetControlInt(group + 1, Tag("FN02"), 0) && Request(REQ_GET_DATA, 0, 1, &a.v);
  // More than 4 bytes are required, so the subtraction cannot wrap round. With size 200 and an
  // answer of 100 bytes, 96 are copied.
  if (ok && a.v.vt & VT_ARRAY && a.v.parray && a.bytes() > 4)
    std::memcpy(buf, a.data() + 4, std::min(static_cast<size_t>(size), a.bytes() - 4));
  SetControlInt(static_cast<long>(saved), Tag("FN02"), 0);
  return ok;
}
