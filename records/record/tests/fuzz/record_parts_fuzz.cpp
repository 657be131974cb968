// Loads arbitrary bytes as one of the record's parts (measures, rooms, notes, info entries,
// intervals, events, recordings and their older layouts). The first byte picks the part
// (low four bits) and the archive schema (bit 4 set: older than 2000); any damage must end
// in CArchiveException, never in a crash or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/archive.h"
#include "platform/file.h"
#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"
#include "records/measures/measure.h"
#include "records/measures/measure_rt60.h"
#include "records/record/note.h"
#include "records/record/record_info.h"
#include "records/measures/room.h"
#include "records/measlog/speech_data.h"

namespace {

template <class T>
void LoadPart(CArchive& ar) {
  T part;
  part.Serialize(ar);
}

void LoadOldObject(CArchive& ar) {
  std::unique_ptr<CObject> obj(ar.ReadObject(nullptr));
  if (auto* iv = dynamic_cast<IntervalInfo*>(obj.get())) CIntervalInfo converted(*iv);
  if (auto* ev = dynamic_cast<EventInfo*>(obj.get())) CEventInfo converted(*ev);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const UINT schema = (data[0] & 0x10) ? 1 : 2000;
  platform::SpanFile span(data + 1, size - 1);
  CAudioSideFile side;
  try {
    CArchive ar(span, CArchive::load);
    ar.SetObjectSchema(schema);
    switch (data[0] & 0x0F) {
      case 0: LoadPart<CMeasureRta>(ar); break;
      case 1: LoadPart<CMeasureRt60>(ar); break;
      case 2: LoadPart<CPartition>(ar); break;
      case 3: LoadPart<CNoteData>(ar); break;
      case 4: LoadPart<CARInfo>(ar); break;
      case 5: LoadPart<CIntervalInfo>(ar); break;
      case 6: LoadPart<CEventInfo>(ar); break;
      case 7: {
        CSpeechData rec;
        rec.SerializeWithSideFile(ar, side);
        rec.LoadSamples(side);
        break;
      }
      case 8: {
        CAudioArray list;
        try {
          list.SerializeWithSideFile(ar, side);
        } catch (...) {
          for (CObject* p : list) delete p;
          throw;
        }
        for (CObject* p : list) delete p;
        break;
      }
      default: LoadOldObject(ar); break;
    }
  } catch (const CArchiveException&) {
  }
  return 0;
}
