#include "records/record/my_ob_array.h"

#include <memory>

#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"
#include "records/measures/measure_fft.h"
#include "records/record/record_schema.h"
#include "records/measlog/run_record.h"

IMPLEMENT_DYNCREATE(CMyObArray, CObject)

namespace {

// The smallest stored element: no element form is shorter than its version word.
constexpr uint64_t kMinElementBytes = 4;

bool IsStoredKind(int32_t kind) {
  return kind == CMyObArray::kRunRecords || kind == CMyObArray::kIntervals || kind == CMyObArray::kEvents ||
         kind == CMyObArray::kFftMeasures;
}

// Converts one element of an old tagged array into the current class of the array's kind;
// null when the element does not belong to that kind. Takes ownership of `old` either way.
CObject* ConvertOldElement(int32_t kind, std::unique_ptr<CObject> old) {
  switch (kind) {
    case CMyObArray::kRunRecords:
      if (old->IsKindOf(RUNTIME_CLASS(CRunRecord))) return old.release();
      if (old->IsKindOf(RUNTIME_CLASS(RUNRECORD))) return new CRunRecord(static_cast<const RUNRECORD&>(*old));
      return nullptr;
    case CMyObArray::kIntervals:
      if (old->IsKindOf(RUNTIME_CLASS(CIntervalInfo))) return old.release();
      if (old->IsKindOf(RUNTIME_CLASS(IntervalInfo))) return new CIntervalInfo(static_cast<IntervalInfo&>(*old));
      return nullptr;
    case CMyObArray::kEvents:
      if (old->IsKindOf(RUNTIME_CLASS(CEventInfo))) return old.release();
      if (old->IsKindOf(RUNTIME_CLASS(EventInfo))) return new CEventInfo(static_cast<EventInfo&>(*old));
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

CObject* CreateArrayElement(int32_t kind) {
  switch (kind) {
    case CMyObArray::kRunRecords:
      return new CRunRecord;
    case CMyObArray::kIntervals:
      return new CIntervalInfo;
    case CMyObArray::kEvents:
      return new CEventInfo;
    case CMyObArray::kFftMeasures:
      return new CMeasureFft;
    default:
      return nullptr;
  }
}

CMyObArray::~CMyObArray() { DeleteAll(); }

void CMyObArray::DeleteAll() {
  for (CObject* p : *this) delete p;
  RemoveAll();
}

void CMyObArray::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteI32(kVersion);
    ar.WriteI32(kind);
    ar.WriteI32(GetSize());
    for (CObject* p : *this) {
      if (!p) throw CArchiveException(CArchiveException::generic, "an owning array holds an empty element");
      p->Serialize(ar);
    }
    return;
  }
  if (IsOldSchema(ar)) {
    LoadOldSchema(ar);
    return;
  }
  ar.ReadI32();  // array version: one layout so far
  kind = ar.ReadI32();
  int32_t n = ar.ReadI32();
  // An unknown kind stores elements this program cannot read: their bytes would be taken
  // for whatever follows, so the archive is refused rather than misread.
  if (n != 0 && !IsStoredKind(kind))
    throw CArchiveException(CArchiveException::badClass,
                            "the archive is damaged: array of unknown kind " + std::to_string(kind));
  uint32_t count = ar.CheckCount(n, kMinElementBytes, CArchive::kMaxElements, "array element");
  for (uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<CObject> element(CreateArrayElement(kind));
    if (!element) throw CArchiveException(CArchiveException::badClass, "cannot create an array element");
    element->Serialize(ar);
    Add(element.release());
  }
}

void CMyObArray::LoadOldSchema(CArchive& ar) {
  struct OldElements : CObArray {
    ~OldElements() override {
      for (CObject* p : *this) delete p;
    }
  } old;
  old.Serialize(ar);
  for (INT i = 0; i < old.GetSize(); ++i) {
    CObject* p = old.GetAt(i);
    if (!p) continue;
    old.SetAt(i, nullptr);
    if (CObject* converted = ConvertOldElement(kind, std::unique_ptr<CObject>(p))) Add(converted);
  }
}
