/*
 * Maps single characters between UTF-16 and the instrument's bytes. Both directions share one
 * table for bytes 0x80-0x9F, searched by value on the way out and indexed by byte on the way in,
 * so a change to an entry alters both together. Other bytes equal their character codes and need
 * no table.
 */
#include "records/instrument/runeset.h"

#include <array>

namespace {

// Characters of bytes 0x80-0x9F.
constexpr std::array<char16_t, 32> kHighControls = {
    u'\u20AC', u'\u0394', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',  // 80-87
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u03A9', u'\u017D', u'\u2264',  // 88-8F
    u'\u2265', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',  // 90-97
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u2248', u'\u017E', u'\u0178',  // 98-9F
};

// The Windows Western page's characters at 0x80-0x9F (0 where it has none): text widened
// through that page is taken back to its bytes before mapping.
constexpr std::array<char16_t, 32> kWesternHigh = {
    u'\u20AC', 0,         u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', 0,         u'\u017D', 0,
    0,         u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', 0,         u'\u017E', u'\u0178',
};

// Returns the index of the first match, or -1. The index is also the byte's distance from 0x80.
constexpr int FindIn(const std::array<char16_t, 32>& table, char16_t ch) {
  for (int i = 0; i < 32; ++i)
    if (table[i] == ch) return i;
  return -1;
}

}  // namespace

uint8_t CharToInstrument(char16_t ch) {
  // Codes 0x80-0x9F are left out on purpose: as UTF-16 they are control characters, which the
  // table lacks, so they become '?'.
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<uint8_t>(ch);
  // Greek omega U+03A9 is at index 13 and gives 0x8D; the look-alike ohm sign U+2126 is not in the
  // table and gives '?'.
  int i = FindIn(kHighControls, ch);
  return i < 0 ? kInstrumentUnmappedByte : static_cast<uint8_t>(0x80 + i);
}

char16_t CharFromInstrument(uint16_t code) {
  if (code > 0xFF) {
    // Only codes above 0xFF get here, so the zeros marking holes in the table cannot match. For
    // example 0x2122 is at index 25, becomes byte 0x99 and maps to U+2122 below.
    int i = code ? FindIn(kWesternHigh, static_cast<char16_t>(code)) : -1;
    if (i < 0) return static_cast<char16_t>(code);
    code = static_cast<uint16_t>(0x80 + i);
  }
  if (code >= 0x80 && code < 0xA0) return kHighControls[code - 0x80];
  return static_cast<char16_t>(code);
}
