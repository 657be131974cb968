// Fuzzes the archive reader: the first byte of each step picks what to read next, so strings,
// counts, blocks, class records and objects are read in any order from hostile bytes.
#include <cstdint>
#include <memory>

#include "platform/archive.h"

namespace {
class CFuzzItem : public CObject {
  DECLARE_SERIAL(CFuzzItem)
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsLoading()) {
      int32_t n = ar.ReadI32();
      ar.Skip(ar.CheckCount(n, 1, 1 << 20, "item"));
      text = ar.ReadString();
    }
  }
  std::u16string text;
};
IMPLEMENT_SERIAL(CFuzzItem, CObject, VERSIONABLE_SCHEMA | 2)
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::SpanFile in(data, size);
  CArchive ar(in, CArchive::load);
  try {
    for (int step = 0; step < 64 && ar.Remaining() > 0; ++step) {
      switch (ar.ReadU8() % 7) {
        case 0: ar.ReadString(); break;
        case 1: ar.ReadCount(); break;
        case 2: ar.ReadTimeText(); break;
        case 3: delete ar.ReadObject(RUNTIME_CLASS(CFuzzItem)); break;
        case 4: {
          uint32_t n = ar.CheckCount(ar.ReadI32(), 4, 1 << 20, "float");
          std::unique_ptr<float[]> v(new float[n ? n : 1]);
          ar.ReadF32Array(v.get(), n);
          break;
        }
        case 5: ar.ReadClass(nullptr, nullptr); break;
        default: ar.ReadF64(); break;
      }
    }
  } catch (const CArchiveException&) {
  }
  return 0;
}
