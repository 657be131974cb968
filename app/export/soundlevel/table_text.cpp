/*
 * Turns numbers, stored seconds and texts into the lines of long delimited tables, gathering them
 * in memory before they go to the file. Fields are added to a current line through Open, which
 * places the delimiters; Finish lays that line out and moves it to the output buffer, and Flush
 * hands the buffer to the file. Whoever fills a table must call Flush after the last Finish, or
 * the lines still gathered are lost. Date texts are kept per day, because neighbouring rows mostly
 * share one.
 */
#include "export/soundlevel/table_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "export/export_data.h"
#include "export/text_columns.h"
#include "platform/time.h"

namespace {

constexpr const char16_t* kBandLabels[36] = {
    u"6.3",  u"8.0",  u"10.0", u"12.5", u"16.0", u"20.0", u"25.0",  u"31.5",  u"40.0",  u"50.0",  u"63.0",  u"80.0",
    u"100",  u"125",  u"160",  u"200",  u"250",  u"315",  u"400",   u"500",   u"630",   u"800",   u"1000",  u"1250",
    u"1600", u"2000", u"2500", u"3150", u"4000", u"5000", u"6300",  u"8000",  u"10000", u"12500", u"16000", u"20000"};

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void Append2(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

// Code points of a UTF-8 text (continuation bytes do not count).
size_t Chars(std::string_view s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 for them and
  // they are passed over.
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// The first `chars` code points of s.
std::string_view Cut(std::string_view s, size_t chars) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // The cut is made where the next code point begins, so a multi-byte character is never
      // split.
      if (n == chars) return s.substr(0, i);
      ++n;
    }
  }
  return s;
}

}  // namespace

const char16_t* ThirdOctaveBandLabel(int i) { return i >= 0 && i < 36 ? kBandLabels[i] : u""; }

CivilTime ToCivilTime(int64_t seconds) {
  struct tm tm {};
  // Seconds that cannot be converted yield the start of 1970, so callers get valid fields in every
  // case.
  if (!platform::ToUtc(seconds, tm)) return {1970, 1, 1, 0, 0, 0};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

CDateText::CDateText(const CString& pattern) : pattern_(platform::ToUtf8(pattern)) {}

void CDateText::Append(std::string& out, const std::string& pattern, int64_t seconds) {
  const CivilTime t = ToCivilTime(seconds);
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case 'Y': {
        char buf[16];
        int n = std::snprintf(buf, sizeof buf, "%d", t.year);
        out.append(buf, static_cast<size_t>(n));
        break;
      }
      case 'm': Append2(out, t.month); break;
      case 'd': Append2(out, t.day); break;
      case 'H': Append2(out, t.hour); break;
      case 'M': Append2(out, t.minute); break;
      case 'S': Append2(out, t.second); break;
      // Maps month 1 to index 0 and month 12 to 23 % 12 = 11; the remainder keeps the index inside
      // the table for months from 0 up.
      case 'b': out += kMonths[(t.month + 11) % 12]; break;
      case '%': out += '%'; break;
      default:
        out += '%';
        out += pattern[i];
    }
  }
}

// The returned view points into text_ and holds until a call for another day. The pattern should
// contain date fields alone, since a time in it would stay that of the day's first call.
std::string_view CDateText::Date(int64_t seconds) {
  // Rounds towards minus infinity: -1 gives day -1, where plain division would give 0 and share
  // the text of 1 January 1970.
  int64_t day = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  if (day != day_) {
    text_.clear();
    Append(text_, pattern_, seconds);
    day_ = day;
  }
  return text_;
}

void CDateText::AppendTime(std::string& out, int64_t seconds) {
  int64_t rest = seconds % 86400;
  if (rest < 0) rest += 86400;
  Append2(out, static_cast<int>(rest / 3600));
  out += ':';
  Append2(out, static_cast<int>(rest / 60 % 60));
  out += ':';
  Append2(out, static_cast<int>(rest % 60));
}

CTableLine::CTableLine(const CExportDataContext& c, int width)
    : delimiter_(platform::ToUtf8(CString(1, static_cast<char16_t>(c.GetExportDelimiter(c.m_nExportFormat))))),
      width_(c.m_nExportFormat == kExportTab ? width : 0),
      decimal_(c.m_strDecimal.empty() ? '.' : static_cast<char>(c.m_strDecimal[0])) {}

std::string& CTableLine::Open() {
  if (!first_) line_ += delimiter_;
  first_ = false;
  return line_;
}

void CTableLine::Field(std::string_view text) { Open().append(text); }

void CTableLine::Text(std::string_view text) { Open().append(QuoteExportField(text, delimiter_)); }

void CTableLine::Fixed(double value, int decimals) { AppendFixed(Open(), value, decimals, decimal_); }

void CTableLine::Int(int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  Open().append(buf, static_cast<size_t>(res.ptr - buf));
}

void CTableLine::Finish(CExportTextFile& file) {
  if (width_ > 0) {
    // Every field, empty ones too, takes its column; the line's last field is the last one.
    const size_t w = static_cast<size_t>(width_);
    std::string_view rest = line_;
    while (true) {
      const size_t at = ExportFieldEnd(rest, 0, delimiter_);
      const std::string_view whole = rest.substr(0, at);
      // A number too wide for its column is written whole and padded to a larger width, because
      // cutting digits would leave a different number. Other texts are cut to the width.
      if (whole.size() > w && IsExportNumberField(whole)) {
        out_.append(whole);
        out_.append(ExportWideNumberWidth(whole.size(), w) - whole.size(), ' ');
      } else {
        std::string_view field = Cut(whole, w);
        out_.append(field);
        out_.append(w - Chars(field), ' ');
      }
      if (at == rest.size()) break;
      rest.remove_prefix(at + delimiter_.size());
      if (rest.empty()) break;  // a delimiter that ends the line adds no field
    }
  } else {
    out_ += line_;
  }
  out_ += "\r\n";
  ++outLines_;
  line_.clear();
  first_ = true;
  // Writing in large pieces spares the file a call per line.
  if (out_.size() >= 65536) Flush(file);
}

void CTableLine::Flush(CExportTextFile& file) {
  if (out_.empty()) return;
  file.WriteRaw(out_, outLines_);
  out_.clear();
  outLines_ = 0;
}
