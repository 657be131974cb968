// Folders, file versions, time-zone arithmetic, time-stamp parsing and the
// calibration-history logs ("Q47CalHistory.log", "VyxCalHistory.log").
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/time.h"
#include "platform/locale.h"

// --- Versions ---
// Holds a file's version block while it is queried.
struct VersionHolder {
  std::unique_ptr<std::vector<uint8_t>> block;
};
void ResetVersionBuffer(VersionHolder& holder);
CString QueryVersionString(VersionHolder& holder, const CString& key);
// The "ProductVersion" of a file that carries a version block; "N/A" otherwise.
CString GetProductVersion(VersionHolder& holder, const CString& path);

// --- Folders (paths use '/'; empty text when a folder cannot be had) ---
CString GetAppFolder(bool trailingSeparator);
CString GetShellFolder(int csidl, bool create);
CString GetCommonDataFolder(bool trailingSeparator);
CString GetDocumentationFolder(bool trailingSeparator);
CString GetSystemFolder();
CString GetMyDocumentsFolder();
void SplitPath(const CString& path, CString& drive, CString& dir, CString& name, CString& ext);

constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_COMMON_APPDATA = 35;
constexpr int CSIDL_COMMON_DOCUMENTS = 46;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

// --- Time ---
// 14-digit "YYYYMMDDhhmmss" taken as UTC; out-of-range fields give 0. The caller's text is
// left as it is.
int64_t ParseCompactTimestamp(const WCHAR* text);
// Local time minus UTC at that time, in seconds.
int64_t GetUtcOffsetSeconds(int64_t t);
// The UTC time at which the computer's clock shows `clock`: a local date and time counted in
// seconds as if it were UTC (the instrument's clock value). Each date takes its own offset,
// not today's. A time the clock skips when summer time begins counts on from the offset before
// the change (02:30 is taken as 03:30 summer time); a time it shows twice when summer time ends
// is its first showing (summer time).
int64_t LocalClockToUtc(int64_t clock);
// UTC minus local time in seconds for the local time t (counted as if it were UTC), but 0 when
// its magnitude is below (UTC hour of t) x 3600.
int64_t GetTimeZoneBiasSeconds(int64_t t);
// Calibration-log dates: "Mon 05 Feb 2024 10:11:12" or "2/5/24 10:11"; local time.
int64_t ParseDateText(const CString& text);

// --- Calibration history ---
// One entry of a calibration history (160 bytes in records and in the instrument's block);
// these functions read the first three fields.
struct CalHistoryEntry {
  int32_t preampCode = 0;
  uint32_t time = 0;  // seconds since 1970
  float value = 0;    // a sensitivity in V/Pa or a level in dB
};
constexpr size_t kCalHistoryEntrySize = 160;
// Reads the fields of one stored 160-byte entry.
CalHistoryEntry CalEntryFromBytes(const uint8_t* bytes);

bool IsCalEntryValid(const CalHistoryEntry* entry);
CString FormatCalEntryDate(const CalHistoryEntry* entry);
CString FormatCalSensitivity(const CalHistoryEntry* entry);
CString FormatCalCheckLevel(const CalHistoryEntry* entry, float reference, CString& difference);

// One line of a calibration-history log.
struct CalLogLine {
  CString filterText;  // field 2 to match (empty: any)
  float level1 = 0;
  float level2 = 0;
  CString dateText;
};

CString GetCalHistoryLogPath(bool isQ47);
int ReadCalHistory(int kind, int serial, CalLogLine& latest, CalLogLine* previous, int64_t& from, int64_t& to);
int ReadCalHistoryRange(int kind, int serial, CalLogLine& latest, CalLogLine* previous, const CString& fromText,
                        const CString& toText);
// One calibration line as the calibration code appends it (serial, chain text, two levels, date).
CString FormatCalHistoryLine(int serial, const CString& chainText, float level1, float level2, int64_t localTime);
bool MoveFileReplace(const CString& source, const CString& destination);
bool MergeLogFile(const CString& source, const CString& destination);
