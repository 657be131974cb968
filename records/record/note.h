// A text note that the user places on a record: text, font size, placement and colour.
#pragma once
#include <cstdint>

#include "platform/archive.h"
#include "platform/text.h"

class CNoteData : public CObject {
  DECLARE_SERIAL(CNoteData)

 public:
  static constexpr int32_t kVersion = 1;

  CNoteData() = default;
  // Archives of schema 2000 and above hold the current form; older ones their own order,
  // with an old palette index for the colour. Old size codes (below 8) are mapped after
  // either load.
  void Serialize(CArchive& ar) override;

  // An old palette index (1..254) as its colour 0x00BBGGRR; other values unchanged.
  static uint32_t ColourFromOldIndex(uint32_t colour);
  // An old size code (below 8) as its font size; sizes of 8 and more unchanged.
  static int32_t FontSizeFromOldCode(int32_t size);

  CString text;
  int32_t fontSize = 1;
  double place1 = 0.0;
  double place2 = 0.0;
  double place3 = 0.0;
  double place4 = 0.0;
  uint32_t colour = 0;  // RGB, red in the low byte
};
