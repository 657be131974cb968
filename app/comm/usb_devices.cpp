/*
 * Finds the instruments on USB whose maker and model texts are accepted, and tells the user when
 * one may not be opened. FindUsbInstruments gets an enumerator from the installed factory, or the
 * libusb one when none is set, lets List fill raw device records, and keeps those that pass its
 * checks. The libusb List reports failures as flags or false and shows nothing; the message boxes
 * come from FindUsbInstruments.
 */
#include "comm/usb_devices.h"

#include <libusb.h>

#include "platform/device_access.h"
#include "platform/text.h"
#include "platform/ui/dialog_services.h"
#include "records/instrument/instrument_text.h"

namespace comm {

namespace {

std::function<std::unique_ptr<UsbEnumerator>()>& Factory() {
  static std::function<std::unique_ptr<UsbEnumerator>()> f;
  return f;
}

class LibusbEnumerator : public UsbEnumerator {
 public:
  bool List(std::vector<UsbDeviceRecord>& devices) override {
    libusb_context* ctx = nullptr;
    if (libusb_init(&ctx) != 0) return false;
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(ctx, &list);
    if (n < 0) {
      libusb_exit(ctx);
      return false;
    }
    for (ssize_t i = 0; i < n; ++i) {
      libusb_device_descriptor d{};
      if (libusb_get_device_descriptor(list[i], &d) != 0) continue;
      UsbDeviceRecord r;
      r.vendor = d.idVendor;
      r.product = d.idProduct;
      // Tested before libusb_open, so other devices on the bus are never opened.
      if (r.vendor != kMakerVendorId || r.product != kMeterProductId) continue;
      libusb_device_handle* h = nullptr;
      const int opened = libusb_open(list[i], &h);
      if (opened != 0) {
        r.opened = false;
        r.accessDenied = opened == LIBUSB_ERROR_ACCESS;
        devices.push_back(r);
        continue;
      }
      auto read = [&](uint8_t index, bool& ok, std::string& text) {
        unsigned char buf[256] = {};
        // Index 0 means the device has no such text, and it counts as unread.
        int len = index ? libusb_get_string_descriptor_ascii(h, index, buf, sizeof buf) : -1;
        ok = len >= 0;
        if (ok) text.assign(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
      };
      read(d.iManufacturer, r.hasManufacturer, r.manufacturer);
      read(d.iProduct, r.hasProduct, r.productText);
      read(d.iSerialNumber, r.hasSerial, r.serial);
      libusb_close(h);
      devices.push_back(r);
    }
    // The 1 drops the references to the devices as well; the list has to go before its context.
    libusb_free_device_list(list, 1);
    libusb_exit(ctx);
    return true;
  }
};

}  // namespace

std::unique_ptr<UsbEnumerator> MakeLibusbEnumerator() { return std::make_unique<LibusbEnumerator>(); }

void SetUsbEnumeratorFactory(std::function<std::unique_ptr<UsbEnumerator>()> factory) {
  Factory() = std::move(factory);
}

std::unique_ptr<UsbEnumerator> MakeUsbEnumerator() { return Factory() ? Factory()() : MakeLibusbEnumerator(); }


bool FindUsbInstruments(std::vector<UsbInstrument>& out, bool* accessRefused) {
  out.clear();
  std::vector<UsbDeviceRecord> devices;
  if (!MakeUsbEnumerator()->List(devices)) {
    platform::MessageBoxText("Failed to get device list.");
    return false;
  }
  bool refused = false;
  for (const auto& d : devices) {
    // Checked here again because a replaced enumerator may report any device.
    if (d.vendor != kMakerVendorId || d.product != kMeterProductId) continue;
    // Its texts cannot be read, so it cannot be listed; the user is told why it is missing.
    refused = refused || (!d.opened && d.accessDenied);
    if (!d.opened) continue;
    if (!d.hasManufacturer || !IsMakerManufacturer(platform::FromUtf8(d.manufacturer))) continue;
    if (!d.hasProduct || !IsSupportedModelName(platform::FromUtf8(d.productText))) continue;
    if (!d.hasSerial) continue;
    out.push_back({d.productText, d.serial});
  }
  // A refused device does not make the call fail: the instruments that could be read are still
  // returned with true.
  if (refused) platform::MessageBoxText(QString::fromStdString(platform::UsbAccessDeniedText()));
  if (accessRefused) *accessRefused = refused;
  return true;
}

}  // namespace comm
