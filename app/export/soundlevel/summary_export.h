// The "Summary" of a sound-level record: the worksheet and the text section (which ends with
// the overall spectral distribution), and the installation of the summary, statistics and
// octave-band writers into the export's writers. No widget code.
#pragma once

class CExportDataContext;
class CExportTextFile;
struct CExportWriters;

void WriteExcelSummary(CExportDataContext& c);
void WriteTextSummary(CExportDataContext& c, CExportTextFile& file);
void InstallSoundLevelSummaryWriters(CExportWriters& writers);
