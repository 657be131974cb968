// The narrow seam between the USB link and libusb-1.0. The link talks only to this interface;
// the real implementation forwards every call to libusb, and the tests put the instrument
// simulator's USB front end in its place. The calls, arguments and error codes are libusb's
// own (negative LIBUSB_ERROR_* values), so the link's logic is the same on both sides.
#pragma once
#include <cstdint>
#include <memory>

namespace norv {

// libusb's error codes, so that code which talks to a fake backend needs no libusb header.
enum UsbError : int {
  kUsbSuccess = 0,
  kUsbErrorIo = -1,
  kUsbErrorInvalidParam = -2,
  kUsbErrorAccess = -3,
  kUsbErrorNoDevice = -4,
  kUsbErrorNotFound = -5,
  kUsbErrorBusy = -6,
  kUsbErrorTimeout = -7,
  kUsbErrorOverflow = -8,
  kUsbErrorPipe = -9,
  kUsbErrorInterrupted = -10,
  kUsbErrorNoMem = -11,
  kUsbErrorNotSupported = -12,
  kUsbErrorOther = -99,
};

struct UsbDeviceDescriptor {
  uint16_t idVendor = 0;
  uint16_t idProduct = 0;
  uint8_t iProduct = 0;
  uint8_t iSerialNumber = 0;
};

// Opaque handles, as libusb hands them out.
using UsbContext = void*;
using UsbDevice = void*;
using UsbHandle = void*;

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  virtual int Init(UsbContext* ctx) = 0;
  virtual void Exit(UsbContext ctx) = 0;
  // Returns the number of devices (the list is null-terminated) or a negative error.
  virtual long GetDeviceList(UsbContext ctx, UsbDevice** list) = 0;
  virtual void FreeDeviceList(UsbDevice* list, bool unrefDevices) = 0;
  virtual int GetDeviceDescriptor(UsbDevice dev, UsbDeviceDescriptor* desc) = 0;
  virtual UsbDevice RefDevice(UsbDevice dev) = 0;
  virtual void UnrefDevice(UsbDevice dev) = 0;
  virtual int Open(UsbDevice dev, UsbHandle* handle) = 0;
  virtual void Close(UsbHandle handle) = 0;
  // Length of the string or a negative error; the text is NUL-terminated.
  virtual int GetStringDescriptorAscii(UsbHandle handle, uint8_t index, unsigned char* data,
                                       int length) = 0;
  virtual int ClaimInterface(UsbHandle handle, int iface) = 0;
  virtual int ReleaseInterface(UsbHandle handle, int iface) = 0;
  virtual int ResetDevice(UsbHandle handle) = 0;
  // As libusb: a time-out can come with some bytes transferred.
  virtual int BulkTransfer(UsbHandle handle, unsigned char endpoint, unsigned char* data,
                           int length, int* transferred, unsigned int timeoutMs) = 0;
};

// The libusb-1.0 implementation (stateless; one instance serves every link).
UsbBackend& LibusbBackend();

// The backend that new USB links use: libusb unless a test installed its own (null restores
// libusb). Thread-safe.
void SetUsbBackend(UsbBackend* backend);
UsbBackend& CurrentUsbBackend();

}  // namespace norv
