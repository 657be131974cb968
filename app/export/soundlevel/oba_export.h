// Octave-band spectra of sound-level records: the "OBA" worksheet (1/1 and 1/3 spectra,
// spectral Ln, reference spectra, under-range tables) and the band helpers the other sheet
// and text writers share: band labels, band heading and value rows, and the octave-band column
// headings of history tables with their column rules. No widget code.
#pragma once
#include <vector>

#include "platform/text.h"

class CExportDataContext;
class CNorvRecord;

// The band-centre text of third-octave band 0..35 ("6.3" .. "20000"), not localized.
const char16_t* ThirdOctaveBandText(int band);
// Band b of a row of `count` bands (12: octave band b is third-octave band 3b+1), through the
// context's decimal symbol.
CString BandLabel(const CExportDataContext& c, int count, int band);

// The limits of this record: the summary thresholds (under-range peak, limit, noise floor by
// weighting) and the band under-range limits and noise floors, in dB; 0.0 where the record
// has no such data. Every record's export starts with them.
void LoadRecordLimits(CExportDataContext& c);

// Workbook rows (columns and rows 1-based).
void WriteExcelBandHeadings(CExportDataContext& c, int count, int column, int row);
void WriteExcelBandRow(CExportDataContext& c, const float* values, int count, int column, int row);
// The under-range tables from `row`; returns the row after them (and their blank row).
int WriteExcelUnderRange(CExportDataContext& c, int row);
// The reference-spectra tables from `row`; returns the next row.
int WriteExcelRefSpectra(CExportDataContext& c, int row);
// The "OBA" worksheet.
void WriteExcelObaSpectra(CExportDataContext& c);

// Octave-band column headings of a table for `sets` band sets (set j takes label j mod 3):
// heading k goes to headings[column] and column advances; each band column queues a rule
// (queue 2 octave, 3 third-octave) with its band's under-range limit.
void BuildObaHeadings(CExportDataContext& c, int& column, std::vector<CString>& headings, int sets);
// The same headings as delimited text appended to `line`; no rules.
void BuildTextObaHeadings(CExportDataContext& c, int& column, CString& line, char16_t delimiter, int sets);
