// The network link: a TCP client to an instrument's network module (connection type "IPSBC").
// Every request is one frame that starts with an int32 command code; the module answers with
// an int32 status and, for most commands, an int32 length and a body. From module firmware
// 2.2049 on, a link with a password switches to TLS right after connecting and logs in with a
// scrambled password frame. Files move in fixed chunks (internet_transfer.cpp).
//
// Every receive waits on the calling thread with a deadline (the link's receive time-out), so
// a silent module ends a call with the same result a killed receive thread used to give,
// without leaving a thread or a TLS session behind in an unknown state.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "commserver/link/base_comm.h"
#include "commserver/link/net_channel.h"

namespace norv {

// Where the bytes of the module's answers come from (internet_reply.h decodes them): the
// link's socket, or memory.
class ReplySource {
 public:
  virtual ~ReplySource() = default;
  // Exactly n bytes into data before the deadline (a NetChannel::NowMs() time).
  virtual NetChannel::Io Receive(uint8_t* data, size_t n, int64_t deadlineMs) = 0;
  // The deadline of a receive that starts now.
  virtual int64_t Deadline() = 0;
};

class CInternetComm : public CBaseComm {
 public:
  // Link error codes (GetErrorText has a text for each).
  static constexpr int kErrNullExpected = static_cast<int>(0xA0000001);
  static constexpr int kErrNullPointer = static_cast<int>(0xA0000002);
  static constexpr int kErrShortBuffer = static_cast<int>(0xA0000003);
  static constexpr int kErrNoMemory = static_cast<int>(0xA0000004);
  static constexpr int kErrSend = static_cast<int>(0xA0000005);
  static constexpr int kErrReceive = static_cast<int>(0xA0000006);
  static constexpr int kErrConnect = static_cast<int>(0xA0000007);
  static constexpr int kErrSize = static_cast<int>(0xA0000008);
  static constexpr int kErrRomCrc = static_cast<int>(0xA0000009);
  static constexpr int kErrFileStatus = static_cast<int>(0xA000000A);
  static constexpr int kErrTimeout = static_cast<int>(0xA000000B);
  static constexpr int kErrThread = static_cast<int>(0xA000000C);
  static constexpr int kErrFileName = static_cast<int>(0xA000000D);
  static constexpr int kErrDaemonAck = static_cast<int>(0xA000000E);
  static constexpr int kTlsFailed = -30;
  static constexpr int kBadPasswordAnswer = -253;

  // Command codes of the frames.
  enum Command : int32_t {
    kCmdResetSession = 2, kCmdWrite = 4, kCmdRead = 5, kCmdDownload = 9, kCmdUploadRom = 12,
    kCmdString13 = 13, kCmdApplyRom = 14, kCmdBegin = 16, kCmdEnd = 17, kCmdExchange = 18,
    kCmdFirmware = 19, kCmdExchangeStatus = 20, kCmdConnect = 22, kCmdDisconnect = 23,
    kCmdQueryShort = 27, kCmdUploadDaemon = 30, kCmdDaemon = 31, kCmdString32 = 32,
    kCmdLogin = 35, kCmdQueryLogin = 36, kCmdStartTls = 37,
  };

  // Replies longer than this are refused before anything is allocated for them: no answer of
  // the command protocol comes near it, and a length word this large is a broken stream.
  static constexpr int kMaxReplyBody = 64 << 20;
  // Likewise for the total length of a downloaded file.
  static constexpr int kMaxDownload = 1 << 30;
  // The scrambled login frame has room for passwords of at most 63 characters.
  static constexpr size_t kMaxPasswordLength = 63;
  static constexpr int kUploadProgressMsg = 0x403;  // WM_USER+3
  static constexpr int kApplyProgressMsg = 0x404;   // WM_USER+4
  static constexpr int kPumpMsg = 0x1992;           // let a progress window repaint
  static constexpr uint16_t kApplyDone = 0xFF02;

  // Address with the first octet in the most significant byte; time-out class 0 (10 s, one
  // try), 1 (30 s, two tries), other (60 s, five tries). The TLS policy comes from the
  // program's profile (see README).
  CInternetComm(uint32_t address, int port, const CString& password, int timeoutClass);
  ~CInternetComm() override;
  CInternetComm(const CInternetComm&) = delete;
  CInternetComm& operator=(const CInternetComm&) = delete;

  bool Connect() override;
  bool Disconnect() override;
  bool IsConnected() override { return m_bConnected && m_bSocketConnected; }
  int Write(const void* buf, int len, int* transferred, int* error) override;
  int Read(void* buf, int len, int* got, int timeoutMs) override;
  void PurgeInput() override {}
  int BeginTransaction() override { return SendCommand(kCmdBegin); }
  int EndTransaction() override { return SendCommand(kCmdEnd); }
  CString GetErrorText(int code) override;

  // ---- operations the command exchange calls directly ----
  int SendCommand(int code);
  int SendStringCommand(const char* text, int code);
  int Exchange(const void* request, int length, void* reply, int maximum);
  int ExchangeEx(const void* request, int length, void* reply, int maximum, bool wholeBody);
  int ExchangeStatus(const void* request, int length);
  int GetFirmwareVersion(CString& version);
  int QueryShort(int16_t word, uint8_t byte, void* destination4);
  int QueryLoginValue(void* destination4);
  bool ResetSession();

  // ---- file transfers (internet_transfer.cpp) ----
  // Where the bytes of a download go, one received piece at a time: the link itself never
  // holds more than one chunk of a download.
  class DownloadSink {
   public:
    virtual ~DownloadSink() = default;
    // The length the module announced; false refuses it before any byte of the body is read.
    virtual bool Accept(int total) = 0;
    // A pass begins at pos (0, or the last whole chunk of a broken pass): what the sink holds
    // beyond pos is dropped. false stops the download.
    virtual bool Restart(int pos) = 0;
    // The n bytes at pos; false stops the download (the bytes could not be kept).
    virtual bool Put(int pos, const uint8_t* data, int n) = 0;
  };
  // Downloads into the sink from start offset 0. Progress: `message` with wParam and lParam =
  // bytes so far to the progress window; an answer of 0 stops the download (kErrReceive,
  // cancelled() set). A length the sink refuses gives kErrSize. Returns the total length or a
  // negative error.
  int DownloadFile(int firstValue, int secondValue, DownloadSink& sink, int* sizeOut, HWND progress,
                   uint32_t message, uintptr_t wParam, int flag);
  // The same into *buffer (which must be empty for start offset 0; a later start continues
  // it); on failure the buffer is freed.
  int DownloadFile(int firstValue, int secondValue, std::vector<uint8_t>* buffer, int* sizeOut,
                   int startOffset, HWND progress, uint32_t message, uintptr_t wParam, int flag,
                   int pass = 0);
  int UploadRomFile(const std::string& path, HWND progress);
  int ApplyRomFile(const char* name, HWND progress);
  int UploadDaemonFile(const std::string& path, HWND progress);
  int SendDaemonCommand(const char* text);
  // The check value of a daemon file (see internet_transfer.cpp); false when unreadable.
  static bool RomFileCrc(const std::string& path, uint64_t size, uint32_t* value);

  // ---- connection ----
  bool EnsureConnected(int extraAttempts);
  int StartTls();
  int SendPasswordLogin(const CString& password);

  // Chunk of file transfers: 25,600 bytes from module firmware 2.2099, else 4,096.
  int ChunkSize();
  // The module firmware text read as a number (0 when unknown).
  float FirmwareNumber();

  // ---- settings and state ----
  void SetTlsPolicy(const TlsPolicy& policy) { m_tlsPolicy = policy; }
  const TlsPolicy& tlsPolicy() const { return m_tlsPolicy; }
  // Time-outs in ms (tests shorten them): current and default receive time-out, the pause
  // after a failed attempt (1,000 ms) and the wait for a ROM to be programmed (60,000 ms).
  void SetReceiveTimeout(int ms) { m_nReceiveTimeout = ms; }
  void SetDefaultReceiveTimeout(int ms) { m_nDefaultReceiveTimeout = ms; }
  void SetRetryPause(int ms) { m_nRetryPauseMs = ms; }
  void SetApplyTimeout(int ms) { m_nApplyTimeoutMs = ms; }
  int receiveTimeout() const { return m_nReceiveTimeout; }
  int defaultReceiveTimeout() const { return m_nDefaultReceiveTimeout; }
  int tries() const { return m_nTries; }
  int timeoutClass() const { return m_nTimeoutClass; }
  int lastConnectError() const { return m_nLastConnectError; }
  uint32_t address() const { return m_nAddress; }
  int port() const { return m_nPort; }
  const CString& password() const { return m_strPassword; }
  bool socketConnected() const { return m_bSocketConnected; }
  bool tlsActive() const { return m_bTlsActive; }
  std::string tlsVersion() const { return m_chan.TlsVersion(); }
  const std::string& lastTlsError() const { return m_strTlsError; }

 protected:
  // The socket as the source of answers, with the link's current receive time-out.
  class ChannelSource final : public ReplySource {
   public:
    explicit ChannelSource(CInternetComm& link) : link_(link) {}
    NetChannel::Io Receive(uint8_t* data, size_t n, int64_t deadlineMs) override;
    int64_t Deadline() override;

   private:
    CInternetComm& link_;
  };

  // Receives exactly count bytes at buffer + offset within the receive time-out: count, or
  // kErrReceive when the peer closed, or 0 at the time-out.
  int ReceiveExact(void* buffer, int count, int offset);
  int ReceiveDownload(int firstValue, int secondValue, DownloadSink& sink, int* sizeOut, int startOffset,
                      HWND progress, uint32_t message, uintptr_t wParam, int flag, int pass);
  // Status, length, body. The result is the body length, a negative status, or an error.
  int ReceiveReply(std::vector<uint8_t>* body, bool progress);
  int ReceiveInt32(int32_t* value);
  int SendFrame(const std::vector<uint8_t>& frame);
  void CloseSocket();
  void Pause(int ms);
  // The retry rule around one frame; `answer` reads the reply and returns the result.
  template <typename F>
  int Retried(const std::vector<uint8_t>& frame, F answer, bool ensure = true, bool resendDelivered = true);
  int ExchangeBody(int code, const void* request, int length, std::vector<uint8_t>* body, bool progress,
                   bool resendDelivered = true);
  int UploadFile(const std::string& path, HWND progress, bool daemon);
  int CommandWithFinalAnswer(const std::vector<uint8_t>& frame, HWND progress, bool progressWords);

  // In the order of the link's data.
  NetChannel m_chan;
  HWND m_hProgressWnd = nullptr;
  uint32_t m_nProgressMsg = 0;
  uintptr_t m_wProgressParam = 0;
  int m_nLastConnectError = 0;
  uint32_t m_nAddress;
  int m_nPort;
  int m_nTimeoutClass;
  int m_nReceiveTimeout = 60'000;
  int m_nDefaultReceiveTimeout;
  int m_nTries;
  bool m_bSocketConnected = false;
  bool m_bTlsActive = false;
  uint8_t m_octets[4];
  SSL_CTX* m_pTlsContext = nullptr;
  CString m_strFirmware;
  CString m_strPassword;

  TlsPolicy m_tlsPolicy;
  std::string m_strTlsError;
  int m_nRetryPauseMs = 1000;
  bool m_bReceiveTimedOut = false;  // the last receive ended at its time-out
  int m_nApplyTimeoutMs = 60'000;
  bool m_bInEnsure = false;
};

// Frame building: little-endian int32 words and raw bytes.
void AppendI32(std::vector<uint8_t>& frame, int32_t v);
int32_t ReadI32(const uint8_t* p);

}  // namespace norv
