#include "instmgr/calhistory/cal_log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "instmgr/calhistory/calibration_entry.h"
#include "platform/file.h"
#include "platform/folder_lock.h"
#include "platform/text_file.h"
#include "platform/time.h"
#include "records/support/fixed_decimals.h"
#include "records/support/folders_cal.h"
#include "records/instrument/instrument_text.h"

namespace callog {

namespace {

struct Record {
  uint32_t preamp = 0;
  int32_t time = 0;
  float value = 0;
  int32_t count = 0;
  float spectrum[36] = {};
};

Record ReadRecord(const uint8_t* p) {
  Record r;
  std::memcpy(&r.preamp, p, 4);
  std::memcpy(&r.time, p + 4, 4);
  std::memcpy(&r.value, p + 8, 4);
  std::memcpy(&r.count, p + 12, 4);
  std::memcpy(r.spectrum, p + 16, sizeof r.spectrum);
  return r;
}

CString Level(double value) {
  return value > 0 ? FormatFixed(value, 2) + u" dB" : CString(u"--- dB");
}

CString Line(bool check, int serial, const CString& preamp, const CString& reference, const CString& level,
             const Record& r, char16_t sep) {
  CCalibrationEntry e(sep);
  e.kind = check ? 2 : 1;
  e.serialNumber = serial;
  e.preampText = preamp;
  e.referenceLevelText = reference;
  e.levelText = level;
  e.dateText = DateText(r.time);
  e.spectrumCount = r.count < 0 ? 0 : std::min(r.count, 36);
  for (int i = 0; i < e.spectrumCount; ++i) e.spectrum[i] = r.spectrum[i];
  return e.FormatLine();
}

// Marks a line the merge keeps byte for byte (a private-use character no log line starts with).
constexpr char16_t kVerbatimMark = u'\uE000';

// The identity of a calibration (serial, preamplifier, date, kind) as one text, for lookups.
std::u16string CalibrationKey(const CCalibrationEntry& e) {
  std::u16string key = e.preampText;
  key += u'\x1f';
  key += e.dateText;
  key += u'\x1f';
  for (char c : std::to_string(e.serialNumber) + "/" + std::to_string(e.kind)) key += char16_t(c);
  return key;
}

}  // namespace

CString DateText(int64_t seconds) {
  return platform::FromUtf8(platform::FormatTimeC(seconds, "%a %d %b %Y %H:%M:%S", true));
}

std::vector<CString> HistoryLines(int serial, const CString& modelText, const uint8_t* history, char16_t sep) {
  std::vector<CString> lines;
  if (!history) return lines;
  for (int g = 0; g < 5; ++g)
    for (int i = 10; i >= 0; --i) {
      Record r = ReadRecord(history + (g * 11 + i) * 160);
      if (r.time == 0) continue;
      CString preamp = GetPreampNameForModel(modelText, static_cast<int>(r.preamp), false);
      double level = r.value > 0 ? -20.0 * std::log10(r.value) : 0.0;
      lines.push_back(Line(false, serial, preamp, u"--- dB", r.value > 0 ? FormatFixed(level, 2) + u" dB" : u"--- dB", r, sep));
    }
  return lines;
}

std::vector<CString> CheckLines(int serial, const uint8_t* check, char16_t sep) {
  std::vector<CString> lines;
  if (!check) return lines;
  for (int i = 10; i >= 0; --i) {
    Record r = ReadRecord(check + i * 160);
    if (r.time == 0) continue;
    float reference = 0;
    std::memcpy(&reference, check + 11 * 160 + i * 4, 4);
    CString preamp = GetPreampNameForModel(u"Q47", static_cast<int>(r.preamp), false);
    lines.push_back(Line(true, serial, preamp, Level(reference), Level(r.value), r, sep));
  }
  return lines;
}

std::vector<CString> MergeLines(const std::vector<CString>& lines, char16_t sep) {
  struct Slot {
    CString text;
    CCalibrationEntry parsed;
  };
  std::vector<Slot> merged;
  merged.reserve(lines.size());
  // Where each calibration already sits in the merged list: one lookup per line, so a log of
  // many thousand lines merges in the time of reading it.
  std::unordered_map<std::u16string, size_t> where;
  for (const CString& line : lines) {
    CCalibrationEntry a(sep);
    if (!a.ParseLine(line) || !a.IsComplete()) {
      // Hand-edited or unreadable: kept as it is, in its place.
      merged.push_back({line, a});
      continue;
    }
    auto [at, added] = where.try_emplace(CalibrationKey(a), merged.size());
    if (added) {
      merged.push_back({a.FormatLine(), a});
      continue;
    }
    Slot& slot = merged[at->second];
    CCalibrationEntry m(sep);
    m.MergeWith(slot.parsed, a);
    slot.parsed = m;
    slot.text = m.FormatLine();
  }
  std::vector<CString> out;
  out.reserve(merged.size());
  for (Slot& s : merged) out.push_back(std::move(s.text));
  return out;
}

namespace {

// The log's whole text, or false when it is there but is no readable regular file within the
// caps of bytes and lines. A missing log is an empty one.
bool ReadLogText(const CString& path, std::string* text, bool* missing) {
  platform::TextFile file = platform::ReadTextFile(platform::ToUtf8(path), kLogMaxBytes);
  *missing = file.status == platform::TextFileStatus::Missing;
  if (!file.ok()) return *missing;
  const std::string& t = file.text;
  const size_t lines = static_cast<size_t>(std::count(t.begin(), t.end(), '\n')) + (!t.empty() && t.back() != '\n');
  if (lines > kLogMaxLines) return false;
  text->swap(file.text);
  return true;
}

// Held around every read-modify-write of a log: two programs (one per instrument) that add
// calibrations at the same time would each write back what it read, and the later write would
// drop the other's lines.
platform::FolderLock LockLog(const CString& path) {
  return platform::FolderLock(std::filesystem::path(platform::ToUtf8(path)).parent_path(), true);
}

bool WriteLogText(const CString& path, const std::string& text) {
  try {
    platform::WriteFileAtomically(std::filesystem::path(platform::ToUtf8(path)), text.data(), text.size());
  } catch (const platform::FileError&) {
    return false;
  }
  return true;
}

}  // namespace

bool ReadLines(const CString& path, std::vector<CString>* lines) {
  lines->clear();
  std::string text;
  bool missing = false;
  if (!ReadLogText(path, &text, &missing) || missing) return false;
  platform::ForEachLine(text, [&](std::string_view line) { lines->push_back(platform::FromUtf8(std::string(line))); });
  return true;
}

bool UpdateLog(const CString& path, int serial, const CString& modelText, const uint8_t* history,
               const uint8_t* check, char16_t sep) {
  // A missing log starts empty; one that is there but cannot be read is left alone, since
  // writing it anew would lose the history it holds.
  const platform::FolderLock lock = LockLog(path);
  std::string old;
  bool missing = false;
  if (!ReadLogText(path, &old, &missing)) return false;
  // A line whose bytes are no text this program writes (an older program's 8-bit month name,
  // a damaged sector) would come back with its bytes replaced: it stands in the merge as a
  // placeholder no line can match and is written back byte for byte.
  std::vector<std::string> verbatim;
  auto placeholder = [](size_t n) {
    CString p(1, kVerbatimMark);
    for (char c : std::to_string(n)) p += char16_t(c);
    return p;
  };
  std::vector<CString> list;
  platform::ForEachLine(old, [&](std::string_view line) {
    CString text = platform::FromUtf8(std::string(line));
    if (platform::ToUtf8(text) != line || (!text.empty() && text.front() == kVerbatimMark)) {
      text = placeholder(verbatim.size());
      verbatim.emplace_back(line);
    }
    list.push_back(std::move(text));
  });
  std::unordered_set<std::u16string> known(list.begin(), list.end());
  for (auto lines : {HistoryLines(serial, modelText, history, sep), CheckLines(serial, check, sep)})
    for (CString& l : lines)
      if (known.insert(l).second) list.push_back(std::move(l));
  std::string text;
  for (const CString& l : MergeLines(list, sep)) {
    if (!l.empty() && l.front() == kVerbatimMark) {
      const size_t n = static_cast<size_t>(std::stoul(platform::ToUtf8(l.substr(1))));
      text += verbatim[n] + "\r\n";
    } else {
      text += platform::ToUtf8(l) + "\r\n";
    }
  }
  return WriteLogText(path, text);
}

CString SingleLine(int serial, float reference, float level, const CString& date, const CString& preamp,
                   char16_t sep) {
  const std::string s(1, static_cast<char>(sep));
  return platform::FromUtf8(platform::ToUtf8(platform::Format("%05d", serial)) + s +
                            platform::ToUtf8(preamp.empty() ? CString(u"Unknown") : preamp) + s +
                            (reference > 0 ? FormatFixedA(reference, 2) : "---") + " dB" + s +
                            (std::isfinite(level) ? FormatFixedA(level, 2) : "---") + " dB" + s +
                            platform::ToUtf8(date));
}

bool AppendLine(const CString& path, const CString& line) {
  // Written like every other file: whatever lies under the name is read with bounds (a named
  // pipe or a device is refused, never waited on), and the log with the new line replaces it
  // whole, so a link there is replaced, not written through.
  const platform::FolderLock lock = LockLog(path);
  std::string text;
  bool missing = false;
  if (!ReadLogText(path, &text, &missing)) return false;
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  text += platform::ToUtf8(line) + "\r\n";
  return WriteLogText(path, text);
}

std::vector<InfoEntry> NewInfoEntries(int serial, int family, const uint8_t* info) {
  std::vector<InfoEntry> out;
  if (!info) return out;
  for (int g = 0; g < 5; ++g)
    for (int i = 10; i >= 0; --i) {
      int32_t t = 0;
      float value = 0;
      std::memcpy(&t, info + g * 88 + i * 4, 4);
      std::memcpy(&value, info + g * 88 + 44 + i * 4, 4);
      // A time of exactly one day is the instruments' empty-slot stamp: never a calibration.
      if (t <= 86400) continue;
      CString name = GetPreampName(family, g, true);
      CalLogLine latest;
      latest.filterText = name;
      ReadCalHistoryRange(family == 3 ? 3 : 0, serial, latest, nullptr, CString(), CString());
      // The log's date is t's wall clock written without a zone, which the parse reads as
      // the computer's local time: t goes through the same text and parse, so the two compare
      // in one frame and no zone moves either by its offset.
      if (!latest.dateText.empty() && ParseDateText(latest.dateText) >= ParseDateText(DateText(t)))
        continue;
      InfoEntry e;
      e.group = g;
      e.time = t;
      // A slot with a time but no factor holds no sensitivity: the line says "---", not 0.00 dB.
      e.level = value > 0 ? static_cast<float>(-20.0 * std::log10(value)) : std::numeric_limits<float>::quiet_NaN();
      e.preamp = name;
      e.date = DateText(t);
      out.push_back(e);
    }
  return out;
}

}  // namespace callog
