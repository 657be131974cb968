// The link to an instrument with a GPRS/EDGE modem. The PC cannot call it: it wakes the
// instrument with a short text naming the PC's address and TCP port ("IPP<address>:<port>IPP"),
// sent by e-mail (through the system's sendmail-compatible program) or by SMS (AT commands to
// a GSM modem on a serial port), then waits for the instrument to connect back. The accepted
// socket goes through the greeting and password exchange of a dialled line and is handed to
// the port library's TCP/IP module as port 127, so reads, writes and ZMODEM receives run as
// on the serial link.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "commserver/link/base_comm.h"
#include "commserver/link/port_class_layer.h"
#include "commserver/link/port_frames.h"
#include "commserver/link/zmodem_transfer.h"

namespace norv {

class CWirelessComm : public CBaseComm {
 public:
  static constexpr int kSocketPort = 127;
  static constexpr uint32_t kDefaultEventMask = 0x1F8;

  // mode: "EMAIL" or "EDGE"; address: e-mail address or telephone number; pcAddress: the
  // PC's IPv4 address in dotted form (named in the wake-up text); comPort: the GSM modem's
  // serial port (1 = COM1, 0 = none); tcpPort: where the call-back is awaited; timeout: how
  // long, in seconds.
  CWirelessComm(const std::string& mode, const std::string& address, const std::string& pcAddress, int comPort,
                int tcpPort, int password, int timeout);
  ~CWirelessComm() override;
  CWirelessComm(const CWirelessComm&) = delete;
  CWirelessComm& operator=(const CWirelessComm&) = delete;

  bool Connect() override;
  bool Disconnect() override;
  bool IsConnected() override;
  int Write(const void* buf, int len, int* transferred, int* error) override;
  int Read(void* buf, int len, int* got, int timeoutMs) override;
  void PurgeInput() override;

  HRESULT ReceiveZModem(const std::string& folder, uint32_t mask, int recordingCount);
  ZModemTransfer& transfer() { return m_transfer; }

  // The steps of Connect, callable on their own.
  static std::string WakeUpText(const std::string& pcAddress, int tcpPort);
  bool SendWakeUpMail(const std::string& address, const std::string& text);
  bool SendWakeUpSms(int comPort, const std::string& number, const std::string& text);
  bool AcceptCallBack(int timeoutSeconds, int tcpPort);
  bool WirelessHandshake(int password);
  bool HandOverSocket();

  // The sendmail-compatible program the wake-up mail goes through (/usr/sbin/sendmail).
  void SetMailProgram(const std::string& path) { m_strMailProgram = path; }
  // The local address the call-back listener binds to: any by default (the instrument calls
  // from outside); tests bind to loopback.
  void SetListenAddress(const std::string& address) { m_strListenAddress = address; }
  // How long each greeting attempt and the "Ready" reply are waited for (120 s).
  void SetHandshakeWaitMs(int ms) { m_nHandshakeWaitMs = ms; }
  // How long Read and Write go on without any progress before the link counts as lost
  // (60 s on a connected wireless link; tests shorten it).
  void SetSilenceLimitMs(int ms) { m_nSilenceLimitMs = ms; }

  static CWirelessComm* CurrentLink();
  bool registered() const { return m_bRegistered; }
  CMySCom* port() { return m_pCom.get(); }
  int socketHandle() const { return m_socket; }
  bool wakeUpSent() const { return m_bWakeUpSent; }

  static int EventProc(int port, uint32_t events);
  static int FileTransferCallback(int port, int action, int data, void* record);

 private:
  bool SendAtCommand(CMySCom& modem, const std::string& command);
  bool ReceiveOnSocket(std::string* text, int waitMs);
  void CloseSocket();
  int SilenceLimitMs() const;
  FramedPort Framing();

  // In the order of the link's data.
  std::unique_ptr<CMySCom> m_pCom;
  std::unique_ptr<CMySCom> m_pModem;  // the GSM modem, open only while the SMS is sent
  int m_socket = -1;
  uint32_t m_nEventMask = kDefaultEventMask;
  ZModemTransfer m_transfer{*this, &m_nEventMask};
  std::string m_strMode;
  std::string m_strAddress;
  std::string m_strPcAddress;
  bool m_bWinSockStarted = false;
  bool m_bWinSock22 = false;
  bool m_bDisconnectStarted = false;
  bool m_bWakeUpSent = false;
  int m_nComPort = 0;
  int m_nTcpPort = 0;
  int m_nPassword = 0;
  int m_nTimeout = 0;

  bool m_bRegistered = false;
  std::string m_strMailProgram = "/usr/sbin/sendmail";
  std::string m_strListenAddress;
  int m_nHandshakeWaitMs = 120000;
  int m_nSilenceLimitMs = -1;  // -1: by link state
};

}  // namespace norv
