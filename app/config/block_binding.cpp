/*
 * Moves single values between a raw instrument block and the record fields that slots point at.
 * UnpackAll and PackAll walk a record's table in order and call Unpack or Pack for each element;
 * these switch on the slot's type, and UnpackInt and PackInt apply the conversion for signed
 * 32-bit fields. Dates, exchange rates and texts are converted by slot type alone, so a slot that
 * does not match its entry would be misread; SlotFits tests for that.
 */
#include "config/block_binding.h"

#include <cstring>
#include <string_view>

#include "records/support/folders_cal.h"
#include "records/instrument/instrument_text.h"
#include "records/levels/level_format.h"
#include "records/record/norv_record.h"

namespace config_blocks {

namespace {

int32_t UnpackInt(Conv conv, int32_t v, int32_t current) {
  switch (conv) {
    case Conv::StoreTime: return v > 86400 ? 0 : v;
    case Conv::AutoCalTime: return v > 86400 ? 9000 : v;
    case Conv::Timer2: return v ? 1 : 0;
    // With two timers on, timer 2 sets 1 and timer 3 then sets 2. With timer 3 off, the 0 or 1
    // already there stays, so the table must list timer 2 first.
    case Conv::Timer3: return v ? 2 : current;  // read after timer 2, which set 0 or 1
    case Conv::Hhmm: return int32_t(SecondsToHhmm(unsigned(v)));
    case Conv::FreqWeighting: return CNorvRecord::IndexToFreqWeightingCode(v);
    case Conv::PeakWeighting: return CNorvRecord::IndexToPeakWeightingCode(v);
    case Conv::Detector: return CNorvRecord::IndexToDetectorCode(v);
    case Conv::DynamicResponse: return v >= 1 && v <= 5 ? v : 1;
    case Conv::ZeroOnUnpack: return 0;
    default: return v;
  }
}

int32_t PackInt(Conv conv, int32_t v) {
  switch (conv) {
    case Conv::Timer2: return v > 0 ? 1 : 0;
    case Conv::Timer3: return v > 1 ? 1 : 0;
    // 830 in the record, half past eight, goes into the block as 30600 seconds.
    case Conv::Hhmm: return int32_t(HhmmToSeconds(unsigned(v)));
    case Conv::FreqWeighting: return CNorvRecord::FreqWeightingCodeToIndex(v);
    case Conv::PeakWeighting: return CNorvRecord::PeakWeightingCodeToIndex(v);
    case Conv::Detector: return CNorvRecord::DetectorCodeToIndex(v);
    default: return v;
  }
}

}  // namespace

void Unpack(const BlockField& f, uint32_t i, Slot slot, Conv conv, const uint8_t* block, size_t n) {
  namespace B = norv::blocks;
  switch (slot.type) {
    case Slot::I32: {
      auto& x = *static_cast<int32_t*>(slot.p);
      x = UnpackInt(conv, B::GetInt(block, n, f, i), x);
      break;
    }
    case Slot::U32: *static_cast<uint32_t*>(slot.p) = B::GetUInt(block, n, f, i); break;
    case Slot::F32: *static_cast<float*>(slot.p) = B::GetFloat(block, n, f, i); break;
    case Slot::I64: {
      const uint32_t local = B::GetUInt(block, n, f, i);
      *static_cast<int64_t*>(slot.p) = int64_t(local) + GetTimeZoneBiasSeconds(local);
      break;
    }
    // A block value of 0 is rate 3, and 2 is rate 5; Pack takes the 3 off again.
    case Slot::U8: *static_cast<uint8_t*>(slot.p) = uint8_t(B::GetInt(block, n, f, i) + 3); break;
    case Slot::Text: {
      const std::string bytes = B::GetText(block, n, f, i);  // at most the entry's 256 bytes
      CString device(bytes.size(), u'\0');
      // The cast to uint8_t keeps bytes above 127 positive: 0xE9 becomes U+00E9, where a signed
      // char would give U+FFE9.
      for (size_t k = 0; k < bytes.size(); ++k) device[k] = char16_t(uint8_t(bytes[k]));
      *static_cast<CString*>(slot.p) = DeviceToUnicodeString(device);
      break;
    }
    case Slot::Floats: {
      auto* v = static_cast<float*>(slot.p);
      // Bounded by the slot and by the entry, at 4 bytes a value: an entry of 40 bytes fills 10
      // floats at most.
      for (uint32_t k = 0; k < slot.n && 4 * k < f.size; ++k) v[k] = B::GetArrayFloat(block, n, f, i, k);
      break;
    }
  }
}

void Pack(const BlockField& f, uint32_t i, Slot slot, Conv conv, uint8_t* block, size_t n) {
  namespace B = norv::blocks;
  switch (slot.type) {
    case Slot::I32: B::PutInt(block, n, f, PackInt(conv, *static_cast<int32_t*>(slot.p)), i); break;
    case Slot::U32: B::PutUInt(block, n, f, *static_cast<uint32_t*>(slot.p), i); break;
    case Slot::F32: B::PutFloat(block, n, f, *static_cast<float*>(slot.p), i); break;
    case Slot::I64: {
      const int64_t utc = *static_cast<int64_t*>(slot.p);
      B::PutUInt(block, n, f, uint32_t(utc + GetUtcOffsetSeconds(utc)), i);
      break;
    }
    case Slot::U8: B::PutInt(block, n, f, int32_t(*static_cast<uint8_t*>(slot.p)) - 3, i); break;
    case Slot::Text: {
      const BYTE* bytes = UnicodeToDeviceBytes(*static_cast<CString*>(slot.p));
      const auto* text = reinterpret_cast<const char*>(bytes);
      // strnlen stops at the terminator or, without one, at kDeviceBytesLength, so nothing beyond
      // is read.
      B::PutText(block, n, f, std::string_view(text, strnlen(text, kDeviceBytesLength)), i);
      break;
    }
    case Slot::Floats: {
      const auto* v = static_cast<const float*>(slot.p);
      for (uint32_t k = 0; k < slot.n && 4 * k < f.size; ++k) B::PutArrayFloat(block, n, f, i, k, v[k]);
      break;
    }
  }
}

bool SlotFits(const BlockField& f, const Slot& slot, Conv conv) {
  switch (f.type) {
    case FieldType::Int:
      return slot.type == Slot::I32 || (slot.type == Slot::U8 && conv == Conv::ExchangeRate);
    case FieldType::UInt: return slot.type == Slot::U32 || (slot.type == Slot::I64 && conv == Conv::Date);
    case FieldType::Float: return slot.type == Slot::F32;
    case FieldType::Text: return slot.type == Slot::Text;
    // The count must match exactly, since the loops in Unpack and Pack would quietly stop at the
    // shorter one: 10 floats need an entry of 40 bytes.
    case FieldType::FloatArray: return slot.type == Slot::Floats && slot.n * 4 == f.size;
    default: return false;
  }
}

}  // namespace config_blocks
