// The calibration history table (and, for the sound-level summary, the calibration-check
// history) that the summaries of every record type end with: one row or line per valid entry
// with its preamplifier, date, sensitivity or level and band values. No widget code.
#pragma once

class CExportDataContext;
class CExportTextFile;

namespace slexport {

// From `row` of the current worksheet (each table after one empty row); returns the next row.
// Nothing without the record's calibration-history support or a valid entry.
int WriteExcelCalibrationHistory(CExportDataContext& context, int row, bool withChecks);
void WriteTextCalibrationHistory(CExportDataContext& context, CExportTextFile& file, bool withChecks);

}  // namespace slexport
