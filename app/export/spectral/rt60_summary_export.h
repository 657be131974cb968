// The "Summary" of an RT-60 record, to workbooks and text: the record header, run times and
// calibrations, the ensemble's metric table per band of the measured range, the measurement
// grade with its requirements, the decays per position, octave-band overloads, under-range
// tables, the overall RT-60 settings and the calibration history. No widget code.
#pragma once

class CExportDataContext;
class CExportTextFile;

void WriteExcelRt60Summary(CExportDataContext& context);
void WriteTextRt60Summary(CExportDataContext& context, CExportTextFile& file);
