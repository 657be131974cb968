// The USB link: the instrument as a USB device with one bulk OUT and one bulk IN endpoint.
// It finds the instrument by vendor and product id, picks one by its position among the
// matching devices or by its serial-number string, and tells the two families apart by the
// product string.
#pragma once
#include "platform/device_access.h"
#include <string>

#include "commserver/link/base_comm.h"
#include "commserver/link/usb_backend.h"

namespace norv {

class CUsbComm : public CBaseComm {
 public:
  static constexpr uint16_t kVendorId = 0x15A3;
  static constexpr uint16_t kProductId = 0x0100;
  static constexpr int kInterface = 0;
  static constexpr unsigned char kEndpointOut = 0x02;
  static constexpr unsigned char kEndpointIn = 0x81;
  static constexpr unsigned kWriteTimeoutMs = 3000;
  // Where the rule that grants users access to the instrument is shipped.
  static constexpr const char* kUdevRuleName = platform::kUdevRuleName;

  explicit CUsbComm(int deviceNumber);
  CUsbComm(int deviceNumber, UsbBackend& backend);
  ~CUsbComm() override;
  CUsbComm(const CUsbComm&) = delete;
  CUsbComm& operator=(const CUsbComm&) = delete;

  bool Connect() override;
  bool Disconnect() override;
  bool Reconnect() override;
  bool IsConnected() override;
  int Write(const void* buf, int len, int* transferred, int* error) override;
  int Read(void* buf, int len, int* got, int timeoutMs) override;
  void PurgeInput() override;
  // The last library result of PurgeInput.
  int lastPurgeResult() const { return m_nLastPurge; }

  std::string GetSerialNumber() const { return m_strSerial; }
  int deviceNumber() const { return m_nDeviceNumber; }
  int deviceType() const { return m_nDeviceType; }
  bool matchBySerial() const { return m_bMatchBySerial; }
  // A connection string may name the instrument by its serial number.
  void SetMatchBySerial(const std::string& serial, int type);

  // Why the last Connect failed, in words the user can act on (empty after a success). A
  // device that exists but may not be opened names the udev rule that fixes it.
  const std::string& lastConnectError() const { return m_strConnectError; }

 private:
  void CloseAll();
  void LetGoIfGone(int result);

  UsbBackend& m_usb;
  UsbContext m_ctx = nullptr;
  UsbHandle m_handle = nullptr;
  UsbDevice m_device = nullptr;
  int m_nDeviceNumber;
  std::string m_strSerial;
  bool m_bMatchBySerial = false;
  int m_nDeviceType = 1;
  int m_nLastPurge = 0;
  std::string m_strConnectError;
};

}  // namespace norv
