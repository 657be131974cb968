#include "tools/sim/usb_frontend.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace sim {

using namespace norv;

UsbFrontend::UsbFrontend(InstrumentModel& model, std::string product, std::string serial,
                         uint16_t vendor, uint16_t productId)
    : model_(model),
      product_(std::move(product)),
      serial_(std::move(serial)),
      vendor_(vendor),
      productId_(productId) {}

int UsbFrontend::BulkOut(const uint8_t* data, int length, int* transferred) {
  *transferred = 0;
  {
    std::lock_guard l(mu_);
    if (unplugged_) return kUsbErrorNoDevice;
    if (stallOut_ >= 0) {
      *transferred = std::min(stallOut_, length);
      stallOut_ = -1;
      return kUsbErrorTimeout;
    }
  }
  Answer a = model_.Handle(std::span<const uint8_t>(data, static_cast<size_t>(length)),
                           LinkKind::kUsb);
  std::lock_guard l(mu_);
  *transferred = length;
  if (a.dropLine) {
    unplugged_ = true;
    in_.clear();
    cv_.notify_all();
    return 0;  // the request went out; the device is gone before it answers
  }
  bool lengthPrefixed = a.chunks.size() >= 2 && a.chunks[0].size() == 4;
  uint32_t announced = 0;
  if (lengthPrefixed) std::memcpy(&announced, a.chunks[0].data(), 4);
  for (auto& c : a.chunks)
    if (!c.empty()) in_.push_back(std::move(c));
  if (lengthPrefixed && announced > 0 && announced % 64 == 0) in_.push_back(Bytes{0});
  cv_.notify_all();
  return 0;
}

int UsbFrontend::BulkIn(uint8_t* data, int length, int* transferred, unsigned timeoutMs) {
  *transferred = 0;
  std::unique_lock l(mu_);
  if (inWaitLimit_ > 0) timeoutMs = std::min(timeoutMs, inWaitLimit_);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int got = 0;
  while (got < length) {
    if (unplugged_) return got > 0 ? (*transferred = got, kUsbErrorNoDevice) : kUsbErrorNoDevice;
    if (in_.empty()) {
      // Nothing yet, or a transfer that ran on after full packets: wait for more until the
      // deadline; a time-out keeps the bytes that came (as libusb reports it).
      if (!cv_.wait_until(l, deadline, [&] { return !in_.empty() || unplugged_; })) {
        *transferred = got;
        return kUsbErrorTimeout;
      }
      continue;
    }
    Bytes& front = in_.front();
    size_t take = std::min(front.size() - inPos_, static_cast<size_t>(length - got));
    std::memcpy(data + got, front.data() + inPos_, take);
    got += static_cast<int>(take);
    inPos_ += take;
    if (inPos_ < front.size()) break;  // the host asked for less than the device sent
    bool fullPackets = front.size() % 64 == 0;
    in_.pop_front();
    inPos_ = 0;
    if (!fullPackets) break;  // a short packet ended the transfer
  }
  *transferred = got;
  return 0;
}

void UsbFrontend::Unplug() {
  std::lock_guard l(mu_);
  unplugged_ = true;
  cv_.notify_all();
}
void UsbFrontend::Replug() {
  std::lock_guard l(mu_);
  unplugged_ = false;
  in_.clear();
  inPos_ = 0;
}
void UsbFrontend::SetAccessDenied(bool on) { std::lock_guard l(mu_); accessDenied_ = on; }
void UsbFrontend::SetClaimBusy(bool on) { std::lock_guard l(mu_); claimBusy_ = on; }
void UsbFrontend::SetInWaitLimit(unsigned ms) { std::lock_guard l(mu_); inWaitLimit_ = ms; }
void UsbFrontend::StallOut(int accepted) { std::lock_guard l(mu_); stallOut_ = accepted; }
void UsbFrontend::QueueIn(Bytes bytes) {
  std::lock_guard l(mu_);
  in_.push_back(std::move(bytes));
  cv_.notify_all();
}
size_t UsbFrontend::pendingIn() const {
  std::lock_guard l(mu_);
  size_t n = 0;
  for (auto& c : in_) n += c.size();
  return n - inPos_;
}
bool UsbFrontend::unplugged() const { std::lock_guard l(mu_); return unplugged_; }
bool UsbFrontend::accessDenied() const { std::lock_guard l(mu_); return accessDenied_; }
bool UsbFrontend::claimBusy() const { std::lock_guard l(mu_); return claimBusy_; }
int UsbFrontend::resets() const { std::lock_guard l(mu_); return resets_; }
void UsbFrontend::CountReset() {
  std::lock_guard l(mu_);
  ++resets_;
  in_.clear();
  inPos_ = 0;
}

// ---- the bus ----

void SimUsbBus::Attach(UsbFrontend* d) { std::lock_guard l(mu_); devices_.push_back(d); }
void SimUsbBus::Detach(UsbFrontend* d) {
  std::lock_guard l(mu_);
  devices_.erase(std::remove(devices_.begin(), devices_.end(), d), devices_.end());
}
int SimUsbBus::openContexts() const { std::lock_guard l(mu_); return contexts_; }
int SimUsbBus::openHandles() const { std::lock_guard l(mu_); return handles_; }
int SimUsbBus::claimedInterfaces() const { std::lock_guard l(mu_); return claimed_; }
int SimUsbBus::deviceRefs() const { std::lock_guard l(mu_); return refs_; }

int SimUsbBus::Init(UsbContext* ctx) {
  std::lock_guard l(mu_);
  if (failInit_) {
    *ctx = nullptr;
    return kUsbErrorOther;
  }
  ++contexts_;
  *ctx = this;
  return 0;
}

void SimUsbBus::Exit(UsbContext) { std::lock_guard l(mu_); --contexts_; }

long SimUsbBus::GetDeviceList(UsbContext, UsbDevice** list) {
  std::lock_guard l(mu_);
  std::vector<UsbFrontend*> present;
  for (auto* d : devices_)
    if (!d->unplugged()) present.push_back(d);
  auto* out = new UsbDevice[present.size() + 1];
  for (size_t i = 0; i < present.size(); ++i) out[i] = present[i];
  out[present.size()] = nullptr;
  refs_ += static_cast<int>(present.size());
  *list = out;
  return static_cast<long>(present.size());
}

void SimUsbBus::FreeDeviceList(UsbDevice* list, bool unrefDevices) {
  std::lock_guard l(mu_);
  if (unrefDevices)
    for (UsbDevice* p = list; *p; ++p) --refs_;
  delete[] list;
}

int SimUsbBus::GetDeviceDescriptor(UsbDevice dev, UsbDeviceDescriptor* desc) {
  auto* d = static_cast<UsbFrontend*>(dev);
  desc->idVendor = d->vendor();
  desc->idProduct = d->productId();
  desc->iProduct = 2;
  desc->iSerialNumber = 3;
  return 0;
}

UsbDevice SimUsbBus::RefDevice(UsbDevice dev) {
  std::lock_guard l(mu_);
  ++refs_;
  return dev;
}
void SimUsbBus::UnrefDevice(UsbDevice) { std::lock_guard l(mu_); --refs_; }

int SimUsbBus::Open(UsbDevice dev, UsbHandle* handle) {
  auto* d = static_cast<UsbFrontend*>(dev);
  *handle = nullptr;
  if (d->unplugged()) return kUsbErrorNoDevice;
  if (d->accessDenied()) return kUsbErrorAccess;
  std::lock_guard l(mu_);
  ++handles_;
  *handle = new Handle{d};
  return 0;
}

void SimUsbBus::Close(UsbHandle handle) {
  auto* h = static_cast<Handle*>(handle);
  std::lock_guard l(mu_);
  if (h->claimed) --claimed_;  // libusb releases what is still claimed on close
  --handles_;
  delete h;
}

int SimUsbBus::GetStringDescriptorAscii(UsbHandle handle, uint8_t index, unsigned char* data,
                                        int length) {
  auto* h = static_cast<Handle*>(handle);
  const std::string& s = index == 2 ? h->device->product() : h->device->serial();
  if (index != 2 && index != 3) return kUsbErrorNotFound;
  int n = std::min<int>(static_cast<int>(s.size()), length - 1);
  std::memcpy(data, s.data(), static_cast<size_t>(n));
  data[n] = 0;
  return n;
}

int SimUsbBus::ClaimInterface(UsbHandle handle, int iface) {
  auto* h = static_cast<Handle*>(handle);
  if (iface != 0) return kUsbErrorNotFound;
  if (h->device->claimBusy()) return kUsbErrorBusy;
  std::lock_guard l(mu_);
  if (!h->claimed) ++claimed_;
  h->claimed = true;
  return 0;
}

int SimUsbBus::ReleaseInterface(UsbHandle handle, int) {
  auto* h = static_cast<Handle*>(handle);
  std::lock_guard l(mu_);
  if (!h->claimed) return kUsbErrorNotFound;
  h->claimed = false;
  --claimed_;
  return 0;
}

int SimUsbBus::ResetDevice(UsbHandle handle) {
  auto* h = static_cast<Handle*>(handle);
  if (h->device->unplugged()) return kUsbErrorNoDevice;
  h->device->CountReset();
  return 0;
}

int SimUsbBus::BulkTransfer(UsbHandle handle, unsigned char endpoint, unsigned char* data,
                            int length, int* transferred, unsigned int timeoutMs) {
  auto* h = static_cast<Handle*>(handle);
  if (!h->claimed) return kUsbErrorIo;
  if (endpoint == 0x02) return h->device->BulkOut(data, length, transferred);
  if (endpoint == 0x81) return h->device->BulkIn(data, length, transferred, timeoutMs);
  *transferred = 0;
  return kUsbErrorPipe;
}

}  // namespace sim
