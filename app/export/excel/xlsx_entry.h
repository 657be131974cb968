// What the workbook writer module (corvane_xlsx.so, from xlsx_writer/) hands over: the calls a
// workbook session makes into the library that writes .xlsx packages. The library and the
// zip and crypto libraries it needs live in that module alone, so the program's start does not
// load them; the session (excel_automation.h) loads the module the first time a workbook is
// written (xlsx_module.h). Plain C types only: the module and the program share no code.
#pragma once
#include <cstddef>
#include <cstdint>

namespace xlsx {

// The version changes with the layout of Entry and of the structures it takes.
constexpr int kEntryVersion = 1;
// The symbol the module exports: `const Entry* corvane_xlsx_entry()`.
constexpr const char* kEntrySymbol = "corvane_xlsx_entry";

// The library's own objects, opaque to the program. A book owns its sheets and formats.
struct Book;
struct Sheet;
struct Format;

struct FormatSpec {
  const char* numberFormat = nullptr;  // invariant number-format code; null: none
  int alignment = -1;                  // -1 none, 0 right, 1 left, 2 centre
  bool bold = false;
  bool hasFontColour = false;
  uint32_t fontColour = 0;             // RGB
  int fill = 0;                        // 0 none given, 1 solid in fillColour, 2 no fill
  uint32_t fillColour = 0;             // RGB
  uint8_t borders = 0;                 // thin lines: bit 0 left, 1 top, 2 bottom, 3 right
};

struct ConditionSpec {
  int type = 1;      // 1 the cell's value, 2 a formula (value1)
  int criteria = 6;  // 1 between, 2 not between, 3 equal, 5 greater, 6 less
  const char* value1 = nullptr;
  const char* value2 = nullptr;  // the upper bound of (not) between
  Format* format = nullptr;
};

// Rows and columns are zero-based. Calls that can fail answer 0 or the library's error code,
// which errorText turns into words. The library prints numbers with the thread's locale: the
// caller runs every call under the "C" numeric locale.
struct Entry {
  int version;
  size_t size;  // sizeof(Entry) as the module was built
  // A workbook written to path in constant memory (rows in order), its temporary files in
  // tmpdir (null: the system's), with 64-bit zip records when zip64; null when it cannot be made.
  Book* (*open)(const char* path, const char* tmpdir, bool zip64);
  Sheet* (*addSheet)(Book* book, const char* name);
  Format* (*addFormat)(Book* book, const FormatSpec* spec);
  int (*writeBlank)(Sheet* sheet, uint32_t row, uint16_t column, Format* format);
  int (*writeText)(Sheet* sheet, uint32_t row, uint16_t column, const char* utf8, Format* format);
  int (*writeNumber)(Sheet* sheet, uint32_t row, uint16_t column, double value, Format* format);
  int (*writeFormula)(Sheet* sheet, uint32_t row, uint16_t column, const char* formula, Format* format,
                      double value);
  int (*setColumnWidth)(Sheet* sheet, uint16_t column, double width);
  int (*addCondition)(Sheet* sheet, uint32_t firstRow, uint16_t firstColumn, uint32_t lastRow,
                      uint16_t lastColumn, const ConditionSpec* condition);
  // Writes the package and frees the book with its sheets and formats, whatever the outcome.
  int (*close)(Book* book);
  const char* (*errorText)(int error);
};

}  // namespace xlsx
