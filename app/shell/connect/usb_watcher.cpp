#include "shell/connect/usb_watcher.h"

#include <libusb.h>
#include <pthread.h>

#include <chrono>

namespace {

int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* dev, libusb_hotplug_event event, void* user) {
  libusb_device_descriptor d{};
  if (libusb_get_device_descriptor(dev, &d) != 0) d = {};
  static_cast<UsbDeviceWatcher*>(user)->Deliver(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, d.idVendor, d.idProduct);
  return 0;
}

// The worker's name, as `top -H` and /proc show it.
void NameThisThread() { pthread_setname_np(pthread_self(), "usb-watcher"); }

}  // namespace

UsbDeviceWatcher::UsbDeviceWatcher(Sink sink) : m_sink(std::move(sink)) {}

UsbDeviceWatcher::~UsbDeviceWatcher() { Stop(); }

bool UsbDeviceWatcher::Start() {
  libusb_context* ctx = nullptr;
  if (libusb_init(&ctx) != 0) return false;
  m_ctx = ctx;
  {
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_stop = false;
  }
  int n = 0;
  for (const Device& d : ListBus()) n += std::get<2>(d) == kInstrumentVid && std::get<3>(d) == kInstrumentPid;
  m_instruments = n;
  if (m_bHotplugAllowed && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
    libusb_hotplug_callback_handle handle = 0;
    const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    if (libusb_hotplug_register_callback(ctx, static_cast<libusb_hotplug_event>(events), LIBUSB_HOTPLUG_NO_FLAGS,
                                         LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                         OnHotplug, this, &handle) == LIBUSB_SUCCESS) {
      m_handle = handle;
      m_hotplug = true;
      m_thread = std::thread([this] {
        NameThisThread();
        EventLoop();
      });
      return true;
    }
  }
  m_thread = std::thread([this] {
    NameThisThread();
    PollLoop();
  });
  return true;
}

void UsbDeviceWatcher::Stop() {
  {
    // Under the lock: the poll worker between its look at the flag and its wait would
    // otherwise miss the wake-up and sleep a whole period.
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_stop = true;
  }
  m_wake.notify_all();
  auto* ctx = static_cast<libusb_context*>(m_ctx);
  // The event loop sleeps in libusb until something happens: deregistering and the
  // interrupt wake it, and it then sees the stop flag.
  if (m_hotplug && ctx) {
    libusb_hotplug_deregister_callback(ctx, m_handle);
    libusb_interrupt_event_handler(ctx);
  }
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
  // Each call sleeps until a hot-plug event or Stop wakes it (libusb's own bound is a
  // minute): an idle program costs no wake-ups here.
  while (!m_stop) libusb_handle_events_completed(ctx, nullptr);
}

void UsbDeviceWatcher::PollLoop() {
  std::set<Device> last = ListBus();
  std::unique_lock<std::mutex> lock(m_wakeMutex);
  // One sleep per period, cut short only by Stop.
  while (!m_wake.wait_for(lock, std::chrono::milliseconds(m_nPollMs), [this] { return m_stop.load(); })) {
    lock.unlock();
    std::set<Device> now = ListBus();
    for (const Device& d : last)
      if (!now.count(d)) Deliver(false, std::get<2>(d), std::get<3>(d));
    for (const Device& d : now)
      if (!last.count(d)) Deliver(true, std::get<2>(d), std::get<3>(d));
    last = std::move(now);
    lock.lock();
  }
}
