/*
 * Stores three CObArray elements, one of them null, compares the exact bytes and loads them back;
 * a second test feeds a huge count and expects an exception and an empty array.
 */
#include "platform/obarray.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class CArrayItem : public CObject {
  DECLARE_SERIAL(CArrayItem)
 public:
  int32_t value = 0;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar.WriteI32(value);
    else
      value = ar.ReadI32();
  }
};
IMPLEMENT_SERIAL(CArrayItem, CObject, 1)

void DeleteElements(CObArray& a) {
  // For loaded elements, which are on the heap; deleting a null one does nothing.
  for (CObject* p : a) delete p;
  a.RemoveAll();
}

TEST(ObArray, StoresCountAndTaggedElementsAndReadsThemBack) {
  CArrayItem one, two;
  one.value = 5;
  two.value = 6;
  CObArray a;
  a.Add(&one);
  a.Add(nullptr);
  a.Add(&two);
  platform::MemFile mem;
  {
    CArchive ar(mem, CArchive::store);
    a.Serialize(ar);
    ar.Close();
  }
  // Little-endian: count 3; FF FF announces a new class with schema 1 and a 10-byte name, then
  // value 5; 0 is the null element; 0x8001 refers back to class 1, then value 6.
  const std::vector<uint8_t> expected = {3, 0, 0xFF, 0xFF, 1, 0, 10, 0, 'C', 'A', 'r', 'r', 'a', 'y', 'I', 't', 'e',
                                         'm', 5, 0, 0, 0, 0, 0, 0x01, 0x80, 6, 0, 0, 0};
  EXPECT_EQ(mem.bytes(), expected);

  platform::MemFile in(mem.bytes());
  CArchive ar(in, CArchive::load);
  CObArray b;
  b.Serialize(ar);
  ASSERT_EQ(b.GetSize(), 3);
  EXPECT_EQ(static_cast<CArrayItem*>(b[0])->value, 5);
  EXPECT_EQ(b[1], nullptr);
  EXPECT_EQ(static_cast<CArrayItem*>(b[2])->value, 6);
  EXPECT_EQ(b.GetAt(3), nullptr);
  DeleteElements(b);
}

TEST(ObArray, ImpossibleCountIsAnArchiveError) {
  // FF FF escapes to a 32-bit count, here 0x7FFFFFFF.
  const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  platform::MemFile in(bytes);
  CArchive ar(in, CArchive::load);
  CObArray b;
  EXPECT_THROW(b.Serialize(ar), CArchiveException);
  EXPECT_EQ(b.GetSize(), 0);
}

}  // namespace
