/*
 * Joins an instrument, or the values of one calibration, to the log functions of cal_log. The
 * model picks one of two log paths; UpdateLog then merges whole histories, while SingleLine and
 * AppendLine add one line at the end. A false return always follows a message box, so callers need
 * not show their own.
 */
#include "instmgr/calhistory/cal_log_writers.h"

#include <vector>

#include "comm/comm_mngr.h"
#include "instmgr/calhistory/cal_log.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "records/support/folders_cal.h"

namespace callog {
namespace {

const platform::StringResource kCalLogWritersStrings[] = {
    {IDS_CALLOG_NO_FILE, "Please specify a filename for the log file in the 'Options->Settings' window."},
    {IDS_CALLOG_OPEN_ERROR, "An error occurred opening the calibration log file.  The results were not recorded."},
};
const platform::StringTableRegistrar kCalLogWritersRegistrar(kCalLogWritersStrings, std::size(kCalLogWritersStrings));

}  // namespace

bool UpdateCalibrationLog(CNorvCommMngr* comm, int serial, int kind, char16_t sep) {
  if (!comm) return true;
  std::vector<uint8_t> history(kHistoryBlockSize), check(kCheckBlockSize);
  const bool haveHistory = comm->GetCalibrationHistoryBlock(history.data());
  const bool haveCheck = comm->GetCalCheckHistoryBlock(check.data());
  const bool q47 = kind == 1;
  // A block whose read failed goes in as null and adds no lines. With both null the log is still
  // read, merged and written back.
  if (UpdateLog(GetCalHistoryLogPath(q47), serial, q47 ? u"Q47" : u"Vyx", haveHistory ? history.data() : nullptr,
                haveCheck ? check.data() : nullptr, sep))
    return true;
  platform::MessageBoxId(IDS_CALLOG_OPEN_ERROR, platform::MB_OK | platform::MB_ICONWARNING);
  return false;
}

bool AppendCalibrationLog(const CString& model, int serial, float reference, float level, const CString& date,
                          const CString& preamp, char16_t sep) {
  // Matches only at position 0: "Q47A" takes the Q47 log, "XQ47" the other.
  const CString path = GetCalHistoryLogPath(model.rfind(u"Q47", 0) == 0);
  if (path.empty()) {
    platform::MessageBoxId(IDS_CALLOG_NO_FILE);
    return false;
  }
  if (AppendLine(path, SingleLine(serial, reference, level, date, preamp, sep))) return true;
  platform::MessageBoxId(IDS_CALLOG_OPEN_ERROR, platform::MB_OK | platform::MB_ICONWARNING);
  return false;
}

}  // namespace callog
