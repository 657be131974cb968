/*
 * Splits delimited lines into fields and lays the fields out in fixed-width columns. The layout
 * walks from one field end to the next, so a TAB inside quotes stays with its field, and it tests
 * for a number before cutting a field that is too long. Wide and narrow strings go through the
 * same templates, which keeps their rules alike.
 */
#include "export/text_columns.h"

namespace {

template <typename Char>
size_t FieldEnd(std::basic_string_view<Char> line, size_t start, std::basic_string_view<Char> delimiter) {
  size_t from = start;
  if (from < line.size() && line[from] == Char('"')) {
    // Past the closing quote; a doubled quote is one quote of the text.
    size_t i = from + 1;
    while (i < line.size()) {
      if (line[i] == Char('"')) {
        if (i + 1 < line.size() && line[i + 1] == Char('"')) {
          i += 2;
          continue;
        }
        break;
      }
      ++i;
    }
    // Without a closing quote the field runs to the end of the line, so delimiters after the
    // opening quote split nothing.
    from = i < line.size() ? i + 1 : line.size();
  }
  if (delimiter.empty()) return line.size();
  const size_t at = line.find(delimiter, from);
  return at == line.npos ? line.size() : at;
}

template <typename Char>
bool NumberField(std::basic_string_view<Char> f) {
  size_t i = !f.empty() && f[0] == Char('-') ? 1 : 0;
  bool digits = false, point = false;
  for (; i < f.size(); ++i) {
    if (f[i] >= Char('0') && f[i] <= Char('9')) {
      // A separator needs a digit before it and may come once: "3." passes, ".5" and "1,234.5" do
      // not.
      digits = true;
    } else if ((f[i] == Char('.') || f[i] == Char(',')) && !point && digits) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

}  // namespace

bool IsExportNumberField(std::u16string_view field) { return NumberField(field); }
bool IsExportNumberField(std::string_view field) { return NumberField(field); }

size_t ExportWideNumberWidth(size_t chars, size_t width) {
  // At width 15, 28 characters give 44 / 15 = 2 columns, so 30, while 29 give 3, so 45. Width 0
  // returns early because it would divide by zero.
  return width == 0 ? chars : (chars + 2 + width - 1) / width * width;
}

CString QuoteExportField(const CString& text, char16_t delimiter) {
  return platform::QuoteDelimitedField(text, std::u16string_view(&delimiter, 1));
}

std::string QuoteExportField(std::string_view text, std::string_view delimiter) {
  return platform::QuoteDelimitedField(text, delimiter);
}

size_t ExportFieldEnd(std::u16string_view line, size_t start, std::u16string_view delimiter) {
  return FieldEnd<char16_t>(line, start, delimiter);
}

size_t ExportFieldEnd(std::string_view line, size_t start, std::string_view delimiter) {
  return FieldEnd<char>(line, start, delimiter);
}

CString ExportFixedColumns(const CString& piece, int width) {
  CString out;
  size_t start = 0;
  while (start < piece.size()) {
    const size_t end = ExportFieldEnd(std::u16string_view(piece), start, u"\t");
    CString field = piece.substr(start, end - start);
    size_t room = width > 0 ? static_cast<size_t>(width) : 0;
    // A negative width neither pads nor cuts; 0 empties text fields but keeps numbers whole.
    if (width >= 0 && field.size() > static_cast<size_t>(width)) {
      if (IsExportNumberField(field))
        room = ExportWideNumberWidth(field.size(), room);
      else
        field.resize(static_cast<size_t>(width));
    }
    if (field.size() < room) field.append(room - field.size(), u' ');
    out += field;
    if (end == piece.size()) break;
    start = end + 1;
  }
  return out;
}
