// An object array that owns its elements and stores them under one kind word instead of a
// class record per element. The record keeps its intervals, events and FFT measures in such
// arrays and the measurement log its entries; other owners use it as a plain owning array.
#pragma once
#include <cstdint>

#include "platform/archive.h"
#include "platform/obarray.h"

class CMyObArray : public CObArray {
  DECLARE_SERIAL(CMyObArray)

 public:
  // Element classes of the stored kinds; other kinds are only for arrays never stored.
  enum Kind : int32_t { kNone = 0, kRunRecords = 1, kIntervals = 4, kEvents = 5, kFftMeasures = 6 };
  static constexpr int32_t kVersion = 1;

  CMyObArray() = default;
  explicit CMyObArray(int32_t kind_) : kind(kind_) {}
  ~CMyObArray() override;

  // Deletes every element, first to last, and empties the array.
  void DeleteAll();

  // Schema 2000 and above: version, kind, count and the elements' own forms. Older archives
  // hold a tagged object array of the older element classes, converted by the owner's kind.
  // A failure part-way leaves the elements loaded so far in the array.
  void Serialize(CArchive& ar) override;

  int32_t kind = kNone;

 private:
  void LoadOldSchema(CArchive& ar);
};

// A new, empty element of the class that a stored kind names; null for other kinds.
CObject* CreateArrayElement(int32_t kind);
