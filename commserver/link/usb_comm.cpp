#include "commserver/link/usb_comm.h"

#include <cstdlib>
#include <cstring>

#include "platform/device_access.h"
#include "platform/text.h"
#include "platform/uihook.h"

namespace norv {
namespace {

constexpr int kStringMax = 256;
constexpr int kPurgeLimit = 1 << 20;

std::string ReadAscii(UsbBackend& usb, UsbHandle h, uint8_t index) {
  unsigned char buf[kStringMax + 1] = {};
  int n = usb.GetStringDescriptorAscii(h, index, buf, kStringMax);
  if (n <= 0) return {};
  return std::string(reinterpret_cast<char*>(buf), strnlen(reinterpret_cast<char*>(buf), n));
}

}  // namespace

CUsbComm::CUsbComm(int deviceNumber) : CUsbComm(deviceNumber, CurrentUsbBackend()) {}

CUsbComm::CUsbComm(int deviceNumber, UsbBackend& backend)
    : m_usb(backend), m_nDeviceNumber(deviceNumber) {}

CUsbComm::~CUsbComm() { CloseAll(); }

void CUsbComm::SetMatchBySerial(const std::string& serial, int type) {
  m_strSerial = serial;
  m_nDeviceType = type;
  m_bMatchBySerial = true;
}

void CUsbComm::CloseAll() {
  if (m_handle) {
    m_usb.ReleaseInterface(m_handle, kInterface);
    m_usb.Close(m_handle);
    m_handle = nullptr;
  }
  if (m_device) {
    m_usb.UnrefDevice(m_device);
    m_device = nullptr;
  }
  if (m_ctx) {
    m_usb.Exit(m_ctx);
    m_ctx = nullptr;
  }
  m_bConnected = false;
}

void CUsbComm::LetGoIfGone(int result) {
  // "No device": the instrument was unplugged and this handle will never work again. Letting
  // go of it now ends the waits that ask IsConnected, and a later Connect finds the instrument
  // by its serial number once it is plugged in again.
  if (result == kUsbErrorNoDevice && m_handle) CloseAll();
}

bool CUsbComm::Connect() {
  // A second Connect on an open link would leak the first handle and claim twice.
  CloseAll();
  m_strConnectError.clear();
  m_failure.clear();
  if (m_usb.Init(&m_ctx) != 0) {
    m_ctx = nullptr;
    m_strConnectError = "The USB library could not be initialised.";
    NoteFailure(platform::FromUtf8(m_strConnectError));
    return false;
  }
  UsbDevice* list = nullptr;
  long count = m_usb.GetDeviceList(m_ctx, &list);
  bool accessDenied = false;
  int matching = 0;
  for (long i = 0; i < count && list; ++i) {
    UsbDevice dev = list[i];
    UsbDeviceDescriptor desc;
    if (m_usb.GetDeviceDescriptor(dev, &desc) != 0) continue;
    if (desc.idVendor != kVendorId || desc.idProduct != kProductId) continue;
    int position = matching++;
    if (!m_bMatchBySerial && position != m_nDeviceNumber) continue;
    UsbHandle h = nullptr;
    int r = m_usb.Open(dev, &h);
    if (r != 0 || !h) {
      if (r == kUsbErrorAccess) accessDenied = true;
      continue;
    }
    std::string serial = ReadAscii(m_usb, h, desc.iSerialNumber);
    std::string product = ReadAscii(m_usb, h, desc.iProduct);
    int type = product.compare(0, 3, "Q47") == 0 ? 3 : 1;
    if (m_bMatchBySerial) {
      if (serial != m_strSerial || type != m_nDeviceType) {
        m_usb.Close(h);
        continue;
      }
    } else {
      m_strSerial = serial;
      m_nDeviceType = type;
    }
    m_handle = h;
    m_device = m_usb.RefDevice(dev);
    break;
  }
  if (list) m_usb.FreeDeviceList(list, true);

  if (!m_handle) {
    m_strConnectError = accessDenied ? platform::UsbAccessDeniedText() : "No instrument was found on USB.";
    // Kept for the caller's error text as well, so the user reads why and not only "failed".
    NoteFailure(platform::FromUtf8(m_strConnectError));
    if (accessDenied)
      platform::ShowMessage(platform::FromUtf8(m_strConnectError), u"USB",
                            platform::MB_OK | platform::MB_ICONWARNING);
    CloseAll();
    return false;
  }
  int r = m_usb.ClaimInterface(m_handle, kInterface);
  if (r != 0) {
    m_strConnectError = r == kUsbErrorBusy
                            ? "The instrument is in use by another program."
                            : platform::FormatA("The instrument's USB interface could not be "
                                                "claimed (error %d).", r);
    NoteFailure(platform::FromUtf8(m_strConnectError));
    // Close without releasing what was never claimed.
    m_usb.Close(m_handle);
    m_handle = nullptr;
    CloseAll();
    return false;
  }
  m_bMatchBySerial = true;
  m_bConnected = true;
  return true;
}

bool CUsbComm::Disconnect() {
  CloseAll();
  return true;
}

bool CUsbComm::Reconnect() {
  if (IsConnected()) {
    m_usb.ResetDevice(m_handle);
    Disconnect();
  }
  return Connect();
}

bool CUsbComm::IsConnected() {
  m_bConnected = m_handle != nullptr;
  return m_bConnected;
}

int CUsbComm::Write(const void* buf, int len, int* transferred, int* error) {
  int sent = 0;
  int r = kUsbErrorNoDevice;
  if (m_handle && len >= 0 && (buf || len == 0)) {
    r = m_usb.BulkTransfer(m_handle, kEndpointOut,
                           static_cast<unsigned char*>(const_cast<void*>(buf)), len, &sent,
                           kWriteTimeoutMs);
  }
  if (transferred) *transferred = sent;
  LetGoIfGone(r);
  if (r == 0 && sent == len) {
    if (error) *error = 0;
    return sent;
  }
  return r < 0 ? r : 0;
}

int CUsbComm::Read(void* buf, int len, int* got, int timeoutMs) {
  int received = 0;
  int r = kUsbErrorNoDevice;
  if (m_handle && len >= 0 && (buf || len == 0)) {
    // The command exchange passes negative time-outs (-30000) whose size is what counts; an
    // unsigned cast would wait for weeks. 0 would mean "forever" to libusb: keep it bounded.
    unsigned t = static_cast<unsigned>(std::abs(timeoutMs));
    if (t == 0) t = 1;
    r = m_usb.BulkTransfer(m_handle, kEndpointIn, static_cast<unsigned char*>(buf), len,
                           &received, t);
  }
  if (got) *got = received;
  LetGoIfGone(r);
  if (received == len && (r == 0 || r == kUsbErrorTimeout)) return received;
  // A time-out that brought some bytes is a short transfer: the bytes are in the buffer and
  // got counts them.
  if (r == 0 || (r == kUsbErrorTimeout && received > 0)) return 0;
  return r;
}

void CUsbComm::PurgeInput() {
  unsigned char byte;
  int r = kUsbErrorNoDevice;
  if (m_handle) {
    // Bounded, so that a device that never stops sending cannot hold the request thread.
    for (int purged = 0; purged < kPurgeLimit; ++purged) {
      int n = 0;
      r = m_usb.BulkTransfer(m_handle, kEndpointIn, &byte, 1, &n, 1);
      if (r != 0 || n == 0) break;
    }
    LetGoIfGone(r);
  }
  m_nLastPurge = r;
}

}  // namespace norv
