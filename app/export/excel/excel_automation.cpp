/*
 * Builds an Excel workbook through a writer module loaded at run time. Cells, range styles and
 * conditional formats are first held per sheet; EmitRows then merges the styles and hands complete
 * rows to the library in ascending order, freeing them as it goes, while WriteRowDirect sends a
 * row without holding it. A sheet's emittedBefore is the first row still open, and cells for
 * earlier rows are refused. The workbook is opened with its first sheet and written under a
 * temporary name; SaveWorkbook emits what is left, then column widths and conditions, closes the
 * package and renames it over the target. Failures leave their reason in m_strError.
 */
#include "export/excel/excel_automation.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <locale.h>
#include <system_error>
#include <unistd.h>

#include "controls/cond_format.h"
#include "export/export_message.h"
#include "platform/file.h"
#include "platform/time.h"
#include "platform/uihook.h"

namespace {

using platform::FromUtf8;
using platform::ToUtf8;

// The library prints numbers with the thread's numeric locale; under a decimal comma the
// file would hold "1,5". Every call into it runs with the "C" locale on this thread only.
class CNumericLocale {
 public:
  // uselocale changes the calling thread alone, so other threads keep the user's locale. Guards
  // may nest, as when SaveWorkbook calls EmitRows: each puts back what it found. If newlocale
  // fails, the thread's locale is left as it is.
  CNumericLocale() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
    if (c_) old_ = uselocale(c_);
  }
  ~CNumericLocale() {
    if (c_) {
      // The old locale goes back first, because a locale object must not be freed while the thread
      // still uses it.
      uselocale(old_);
      freelocale(c_);
    }
  }
  // A copy would free the same locale object twice.
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;

 private:
  locale_t c_;
  locale_t old_ = LC_GLOBAL_LOCALE;
};

// Prints one number with a point as decimal symbol; fmt must take exactly one double. The buffer
// keeps at most 63 characters.
std::string Invariant(double v, const char* fmt) {
  CNumericLocale c;
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// Number-format codes and formulas are held by some writers with the locale's decimal symbol;
// the file needs the invariant ones.
std::string InvariantText(const CString& text, const CString& decimal) {
  // Under a decimal comma "0,00" becomes "0.00". Passing "." as the decimal symbol leaves the text
  // as it is, which is how formulas keep the commas between their arguments.
  std::string s = ToUtf8(text);
  if (decimal == u"," ) std::replace(s.begin(), s.end(), ',', '.');
  return s;
}

// True only when the whole text is one finite number: "12 dB" stops before the end, "inf" and
// "nan" fail isfinite, and an overflow shows in errno, which strtod sets but never clears. v may
// be changed even when the result is false.
bool ParseNumber(const std::string& s, double& v) {
  if (s.empty()) return false;
  CNumericLocale c;
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && errno == 0 && std::isfinite(v);
}

// The session's fallback for a value that is not a number.
constexpr double kMissing = -99.94;

// ---- What a number shows with its format (for fitting columns) ----

bool IsDateFormat(const std::string& f) {
  // Letters count only outside quotes, escapes and brackets: the d of 0.0"dB" and the d of
  // [Red]0.0 do not make a date format.
  bool quoted = false;
  for (size_t i = 0; i < f.size(); ++i) {
    const char ch = f[i];
    if (ch == '"') quoted = !quoted;
    if (quoted) continue;
    if (ch == '\\') {
      ++i;
      continue;
    }
    if (ch == '[') {
      while (i < f.size() && f[i] != ']') ++i;
      // i stands on the closing bracket here, and the loop's own step passes it.
      continue;
    }
    if (std::strchr("yYdDhHsS", ch)) return true;
  }
  return false;
}

// The year is the full one and the month counts from 1, so DateText looks up its name with month -
// 1.
struct Civil {
  int year, month, day, hour, minute, second;
};

// The UTC fields of a date serial (days since 1899-12-30), the time of day rounded to the
// second; none for a serial no calendar date stands for.
std::optional<Civil> CivilOfSerial(double serial) {
  const double whole = std::floor(serial);
  // Written as a negated "less than" so that NaN, which fails every comparison, is turned away
  // too.
  if (!(std::fabs(whole) < 7e11)) return std::nullopt;  // past the years an int holds
  // 25569 is the serial of 1970-01-01. For 36526.5 this gives 10957 days and 43200 seconds,
  // 2000-01-01 12:00. The floor keeps the fraction from going negative, and a fraction that rounds
  // up to 86400 seconds simply carries into the next day.
  const platform::Time64 t =
      (static_cast<int64_t>(whole) - 25569) * 86400 + std::llround((serial - whole) * 86400.0);  // since 1970
  struct tm tm {};
  if (!platform::ToUtc(t, tm)) return std::nullopt;
  return Civil{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Walks the format code once: a run of one letter from y, m, d, h, s is a field whose length picks
// its form, and quoted, escaped and other characters are copied. The text serves to measure a
// width, so its length matters more than its wording.
std::string DateText(double serial, const std::string& f) {
  static const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
  const std::optional<Civil> civil = CivilOfSerial(serial);
  // A serial without a calendar date is shown as a plain number instead.
  if (!civil) return Invariant(serial, "%.6g");
  const Civil& c = *civil;
  std::string out;
  // Pads with zeros to at least `digits` and never cuts: 7 with two digits gives "07", 12 with one
  // gives "12".
  auto number = [&](int v, size_t digits) {
    std::string t = std::to_string(v);
    if (t.size() < digits) t.insert(0, digits - t.size(), '0');
    out += t;
  };
  bool lastWasHour = false;
  for (size_t i = 0; i < f.size();) {
    const char ch = f[i];
    if (ch == '"') {
      // A quote that is never closed takes the rest of the format as literal text.
      const size_t end = f.find('"', i + 1);
      out += f.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? f.size() : end + 1;
      continue;
    }
    if (ch == '\\' && i + 1 < f.size()) {
      out += f[i + 1];
      i += 2;
      continue;
    }
    if (ch == '[') {
      // Bracketed parts such as a colour or a locale add nothing to the shown text.
      const size_t end = f.find(']', i);
      i = end == std::string::npos ? f.size() : end + 1;
      continue;
    }
    const char low = platform::AsciiToLower(ch);
    if (!std::strchr("ymdhs", low)) {
      // Tested at the A, before the M could be read as a month. "AM" stands for both halves of the
      // day, since "PM" has the same number of characters.
      if (f.compare(i, 5, "AM/PM") == 0) {
        out += "AM";
        i += 5;
      } else {
        out += ch;
        ++i;
      }
      continue;
    }
    size_t n = 1;
    while (i + n < f.size() && platform::AsciiToLower(f[i + n]) == low) ++n;
    // "m" is minutes right after hours or right before seconds, else the month.
    bool minutes = false;
    // In "hh:mm" the hour flag is still set at the m, in "mm:ss" the next letter is s, so both are
    // minutes; in "yyyy-mm-dd" the next letter is d, so it is the month.
    if (low == 'm') {
      size_t j = i + n;
      const auto letter = [](char x) { return (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z'); };
      while (j < f.size() && !letter(f[j])) ++j;
      minutes = lastWasHour || (j < f.size() && platform::AsciiToLower(f[j]) == 's');
    }
    switch (low) {
      case 'y': number(n > 2 ? c.year : c.year % 100, n > 2 ? 4 : 2); break;
      case 'm':
        if (minutes) number(c.minute, n);
        else if (n >= 4) out += kMonths[c.month - 1];
        else if (n == 3) out += std::string(kMonths[c.month - 1], 3);
        else number(c.month, n);
        break;
      case 'd':
        // Day names take their widest text.
        if (n >= 3) out += n == 3 ? "Wed" : "Wednesday";
        else number(c.day, n);
        break;
      case 'h': number(c.hour, n); break;
      case 's': number(c.second, n); break;
    }
    // Separators and literals continue the loop before this line, so the flag survives the colon
    // in "hh:mm" and falls with the next field.
    lastWasHour = low == 'h';
    i += n;
  }
  return out;
}

// The text a cell's number shows with its number format: dates and times as their fields,
// fixed decimals as printed, anything else as the general format prints it.
std::string DisplayText(double v, const std::optional<std::string>& format) {
  // Without a format of its own a number is measured with six significant digits: 1234567 counts
  // as "1.23457e+06".
  if (!format || format->empty() || *format == "General") return Invariant(v, "%.6g");
  if (IsDateFormat(*format)) return DateText(v, *format);
  const std::string& f = *format;
  const size_t point = f.find('.');
  int decimals = 0;
  // Counts the places after the point: two for "0.00", one for "#,##0.0", none without a point. A
  // # counts like a 0, so the width is measured with all places filled.
  for (size_t i = point == std::string::npos ? f.size() : point + 1; i < f.size() && (f[i] == '0' || f[i] == '#'); ++i)
    ++decimals;
  const bool percent = f.find('%') != std::string::npos;
  // A percent format shows the value times 100: 0.125 with "0.0%" becomes "12.5" here and gets its
  // sign at the end.
  std::string t = Invariant(percent ? v * 100.0 : v, ("%." + std::to_string(decimals) + "f").c_str());
  // Leading zeros of the integer part ("000.0").
  size_t zeros = 0;
  // With "000.0" and 7.5 there are three zeros and one integer digit, so two zeros go in front:
  // "007.5". Without a point in the format, `point` is npos and the format's own length ends the
  // loop.
  for (size_t i = 0; i < f.size() && i < point && f[i] == '0'; ++i) ++zeros;
  const size_t digits = t.find('.') == std::string::npos ? t.size() : t.find('.');
  if (zeros > digits) t.insert(0, zeros - digits, '0');
  return percent ? t + "%" : t;
}

// A column width (in characters of the default font) that shows `chars` characters.
double WidthFor(double chars) { return std::min(255.0, std::max(8.43, chars + 1.5)); }

}  // namespace

// Colours are 0xRRGGBB. An index not listed comes out as 0, black, so a new index used by a caller
// needs its own case here.
uint32_t ExcelPaletteColour(int index) {
  switch (index) {
    case 3: return 0xFF0000;
    case 9: return 0x800000;
    case 15: return 0xC0C0C0;
    case 22: return 0xFF8080;
    case 35: return 0xCCFFCC;
    case 36: return 0xFFFF99;
    case 38: return 0xFF99CC;
    case 48: return 0x969696;
    default: return 0;
  }
}

// Values set in o win and unset ones leave this style alone, while borders add up. A bold range
// laid over a filled one therefore keeps the fill.
void CExcelAutomation::Style::Merge(const Style& o) {
  if (o.numberFormat) numberFormat = o.numberFormat;
  if (o.alignment) alignment = o.alignment;
  if (o.bold) bold = o.bold;
  if (o.fontColour) fontColour = o.fontColour;
  if (o.fillColour) fillColour = o.fillColour;
  if (o.noFill) noFill = o.noFill;
  borders |= o.borders;
}

// Number format, alignment and font do not show on an empty cell, so only borders and a fill
// colour make it worth writing one.
bool CExcelAutomation::Style::ShowsOnBlank() const { return borders != 0 || fillColour.has_value(); }

// Styles with equal keys share one library format, so a new field that changes the look must be
// added here as well as in Merge. The separator keeps the free text of the number format apart
// from the numbers. EmitRows and DirectFormatFor compare with the key of an empty Style to find
// cells that need no format.
std::string CExcelAutomation::Style::Key() const {
  std::string k = numberFormat.value_or("");
  k += '\x1f' + std::to_string(alignment.value_or(-1)) + '|' + std::to_string(bold.value_or(false)) +
       '|' + std::to_string(fontColour.value_or(0)) + '|' + std::to_string(fillColour.value_or(0)) +
       '|' + std::to_string(noFill.value_or(false)) + '|' + std::to_string(borders);
  return k;
}

// ---------------------------------------------------------------- session

CExcelAutomation::CExcelAutomation() : m_bReady(true) {}

// m_bReady turns true only at the very end; each early return leaves it false with the reason in
// m_strError, and OpenWorkbook then refuses to start.
CExcelAutomation::CExcelAutomation(const CString& outputPath, const std::filesystem::path& writerModule)
    : m_strOutputPath(outputPath) {
  // Without the writer nothing is made: no temporary file, the old workbook as it was.
  const xlsx::Writer writer = xlsx::LoadWriter(writerModule);
  if (!writer.entry) {
    m_strError = FromUtf8(writer.error);
    return;
  }
  m_lib = writer.entry;
  // The workbook is built beside its target so that the final rename stays on one file system,
  // in a file made with the user's usual permissions, which the rename hands on to the workbook.
  try {
    // The link is resolved here just as it is at the rename, so the temporary lies in the
    // directory of the real file and not in that of the link.
    m_pTemp = std::make_unique<platform::TemporaryBeside>(platform::FileNamedBy(ToUtf8(outputPath)));
    m_strTempPath = FromUtf8(m_pTemp->path().string());
  } catch (const platform::FileError& e) {
    m_strError = FromUtf8(e.what());
    return;
  }
  m_bReady = true;
}

// A session dropped without a save leaves no file behind; after a successful save there is only
// memory left to clear.
CExcelAutomation::~CExcelAutomation() { Discard(); }

// Drops the workbook and everything held for it. The package is closed before the temporary is
// removed, because closing still writes to that name. May be called again without harm to
// anything, since each part is cleared or null by then.
void CExcelAutomation::Discard() {
  if (m_wb) {
    // Closing writes the package; it goes to the temporary name, which is then removed.
    CNumericLocale c;
    m_lib->close(m_wb);
    m_wb = nullptr;
  }
  m_pTemp.reset();  // removes the temporary
  // OpenWorkbook refuses an empty path, so no second workbook can start in this session and meet
  // the formats cached in m_formats for the closed one.
  m_strTempPath.clear();
  m_sheets.clear();
  m_byNumber.clear();
  m_sheet = nullptr;
}

// Records the reason and no more: the caller still has to return its failure, and a later failure
// overwrites an earlier one.
void CExcelAutomation::Fail(const std::string& what) { m_strError = FromUtf8(what); }

// Opens the workbook on first need and returns true at once when it is open already. After a save
// or a discard it stays refused.
bool CExcelAutomation::OpenWorkbook() {
  if (m_wb) return true;
  if (!m_bReady || !m_lib || m_strTempPath.empty() || m_bSaved) return false;
  CNumericLocale c;
  const std::string tmpdir = std::filesystem::path(ToUtf8(m_strTempPath)).parent_path().string();
  const std::string path = ToUtf8(m_strTempPath);
  // The expected cell count is compared here once, so it has to be set before the first sheet is
  // selected; a later change has no effect.
  m_wb = m_lib->open(path.c_str(), tmpdir.empty() ? nullptr : tmpdir.c_str(), m_nExpectedCells > kZip64Cells);
  if (!m_wb) Fail("the workbook could not be created");
  return m_wb != nullptr;
}

void CExcelAutomation::LocalizeDateFormat(CString&) const {
  // The file format's date letters are fixed (y, m, d); nothing to translate.
}

// Only closeExcel together with save 0 drops the workbook; every other combination saves, 0 and 0
// included. A result of 0 means that no file was written, whether dropped, cancelled or failed.
int CExcelAutomation::FinishWorkbook(int closeExcel, int save) {
  if (closeExcel && !save) {
    Discard();
    return 0;
  }
  return SaveWorkbook(m_strOutputPath);
}

// Returns 1 once the workbook stands at path, and 1 again without further work on a second call.
// Until the rename, nothing touches an existing file at path.
int CExcelAutomation::SaveWorkbook(const CString& path) {
  // Every failure leaves through here: the reason is kept, the temporary is removed, and only then
  // does the message appear.
  auto fail = [&](const std::string& reason) {
    Fail(reason);
    Discard();
    corvane_export::ExportMessage(
        platform::Format("%s\n\nThe Excel file could not be saved.\nMake sure the file is not in "
                         "use by another application and try again.",
                         reason.c_str()),
        platform::MB_OK | platform::MB_ICONWARNING);
    return 0;
  };
  if (m_bSaved) return 1;
  if (!OpenWorkbook()) return fail(ToUtf8(path) + ": " + ToUtf8(m_strError));
  CNumericLocale c;
  // A workbook needs at least one sheet, so an empty session gets a blank one.
  if (m_sheets.empty() && !SelectSheet(1, u"Sheet1")) return fail(ToUtf8(m_strError));
  // kMaxRows + 1 lies past the last row, so everything still held goes out. A sheet that was left
  // for a new one has no rows left, but its widths and conditions are still to be written.
  for (auto& s : m_sheets)
    if (!EmitRows(*s, kMaxRows + 1) || !EmitSheetTail(*s)) return fail(ToUtf8(m_strError));
  const int err = m_lib->close(m_wb);
  // Cleared before the error is looked at: fail runs Discard, which would otherwise close the same
  // workbook twice.
  m_wb = nullptr;
  if (err != 0) return fail(ToUtf8(path) + ": " + m_lib->errorText(err));
  // Cancelled while the package was written: it goes, and the file at path stays as it was.
  if (m_cancelled && m_cancelled()) {
    Discard();
    return 0;
  }
  // The package is on the disk before it takes the workbook's name: a crash after the rename
  // must not leave an empty or half-written file where the old workbook was.
  try {
    platform::File(m_pTemp->path(), platform::File::kRead).Flush();
  } catch (const platform::FileError& e) {
    return fail(ToUtf8(path) + ": " + e.what());
  }
  // A workbook name that is a link stays one: the file it names is replaced.
  std::error_code ec;
  try {
    std::filesystem::rename(ToUtf8(m_strTempPath), platform::FileNamedBy(ToUtf8(path)), ec);
  } catch (const platform::FileError& e) {
    return fail(ToUtf8(path) + ": " + e.what());
  }
  if (ec) return fail(ToUtf8(path) + ": " + ec.message());
  // Keep comes before reset, which removes a temporary that is still held.
  m_pTemp->Keep();
  m_pTemp.reset();
  m_strTempPath.clear();
  m_bSaved = true;
  return 1;
}

// ---------------------------------------------------------------- sheets

bool CExcelAutomation::SelectSheet(short number, const CString& name) {
  // m_nRange is an index into the ranges of the current sheet and would point at a foreign range
  // after a change.
  m_nRange = -1;
  // Going back to a known number flushes nothing and ignores the name. A sheet that was left for a
  // new one has all its rows closed: it takes no more cells, but widths and conditions still reach
  // it until the save.
  if (auto it = m_byNumber.find(number); it != m_byNumber.end()) {
    m_sheet = it->second;
    return true;
  }
  if (!OpenWorkbook()) return false;
  // Rows of the sheet left behind are complete once the writers move on.
  if (m_sheet && !EmitRows(*m_sheet, kMaxRows + 1)) return false;
  CNumericLocale c;
  auto sheet = std::make_unique<Sheet>();
  sheet->name = ToUtf8(name);
  sheet->ws = m_lib->addSheet(m_wb, sheet->name.c_str());
  if (!sheet->ws) {
    Fail("the worksheet \"" + sheet->name + "\" could not be added");
    // Later calls then fail in Current instead of writing into the previous sheet, whose rows are
    // already out.
    m_sheet = nullptr;
    return false;
  }
  m_sheet = sheet.get();
  // The map and m_sheet hold plain pointers; m_sheets owns the sheets, and they keep their
  // addresses when that list grows.
  m_byNumber[number] = m_sheet;
  m_sheets.push_back(std::move(sheet));
  return true;
}

// Null, with the error recorded, when no sheet is selected; callers check for it before they touch
// the sheet.
CExcelAutomation::Sheet* CExcelAutomation::Current() {
  if (!m_sheet) Fail("no worksheet is selected");
  return m_sheet;
}

// Lets a long export free its finished rows. From then on cells above `row` are refused, and range
// styles set later no longer reach them.
bool CExcelAutomation::EmitRowsBefore(int row) {
  Sheet* s = Current();
  return s && EmitRows(*s, row);
}

// Makes a new library format at each call. The spec points into st for its number format, so st
// must outlive the call to the library.
xlsx::Format* CExcelAutomation::AddFormat(const Style& st) {
  xlsx::FormatSpec spec;
  if (st.numberFormat) spec.numberFormat = st.numberFormat->c_str();
  if (st.alignment) spec.alignment = *st.alignment;
  spec.bold = st.bold.value_or(false);
  if (st.fontColour) {
    spec.hasFontColour = true;
    spec.fontColour = ExcelPaletteColour(*st.fontColour);
  }
  if (st.fillColour) {
    spec.fill = 1;
    spec.fillColour = ExcelPaletteColour(*st.fillColour);
  } else if (st.noFill.value_or(false)) {
    // A fill colour wins over noFill; this case is reached only when no colour is set.
    spec.fill = 2;
  }
  spec.borders = st.borders;
  return m_lib->addFormat(m_wb, &spec);
}

// The cache spans the whole workbook: thousands of cells with the same look share one format
// instead of adding one each.
xlsx::Format* CExcelAutomation::FormatFor(const Style& st) {
  std::string key = st.Key();
  if (auto it = m_formats.find(key); it != m_formats.end()) return it->second;
  xlsx::Format* f = AddFormat(st);
  m_formats[key] = f;
  return f;
}

// Puts a blank cell wherever a visible range has none, limited to rows that are still open and
// about to go out. With a range over rows 1 to 100, emittedBefore 41 and beforeRow 61, rows 41 to
// 60 are filled. try_emplace leaves cells that exist untouched.
void CExcelAutomation::AddRangeBlanks(Sheet& s, int beforeRow) {
  for (auto& [area, style] : s.ranges) {
    if (!style.ShowsOnBlank()) continue;
    const int r1 = std::max(area.r1, s.emittedBefore), r2 = std::min(area.r2, beforeRow - 1);
    // A part with more than kMaxBlankCells cells is passed over, so styling whole columns does not
    // flood memory; its style still shows on cells with content. The product is taken in 64 bits
    // because rows times columns can exceed an int.
    if (r1 > r2 || int64_t(r2 - r1 + 1) * (area.c2 - area.c1 + 1) > kMaxBlankCells) continue;
    for (int r = r1; r <= r2; ++r)
      for (int col = area.c1; col <= area.c2; ++col) s.rows[r].try_emplace(col, Cell{Cell::kBlank, {}, 0.0, {}});
  }
}

// Writes every held row below beforeRow and closes those rows for good. On a failed cell it
// returns false before anything is erased, with the reason recorded.
bool CExcelAutomation::EmitRows(Sheet& s, int beforeRow) {
  CNumericLocale c;
  // Borders and fills of a range show on its empty cells too.
  AddRangeBlanks(s, beforeRow);
  // Looked up after the blanks are added, since they can create rows of their own.
  auto end = s.rows.lower_bound(beforeRow);
  for (auto it = s.rows.begin(); it != end; ++it) {
    int row = it->first;
    for (auto& [col, cell] : it->second) {
      // Ranges merge in the order they were selected, so a later one wins, and the cell's own
      // style comes last: a cell with "0.0" inside a range with "0.00" shows one decimal.
      Style st;
      for (auto& [area, style] : s.ranges)
        if (area.Covers(row, col)) st.Merge(style);
      st.Merge(cell.style);
      xlsx::Format* f = st.Key() == Style().Key() ? nullptr : FormatFor(st);
      int err = 0;
      size_t chars = 0;
      // Rows and columns count from 1 here and from 0 in the library: A1 is 0, 0.
      const auto r0 = static_cast<uint32_t>(row - 1);
      const auto c0 = static_cast<uint16_t>(col - 1);
      switch (cell.kind) {
        case Cell::kBlank:
          // A blank cell without a format has nothing to show and is left out.
          if (f) err = m_lib->writeBlank(s.ws, r0, c0, f);
          break;
        case Cell::kText:
          err = m_lib->writeText(s.ws, r0, c0, cell.text.c_str(), f);
          chars = ToUtf8(FromUtf8(cell.text)).size();
          break;
        case Cell::kNumber:
          err = m_lib->writeNumber(s.ws, r0, c0, cell.value, f);
          chars = DisplayText(cell.value, st.numberFormat).size();
          break;
        case Cell::kFormula:
          // The result is handed over with the formula, and the column width is measured from it,
          // since nothing here calculates formulas.
          err = m_lib->writeFormula(s.ws, r0, c0, cell.text.c_str(), f, cell.value);
          chars = DisplayText(cell.value, st.numberFormat).size();
          break;
      }
      if (err != 0) {
        Fail(std::string("a cell could not be written: ") + m_lib->errorText(err));
        return false;
      }
      // Bold text is taken as a tenth wider: 20 characters count as 22.
      double w = static_cast<double>(chars) * (st.bold.value_or(false) ? 1.1 : 1.0);
      double& fit = s.fitChars[col];
      fit = std::max(fit, w);
    }
  }
  s.rows.erase(s.rows.begin(), end);
  // The mark never moves back: after a call for row 61, one for row 41 leaves it at 61.
  s.emittedBefore = std::max(s.emittedBefore, beforeRow);
  return true;
}

// Finds the format of a column at a row without going through all ranges for each cell. Every
// column remembers its last answer and the rows lo to hi it holds for, so a long run of rows costs
// one lookup each.
xlsx::Format* CExcelAutomation::DirectFormatFor(Sheet& s, int row, int col) {
  // Only a change in the number of ranges empties the cache, so a range must have its full style
  // before the next direct row is written.
  if (s.directRangeCount != s.ranges.size()) {
    s.directFormats.clear();
    s.directRangeCount = s.ranges.size();
  }
  if (static_cast<size_t>(col) >= s.directFormats.size()) s.directFormats.resize(static_cast<size_t>(col) + 1);
  Sheet::DirectFormat& d = s.directFormats[static_cast<size_t>(col)];
  if (row >= d.lo && row <= d.hi) return d.format;
  // The style holds for the rows around `row` where no range of this column starts or ends.
  Style st;
  // With ranges on rows 1 and 5 to 20 of this column, row 3 gets lo 2 and hi 4: the first range
  // ends above it and the second begins below. Row 5 then misses the cache and gets 5 to 20.
  int lo = 1, hi = kMaxRows;
  for (auto& [area, style] : s.ranges) {
    if (col < area.c1 || col > area.c2) continue;
    if (row < area.r1) {
      hi = std::min(hi, area.r1 - 1);
    } else if (row > area.r2) {
      lo = std::max(lo, area.r2 + 1);
    } else {
      st.Merge(style);
      lo = std::max(lo, area.r1);
      hi = std::min(hi, area.r2);
    }
  }
  d.format = st.Key() == Style().Key() ? nullptr : FormatFor(st);
  // WriteRowDirect reads these two right after the call, to measure the number and to decide on
  // blank cells.
  d.numberFormat = st.numberFormat;
  d.showsOnBlank = st.ShowsOnBlank();
  d.lo = lo;
  d.hi = hi;
  return d.format;
}

// Writes one row straight to the library. Direct rows must rise, though gaps are allowed: after
// row 10, row 12 is taken and row 11 is then refused. Cells and range blanks held for earlier rows
// go out first, which keeps the rows in order.
bool CExcelAutomation::WriteRowDirect(int row, int firstColumn, const DirectCell* cells, int count) {
  Sheet* s = Current();
  if (!s) return false;
  if (row < s->emittedBefore || row > kMaxRows || firstColumn < 1 || count < 0 ||
      firstColumn + count - 1 > kMaxColumns) {
    Fail("row " + std::to_string(row) + " of \"" + s->name + "\" cannot be written");
    return false;
  }
  if (!EmitRows(*s, row)) return false;
  // Numbers go out through the library in the "C" locale of this thread.
  CNumericLocale c;
  // Text is measured only when AutoFitColumns was called beforehand; for direct rows written
  // earlier nothing is known about their widths.
  const bool fit = s->autoFitColumns > 0;
  for (int i = 0; i < count; ++i) {
    const DirectCell& cell = cells[i];
    const int col = firstColumn + i;
    xlsx::Format* f = DirectFormatFor(*s, row, col);
    int err = 0;
    size_t chars = 0;
    const auto r0 = static_cast<uint32_t>(row - 1);
    const auto c0 = static_cast<uint16_t>(col - 1);
    if (cell.kind == DirectCell::kBlank || (cell.kind == DirectCell::kText && cell.text.empty())) {
      // Borders and fills of a range show on its empty cells too.
      if (f && s->directFormats[static_cast<size_t>(col)].showsOnBlank) err = m_lib->writeBlank(s->ws, r0, c0, f);
    } else if (cell.kind == DirectCell::kText) {
      // The library takes a terminated string, which the copy provides.
      std::string text(cell.text);
      err = m_lib->writeText(s->ws, r0, c0, text.c_str(), f);
      if (fit) chars = ToUtf8(FromUtf8(text)).size();
    } else {
      const double v = std::isfinite(cell.value) ? cell.value : kMissing;
      err = m_lib->writeNumber(s->ws, r0, c0, v, f);
      if (fit) chars = DisplayText(v, s->directFormats[static_cast<size_t>(col)].numberFormat).size();
    }
    if (err != 0) {
      Fail(std::string("a cell could not be written: ") + m_lib->errorText(err));
      return false;
    }
    if (fit) {
      double& w = s->fitChars[col];
      w = std::max(w, static_cast<double>(chars));
    }
  }
  s->emittedBefore = row + 1;
  return true;
}

double CExcelAutomation::DateSerial(int64_t seconds) {
  // Floor division keeps dates before 1970 on their own calendar day.
  int64_t days = seconds / 86400, rest = seconds % 86400;
  // For -1 second the division gives day 0 and rest -1; this turns it into day -1 and rest 86399,
  // the last second of 1969-12-31.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  return 25569.0 + static_cast<double>(days) + static_cast<double>(rest) / 86400.0;
}

// Writes what needs the whole sheet: fitted widths depend on every row, so this runs after the
// last EmitRows.
bool CExcelAutomation::EmitSheetTail(Sheet& s) {
  CNumericLocale c;
  std::map<int, double> widths = s.widths;
  // A width set explicitly wins over a fitted one, and a column nothing was measured for keeps the
  // default. 20 characters give 21.5; results stay between 8.43 and 255.
  for (int col = 1; col <= s.autoFitColumns; ++col)
    if (!widths.count(col) && s.fitChars.count(col)) widths[col] = WidthFor(s.fitChars[col]);
  for (auto& [col, w] : widths) m_lib->setColumnWidth(s.ws, static_cast<uint16_t>(col - 1), w);
  // Lower ranks first: the library gives the rules priorities in the order they come.
  std::stable_sort(s.conditions.begin(), s.conditions.end(),
                   [](const CondArea& a, const CondArea& b) { return a.rank < b.rank; });
  for (auto& ca : s.conditions) {
    for (auto& r : ca.rules) {
      xlsx::ConditionSpec cf;
      cf.type = r.type == 2 ? 2 : 1;
      cf.criteria = r.criteria;
      // These pointers lead into the rule, which stays alive and unchanged through the call.
      cf.value1 = r.value1.c_str();
      cf.value2 = r.value2.c_str();
      // A rule's format is its colours alone (a font colour, a fill or no fill), each its own.
      Style look;
      look.fontColour = r.format.fontColour;
      look.fillColour = r.format.fillColour;
      look.noFill = r.format.noFill;
      cf.format = AddFormat(look);
      const int err = m_lib->addCondition(s.ws, static_cast<uint32_t>(ca.area.r1 - 1), static_cast<uint16_t>(ca.area.c1 - 1),
                                          static_cast<uint32_t>(ca.area.r2 - 1), static_cast<uint16_t>(ca.area.c2 - 1), &cf);
      if (err != 0) {
        Fail(std::string("a conditional format could not be added: ") + m_lib->errorText(err));
        return false;
      }
    }
  }
  // Cleared so that a second pass over this sheet would not add the same rules again.
  s.conditions.clear();
  return true;
}

// ---------------------------------------------------------------- cells and ranges

bool CExcelAutomation::ParseCell(const CString& cell, int& row, int& column) const {
  // row and column are written even when the name is refused, so callers must look at the result
  // before using them.
  CString letters;
  row = SplitCellName(cell, letters);
  column = LettersToColumn(letters);
  return IsValidCellName(cell) && row >= 1 && column >= 1;
}

// The corners may come in any order: "C5" and "A2" give rows 2 to 5 and columns 1 to 3.
bool CExcelAutomation::ParseArea(const CString& cell1, const CString& cell2, Area& a) const {
  if (!ParseCell(cell1, a.r1, a.c1) || !ParseCell(cell2, a.r2, a.c2)) return false;
  if (a.r1 > a.r2) std::swap(a.r1, a.r2);
  if (a.c1 > a.c2) std::swap(a.c1, a.c2);
  return true;
}

// Common start of the cell setters: checks sheet, name and row, then returns a fresh cell for the
// caller to fill. The pointer holds until the row is emitted.
CExcelAutomation::Cell* CExcelAutomation::PutCell(const CString& name, const char16_t* numberFormat,
                                                  int alignment) {
  Sheet* s = Current();
  if (!s) return nullptr;
  int row = 0, col = 0;
  if (!ParseCell(name, row, col)) {
    Fail("invalid cell name \"" + ToUtf8(name) + "\"");
    return nullptr;
  }
  if (row < s->emittedBefore) {
    Fail("row " + std::to_string(row) + " of \"" + s->name + "\" is already written");
    return nullptr;
  }
  Cell& c = s->rows[row][col];
  // Setting a cell again replaces it whole; its old format and alignment do not linger.
  c = Cell();
  if (numberFormat && *numberFormat) c.style.numberFormat = InvariantText(numberFormat, m_strDecimal);
  // Any other value, such as the -1 several setters pass, leaves the alignment to the ranges and
  // the default.
  if (alignment >= 0 && alignment <= 2) c.style.alignment = alignment;
  return &c;
}

bool CExcelAutomation::SetCellText(const CString& cell, const CString& text, int alignment,
                                   const char16_t* numberFormat) {
  Cell* c = PutCell(cell, numberFormat, alignment);
  if (!c) return false;
  c->kind = Cell::kText;
  c->text = ToUtf8(text);
  return true;
}

bool CExcelAutomation::SetCellTextAt(const CString& column, const CString& text, int row,
                                     int alignment, const char16_t* numberFormat) {
  // With a row below 1, `column` is taken as the complete cell name: "B" with row 7 and "B7" with
  // row 0 name the same cell.
  return SetCellText(row < 1 ? column : CellName(column, row), text, alignment, numberFormat);
}

bool CExcelAutomation::SetCellFloat(const CString& cell, double value, int alignment,
                                    const char16_t* numberFormat) {
  Cell* c = PutCell(cell, numberFormat, alignment);
  if (!c) return false;
  c->kind = Cell::kNumber;
  c->value = std::isfinite(value) ? value : kMissing;
  return true;
}

// Lets the text decide what the cell becomes: a formula when it begins with "=", a number when all
// of it reads as one, else text. The number format is kept in each case.
bool CExcelAutomation::SetCellFormattedValue(const CString& cell, const CString& text,
                                             const CString& numberFormat) {
  std::string s = ToUtf8(platform::Trim(text));
  double v = 0;
  // The format follows the formula because PutCell resets the cell's style. The comma makes the
  // result true once the formula is stored.
  if (!s.empty() && s[0] == '=') return SetCellFormula(cell, text, 0.0) && (SetCellFormulaFormat(cell, numberFormat), true);
  Cell* c = PutCell(cell, numberFormat.c_str(), -1);
  if (!c) return false;
  // Typed under a decimal comma, "72,4" is the number 72.4 (a text with a point stays as read).
  std::string typed = s;
  if (m_strDecimal == u"," && typed.find('.') == std::string::npos) std::replace(typed.begin(), typed.end(), ',', '.');
  if (ParseNumber(typed, v)) {
    c->kind = Cell::kNumber;
    c->value = v;
  } else {
    c->kind = Cell::kText;
    // The text is stored as given, with the outer blanks that were trimmed for the test.
    c->text = ToUtf8(text);
  }
  return true;
}

// Changes a cell that is still held; one never set, or already emitted, is passed over silently.
void CExcelAutomation::SetCellFormulaFormat(const CString& cell, const CString& numberFormat) {
  Sheet* s = Current();
  int row = 0, col = 0;
  if (!s || !ParseCell(cell, row, col) || numberFormat.empty()) return;
  auto r = s->rows.find(row);
  if (r == s->rows.end()) return;
  auto c = r->second.find(col);
  if (c != r->second.end()) c->second.style.numberFormat = InvariantText(numberFormat, m_strDecimal);
}

bool CExcelAutomation::SetCellDate(const CString& cell, int64_t seconds, const CString& numberFormat) {
  const double serial = DateSerial(seconds);
  // Serials below 1 lie before 1899-12-31, where date formats have nothing sensible to show, so
  // the cell gets an empty text.
  if (serial < 1.0) return SetCellText(cell, u"", -1, nullptr);
  Cell* c = PutCell(cell, numberFormat.c_str(), -1);
  if (!c) return false;
  c->kind = Cell::kNumber;
  c->value = serial;
  return true;
}

// A duration is stored as a fraction of a day, 5400 seconds as 0.0625, so that a time format shows
// it. An hour field starts again at 24, hence a day or more, and a negative or non-finite value,
// goes in as the given text.
bool CExcelAutomation::SetCellDuration(const CString& cell, double seconds, const CString& numberFormat,
                                       const CString& textFromADay) {
  if (!std::isfinite(seconds) || seconds < 0 || seconds >= 86400.0)
    return SetCellText(cell, textFromADay, kAlignRight, nullptr);
  Cell* c = PutCell(cell, numberFormat.c_str(), -1);
  if (!c) return false;
  c->kind = Cell::kNumber;
  c->value = seconds / 86400.0;
  return true;
}

bool CExcelAutomation::SetCellFormula(const CString& cell, const CString& formula, double value) {
  Cell* c = PutCell(cell, nullptr, -1);
  if (!c) return false;
  c->kind = Cell::kFormula;
  // The "." leaves the formula unchanged, so the commas between its arguments survive under a
  // decimal comma.
  c->text = InvariantText(formula, u".");
  c->value = std::isfinite(value) ? value : 0.0;
  return true;
}

// Adds a range and makes it the current one for the styling calls that follow. Selecting the same
// cells again adds another entry, which wins where both set a value.
bool CExcelAutomation::SelectRange(const CString& cell1, const CString& cell2, float width,
                                   const char16_t* numberFormat, int alignment) {
  (void)width;
  Sheet* s = Current();
  Area a{};
  // Reset before the checks, so that after a refused name the styling calls do nothing instead of
  // changing the previous range.
  m_nRange = -1;
  if (!s) return false;
  if (!ParseArea(cell1, cell2, a)) {
    Fail("invalid range \"" + ToUtf8(cell1) + ":" + ToUtf8(cell2) + "\"");
    return false;
  }
  Style st;
  if (numberFormat && *numberFormat) st.numberFormat = InvariantText(numberFormat, m_strDecimal);
  if (alignment >= 0 && alignment <= 2) st.alignment = alignment;
  s->ranges.emplace_back(a, st);
  m_nRange = static_cast<int>(s->ranges.size()) - 1;
  return true;
}

// Does nothing without a current range. Styles are merged when rows go out, so a change here
// reaches only rows that are still open.
void CExcelAutomation::StyleCurrentRange(const Style& style) {
  if (!m_sheet || m_nRange < 0) return;
  m_sheet->ranges[m_nRange].second.Merge(style);
}

void CExcelAutomation::SetNumberFormat(const CString& format) {
  Style st;
  st.numberFormat = InvariantText(format, m_strDecimal);
  StyleCurrentRange(st);
}

void CExcelAutomation::SetAlignment(int alignment) {
  if (alignment < 0 || alignment > 2) return;
  Style st;
  st.alignment = alignment;
  StyleCurrentRange(st);
}

// The width belongs to whole columns, whatever rows the range has, and is written at the save. It
// overrides auto-fitting.
void CExcelAutomation::SetColumnWidth(float width) {
  if (!m_sheet || m_nRange < 0) return;
  const Area& a = m_sheet->ranges[m_nRange].first;
  for (int c = a.c1; c <= a.c2; ++c) m_sheet->widths[c] = width;
}

void CExcelAutomation::FitColumnToFormat(int column, const CString& numberFormat) {
  Sheet* s = Current();
  if (!s || column < 1 || column > kMaxColumns) return;
  // The widest text the format makes: two-digit days, months and hours, late in the year.
  const double widest = DateSerial(978047938);  // 2000-12-28 23:58:58
  const std::optional<std::string> format = InvariantText(numberFormat, m_strDecimal);
  // With "yyyy-mm-dd hh:mm:ss" the sample has 19 characters, which gives a width of 20.5. Stored
  // as an explicit width, it keeps auto-fitting away from this column.
  s->widths[column] = WidthFor(static_cast<double>(DisplayText(widest, format).size()));
}

void CExcelAutomation::SetRangeBold() {
  Style st;
  st.bold = true;
  StyleCurrentRange(st);
}

// Replaces the content of every cell in the current range; the range's own style still applies to
// them when they are emitted.
void CExcelAutomation::FillRangeWithDash() {
  if (!m_sheet || m_nRange < 0) return;
  Area a = m_sheet->ranges[m_nRange].first;
  int keep = m_nRange;
  for (int r = a.r1; r <= a.r2; ++r)
    for (int c = a.c1; c <= a.c2; ++c) SetCellText(CellNameAt(c, r), u"-");
  m_nRange = keep;
}

void CExcelAutomation::BoldRow(int row, int firstColumn, int lastColumn) {
  // The row stays selected as the current range, so styling calls that follow apply to it; the
  // other helpers that go through SelectRange do the same.
  if (SelectRange(CellNameAt(firstColumn, row), CellNameAt(lastColumn, row))) SetRangeBold();
}

void CExcelAutomation::BoldColumnRange(const CString& column, int, int lastRow) {
  if (SelectRange(CellName(column, 1), CellName(column, std::max(1, lastRow)))) SetRangeBold();
}

// Fits the first `count` columns at the save; 0 turns fitting off. Call it before direct rows,
// which are measured only while it is on.
void CExcelAutomation::AutoFitColumns(int count) {
  if (Sheet* s = Current()) s->autoFitColumns = std::clamp(count, 0, kMaxColumns);
}

// colorIndex is an index for ExcelPaletteColour. The result is 1 even for a refused cell name; the
// reason is then in m_strError.
int CExcelAutomation::SetCellFontColor(const CString& cell, short colorIndex) {
  Style st;
  st.fontColour = colorIndex;
  if (SelectRange(cell, cell)) StyleCurrentRange(st);
  return 1;
}

int CExcelAutomation::SetCellFillColor(const CString& cell, short colorIndex) {
  Style st;
  st.fillColour = colorIndex;
  if (SelectRange(cell, cell)) StyleCurrentRange(st);
  return 1;
}

int CExcelAutomation::GreyRangeFont(const CString& cell1, const CString& cell2) {
  Style st;
  st.fontColour = 15;
  if (SelectRange(cell1, cell2)) StyleCurrentRange(st);
  return 1;
}

void CExcelAutomation::SetEdgeBorder(const CString& cell1, const CString& cell2, int, int edge) {
  Style st;
  // Edges 7, 8, 9 and 10 are left, top, bottom and right, and become the bits 1, 2, 4 and 8, which
  // Merge can combine. Any other edge is ignored.
  st.borders = edge == 7 ? 1 : edge == 8 ? 2 : edge == 9 ? 4 : edge == 10 ? 8 : 0;
  if (!st.borders || !SelectRange(cell1, cell2)) return;
  // Only the cells on that edge get the line.
  Area a = m_sheet->ranges[m_nRange].first;
  // For B2:D5, edge 9 moves the first row down to the last and leaves B5:D5.
  if (edge == 7) a.c2 = a.c1;
  if (edge == 10) a.c1 = a.c2;
  if (edge == 8) a.r2 = a.r1;
  if (edge == 9) a.r1 = a.r2;
  // The range just added is narrowed in place, so the current range is now the edge and no longer
  // the whole area.
  m_sheet->ranges[m_nRange] = {a, st};
}

// ---------------------------------------------------------------- names

CString CExcelAutomation::CellName(const CString& letters, int row) {
  return letters + platform::Format("%d", row);
}

CString CExcelAutomation::CellNameAt(int column, int row) {
  CString l = ColumnToLetters(column);
  // A column out of range gives an empty name, which ParseCell then refuses.
  return l.empty() ? CString() : CellName(l, row);
}

CString CExcelAutomation::ColumnToLetters(int column) {
  if (column < 1 || column > kMaxColumns) return {};
  CString s;
  // Letters have no zero digit, hence the -1 at each step: 28 gives B with 1 left over, then A, so
  // "AB".
  while (column > 0) {
    int d = (column - 1) % 26;
    s.insert(s.begin(), static_cast<char16_t>(u'A' + d));
    column = (column - 1) / 26;
  }
  return s;
}

int CExcelAutomation::LettersToColumn(const CString& letters) {
  if (letters.empty() || letters.size() > 3) return 0;
  int v = 0;
  for (char16_t ch : letters) {
    ch = platform::AsciiToUpper(ch);
    if (ch < u'A' || ch > u'Z') return 0;
    // The reverse of ColumnToLetters: "AB" is 1 * 26 + 2 = 28. Three letters reach 18278, so a
    // caller still has to check the result against kMaxColumns.
    v = v * 26 + (ch - u'A' + 1);
  }
  return v;
}

CString CExcelAutomation::OffsetColumn(int column, int offset, bool inclusive) {
  if (column < 1 || offset < 0 || offset > kMaxColumns) return {};
  // Inclusive counts the starting column itself: column 2 with offset 3 gives "D", otherwise "E".
  return ColumnToLetters(column + offset - (inclusive ? 1 : 0));
}

CString CExcelAutomation::ShiftColumn(int column, int delta) {
  if (column < 1 || column > kMaxColumns) return {};
  // delta may be negative; a result off the sheet on either side gives an empty text.
  return ColumnToLetters(column + delta);
}

// "B12" gives the letters "B" and the row 12. A character that is not a digit after the letters
// gives row 0, with the letters already set.
int CExcelAutomation::SplitCellName(const CString& cell, CString& letters) {
  size_t i = 0;
  while (i < cell.size() && ((cell[i] >= u'A' && cell[i] <= u'Z') || (cell[i] >= u'a' && cell[i] <= u'z'))) ++i;
  letters = cell.substr(0, i);
  long row = 0;
  // Reading at most eight digits keeps the row within an int.
  for (size_t j = i; j < cell.size() && j < i + 8; ++j) {
    if (cell[j] < u'0' || cell[j] > u'9') return 0;
    row = row * 10 + (cell[j] - u'0');
  }
  return static_cast<int>(row);
}

bool CExcelAutomation::IsValidCellName(const CString& cell) {
  if (cell.size() < 2 || cell.size() > 10) return false;
  CString letters;
  int row = SplitCellName(cell, letters);
  if (letters.empty() || letters.size() == cell.size()) return false;
  // SplitCellName stops after eight digits, so what follows them is checked here.
  for (size_t j = letters.size(); j < cell.size(); ++j)
    if (cell[j] < u'0' || cell[j] > u'9') return false;
  int col = LettersToColumn(letters);
  return col >= 1 && col <= kMaxColumns && row >= 1 && row <= kMaxRows;
}

// ---------------------------------------------------------------- conditional formats

void CExcelAutomation::SetConditions(const CString& cell1, const CString& cell2, int rank,
                                     std::vector<CondRule> rules) {
  Area a{};
  if (!m_sheet || !ParseArea(cell1, cell2, a)) return;  // a refused name adds nothing
  auto& list = m_sheet->conditions;
  // New rules replace those with exactly the same corners, and an empty list just removes them.
  // Areas that merely overlap keep their own rules.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const CondArea& ca) {
                              return ca.area.r1 == a.r1 && ca.area.c1 == a.c1 &&
                                     ca.area.r2 == a.r2 && ca.area.c2 == a.c2;
                            }),
             list.end());
  if (!rules.empty()) list.push_back({a, rank, std::move(rules)});
}

namespace {
// Values are texts in the file's invariant form. For type 2 the callers pass a formula as the
// first value; the second is used by rules with two bounds.
CExcelAutomation::CondRule Rule(int type, int criteria, std::string v1, std::string v2 = {}) {
  CExcelAutomation::CondRule r;
  r.type = type;
  r.criteria = criteria;
  r.value1 = std::move(v1);
  r.value2 = std::move(v2);
  return r;
}
// Threshold colours and metric schemes rank above the plain grey-out of missing values,
// so a missing level below the limit gets the grey fill and keeps a normal font.
constexpr int kRankThreshold = 0;
constexpr int kRankGreyOut = 1;
constexpr int kRankHighlight = 0;
}  // namespace

void CExcelAutomation::GreyOutMissingValues(const CString& cell1, const CString& cell2) {
  CondRule r = Rule(1, 6, "-99.0");
  r.format.fontColour = 15;
  SetConditions(cell1, cell2, kRankGreyOut, {r});
}

void CExcelAutomation::ApplyThresholdColours(const CString& cell1, const CString& cell2,
                                             const CString& limit, int mode) {
  std::string lim = InvariantText(limit, m_strDecimal);
  double v = 0;
  // A limit that is not a number changes nothing, and conditions set earlier for the area stay.
  if (!ParseNumber(lim, v)) return;
  CondRule first = mode == CMyCondFormat::kSpectralLnKind ? Rule(1, 1, "0.1000", "0.1001") : Rule(1, 3, "0.0");
  if (mode == CMyCondFormat::kSpectralLnKind)
    first.format.fillColour = 15;
  else
    first.format.noFill = true;
  CondRule below = Rule(1, 6, lim);
  below.format.fillColour = 15;
  // Carried here as well because SetConditions drops what GreyOutMissingValues may have set for
  // the same corners. The order of the list is the order in which the library gets the rules.
  CondRule missing = Rule(1, 6, "-99.0");
  missing.format.fontColour = 15;
  SetConditions(cell1, cell2, kRankThreshold, {first, below, missing});
}

void CExcelAutomation::AddRowHighlightCondition(const CString& column, const CString& refCell1,
                                                const CString& refCell2, int lastRow, int yesMode) {
  // A valid name has no $ signs, so the reference is relative and moves with the row. The area
  // begins at row 2: given "F2", the rule tests F5 in row 5.
  if (!IsValidCellName(refCell1)) return;
  const char* pattern = yesMode ? "=%s=\"Yes\"" : "=%s>0";
  std::vector<CondRule> rules;
  rules.push_back(Rule(2, 0, platform::FormatA(pattern, ToUtf8(refCell1).c_str())));
  rules.back().format.fillColour = 9;
  // The second reference is optional; an invalid name leaves that rule out.
  if (IsValidCellName(refCell2)) {
    rules.push_back(Rule(2, 0, platform::FormatA(pattern, ToUtf8(refCell2).c_str())));
    rules.back().format.fillColour = 9;
  }
  SetConditions(CellName(column, 2), CellName(column, std::max(2, lastRow)), kRankHighlight, rules);
}

void CExcelAutomation::AddExpressionHighlight(const CString& cell, const CString& formula) {
  CondRule r = Rule(2, 0, InvariantText(formula, u"."));
  r.format.fillColour = 9;
  SetConditions(cell, cell, kRankHighlight, {r});
}

void CExcelAutomation::ApplyCondFormat(const CMyCondFormat* rule) {
  if (!rule) return;
  // Thresholds are compared as printed here, with two decimals and a point: 85.5 becomes "85.50".
  std::string t1 = Invariant(rule->m_fThreshold1, "%.2f");
  std::string t2 = Invariant(rule->m_fThreshold2, "%.2f");
  std::string z = "0.00";
  std::string t3 = Invariant(-rule->m_fThreshold1, "%.2f");
  std::vector<CondRule> rules;
  int k = rule->m_nKind;
  if (k == 5 || k == 6 || k == 10 || k == 11)
    rules = {Rule(1, 6, t1), Rule(1, 3, t1), Rule(1, 5, t1)};
  else if (k == 7 || k == 8 || k == 12 || k == 13)
    rules = {Rule(1, 2, z, t2), Rule(1, 1, t1, t2), Rule(1, 1, z, t1)};
  else if (k == 14)
    rules = {Rule(1, 2, t3, t2), Rule(1, 1, z, t1), Rule(1, 1, t3, t2)};
  // A kind that matches no case leaves the list empty, and SetConditions then clears the
  // conditions of that area.
  if (rules.size() == 3) {
    rules[0].format.fillColour = 38;
    // Kind 14 lists its last two rules the other way round from the others, so their two colours
    // change places.
    rules[1].format.fillColour = k == 14 ? 35 : 36;
    rules[2].format.fillColour = k == 14 ? 36 : 35;
  }
  SetConditions(rule->m_strFirstCell, rule->m_strLastCell, kRankThreshold, std::move(rules));
}
