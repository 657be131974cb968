#include "records/support/folders_cal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "platform/file.h"
#include "platform/folder_lock.h"
#include "records/support/fixed_decimals.h"
#include "platform/text_file.h"
#include "platform/folders.h"
#include "platform/dynload.h"
#include "platform/uihook.h"
#include "platform/resources.h"
#include "records/support/record_strings.h"

#ifndef CORVANE_VERSION
#define CORVANE_VERSION "1.0.0"
#endif

namespace fs = std::filesystem;
using platform::Format;
using platform::FromUtf8;
using platform::ToUtf8;

// The version block our own binaries carry, found by GetProductVersion: a marker, then
// "Key=Value" texts, each zero-terminated, ended by an empty text.
__attribute__((used)) static const char kVersionBlock[] =
    "\0CORVANE-VERSION-BLOCK\0ProductVersion=" CORVANE_VERSION "\0FileVersion=" CORVANE_VERSION "\0";

namespace {
constexpr char kMarker[] = "CORVANE-VERSION-BLOCK";

CString WithSeparator(const fs::path& p, bool trailing) {
  if (p.empty()) return CString();
  std::string s = p.string();
  if (trailing && (s.empty() || s.back() != '/')) s += '/';
  return FromUtf8(s);
}
}  // namespace

void ResetVersionBuffer(VersionHolder& holder) { holder.block.reset(); }

CString QueryVersionString(VersionHolder& holder, const CString& key) {
  if (!holder.block) return CString();
  const std::vector<uint8_t>& b = *holder.block;
  std::string wanted = ToUtf8(key) + "=";
  size_t pos = 0;
  while (pos < b.size()) {
    size_t end = pos;
    while (end < b.size() && b[end]) ++end;
    if (end == pos) break;  // empty text ends the block
    std::string item(reinterpret_cast<const char*>(b.data() + pos), end - pos);
    if (item.compare(0, wanted.size(), wanted) == 0) return FromUtf8(item.substr(wanted.size()));
    pos = end + 1;
  }
  return CString();
}

CString GetProductVersion(VersionHolder& holder, const CString& path) {
  (void)kVersionBlock;
  std::vector<uint8_t> bytes;
  try {
    bytes = platform::ReadWholeFile(fs::path(ToUtf8(path)));
  } catch (const platform::FileError&) {
    return u"N/A";
  }
  // The marker also lies in the binary on its own (this searcher's constant), and may come
  // before the block: the block is the first place the marker is followed by a version.
  bool marked = false;
  for (auto it = bytes.begin();; ++it) {
    it = std::search(it, bytes.end(), kMarker, kMarker + sizeof kMarker);  // with its terminator
    if (it == bytes.end()) break;
    marked = true;
    const size_t start = static_cast<size_t>(it - bytes.begin()) + sizeof kMarker;
    const size_t end = std::min(bytes.size(), start + 4096);
    holder.block = std::make_unique<std::vector<uint8_t>>(bytes.begin() + start, bytes.begin() + end);
    CString v = QueryVersionString(holder, u"ProductVersion");
    ResetVersionBuffer(holder);
    if (!v.empty()) return v;
  }
  return marked ? CString() : CString(u"N/A");
}

CString GetAppFolder(bool trailingSeparator) { return WithSeparator(platform::ProgramFolder(), trailingSeparator); }

CString GetShellFolder(int csidl, bool create) {
  fs::path p;
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_PERSONAL:
    case CSIDL_COMMON_DOCUMENTS: p = platform::DocumentsFolder(); break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA: {
      const char* xdg = std::getenv("XDG_DATA_HOME");
      p = (xdg && xdg[0] == '/') ? fs::path(xdg) : platform::HomeFolder() / ".local" / "share";
      break;
    }
    default: return CString();
  }
  if (create && !platform::EnsureFolder(p)) return CString();
  return FromUtf8(p.string());
}

CString GetCommonDataFolder(bool trailingSeparator) {
  return WithSeparator(platform::CommonDataFolder(), trailingSeparator);
}

#ifndef CORVANE_DOC_FROM_PROGRAM
#define CORVANE_DOC_FROM_PROGRAM "../../share/doc/corvane"
#endif

// The manuals lie in the installed tree's documentation folder (share/doc/corvane beside the
// program's lib/corvane). The program never creates it: an installed tree is read-only to the
// user, and as root the program must not write into it.
CString GetDocumentationFolder(bool trailingSeparator) {
  fs::path p = (platform::ProgramFolder() / CORVANE_DOC_FROM_PROGRAM).lexically_normal();
  if (!p.empty() && p.filename().empty()) p = p.parent_path();
  return WithSeparator(p, trailingSeparator);
}

CString GetSystemFolder() { return u"/usr/lib"; }

CString GetMyDocumentsFolder() { return FromUtf8(platform::DocumentsFolder().string()); }

void SplitPath(const CString& path, CString& drive, CString& dir, CString& name, CString& ext) {
  drive.clear();
  size_t slash = path.rfind(u'/');
  size_t nameStart = slash == CString::npos ? 0 : slash + 1;
  dir = path.substr(0, nameStart);
  CString file = path.substr(nameStart);
  size_t dot = file.rfind(u'.');
  if (dot == CString::npos || dot == 0) {
    name = file;
    ext.clear();
  } else {
    name = file.substr(0, dot);
    ext = file.substr(dot);
  }
  if (dir.size() > 256) dir.resize(256);
  if (name.size() > 256) name.resize(256);
  if (ext.size() > 256) ext.resize(256);
}

int64_t ParseCompactTimestamp(const WCHAR* text) {
  if (!text) return 0;
  std::u16string s(text, platform::WcsLen(text, 14));
  return platform::ParseCompactUtc(ToUtf8(s));
}

int64_t GetUtcOffsetSeconds(int64_t t) {
  struct tm tm {};
  if (!platform::ToLocal(t, tm)) return 0;
  return tm.tm_gmtoff;
}

int64_t LocalClockToUtc(int64_t clock) {
  // The offsets a day either side of the clock value enclose the one in force at the time it
  // stands for (no zone is more than 14 hours from UTC, nor changes twice within two days).
  const int64_t early = clock - GetUtcOffsetSeconds(clock - 86400);
  const int64_t late = clock - GetUtcOffsetSeconds(clock + 86400);
  auto shows = [clock](int64_t t) { return t + GetUtcOffsetSeconds(t) == clock; };
  const bool atEarly = shows(early), atLate = shows(late);
  if (atEarly && atLate) return std::min(early, late);
  if (atLate) return late;
  return early;  // shown there, or never shown (skipped when summer time began)
}

int64_t GetTimeZoneBiasSeconds(int64_t t) {
  // The offset of the local time t itself: read at t taken as UTC, it is the offset of another
  // time, hours away, and wrong on the days the clocks change.
  int64_t bias = LocalClockToUtc(t) - t;
  struct tm utc {};
  if (!platform::ToUtc(t, utc)) return 0;
  if (std::llabs(bias) < static_cast<int64_t>(utc.tm_hour) * 3600) return 0;
  return bias;
}

namespace {
std::vector<std::u16string> SplitBlanks(const CString& text) {
  std::vector<std::u16string> out;
  std::u16string cur;
  for (char16_t c : text) {
    if (c == u' ' || c == u'\t') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

int ToInt(const std::u16string& s) { return std::atoi(ToUtf8(s).c_str()); }

void ShowCalMessage(const CString& text) { platform::ShowMessage(text, u"Corvane", platform::MB_OK | platform::MB_ICONWARNING); }
}  // namespace

int64_t ParseDateText(const CString& text) {
  EnsureRecordStrings();
  const int64_t start = platform::FromLocal(1971, 1, 1, 0, 0, 0);
  if (start == -1) return -1;
  if (text.empty()) return start;

  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool monthMatched = true;
  if (text.find(u'/') == CString::npos) {
    auto tokens = SplitBlanks(text);
    if (tokens.size() > 1) day = ToInt(tokens[1]);
    std::u16string mon = tokens.size() > 2 ? platform::ToUpper(tokens[2]) : std::u16string();
    static const char16_t* const kEnglish[12] = {u"JAN", u"FEB", u"MAR", u"APR", u"MAY", u"JUN",
                                                 u"JUL", u"AUG", u"SEP", u"OCT", u"NOV", u"DEC"};
    for (int m = 0; m < 12 && month == 0; ++m)
      if (platform::EqualsNoCase(mon, platform::LoadResString(IDS_MONTH_JAN + m))) month = m + 1;
    for (int m = 0; m < 12 && month == 0; ++m)
      if (platform::EqualsNoCase(mon, kEnglish[m])) month = m + 1;
    if (month == 0) {
      ShowCalMessage(platform::LoadResString(IDS_CAL_DATE_LANGUAGE));
      month = 12;
      monthMatched = false;
    }
    if (tokens.size() > 3) year = ToInt(tokens[3]);
    if (tokens.size() > 4) std::sscanf(ToUtf8(tokens[4]).c_str(), "%d:%d:%d", &hour, &minute, &second);
  } else {
    std::sscanf(ToUtf8(text).c_str(), "%d/%d/%d %d:%d", &month, &day, &year, &hour, &minute);
    if (year >= 70 && year <= 99) year += 1900;
    else if (year >= 0 && year < 70) year += 2000;
  }
  bool valid = month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1970 && year <= 2038;
  if (valid && monthMatched && month == 2 && day > 29) valid = false;
  if (valid) {
    int64_t t = platform::FromLocal(year, month, day, hour, minute, second);
    if (t != -1) return t;
  }
  std::u16string message = platform::LoadResString(IDS_BAD_CAL_DATE);
  size_t at = message.find(u"%s");
  if (at != std::u16string::npos) message.replace(at, 2, text);
  ShowCalMessage(message);
  return start;
}

CalHistoryEntry CalEntryFromBytes(const uint8_t* bytes) {
  CalHistoryEntry e;
  std::memcpy(&e.preampCode, bytes, 4);
  std::memcpy(&e.time, bytes + 4, 4);
  std::memcpy(&e.value, bytes + 8, 4);
  return e;
}

bool IsCalEntryValid(const CalHistoryEntry* entry) { return entry && entry->time != 0; }

CString FormatCalEntryDate(const CalHistoryEntry* entry) {
  if (!entry) return CString();
  return FromUtf8(platform::FormatTime(entry->time, "%d %b %Y %H:%M:%S", true));
}

CString FormatCalSensitivity(const CalHistoryEntry* entry) {
  if (!entry) return CString();
  // A sensitivity of 0 or less has no level: "---" rather than "inf" or "nan".
  if (!(entry->value > 0.0f) || !std::isfinite(entry->value)) return u"---";
  return FormatFixed(-20.0 * std::log10(entry->value), 1);
}

CString FormatCalCheckLevel(const CalHistoryEntry* entry, float reference, CString& difference) {
  if (!entry) return CString();
  if (std::fabs(entry->value) > 1000.0f) {
    difference.clear();
    return u"---";
  }
  // A check without a standard level has nothing to differ from: its level less 0 would read
  // as a check some 94 dB off.
  difference = reference > 0.0f ? FormatFixed(entry->value - reference, 1) : CString(u"---");
  return FormatFixed(entry->value, 1);
}

CString GetCalHistoryLogPath(bool isQ47) {
  CString folder = GetCommonDataFolder(true);
  if (folder.empty()) folder = GetMyDocumentsFolder();
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder + (isQ47 ? u"Q47CalHistory.log" : u"VyxCalHistory.log");
}

CString FormatCalHistoryLine(int serial, const CString& chainText, float level1, float level2, int64_t localTime) {
  char sep = platform::ListSeparator();
  // The reader matches month names against the program's own table, so the date is written
  // with those names rather than the user's language (a German "Mai" would read as December).
  std::string date = platform::FormatTimeC(localTime, "%a %d %b %Y %H:%M:%S", false);
  return Format("%05d%c%s%c%s dB%c%s dB%c%s", serial, sep, ToUtf8(chainText).c_str(), sep, FormatFixedA(level1, 2).c_str(),
                sep, FormatFixedA(level2, 2).c_str(), sep, date.c_str());
}

namespace {

// Log lines were written with the list separator of the writer's locale: ";" where the
// decimal separator is ",", "," otherwise. A line that holds a ";" was written with ";".
std::vector<std::string> SplitLogFields(const std::string& line) {
  char sep = line.find(';') != std::string::npos ? ';' : ',';
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t at = line.find(sep, start);
    fields.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return fields;
}

// A level such as "94.00 dB" or "94,00 dB"; 0 when unreadable.
float ParseLevelField(std::string field) {
  std::replace(field.begin(), field.end(), ',', '.');
  size_t b = field.find_first_not_of(" \t");
  if (b == std::string::npos) return 0.0f;
  size_t e = b;
  while (e < field.size() && (std::isdigit(static_cast<unsigned char>(field[e])) || field[e] == '.' ||
                              field[e] == '-' || field[e] == '+'))
    ++e;
  double v = 0;
  if (!platform::ParseFloatC(field.substr(b, e - b), &v)) return 0.0f;
  return static_cast<float>(v);
}

std::vector<std::string> ReadLogLines(const fs::path& path, bool* opened) {
  platform::TextFileStatus status;
  std::vector<std::string> lines = platform::ReadTextLines(path, &status);
  *opened = status == platform::TextFileStatus::Read;
  return lines;
}

}  // namespace

int ReadCalHistory(int kind, int serial, CalLogLine& latest, CalLogLine* previous, int64_t& from, int64_t& to) {
  latest.level1 = latest.level2 = 0;
  latest.dateText.clear();
  if (previous) {
    previous->level1 = previous->level2 = 0;
    previous->dateText.clear();
  }
  bool opened = false;
  auto lines = ReadLogLines(fs::path(ToUtf8(GetCalHistoryLogPath(kind == 3))), &opened);
  if (!opened) return 0;

  int64_t lastTime = 2145942000;
  int count = 0;
  for (const std::string& line : lines) {
    if (FromUtf8(line).size() < 30) continue;  // characters, not UTF-8 bytes
    auto fields = SplitLogFields(line);
    if (std::atoi(fields[0].c_str()) != serial) continue;
    if (!latest.filterText.empty() && (fields.size() < 2 || FromUtf8(fields[1]) != latest.filterText)) continue;

    if (previous && from > lastTime) {
      previous->level1 = latest.level1;
      previous->level2 = latest.level2;
      previous->dateText = latest.dateText;
    }
    latest.level1 = fields.size() > 2 ? ParseLevelField(fields[2]) : 0.0f;
    latest.level2 = fields.size() > 3 ? ParseLevelField(fields[3]) : 0.0f;
    latest.dateText = fields.size() > 4 ? FromUtf8(fields[4]) : CString();
    int64_t time = ParseDateText(latest.dateText);
    lastTime = time;

    if (previous && to >= 1 && time >= to) break;
    if (to > 0 && from >= 1 && from < time && time < to) ++count;
  }
  if (previous) {
    if (lastTime < from) {
      previous->level1 = latest.level1;
      previous->level2 = latest.level2;
      previous->dateText = latest.dateText;
      latest.dateText.clear();
    } else if (lastTime > from && lastTime < to) {
      latest.dateText.clear();
    }
  }
  return count;
}

int ReadCalHistoryRange(int kind, int serial, CalLogLine& latest, CalLogLine* previous, const CString& fromText,
                        const CString& toText) {
  int64_t from = 0, to = 0;
  if (previous && !fromText.empty()) {
    from = ParseDateText(fromText);
    if (!toText.empty()) to = ParseDateText(toText);
  }
  return ReadCalHistory(kind, serial, latest, previous, from, to);
}

bool MoveFileReplace(const CString& source, const CString& destination) {
  fs::path src(ToUtf8(source)), dst(ToUtf8(destination));
  std::error_code ec;
  if (!fs::exists(src, ec)) return true;
  // Under the lock the log's writers hold around their read-modify-write: a calibration a
  // second program adds meanwhile goes into the log that stays.
  const platform::FolderLock lock(dst.parent_path(), true);
  fs::rename(src, dst, ec);
  if (!ec) return true;
  // Across file systems: copied beside the target and renamed over it (a copy that cannot
  // finish leaves the target as it was, not cut short), then the source removed.
  try {
    platform::CopyFileAtomically(src, dst);
  } catch (const std::exception&) {
    return false;
  }
  fs::remove(src, ec);
  return true;
}

bool MergeLogFile(const CString& source, const CString& destination) {
  fs::path src(ToUtf8(source)), dst(ToUtf8(destination));
  std::error_code ec;
  if (!fs::exists(src, ec)) return true;
  // The log's writers hold its folder's lock around their read-modify-write: a second program
  // adding a calibration meanwhile would otherwise lose its line to this rewrite.
  const platform::FolderLock lock(dst.parent_path(), true);
  if (!fs::exists(dst, ec)) {
    // Copied like every other write of a log: a copy that cannot finish leaves no partial log
    // that the next merge would take for the whole one.
    try {
      platform::CopyFileAtomically(src, dst);
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }
  bool okDst = false, okSrc = false;
  auto list = ReadLogLines(dst, &okDst);
  auto extra = ReadLogLines(src, &okSrc);
  if (!okDst || !okSrc) return false;
  // One pass with a set of the lines the list holds: a log of many thousand lines merges in
  // the time of reading it.
  // (Reserved first: the set views the strings where they lie.)
  list.reserve(list.size() + extra.size());
  std::unordered_set<std::string_view> known(list.begin(), list.end());
  for (const auto& line : extra)
    if (known.insert(line).second) list.push_back(line);
  // The logs' lines end in CR LF, as every writer of them ends them.
  std::string text;
  for (const auto& line : list) text.append(line).append("\r\n");
  // Written beside the log and renamed over it, so a shorter result leaves no stale tail and a
  // failure midway leaves the old history intact.
  try {
    platform::WriteFileAtomically(dst, text.data(), text.size());
  } catch (const platform::FileError&) {
    return false;
  }
  return true;
}
