/*
 * Turns the numeric type, cause and value of a log entry into the words shown for it. The detail
 * text looks at the type first, because one cause number reads differently under different types
 * (256 is "Event" for a sound, "Key" in the general table). Numbers that no table holds give an
 * empty string.
 */
#include "shell/meas_log_texts.h"

#include "records/norv_record.h"

namespace shell {

QString MeasLogEventTypeText(int32_t kind) {
  switch (kind) {
    case 1: return "Stop";
    case 2: return "Run";
    case 4: return "Pause";
    case 8: return "Resume";
    case 16: return "Voice Annotation";
    case 32: return "Sound";
    case 64: return "Calibration Check";
    case 129: return "Time Sync";
    case 130: return "Back Erase";
    case 131: return "Marker";
    case 132: return "Calibration Change";
    case 133:
    case 134: return "Preamp Change";
    case 135: return "File Avg";
    case 136: return "Watchdog";
    case 137: return "USB";
    case 138: return "Fault";
    default: return {};
  }
}

namespace {

QString CauseText(int32_t cause) {
  switch (cause) {
    case 256: return "Key";
    case 512: return "IO";
    case 1024: return "Timer";
    case 2048: return "Power";
    case 4096: return "Memory";
    case 8192: return "Preamp Connected";
    case 16384: return "Preamp Disconnected";
    case 32768: return "Stable";
    case 33024: return "Q47 NWX-KB";
    case 33280: return "Analog Modem";
    case 33792: return "Other";
    default: return {};
  }
}

// Clock corrections of Q47 firmware 2.2 and later are in tenths of a second.
bool CorrectionInTenths(const CNorvRecord& record) {
  // The small margin lets a version that float rounding leaves just under 2.2 still count as 2.2.
  return QString::fromStdU16String(record.ModelText()).startsWith("Q47") && record.FirmwareVersion() >= 2.2f - 1e-4f;
}

}  // namespace

QString MeasLogEventDetailText(const CNorvRecord& record, int32_t kind, int32_t cause, int32_t value) {
  switch (kind) {
    case 32:
      switch (cause) {
        case 256: return "Event";
        case 512: return "Measurement";
        case 1024: return "Marker";
        default: return {};
      }
    case 129: {
      // Cause 512 reverses the sign. Widening to 64 bits first lets even the lowest 32-bit value
      // be negated without overflow.
      const int64_t v = cause == 512 ? -int64_t(value) : int64_t(value);
      QString text = "Correction ";
      if (!CorrectionInTenths(record)) return text + QString::asprintf(" %lld", static_cast<long long>(v));
      // In tenths, 15 with cause 512 shows -1.5, and 36005 is 3600.5 seconds, so it shows ">
      // 3600s".
      const double seconds = double(v) / 10.0;
      if (seconds > 3600) return text + "> 3600s";
      if (seconds < -3600) return text + "<-3600s";
      return text + QString::asprintf(" %.1f", seconds);
    }
    case 131:
      // Multiples of 256 select the marker: 256 is name 0, 768 is name 2, 2560 is name 9.
      if (cause >= 256 && cause <= 2560 && cause % 256 == 0)
        return QString::fromStdU16String(record.MarkerName(cause / 256 - 1));
      return {};
    default:
      return CauseText(cause);
  }
}

}  // namespace shell
