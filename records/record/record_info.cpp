/*
 * Saves and loads one entry; fields are read by position, so both directions must keep the same
 * order.
 */
#include "records/record/record_info.h"

IMPLEMENT_SERIAL(CARInfo, CObject, 1)

void CARInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteI32(kVersion);
    ar.WriteTimeText(time);
    ar.WriteI32(info1);
    ar.WriteI32(info2);
    ar.WriteI32(info3);
    ar.WriteI32(info4);
    ar.WriteI32(info5);
    return;
  }
  if (ar.GetObjectSchema() >= 2000) {
    ar.ReadI32();  // version word, skipped
    time = ar.ReadTimeText();
  } else {
    // A first word below 3 is a version followed by the time text; a larger one is the time.
    const int32_t first = ar.ReadI32();
    time = first < 3 ? ar.ReadTimeText() : static_cast<int64_t>(first);
  }
  info1 = ar.ReadI32();
  info2 = ar.ReadI32();
  info3 = ar.ReadI32();
  info4 = ar.ReadI32();
  info5 = ar.ReadI32();
}
