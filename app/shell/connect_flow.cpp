/*
 * Stateless helpers that turn family, firmware, serial text and status words into names, a mode
 * and a refusal, with ManagerTitle joining such results into one caption.
 */
#include "shell/connect_flow.h"

#include <cstdio>

#include "records/instrument_text.h"

namespace shell {

CString ProductName(int family) {
  switch (family) {
    case kFamilyVyx: return u"Tidewell Vyx\u00AE";
    case kFamilyVyxSE: return u"Pellacord\u2122 Vyx";
    case kFamilyQ47: return u"Model Q47";
    default: return {};
  }
}

int SerialNumberOf(const CString& serialText) {
  size_t i = 0;
  // Only ASCII letters are skipped, so "AB-12" stops at the dash and yields 0.
  while (i < serialText.size() && ((serialText[i] >= u'A' && serialText[i] <= u'Z') ||
                                   (serialText[i] >= u'a' && serialText[i] <= u'z')))
    ++i;
  long long n = 0;
  for (; i < serialText.size() && serialText[i] >= u'0' && serialText[i] <= u'9'; ++i) {
    n = n * 10 + (serialText[i] - u'0');
    // Checked after each digit, so n stays below 22 billion and cannot overflow; larger serials
    // clamp to the int maximum.
    if (n > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return static_cast<int>(n);
}

bool IsRefusedFirmware(const CString& model, float firmware) {
  // The f suffix matters: a float holding exactly 1.117 compares equal and is accepted.
  return model.rfind(u"Vyx", 0) == 0 && firmware < 1.117f;
}

InstrumentMode ModeOf(int family, float firmware, const uint32_t* extendedStatus) {
  // When the pointer is not null, it must reach at least four words.
  if (family == kFamilyQ47 && firmware >= 2.0f && extendedStatus) {
    if (extendedStatus[3] == 1) return {1, u"RT-60"};
    if (extendedStatus[3] == 2) return {2, u"FFT"};
  }
  return {};
}

CString ManagerTitle(const CString& productName, const CString& modeName, int serialNumber) {
  char serial[24];
  // Pads to seven digits, 1234 giving " (0001234)"; longer numbers are not cut.
  std::snprintf(serial, sizeof serial, " (%07d)", serialNumber);
  return productName + u" Instrument Manager - " + modeName + platform::FromUtf8(serial);
}

}  // namespace shell
