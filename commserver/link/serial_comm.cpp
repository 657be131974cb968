/*
 * Links the host to the instrument over a COM port, a dialled TAPI device or a TAPI line handed
 * over as a handle. Connect picks the path by connection kind; each path opens a CMySCom, installs
 * the event procedure, dials and checks the carrier if needed, and ends in FinishConnect with the
 * handshake. Reads and writes then go through the framing helpers. The port library calls back
 * through static functions, which find the object in a registry with one place, so a link must be
 * registered before it connects and unregistered before it is destroyed.
 */
#include "commserver/link/serial_comm.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "commserver/link/current_link.h"
#include "commserver/zmodem/protocol.h"
#include "platform/text.h"

namespace norv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnectTimeoutMs = 60000;
constexpr int kResultSize = 80;
constexpr const char* kModemInitCom12 = "ATE0V1M1L1Q0&C1&D2&S1S0=0";

using Registry = CurrentLink<CSerialComm>;

const char* ConnectStateName(int state) {
  switch (state) {
    case 0: return "Idle";
    case 1: return "Init";
    case 2: return "Dial";
    case 3: return "Connecting";
    case 4: return "Connected";
    default: return "Unknown";
  }
}

}  // namespace

// ---- construction and the current-link registry ----

CSerialComm::CSerialComm(intptr_t lineHandle, int password) : m_hCom(lineHandle), m_nPassword(password) {
  m_nConnectionKind = kTapiLineHandle;
  Register();
}

CSerialComm::CSerialComm(const std::string& tapiDevice, int baudRate, int password,
                         const std::string& modemInit, const std::string& dialText)
    : m_strTapiDevice(tapiDevice),
      m_strModemInit(modemInit),
      m_strDialText(dialText),
      m_nBaudRate(baudRate),
      m_nPassword(password) {
  m_nConnectionKind = kTapiDevice;
  Register();
}

CSerialComm::CSerialComm(int comPort, int baudRate, int password, const std::string& modemInit,
                         const std::string& dialText)
    : m_strModemInit(modemInit),
      m_strDialText(dialText),
      m_nComPort(comPort),
      m_nBaudRate(baudRate),
      m_nPassword(password) {
  m_nConnectionKind = kComPort;
  Register();
}

CSerialComm::~CSerialComm() {
  if (m_pCom) {
    // No more events for this object, no transfer calling back into it, then the line is
    // closed.
    m_pCom->ComGetSetEventProc(nullptr);
    // Disconnect aborts a running transfer itself; with the port already closed only the abort is
    // left to do.
    if (m_pCom->ComValid()) Disconnect();
    else zmodem::ProtocolAbort(m_pCom->GetPort(), 5000);
  }
  Unregister();  // waits for callbacks still running on the port library's threads
  m_pCom.reset();
}

void CSerialComm::Register() { m_bRegistered = Registry::Register(this); }

void CSerialComm::Unregister() {
  if (!m_bRegistered) return;
  Registry::Unregister(this);
  m_bRegistered = false;
}

CSerialComm* CSerialComm::CurrentLink() { return Registry::Peek(); }

int CSerialComm::EventProc(int /*port*/, uint32_t events) {
  // While the reference exists the link cannot be destroyed under the call, because Unregister
  // waits for it. With no link registered the event is dropped and 0 returned.
  Registry::Ref ref;
  return ref.get() ? ref.get()->OnPortEvent(events) : 0;
}

int CSerialComm::FileTransferCallback(int port, int action, int data, void* record) {
  Registry::Ref ref;
  return ref.get() ? ref.get()->OnTransferAction(port, action, data, record) : 0;
}

// ---- connect ----

bool CSerialComm::Connect() {
  if (!m_bRegistered) Register();  // the link that held the place may be gone by now
  if (!m_bRegistered) {
    // Events and transfer callbacks reach one serial link only; a second one would take
    // them from the first.
    NoteFailure(u"Another serial link is open.");
    return false;
  }
  switch (m_nConnectionKind) {
    case kComPort: return ConnectComPort();
    case kTapiDevice: return ConnectTapiDevice();
    case kTapiLineHandle: return ConnectTapiLine();
    default: return false;
  }
}

void CSerialComm::ClosePort() {
  if (!m_pCom) return;
  m_pCom->ComGetSetEventProc(nullptr);
  // An event procedure already running still reads m_pCom on the port's monitor thread:
  // closing the port waits for that thread, and only then is the pointer dropped.
  if (m_pCom->ComValid()) m_pCom->ComReset();
  m_pCom.reset();
  m_bConnected = false;
}

// Disconnect aborts transfers and hangs up but keeps m_pCom; ClosePort then frees it, so a caller
// must not touch the port after this.
void CSerialComm::FailConnect() {
  if (!m_bDisconnectStarted) Disconnect();
  // Whatever happened, a failed connect leaves the flag clear and the port closed.
  m_bConnected = false;
  ClosePort();
}

// Expects m_pCom to be opened already. On false the port object is gone, so the connect methods
// return at once without using it.
bool CSerialComm::CommonSetUp() {
  if (!m_pCom || !m_pCom->ComValid()) {
    m_pCom.reset();
    return false;
  }
  InstallEventHandling();
  // A TAPI line keeps the handle it was given; other ports report their own.
  if (m_nConnectionKind != kTapiLineHandle) m_hCom = m_pCom->ComGethCom();
  m_pCom->RS_EnableUserBreak();
  return true;
}

void CSerialComm::InstallEventHandling() {
  m_pCom->ComGetSetEventProc(&CSerialComm::EventProc);
  m_pCom->ComGetSetEventMaskEx(1, m_nEventMask);
}

// True means that the library became idle, not that the modem connected. False means that the user
// stopped the wait or 65 seconds passed (60000 + 5000 ms). Callers ignore the result and go on to
// the carrier check.
bool CSerialComm::WaitForModemConnect(bool withHandle, const char* result) {
  // The connect is over when the port library reports idle; each change is logged with the
  // modem's answer to the dial.
  int last = -1;
  auto deadline = Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs + 5000);
  while (Clock::now() < deadline) {
    int state = m_pCom->RS_ConnectState();
    if (state != last) {
      last = state;
      if (withHandle && state >= 0 && state <= 4)
        PostLogMessage(platform::Format("Connect State: %s - Modem Result: [%s], Handle = [%x]",
                                        ConnectStateName(state), result,
                                        static_cast<unsigned>(m_hCom)));
      else
        PostLogMessage(platform::Format("Connect State: %s - Modem Result: [%s]",
                                        ConnectStateName(state), result));
    }
    if (state == QL_CONNECT_IDLE) return true;
    m_pCom->RS_Global_Yield(m_hNotifyWnd);
    if (!AskToGoOn(m_hNotifyWnd)) return false;
    SleepMs(20);
  }
  return false;
}

bool CSerialComm::ConnectComPort() {
  if (m_pCom) Disconnect();  // a call still up is hung up first
  ClosePort();
  m_nLinkState = kLinkModem;
  // All three must be empty for a direct line: with password 0 but a dial text the call still goes
  // through the modem and its greeting.
  bool direct = m_nPassword == 0 && m_strModemInit.empty() && m_strDialText.empty();
  if (direct) m_nLinkState = kLinkSerial;
  // The library counts from 0, so COM1 is port 0 and COM255 is port 254, the highest accepted.
  int portNumber = m_nComPort - 1;
  if (portNumber < 0 || portNumber > 254) {
    NoteFailure(platform::Format("COM%d is not a serial port.", m_nComPort));
    return false;
  }

  m_pCom = std::make_unique<CMySCom>();
  ComConfigRecord record{};
  record.flags = QL_CFG_SET_TYPE;
  record.transportType = QL_TYPE_SERIAL;
  m_pCom->ComGetSetConfigEx(portNumber, &record, 0);
  m_pCom->ComInit(portNumber);
  if (!m_pCom->ComValid()) {
    NoteFailure(platform::Format("Cannot open COM%d.", m_nComPort));
    m_pCom.reset();
    return false;
  }
  m_pCom->ComSetState(m_nBaudRate, 8, 1, 'N', direct ? 0 : QL_FLOW_RTSCTS | QL_FLOW_DTRDSR);
  m_pCom->ComSetBufSize(8192, 8192);
  if (!CommonSetUp()) return false;

  if (!direct) {
    std::string dial = "ATDT" + m_strDialText;
    char result[kResultSize] = {};
    int connected;
    if (m_nComPort <= 2) {
      m_pCom->RSH_ModemInit(kModemInitCom12);
      m_pCom->RS_Dial(dial.c_str());
      connected = m_pCom->RS_Connect(kConnectTimeoutMs, 1, result, &CSerialComm::FileTransferCallback);
    } else {
      connected = m_pCom->RS_ConnectEx(kConnectTimeoutMs, 1, result,
                                       &CSerialComm::FileTransferCallback, "ATEV", dial.c_str(), 1);
    }
    PostLogMessage(platform::Format("Modem Result: [%s]", result));
    // Any answer but 1 may mean that dialling is still going on, so the state is watched until
    // idle; whether it worked is decided by the carrier.
    if (connected != 1) WaitForModemConnect(false, result);
    if (!CarrierAfterDial(true, result)) return false;
  }
  return FinishConnect();
}

bool CSerialComm::ConnectTapiDevice() {
  if (m_pCom) Disconnect();
  ClosePort();
  m_nLinkState = kLinkTapi;
  m_pCom = std::make_unique<CMySCom>(kTapiDevicePort, 2, 1);
  if (!CommonSetUp()) {
    NoteFailure(u"Cannot open the TAPI port.");
    return false;
  }
  char result[kResultSize] = {};
  int connected = m_pCom->RS_ConnectEx(kConnectTimeoutMs, 1, result, &CSerialComm::FileTransferCallback,
                                       m_strTapiDevice.c_str(), m_strDialText.c_str(), 1);
  m_hCom = m_pCom->ComGethCom();
  PostLogMessage(platform::Format("Modem Result: [%s]", result));
  if (connected != 1) WaitForModemConnect(true, result);
  if (!CarrierAfterDial(false, result)) return false;
  return FinishConnect();
}

// The caller supplies an existing line, so nothing is dialled and no carrier is checked; the
// handshake follows directly. CommonSetUp leaves m_hCom alone for this kind, so a second Connect
// finds the same handle.
bool CSerialComm::ConnectTapiLine() {
  m_nLinkState = kLinkTapi;
  intptr_t handle = m_hCom;
  ClosePort();
  m_pCom = std::make_unique<CMySCom>();
  ComConfigRecord record{};
  record.flags = QL_CFG_SET_TYPE;
  record.transportType = QL_TYPE_TAPI;
  m_pCom->ComGetSetConfigEx(kTapiLinePort, &record, 0);
  m_pCom->ComInithCom(kTapiLinePort, handle);
  if (!CommonSetUp()) {
    NoteFailure(u"Cannot take over the TAPI line.");
    return false;
  }
  return FinishConnect();
}

// Reports why there is no carrier, hangs up and closes the port. FailConnect has freed m_pCom when
// this returns false. An answer that begins with CONNECT is not quoted, since it would contradict
// the failure message; the user gets the plain no-carrier text.
bool CSerialComm::CarrierAfterDial(bool modemHangUp, const char* result) {
  if (m_pCom->RS_Carrier()) return true;
  // The modem's own answer (BUSY, NO DIALTONE, ...) tells the user what to do about it.
  if (result && *result && std::strncmp(result, "CONNECT", 7) != 0)
    NoteFailure(platform::Format("The modem did not connect: it answered %s.", result));
  else
    NoteFailure(u"No carrier: the modem did not connect.");
  if (modemHangUp) m_pCom->RSH_HangUp();
  else m_pCom->RS_HangUp();
  FailConnect();
  return false;
}

// The handshake sets m_bConnected, and a refused greeting or password closes the port again before
// false is returned.
bool CSerialComm::FinishConnect() {
  if (!InstrumentHandshake(m_nPassword)) {
    FailConnect();
    return false;
  }
  InstallEventHandling();
  return m_bConnected;
}

// ---- the instrument's greeting and password ----

bool CSerialComm::ReceiveGreetingText(std::string* text, int attempts, bool growingPauses,
                                      int firstPause) {
  char buf[128];
  for (int k = 0; k < attempts; ++k) {
    // Both callers get waits of 0, 500, 1000 ms and so on, since the second passes a first pause
    // of 0: 27500 ms in all for 11 attempts, 3000 ms for 4, besides the reads themselves.
    int pause = growingPauses ? k * 500 : firstPause + k * 500;
    if (pause > 0) SleepMs(pause);
    if (!m_pCom) return false;
    int count = 0;
    m_pCom->RS_RXPInTime(buf, 127, 100, &count);
    if (count > 0) {
      text->assign(buf, static_cast<size_t>(std::min(count, 127)));
      return true;
    }
  }
  return false;
}

// Runs the dialogue through the three functions in io, so it does not depend on how a link sends
// and receives. The order is fixed: greeting, answer, Ready; the first step that fails leaves a
// message and ends it.
bool ExchangeGreeting(CBaseComm& link, const GreetingExchange& io, int password) {
  std::string text;
  if (!io.receiveGreeting(&text)) {
    link.NoteFailure(u"Failed to read response from Model Q47.");
    return false;
  }
  // What is left of a modem's own CONNECT line (a line feed) may come first; cutting at the
  // last line feed would otherwise leave nothing of the greeting.
  size_t start = text.find_first_not_of("\r\n");
  text.erase(0, start == std::string::npos ? text.size() : start);
  // Removes the line end behind the greeting: "Unit:Q47:12\r\n" becomes "Unit:Q47:12".
  size_t cut = text.rfind('\r');
  if (cut != std::string::npos) text.resize(cut);
  cut = text.rfind('\n');
  if (cut != std::string::npos) text.resize(cut);

  std::string segment;
  bool found = false;
  // Colons are tried from the left until one fits, because text before the name may hold colons
  // too: in "A:B:Q47:12" the first candidate "B:Q47:12" fails and the second, "Q47:12", fits.
  for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', colon + 1)) {
    std::string candidate = text.substr(colon + 1);
    if (candidate.compare(0, 3, "Q47") == 0) {
      segment = candidate;
      found = true;
      break;
    }
  }
  if (!found) {
    link.PostLogMessage(platform::Format("Did not receive Model Q47 correct string [%s].", text.c_str()));
    link.NoteFailure(u"The answering device is not a Model Q47.");
    return false;
  }
  // The answer repeats the name up to and including its colon and adds the password: from "Q47:12"
  // and password 55 comes "Q47:55". Without a colon the whole segment goes in front of the number.
  size_t colon = segment.find(':');
  std::string answer = colon == std::string::npos ? segment : segment.substr(0, colon + 1);
  answer += std::to_string(password);
  if (!io.sendAnswer(answer)) {
    link.NoteFailure(u"Failed to send the password to the Model Q47.");
    link.PostLogMessage(platform::Format("Received [%s] from Q47.\nFailed to send password string [%s].",
                                         text.c_str(), answer.c_str()));
    return false;
  }
  std::string reply;
  if (!io.receiveReady(&reply)) {
    link.NoteFailure(u"Failed to read from Model Q47, Expected Ready message.");
    return false;
  }
  if (reply.find("Ready") == std::string::npos) {
    link.PostLogMessage(u"Did not receive Ready from Model Q47");
    link.NoteFailure(u"The Model Q47 did not accept the password.");
    return false;
  }
  return true;
}

bool CSerialComm::InstrumentHandshake(int password) {
  if (m_nLinkState == kLinkSerial) {
    // A direct line has no greeting: the line is up while the instrument's DSR or CTS is.
    m_bConnected = IsConnected();
    return m_bConnected;
  }
  GreetingExchange io;
  io.receiveGreeting = [this](std::string* text) { return ReceiveGreetingText(text, 11, true, 0); };
  io.sendAnswer = [this](const std::string& answer) {
    m_bConnected = true;  // Write sends only on a connected link
    int sent = 0, error = 0;
    return Write(answer.data(), static_cast<int>(answer.size()), &sent, &error) == 0;
  };
  io.receiveReady = [this](std::string* reply) {
    SleepMs(1000);
    return ReceiveGreetingText(reply, 4, false, 0);
  };
  // Also takes back the flag that the send step set early: any failure of the exchange leaves
  // m_bConnected false.
  m_bConnected = ExchangeGreeting(*this, io, password);
  return m_bConnected;
}

// ---- disconnect and state ----

bool CSerialComm::Disconnect() {
  // Holds the lock for the whole shutdown, including the abort and the one-second delay, so a
  // caller on another thread waits until the port is closed.
  std::lock_guard l(m_cs);
  m_bDisconnectStarted = true;
  if (m_pCom) {
    zmodem::ProtocolAbort(m_pCom->GetPort(), 5000);  // ends a running file transfer
    if (m_pCom->ComValid()) {
      m_nLinkState = kLinkSerial;
      if (m_pCom->ComModemState() & QL_MS_DSR) {
        m_pCom->RS_HangUp();
        m_pCom->RS_Delay(1000);
      }
    }
    // m_pCom stays in place after the reset; ClosePort or the destructor drops it, so methods that
    // run later still find an object and learn from ComValid that it is closed.
    m_pCom->ComReset();
  }
  m_bConnected = false;
  return true;
}

// Asks the port itself, not m_bConnected, so it notices a line that has dropped. DSR or CTS counts
// on a direct line only; a modem can raise them without a call, so there the carrier decides.
bool CSerialComm::IsConnected() {
  if (!m_pCom || !m_pCom->ComValid()) return false;
  if (m_pCom->RS_Carrier()) return true;
  if (m_nLinkState == kLinkSerial && (m_pCom->ComModemState() & (QL_MS_DSR | QL_MS_CTS)))
    return true;
  return false;
}

void CSerialComm::PurgeInput() {
  if (m_pCom) m_pCom->ComBufClear(QL_BUF_RX);
}

// ---- frames ----

FramedPort CSerialComm::Framing() {
  // Built anew for each read and write because it holds the bare m_pCom pointer, which ClosePort
  // invalidates; do not keep one across a reconnect.
  FramedPort port;
  port.com = m_pCom.get();
  port.notify = m_hNotifyWnd;
  port.silenceLimitMs = m_nSilenceLimitMs;
  port.pieceEndsInCarriageReturn = true;
  port.isConnected = [this] { return IsConnected(); };
  return port;
}

int CSerialComm::Write(const void* buf, int len, int* transferred, int* error) {
  return WriteFramedLink(*this, Framing(), m_bConnected, buf, len, transferred, error,
                         u"Write: the line accepts no data.");
}

int CSerialComm::Read(void* buf, int len, int* got, int timeoutMs) {
  // A modem's carrier (or DSR and CTS on a direct line) going ends an idle read at once.
  return ReadFramedLink(*this, Framing(), m_bDisconnectStarted, buf, len, got, timeoutMs, true, &m_bCancel,
                        u"Read: the line is lost.");
}

// ---- port-library callbacks ----

int LogPortEvents(CBaseComm& link, CMySCom* port, uint32_t events) {
  if (events & QL_EV_RXFLAG) link.PostLogMessage(u"ev_RXFLAG");
  if (events & QL_EV_RXNEARFULL) link.PostLogMessage(u"ev_RXNEARFULL");
  if (events & QL_EV_TXCACHE_EMPTY) link.PostLogMessage(u"ev_TXCACHE_EMPTY");
  if (events & QL_EV_TXEMPTY) link.PostLogMessage(u"ev_TXEMPTY");
  // The bits of the group share one log line, however many are set. The ring count rises before it
  // is printed, and a null port is logged with zeros.
  if (events & 0x138) {
    if (events & QL_EV_RING && port) ++port->m_nRings;
    int state = port ? port->ComModemState() : 0;
    CString text = platform::Format("ev_MODEM_STATUS, RI:%d, Data = [%d]", port ? port->m_nRings : 0, state);
    if (!link.IsConnected()) text += u"\n\t\tNo Carrier... ";
    link.PostLogMessage(text);
  }
  if (events & 0xC0) {
    int err = port ? port->RS_ErrorState() : 0;
    link.PostLogMessage(platform::Format("ev_EXCEPTION - [%d]", err));
  }
  return 0;
}

int CSerialComm::OnPortEvent(uint32_t events) { return LogPortEvents(*this, m_pCom.get(), events); }

int CSerialComm::OnTransferAction(int /*port*/, int action, int data, void* record) {
  return m_transfer.OnAction(m_pCom.get(), action, data, record);
}

// The static callback comes back through the registry to OnTransferAction, so progress reaches
// m_transfer only while this link is the registered one.
HRESULT CSerialComm::ReceiveZModem(const std::string& folder, uint32_t mask, int recordingCount) {
  return m_transfer.Receive(m_pCom.get(), folder, mask, recordingCount, &CSerialComm::FileTransferCallback);
}

}  // namespace norv
