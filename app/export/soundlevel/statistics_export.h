// The two level distributions of a sound-level record as tables: the statistics histogram
// ("Statistics": level, count, percent) and the overall spectral distribution ("Ovrl Spectral
// Dist": levels by bands), each as a worksheet and as a text section. No widget code.
#pragma once

class CExportDataContext;
class CExportTextFile;
class CNorvRecord;

// The statistics section exists when the level histogram holds counts: a record without
// statistics (every counter 99999) or with an empty histogram (all zeros) has none.
bool HasStatisticsData(const CNorvRecord& r);

void WriteExcelStatistics(CExportDataContext& c);
void WriteTextStatistics(CExportDataContext& c, CExportTextFile& file);
void WriteExcelSpectralDist(CExportDataContext& c);
void WriteTextSpectralDist(CExportDataContext& c, CExportTextFile& file);
