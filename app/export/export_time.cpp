/*
 * Formats seconds since 1970 as UTC: 86400 with "%Y/%m/%d" gives "1970/01/02".
 */
#include "export/export_time.h"

#include <ctime>

CString FormatRecordTime(int64_t seconds, const CString& format) {
  time_t tt = static_cast<time_t>(seconds);
  struct tm tm {};
  if (!gmtime_r(&tt, &tm)) return {};
  char buf[128];
  // A result too long for buf makes n 0, which gives an empty string.
  size_t n = std::strftime(buf, sizeof buf, platform::ToUtf8(format).c_str(), &tm);
  return platform::FromUtf8(std::string(buf, n));
}
