/*
 * Checks the defaults of a partition and its two rooms, and the exact bytes they store. The
 * expected form is put together from the partition's fields, the receiving room and then the
 * source room, with each room's measure stored separately and pasted in, so this test fixes the
 * order around the measures and not their inner layout.
 */
#include "records/measures/room.h"

#include <gtest/gtest.h>

#include <memory>

#include "records/tests/stored_form.h"

using stored_form::Bytes;

namespace {

TEST(Room, ConstructedValues) {
  CPartition p;
  EXPECT_EQ(p.partitionValue1, 1);
  EXPECT_EQ(p.partitionValue2, 0);
  EXPECT_EQ(p.name, u"R1R2");
  EXPECT_EQ(p.sourceRoom.name, u"R1");
  EXPECT_EQ(p.sourceRoom.roomValue2, 1);
  EXPECT_EQ(p.sourceRoom.analyser.name, u"L1");
  EXPECT_EQ(p.receivingRoom.name, u"R2");
  EXPECT_EQ(p.receivingRoom.roomValue3, 2);
  EXPECT_EQ(p.receivingRoom.rt60.name, u"T2");
  EXPECT_EQ(p.receivingRoom.analyser1.name, u"L2");
  CRoom plain;
  EXPECT_EQ(plain.roomValue1, 1);
  EXPECT_TRUE(plain.name.empty());
}

TEST(Room, PartitionFormByteForByte) {
  CPartition p;
  p.partitionValue1 = 7;
  p.partitionValue2 = 8;
  p.partitionValue3 = 9;
  p.receivingRoom.roomValue2 = 20;
  p.receivingRoom.roomValue3 = 30;
  // These two changes must leave no trace in the expected bytes, as the receiving room's analyser
  // blocks are not stored.
  p.receivingRoom.analyser1.name = u"changed";
  p.receivingRoom.analyser2.block[0] = 0x44;

  const auto rt60 = stored_form::StoreObject(p.receivingRoom.rt60);
  const auto rta = stored_form::StoreObject(p.sourceRoom.analyser);
  Bytes expected;
  expected.i32(7).i32(8).i32(9).str(u"R1R2");
  expected.i32(1).i32(1).i32(30).i32(20).str(u"R2").append(rt60);  // value3 before value2
  expected.i32(1).i32(1).i32(1).i32(1).str(u"R1").append(rta);
  const auto stored = stored_form::StoreObject(p);
  EXPECT_EQ(stored, expected.bytes());

  CPartition back;
  // Stale contents show that loading resets both analyser blocks to fresh ones and does not merely
  // leave them alone.
  back.receivingRoom.analyser1.name = u"stale";
  back.receivingRoom.analyser2.block[0] = 0x55;
  EXPECT_EQ(stored_form::LoadObject(back, stored, 1999), 0u);  // the same form in every schema
  EXPECT_EQ(back.partitionValue3, 9);
  EXPECT_EQ(back.receivingRoom.roomValue2, 20);
  EXPECT_EQ(back.receivingRoom.roomValue3, 30);
  EXPECT_EQ(back.receivingRoom.analyser1.name, u"L2");
  EXPECT_EQ(back.receivingRoom.analyser2.block[0], 0);
  EXPECT_EQ(back.sourceRoom.analyser.name, u"L1");
  EXPECT_EQ(back.receivingRoom.rt60.name, u"T2");

  stored_form::ExpectEveryTruncationFails(stored, [] { return std::make_unique<CPartition>(); }, 2000, 5);
}

}  // namespace
