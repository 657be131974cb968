// Times of records as the exports write them: the stored seconds' calendar fields (no
// time-zone conversion) through a strftime format.
#pragma once
#include <cstdint>

#include "platform/text.h"

CString FormatRecordTime(int64_t seconds, const CString& format);
