// Loads arbitrary bytes as a time history and as an event time history. The first byte picks
// the archive schema (odd: older than 2000); any damage must end in CArchiveException.
#include <cstddef>
#include <cstdint>

#include "platform/archive.h"
#include "platform/file.h"
#include "records/histories/event_time_history.h"
#include "records/histories/time_history_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  UINT schema = (data[0] & 1) ? 1 : 2000;
  bool event = (data[0] & 2) != 0;
  platform::SpanFile span(data + 1, size - 1);
  try {
    CArchive ar(span, CArchive::load);
    ar.SetObjectSchema(schema);
    if (event) {
      CEventTimeHistManager m;
      m.Serialize(ar);
    } else {
      CTimeHistoryManager m;
      m.Serialize(ar);
    }
  } catch (const CArchiveException&) {
  }
  return 0;
}
