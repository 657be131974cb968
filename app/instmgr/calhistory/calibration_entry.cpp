/*
 * Turns a log line into an entry and back, and joins two entries of the same calibration.
 * ParseLine cuts the line with Tokenizer and returns FALSE only for damage after the date;
 * IsComplete tells whether the fields before it were all found, so callers need both answers.
 * FormatLine writes with the entry's own separator, which ParseLine may have switched. A level
 * containing "---" counts as unmeasured, both in HasLevel and when MergeWith chooses between two
 * texts.
 */
#include "instmgr/calhistory/calibration_entry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/locale.h"
#include "platform/resources.h"
#include "records/support/fixed_decimals.h"

namespace {

const platform::StringResource kCalibrationEntryStrings[] = {
    {CCalibrationEntry::IDS_KIND_CALIBRATION, "Calibration"},
    {CCalibrationEntry::IDS_KIND_CHECK, "Cal. Check"},
};
const platform::StringTableRegistrar kCalibrationEntryRegistrar(kCalibrationEntryStrings,
                                                                std::size(kCalibrationEntryStrings));

// Splits a line at one separator character; runs of separators count as one.
class Tokenizer {
 public:
  Tokenizer(const CString& line, char16_t sep) : line_(line), sep_(sep) {}
  void Restart(char16_t sep) {
    sep_ = sep;
    pos_ = 0;
  }
  bool Exhausted() {
    Skip();
    return pos_ >= line_.size();
  }
  // The next token; false at the end of the line.
  bool Next(CString& token) {
    Skip();
    if (pos_ >= line_.size()) return false;
    size_t end = line_.find(sep_, pos_);
    if (end == CString::npos) end = line_.size();
    token = line_.substr(pos_, end - pos_);
    // Stops on the separator, not past it; Position adds the one, and the next Skip steps over it.
    pos_ = end;
    return true;
  }
  // Characters consumed by the last token and its separator.
  size_t Position() const { return pos_ + 1; }

 private:
  void Skip() {
    while (pos_ < line_.size() && line_[pos_] == sep_) ++pos_;
  }
  // Held by reference: the line must outlive the tokenizer.
  const CString& line_;
  char16_t sep_;
  size_t pos_ = 0;
};

// Numbers are written with the writer's decimal separator: "," and "." both read, whatever
// the user's decimal symbol is. A number is whole when a blank or the end follows it.
double Number(const CString& text, bool* ok = nullptr) {
  const std::string s = platform::ToUtf8(text);
  std::string_view rest;
  const double v = platform::ReadLeadingNumber(s, &rest);
  if (ok) *ok = rest.size() < s.size() && (rest.empty() || rest.front() == ' ');
  return v;
}

bool Contains(const CString& text, const char16_t* what) { return text.find(what) != CString::npos; }

}  // namespace

double CCalibrationEntry::LeadingNumber(const CString& text) { return Number(text); }

float CCalibrationEntry::ToFloat(double v) {
  if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
  // Converting a double beyond float's range is undefined, so 1e300 is first brought down to the
  // largest float.
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(v, -kMax, kMax));
}

bool CCalibrationEntry::HasLevel(const CString& text) {
  if (Contains(text, u"---")) return false;
  const std::string s = platform::ToUtf8(text);
  std::string_view rest;
  const double v = platform::ReadLeadingNumber(s, &rest);
  // Text after the number is allowed, so "26.02 dB" has a level; an empty text has none.
  return rest.size() < s.size() && std::isfinite(v);
}

CString CCalibrationEntry::DeviationText(float deviation) {
  return std::isnan(deviation) ? CString(u"--- dB") : FormatFixed(deviation, 2) + u" dB";
}

char16_t CCalibrationEntry::LocaleSeparator() {
  char c = platform::ListSeparator();
  return c ? static_cast<char16_t>(c) : u',';
}

CCalibrationEntry::CCalibrationEntry() : separator(1, LocaleSeparator()) {}
CCalibrationEntry::CCalibrationEntry(char16_t sep) : separator(1, sep) {}

void CCalibrationEntry::Clear() { *this = CCalibrationEntry(); }

BOOL CCalibrationEntry::ParseLine(const CString& line) {
  // Saved first, because the assignment below resets every field, the separator included.
  const CString sep = separator;
  *this = CCalibrationEntry(sep.empty() ? LocaleSeparator() : sep[0]);
  Tokenizer tok(line, separator[0]);
  CString token;
  if (!tok.Next(token)) return TRUE;  // an empty line holds nothing to consume
  // The first field is a serial or "EACHECK": "01234" gives position 6 and "EACHECK" gives 8.
  // Under the wrong separator the token runs on through several fields and passes 8.
  bool placed = tok.Position() <= 8;
  if (!placed) {
    // Written under the other list separator.
    const char16_t other = separator[0] == u';' ? u',' : separator[0] == u',' ? u';' : separator[0];
    tok.Restart(other);
    // The entry writes its line again with the separator it was written with: a level with
    // the decimal comma of a ";" line would split in two under ",".
    separator = CString(1, other);
    tok.Next(token);
    placed = tok.Position() <= 8;
  }
  // If neither separator fits, kind stays 0 and serialText empty, so IsComplete rejects the entry
  // and MergeLines keeps the line as it was.
  if (placed) {
    if (Contains(token, u"EACHECK")) {
      kind = 2;
      if (!tok.Next(token)) return TRUE;
    } else {
      kind = 1;
    }
    serialText = token;
    serialNumber = static_cast<int32_t>(std::atol(platform::ToUtf8(token).c_str()));
  }
  CString* fields[] = {&preampText, &referenceLevelText, &levelText, &dateText};
  // A line that ends early still returns TRUE, with the remaining fields empty.
  for (CString* field : fields)
    if (!tok.Next(*field)) return TRUE;
  if (!tok.Next(token)) return TRUE;
  if (token == u"BIN") {
    CString countText;
    if (!tok.Next(countText)) return FALSE;
    bool ok = false;
    const double count = Number(countText, &ok);
    // A count that no line could hold is a damaged line, not a number to convert.
    if (!ok || !(count >= 0 && count <= std::numeric_limits<int>::max())) return FALSE;
    const int n = static_cast<int>(count);
    for (int i = 0; i < n; ++i) {
      CString value;
      if (!tok.Next(value)) return FALSE;
      // Values past kMaxSpectrum are read but dropped, so the end check below still lines up. A
      // count larger than the values present ends at the failed Next above.
      if (i < kMaxSpectrum) spectrum[i] = ToFloat(Number(value));
    }
    spectrumCount = n < kMaxSpectrum ? n : kMaxSpectrum;
  }
  // One extra field at the end is tolerated; a second makes the line unreadable.
  if (!tok.Exhausted()) tok.Next(token);
  return tok.Exhausted() ? TRUE : FALSE;
}

CString CCalibrationEntry::FormatLine() const {
  const std::string s = platform::ToUtf8(separator.empty() ? CString(1, LocaleSeparator()) : separator);
  // Tokenizer treats a run of separators as one, so an empty field would shift all later ones to
  // the left. The fallbacks keep the preamplifier and both levels in place.
  auto text = [](const CString& t, const char* fallback) {
    return t.empty() ? std::string(fallback) : platform::ToUtf8(t);
  };
  std::string line;
  if (kind == 2) line = "EACHECK" + s;
  line += platform::ToUtf8(platform::Format("%05d", serialNumber));
  line += s + text(preampText, "Unknown") + s + text(referenceLevelText, "--- dB") + s + text(levelText, "--- dB") + s +
          platform::ToUtf8(dateText);
  // Keeps the loop within the array and the written count equal to the values that follow, which
  // ParseLine relies on.
  const int n = spectrumCount < 0 ? 0 : spectrumCount > kMaxSpectrum ? kMaxSpectrum : spectrumCount;
  line += s + "BIN" + s + std::to_string(n);
  for (int i = 0; i < n; ++i) {
    std::string value = FormatFixedA(spectrum[i], 2);
    // A decimal comma would split the value where "," separates.
    if (s == ",") std::replace(value.begin(), value.end(), ',', '.');
    line += s + value;
  }
  return platform::FromUtf8(line);
}

// The base wins except where it lacks something: "--- dB" gives way to "26.02 dB", but 26.02 stays
// against 26.05 unless only the other entry has a spectrum. `other` must not be this entry, which
// the first assignment overwrites.
BOOL CCalibrationEntry::MergeWith(const CCalibrationEntry& base, const CCalibrationEntry& other) {
  *this = base;
  if (referenceLevelText != other.referenceLevelText && Contains(referenceLevelText, u"---") &&
      !Contains(other.referenceLevelText, u"---"))
    referenceLevelText = other.referenceLevelText;
  // Has to come before the spectrum is copied: the test for an empty spectrum would otherwise
  // fail, and the level would no longer come from the same entry as its spectrum.
  if (levelText != other.levelText) {
    if (Contains(levelText, u"---") && !Contains(other.levelText, u"---")) levelText = other.levelText;
    else if (spectrumCount == 0 && other.spectrumCount > 0) levelText = other.levelText;
  }
  if (spectrumCount == 0 && other.spectrumCount > 0) {
    spectrumCount = other.spectrumCount;
    for (int i = 0; i < kMaxSpectrum; ++i) spectrum[i] = other.spectrum[i];
  }
  return TRUE;
}

CString CCalibrationEntry::GetKindText() const {
  return platform::LoadResString(kind == 1 ? IDS_KIND_CALIBRATION : IDS_KIND_CHECK);
}

// No spectrum is asked for, since the lines SingleLine builds end at the date.
bool CCalibrationEntry::IsComplete() const {
  return kind != 0 && !serialText.empty() && !preampText.empty() && !referenceLevelText.empty() &&
         !levelText.empty() && !dateText.empty();
}

// The same four fields as CalibrationKey in cal_log, so the two must change together. Levels and
// spectrum stay out, since they are what a merge may fill in.
bool CCalibrationEntry::SameCalibration(const CCalibrationEntry& other) const {
  return serialNumber == other.serialNumber && preampText == other.preampText && dateText == other.dateText &&
         kind == other.kind;
}
