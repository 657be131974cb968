// Creation of the parts that the record loads from its archive.
#include "records/record/norv_record.h"
#include "records/record/note.h"
#include "records/record/record_info.h"

CObject* CNorvRecord::CreateInfoEntry() { return new CARInfo; }
CObject* CNorvRecord::CreateNote() { return new CNoteData; }

void CNorvRecord::MarkPartitionAveraged() {
  partition.receivingRoom.rt60.auxCode = 2;
  partition.receivingRoom.rt60.name = u"T2 Average";
}
