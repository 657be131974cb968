// Building blocks of the long text tables (time history, events, measurement history):
// numbers with N decimals as every view shows them (AppendFixed, with the export's decimal
// symbol), dates and times of the stored seconds' calendar fields (no time-zone conversion),
// lines joined with the export's delimiter, and the TAB format's fixed columns over a whole
// line. Lines are built in UTF-8 and end in CR LF. Also the band-centre labels of the band
// headings. No widget code.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "records/levels/level_format.h"

class CExportDataContext;
class CExportTextFile;

// The band-centre label of third-octave band i (0 to 35, "6.3" to "20000"); octave band i
// (0 to 11) is third-octave band 3i+1. Empty outside the table.
const char16_t* ThirdOctaveBandLabel(int i);

// The calendar fields of the stored seconds, as gmtime gives them.
struct CivilTime {
  int year, month, day, hour, minute, second;
};
CivilTime ToCivilTime(int64_t seconds);

// Formats the seconds with a strftime-like pattern (%Y %m %d %H %M %S %b %%, other
// characters as they are); the day's text is kept for the next call of the same day.
class CDateText {
 public:
  explicit CDateText(const CString& pattern);
  std::string_view Date(int64_t seconds);
  // "%H:%M:%S".
  static void AppendTime(std::string& out, int64_t seconds);
  static void Append(std::string& out, const std::string& pattern, int64_t seconds);

 private:
  std::string pattern_;
  int64_t day_ = INT64_MIN;
  std::string text_;
};

// One text line of a table: fields joined with the delimiter; Finish ends it with CR LF, in
// the TAB format as fixed columns of the given width (an empty field keeps its column).
class CTableLine {
 public:
  CTableLine(const CExportDataContext& context, int width);
  void Field(std::string_view text);
  void Field(const CString& text) { Field(std::string_view(platform::ToUtf8(text))); }
  // A text that may hold the delimiter, a quote or a line break (names, notes, log texts):
  // quoted when it does.
  void Text(std::string_view text);
  void Text(const CString& text) { Text(std::string_view(platform::ToUtf8(text))); }
  // N decimals (AppendFixed) with the export's decimal symbol.
  void Fixed(double value, int decimals);
  void Int(int64_t value);
  // Starts a field and returns the line to append its text to.
  std::string& Open();
  // Ends the line into the file and starts the next one.
  void Finish(CExportTextFile& file);
  // Gathered lines go to the file in pieces of about 64 kB.
  void Flush(CExportTextFile& file);
  const std::string& Delimiter() const { return delimiter_; }
  char Decimal() const { return decimal_; }

 private:
  std::string line_;
  std::string out_;
  size_t outLines_ = 0;
  std::string delimiter_;
  int width_;  // 0: no fixed columns
  char decimal_;
  bool first_ = true;
};
