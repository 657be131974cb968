// The TAB text format's fixed columns: a piece of a line is split at its TABs and each field
// padded or cut to the width. An empty field stays a blank column (so later fields keep their
// headings); a TAB that ends the piece adds no field, and a TAB inside a quoted field splits
// nothing.
// Also the quoting of a text field of any delimited line.
#pragma once
#include <string>
#include <string_view>

#include "platform/text.h"

CString ExportFixedColumns(const CString& piece, int width);

// A field that is one number as the exports write them ("-12", "3.5", "3,5"): cut to a column,
// its first digits would read as another number, so a number wider than its column is written
// whole over as many columns as it needs, with at least two blanks before the next field.
bool IsExportNumberField(std::u16string_view field);
bool IsExportNumberField(std::string_view field);
// The width such a number takes: the whole columns that hold it and two blanks.
size_t ExportWideNumberWidth(size_t chars, size_t width);

// A text field as delimited readers take it: a text that holds the delimiter, a double quote,
// a carriage return or a line feed is put in double quotes with its inner quotes doubled;
// any other text stays as it is, byte for byte.
CString QuoteExportField(const CString& text, char16_t delimiter);
std::string QuoteExportField(std::string_view text, std::string_view delimiter);

// The end of the field that begins at `start` (the index of its delimiter or the text's
// size): a field that opens with a quote runs to its closing quote first.
size_t ExportFieldEnd(std::u16string_view line, size_t start, std::u16string_view delimiter);
size_t ExportFieldEnd(std::string_view line, size_t start, std::string_view delimiter);
