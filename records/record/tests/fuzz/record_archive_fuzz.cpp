// Fuzzes the loading of a ".norvdl" record archive: the two leading words (schema and
// family), then the record list with every record and part, in the current and in the old
// layouts. Any damage must end in CArchiveException, never in a crash, an overrun, a leak or
// a huge allocation.
#include <cstdint>

#include "platform/file.h"
#include "records/record/record_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::SpanFile in(data, size);
  CArchive ar(in, CArchive::load);
  CRecordList list;
  try {
    LoadRecordArchive(ar, list);
    // What loaded must also store.
    platform::MemFile out;
    CArchive store(out, CArchive::store);
    StoreRecordArchive(store, list, list.familyWord);
    store.Close();
  } catch (const CArchiveException&) {
  }
  return 0;
}
