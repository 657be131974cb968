// The "Summary" of an FFT record, to workbooks and text: the record header, run times,
// calibrations, the FFT settings, the overall broadband levels with their times, the broadband
// and FFT overloads and the calibration history. No widget code.
#pragma once

class CExportDataContext;
class CExportTextFile;
struct CExportWriters;

void WriteExcelFftSummary(CExportDataContext& context);
void WriteTextFftSummary(CExportDataContext& context, CExportTextFile& file);
void InstallFftSummaryWriters(CExportWriters& writers);
