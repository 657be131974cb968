// The reference-spectrum editor's rules without its window: the band labels of a 1/1- or
// 1/3-octave spectrum, the name rule and how a typed level is read and checked.
#pragma once
#include <string>
#include <vector>

#include "platform/text.h"

// "6.3" ... "20000" for 36 bands; every third of them from "8.0" for 12.
std::vector<std::string> SpectrumBandLabels(int bands);
// 1 to 12 characters.
bool IsValidSpectrumName(const CString& name);
// The level as the grid shows it: one decimal (FormatFixed) with the user's decimal symbol.
std::string FormatSpectrumLevel(float level);
// A typed level, read as the C runtime reads a number (leading blanks skipped, the longest
// numeric prefix, 0 when there is none) and narrowed to float: false for an empty text or a
// value outside [-999.91, 369.0]. "," and "." both stand for the decimal point: the grid shows
// the user's decimal symbol, and a level typed with the other one is not cut at it.
bool ReadSpectrumLevel(const std::string& text, float* level);

extern const char16_t kSpectrumNameMessage[];
extern const char16_t kSpectrumRangeMessage[];
