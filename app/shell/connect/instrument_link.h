// What the application object asks of the instrument access facade for its gates and its
// mode check. The facade (app/comm) is wrapped in an implementation of this interface when a
// connection is made; tests put a scripted one in its place.
#pragma once
#include <cstdint>

#include "platform/text.h"
#include "platform/types.h"

class InstrumentLink {
 public:
  virtual ~InstrumentLink() = default;
  // The connected instrument's firmware version as the facade holds it.
  virtual float GetFirmwareVersion() = 0;
  // A text of system information (such as 0x2000F); false when the request failed.
  virtual bool GetSystemInfoText(int32_t infoId, CString& text) = 0;
  // Reads the extended status (16 words); false when the request failed.
  virtual bool ReadExtendedStatus(DWORD status[16]) = 0;
};
