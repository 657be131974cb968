// The instruments' own 8-bit character set and its mapping to UTF-16, one character at a
// time. Every call maps exactly one character to exactly one character with no state and no
// error value, so a converted text keeps its length.
//
// The set: bytes 0x00-0x7F are ASCII (control codes included), 0xA0-0xFF are Latin-1, and
// 0x80-0x9F hold the typographic characters of the Windows Western page plus five symbols
// the instruments show in labels (delta, ohm, <=, >=, ~=) where that page has holes.
// All 256 bytes map to 256 distinct characters, so every byte survives a round trip.
#pragma once
#include <cstdint>

// What CharToInstrument gives for a character the instrument set lacks: '?'.
constexpr uint8_t kInstrumentUnmappedByte = 0x3F;

// One UTF-16 code unit to one instrument byte; kInstrumentUnmappedByte when the set lacks
// it (every half of a surrogate pair too, so the text keeps its length in code units).
uint8_t CharToInstrument(char16_t ch);

// One instrument byte (zero-extended) to one UTF-16 code unit. A value above 0xFF is not an
// instrument byte: when it is a character of the Windows Western page (text already widened
// through that page) its byte is mapped; any other value is returned unchanged.
char16_t CharFromInstrument(uint16_t code);
