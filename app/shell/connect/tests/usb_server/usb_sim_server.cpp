// A test build of the communication server whose USB link reaches a simulated Q47 on the
// simulator's bus in place of libusb. The tests register it in their registry like the real
// server, so the program creates it through the same lookup. The instrument takes firmware
// upgrades; UsbSimInstrument and UsbSimUpgrade hand a test the simulator to look at, and
// UsbSimReplug puts a device that left the bus back on it.
#include "commserver/link/usb_backend.h"
#include "tools/sim/firmware_upgrade.h"
#include "tools/sim/usb_frontend.h"

namespace {

struct SimulatedBus {
  sim::InstrumentModel model{"Q47", "Q4700123"};
  sim::UsbFrontend device{model, "Q47 Sound Level Meter", "Q4700123"};
  sim::SimUsbBus bus;
  std::shared_ptr<sim::FirmwareUpgradeSim> upgrade = sim::FirmwareUpgradeSim::Install(model);
  SimulatedBus() {
    bus.Attach(&device);
    norv::SetUsbBackend(&bus);
  }
  ~SimulatedBus() { norv::SetUsbBackend(nullptr); }
};
SimulatedBus g_bus;

}  // namespace

extern "C" __attribute__((visibility("default"))) sim::InstrumentModel* UsbSimInstrument() { return &g_bus.model; }
extern "C" __attribute__((visibility("default"))) sim::FirmwareUpgradeSim* UsbSimUpgrade() { return g_bus.upgrade.get(); }
extern "C" __attribute__((visibility("default"))) void UsbSimReplug() { g_bus.device.Replug(); }
