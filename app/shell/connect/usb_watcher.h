// Watches the USB bus for devices that come and go, on a thread of its own, and tells its
// sink (on that thread) in the terms the main frame reacts to: any arrival or removal is
// "device nodes changed" (7); the removal of one of our instruments is also the removal of
// the instrument's interface class (0x8004). With hot-plug support the events come from
// libusb; without it a worker lists the bus every 2 s and compares. Between events or
// looks the worker ("usb-watcher") sleeps: Stop wakes it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "platform/types.h"

class UsbDeviceWatcher {
 public:
  static constexpr UINT DBT_DEVNODES_CHANGED = 7;
  static constexpr UINT DBT_DEVICEREMOVECOMPLETE = 0x8004;
  static constexpr uint16_t kInstrumentVid = 0x15A3;
  static constexpr uint16_t kInstrumentPid = 0x0100;

  // event: 7 or 0x8004; instrumentInterface: the event concerns the instrument's class.
  using Sink = std::function<void(UINT event, bool instrumentInterface)>;
  explicit UsbDeviceWatcher(Sink sink);
  ~UsbDeviceWatcher();
  UsbDeviceWatcher(const UsbDeviceWatcher&) = delete;
  UsbDeviceWatcher& operator=(const UsbDeviceWatcher&) = delete;

  // Starts watching; false when libusb cannot be used at all.
  bool Start();
  void Stop();
  bool UsesHotplug() const { return m_hotplug; }
  // One device came (arrival) or went, as the hot-plug callback reports it.
  void Deliver(bool arrival, uint16_t vid, uint16_t pid);
  // Our instruments on the bus now, as the last look found them.
  int InstrumentCount() const { return m_instruments; }
  int m_nPollMs = 2000;
  // Cleared: the bus is listed every m_nPollMs even where libusb offers hot-plug events.
  bool m_bHotplugAllowed = true;

 private:
  using Device = std::tuple<uint8_t, uint8_t, uint16_t, uint16_t>;  // bus, address, vid, pid
  std::set<Device> ListBus();
  void PollLoop();
  void EventLoop();
  Sink m_sink;
  void* m_ctx = nullptr;
  int m_handle = 0;
  bool m_hotplug = false;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_instruments{0};
  std::thread m_thread;
  std::mutex m_wakeMutex;  // guards the poll worker's look at m_stop against Stop's wake-up
  std::condition_variable m_wake;
};
