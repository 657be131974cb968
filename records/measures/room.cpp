#include "records/measures/room.h"

IMPLEMENT_SERIAL(CRoom, CObject, 1)
IMPLEMENT_SERIAL(CRoomTx, CRoom, 1)
IMPLEMENT_SERIAL(CRoomRx, CRoom, 1)
IMPLEMENT_SERIAL(CPartition, CObject, 1)

// The stored order puts roomValue3 before roomValue2; every schema reads the same form.
void CRoom::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteI32(kVersion);
    ar.WriteI32(roomValue1);
    ar.WriteI32(roomValue3);
    ar.WriteI32(roomValue2);
    ar.WriteString(name);
    return;
  }
  ar.ReadI32();  // version, not tested
  roomValue1 = ar.ReadI32();
  roomValue3 = ar.ReadI32();
  roomValue2 = ar.ReadI32();
  name = ar.ReadString();
}

CRoomTx::CRoomTx() { CRoomTx::SetDefaults(); }

void CRoomTx::SetDefaults() {
  roomValue1 = 1;
  roomValue2 = 1;
  roomValue3 = 1;
  name = u"R1";
  analyser.name = u"L1";
}

void CRoomTx::Serialize(CArchive& ar) {
  CRoom::Serialize(ar);
  analyser.Serialize(ar);
}

CRoomRx::CRoomRx() { CRoomRx::SetDefaults(); }

void CRoomRx::SetDefaults() {
  roomValue1 = 1;
  roomValue2 = 2;
  roomValue3 = 2;
  name = u"R2";
  rt60.name = u"T2";
}

void CRoomRx::Serialize(CArchive& ar) {
  CRoom::Serialize(ar);
  rt60.Serialize(ar);
  if (ar.IsLoading()) {
    // The analyser blocks are not part of the stored form: they come back as defaults.
    analyser1 = CMeasureRta();
    analyser2 = CMeasureRta();
  }
}

void CPartition::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteI32(partitionValue1);
    ar.WriteI32(partitionValue2);
    ar.WriteI32(partitionValue3);
    ar.WriteString(name);
  } else {
    partitionValue1 = ar.ReadI32();
    partitionValue2 = ar.ReadI32();
    partitionValue3 = ar.ReadI32();
    name = ar.ReadString();
  }
  receivingRoom.Serialize(ar);
  sourceRoom.Serialize(ar);
}
