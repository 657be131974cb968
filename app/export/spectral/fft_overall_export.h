// The overall average and maximum FFT spectra of an FFT record ("FFT Overall"), to workbooks
// and text, and the installation of the FFT writers into the export's writers. No widget code.
#pragma once

class CExportDataContext;
class CExportTextFile;
struct CExportWriters;

void WriteExcelFftOverall(CExportDataContext& context);
void WriteTextFftOverall(CExportDataContext& context, CExportTextFile& file);
void InstallFftWriters(CExportWriters& writers);
