// The writers of the calibration-history logs ("Q47CalHistory.log", "VyxCalHistory.log"):
// the merge of the instrument's calibration and check histories after a connection, the
// single line of a calibration made through the program, and the lines taken from the older
// instruments' calibration-information block. No widgets: the main frame shows the messages.
//
// Lines end with CR LF; fields are joined by the user's list separator. The merge keeps every
// line it cannot read verbatim in its place and writes the log under a temporary name that is
// renamed over it, so a failure leaves the old history whole.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace callog {

constexpr size_t kHistoryBlockSize = 8800;  // 5 groups x 11 records of 160 bytes
constexpr size_t kCheckBlockSize = 1804;    // 11 records of 160 bytes, 11 reference levels
constexpr size_t kInfoBlockSize = 440;      // 5 groups: int32 time[11], float value[11]
// An instrument adds a few dozen lines: a log past this size is no log the program wrote, and
// is refused rather than merged at length on the window's thread.
constexpr uint64_t kLogMaxBytes = uint64_t(4) << 20;
// Likewise for its lines: an instrument's history holds at most 66, and the shortest line the
// program writes (about 55 bytes) fits some 76,000 times in kLogMaxBytes, so no log of real
// lines within the byte cap reaches this. The merge and the history window cost by the line
// (a line is a row), and a log of short lines is bounded here rather than at 4 MB of them.
constexpr size_t kLogMaxLines = 80000;

// The lines of the instrument's calibration history (group 0..4, record 10 down to 0) and of
// its check history (record 10 down to 0); records with time 0 give none. `modelText` names
// the model whose preamplifier names the calibration lines take ("Q47" or "Vyx").
std::vector<CString> HistoryLines(int serial, const CString& modelText, const uint8_t* history, char16_t sep);
std::vector<CString> CheckLines(int serial, const uint8_t* check, char16_t sep);

// Lines that describe the same calibration become one; lines that do not parse stay as they
// are, in their place.
std::vector<CString> MergeLines(const std::vector<CString>& lines, char16_t sep);

// Reads the log, adds the lines not yet in it, merges and writes it back atomically; false
// when it could not be read within its bounds or written (the log is then unchanged). Either block may be null.
bool UpdateLog(const CString& path, int serial, const CString& modelText, const uint8_t* history,
               const uint8_t* check, char16_t sep);

// The single line of a calibration: serial, preamplifier ("Unknown" when empty), reference
// ("---" when <= 0), level ("---" when it is no number: nothing was measured), date; appended
// at the end of the log (created when missing).
CString SingleLine(int serial, float reference, float level, const CString& date, const CString& preamp,
                   char16_t sep);
bool AppendLine(const CString& path, const CString& line);

// One calibration of the information block to append.
struct InfoEntry {
  int group = 0;
  int64_t time = 0;
  float level = 0;  // -20 log10 of the stored value; NaN when the slot holds no factor
  CString preamp;
  CString date;
};
// The entries of the information block newer than what the log holds for their
// preamplifier; a time of 86,400 s or less is never taken.
std::vector<InfoEntry> NewInfoEntries(int serial, int family, const uint8_t* info);

// The date form of the log lines: "%a %d %b %Y %H:%M:%S" of the seconds, no zone conversion.
CString DateText(int64_t seconds);
// Reads the log's lines without their line ends; false when it cannot be opened or read whole
// (missing, no regular file, larger than kLogMaxBytes or more than kLogMaxLines lines).
bool ReadLines(const CString& path, std::vector<CString>* lines);

}  // namespace callog
