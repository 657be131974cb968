// Owning arrays: the kind-word form, its checks against damaged counts, and the conversion of
// old tagged arrays.
#include <gtest/gtest.h>

#include <memory>

#include "records/record/my_ob_array.h"
#include "records/measlog/run_record.h"
#include "records/tests/stored_form.h"

namespace {

using stored_form::Bytes;

// Builds one element by hand, its words in stored order: version 1, kind, flags, voice index,
// value1, time, sound index, value2. The flags are fixed at 0x1200, so it matches just elements
// created with those flags.
Bytes RunRecordForm(int32_t kind, int32_t voice, int32_t value1, const char* time, int32_t sound, int32_t value2) {
  Bytes b;
  b.i32(1).i32(kind).i32(0x1200).i32(voice).i32(value1).time(time).i32(sound).i32(value2);
  return b;
}

// Comparing with a hand-built form before loading back keeps a mistake shared by storing and
// loading from cancelling out. The leading words 1, 1, 2 are version, kind and count. The elements
// follow without a class tag, so the kind word has to tell the loader which class to create.
TEST(MyObArray, StoresVersionKindCountAndElementsWithoutClassRecords) {
  CMyObArray a(CMyObArray::kRunRecords);
  a.Add(new CRunRecord(kLogVoiceAnnotation, 0x1200, 1236142800, 0, 7, 8));   // 2009-03-04 05:00:00
  // The fourth argument lands in a different word by kind: the 0 above becomes the voice index of
  // kind 16, this 3 the sound index of kind 32. The other index is stored as -1.
  a.Add(new CRunRecord(kLogSound, 0x1200, 0, 3, -1, 0));
  Bytes expected;
  expected.i32(1).i32(1).i32(2);
  expected.append(RunRecordForm(16, 0, 7, "20090304050000", -1, 8).bytes());
  expected.append(RunRecordForm(32, -1, -1, "19700101000000", 3, 0).bytes());
  auto bytes = stored_form::StoreObject(a);
  EXPECT_EQ(bytes, expected.bytes());

  CMyObArray b(CMyObArray::kIntervals);  // the stored kind replaces the owner's
  EXPECT_EQ(stored_form::LoadObject(b, bytes), 0u);
  EXPECT_EQ(b.kind, CMyObArray::kRunRecords);
  ASSERT_EQ(b.GetSize(), 2);
  auto* e = static_cast<CRunRecord*>(b[0]);
  EXPECT_EQ(e->kind, 16);
  EXPECT_EQ(e->flags, 0x1200);
  EXPECT_EQ(e->voiceIndex, 0);
  EXPECT_EQ(e->soundIndex, -1);
  EXPECT_EQ(e->time, 1236142800);
  EXPECT_EQ(e->value2, 8);
  EXPECT_EQ(static_cast<CRunRecord*>(b[1])->soundIndex, 3);
}

TEST(MyObArray, DamagedCountsAndUnknownKindsAreArchiveErrors) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Each form starts with version, kind and count. The last one announces one element but breaks
  // off after that element's second word, so the error has to come up from loading the element
  // itself.
  Case cases[] = {
      {"negative count", Bytes().i32(1).i32(1).i32(-1)},
      {"count beyond the archive", Bytes().i32(1).i32(1).i32(1000000)},
      {"unknown kind with elements", Bytes().i32(1).i32(7).i32(1).i32(0).i32(0)},
      {"short element", Bytes().i32(1).i32(1).i32(1).i32(1).i32(2)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMyObArray a;
    // EXPECT_THROW matches the class itself, so a pointer to the exception, which is what MFC
    // customarily throws, would fail here.
    EXPECT_THROW(stored_form::LoadObject(a, c.bytes.bytes()), CArchiveException);
  }
  // With a count of 0 no element has to be created, so the same kind 7 loads without an error and
  // is kept as read.
  CMyObArray empty;
  EXPECT_EQ(stored_form::LoadObject(empty, Bytes().i32(1).i32(7).i32(0).bytes()), 0u);
  EXPECT_EQ(empty.kind, 7);
}

TEST(MyObArray, EveryTruncationFails) {
  CMyObArray a(CMyObArray::kRunRecords);
  a.Add(new CRunRecord(kLogRun, 0, 100, -1, 1, 2));
  a.Add(new CRunRecord(kLogStop, 0, 200, -1, 3, 4));
  auto bytes = stored_form::StoreObject(a);
  stored_form::ExpectEveryTruncationFails(bytes, [] { return std::make_unique<CMyObArray>(); });
}

// The old form: a framework object array of tagged elements, converted by the owner's kind.
Bytes OldEntry(int32_t version, int32_t kind, int32_t value1) {
  Bytes b;
  b.i32(version).i32(kind).i32(0).i32(-1).i32(value1).time("20010203040506");
  // Later versions append words: version 1 ends at the time, version 2 adds the sound index 5,
  // version 3 also value2 as 6. Reading a short entry by the longest layout would run into the
  // next element's tag.
  if (version >= 2) b.i32(5);
  if (version >= 3) b.i32(6);
  return b;
}

// The tag MFC writes before the first object of a class: 0xFFFF, a 16-bit schema, the 16-bit name
// length and the name without a terminator. The length's high byte is fixed at 0, so names may
// have at most 255 characters.
Bytes ClassRecord(const char* name) {
  Bytes b;
  b.u8(0xFF).u8(0xFF).u8(1).u8(0).u8(static_cast<uint8_t>(std::strlen(name))).u8(0).raw(name, std::strlen(name));
  return b;
}

TEST(MyObArray, OldSchemaConvertsTaggedEntries) {
  Bytes b;
  b.u8(4).u8(0);  // framework count 4
  b.append(ClassRecord("RUNRECORD").bytes()).append(OldEntry(1, 2, 10).bytes());
  // The two bytes read as 0x8001: the high bit marks a class already met, and 1 is the number it
  // got on first loading.
  b.u8(1).u8(0x80).append(OldEntry(3, 1, 11).bytes());  // the same class again by index
  b.u8(0).u8(0);                                        // a null element is skipped
  b.append(ClassRecord("CRunRecord").bytes()).append(OldEntry(2, 4, 12).bytes());
  CMyObArray a(CMyObArray::kRunRecords);
  EXPECT_EQ(stored_form::LoadObject(a, b.bytes(), 1), 0u);
  ASSERT_EQ(a.GetSize(), 3);
  auto* first = static_cast<CRunRecord*>(a[0]);
  EXPECT_EQ(first->kind, 2);
  EXPECT_EQ(first->soundIndex, 0);  // version 1 has neither soundIndex nor value2
  EXPECT_EQ(first->value2, 0);
  EXPECT_EQ(first->value1, 10);
  auto* second = static_cast<CRunRecord*>(a[1]);
  EXPECT_EQ(second->soundIndex, 5);
  EXPECT_EQ(second->value2, 6);
  auto* third = static_cast<CRunRecord*>(a[2]);
  EXPECT_EQ(third->soundIndex, 5);
  EXPECT_EQ(third->value2, 0);
  EXPECT_EQ(third->time, 981173106);

  // An owner of another kind converts nothing (and keeps nothing of the old elements).
  CMyObArray other(CMyObArray::kIntervals);
  EXPECT_EQ(stored_form::LoadObject(other, b.bytes(), 1), 0u);
  EXPECT_EQ(other.GetSize(), 0);
}

// Old arrays name RUNRECORD as an element class, so it is still needed for loading; storing one
// must raise an error and not write the old layout again.
TEST(RunRecord, StoringIsRefusedForTheOldClass) {
  RUNRECORD old;
  EXPECT_THROW(stored_form::StoreObject(old), CArchiveException);
}

}  // namespace

#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"

namespace {

TEST(MyObArray, EventsLoadUnderTheStoredKind) {
  CMyObArray a(CMyObArray::kEvents);
  for (int i = 0; i < 2; ++i) {
    auto* e = new CEventInfo;
    e->eventWord1 = 10 + i;
    e->eventWord9 = 70.5f;
    a.Add(e);
  }
  auto bytes = stored_form::StoreObject(a);
  CEventInfo single;
  single.eventWord1 = 10;
  single.eventWord9 = 70.5f;
  Bytes head;
  head.i32(1).i32(5).i32(2);
  auto one = stored_form::StoreObject(single);
  // This must hold before the comparisons below, because std::equal with three iterators does not
  // check where the second range ends. The head is three 4-byte words, hence the first element at
  // offset 12.
  ASSERT_EQ(bytes.size(), head.size() + 2 * one.size());
  EXPECT_TRUE(std::equal(head.bytes().begin(), head.bytes().end(), bytes.begin()));
  EXPECT_TRUE(std::equal(one.begin(), one.end(), bytes.begin() + 12));

  CMyObArray b(CMyObArray::kIntervals);
  EXPECT_EQ(stored_form::LoadObject(b, bytes), 0u);
  EXPECT_EQ(b.kind, CMyObArray::kEvents);
  ASSERT_EQ(b.GetSize(), 2);
  ASSERT_TRUE(b[1]->IsKindOf(RUNTIME_CLASS(CEventInfo)));
  EXPECT_EQ(static_cast<CEventInfo*>(b[1])->eventWord1, 11);
}

// One event in the old form: first word 0 or more is eventWord1 (no marker).
Bytes OldEvent(int32_t word1) {
  // The four zero bytes after the levels say that none of the four spectra follows; a 1 would
  // announce a block of floats.
  Bytes b;
  b.i32(word1).i32(3).time("20090304050607").f32(2.5f).f32(71.0f).f32(72.0f).time("20090304050610").f32(73.0f);
  b.u8(0).u8(0).u8(0).u8(0);
  b.i32(13).i32(14).i32(15).i32(16).i32(5).i32(6).f32(12.0f);
  b.u8(0);  // no time history
  return b;
}

TEST(MyObArray, OldEventsConvertIntoCurrentEvents) {
  Bytes b;
  b.u8(3).u8(0);
  b.append(ClassRecord("EventInfo").bytes()).append(OldEvent(1).bytes());
  b.u8(1).u8(0x80).append(OldEvent(2).bytes());
  // The index is still 1: loaded objects take numbers too, but the class keeps the one it got
  // first.
  b.u8(1).u8(0x80).append(OldEvent(3).bytes());
  CMyObArray a(CMyObArray::kEvents);
  EXPECT_EQ(stored_form::LoadObject(a, b.bytes(), 1), 0u);
  ASSERT_EQ(a.GetSize(), 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(a[i]->IsKindOf(RUNTIME_CLASS(CEventInfo)));
    auto* e = static_cast<CEventInfo*>(a[i]);
    EXPECT_EQ(e->eventWord1, i + 1);
    EXPECT_FLOAT_EQ(e->eventWord8, 2.5f);
    EXPECT_EQ(e->eventWord16, 16);
    // 05:06:07 is 367 seconds after 05:00:00, so 1236142800 + 367 = 1236143167.
    EXPECT_EQ(e->startTime, 1236143167);
  }
}

TEST(MyObArray, IntervalsRoundTrip) {
  CMyObArray a(CMyObArray::kIntervals);
  auto* in = new CIntervalInfo;
  in->duration = 60.0f;
  in->leq = 70.0f;
  a.Add(in);
  CMyObArray b;
  EXPECT_EQ(stored_form::LoadObject(b, stored_form::StoreObject(a)), 0u);
  ASSERT_EQ(b.GetSize(), 1);
  EXPECT_FLOAT_EQ(static_cast<CIntervalInfo*>(b[0])->leq, 70.0f);
}

}  // namespace
