// The archive schema of record archives: the document writes 2000; archives below it hold
// the older layouts that every record part still reads.
#pragma once
#include <cstdint>

#include "platform/archive.h"

constexpr int32_t kRecordArchiveSchema = 2000;

// No stored record is shorter than this (one of all-zero words, the shortest there is, takes
// over 700 bytes), so a record count is bounded by the bytes that are left.
constexpr uint64_t kMinStoredRecordBytes = 256;

// True when the archive being loaded is older than schema 2000.
inline bool IsOldSchema(const CArchive& ar) { return ar.GetObjectSchema() < static_cast<UINT>(kRecordArchiveSchema); }
