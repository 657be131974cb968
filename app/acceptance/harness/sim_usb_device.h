// The connect dialog's view of the simulated USB bus: the one instrument the simulator's test
// server answers for, as the bus lists it.
#pragma once
#include <vector>

#include "comm/usb_devices.h"

namespace acceptance {

struct SimulatedUsbInstrument : comm::UsbEnumerator {
  bool List(std::vector<comm::UsbDeviceRecord>& devices) override {
    comm::UsbDeviceRecord d;
    d.vendor = comm::kMakerVendorId;
    d.product = comm::kMeterProductId;
    d.manufacturer = "Trevik, Inc";
    d.productText = "Q47 Sound Level Meter";
    d.serial = "Q4700123";
    devices = {d};
    return true;
  }
};

}  // namespace acceptance
