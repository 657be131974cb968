// One line of a calibration-history log in memory: a calibration (kind 1) or a calibration
// check (kind 2, marked "EACHECK"), with serial, preamplifier, reference level, level, date
// and an optional spectrum of up to 36 band levels. Fields are joined by the user's list
// separator; a line written under another locale (";" against ",") still parses.
#pragma once
#include <cstdint>

#include "platform/text.h"
#include "platform/types.h"

class CCalibrationEntry {
 public:
  static constexpr int kMaxSpectrum = 36;
  static constexpr int IDS_KIND_CALIBRATION = 1113;
  static constexpr int IDS_KIND_CHECK = 1114;

  CCalibrationEntry();
  explicit CCalibrationEntry(char16_t separator);
  CCalibrationEntry(const CCalibrationEntry&) = default;
  CCalibrationEntry& operator=(const CCalibrationEntry&) = default;

  void CopyFrom(const CCalibrationEntry& other) { *this = other; }
  // Back to the empty state, the separator taken from the locale again.
  void Clear();
  // TRUE when the whole line was taken by the grammar. A "BIN" count below 0, or more
  // values announced than the line holds, makes the line unparsable; above 36 the first 36
  // values are kept and the rest are read and dropped.
  BOOL ParseLine(const CString& line);
  // The line in canonical form: the spectrum part is always present; an empty preamplifier
  // name is written "Unknown" so that no field is empty.
  CString FormatLine() const;
  // This entry becomes `base` with its gaps ("---" levels, a missing spectrum) filled from
  // `other`.
  BOOL MergeWith(const CCalibrationEntry& base, const CCalibrationEntry& other);
  CString GetKindText() const;
  // Serial, preamplifier and date present: an entry that describes one calibration.
  bool IsComplete() const;
  // The same calibration: same serial number, preamplifier, date and kind.
  bool SameCalibration(const CCalibrationEntry& other) const;

  // The number at the start of a level text ("94.00 dB" -> 94; "--- dB" and nothing -> 0);
  // "," reads as the decimal sign.
  static double LeadingNumber(const CString& text);
  // A number read from a log line as a float: beyond a float's range (no instrument writes
  // such a value) it is held at the range's end instead of overflowing the conversion.
  static float ToFloat(double v);
  // Whether a level text holds a measured level: a finite number first ("--- dB" holds none).
  static bool HasLevel(const CString& text);
  // The deviation as the window and the print show it ("%.2f dB"), "--- dB" when there is none.
  static CString DeviationText(float deviation);

  // The separator of the user's locale (first character of its list separator).
  static char16_t LocaleSeparator();

  int32_t kind = 0;
  int32_t spectrumCount = 0;
  int32_t serialNumber = 0;
  CString referenceLevelText;
  CString levelText;
  CString serialText;
  CString preampText;
  CString dateText;
  float deviation = 0.f;
  float spectrum[kMaxSpectrum] = {};
  CString separator;
};
