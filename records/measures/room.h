// Room-acoustics part of a record: a partition between a source room and a receiving room.
// The receiving room holds the record's reverberation-time measure; the rooms' analyser
// blocks are filled by the translation. Only the first measure of each room is stored.
#pragma once
#include <cstdint>

#include "platform/archive.h"
#include "platform/text.h"
#include "records/measures/measure.h"
#include "records/measures/measure_rt60.h"

class CRoom : public CObject {
  DECLARE_SERIAL(CRoom)

 public:
  static constexpr int32_t kVersion = 1;

  CRoom() = default;
  ~CRoom() override = default;
  CRoom(const CRoom&) = default;
  CRoom& operator=(const CRoom&) = default;

  // The room's own fields; subclasses add the form of their first measure.
  void Serialize(CArchive& ar) override;
  virtual void SetDefaults() {}

  int32_t roomValue1 = 1;
  int32_t roomValue2 = 0;
  int32_t roomValue3 = 0;
  CString name;
};

// The source room: one analyser block ("L1").
class CRoomTx : public CRoom {
  DECLARE_SERIAL(CRoomTx)

 public:
  CRoomTx();
  void Serialize(CArchive& ar) override;
  void SetDefaults() override;

  CMeasureRta analyser;
};

// The receiving room: the reverberation-time measure ("T2") and two analyser blocks that are
// not stored.
class CRoomRx : public CRoom {
  DECLARE_SERIAL(CRoomRx)

 public:
  CRoomRx();
  void Serialize(CArchive& ar) override;
  void SetDefaults() override;

  CMeasureRt60 rt60;
  CMeasureRta analyser1;
  CMeasureRta analyser2;
};

// Stored without a version word: the three values, the name, then both rooms.
class CPartition : public CObject {
  DECLARE_SERIAL(CPartition)

 public:
  CPartition() = default;
  void Serialize(CArchive& ar) override;

  CRoomRx receivingRoom;
  CRoomTx sourceRoom;
  int32_t partitionValue1 = 1;
  int32_t partitionValue2 = 0;
  int32_t partitionValue3 = 0;
  CString name = u"R1R2";
};
