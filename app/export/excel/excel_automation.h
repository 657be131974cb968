// One workbook session: the export's writers fill worksheets cell by cell through it, and it
// writes the .xlsx file with libxlsxwriter, which lives in the workbook writer module loaded
// by the first session that writes a workbook (xlsx_module.h). The library streams rows
// (constant_memory), so the
// session buffers each worksheet, together with its style model (column defaults, formatted
// ranges, bold rows and columns) and its conditional formats, and emits rows in order: when a
// writer says a group of rows is done (EmitRowsBefore), when another sheet is selected, and
// when the workbook is saved. A write into a row already emitted fails.
// The workbook is built under a temporary name beside the output file and renamed onto it only
// when complete; a session ended without FinishWorkbook leaves the old file as it was.
// No widget code: the export worker uses it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/excel/xlsx_module.h"
#include "platform/file.h"
#include "platform/text.h"

class CMyCondFormat;

class CExcelAutomation {
 public:
  // The workbook format is always the 16,384-column, 1,048,576-row one.
  static constexpr float kVersion = 16.0f;
  static constexpr int kMaxColumns = 16384;
  static constexpr int kMaxRows = 1048576;
  // Above this many cells the package is written with 64-bit zip records.
  static constexpr int64_t kZip64Cells = 4000000;

  // Alignment codes of the cell operations.
  enum { kAlignRight = 0, kAlignLeft = 1, kAlignCentre = 2 };

  // Probing session: no workbook.
  CExcelAutomation();
  // Export session for the workbook at outputPath, written through the workbook writer module
  // in writerModule. A module that cannot be loaded leaves the session not ready, with the
  // reason as its last error, and nothing written.
  explicit CExcelAutomation(const CString& outputPath,
                            const std::filesystem::path& writerModule = xlsx::ModuleBesideProgram());
  ~CExcelAutomation();
  CExcelAutomation(const CExcelAutomation&) = delete;
  CExcelAutomation& operator=(const CExcelAutomation&) = delete;

  // Session.
  bool IsReady() const { return m_bReady; }
  float GetExcelVersion() const { return kVersion; }
  void QuitExcel() {}
  // Saves the workbook to the output path (when save or !closeExcel). Returns 1 when saved.
  int FinishWorkbook(int closeExcel, int save);
  // Writes the complete workbook and renames it onto path. 1 on success; else a message
  // with the system's reason, 0, and the file at path is untouched.
  int SaveWorkbook(const CString& path);
  // Drops the workbook without writing it (a cancelled or failed export).
  void Discard();
  // A cell count hint for the zip format, taken before the first sheet is made.
  void SetExpectedCells(int64_t cells) { m_nExpectedCells = cells; }
  void LocalizeDateFormat(CString& format) const;
  const CString& GetLastError() const { return m_strError; }

  // Worksheets. Sheets are made (and named) when first selected, so a sheet no writer
  // selects never appears; EnsureSheetCount only records the budget.
  void EnsureSheetCount(int n) { m_nSheetBudget = n; }
  int GetSheetBudget() const { return m_nSheetBudget; }
  bool SelectSheet(short number, const CString& name);
  int GetSheetCount() const { return static_cast<int>(m_sheets.size()); }
  // Emits every buffered row of the current sheet above `row`; later writes there fail.
  bool EmitRowsBefore(int row);

  // Long tables: one row of cells written straight to the file, past the cell buffer, so a
  // week of rows costs no memory here. Buffered rows above it are emitted first; later writes
  // at or above it fail. Each cell takes the style that the sheet's ranges give it (declare
  // the ranges before the rows), looked up once per column while the ranges stay the same.
  struct DirectCell {
    enum Kind : uint8_t { kBlank, kText, kNumber } kind = kBlank;
    double value = 0.0;
    std::string_view text;  // UTF-8, for kText
  };
  bool WriteRowDirect(int row, int firstColumn, const DirectCell* cells, int count);
  // Date serial of the stored seconds' calendar fields; below 1 for times before 1900.
  static double DateSerial(int64_t seconds);

  // Ranges and cells.
  bool SelectRange(const CString& cell1, const CString& cell2, float width = 0,
                   const char16_t* numberFormat = nullptr, int alignment = -1);
  bool FormatRange(const CString& cell1, const CString& cell2, float width = 0,
                   const char16_t* numberFormat = nullptr, int alignment = -1) {
    return SelectRange(cell1, cell2, width, numberFormat, alignment);
  }
  void SetNumberFormat(const CString& format);
  void SetAlignment(int alignment);
  void SetColumnWidth(float width);
  // The column as wide as the widest text the number format makes (dates and times), for
  // columns the auto-fit does not reach.
  void FitColumnToFormat(int column, const CString& numberFormat);
  void SetRangeBold();
  bool SetCellText(const CString& cell, const CString& text, int alignment = -1,
                   const char16_t* numberFormat = nullptr);
  bool SetCellTextAt(const CString& column, const CString& text, int row, int alignment = -1,
                     const char16_t* numberFormat = nullptr);
  bool SetCellFloat(const CString& cell, double value, int alignment = -1,
                    const char16_t* numberFormat = nullptr);
  // A number kept as a number: the text is read as an invariant decimal number when it is
  // one, as a formula when it starts with "=", else it stays text.
  bool SetCellFormattedValue(const CString& cell, const CString& text, const CString& numberFormat);
  bool SetColumnBFormattedValue(int, const CString& text, const CString& numberFormat, int row) {
    return SetCellFormattedValue(CellName(u"B", row), text, numberFormat);
  }
  // Date serial of the stored seconds' calendar fields (no time-zone conversion).
  bool SetCellDate(const CString& cell, int64_t seconds, const CString& numberFormat);
  // A duration in seconds: a time value below one day, else the text the caller gives.
  bool SetCellDuration(const CString& cell, double seconds, const CString& numberFormat,
                       const CString& textFromADay);
  // A formula and the value it computes (readers that do not recalculate see the value).
  bool SetCellFormula(const CString& cell, const CString& formula, double value = 0.0);
  void FillRangeWithDash();
  void BoldRow(int row, int firstColumn, int lastColumn);
  void BoldColumnRange(const CString& column, int, int lastRow);
  void BoldColumn(const CString& column, int lastRow) { BoldColumnRange(column, 0, lastRow); }
  void AutoFitColumns(int count);
  int SetCellFontColor(const CString& cell, short colorIndex);
  int SetCellFillColor(const CString& cell, short colorIndex);
  int GreyRangeFont(const CString& cell1, const CString& cell2);
  void SetRightBorder(const CString& cell1, const CString& cell2) { SetEdgeBorder(cell1, cell2, 0, 10); }
  void SetEdgeBorder(const CString& cell1, const CString& cell2, int, int edge);

  // Cell names and column letters.
  static CString CellName(const CString& letters, int row);
  static CString CellNameAt(int column, int row);
  // Bijective base 26; an empty text for a column outside 1..kMaxColumns.
  static CString ColumnToLetters(int column);
  static int LettersToColumn(const CString& letters);
  static CString OffsetColumn(int column, int offset, bool inclusive);
  static CString ShiftColumn(int column, int delta);
  static int SplitCellName(const CString& cell, CString& letters);
  static bool IsValidCellName(const CString& cell);

  // Conditional formats; a second call on the same range replaces that range's rules.
  void GreyOutMissingValues(const CString& cell1, const CString& cell2);
  void ApplyThresholdColours(const CString& cell1, const CString& cell2, const CString& limit, int mode);
  void AddRowHighlightCondition(const CString& column, const CString& refCell1,
                                const CString& refCell2, int lastRow, int yesMode);
  void AddExpressionHighlight(const CString& cell, const CString& formula);
  void ApplyCondFormat(const CMyCondFormat* rule);

  // The locale's decimal symbol; texts the writers show may use it, the file never does.
  CString m_strDecimal = u".";
  // Asked once the package is written and before it replaces the output file: the package of
  // a long workbook is compressed after the last writer has ended, and a Cancel pressed
  // meanwhile (true) drops it without a message, so the old file stays as it was.
  std::function<bool()> m_cancelled;
  CString m_strOutputPath;
  CString m_strTempPath;
  std::unique_ptr<platform::TemporaryBeside> m_pTemp;  // the workbook's file until it is renamed

  // One rule of the session's model (public for the sheet model; writers use the operations).
  struct Style {
    std::optional<std::string> numberFormat;
    std::optional<int> alignment;
    std::optional<bool> bold;
    std::optional<int> fontColour;  // palette index
    std::optional<int> fillColour;  // palette index
    std::optional<bool> noFill;
    uint8_t borders = 0;            // bit 0 left, 1 top, 2 bottom, 3 right
    void Merge(const Style& over);
    // Borders and fills show on a cell without a value; a number format or bold do not.
    bool ShowsOnBlank() const;
    std::string Key() const;
  };
  struct CondRule {
    int type = 0;          // 1 cell value, 2 expression
    int criteria = 0;      // 1 between, 3 equal, 6 less (the workbook program's codes)
    std::string value1, value2;
    Style format;
  };

 private:
  struct Cell {
    enum Kind : uint8_t { kText, kNumber, kFormula, kBlank } kind = kText;
    std::string text;
    double value = 0.0;
    Style style;
  };
  struct Area {
    int r1, c1, r2, c2;
    bool Covers(int r, int c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
  };
  struct CondArea {
    Area area;
    int rank;  // lower ranks are emitted first and so take precedence
    std::vector<CondRule> rules;
  };
  struct Sheet {
    std::string name;
    xlsx::Sheet* ws = nullptr;
    std::map<int, std::map<int, Cell>> rows;  // 1-based row -> column -> cell
    int emittedBefore = 1;                    // rows below this are written
    std::vector<std::pair<Area, Style>> ranges;
    std::map<int, double> widths;
    std::map<int, double> fitChars;           // estimated widest text per column
    int autoFitColumns = 0;
    std::vector<CondArea> conditions;
    // WriteRowDirect's per-column formats, valid for the rows lo..hi of each column while the
    // sheet has rangeCount ranges.
    struct DirectFormat {
      xlsx::Format* format = nullptr;
      std::optional<std::string> numberFormat;
      bool showsOnBlank = false;
      int lo = 1, hi = 0;
    };
    std::vector<DirectFormat> directFormats;
    size_t directRangeCount = 0;
  };

  Sheet* Current();
  Cell* PutCell(const CString& cell, const char16_t* numberFormat, int alignment);
  bool ParseCell(const CString& cell, int& row, int& column) const;
  bool ParseArea(const CString& cell1, const CString& cell2, Area& area) const;
  void SetConditions(const CString& cell1, const CString& cell2, int rank, std::vector<CondRule> rules);
  void StyleCurrentRange(const Style& style);
  bool EmitRows(Sheet& sheet, int beforeRow);
  // Empty cells for the ranges whose borders or fills must show on them, below beforeRow.
  void AddRangeBlanks(Sheet& sheet, int beforeRow);
  // Ranges larger than this get no empty cells (a whole column's fill is not a box).
  static constexpr int64_t kMaxBlankCells = 65536;
  xlsx::Format* DirectFormatFor(Sheet& sheet, int row, int column);
  bool EmitSheetTail(Sheet& sheet);
  void SetCellFormulaFormat(const CString& cell, const CString& numberFormat);
  bool OpenWorkbook();
  xlsx::Format* FormatFor(const Style& style);
  xlsx::Format* AddFormat(const Style& style);
  void Fail(const std::string& what);

  bool m_bReady = false;
  bool m_bSaved = false;
  int m_nSheetBudget = 0;
  int64_t m_nExpectedCells = 0;
  const xlsx::Entry* m_lib = nullptr;  // the module's calls; null in a probing session
  xlsx::Book* m_wb = nullptr;
  std::vector<std::unique_ptr<Sheet>> m_sheets;
  std::map<int, Sheet*> m_byNumber;
  Sheet* m_sheet = nullptr;
  int m_nRange = -1;  // index of the current range in the sheet's ranges
  std::map<std::string, xlsx::Format*> m_formats;
  CString m_strError;
};

// RGB of a palette colour index the export uses (0 for an unknown index).
uint32_t ExcelPaletteColour(int index);
