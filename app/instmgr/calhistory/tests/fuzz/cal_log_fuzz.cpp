// A calibration-history log as it may be found when the instrument's histories are merged into
// it after a connection: the first byte picks the separator (even: ';', odd: ','), the rest is
// the log. The merge must succeed on any readable log, keep every line it cannot read, and
// leave every line ended by CR LF.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures.h"
#include "instmgr/calhistory/cal_log.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const fixtures::TempDir scratch;
  const std::filesystem::path path = scratch / "Q47CalHistory.log";
  platform::WriteFileAtomically(path, data + 1, size - 1);
  const char16_t sep = data[0] % 2 ? u',' : u';';
  const CString log = platform::FromUtf8(path.string());
  std::vector<uint8_t> check(12 * 160, 0);
  const int32_t stamp = 1700000000;
  std::memcpy(check.data() + 4, &stamp, 4);
  if (!callog::UpdateLog(log, 1234, u"Q47", nullptr, check.data(), sep)) std::abort();
  const platform::TextFile after = platform::ReadTextFile(path);
  if (!after.ok()) std::abort();
  size_t start = 0;
  while (start < after.text.size()) {
    const size_t end = after.text.find('\n', start);
    if (end == std::string::npos || end == start || after.text[end - 1] != '\r') std::abort();
    start = end + 1;
  }
  std::vector<CString> lines;
  callog::ReadLines(log, &lines);
  callog::MergeLines(lines, sep);
  return 0;
}
