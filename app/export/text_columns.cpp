#include "export/text_columns.h"

CString ExportFixedColumns(const CString& piece, int width) {
  CString out;
  size_t start = 0;
  while (start < piece.size()) {
    size_t tab = piece.find(u'\t', start);
    size_t end = tab == CString::npos ? piece.size() : tab;
    CString field = piece.substr(start, end - start);
    if (width >= 0 && field.size() > static_cast<size_t>(width)) field.resize(static_cast<size_t>(width));
    if (width > 0) field.append(static_cast<size_t>(width) - field.size(), u' ');
    out += field;
    if (tab == CString::npos) break;
    start = tab + 1;
  }
  return out;
}
