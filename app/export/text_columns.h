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

// A text field as delimited readers take it: a text that holds the delimiter, a double quote,
// a carriage return or a line feed is put in double quotes with its inner quotes doubled;
// any other text stays as it is, byte for byte.
CString QuoteExportField(const CString& text, char16_t delimiter);
std::string QuoteExportField(std::string_view text, std::string_view delimiter);

// The end of the field that begins at `start` (the index of its delimiter or the text's
// size): a field that opens with a quote runs to its closing quote first.
size_t ExportFieldEnd(std::u16string_view line, size_t start, std::u16string_view delimiter);
size_t ExportFieldEnd(std::string_view line, size_t start, std::string_view delimiter);
