// The maker's instruments on USB (vendor 0x15A3, product 0x0100) whose maker and model texts
// the records library accepts. The bus is reached through an enumerator that tests replace.
// Widget-free.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace comm {

// One device as the bus reports it; a string that could not be read is unset.
struct UsbDeviceRecord {
  uint16_t vendor = 0;
  uint16_t product = 0;
  bool opened = true;
  bool accessDenied = false;  // not opened: this user may not (no udev rule)
  bool hasManufacturer = true, hasProduct = true, hasSerial = true;
  std::string manufacturer, productText, serial;
};

class UsbEnumerator {
 public:
  virtual ~UsbEnumerator() = default;
  // false: the bus could not be read at all.
  virtual bool List(std::vector<UsbDeviceRecord>& devices) = 0;
};
// The bus through libusb-1.0.
std::unique_ptr<UsbEnumerator> MakeLibusbEnumerator();
// Tests install their own bus; nullptr restores libusb.
void SetUsbEnumeratorFactory(std::function<std::unique_ptr<UsbEnumerator>()> factory);
std::unique_ptr<UsbEnumerator> MakeUsbEnumerator();

struct UsbInstrument {
  std::string model;   // full product text
  std::string serial;
  std::string EntryText() const { return model.substr(0, 3) + " " + serial; }
};

inline constexpr uint16_t kMakerVendorId = 0x15A3;
inline constexpr uint16_t kMeterProductId = 0x0100;

// The instruments kept; false (and "Failed to get device list." shown) when the bus failed.
// `accessRefused`: an instrument this user may not open was found and the user told so.
bool FindUsbInstruments(std::vector<UsbInstrument>& out, bool* accessRefused = nullptr);

}  // namespace comm
