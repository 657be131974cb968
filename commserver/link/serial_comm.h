// The link over a direct RS-232 line, a Hayes modem on a serial port, or a TAPI modem. All
// port work goes through one CMySCom (the port-library class layer). On a dialled line the
// instrument first sends a greeting that names its model; the link answers with the numeric
// password and waits for "Ready". Frames to the instrument carry an int32 length in front of
// the payload and go out in pieces of at most 1,024 bytes, each followed by a carriage return.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "commserver/link/base_comm.h"
#include "commserver/link/port_class_layer.h"
#include "commserver/link/port_frames.h"
#include "commserver/link/zmodem_transfer.h"

namespace norv {

// The greeting and password exchange of a dialled line, over whatever carries it: the
// instrument's greeting names its model, the answer is the "Q47..." segment up to its colon
// and the password, and the instrument replies "Ready". Each failure is logged to the link.
struct GreetingExchange {
  std::function<bool(std::string*)> receiveGreeting;   // false: nothing came
  std::function<bool(const std::string&)> sendAnswer;  // false: the answer did not go out
  std::function<bool(std::string*)> receiveReady;      // false: nothing came
};
bool ExchangeGreeting(CBaseComm& link, const GreetingExchange& io, int password);

// The port event procedure's work (logging of line, modem and error events), shared by the
// links that own a port-library port.
int LogPortEvents(CBaseComm& link, CMySCom* port, uint32_t events);

class CSerialComm : public CBaseComm {
 public:
  // Connection kinds (stored in the base's connection-kind field).
  enum Kind { kTapiLineHandle = 2, kTapiDevice = 3, kComPort = 4 };
  static constexpr int kTapiLinePort = 127;
  static constexpr int kTapiDevicePort = 128;
  static constexpr uint32_t kDefaultEventMask = 0x1F8;

  // An open TAPI line (here: an open terminal descriptor) on port 127.
  CSerialComm(intptr_t lineHandle, int password);
  // A TAPI modem on port 128; the dial text is the bare number.
  CSerialComm(const std::string& tapiDevice, int baudRate, int password,
              const std::string& modemInit, const std::string& dialText);
  // COM port n (1 = COM1) on port n - 1; a password of 0 with empty init and dial texts is a
  // direct line without a greeting.
  CSerialComm(int comPort, int baudRate, int password, const std::string& modemInit,
              const std::string& dialText);
  ~CSerialComm() override;
  CSerialComm(const CSerialComm&) = delete;
  CSerialComm& operator=(const CSerialComm&) = delete;

  bool Connect() override;
  bool Disconnect() override;
  bool IsConnected() override;
  int Write(const void* buf, int len, int* transferred, int* error) override;
  int Read(void* buf, int len, int* got, int timeoutMs) override;
  void PurgeInput() override;

  bool InstrumentHandshake(int password);
  // Receives the files the instrument was asked to send by ZMODEM into folder.
  HRESULT ReceiveZModem(const std::string& folder, uint32_t mask, int recordingCount);
  ZModemTransfer& transfer() { return m_transfer; }

  // The link that the port library's event procedure and the file-transfer callback reach.
  // At most one serial link is registered at a time; a second one cannot connect.
  static CSerialComm* CurrentLink();
  bool registered() const { return m_bRegistered; }

  CMySCom* port() { return m_pCom.get(); }
  intptr_t systemHandle() const { return m_hCom; }
  uint32_t eventMask() const { return m_nEventMask; }
  bool disconnectStarted() const { return m_bDisconnectStarted; }

  // Callbacks handed to the port library (they reach the current link through the registry).
  static int EventProc(int port, uint32_t events);
  static int FileTransferCallback(int port, int action, int data, void* record);

  // How long Read and Write wait without any progress before the line counts as lost
  // (30 s; tests shorten it).
  void SetSilenceLimitMs(int ms) { m_nSilenceLimitMs = ms; }

 protected:
  int OnPortEvent(uint32_t events);
  int OnTransferAction(int port, int action, int data, void* record);
  bool ConnectComPort();
  bool ConnectTapiDevice();
  bool ConnectTapiLine();
  bool CommonSetUp();
  void InstallEventHandling();
  bool WaitForModemConnect(bool withHandle, const char* result);
  void ClosePort();  // closes an open port without marking the link as being shut down
  void FailConnect();
  bool ReceiveGreetingText(std::string* text, int attempts, bool growingPauses, int firstPause);
  FramedPort Framing();
  // The end of every connect: a dialled call without carrier is hung up (through the modem
  // when it was dialled with AT commands); otherwise the instrument is greeted.
  bool CarrierAfterDial(bool modemHangUp, const char* result);
  bool FinishConnect();

  // In the order of the link's data.
  std::unique_ptr<CMySCom> m_pCom;
  intptr_t m_hCom = -1;
  uint32_t m_nEventMask = kDefaultEventMask;
  std::string m_strTapiDevice;
  std::string m_strModemInit;
  std::string m_strDialText;
  bool m_bDisconnectStarted = false;
  int m_nComPort = 0;
  int m_nBaudRate = 0;
  int m_nPassword = 0;
  std::mutex m_cs;
  ZModemTransfer m_transfer{*this, &m_nEventMask};

 private:
  void Register();
  void Unregister();
  bool m_bRegistered = false;
  int m_nSilenceLimitMs = 30000;
};

}  // namespace norv
