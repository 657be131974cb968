// A spectrum set as the record and its intervals store it (444 bytes): the set kind, two
// 32-bit words, then three spectra of 36 floats (overall or Leq, maximum, minimum). Third-
// octave band k sits in slot k; octave band i in slot 3i+1, under the middle third-octave
// band of its octave.
#pragma once
#include <cstdint>
#include <cstring>

#include "records/levels/level_format.h"

constexpr size_t kSpectrumSetSize = 444;

inline int OctaveSlot(int band) { return 3 * band + 1; }

// One value of spectrum 0..2 of a set; -99.94 for a spectrum or slot out of range.
inline float SpectrumSetValue(const uint8_t* set, int spectrum, int slot) {
  if (spectrum < 0 || spectrum > 2 || slot < 0 || slot >= 36) return kMissingLevel;
  float v;
  std::memcpy(&v, set + 12 + 144 * static_cast<size_t>(spectrum) + 4 * static_cast<size_t>(slot), 4);
  return v;
}

// Octave band 0..11 and third-octave band 0..35 of a set.
inline float OctaveSetValue(const uint8_t* set, int spectrum, int band) {
  return band >= 0 && band < 12 ? SpectrumSetValue(set, spectrum, OctaveSlot(band)) : kMissingLevel;
}
inline float ThirdOctaveSetValue(const uint8_t* set, int spectrum, int band) {
  return SpectrumSetValue(set, spectrum, band);
}
