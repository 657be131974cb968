// The framework's array of object pointers (CObArray) and its typed wrapper. The array does
// not own its elements: owners delete them (the record model's owning array, CMyObArray, and
// the classes that keep typed arrays do so in their destructors).
//
// Archive form (CObArray::Serialize): the framework count, then each element as an object
// with its class record (CArchive::WriteObject / ReadObject).
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/archive.h"

class CObArray : public CObject {
 public:
  CObArray() = default;
  CObArray(const CObArray&) = delete;
  CObArray& operator=(const CObArray&) = delete;
  ~CObArray() override = default;

  INT GetSize() const { return static_cast<INT>(items_.size()); }
  INT GetCount() const { return GetSize(); }
  bool IsEmpty() const { return items_.empty(); }
  INT GetUpperBound() const { return GetSize() - 1; }

  // Index must be in range (the framework asserts); out of range gives null here.
  CObject* GetAt(INT i) const { return InRange(i) ? items_[static_cast<size_t>(i)] : nullptr; }
  void SetAt(INT i, CObject* p) {
    if (InRange(i)) items_[static_cast<size_t>(i)] = p;
  }
  CObject* operator[](INT i) const { return GetAt(i); }

  INT Add(CObject* p) {
    items_.push_back(p);
    return GetSize() - 1;
  }
  void InsertAt(INT i, CObject* p) {
    if (i < 0) i = 0;
    if (i > GetSize()) i = GetSize();
    items_.insert(items_.begin() + i, p);
  }
  void RemoveAt(INT i, INT count = 1) {
    if (!InRange(i) || count <= 0) return;
    size_t end = std::min(items_.size(), static_cast<size_t>(i) + static_cast<size_t>(count));
    items_.erase(items_.begin() + i, items_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  void RemoveAll() { items_.clear(); }
  void SetSize(INT n) { items_.resize(n < 0 ? 0 : static_cast<size_t>(n), nullptr); }

  // Storing writes the framework count and every element with its class record; loading
  // empties the array and reads elements of any class derived from CObject. When loading
  // fails part-way, the elements read so far stay in the array (the owner deletes them).
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(items_.size());
      for (CObject* p : items_) ar.WriteObject(p);
      return;
    }
    RemoveAll();
    uint64_t n = ar.ReadCount();
    // The smallest element is a null tag of two bytes.
    uint32_t count = ar.CheckCount(static_cast<int64_t>(std::min<uint64_t>(n, INT64_MAX)), 2,
                                   CArchive::kMaxElements, "object array element");
    items_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) items_.push_back(ar.ReadObject(nullptr));
  }

  std::vector<CObject*>::const_iterator begin() const { return items_.begin(); }
  std::vector<CObject*>::const_iterator end() const { return items_.end(); }

 private:
  bool InRange(INT i) const { return i >= 0 && static_cast<size_t>(i) < items_.size(); }
  std::vector<CObject*> items_;
};

// CTypedPtrArray<CObArray, T*>: the same array with element access typed as T*.
template <class Base, class T>
class CTypedPtrArray : public Base {
 public:
  T GetAt(INT i) const { return static_cast<T>(Base::GetAt(i)); }
  T operator[](INT i) const { return GetAt(i); }
  INT Add(T p) { return Base::Add(p); }
  void SetAt(INT i, T p) { Base::SetAt(i, p); }
  void InsertAt(INT i, T p) { Base::InsertAt(i, p); }
};
