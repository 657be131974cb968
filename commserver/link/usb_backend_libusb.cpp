/*
 * Forwards the link's USB calls to libusb-1.0, casting the opaque handles to libusb's types and
 * passing its result codes back. It also decides which backend a new link gets. A process-wide
 * pointer names an installed replacement; while that is null, one shared libusb instance answers.
 */
#include <libusb.h>

#include <atomic>

#include "commserver/link/usb_backend.h"

namespace norv {
namespace {

// Results are passed on untranslated and compared with the link's own codes, so a differing value
// must stop the build.
static_assert(int(kUsbErrorAccess) == int(LIBUSB_ERROR_ACCESS) &&
              int(kUsbErrorTimeout) == int(LIBUSB_ERROR_TIMEOUT) &&
              int(kUsbErrorNoDevice) == int(LIBUSB_ERROR_NO_DEVICE) &&
              int(kUsbErrorBusy) == int(LIBUSB_ERROR_BUSY) &&
              int(kUsbErrorOther) == int(LIBUSB_ERROR_OTHER));

class Libusb final : public UsbBackend {
 public:
  int Init(UsbContext* ctx) override {
    libusb_context* c = nullptr;
    int r = libusb_init(&c);
    *ctx = c;
    return r;
  }
  void Exit(UsbContext ctx) override { libusb_exit(static_cast<libusb_context*>(ctx)); }
  long GetDeviceList(UsbContext ctx, UsbDevice** list) override {
    // Starts null, so if libusb fails without setting it, the caller sees no list and skips both
    // the walk and the free.
    libusb_device** l = nullptr;
    ssize_t n = libusb_get_device_list(static_cast<libusb_context*>(ctx), &l);
    *list = reinterpret_cast<UsbDevice*>(l);
    return static_cast<long>(n);
  }
  void FreeDeviceList(UsbDevice* list, bool unrefDevices) override {
    libusb_free_device_list(reinterpret_cast<libusb_device**>(list), unrefDevices ? 1 : 0);
  }
  int GetDeviceDescriptor(UsbDevice dev, UsbDeviceDescriptor* desc) override {
    libusb_device_descriptor d{};
    int r = libusb_get_device_descriptor(static_cast<libusb_device*>(dev), &d);
    // On failure the caller's descriptor is left untouched.
    if (r == 0) {
      desc->idVendor = d.idVendor;
      desc->idProduct = d.idProduct;
      desc->iProduct = d.iProduct;
      desc->iSerialNumber = d.iSerialNumber;
    }
    return r;
  }
  UsbDevice RefDevice(UsbDevice dev) override {
    // The link takes this reference before it frees the list, which drops the list's own
    // references.
    return libusb_ref_device(static_cast<libusb_device*>(dev));
  }
  void UnrefDevice(UsbDevice dev) override { libusb_unref_device(static_cast<libusb_device*>(dev)); }
  int Open(UsbDevice dev, UsbHandle* handle) override {
    libusb_device_handle* h = nullptr;
    int r = libusb_open(static_cast<libusb_device*>(dev), &h);
    *handle = h;
    return r;
  }
  void Close(UsbHandle handle) override { libusb_close(static_cast<libusb_device_handle*>(handle)); }
  int GetStringDescriptorAscii(UsbHandle handle, uint8_t index, unsigned char* data,
                               int length) override {
    // Index 0 means the device has no such string; the link's ReadAscii turns the negative result
    // into an empty text.
    if (index == 0) return LIBUSB_ERROR_NOT_FOUND;
    return libusb_get_string_descriptor_ascii(static_cast<libusb_device_handle*>(handle), index,
                                              data, length);
  }
  int ClaimInterface(UsbHandle handle, int iface) override {
    auto* h = static_cast<libusb_device_handle*>(handle);
    // A kernel driver bound to the interface would make the claim fail with "busy".
    libusb_set_auto_detach_kernel_driver(h, 1);
    // The detach setting's result is ignored because some platforms don't support it; the claim's
    // own result decides.
    return libusb_claim_interface(h, iface);
  }
  int ReleaseInterface(UsbHandle handle, int iface) override {
    return libusb_release_interface(static_cast<libusb_device_handle*>(handle), iface);
  }
  int ResetDevice(UsbHandle handle) override {
    return libusb_reset_device(static_cast<libusb_device_handle*>(handle));
  }
  int BulkTransfer(UsbHandle handle, unsigned char endpoint, unsigned char* data, int length,
                   int* transferred, unsigned int timeoutMs) override {
    return libusb_bulk_transfer(static_cast<libusb_device_handle*>(handle), endpoint, data, length,
                                transferred, timeoutMs);
  }
};

// Not owned: an installed backend must outlive the links built on it, since they keep using it
// after another is set.
std::atomic<UsbBackend*> g_backend{nullptr};

}  // namespace

UsbBackend& LibusbBackend() {
  static Libusb instance;
  return instance;
}

void SetUsbBackend(UsbBackend* backend) { g_backend.store(backend); }

UsbBackend& CurrentUsbBackend() {
  // Loaded once, so a concurrent reset to null cannot slip in between the test and the
  // dereference.
  UsbBackend* b = g_backend.load();
  return b ? *b : LibusbBackend();
}

}  // namespace norv
