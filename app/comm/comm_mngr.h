// The instrument access facade: the one road from the program to the instrument. CCommMngr is
// the abstract interface; CNorvCommMngr implements it over the communication server's object
// (libNorvServer.so, created through the platform registry).
//
// Every exchange is one Request (or DownloadFiles): under one process-wide lock, on a worker
// thread of its own, while the calling thread polls the wait window every 5 ms for Cancel and
// watches a deadline. A worker that overruns its deadline is left to end by itself (it owns its
// block and a reference on the server object); it is never killed.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "comm/comm_request.h"
#include "comm/comm_seams.h"
#include "platform/obarray.h"
#include "platform/text.h"
#include "platform/ui/wait_poll.h"
#include "platform/window.h"

enum enumConnectMode : int32_t {
  CONNECT_NONE = 0,
  CONNECT_USB = 1,
  CONNECT_RS232 = 2,
  CONNECT_MODEM = 3,
  CONNECT_TCPIP = 4,
  CONNECT_TAPI = 5,
  CONNECT_IPSBC = 6,
};

// The time record of the clock operations.
struct InstrumentTime {
  WORD year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  bool failed = false;
};

// The text fields of the status page's preamplifier and environment block, in the page's order.
struct StatusTexts {
  enum Field { kHumidity, kTemperature2, kTemperature1, kModel, kSerial, kSpare, kFirmware, kHeater, kFamily, kError };
  CString text[10];
};

// The run state that status word 2 describes: running (0x1), paused (0x200), run pending (0x4),
// stopped (none of 0x205), data reset (stopped and bit 28), nothing left to store (reset, or
// stopped and bit 29: the instrument stored the measurement).
struct RunFlags {
  bool running = false, paused = false, pending = false, stopped = true, reset = false, nothingToStore = false;
};
RunFlags RunFlagsOf(DWORD statusWord2);

class CCommMngr {
 public:
  virtual ~CCommMngr() = default;

  virtual BOOL Connect(const CString&) { return 0; }
  virtual BOOL IsConnected() { return m_bConnected; }
  virtual BOOL Run() { return 0; }
  virtual BOOL IsRunning(DWORD*) { return 0; }
  virtual BOOL ResetAndRun() { return 0; }
  virtual BOOL ResetData(BOOL, BOOL, BYTE) { return 0; }
  virtual BOOL GetCurrentLevel(float*) { return 0; }
  virtual BOOL GetLevelChannel5(float*) { return 0; }
  virtual BOOL GetLevelChannel3(float*) { return 0; }
  virtual BOOL GetLevelChannel4(float*) { return 0; }
  virtual BOOL GetLevelChannel2(float*) { return 0; }
  virtual BOOL GetModelName(CString*) { return 0; }
  virtual BOOL GetSerialNumber(CString*) { return 0; }
  virtual BOOL GetFirmwareVersion(CString*) { return 0; }
  virtual BOOL GetStatusWords(DWORD*, DWORD*, DWORD*) { return 0; }
  virtual BOOL GetPowerVoltages(CString*, CString*, CString*) { return 0; }
  virtual BOOL GetFileList(std::vector<CString>* names, DWORD*, long) {
    if (names) names->clear();
    return 0;
  }
  void SetConnectionType(enumConnectMode m) { m_ConnectionType = m; }
  enumConnectMode GetConnectionType() const { return m_ConnectionType; }
  virtual BOOL WakeInstrument() { return 1; }
  virtual BOOL GetMemoryStatus(DWORD*, DWORD*) { return 0; }
  virtual BOOL GetCalibrationInfoBlock(BYTE*) { return 0; }
  virtual BOOL GetCalibrationHistoryBlock(BYTE*) { return 0; }
  virtual BOOL GetCalCheckHistoryBlock(BYTE*) { return 0; }
  virtual BOOL SetRmsWeighting(WORD, BOOL) { return 0; }
  virtual BOOL SetPeakWeighting(WORD) { return 0; }
  virtual BOOL SetDetector(WORD, BOOL) { return 0; }
  virtual BOOL SetInstrumentTime(WORD, WORD, WORD, WORD, WORD, WORD) { return 0; }
  virtual BOOL SetDoseThreshold(int, float) { return 0; }
  virtual BOOL SetDoseExchangeRate(int, int) { return 0; }
  virtual BOOL SetDoseCriterionLevel(int, float) { return 0; }
  virtual BOOL SetDoseCriterionDuration(int, float) { return 0; }
  virtual BOOL GetInstrumentTime(WORD*, WORD*, WORD*, WORD*, WORD*, WORD*) { return 0; }

  float m_fFirmwareVersion = 0.f;
  uint32_t m_nInstrumentFamily = 0;
  std::atomic<BOOL> m_bConnected{0};
  enumConnectMode m_ConnectionType = CONNECT_NONE;
};

// How long a request may take before its worker is left behind. The defaults follow the
// links' own reply time-outs with a margin; tests shorten them.
struct CommDeadlines {
  std::chrono::milliseconds serialLink{30'000};   // serial, modem, TAPI and USB links
  std::chrono::milliseconds networkLink{60'000};  // network and wireless links
  std::chrono::milliseconds margin{30'000};
  std::chrono::milliseconds open{360'000};        // the open with its 300-s readiness wait
  std::chrono::milliseconds downloadStart{1'800'000 + 30'000};  // until the first progress
};

// More files than any instrument holds: a count past it is a broken answer, not a list.
constexpr DWORD kMaxInstrumentFiles = 65535;

class CNorvCommMngr : public CCommMngr {
 public:
  // Creates the server's object for the interface; `create` replaces the registry lookup
  // (tests hand in servers that fail in ways the real one cannot).
  using Creator = std::function<HRESULT(void** ppv)>;
  explicit CNorvCommMngr(comm::FrameSeam* frame, Creator create = {});
  ~CNorvCommMngr() override;
  CNorvCommMngr(const CNorvCommMngr&) = delete;
  CNorvCommMngr& operator=(const CNorvCommMngr&) = delete;

  // ---- the request machinery ----
  BOOL Request(comm::CommRequestKind kind, long code, long index, VARIANT* value);
  BOOL DownloadFiles(const CString& outFile, VARIANT* indices, VARIANT* sizes, int nIndex, DWORD mask);
  // The server's interface for the few callers that talk to it directly (null when none).
  // Each direct call must run inside a DirectCall, which holds the request lock for it.
  norv::Inorvcomm* Interface() const { return m_pComm; }
  // Runs `call` under the request lock; FALSE with kCommBusy when re-entered from a pending
  // request on this thread or when the lock is not had within the deadline.
  BOOL DirectCall(const std::function<HRESULT(norv::Inorvcomm*)>& call);
  // True on the thread that holds the request lock: a request (or a direct call) waits further
  // up its stack, and what runs now was pumped by its window. The facade must outlive it.
  static bool RequestWaitsOnThisThread();
  // The server's text for its last error (`GetLastErrorText`), e.g. why a connect failed;
  // empty when the server has none. A text that would name the instrument before its identity
  // was read names the product chosen for the connect instead (or "instrument").
  CString LastErrorText();
  void SetConnectProduct(const CString& productName) { m_strConnectProduct = productName; }

  // The window that answers "cancelled?" (and pumps the UI) while a request waits; null for
  // none. A handle is asked with WM_QUERY_CANCEL.
  void SetWaitWindow(platform::WaitWindow* wnd) { m_pWaitWnd = wnd; }
  void SetWaitWindow(HWND wnd);
  platform::WaitWindow* GetWaitWindow() const { return m_pWaitWnd; }
  BOOL Cancelled() const { return m_bCancel; }
  HRESULT LastResult() const { return m_hrLast; }
  // After a failed download: why its file on this computer could not be written, in the
  // system's words; empty when the failure was not the file's (the link's, the instrument's).
  const CString& LastFileFailure() const { return m_strFileFailure; }
  // True once this facade found its link lost since the last connect (the Instrument Manager
  // was then told to close).
  bool LinkLostNoted() const { return m_bLinkLostNoted; }
  // For a caller that found the instrument gone by itself: the link counts as lost, as when a
  // request finds it so (the Instrument Manager closes and the frame says why).
  void NoteLinkLost() { LinkLost(true, false); }
  bool Downloading() const { return m_bDownloading; }
  // Set when a download worker starts, cleared at connect.
  bool TransferStarted() const { return m_bTransferStarted; }
  const CString& ModelName() const { return m_strModel; }
  // The main frame as the facade knows it (its session log), null when none.
  comm::FrameSeam* Frame() const { return m_frame; }

  // ---- connection ----
  BOOL Connect(const CString& connectionString) override;
  BOOL IsConnected() override { return m_bConnected; }
  BOOL WaitUntilReady(int seconds);
  int AfterConnect(HRESULT* hr);
  BOOL Disconnect(BOOL clearRemoteFlag);
  void SetRemoteFlag(BYTE on);

  CommDeadlines deadlines;
  // Waits (bounded) for workers left behind past their deadline; true when none is left.
  static bool WaitForAbandonedWorkers(std::chrono::milliseconds limit);
  // Replaces how workers are started (tests make it fail).
  void SetWorkerStarter(comm::WorkerStarter s) { m_startWorker = std::move(s); }
  // Replaces the one-second sleeps of the readiness wait (tests count them instead).
  std::function<void(int ms)> sleep;

  // ---- typed operations ----
  BOOL SetControlInt(long value, long code, long index);
  BOOL SetControlFloat(float value, long code, long index);
  BOOL SetControlString(const CString& value, long code, long index);
  BOOL GetControlString(CString* out, long code, long index);
  BOOL GetControlFloat(float* out, long code, long index);
  BOOL GetControlInt(DWORD* out, long code, long index);

  BOOL Run() override;
  BOOL Stop(BOOL wait);
  BOOL ResetAndRun() override;
  BOOL ResetData(BOOL deleteFiles, BOOL prompt, BYTE mode) override;
  BOOL WakeInstrument() override;
  BOOL LatchSettings(BYTE tag);
  BOOL FormatDataFileSystem();
  BOOL DeleteInstrumentFile(const CString& name);
  BOOL RenameInstrumentFile(const CString& oldName, const CString& newName);
  BOOL StoreDataFile(const CString& name);
  BOOL SetSetupFileName(const CString& name);
  BOOL WriteSetupBlock(const BYTE* block);
  BOOL DeleteSetupFile(const CString& name);
  BOOL SetInstrumentTime(WORD day, WORD month, WORD year, WORD hour, WORD minute, WORD second) override;
  BOOL SetInstrumentTimeMs(WORD day, WORD month, WORD year, WORD hour, WORD minute, WORD second, WORD ms,
                           WORD unused);
  BOOL SetInstrumentTimeHiRes(const InstrumentTime& t);

  BOOL GetModelName(CString* out) override;
  BOOL GetSerialNumber(CString* out) override;
  BOOL GetFirmwareVersion(CString* out) override;
  BOOL GetNetworkModuleVersion(CString* out);
  BOOL GetOptionMask(DWORD* mask, BOOL applyUserMask);
  BOOL GetPowerVoltages(CString* a, CString* b, CString* c) override;
  BOOL GetMemoryStatus(DWORD* a, DWORD* b) override;
  // FALSE also for a count above kMaxInstrumentFiles: such an answer is damaged, and nothing
  // may size a list by it.
  BOOL GetFileCount(DWORD* count, int source);
  BOOL GetInstrumentStatus(DWORD block[16], BOOL unused = FALSE);
  BOOL GetStatusWords(DWORD* w0, DWORD* w1, DWORD* w2) override;
  BOOL GetExtendedStatus(DWORD block[16]);
  BOOL GetInstrumentInfoBlock(BYTE block[620]);
  BOOL GetCalCheckResult(float* level, DWORD* state, VARIANT* work);
  BOOL GetMiscTimeHistoryFlags(DWORD* out);
  BOOL CheckLink();
  BOOL QueryFileName(const CString& name, DWORD* result);

  BOOL GetCurrentLevel(float* out) override;
  BOOL GetLevelChannel5(float* out) override;
  BOOL GetLevelChannel3(float* out) override;
  BOOL GetLevelChannel4(float* out) override;
  BOOL GetLevelChannel2(float* out) override;

  BOOL GetCalibrationInfoBlock(BYTE* out) override;
  BOOL GetCalibrationHistoryBlock(BYTE* out) override;
  BOOL GetCalCheckHistoryBlock(BYTE* out) override;
  BOOL StartAudioStream();
  // The valid byte count of the block (at most 102,400 and even), or -1, -2, -3.
  int ReadAudioStreamBlock(BYTE* buf);
  BOOL StopAudioStream();
  BOOL GetFileList(std::vector<CString>* names, DWORD* sizes, long group) override;
  BOOL GetFileInfoList(CObArray* infos, int count, long group);
  BOOL GetFileInfoListEx(CObArray* infos, int count, long group);
  BOOL ReadFileData(int size, BYTE* buf, long group);

  BOOL GetSettingsBlock(BYTE* block);
  BOOL SetSettingsBlock(const BYTE* block);
  BOOL GetPreferencesBlock(BYTE* block);
  BOOL SetPreferencesBlock(const BYTE* block);
  BOOL SetRmsWeighting(WORD w, BOOL resetFirst) override;
  BOOL GetRmsWeighting(WORD* w);
  BOOL SetPeakWeighting(WORD w) override;
  BOOL GetPeakWeighting(WORD* w);
  BOOL SetDetector(WORD d, BOOL resetFirst) override;
  BOOL GetDetector(WORD* d);
  BOOL SetIntegration(int value);
  BOOL SetDoseThreshold(int dose, float dB) override;
  BOOL SetDoseExchangeRate(int dose, int rate) override;
  BOOL SetDoseCriterionLevel(int dose, float dB) override;
  BOOL SetDoseCriterionDuration(int dose, float hours) override;
  BOOL GetDoseThreshold(int dose, float* out);
  BOOL GetDoseExchangeRate(int dose, BYTE* out);
  BOOL GetDoseCriterionLevel(int dose, float* out);
  BOOL GetDoseCriterionDuration(int dose, float* out);
  BOOL SetDoseName(int dose, const CString& name);
  BOOL GetDoseName(int dose, CString* out);
  BOOL GetDoseThreshEnable(int dose, DWORD* out);
  BOOL GetMarkerEnable(int marker, DWORD* out);
  BOOL GetDayTime(DWORD* hhmm);
  BOOL GetEveningTime(DWORD* hhmm);
  BOOL GetNightTime(DWORD* hhmm);
  BOOL SetLnPercentages(const float values[6]);
  BOOL GetLnPercentages(float values[6]);
  BOOL SetExceedanceTriggerLevel(int index, float dB);
  BOOL SetObaRange(int value);
  BOOL SetMicrophoneSensitivity(float dB, int unused, BOOL resetFirst, BOOL modelTest);
  BOOL GetSensitivity(float* out, BOOL asDb);
  BOOL SetCalibratorLevel(float dB, int n);
  BOOL SetCalibratorFrequency(float hz, int n);
  BOOL SetCalibratorName(const CString& name, int n);
  BOOL SetDefaultName(const CString& name);
  BOOL SetOverallTitle(const CString& title);
  BOOL SetMeasurementControl(int value);
  BOOL SetMeasurementTime(DWORD value);
  BOOL SetStableTime(DWORD value);
  BOOL SetDeltaDb(float value);
  BOOL GetMeasurementTime(DWORD* out);
  BOOL GetMeasCounts(DWORD* out);
  // The timer dates as UTC times: the instrument's clock value is the computer's local time
  // of that date (now when the read fails).
  BOOL GetStartDate(int64_t* out);
  BOOL GetEndDate(int64_t* out);
  BOOL SetLockCombination(int value);
  BOOL SetLockMode(int value);
  BOOL SetCalWhileLocked(int value);
  BOOL GetCalWhileLocked(DWORD* out);
  BOOL GetResetPrompt(DWORD* out);
  BOOL GetAutoSyncDateTime(DWORD* out);
  BOOL GetTactEnable(DWORD* out);
  BOOL SetUsbHostPort(int value);
  BOOL SetTimeZone(int hours, int minutes);
  BOOL SetDisplayOption(int n, int value);
  BOOL SetSmsOutType(int n, int type);
  BOOL SetSmsOutNumber(int n, const CString& number);
  BOOL SetInstrumentMode(int mode);
  BOOL SetRs232Mode(int value);
  BOOL SetWeatherOption(int value);
  BOOL GetReferenceSpectrum(int32_t code, float* values);
  BOOL SetReferenceSpectrum(int32_t code, const float* values);
  BOOL SetProgressWindow(HWND wnd);
  BOOL GetInstrumentTime(WORD* day, WORD* month, WORD* year, WORD* hour, WORD* minute, WORD* second) override;
  BOOL GetInstrumentTimeEx(InstrumentTime* t);
  BOOL GetInstrumentTimeHiRes(InstrumentTime* t);

  BOOL GetLanguageNames(std::vector<CString>* names);
  static CString PreampNameFromStatus(const CString& model, DWORD statusWord1);
  BOOL GetPreampName(CString* out);
  void RefreshRunState();
  BOOL WaitUntilRunning(int seconds);
  BOOL IsRunning(DWORD* runKind) override;
  BOOL GetStatusText(StatusTexts* record);

  // Run-state flags that RefreshRunState derives from status word 2.
  bool m_bRunning = false, m_bPaused = false, m_bBit2 = false, m_bStopped = true, m_bResetState = false,
       m_bUnsavedData = false;
  BOOL m_bDataReset = FALSE;
  DWORD m_Status[16] = {};
  // A firmware gate: the connected model with this facade's firmware version at least v.
  bool FirmwareAtLeast(float v) const;

 private:
  struct Job;
  class NotifyRelay;
  enum class Mode { kRequest, kDownload };
  BOOL Execute(const std::shared_ptr<Job>& job, Mode mode);
  // The process's request lock for one request.
  struct LockHolder {
    LockHolder(CNorvCommMngr* m, std::chrono::steady_clock::time_point until);
    ~LockHolder();
    bool locked = false;  // the lock is ours
    bool held = false;    // ours, and the server may be called
  };
  std::chrono::milliseconds LinkDeadline() const;
  void LinkLost(bool closeLiveStream, bool dropDirectly);
  bool PollCancel();
  void Sleep(int ms);
  BOOL StopFirst();
  BOOL ResetFirst();
  BOOL MakeInt(comm::CommRequestKind kind, long code, long index, VARTYPE vt, int32_t* inOut);
  BOOL ReadArray(comm::CommRequestKind kind, long code, long index, VARTYPE vt, uint32_t count, void* out,
                 size_t bytes);
  BOOL WriteArray(comm::CommRequestKind kind, long code, long index, VARTYPE vt, uint32_t count, const void* in,
                  size_t bytes);
  BOOL ReadLevel(long channel, float* out, bool zeroWhenEmpty);
  BOOL ReadClockControl(long code, int64_t* out);
  BOOL ReadSeconds(long code, DWORD* hhmm);

  comm::FrameSeam* m_frame;
  norv::Inorvcomm* m_pComm = nullptr;
  std::shared_ptr<NotifyRelay> m_relay;
  platform::WaitWindow* m_pWaitWnd = nullptr;
  std::unique_ptr<platform::HandleWaitWindow> m_handleWait;
  // Asks the wait window (on the thread that owns it only): true when the user cancelled.
  bool WaitWindowCancelled();
  std::atomic<BOOL> m_bCancel{0};
  std::atomic<HRESULT> m_hrLast{0};
  std::atomic<bool> m_bDownloading{false};
  std::atomic<bool> m_bTransferStarted{false};
  // Set also by a request on the live stream's receive thread.
  std::atomic<bool> m_bLinkLostNoted{false};
  CString m_strModel;
  CString m_strConnectProduct;
  CString m_strFileFailure;
  std::thread::id m_uiThread;
  comm::WorkerStarter m_startWorker;
  int64_t m_lastRefreshMs = INT64_MIN;
};

// The one facade while a connection exists, and the values it shares with the program.
extern CNorvCommMngr* g_pCommMngr;
extern DWORD g_InstrumentStatus[16];
extern CString g_strInstrumentModel;
