// The text of a calibration-history export: a heading line and one line per entry of the
// history window's map (its arrays in the order their keys first appeared in the log, each in
// log order). Mode 1 joins fields with the user's list separator, mode 2 makes tab-separated
// fields fixed columns of 25 characters, mode 3 keeps the tabs. Every field is followed by the
// separator; "--- dB" becomes one blank; calibrations carry their spectrum. No widgets.
#pragma once
#include <string>

#include "platform/text.h"

class CCalibrationEntryMap;

namespace calhistory {

constexpr int IDS_HEADING_CHECKS = 384;
constexpr int IDS_HEADING_CALIBRATIONS = 474;

// The lines, each ended by CR LF, as UTF-8.
std::string ExportText(const CCalibrationEntryMap& map, int viewType, int mode, char16_t listSeparator);
// Writes the export through a temporary name; false when it could not be written.
bool WriteExport(const CCalibrationEntryMap* map, int viewType, int mode, const CString& path, char16_t listSeparator);

}  // namespace calhistory
