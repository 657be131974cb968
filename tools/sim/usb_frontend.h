// The instrument as a USB device, and a simulated bus that stands in for libusb behind the USB
// link's backend seam (norv::UsbBackend). Each bulk OUT transfer to endpoint 0x02 is one
// request to the model; the answer's chunks queue up on endpoint 0x81, each chunk one device
// transfer. A bulk IN read takes bytes from the front chunk; it runs on into the next chunk only
// when the one it emptied was a multiple of 64 bytes long (no short packet ended it). After a
// length-prefixed answer whose body is a multiple of 64 bytes the device sends one extra byte,
// which the host reads to end the transfer.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commserver/link/usb_backend.h"
#include "tools/sim/instrument_model.h"

namespace sim {

class UsbFrontend {
 public:
  // The product string decides the family the host sees ("Q47 ..." or "Vyx ...").
  UsbFrontend(InstrumentModel& model, std::string product, std::string serial,
              uint16_t vendor = 0x15A3, uint16_t productId = 0x0100);

  // Host side of the endpoints (libusb's results and codes).
  int BulkOut(const uint8_t* data, int length, int* transferred);
  int BulkIn(uint8_t* data, int length, int* transferred, unsigned timeoutMs);

  // Misbehaviour of the device itself (the model's faults act on single answers).
  void Unplug();                 // every transfer fails with "no device" from now on
  void Replug();                 // back on the bus, with nothing queued from before
  void SetAccessDenied(bool on);  // opening fails with "access" (no udev rule)
  void SetClaimBusy(bool on);     // claiming fails with "busy" (another program has it)
  // Sends nothing for bulk OUT: the transfer times out with `accepted` bytes taken.
  void StallOut(int accepted);
  // Caps how long a bulk IN read waits for data (fuzzing: no read waits out the host's
  // time-out); 0 removes the cap.
  void SetInWaitLimit(unsigned ms);
  // Queues raw bytes on endpoint 0x81 (tests that script the device themselves).
  void QueueIn(Bytes bytes);
  size_t pendingIn() const;

  bool unplugged() const;
  bool accessDenied() const;
  bool claimBusy() const;
  int resets() const;
  void CountReset();
  const std::string& product() const { return product_; }
  const std::string& serial() const { return serial_; }
  uint16_t vendor() const { return vendor_; }
  uint16_t productId() const { return productId_; }

 private:
  InstrumentModel& model_;
  std::string product_, serial_;
  uint16_t vendor_, productId_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Bytes> in_;
  size_t inPos_ = 0;  // bytes of in_.front() already read
  bool unplugged_ = false, accessDenied_ = false, claimBusy_ = false;
  int stallOut_ = -1;
  unsigned inWaitLimit_ = 0;
  int resets_ = 0;
};

// A bus of simulated devices with libusb's calls. Install it with norv::SetUsbBackend (or pass
// it to the link) and the USB link finds the devices in the order they were attached.
class SimUsbBus final : public norv::UsbBackend {
 public:
  // The bus does not own the devices; attach order is list order.
  void Attach(UsbFrontend* device);
  void Detach(UsbFrontend* device);
  void FailInit(bool on) { failInit_ = on; }

  // Leak checks for the tests.
  int openContexts() const;
  int openHandles() const;
  int claimedInterfaces() const;
  int deviceRefs() const;

  int Init(norv::UsbContext* ctx) override;
  void Exit(norv::UsbContext ctx) override;
  long GetDeviceList(norv::UsbContext ctx, norv::UsbDevice** list) override;
  void FreeDeviceList(norv::UsbDevice* list, bool unrefDevices) override;
  int GetDeviceDescriptor(norv::UsbDevice dev, norv::UsbDeviceDescriptor* desc) override;
  norv::UsbDevice RefDevice(norv::UsbDevice dev) override;
  void UnrefDevice(norv::UsbDevice dev) override;
  int Open(norv::UsbDevice dev, norv::UsbHandle* handle) override;
  void Close(norv::UsbHandle handle) override;
  int GetStringDescriptorAscii(norv::UsbHandle handle, uint8_t index, unsigned char* data,
                               int length) override;
  int ClaimInterface(norv::UsbHandle handle, int iface) override;
  int ReleaseInterface(norv::UsbHandle handle, int iface) override;
  int ResetDevice(norv::UsbHandle handle) override;
  int BulkTransfer(norv::UsbHandle handle, unsigned char endpoint, unsigned char* data,
                   int length, int* transferred, unsigned int timeoutMs) override;

 private:
  struct Handle {
    UsbFrontend* device;
    bool claimed = false;
  };
  mutable std::mutex mu_;
  std::vector<UsbFrontend*> devices_;
  bool failInit_ = false;
  int contexts_ = 0, handles_ = 0, claimed_ = 0, refs_ = 0;
};

}  // namespace sim
