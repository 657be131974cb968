// Numbers with a fixed count of decimals, as every view shows them. Free-standing functions
// with no state; in this room because the calibration-history texts use them as well as the
// level views.
#pragma once
#include <cstddef>
#include <string>

#include "platform/text.h"

// A number with a fixed count of decimals, as every view shows it (report, print, graph
// labels, text and CSV files, and the workbook's cell formats). The value's shortest
// round-trip decimal form is rounded, a tie away from zero, which is how a user reads a
// decimal and how a spreadsheet shows a cell: 61.25 reads 61.3, the double 0.15 reads 0.2,
// -61.25 reads -61.3, the float 61.35 (61.3499985) reads 61.3. A zero reads without a sign;
// a value that only rounds to zero keeps it ("-0.0", as a spreadsheet shows -0.04).
// NaN and infinities read as printf writes them. Decimals are taken within 0..kMaxFixedDecimals.
constexpr int kMaxFixedDecimals = 40;
// Room for any double's text with the most decimals.
constexpr size_t kFixedTextCapacity = 400;
// Writes the text with `point` as the decimal symbol into buf (kFixedTextCapacity chars; no
// terminator) and returns its length. No locale, no allocation: for the long tables.
size_t WriteFixed(char* buf, double value, int decimals, char point = '.');
void AppendFixed(std::string& out, double value, int decimals, char point = '.');
// The same with the numeric locale's decimal symbol, where printf's "%.Nf" served before.
std::string FormatFixedA(double value, int decimals);
CString FormatFixed(double value, int decimals);
// The same right-aligned in a field of `width` characters, padded with blanks before the sign
// as printf's "%W.Nf" pads, or with zeros after the sign as "%0W.Nf" does (never for NaN or
// an infinity). A text as wide as the field or wider is left as it is.
std::string FormatFixedA(double value, int decimals, int width, bool zeroPad = false);
CString FormatFixed(double value, int decimals, int width, bool zeroPad = false);
// The value as a one-number printf format of fixed decimals shows it ("%.Nf", "%W.Nf" or
// "%0W.Nf", the number format FormatSoundExposure gives), with FormatFixed's digits; any other
// format is printf's own.
CString FormatFixedLike(const char* format, double value);
