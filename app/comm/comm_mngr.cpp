// The facade's creation, request machinery and connection.
#include "comm/comm_mngr.h"

#include <QCoreApplication>
#include <QEvent>

#include <condition_variable>
#include <mutex>
#include <string_view>

#include "comm/comm_texts.h"
#include "controls/timeout_msg_box.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/window_roles.h"
#include "records/instrument/instrument_text.h"

CNorvCommMngr* g_pCommMngr = nullptr;
DWORD g_InstrumentStatus[16] = {};
CString g_strInstrumentModel;

using namespace comm;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace comm {
bool StartDetachedWorker(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}
}  // namespace comm

namespace {

// The one request lock of the process and the thread that holds it. A thread that asks again
// while it holds the lock is inside a pending request (the wait window pumped a timer or a
// posted message): it is refused, so that two exchanges never share the link.
std::timed_mutex g_commLock;
std::atomic<std::thread::id> g_commOwner{};

// Workers left behind past their deadline. While one is still inside the server nothing else
// may call it.
std::mutex g_abandonedMutex;
std::condition_variable g_abandonedDone;
int g_abandoned = 0;

int AbandonedWorkers() {
  std::lock_guard l(g_abandonedMutex);
  return g_abandoned;
}

VARIANT Ui4(uint32_t n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UI4;
  v.ulVal = n;
  return v;
}

enumConnectMode TypeOfConnectionString(const CString& text) {
  // Only the first field names the link: a password or an address later in the string may
  // hold any of the words.
  const CString first = text.substr(0, text.find(u';'));
  static const struct {
    const char16_t* word;
    enumConnectMode mode;
  } kWords[] = {{u"USB", CONNECT_USB},    {u"IPSBC", CONNECT_IPSBC}, {u"TCPIP", CONNECT_TCPIP},
                {u"TAPIEX", CONNECT_TAPI}, {u"TAPI", CONNECT_TAPI},  {u"MODEM", CONNECT_MODEM},
                {u"RS232", CONNECT_RS232}};
  for (const auto& w : kWords)
    if (first == w.word) return w.mode;
  return CONNECT_NONE;
}

}  // namespace

// The server's notify window: it forwards to the caller's progress window, notes the time of
// each progress message (downloads have an inactivity deadline) and answers "stop" to the
// server's queries while the facade is giving up an open.
//
// A worker left behind at a deadline keeps sending while the caller takes its window away and
// deletes it. So a send from another thread that has taken the target counts as in flight, and
// a change of target made on the owner's thread returns only when those sends have ended: the
// window is gone only after the last message to it. Such a send waits for the window's own
// thread (the owner's), so the owner serves the calls queued to it while it waits.
//
// It also notes when the window answered a progress report or a "go on?" with stop: the
// server then ends the instrument's transfer as it should, and the failure it reports is the
// user's Cancel, not a broken link.
class CNorvCommMngr::NotifyRelay final : public WindowTarget {
 public:
  intptr_t send(uint32_t msg, uintptr_t w, intptr_t l) override {
    if (msg == WM_SET_PROGRESS_POS) lastProgress_ = Clock::now().time_since_epoch().count();
    if (msg == WM_QUERY_CANCEL && stop_) return 0;
    if (std::this_thread::get_id() == owner_) {
      HWND t = target_;
      return t ? Noted(msg, t->send(msg, w, l)) : 1;
    }
    HWND t;
    {
      std::lock_guard g(mu_);
      t = target_;
      if (!t) return 1;
      ++inFlight_;
    }
    const intptr_t result = t->send(msg, w, l);
    {
      std::lock_guard g(mu_);
      --inFlight_;
    }
    ended_.notify_all();
    return Noted(msg, result);
  }
  // Whether the window has said stop since the last ForgetStopAnswer.
  bool WindowSaidStop() const { return windowSaidStop_; }
  void ForgetStopAnswer() { windowSaidStop_ = false; }
  void SetTarget(HWND t) {
    std::unique_lock g(mu_);
    target_ = t;
    if (std::this_thread::get_id() != owner_) return;
    while (inFlight_ > 0) {
      g.unlock();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
      g.lock();
      ended_.wait_for(g, milliseconds(1), [this] { return inFlight_ == 0; });
    }
  }
  void SetStop(bool s) { stop_ = s; }
  Clock::time_point LastProgress() const { return Clock::time_point(Clock::duration(lastProgress_.load())); }

 private:
  const std::thread::id owner_ = std::this_thread::get_id();
  std::mutex mu_;
  std::condition_variable ended_;
  int inFlight_ = 0;
  std::atomic<HWND> target_{nullptr};
  std::atomic<bool> stop_{false};
  std::atomic<Clock::rep> lastProgress_{0};
  std::atomic<bool> windowSaidStop_{false};

  intptr_t Noted(uint32_t msg, intptr_t result) {
    if (result == 0 && (msg == WM_SET_PROGRESS_POS || msg == WM_QUERY_CANCEL)) windowSaidStop_ = true;
    return result;
  }
};

struct CNorvCommMngr::Job {
  CommRequest req;
  std::mutex mu;
  bool done = false;
  bool abandoned = false;
  bool dropWhenAbandoned = false;
  HRESULT hr = E_FAIL;
  bool called = false;
  std::shared_ptr<NotifyRelay> relay;
  VARIANT* value = nullptr;  // the caller's, written only when the worker finished in time
  Job() {
    VariantInit(&req.value);
    VariantInit(&req.sizes);
  }
  ~Job() {
    VariantClear(&req.value);
    VariantClear(&req.sizes);
    if (req.comm) req.comm->Release();
  }
  bool Done() {
    std::lock_guard l(mu);
    return done;
  }
  // Leaves the worker behind; false when it finished in the meantime.
  bool Abandon(bool dropLink) {
    std::lock_guard l(mu);
    if (done) return false;
    abandoned = true;
    dropWhenAbandoned = dropLink;
    std::lock_guard a(g_abandonedMutex);
    ++g_abandoned;
    return true;
  }
  // The worker's body: one call sequence; a worker left behind drops the link when its call
  // comes back, on its own thread, and only then lets others reach the server.
  static void Work(const std::shared_ptr<Job>& job) {
    bool called = false;
    HRESULT hr = RunCommRequest(job->req, &called);
    bool abandoned, drop;
    {
      std::lock_guard l(job->mu);
      job->hr = hr;
      job->called = called;
      job->done = true;
      abandoned = job->abandoned;
      drop = job->dropWhenAbandoned;
    }
    if (!abandoned) return;
    if (drop && job->req.comm) job->req.comm->SetOperationVal(kOpDrop, Ui4(0));
    if (job->relay) job->relay->SetStop(false);
    std::lock_guard a(g_abandonedMutex);
    --g_abandoned;
    g_abandonedDone.notify_all();
  }
};

CNorvCommMngr::CNorvCommMngr(FrameSeam* frame, Creator create)
    : m_frame(frame), m_relay(std::make_shared<NotifyRelay>()), m_uiThread(std::this_thread::get_id()),
      m_startWorker(StartDetachedWorker) {
  void* p = nullptr;
  HRESULT hr = create ? create(&p)
                      : CoCreateInstance(norv::CLSID_norvcomm, nullptr, CLSCTX_INPROC_SERVER, norv::IID_Inorvcomm, &p);
  m_hrLast = hr;
  if (FAILED(hr) || !p) {
    if (SUCCEEDED(hr)) m_hrLast = E_NOINTERFACE;
    const int id = m_hrLast == E_NOINTERFACE ? IDS_COMM_NO_INTERFACE
                   : m_hrLast == CLASS_E_NOAGGREGATION ? IDS_COMM_NO_AGGREGATION
                                                        : 0;
    ShowCommMessage(id ? QString::fromStdU16String(platform::LoadResString(id)) : QString::fromUtf8(kServerMissingText),
                    platform::MB_OK, id);
    return;
  }
  m_pComm = static_cast<norv::Inorvcomm*>(p);
  // The server reports progress and asks "go on?" through the relay from now on.
  VARIANT w;
  VariantInit(&w);
  w.vt = VT_UI8;
  w.ullVal = reinterpret_cast<uintptr_t>(static_cast<WindowTarget*>(m_relay.get()));
  m_pComm->SetControl(kCtlProgressWindow, w, 3);
}

CNorvCommMngr::~CNorvCommMngr() {
  if (m_pComm) {
    Disconnect(TRUE);
    m_pComm->Release();
    m_pComm = nullptr;
  }
  if (g_pCommMngr == this) g_pCommMngr = nullptr;
}

bool CNorvCommMngr::WaitForAbandonedWorkers(milliseconds limit) {
  std::unique_lock l(g_abandonedMutex);
  return g_abandonedDone.wait_for(l, limit, [] { return g_abandoned == 0; });
}

CNorvCommMngr::LockHolder::LockHolder(CNorvCommMngr* m, Clock::time_point until) {
  // Refused (busy) when re-entered from a pending request on this thread, when not had in
  // time, and while a download or a worker left behind holds the server.
  if (g_commOwner.load() != std::this_thread::get_id() && g_commLock.try_lock_until(until)) {
    g_commOwner = std::this_thread::get_id();
    locked = true;
    held = !m->m_bDownloading && AbandonedWorkers() == 0;
  }
  if (!held) m->m_hrLast = kCommBusy;
}

CNorvCommMngr::LockHolder::~LockHolder() {
  if (!locked) return;
  g_commOwner = std::thread::id();
  g_commLock.unlock();
}

milliseconds CNorvCommMngr::LinkDeadline() const {
  const bool network = m_ConnectionType == CONNECT_IPSBC || m_ConnectionType == CONNECT_TCPIP;
  return (network ? deadlines.networkLink : deadlines.serialLink) + deadlines.margin;
}

void CNorvCommMngr::Sleep(int ms) {
  if (sleep) sleep(ms);
  else std::this_thread::sleep_for(milliseconds(ms));
}

void CNorvCommMngr::SetWaitWindow(HWND wnd) {
  m_handleWait = wnd ? std::make_unique<platform::HandleWaitWindow>(wnd) : nullptr;
  m_pWaitWnd = m_handleWait.get();
}

bool CNorvCommMngr::WaitWindowCancelled() {
  // Only the thread that owns the wait window may pump it; others wait without it.
  // The thread first: another thread does not even read the pointer the owner may be changing.
  return std::this_thread::get_id() == m_uiThread && m_pWaitWnd && !m_pWaitWnd->QueryCancel();
}

bool CNorvCommMngr::PollCancel() {
  m_bCancel = WaitWindowCancelled();
  return m_bCancel;
}

void CNorvCommMngr::LinkLost(bool closeLiveStream, bool dropDirectly) {
  m_bLinkLostNoted = true;
  if (dropDirectly && m_pComm) m_pComm->SetOperationVal(kOpDrop, Ui4(0));
  // Only an open Instrument Manager is told: a flag left behind would make the next healthy
  // link count as lost.
  using platform::WindowRole;
  if (!platform::RoleIsOpen(WindowRole::InstrumentSheet)) return;
  m_frame->SetLinkLost();
  platform::PostToRole(WindowRole::ScreenViewer, platform::WM_CLOSE);
  if (closeLiveStream) platform::PostToRole(WindowRole::LiveStream, platform::WM_CLOSE);
  platform::PostToRole(WindowRole::InstrumentSheet, platform::WM_CLOSE);
}

BOOL CNorvCommMngr::Execute(const std::shared_ptr<Job>& job, Mode mode) {
  if (!m_frame || !m_frame->HasMainFrame()) return FALSE;
  const bool download = mode == Mode::kDownload;
  const int32_t code = job->req.code;
  const bool openOrDrop = !download && (code == kOpOpen || code == kOpOpenWait || code == kOpDrop);
  const milliseconds span = !download && (code == kOpOpen || code == kOpOpenWait) ? deadlines.open : LinkDeadline();
  const auto start = Clock::now();
  LockHolder lock(this, start + span);
  if (!lock.held) return FALSE;
  job->req.comm = m_pComm;
  if (m_pComm) m_pComm->AddRef();
  job->req.connected = m_bConnected;
  job->relay = m_relay;
  if (download) {
    m_bDownloading = true;
    m_bTransferStarted = true;
    m_strFileFailure.clear();
    m_relay->ForgetStopAnswer();
  }
  if (!m_startWorker([job] { Job::Work(job); })) {
    // A fixed code: the previous request's result says nothing about this one, and no
    // exchange took place, so the link is not in question.
    m_hrLast = kCommNoWorker;
    m_bDownloading = false;
    return FALSE;
  }
  const bool keepAlive = m_frame->KeepAliveRunning();
  if (keepAlive) m_frame->StopKeepAlive();

  // The cancel flag belongs to the thread with the wait window; another thread's request
  // leaves it as it is.
  if (std::this_thread::get_id() == m_uiThread) m_bCancel = FALSE;
  int cancelledPolls = 0;
  bool abandoned = false, userCancelled = false;
  const auto progressBefore = m_relay->LastProgress();
  for (;;) {
    if (WaitWindowCancelled()) {
      m_bCancel = TRUE;
      if (openOrDrop) {
        // Ask the server to give up the open, and after more than 1000 cancelled polls leave
        // the worker to finish and drop the link by itself.
        m_relay->SetStop(true);
        if (++cancelledPolls > 1000 && job->Abandon(true)) {
          abandoned = userCancelled = true;
          break;
        }
      }
    }
    std::this_thread::sleep_for(milliseconds(5));
    if (job->Done()) break;
    const auto now = Clock::now();
    bool late;
    if (download) {
      const auto last = m_relay->LastProgress();
      late = last > progressBefore && last > start ? now > last + LinkDeadline() : now > start + deadlines.downloadStart;
    } else {
      late = now > start + span;
    }
    if (late && job->Abandon(true)) {
      abandoned = true;
      break;
    }
  }
  if (!abandoned) m_relay->SetStop(false);

  HRESULT hr;
  if (abandoned) {
    hr = userCancelled ? kCommUserCancelled : kCommDeadline;
  } else {
    hr = job->hr;
    if (download) m_strFileFailure = job->req.fileFailure;
    const auto kind = job->req.kind;
    if (job->value && (kind == REQ_GET_CONTROL || kind == REQ_GET_SYSTEM_INFO || kind == REQ_GET_DATA ||
                       kind == REQ_GET_FILENAMES)) {
      VariantClear(job->value);
      *job->value = job->req.value;
      VariantInit(&job->req.value);
    }
  }
  m_hrLast = hr;
  if (download) m_bDownloading = false;
  if (SUCCEEDED(hr)) {
    if (keepAlive) m_frame->RestartKeepAlive();
    return TRUE;
  }
  if (abandoned && !userCancelled) {
    // The server did not come back in time: the link counts as lost on every kind of link;
    // the worker drops it when its call returns.
    LinkLost(!download, false);
  } else if (!abandoned && job->called) {
    // A failed transfer on the network link is that file's failure, not the link's: the server
    // has already reset the module's session (a new connection, logged in again), and the files
    // after it go on over that link.
    const bool netFileFailed = m_ConnectionType == CONNECT_IPSBC && hr == kCommTransferFailed;
    // A file this computer could not write (a full disk) is no fault of the link either: the
    // server ended the instrument's transfer as after any failed file.
    const bool diskFailed = !m_strFileFailure.empty();
    // A transfer the user cancelled in the progress window was ended with the instrument by the
    // server: the link is in step, and the instrument is left as Disconnect leaves it later.
    const bool cancelledInWindow = m_relay->WindowSaidStop();
    const bool spared = download ? m_ConnectionType == CONNECT_USB || hr == kCommCancelledOnInstrument ||
                                       netFileFailed || diskFailed || cancelledInWindow
                                 : m_ConnectionType == CONNECT_USB || m_ConnectionType == CONNECT_IPSBC;
    if (!spared && hr != kCommInstrumentError) LinkLost(!download, true);
  }
  return FALSE;
}

BOOL CNorvCommMngr::Request(CommRequestKind kind, long code, long index, VARIANT* value) {
  auto job = std::make_shared<Job>();
  job->req.kind = kind;
  job->req.code = static_cast<int32_t>(code);
  job->req.index = static_cast<int32_t>(index);
  job->value = value;
  if (value) VariantCopy(&job->req.value, value);
  return Execute(job, Mode::kRequest);
}

BOOL CNorvCommMngr::DownloadFiles(const CString& outFile, VARIANT* indices, VARIANT* sizes, int nIndex, DWORD mask) {
  auto job = std::make_shared<Job>();
  const bool zmodem = m_frame && m_frame->CanUseZModem() && m_ConnectionType != CONNECT_IPSBC &&
                      m_ConnectionType != CONNECT_USB;
  job->req.kind = zmodem ? REQ_DOWNLOAD_ZMODEM : REQ_DOWNLOAD_BINARY;
  if (indices) VariantCopy(&job->req.value, indices);
  if (sizes) VariantCopy(&job->req.sizes, sizes);
  job->req.fileIndex = nIndex;
  job->req.mask = mask;
  // A path on this computer, which the server opens as it is: the instrument's character set
  // would turn letters it lacks (Greek, Cyrillic, CJK, the euro sign) into other characters.
  job->req.fileName = outFile;
  return Execute(job, Mode::kDownload);
}

BOOL CNorvCommMngr::DirectCall(const std::function<HRESULT(norv::Inorvcomm*)>& call) {
  LockHolder lock(this, Clock::now() + LinkDeadline());
  if (!lock.held) return FALSE;
  HRESULT hr = m_pComm ? call(m_pComm) : E_FAIL;
  m_hrLast = hr;
  return SUCCEEDED(hr);
}

bool CNorvCommMngr::RequestWaitsOnThisThread() { return g_commOwner.load() == std::this_thread::get_id(); }

CString CNorvCommMngr::LastErrorText() {
  CString text;
  DirectCall([&text](norv::Inorvcomm* c) {
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = c->GetLastErrorText(&v, 0);
    if (SUCCEEDED(hr) && v.vt == VT_BSTR && v.bstrVal) text = v.bstrVal;
    VariantClear(&v);
    return hr;
  });
  // The server names the model from the instrument's identity, which a failed connect never read.
  constexpr std::u16string_view kNoModel = u"Not Connected to an ";
  if (text.ends_with(kNoModel)) text += m_strConnectProduct.empty() ? CString(u"instrument") : m_strConnectProduct;
  return text;
}

BOOL CNorvCommMngr::SetProgressWindow(HWND wnd) {
  // The server keeps reporting to the facade's relay, which passes every message on to the
  // window named here (or to none).
  m_relay->SetTarget(wnd);
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_UI8;
  x.ullVal = reinterpret_cast<uintptr_t>(static_cast<WindowTarget*>(m_relay.get()));
  return Request(REQ_SET_CONTROL, kCtlProgressWindow, 3, &x);
}

// ---- connection ----

BOOL CNorvCommMngr::Connect(const CString& connectionString) {
  m_bCancel = FALSE;
  if (m_bConnected) return 0;
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(connectionString);
  if (!text.bstrVal) return 0;
  m_bTransferStarted = false;
  m_bLinkLostNoted = false;
  const BOOL opened = Request(REQ_OPERATION, kOpOpenWait, 0, &text);
  if (!opened && !m_bCancel) {
    for (int waited = 0; waited < 2000 && !m_bCancel; waited += 500) {
      Sleep(500);
      if (WaitWindowCancelled()) m_bCancel = TRUE;
    }
  }
  const HRESULT openResult = m_hrLast;
  BOOL ready = FALSE;
  if (opened && !m_bCancel) {
    m_bConnected = TRUE;
    m_ConnectionType = TypeOfConnectionString(connectionString);
    ready = WaitUntilReady(300);
  }
  VariantClear(&text);
  if (opened && m_bCancel) {
    m_bConnected = TRUE;
    m_bDownloading = false;
    VARIANT none = Ui4(0);
    Request(REQ_OPERATION, kOpDrop, 0, &none);
    m_bConnected = FALSE;
    return 0;
  }
  if (!opened && openResult == kCommRemoteExists) {
    ShowCommMessage(QString::fromStdU16String(platform::LoadResString(IDS_COMM_REMOTE_EXISTS)),
                    platform::MB_OK | platform::MB_ICONWARNING, IDS_COMM_REMOTE_EXISTS);
    return 0;
  }
  if (!opened || !ready) return 0;
  HRESULT hr = m_hrLast;
  return AfterConnect(&hr);
}

BOOL CNorvCommMngr::WaitUntilReady(int seconds) {
  const auto start = Clock::now();
  bool ready = false;
  while (!ready && Clock::now() < start + std::chrono::seconds(seconds) && !m_bCancel) {
    VARIANT busy = Ui4(0);
    const bool isBusy = Request(REQ_GET_SYSTEM_INFO, 0x20A04, 0, &busy) && busy.ulVal > 0;
    if (!isBusy && GetInstrumentStatus(g_InstrumentStatus)) {
      ready = (g_InstrumentStatus[1] & 0x80000) && (g_InstrumentStatus[2] & 0x80) &&
              !(g_InstrumentStatus[2] & 0x1000000);
      if (ready) break;
      Sleep(100);
    } else if (!isBusy && !CheckLink()) {
      break;  // the line is gone: no instrument behind it will become ready
    }
    Sleep(1000);
    PollCancel();
  }
  return ready;
}

int CNorvCommMngr::AfterConnect(HRESULT* hr) {
  int result = 0;
  if (*hr < 0) {
    m_bConnected = FALSE;
  } else {
    m_bConnected = TRUE;
    if (WaitWindowCancelled()) m_bCancel = TRUE;
    const bool extended = (g_strInstrumentModel.rfind(u"Q47", 0) == 0 && m_fFirmwareVersion >= 2.0f) ||
                          (g_strInstrumentModel.rfind(u"Vyx", 0) == 0 && m_fFirmwareVersion >= 2.1f);
    const BOOL read = !m_bCancel && (extended ? GetExtendedStatus(g_InstrumentStatus)
                                              : GetInstrumentStatus(g_InstrumentStatus));
    if (!read || m_bCancel) {
      *hr = E_FAIL;
      Disconnect(TRUE);
      m_bConnected = FALSE;
    } else if (g_InstrumentStatus[0] & 1) {
      // Settings are being edited on the instrument's keypad: go on only when the user says so
      // (or does not answer within 10 seconds).
      CMessageBoxDialog box(nullptr,
                            platform::Format(platform::ToUtf8(platform::LoadResString(IDS_COMM_SETTINGS_EDITED)).c_str(),
                                             platform::ToUtf8(platform::LoadResString(IDS_COMM_INSTRUMENT)).c_str()),
                            u"", MB_YESNO | MB_ICONEXCLAMATION);
      box.SetTimeout(10, false);
      if (box.DoModal() == IDNO) {
        Disconnect(TRUE);
        m_bConnected = FALSE;
        result = -2;
      } else {
        result = 1;
      }
    } else {
      result = 1;
    }
  }
  if (m_bConnected) {
    GetModelName(&m_strModel);
    m_nInstrumentFamily = static_cast<uint32_t>(GetInstrumentFamily(m_strModel));
    g_strInstrumentModel = m_strModel;
    VARIANT fw;
    VariantInit(&fw);
    fw.vt = VT_R4;
    if (Request(REQ_GET_SYSTEM_INFO, 0x20000, 1, &fw) && fw.vt == VT_R4) m_fFirmwareVersion = fw.fltVal;
    SetRemoteFlag(1);
  } else {
    m_nInstrumentFamily = 0;
  }
  return result;
}

BOOL CNorvCommMngr::Disconnect(BOOL clearRemoteFlag) {
  BOOL ok = TRUE;
  if (m_bConnected) {
    m_bDownloading = false;
    if (clearRemoteFlag) SetRemoteFlag(0);
    VARIANT none = Ui4(0);
    ok = Request(REQ_OPERATION, kOpDrop, 0, &none);
  }
  m_bConnected = FALSE;
  return ok;
}

void CNorvCommMngr::SetRemoteFlag(BYTE on) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UI1;
  v.bVal = on;
  Request(REQ_OPERATION, kOpRemoteFlag, 0, &v);
}
