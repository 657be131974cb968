// The calibration-history logs as they may be found on disk: the first byte picks where the
// rest goes (even: the log the readers look up, odd: the old log merged into it); the log is
// then looked up for a serial and the merge is run. Nothing may crash, and after the merge
// every line of the old log is in the log.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fixtures.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "records/support/folders_cal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fixtures::ScratchHome();
  const CString log = GetCalHistoryLogPath(true);
  const std::string logPath = platform::ToUtf8(log);
  const std::string oldPath = logPath + ".old";
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view other = "01234;Preamp;94.00 dB;93.98 dB;Mon 02 Jan 2023 10:00:00\r\n";
  platform::WriteFileAtomically(data[0] % 2 ? oldPath : logPath, rest.data(), rest.size());
  platform::WriteFileAtomically(data[0] % 2 ? logPath : oldPath, other.data(), other.size());

  CalLogLine latest, previous;
  ReadCalHistoryRange(0, 1234, latest, &previous, u"Sun 01 Jan 2023 00:00:00", u"Tue 03 Jan 2023 00:00:00");
  if (!MergeLogFile(platform::FromUtf8(oldPath), log)) std::abort();
  const platform::TextFile merged = platform::ReadTextFile(logPath);
  const platform::TextFile old = platform::ReadTextFile(oldPath);
  platform::ForEachLine(old.text, [&](std::string_view line) {
    if (merged.text.find(line) == std::string::npos) std::abort();
  });
  return 0;
}
