// The workbook writer module (corvane_xlsx.so): the calls of xlsx_entry.h on libxlsxwriter.
// Only this module links the library (and the zip and crypto libraries it brings); the program
// loads it the first time a workbook is written.
#include <xlsxwriter.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "export/excel/xlsx_entry.h"

namespace {

lxw_workbook* BookOf(xlsx::Book* b) { return reinterpret_cast<lxw_workbook*>(b); }
lxw_worksheet* SheetOf(xlsx::Sheet* s) { return reinterpret_cast<lxw_worksheet*>(s); }
lxw_format* FormatOf(xlsx::Format* f) { return reinterpret_cast<lxw_format*>(f); }

lxw_format_alignments AlignmentOf(int code) {
  switch (code) {
    case 0: return LXW_ALIGN_RIGHT;
    case 1: return LXW_ALIGN_LEFT;
    case 2: return LXW_ALIGN_CENTER;
    default: return LXW_ALIGN_NONE;
  }
}

xlsx::Book* Open(const char* path, const char* tmpdir, bool zip64) {
  lxw_workbook_options opt{};
  opt.constant_memory = LXW_TRUE;
  opt.use_zip64 = zip64 ? LXW_TRUE : LXW_FALSE;
  opt.tmpdir = const_cast<char*>(tmpdir);
  return reinterpret_cast<xlsx::Book*>(workbook_new_opt(path, &opt));
}

xlsx::Sheet* AddSheet(xlsx::Book* book, const char* name) {
  return reinterpret_cast<xlsx::Sheet*>(workbook_add_worksheet(BookOf(book), name));
}

xlsx::Format* AddFormat(xlsx::Book* book, const xlsx::FormatSpec* spec) {
  lxw_format* f = workbook_add_format(BookOf(book));
  if (!f || !spec) return reinterpret_cast<xlsx::Format*>(f);
  if (spec->numberFormat) format_set_num_format(f, spec->numberFormat);
  if (spec->alignment >= 0) format_set_align(f, AlignmentOf(spec->alignment));
  if (spec->bold) format_set_bold(f);
  if (spec->hasFontColour) format_set_font_color(f, spec->fontColour);
  if (spec->fill == 1) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, spec->fillColour);
  } else if (spec->fill == 2) {
    format_set_pattern(f, LXW_PATTERN_NONE);
  }
  if (spec->borders & 1) format_set_left(f, LXW_BORDER_THIN);
  if (spec->borders & 2) format_set_top(f, LXW_BORDER_THIN);
  if (spec->borders & 4) format_set_bottom(f, LXW_BORDER_THIN);
  if (spec->borders & 8) format_set_right(f, LXW_BORDER_THIN);
  return reinterpret_cast<xlsx::Format*>(f);
}

int WriteBlank(xlsx::Sheet* s, uint32_t row, uint16_t col, xlsx::Format* f) {
  return worksheet_write_blank(SheetOf(s), row, col, FormatOf(f));
}

int WriteText(xlsx::Sheet* s, uint32_t row, uint16_t col, const char* text, xlsx::Format* f) {
  return worksheet_write_string(SheetOf(s), row, col, text, FormatOf(f));
}

int WriteNumber(xlsx::Sheet* s, uint32_t row, uint16_t col, double value, xlsx::Format* f) {
  // A zero is written without a sign ("-0" would read as "-0.0" where a reader keeps it; the
  // text views show a zero as "0.0"). Adding +0 turns -0 into +0 and leaves every other value.
  return worksheet_write_number(SheetOf(s), row, col, value + 0.0, FormatOf(f));
}

int WriteFormula(xlsx::Sheet* s, uint32_t row, uint16_t col, const char* formula, xlsx::Format* f, double value) {
  return worksheet_write_formula_num(SheetOf(s), row, col, formula, FormatOf(f), value);
}

int SetColumnWidth(xlsx::Sheet* s, uint16_t col, double width) {
  return worksheet_set_column(SheetOf(s), col, col, width, nullptr);
}

int AddCondition(xlsx::Sheet* s, uint32_t r1, uint16_t c1, uint32_t r2, uint16_t c2, const xlsx::ConditionSpec* c) {
  if (!c) return LXW_ERROR_NULL_PARAMETER_IGNORED;
  lxw_conditional_format cf{};
  cf.stop_if_true = LXW_TRUE;
  cf.format = FormatOf(c->format);
  if (c->type == 2) {
    cf.type = LXW_CONDITIONAL_TYPE_FORMULA;
    cf.value_string = const_cast<char*>(c->value1);
  } else {
    cf.type = LXW_CONDITIONAL_TYPE_CELL;
    if (c->criteria == 1 || c->criteria == 2) {
      cf.criteria = c->criteria == 1 ? LXW_CONDITIONAL_CRITERIA_BETWEEN : LXW_CONDITIONAL_CRITERIA_NOT_BETWEEN;
      cf.min_value_string = const_cast<char*>(c->value1);
      cf.max_value_string = const_cast<char*>(c->value2);
    } else {
      cf.criteria = c->criteria == 3   ? LXW_CONDITIONAL_CRITERIA_EQUAL_TO
                    : c->criteria == 5 ? LXW_CONDITIONAL_CRITERIA_GREATER_THAN
                                       : LXW_CONDITIONAL_CRITERIA_LESS_THAN;
      cf.value_string = const_cast<char*>(c->value1);
    }
  }
  return worksheet_conditional_format_range(SheetOf(s), r1, c1, r2, c2, &cf);
}

// A sheet's rows that could not all reach its temporary file: a code past the library's own.
constexpr int kRowsNotWritten = LXW_MAX_ERRNO + 1;

// The system's reason for the last failed close, told after the library's words. (No
// thread_local here: this module is loaded at run time, and the leak checker of the sanitizer
// build crashes on such a module's thread-local storage; one export runs at a time.)
std::atomic<int> closeErrno{0};

// In constant memory the library writes each sheet's rows to a temporary file as they come and
// checks neither those writes nor the flush before it copies the file into the package (the
// copy starts with a rewind, which forgets the error): a disk that filled meanwhile gives a
// package of cut sheets, and success. So the rows' files are completed and checked here first;
// the package is still closed, which frees the book and removes the temporaries.
int Close(xlsx::Book* book) {
  lxw_workbook* wb = BookOf(book);
  int lost = 0;
  lxw_worksheet* ws = nullptr;
  STAILQ_FOREACH(ws, wb->worksheets, list_pointers) {
    if (lost || !ws->optimize || !ws->optimize_tmpfile) continue;
    errno = 0;
    lxw_worksheet_write_single_row(ws);  // the last row, which the close would write unchecked
    if (std::fflush(ws->optimize_tmpfile) != 0 || std::ferror(ws->optimize_tmpfile)) lost = errno ? errno : EIO;
  }
  errno = 0;
  int error = workbook_close(wb);
  closeErrno = errno;
  if (lost) {
    closeErrno = lost;
    error = kRowsNotWritten;
  }
  return error;
}

const char* ErrorText(int error) {
  static std::string text;
  text = error == kRowsNotWritten ? "The rows of a sheet could not be written to its temporary file."
                                  : lxw_strerror(static_cast<lxw_error>(error));
  // Where the package's files failed, the system knows why (a full disk, no permission).
  const bool fileError = error == kRowsNotWritten || (error >= LXW_ERROR_CREATING_XLSX_FILE && error <= LXW_ERROR_ZIP_CLOSE);
  if (fileError && closeErrno != 0) text += std::string(" (") + std::strerror(closeErrno) + ")";
  return text.c_str();
}

}  // namespace

// The module's one entry: the program looks it up by name after loading the module.
extern "C" __attribute__((visibility("default"))) const xlsx::Entry* corvane_xlsx_entry() {
  static const xlsx::Entry entry{xlsx::kEntryVersion, sizeof(xlsx::Entry), &Open, &AddSheet, &AddFormat,
                                 &WriteBlank, &WriteText, &WriteNumber, &WriteFormula, &SetColumnWidth,
                                 &AddCondition, &Close, &ErrorText};
  return &entry;
}
