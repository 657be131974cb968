// The tone assessment of an FFT record ("FFT Tonality"): the tones of the overall measure and
// of every history measurement with their levels, critical band, bandwidth ratios and quality
// indicators, to workbooks and text. A measure whose engine is not ready is analysed on a
// private engine; the record's own engines are never replaced. No widget code.
#pragma once
#include <vector>

#include "platform/text.h"

class CExportDataContext;
class CExportTextFile;
struct CExportWriters;

int GetExcelTonalityHeadings(std::vector<CString>& out);
int GetTextTonalityHeadings(std::vector<CString>& out);
void WriteExcelFftTonality(CExportDataContext& context);
void WriteTextFftTonality(CExportDataContext& context, CExportTextFile& file);
void InstallFftTonalityWriters(CExportWriters& writers);
