/*
 * Writes the overall average and maximum spectra of an FFT record as a three-column table below
 * the settings and the broadband levels. Both writers have the shared settings written first,
 * because that step supplies the resolution from which the line frequencies are computed. The
 * installer at the end registers these two writers and then calls the installers of the history,
 * tonality and summary exports, so one call sets up the whole FFT group.
 */
#include "export/spectral/fft_overall_export.h"

#include "export/export_data.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/spectral/fft_history_export.h"
#include "export/spectral/fft_settings_export.h"
#include "export/spectral/fft_summary_export.h"
#include "export/spectral/fft_tonality_export.h"
#include "records/record/norv_record.h"

using platform::Format;
using namespace fftexport;

void WriteExcelFftOverall(CExportDataContext& c) {
  if (!c.m_pExcel || !IsFft(c.m_pRecord)) return;
  if (!c.TakeSheet(u"FFT Overall")) return;
  CExcelAutomation& xl = *c.m_pExcel;
  const CNorvRecord& r = *c.m_pRecord;
  auto at = [](int column, int row) { return CExcelAutomation::CellNameAt(column, row); };
  const auto right = CExcelAutomation::kAlignRight, centre = CExcelAutomation::kAlignCentre;
  xl.SetCellText(u"A1", u"FFT Overall");
  xl.BoldRow(1, 1, 1);
  int row = 2;
  float resolution = 0;
  // Moves row past the settings and run times, so the cells below are placed relative to it. It
  // also fills resolution and c.m_strFmt1Plain, both used by the frequency column.
  WriteExcelFftSettings(c, row, resolution, kSettingsWithRuns);
  const int w = c.m_nSpectrumWeighting;
  xl.SetCellText(at(1, row), u"FFT Overall Count");
  xl.SetCellFloat(at(2, row), r.GetFftOverallCount(), right, c.m_strFmt0.c_str());
  xl.SetCellText(at(2, row + 2), LevelName(w, u"eq"), right, c.m_strFmt1.c_str());
  xl.SetCellText(at(3, row + 2), LevelName(w, u"peak (max)"), right, c.m_strFmt1.c_str());
  xl.BoldRow(row + 2, 1, 3);
  xl.SetCellText(at(1, row + 3), u"Broadband", right);
  xl.BoldRow(row + 3, 1, 1);
  // The levels as stored; their one-decimal format shows the digits the text shows.
  xl.SetCellFloat(at(2, row + 3), slexport::StoredReal(r.GetFftOverallAverage(true)), -1, c.m_strFmt1.c_str());
  xl.SetCellFloat(at(3, row + 3), slexport::StoredReal(r.GetFftOverallMax(true)), -1, c.m_strFmt1.c_str());
  xl.SelectRange(at(2, row + 3), at(3, row + 3), 0, nullptr, right);
  xl.SetCellText(at(1, row + 5), u"Frequency (Hz)", centre);
  xl.SetCellText(at(2, row + 5), LevelName(w, u"avg"), centre);
  xl.SetCellText(at(3, row + 5), LevelName(w, u"max"), centre);
  xl.BoldRow(row + 5, 1, 3);
  const int lines = SpectrumLines(r);
  const int first = row + 6;
  if (lines >= 1) {
    xl.SelectRange(at(1, first), at(3, first + lines - 1), 0, c.m_strFmt1.c_str(), right);
    // Has to follow the three-column range above, since it replaces the format of column A: at
    // 12.5 Hz resolution the frequencies get one decimal, at 25 Hz none.
    xl.SelectRange(at(1, first), at(1, first + lines - 1), 0, c.m_strFmt1Plain.c_str(), right);
    for (int i = 0; i < lines; ++i) {
      const float hz = float(i) * resolution;
      xl.SetCellFloat(at(1, first + i), slexport::StoredReal(hz));
      xl.SetCellFloat(at(2, first + i), slexport::StoredReal(r.GetFftValue(0, i, true)));
      xl.SetCellFloat(at(3, first + i), slexport::StoredReal(r.GetFftValue(1, i, true)));
      // Greys the whole row, frequency and both levels, for the lines below 3 Hz.
      if (hz < kLowFrequency) xl.GreyRangeFont(at(1, first + i), at(3, first + i));
    }
  }
  // Ends on the last spectrum row: with row at 30 and 401 lines, first is 36 and the last line
  // sits in row 436 = 30 + 5 + 401.
  xl.BoldColumnRange(u"A", 1, row + 5 + lines);
  xl.AutoFitColumns(CExcelAutomation::kMaxColumns);
}

void WriteTextFftOverall(CExportDataContext& c, CExportTextFile& file) {
  if (!IsFft(c.m_pRecord)) return;
  const CNorvRecord& r = *c.m_pRecord;
  const CString d(1, char16_t(c.GetExportDelimiter(c.m_nExportFormat)));
  const int w = c.m_nSpectrumWeighting;
  file.Write(u"\nFFT Overall\n");
  float resolution = 0;
  // The section name "Overall" makes the gain print without a plus sign and leaves
  // c.m_strFmt1Plain as it was.
  WriteTextFftSettings(c, file, resolution, u"Overall");
  file.Write(Padded(u"FFT Overall Count") + d + Format("%d", r.GetFftOverallCount()) + u"\n");
  // The leading delimiter leaves the label column empty, so the names stand above the broadband
  // levels of the next line.
  file.Write(d + LevelName(w, u"eq") + d + LevelName(w, u"peak (max)") + u"\n");
  file.Write(Padded(u"Broadband") + d + FormatFixed(r.GetFftOverallAverage(true), 1) + d +
             FormatFixed(r.GetFftOverallMax(true), 1) + u"\n");
  file.Write(Padded(u"Frequency (Hz)") + d + LevelName(w, u"avg") + d + LevelName(w, u"max") + u"\n");
  const int lines = SpectrumLines(r);
  // The frequency with the resolution's decimals, as the sheet shows it: whole hertz would
  // label the line at 12.5 Hz "12" and give lines below 1 Hz apart the same frequency.
  const int decimals = ResolutionDecimals(resolution);
  for (int i = 0; i < lines; ++i)
    file.Write(FormatFixed(float(i) * resolution, decimals) + d + FormatFixed(r.GetFftValue(0, i, true), 1) + d +
               FormatFixed(r.GetFftValue(1, i, true), 1) + u"\n");
}

void InstallFftWriters(CExportWriters& w) {
  w.excelFftOverall = WriteExcelFftOverall;
  w.textFftOverall = WriteTextFftOverall;
  InstallFftHistoryWriters(w);
  InstallFftTonalityWriters(w);
  InstallFftSummaryWriters(w);
}
