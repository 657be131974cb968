// The pieces of the connect command that need no window: the product name of an instrument
// family, the serial number of a serial text, the mode read from the extended status and the
// Instrument Manager's title. Widget-free.
#pragma once
#include <cstdint>

#include "platform/text.h"

namespace shell {

// 1 "Tidewell Vyx®", 2 "Pellacord™ Vyx", 3 "Model Q47", anything else empty.
CString ProductName(int family);
// The digits after the leading letters ("AB01234" -> 1234); 0 when none follow.
int SerialNumberOf(const CString& serialText);
// Vyx firmware below 1.117 is refused.
bool IsRefusedFirmware(const CString& model, float firmware);

struct InstrumentMode {
  int mode = 0;          // 0 NORV, 1 RT-60, 2 FFT
  CString name = u"NORV";
};
// Word 3 of the extended status, consulted only for a Q47 from firmware 2.0.
InstrumentMode ModeOf(int family, float firmware, const uint32_t* extendedStatus);
// "%s Instrument Manager - %s (%07d)".
CString ManagerTitle(const CString& productName, const CString& modeName, int serialNumber);

}  // namespace shell
