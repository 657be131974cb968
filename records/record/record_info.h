// A record information entry: a time stamp and five values that the views set and read.
#pragma once
#include <cstdint>

#include "platform/archive.h"

class CARInfo : public CObject {
  DECLARE_SERIAL(CARInfo)

 public:
  static constexpr int32_t kVersion = 1;

  CARInfo() = default;
  // Schema 2000 and above: version, time text, five values. Older archives hold either a
  // small version word and the time text, or the time itself as a 32-bit value.
  void Serialize(CArchive& ar) override;

  int64_t time = 0;
  int32_t info1 = 0;
  int32_t info2 = 0;
  int32_t info3 = 0;
  int32_t info4 = 0;
  int32_t info5 = 0;
};
