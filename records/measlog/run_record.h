// One entry of a record's measurement log (`CRunRecord`) and the older entry class
// `RUNRECORD`, which only archives written before schema 2000 hold; the owning array converts
// it into a `CRunRecord` when it loads such an archive.
#pragma once
#include <cstdint>

#include "platform/archive.h"

// Log entry kinds (the low byte of the instrument's code).
enum RunRecordKind : int32_t {
  kLogStop = 1,
  kLogRun = 2,
  kLogPause = 4,
  kLogResume = 8,
  kLogVoiceAnnotation = 16,
  kLogSound = 32,
  kLogCalibrationCheck = 64,
  kLogTimeSync = 129,
  kLogBackErase = 130,
  kLogMarker = 131,
  kLogCalibrationChange = 132,
  kLogPreampChange = 133,
  kLogPreampChange2 = 134,
  kLogFileAvg = 135,
  kLogWatchdog = 136,
  kLogUsb = 137,
  kLogFault = 138,
};

class RUNRECORD;

class CRunRecord : public CObject {
  DECLARE_SERIAL(CRunRecord)

 public:
  static constexpr int32_t kVersion = 1;

  CRunRecord() = default;
  CRunRecord(int32_t kind, int32_t flags, int64_t time, int32_t index, int32_t value1, int32_t value2);
  // Field-by-field copy of an entry read from an old archive.
  explicit CRunRecord(const RUNRECORD& old);

  void Serialize(CArchive& ar) override;

  // ---- Named reads: the cause is the flags byte in place (256, 512, ...), the value the
  // entry's 16-bit value (a calibration level x 100, a clock correction), the row the
  // entry's 32-bit value (the time-history row it belongs to).
  int64_t Time() const { return time; }
  int32_t Type() const { return kind; }
  int32_t Cause() const { return flags; }
  int32_t Value() const { return value1; }
  int32_t ThRow() const { return value2; }

  int64_t time = 0;
  int32_t kind = 0;
  int32_t flags = 0;  // the second byte of the instrument's code, kept in place
  int32_t voiceIndex = -1;
  int32_t soundIndex = -1;
  int32_t value1 = -1;
  int32_t value2 = 0;
};

// Older log entry; load only.
class RUNRECORD : public CObject {
  DECLARE_SERIAL(RUNRECORD)

 public:
  void Serialize(CArchive& ar) override;

  int32_t kind = 0;
  int32_t flags = 0;
  int64_t time = 0;
  int32_t voiceIndex = -1;
  int32_t soundIndex = -1;
  int32_t value1 = -1;
  int32_t value2 = 0;
};

// The entry form of archives older than schema 2000, shared by both classes.
void LoadOldRunRecordFields(CArchive& ar, int32_t& kind, int32_t& flags, int32_t& voiceIndex, int32_t& value1,
                            int64_t& time, int32_t& soundIndex, int32_t& value2);
