// Records of archives older than schema 2000.
#include "records/norv_record.h"

void CNorvRecord::LoadOldSchema(CArchive&) {
  throw CArchiveException(CArchiveException::badSchema, "records older than schema 2000 cannot be read yet");
}
