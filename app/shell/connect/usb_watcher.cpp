#include "shell/connect/usb_watcher.h"

#include <libusb.h>

#include <chrono>

namespace {

int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* dev, libusb_hotplug_event event, void* user) {
  libusb_device_descriptor d{};
  if (libusb_get_device_descriptor(dev, &d) != 0) d = {};
  static_cast<UsbDeviceWatcher*>(user)->Deliver(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, d.idVendor, d.idProduct);
  return 0;
}

}  // namespace

UsbDeviceWatcher::UsbDeviceWatcher(Sink sink) : m_sink(std::move(sink)) {}

UsbDeviceWatcher::~UsbDeviceWatcher() { Stop(); }

bool UsbDeviceWatcher::Start() {
  libusb_context* ctx = nullptr;
  if (libusb_init(&ctx) != 0) return false;
  m_ctx = ctx;
  m_stop = false;
  int n = 0;
  for (const Device& d : ListBus()) n += std::get<2>(d) == kInstrumentVid && std::get<3>(d) == kInstrumentPid;
  m_instruments = n;
  if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
    libusb_hotplug_callback_handle handle = 0;
    const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    if (libusb_hotplug_register_callback(ctx, static_cast<libusb_hotplug_event>(events), LIBUSB_HOTPLUG_NO_FLAGS,
                                         LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                         OnHotplug, this, &handle) == LIBUSB_SUCCESS) {
      m_handle = handle;
      m_hotplug = true;
      m_thread = std::thread([this] { EventLoop(); });
      return true;
    }
  }
  m_thread = std::thread([this] { PollLoop(); });
  return true;
}

void UsbDeviceWatcher::Stop() {
  m_stop = true;
  auto* ctx = static_cast<libusb_context*>(m_ctx);
  // Deregistering wakes the event loop, which then sees the stop flag.
  if (m_hotplug && ctx) libusb_hotplug_deregister_callback(ctx, m_handle);
  if (m_thread.joinable()) m_thread.join();
  m_hotplug = false;
  if (ctx) libusb_exit(ctx);
  m_ctx = nullptr;
}

void UsbDeviceWatcher::Deliver(bool arrival, uint16_t vid, uint16_t pid) {
  const bool ours = vid == kInstrumentVid && pid == kInstrumentPid;
  if (ours) m_instruments += arrival ? 1 : (m_instruments > 0 ? -1 : 0);
  if (!m_sink) return;
  if (!arrival && ours) m_sink(DBT_DEVICEREMOVECOMPLETE, true);
  m_sink(DBT_DEVNODES_CHANGED, false);
}

std::set<UsbDeviceWatcher::Device> UsbDeviceWatcher::ListBus() {
  std::set<Device> devices;
  auto* ctx = static_cast<libusb_context*>(m_ctx);
  libusb_device** list = nullptr;
  ssize_t n = libusb_get_device_list(ctx, &list);
  for (ssize_t i = 0; i < n; ++i) {
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(list[i], &d) != 0) continue;
    devices.emplace(libusb_get_bus_number(list[i]), libusb_get_device_address(list[i]), d.idVendor, d.idProduct);
  }
  if (list) libusb_free_device_list(list, 1);
  return devices;
}

void UsbDeviceWatcher::EventLoop() {
  auto* ctx = static_cast<libusb_context*>(m_ctx);
  while (!m_stop) {
    timeval tv{0, 200'000};
    libusb_handle_events_timeout_completed(ctx, &tv, nullptr);
  }
}

void UsbDeviceWatcher::PollLoop() {
  std::set<Device> last = ListBus();
  while (!m_stop) {
    for (int waited = 0; waited < m_nPollMs && !m_stop; waited += 50)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (m_stop) break;
    std::set<Device> now = ListBus();
    for (const Device& d : last)
      if (!now.count(d)) Deliver(false, std::get<2>(d), std::get<3>(d));
    for (const Device& d : now)
      if (!last.count(d)) Deliver(true, std::get<2>(d), std::get<3>(d));
    last = std::move(now);
  }
}
