// How the configuration records fill and read their raw instrument blocks: each record keeps
// a table that names, for every entry of the block's one description (records/*_block.h),
// where its value lives in the record, how it is converted and which instruments fill it.
// The places themselves come only from the description.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/text.h"
#include "records/instrument/block_field.h"

namespace config_blocks {

using norv::blocks::BlockField;
using norv::blocks::FieldType;

// Where a value lives in the record and of which type.
struct Slot {
  enum Type : uint8_t { I32, U32, F32, I64, U8, Text, Floats };
  Type type;
  void* p;
  uint32_t n = 1;  // values of a Floats slot

  Slot(int32_t& v) : type(I32), p(&v) {}
  Slot(uint32_t& v) : type(U32), p(&v) {}
  Slot(float& v) : type(F32), p(&v) {}
  Slot(int64_t& v) : type(I64), p(&v) {}
  Slot(uint8_t& v) : type(U8), p(&v) {}
  Slot(CString& v) : type(Text), p(&v) {}
  template <size_t N>
  Slot(float (&v)[N]) : type(Floats), p(v), n(uint32_t(N)) {}
};

// Conversions between an entry and its field; None copies the value.
enum class Conv : uint8_t {
  None,
  StoreTime,        // a daily time above 86400 s unpacks as 0
  AutoCalTime,      // ... as 9000
  Date,             // local seconds in the block, UTC in the record
  Timer2,           // "timer 2 on" <-> NumTimers > 0
  Timer3,           // "timer 3 on" <-> NumTimers > 1
  Hhmm,             // seconds of day in the block, hours x 100 + minutes in the record
  FreqWeighting,    // display index in the block, instrument code in the record
  PeakWeighting,
  Detector,
  ExchangeRate,     // rate minus 3 in the block
  DynamicResponse,  // outside 1..5 unpacks as 1
  ZeroOnUnpack,     // packed as it stands, always unpacked as 0
};

// Which instruments fill an entry: all, or only those with the room-acoustics, first and
// second FFT or heater features (the settings record decides from model and firmware).
enum class Gate : uint8_t { All, RoomAcoustics, Fft1, Fft2, Heater };

template <class R>
struct Binding {
  const BlockField* field;
  Slot (*at)(R& record, uint32_t element);
  Conv conv = Conv::None;
  Gate gate = Gate::All;
};

// One element of an entry, block to record and record to block. Texts go through the
// instrument's character set one byte per character; a packed text is cut to 255 bytes and
// keeps the bytes behind its terminator; the tails of the entries are never touched.
void Unpack(const BlockField& f, uint32_t i, Slot slot, Conv conv, const uint8_t* block, size_t n);
void Pack(const BlockField& f, uint32_t i, Slot slot, Conv conv, uint8_t* block, size_t n);

template <class R, size_t N, class Taken>
void UnpackAll(const Binding<R> (&table)[N], R& record, const uint8_t* block, size_t n, Taken taken) {
  for (const Binding<R>& b : table) {
    if (!taken(b.gate)) continue;
    for (uint32_t i = 0; i < b.field->count; ++i) Unpack(*b.field, i, b.at(record, i), b.conv, block, n);
  }
}

template <class R, size_t N>
void PackAll(const Binding<R> (&table)[N], R& record, uint8_t* block, size_t n) {
  for (const Binding<R>& b : table)
    for (uint32_t i = 0; i < b.field->count; ++i) Pack(*b.field, i, b.at(record, i), b.conv, block, n);
}

// True when the slot's type fits the entry's type and conversion (tables check themselves
// with it in the tests).
bool SlotFits(const BlockField& f, const Slot& slot, Conv conv);

}  // namespace config_blocks

// A table entry's place in the record: an expression of the record `r` and the element `i`.
#define CONFIG_SLOT(Record, expr) [](Record& r, [[maybe_unused]] uint32_t i) { return config_blocks::Slot(expr); }
