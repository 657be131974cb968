/*
 * Checks how an event is stored and loaded. The current form is compared with bytes written out
 * field by field, then loaded back and stored again. Older forms are built by hand and loaded
 * under schema 1999, both straight into the current class and through the older class followed by
 * a conversion. The order of the hand-written fields is therefore the record of the layout that
 * the loader has to keep.
 */
#include "records/histories/event_info.h"

#include <gtest/gtest.h>

#include <memory>

#include "records/tests/stored_form.h"

using stored_form::Bytes;

namespace {

// Most words carry their own number, so two swapped fields show up in the comparison. One octave
// block and one third-octave block are filled and their partners left empty, which covers both
// values of the presence byte.
CEventInfo FilledEvent() {
  CEventInfo e;
  e.startTime = 1700000000;   // 20231114221320
  e.eventTime2 = 1700000060;  // 20231114221420
  e.eventWord1 = 1;
  e.eventWord2 = 2;
  e.eventWord3 = 3;
  e.eventWord4 = 4;
  e.eventWord5 = 5;
  e.eventWord6 = 6;
  e.eventWord7 = 7;
  e.eventWord8 = 8.5f;
  e.eventWord9 = 90.0f;
  e.eventWord10 = 10.0f;
  e.eventWord11 = 11.0f;
  e.eventWord12 = 12.0f;
  e.octaveBlockB.emplace();
  e.octaveBlockB->fill(1.5f);
  e.thirdBlockA.emplace();
  e.thirdBlockA->fill(2.5f);
  e.eventWord13 = 1;
  e.eventWord14 = 0;
  e.eventWord15 = 15;
  e.eventWord16 = 16;
  e.timeHistory.SetSize(2, 1);
  e.timeHistory.m_pRows[0].key = 70.0f;
  e.timeHistory.m_pRows[1].values[0] = 3.0f;
  e.rt60.name = u"T2 Sample";
  return e;
}

TEST(EventInfo, CurrentFormByteForByte) {
  CEventInfo e = FilledEvent();
  Bytes expected;
  expected.i32(1).time("20231114221320").time("20231114221420");
  expected.i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).i32(7).f32(8.5f).f32(90).f32(10).f32(11).f32(12);
  // The RT-60 bytes come from that block's own store, so this test fixes their place between
  // eventWord12 and the band blocks, not their layout.
  expected.append(stored_form::StoreObject(e.rt60));
  expected.u8(0).u8(1);
  for (int i = 0; i < 12; ++i) expected.f32(1.5f);
  expected.u8(1);
  for (int i = 0; i < 36; ++i) expected.f32(2.5f);
  // The leading 0 is the presence byte of thirdBlockB; the four words after it are eventWord13 to
  // eventWord16.
  expected.u8(0).i32(1).i32(0).i32(15).i32(16);
  // Presence byte, version 1, two rows, one column, then the rows: key 70 with value 0, and key 0
  // with value 3.
  expected.u8(1).i32(1).i32(2).i32(1).f32(70).f32(0).f32(0).f32(3);
  const auto stored = stored_form::StoreObject(e);
  ASSERT_EQ(stored, expected.bytes());

  CEventInfo back;
  back.octaveBlockA.emplace();  // freed: its byte is 0
  EXPECT_EQ(stored_form::LoadObject(back, stored), 0u);
  EXPECT_FALSE(back.octaveBlockA.has_value());
  ASSERT_TRUE(back.octaveBlockB.has_value());
  EXPECT_FLOAT_EQ((*back.octaveBlockB)[11], 1.5f);
  EXPECT_FLOAT_EQ((*back.thirdBlockA)[35], 2.5f);
  EXPECT_FALSE(back.thirdBlockB.has_value());
  EXPECT_EQ(back.startTime, 1700000000);
  EXPECT_EQ(back.eventTime2, 1700000060);
  EXPECT_EQ(back.eventWord4, 4);
  EXPECT_FLOAT_EQ(back.eventWord8, 8.5f);
  EXPECT_EQ(back.timeHistory.m_nRows, 2);
  EXPECT_FLOAT_EQ(back.timeHistory.m_pRows[1].values[0], 3.0f);
  // Loading refreshes the RT-60 block's header copies; from then on the form is stable.
  const auto again = stored_form::StoreObject(back);
  // The second store is compared with a third, not with the first, because the refreshed header
  // copies may change bytes. Only the length has to match the first.
  CEventInfo third;
  stored_form::LoadObject(third, again);
  EXPECT_EQ(stored_form::StoreObject(third), again);
  EXPECT_EQ(again.size(), stored.size());

  stored_form::ExpectEveryTruncationFails(stored, [] { return std::make_unique<CEventInfo>(); }, 2000, 13);
}

TEST(EventInfo, NoTimeHistoryRowsIsOneZeroByte) {
  CEventInfo e;
  const auto stored = stored_form::StoreObject(e);
  EXPECT_EQ(stored.back(), 0);
  EXPECT_EQ(stored[stored.size() - 2], 0);  // eventWord16, high byte

  // Loading a 0 byte drops the rows but keeps the counts.
  CEventInfo back;
  // After such a load m_nRows is 4 while m_pRows is empty, so the count cannot serve as a bound
  // for indexing the rows.
  back.timeHistory.SetSize(4, 2);
  EXPECT_EQ(stored_form::LoadObject(back, stored), 0u);
  EXPECT_TRUE(back.timeHistory.m_pRows.empty());
  EXPECT_EQ(back.timeHistory.m_nRows, 4);
  EXPECT_EQ(back.eventWord2, -1);
}

// An event in the form of archives older than schema 2000.
Bytes OldEvent(int32_t marker, bool withHistory) {
  Bytes b;
  // The marker is written only when negative. With marker 0 the form starts directly with
  // eventWord1, here 21, so the sign of the first word tells the two apart.
  if (marker < 0) b.i32(marker);
  b.i32(21).i32(23).time("20231114221320").f32(8).f32(9).f32(10).time("20231114221420").f32(11);
  b.u8(1);
  for (int i = 0; i < 12; ++i) b.f32(1.0f);
  b.u8(0).u8(0).u8(1);
  for (int i = 0; i < 36; ++i) b.f32(2.0f);
  b.i32(13).i32(14).i32(15).i32(16).i32(5).i32(6).f32(12);
  // The word 22 for eventWord2 exists from marker -2 on, and the word 27 for eventWord7, at the
  // very end, from -3 on.
  if (marker < -1) b.i32(22);
  b.u8(withHistory ? 1 : 0);
  if (withHistory) b.i32(1).i32(2).f32(60).f32(61).f32(62);  // versionless
  if (marker <= -3) b.i32(27);
  return b;
}

// Markers 0 and -1 lead to the same fields. A field the form does not hold keeps its default:
// eventWord2 stays -1 up to marker -1, and eventWord7 stays 0 up to -2.
TEST(EventInfo, OlderFormsByMarker) {
  const struct { int32_t marker; int32_t word2, word7; } cases[] = {{0, -1, 0}, {-1, -1, 0}, {-2, 22, 0}, {-3, 22, 27}};
  for (const auto& c : cases) {
    CEventInfo e;
    ASSERT_EQ(stored_form::LoadObject(e, OldEvent(c.marker, true).bytes(), 1999), 0u) << c.marker;
    EXPECT_EQ(e.eventWord1, 21);
    EXPECT_EQ(e.eventWord3, 23);
    EXPECT_EQ(e.eventWord2, c.word2);
    EXPECT_EQ(e.eventWord7, c.word7);
    // The older form has no place for this word.
    EXPECT_EQ(e.eventWord4, 0);
    EXPECT_EQ(e.startTime, 1700000000);
    EXPECT_FLOAT_EQ(e.eventWord12, 12.0f);
    EXPECT_EQ(e.eventWord16, 16);
    EXPECT_TRUE(e.octaveBlockA.has_value());
    EXPECT_TRUE(e.thirdBlockB.has_value());
    ASSERT_EQ(e.timeHistory.m_pRows.size(), 1u);
    EXPECT_FLOAT_EQ(e.timeHistory.m_pRows[0].values[1], 62.0f);
  }
}

TEST(EventInfo, OlderClassIsReadAndConverted) {
  Bytes b;
  // The framework's header for a class seen for the first time: tag 0xFFFF, class schema 1, name
  // length 9 and the name. ReadObject uses it to create the object.
  b.u8(0xFF).u8(0xFF).i16(1).i16(9).raw("EventInfo", 9).append(OldEvent(-3, true).bytes());
  std::unique_ptr<EventInfo> old;
  EXPECT_EQ(stored_form::Load(b.bytes(),
                              [&](CArchive& ar) {
                                // ReadObject returns a newly created object, which the unique_ptr
                                // takes over.
                                old.reset(static_cast<EventInfo*>(ar.ReadObject(RUNTIME_CLASS(EventInfo))));
                              },
                              1999),
            0u);
  ASSERT_TRUE(old);
  CEventInfo e(*old);
  EXPECT_EQ(e.eventWord7, 27);
  EXPECT_FLOAT_EQ((*e.thirdBlockB)[0], 2.0f);
  EXPECT_EQ(e.timeHistory.m_nColumns, 2);
  EXPECT_FLOAT_EQ(e.timeHistory.m_pRows[0].key, 60.0f);
  // The older bytes hold no RT-60 block, so the converted event must still end up with this name
  // and kind.
  EXPECT_EQ(e.rt60.name, u"T2 Sample");
  EXPECT_EQ(e.rt60.kind, 3);
}

}  // namespace
