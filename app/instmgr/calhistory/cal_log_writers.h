// The calibration-history writers as the program calls them with an instrument: the merge of
// the instrument's own histories (writer 1) and the single line of a calibration or a
// sensitivity change (writer 2). They tell the user when the log cannot be written; the line
// formats and the merge are cal_log's. No widgets: messages go through the dialog services.
#pragma once
#include "platform/text.h"

class CNorvCommMngr;

namespace callog {

constexpr int IDS_CALLOG_NO_FILE = 1623;
constexpr int IDS_CALLOG_OPEN_ERROR = 1624;

// Reads the instrument's calibration and check histories and merges them into the log of
// `kind` (1 the Q47 log, 0 the Vyx log). Nothing without an instrument; false (after the
// message) when the log could not be written.
bool UpdateCalibrationLog(CNorvCommMngr* comm, int serial, int kind, char16_t sep);

// Appends one calibration line to the log of the connected model (the Q47 log when `model`
// begins "Q47"); false (after the message) when it could not be written.
bool AppendCalibrationLog(const CString& model, int serial, float reference, float level, const CString& date,
                          const CString& preamp, char16_t sep);

}  // namespace callog
