#include "commserver/link/internet_comm.h"

#include "commserver/link/internet_reply.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "platform/locale.h"
#include "platform/registry.h"
#include "platform/uihook.h"

namespace norv {

void AppendI32(std::vector<uint8_t>& frame, int32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);  // the module is little-endian, like the host
  frame.insert(frame.end(), b, b + 4);
}

int32_t ReadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

namespace {

std::vector<uint8_t> Frame(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> f;
  for (int32_t w : words) AppendI32(f, w);
  return f;
}

// The user's choice for modules with an old TLS stack (see README): profile section
// "Network", entry "LegacyTls" (1 = accept TLS 1.0 and weak keys).
TlsPolicy ProfileTlsPolicy() {
  TlsPolicy p;
  p.legacy = platform::Profile::GetInt("Network", "LegacyTls", 0) != 0;
  return p;
}

}  // namespace

CInternetComm::CInternetComm(uint32_t address, int port, const CString& password, int timeoutClass)
    : m_nAddress(address), m_nPort(port), m_nTimeoutClass(timeoutClass), m_strPassword(password) {
  switch (timeoutClass) {
    case 0: m_nDefaultReceiveTimeout = 10'000, m_nTries = 1; break;
    case 1: m_nDefaultReceiveTimeout = 30'000, m_nTries = 2; break;
    default: m_nDefaultReceiveTimeout = 60'000, m_nTries = 5; break;
  }
  // The class's time-out holds from the first receive: a silent module costs what the class
  // promises (one try of 10 s for class 0), not a minute per try before the first transfer.
  m_nReceiveTimeout = m_nDefaultReceiveTimeout;
  for (int i = 0; i < 4; ++i) m_octets[i] = static_cast<uint8_t>(address >> (24 - 8 * i));
  m_tlsPolicy = ProfileTlsPolicy();
}

CInternetComm::~CInternetComm() {
  CloseSocket();
  // Only this object's context goes; the library itself stays initialised for the next link.
  if (m_pTlsContext) SSL_CTX_free(m_pTlsContext);
}

void CInternetComm::Pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void CInternetComm::CloseSocket() {
  m_chan.Close();
  m_bSocketConnected = false;
  m_bTlsActive = false;
}

// ---------------------------------------------------------------- low-level frames

NetChannel::Io CInternetComm::ChannelSource::Receive(uint8_t* data, size_t n, int64_t deadlineMs) {
  auto io = link_.m_chan.ReceiveUntil(data, n, deadlineMs);
  link_.m_bReceiveTimedOut = io == NetChannel::Io::kTimeout;
  if (io == NetChannel::Io::kTimeout) link_.PostLogMessage(u"receive timed out");
  return io;
}

int64_t CInternetComm::ChannelSource::Deadline() { return NetChannel::NowMs() + link_.m_nReceiveTimeout; }

int CInternetComm::ReceiveExact(void* buffer, int count, int offset) {
  if (count <= 0) return count;
  ChannelSource in(*this);
  auto io = in.Receive(static_cast<uint8_t*>(buffer) + offset, static_cast<size_t>(count), in.Deadline());
  if (io == NetChannel::Io::kOk) return count;
  return io == NetChannel::Io::kTimeout ? 0 : kErrReceive;
}

int CInternetComm::ReceiveInt32(int32_t* value) {
  ChannelSource in(*this);
  return ReadReplyWord(in, value) ? 4 : kErrReceive;
}

int CInternetComm::ChunkSize() { return FirmwareNumber() >= 2.2099f ? 25'600 : 4'096; }

float CInternetComm::FirmwareNumber() { return FirmwareNumberOf(m_strFirmware); }

int CInternetComm::ReceiveReply(std::vector<uint8_t>* body, bool progress) {
  ChannelSource in(*this);
  int32_t refused = 0;
  // With progress each piece has its own time-out and is reported; otherwise the whole body
  // has one.
  const int r = ReadReply(in, body, progress ? ChunkSize() : 256 * 1024, progress,
                          [this](int got) {
                            if (m_hProgressWnd) SendMessage(m_hProgressWnd, m_nProgressMsg, m_wProgressParam, got);
                          },
                          &refused);
  if (r == kErrSize) PostLogMessage(platform::Format("reply length %d refused", refused));
  return r;
}

int CInternetComm::SendFrame(const std::vector<uint8_t>& frame) {
  if (!m_bSocketConnected) return 0;
  int sent = m_chan.Send(frame.data(), frame.size(), m_nReceiveTimeout);
  if (sent < 0 && !m_bInEnsure) {
    // The connection went away under us: reopen once and send the same bytes again.
    CloseSocket();
    if (EnsureConnected(0)) sent = m_chan.Send(frame.data(), frame.size(), m_nReceiveTimeout);
  }
  return sent;
}

template <typename F>
int CInternetComm::Retried(const std::vector<uint8_t>& frame, F answer, bool ensure, bool resendDelivered) {
  int result = kErrConnect;
  for (int attempt = 0; attempt < m_nTries; ++attempt) {
    if (ensure ? !EnsureConnected(0) : !m_bSocketConnected) {
      result = kErrConnect;
      continue;
    }
    if (SendFrame(frame) < static_cast<int>(frame.size())) {
      CloseSocket();
      Pause(m_nRetryPauseMs);
      result = kErrSend;
      continue;
    }
    m_bReceiveTimedOut = false;
    result = answer();
    if (result == kErrReceive) {
      CloseSocket();
      // An answer that is late, not cut off, means the module took the frame and the
      // instrument is still at it: a write sent again would be done twice.
      if (!resendDelivered && m_bReceiveTimedOut) break;
      Pause(m_nRetryPauseMs);
    }
    if (result >= 0) break;
  }
  return result;
}

// ---------------------------------------------------------------- connection

bool CInternetComm::EnsureConnected(int extraAttempts) {
  if (m_bInEnsure) return m_bSocketConnected;  // a frame of the connect sequence itself
  for (int attempt = 0; attempt <= extraAttempts && !m_bSocketConnected; ++attempt) {
    CloseSocket();
    int error = 0;
    if (!m_chan.Open(m_nAddress, m_nPort, m_nReceiveTimeout, &error)) {
      m_nLastConnectError = error;
      PostLogMessage(platform::Format("connect failed: %s", std::strerror(error)));
      Pause(m_nRetryPauseMs);
      continue;
    }
    m_bSocketConnected = true;
    m_bTlsActive = false;
    m_bInEnsure = true;
    CString version;
    GetFirmwareVersion(version);
    if (m_bSocketConnected && FirmwareNumber() >= 2.2049f && !m_strPassword.empty()) {
      if (SendCommand(kCmdStartTls) < 0) {
        CloseSocket();
      } else {
        m_bTlsActive = true;
        if (StartTls() != 0) CloseSocket();
        else SendPasswordLogin(m_strPassword);  // its outcome leaves the connection as it is
      }
    }
    m_bInEnsure = false;
  }
  return m_bSocketConnected;
}

int CInternetComm::StartTls() {
  if (!m_pTlsContext) {
    m_pTlsContext = NewTlsClientContext(m_tlsPolicy);
    if (m_tlsPolicy.legacy) {
      // Never silently: the weaker settings are the user's explicit choice and are said so.
      std::fprintf(stderr, "Network link: TLS 1.0 and weak keys allowed for an older instrument "
                           "(LegacyTls setting)\n");
      PostLogMessage(u"TLS legacy policy in use");
    }
  }
  if (m_pTlsContext && m_chan.StartTls(m_pTlsContext, m_nReceiveTimeout)) {
    m_strTlsError.clear();
    return 0;
  }
  m_strTlsError = m_pTlsContext ? m_chan.lastTlsError() : TakeTlsErrors();
  std::fputs("Failed to do SSL handshake!\n", stdout);
  std::fflush(stdout);
  PostLogMessage(platform::FromUtf8("TLS handshake failed: " + m_strTlsError));
  return kTlsFailed;
}

int CInternetComm::SendPasswordLogin(const CString& password) {
  if (password.empty()) return 0;
  if (password.size() > kMaxPasswordLength) {
    // The frame has no room for it; building it anyway would write past its end.
    platform::ShowMessage(u"The password is too long: at most 63 characters.", u"Network link",
                          platform::MB_OK | platform::MB_ICONERROR);
    return kErrSize;
  }
  const int len = static_cast<int>(password.size());
  std::minstd_rand rng(static_cast<uint32_t>(
      std::chrono::system_clock::now().time_since_epoch().count() ^ reinterpret_cast<uintptr_t>(this)));
  auto random = [&] { return static_cast<int>(rng() & 0x7FFF); };
  const int L = 90 + random() % 162;
  std::vector<uint8_t> f(static_cast<size_t>(L));
  for (auto& b : f) b = static_cast<uint8_t>((random() & 0xFF) % 254 + 1);
  const int k = random() % (L - 26 - len);
  const int offset = (k + 18) % 256;
  for (int i = 0; i < len; ++i) f[8 + offset + i] = static_cast<uint8_t>(password[i] & 0xFF);
  // A shorter answer replaces only its own bytes; the rest keep their random fill.
  uint8_t value[4];
  std::memcpy(value, &f[12], 4);
  if (QueryLoginValue(value) >= 0) std::memcpy(&f[12], value, 4);
  else std::memcpy(&f[12], &L, 4);
  f[16] = static_cast<uint8_t>(offset);
  f[17] = static_cast<uint8_t>(len);
  for (int i = 9; i < L; ++i) f[i] ^= f[i - 1];
  int32_t code = kCmdLogin;
  std::memcpy(&f[0], &code, 4);
  std::memcpy(&f[4], &L, 4);
  if (!m_bSocketConnected) return kErrConnect;
  int answer = Retried(
      f, [&] {
        int32_t v;
        return ReceiveInt32(&v) == 4 ? v : kErrReceive;
      },
      false);
  if (answer == 0) return 0;
  CString version;
  GetFirmwareVersion(version);
  if (FirmwareNumber() >= 2.2039f) {
    if (answer == kBadPasswordAnswer)
      platform::ShowMessage(u"Bad password.", u"Network link", platform::MB_OK | platform::MB_ICONERROR);
    return answer != 0 ? answer : -1;
  }
  return 0;  // older modules answer the login with anything
}

bool CInternetComm::Connect() {
  int status = SendCommand(kCmdConnect);
  m_bConnected = status >= 0;
  if (m_bConnected) m_nLinkState = kLinkNetwork;
  return m_bConnected;
}

bool CInternetComm::Disconnect() {
  if (m_bConnected && m_chan.IsOpen() && m_chan.lastError() == 0) SendCommand(kCmdDisconnect);
  CloseSocket();
  m_bConnected = false;
  return true;
}

bool CInternetComm::ResetSession() {
  Disconnect();
  Connect();
  return SendCommand(kCmdResetSession) == 0;
}

// ---------------------------------------------------------------- requests

int CInternetComm::SendCommand(int code) {
  return Retried(Frame({code}), [&] {
    int32_t status;
    return ReceiveInt32(&status) == 4 ? status : kErrReceive;
  });
}

int CInternetComm::SendStringCommand(const char* text, int code) {
  if (!text) return kErrNullPointer;
  // A command with a final answer closes the connection behind it (the module may restart):
  // the next text command opens a new one, as the other commands do.
  if (!EnsureConnected(0)) return kErrConnect;
  const int n = static_cast<int>(std::strlen(text));
  std::vector<uint8_t> f = Frame({code, n});
  f.insert(f.end(), text, text + n);
  if (SendFrame(f) < static_cast<int>(f.size())) return kErrSend;
  int32_t v;
  if (ReceiveInt32(&v) != 4) {
    CloseSocket();  // the stream is out of step; the next operation reconnects
    return kErrReceive;
  }
  return v;
}

int CInternetComm::Write(const void* buf, int len, int*, int*) {
  if (!buf) return kErrNullPointer;
  if (len <= 0) return kErrSize;
  // A read that found the stream out of step closed the connection: a new request starts on a
  // new one, as every other request does.
  if (!EnsureConnected(0)) return kErrConnect;
  std::vector<uint8_t> f = Frame({kCmdWrite, len});
  const auto* p = static_cast<const uint8_t*>(buf);
  f.insert(f.end(), p, p + len);
  if (SendFrame(f) < static_cast<int>(f.size())) return kErrSend;
  int32_t v;
  if (ReceiveInt32(&v) != 4) {
    CloseSocket();
    return kErrReceive;
  }
  return v;
}

int CInternetComm::Read(void* buf, int len, int* got, int) {
  if (got) *got = 0;
  if (!buf) return kErrNullPointer;
  if (len <= 0) return kErrSize;
  std::vector<uint8_t> body;
  int r = kErrSend;
  if (SendFrame(Frame({kCmdRead, len})) == 8) {
    r = ReceiveReply(&body, false);
    if (r == kErrReceive || r == kErrSize) CloseSocket();
  }
  if (r < 0) {
    if (len >= 4) std::memcpy(buf, &r, 4);
    return r;
  }
  int n = std::min(len, static_cast<int>(body.size()));
  std::memcpy(buf, body.data(), static_cast<size_t>(n));
  if (got) *got = n;
  return n;
}

int CInternetComm::ExchangeBody(int code, const void* request, int length,
                                std::vector<uint8_t>* body, bool progress, bool resendDelivered) {
  if (length < 0 || (length > 0 && !request)) return kErrNullPointer;
  std::vector<uint8_t> f = Frame({code, length});
  const auto* p = static_cast<const uint8_t*>(request);
  if (length > 0) f.insert(f.end(), p, p + length);
  return Retried(f, [&] { return ReceiveReply(body, progress); }, true, resendDelivered);
}

int CInternetComm::Exchange(const void* request, int length, void* reply, int maximum) {
  if (maximum > 0 && !reply) return kErrNullPointer;
  std::vector<uint8_t> body;
  int r = ExchangeBody(kCmdExchange, request, length, &body, true);
  if (r < 0) {
    // Start the next request on a fresh connection.
    CloseSocket();
    EnsureConnected(0);
    return r;
  }
  int n = std::clamp(static_cast<int>(body.size()), 0, std::max(maximum, 0));
  if (n > 0) std::memcpy(reply, body.data(), static_cast<size_t>(n));
  return n;
}

int CInternetComm::ExchangeEx(const void* request, int length, void* reply, int maximum,
                              bool wholeBody) {
  if (maximum > 0 && !reply) return kErrNullPointer;
  std::vector<uint8_t> body;
  int r = ExchangeBody(kCmdExchange, request, length, &body, true);
  if (r < 0) return r;
  size_t from = wholeBody ? 0 : 4;
  size_t avail = body.size() > from ? body.size() - from : 0;
  int n = static_cast<int>(std::min<size_t>(avail, static_cast<size_t>(std::max(maximum, 0))));
  if (n > 0) std::memcpy(reply, body.data() + from, static_cast<size_t>(n));
  return n;
}

int CInternetComm::ExchangeStatus(const void* request, int length) {
  std::vector<uint8_t> body;
  // Operations and control writes travel here: one the instrument answers late is not sent again.
  int r = ExchangeBody(kCmdExchangeStatus, request, length, &body, false, false);
  if (r < 0) return r;
  if (body.size() < 4) return kErrShortBuffer;
  return ReadI32(body.data());
}

int CInternetComm::GetFirmwareVersion(CString& version) {
  if (!m_strFirmware.empty()) {
    version = m_strFirmware;
    return 4;
  }
  std::vector<uint8_t> body;
  int r = Retried(Frame({kCmdFirmware}), [&] { return ReceiveReply(&body, false); });
  if (r < 0) return r;
  m_strFirmware = FirmwareText(body);
  version = m_strFirmware;
  return r;
}

int CInternetComm::QueryShort(int16_t word, uint8_t byte, void* destination4) {
  if (!destination4) return kErrNullPointer;
  std::vector<uint8_t> f = Frame({kCmdQueryShort, 3});
  uint8_t w[2];
  std::memcpy(w, &word, 2);
  f.insert(f.end(), {w[0], w[1], byte});
  std::vector<uint8_t> body;
  int r = Retried(f, [&] { return ReceiveReply(&body, false); });
  if (r < 0) return r;
  int n = static_cast<int>(std::min<size_t>(body.size(), 4));
  std::memcpy(destination4, body.data(), static_cast<size_t>(n));
  return n;
}

int CInternetComm::QueryLoginValue(void* destination4) {
  if (!destination4) return kErrNullPointer;
  std::vector<uint8_t> body;
  int r = Retried(Frame({kCmdQueryLogin, 0}), [&] { return ReceiveReply(&body, false); });
  if (r < 0) return r;
  int n = static_cast<int>(std::min<size_t>(body.size(), 4));
  std::memcpy(destination4, body.data(), static_cast<size_t>(n));
  return n;
}

// ---------------------------------------------------------------- error texts

CString CInternetComm::GetErrorText(int code) {
  static const char16_t* const kTexts[] = {
      u"A null pointer was expected but a non null pointer was supplied",
      u"A non null pointer was expected but a null pointer was supplied",
      u"The receiving buffer didn't have enough bytes to complete the requested read",
      u"The request for a memory allocation returned NULL",
      u"Could not send the request to the remote IP address",
      u"Cound not receive a response from the remote IP address",
      u"Failed to connect to the remote IP address",
      u"The requested buffer size was less than 0",
      u"The ROM file failed CRC check",
      u"Unable to retrieve file status",
      u"The operation timed out before completion",
      u"Failed to create thread for requested operation",
      u"Invalid file name or path",
  };
  const uint32_t u = static_cast<uint32_t>(code);
  if (u & 0x20000000u) {
    uint32_t low = u & 0xFFFFFFF;
    if ((u & 0xF0000000u) == 0xA0000000u && low >= 1 && low <= 13) return kTexts[low - 1];
    return u"Unknown error code was returned.";
  }
  int sys = code == 0 ? m_chan.lastError() : static_cast<int>(u & 0x7FFFFFFFu);
  return platform::FromUtf8(std::strerror(sys));
}

}  // namespace norv
