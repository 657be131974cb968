/*
 * Saves a text note in one fixed field order and loads it in the order its archive's schema calls
 * for, sending an older note's colour and every loaded font size through the mapping functions.
 */
#include "records/record/note.h"

IMPLEMENT_SERIAL(CNoteData, CObject, 1)

uint32_t CNoteData::ColourFromOldIndex(uint32_t colour) {
  static constexpr uint32_t kPalette[15] = {0,        0xFF0000, 0x008000, 0xFFFF00, 0x0000FF,
                                            0xFF00FF, 0x13458B, 0xFFFFFF, 0x808080, 0xFACE87,
                                            0x90EE90, 0xFFFFE0, 0xB4A9FF, 0xDDA0DD, 0x00FFFF};
  // 255 is already a colour, pure red (0x0000FF), so it passes unchanged; indexes 15 to 254 lie
  // past the palette and give black.
  if (colour == 0 || colour >= 255) return colour;
  return colour < 15 ? kPalette[colour] : 0;
}

int32_t CNoteData::FontSizeFromOldCode(int32_t size) {
  if (size >= 8) return size;
  if (size == 0) return 8;
  if (size == 2) return 16;
  return 11;
}

void CNoteData::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteI32(kVersion);
    ar.WriteString(text);
    ar.WriteI32(fontSize);
    ar.WriteF64(place1);
    ar.WriteF64(place2);
    ar.WriteF64(place3);
    ar.WriteF64(place4);
    ar.WriteU32(colour);
    return;
  }
  if (ar.GetObjectSchema() >= 2000) {
    ar.ReadI32();  // version, not tested
    text = ar.ReadString();
    fontSize = ar.ReadI32();
    place1 = ar.ReadF64();
    place2 = ar.ReadF64();
    place3 = ar.ReadF64();
    place4 = ar.ReadF64();
    colour = ar.ReadU32();
  } else {
    place1 = ar.ReadF64();
    place2 = ar.ReadF64();
    place3 = ar.ReadF64();
    place4 = ar.ReadF64();
    text = ar.ReadString();
    colour = ColourFromOldIndex(ar.ReadU32());
    fontSize = ar.ReadI32();
  }
  // A default note has size 1, so once stored and loaded it comes back as 11.
  fontSize = FontSizeFromOldCode(fontSize);
}
