/*
 * Turns the numeric codes of a measurement-log entry into display text: one function names the
 * type, the other reads the cause and value, whose meaning depends on that type. Both are plain
 * lookups that keep no state, and a code that is not listed gives an empty string.
 */
#include "export/soundlevel/meas_log_texts.h"

#include "records/record/norv_record.h"

CString CNorvMeasLogTexts::GetEventTypeText(int type) {
  switch (type) {
    case 1: return u"Stop";
    case 2: return u"Run";
    case 4: return u"Pause";
    case 8: return u"Resume";
    case 16: return u"Voice Annotation";
    case 32: return u"Sound";
    case 64: return u"Calibration Check";
    case 129: return u"Time Sync";
    case 130: return u"Back Erase";
    case 131: return u"Marker";
    case 132: return u"Calibration Change";
    case 133:
    case 134: return u"Preamp Change";
    case 135: return u"File Avg";
    case 136: return u"Watchdog";
    case 137: return u"USB";
    case 138: return u"Fault";
    default: return {};
  }
}

CString CNorvMeasLogTexts::GetEventDetailText(const CNorvRecord* record, int type, int cause, int value) {
  if (type == 32) {
    switch (cause) {
      case 256: return u"Event";
      case 512: return u"Measurement";
      case 1024: return u"Marker";
      default: return {};
    }
  }
  if (type == 129) {
    const int64_t v = cause == 512 ? -int64_t(value) : int64_t(value);  // the lowest value negates too
    // A Q47 record from firmware 2.2 on holds the correction in tenths of a second, so 15 prints
    // as 1.5; other records print the whole number. The small tolerance lets a float just under
    // 2.2 still pass.
    const bool tenths = record && record->ModelText().rfind(u"Q47", 0) == 0 && record->FirmwareVersion() >= 2.2f - 1e-6f;
    if (!tenths) return u"Correction " + platform::Format(" %lld", static_cast<long long>(v));
    const double s = double(v) / 10.0;
    if (s > 3600) return u"Correction > 3600s";
    if (s < -3600) return u"Correction <-3600s";
    return u"Correction " + platform::Format(" %.1f", s);
  }
  if (type == 131) {
    // Marker causes are multiples of 256: 256 gives marker index 0 and 2560 gives index 9. Without
    // a record there is no name to look up.
    if (cause >= 256 && cause <= 2560 && cause % 256 == 0 && record) return record->MarkerName(cause / 256 - 1);
    return {};
  }
  switch (cause) {
    case 256: return u"Key";
    case 512: return u"IO";
    case 1024: return u"Timer";
    case 2048: return u"Power";
    case 4096: return u"Memory";
    case 8192: return u"Preamp Connected";
    case 16384: return u"Preamp Disconnected";
    case 32768: return u"Stable";
    case 33024: return u"Q47 NWX-KB";
    case 33280: return u"Analog Modem";
    case 33792: return u"Other";
    default: return {};
  }
}
