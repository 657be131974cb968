/*
 * Moves log entries to and from archives in two layouts. CRunRecord writes the current one and
 * reads both, choosing by the archive's schema; RUNRECORD reads the old one, and a constructor
 * turns it into a CRunRecord. Both classes share LoadOldRunRecordFields for the old form.
 */
#include "records/measlog/run_record.h"

#include "records/record/record_schema.h"

IMPLEMENT_SERIAL(CRunRecord, CObject, VERSIONABLE_SCHEMA | kRecordArchiveSchema)
IMPLEMENT_SERIAL(RUNRECORD, CObject, VERSIONABLE_SCHEMA | 1)

CRunRecord::CRunRecord(int32_t kind_, int32_t flags_, int64_t time_, int32_t index, int32_t value1_, int32_t value2_)
    : time(time_), kind(kind_), flags(flags_), value1(value1_), value2(value2_) {
  // The index goes to the field that matches the kind; for other kinds it is dropped and both
  // fields stay -1.
  if (kind == kLogVoiceAnnotation) voiceIndex = index;
  if (kind == kLogSound) soundIndex = index;
}

CRunRecord::CRunRecord(const RUNRECORD& old)
    : time(old.time),
      kind(old.kind),
      flags(old.flags),
      voiceIndex(old.voiceIndex),
      soundIndex(old.soundIndex),
      value1(old.value1),
      value2(old.value2) {}

void LoadOldRunRecordFields(CArchive& ar, int32_t& kind, int32_t& flags, int32_t& voiceIndex, int32_t& value1,
                            int64_t& time, int32_t& soundIndex, int32_t& value2) {
  int32_t version = ar.ReadI32();
  kind = ar.ReadI32();
  flags = ar.ReadI32();
  voiceIndex = ar.ReadI32();
  value1 = ar.ReadI32();
  time = ar.ReadTimeText();
  // Version 1 ends after the time and version 2 after soundIndex. Reading further would consume
  // the data that follows the entry.
  soundIndex = version >= 2 ? ar.ReadI32() : 0;
  value2 = version >= 3 ? ar.ReadI32() : 0;
}

void CRunRecord::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteI32(kVersion);
    ar.WriteI32(kind);
    ar.WriteI32(flags);
    ar.WriteI32(voiceIndex);
    ar.WriteI32(value1);
    ar.WriteTimeText(time);
    ar.WriteI32(soundIndex);
    ar.WriteI32(value2);
    return;
  }
  // The schema must be tested first, because version 1 means different things: all seven fields
  // here, but only five in the old layout.
  if (IsOldSchema(ar)) {
    LoadOldRunRecordFields(ar, kind, flags, voiceIndex, value1, time, soundIndex, value2);
    return;
  }
  ar.ReadI32();  // version: every version so far has this layout
  kind = ar.ReadI32();
  flags = ar.ReadI32();
  voiceIndex = ar.ReadI32();
  value1 = ar.ReadI32();
  time = ar.ReadTimeText();
  soundIndex = ar.ReadI32();
  value2 = ar.ReadI32();
}

void RUNRECORD::Serialize(CArchive& ar) {
  if (ar.IsStoring()) throw CArchiveException(CArchiveException::generic, "RUNRECORD is only read from old archives");
  LoadOldRunRecordFields(ar, kind, flags, voiceIndex, value1, time, soundIndex, value2);
}
