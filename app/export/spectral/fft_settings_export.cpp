/*
 * Supplies what the FFT exports share: the record test, the line count and resolution, the
 * overload level, the level names and the block of settings at the top of a sheet or text section.
 * The settings writers compute the resolution from span and lines and hand it back to their
 * caller, which needs it for the line frequencies. The two head functions wrap them with a title
 * and the measurement counts. Context, record and, for sheets, the workbook are used unchecked
 * here, so callers test them first.
 */
#include "export/spectral/fft_settings_export.h"

#include <algorithm>

#include "export/export_data.h"
#include "export/soundlevel/summary_common.h"
#include "platform/locale.h"
#include "records/levels/level_format.h"
#include "records/levels/level_labels.h"
#include "records/record/norv_record.h"
#include "records/record/record_environment.h"

using platform::Format;

namespace fftexport {

namespace {

constexpr short kHighlightFill = 36;
constexpr short kNotApplicableFont = 48;
// Decibels taken off the overload level when the record's range flag is set.
constexpr float kLowRangeOffset = 33.0f;

CString WeightingText(const CExportDataContext& c) { return c.m_strFreqWeighting + u" Weighting"; }
CString Text(float v, int decimals) { return FormatFixed(v, decimals); }

}  // namespace

// Accepts null, so a writer can test its record and the record's type in one call before using it.
bool IsFft(const CNorvRecord* r) { return r && r->recordType == CNorvRecord::kFft; }

// Bounds the loops over spectrum lines: a negative size counts as 0 and a size above kMaxLines is
// cut to it.
int SpectrumLines(const CNorvRecord& r) { return std::clamp(r.GetFftSpectrumSize(), 0, CMeasureFft::kMaxLines); }

// A span of 10000 Hz over 800 lines gives 12.5 Hz. A record with zero lines gives 0 instead of
// dividing by zero.
float Resolution(const CNorvRecord& r) {
  const unsigned lines = r.GetFftLines();
  return lines ? float(r.GetFftSpanHz()) / float(lines) : 0.0f;
}

// Counted in the "%f" text the locale prints, so after the locale's own symbol: under a decimal
// comma a 12.5 Hz resolution has one decimal too, not none.
int ResolutionDecimals(float resolution) {
  return CountDecimalPlaces(resolution, CString(1, static_cast<char16_t>(platform::DecimalSeparator())));
}

// A missing level is returned as the missing marker before the offset is applied, so it cannot
// turn into a plausible number. In the low range a level of 143 dB becomes 110 dB.
float FftOverloadLevel(const CNorvRecord& r) {
  const float level = PowerToLevel(GetOverloadLevel(r));
  if (!IsLevelPresent(level)) return kMissingLevel;
  return r.FftRangeFlag() ? level - kLowRangeOffset : level;
}

// Starts at row and leaves row at the next free line after a blank one. With kSettingsOnly it
// stops after the gain; other modes add the overload lines and run times. As a side effect
// c.m_strFmt1Plain gets the decimals of this resolution, so frequency cells formatted with it have
// to be written after this call.
void WriteExcelFftSettings(CExportDataContext& c, int& row, float& resolution, int mode) {
  CExcelAutomation& xl = *c.m_pExcel;
  const CNorvRecord& r = *c.m_pRecord;
  // Reads row by reference, so the helpers below follow each ++row without being passed a
  // position.
  auto at = [&](const char16_t* column) { return CExcelAutomation::CellName(column, row); };
  auto label = [&](const char16_t* text) { xl.SetCellText(at(u"A"), text); };
  auto text = [&](const CString& value, const CString& format = {}) {
    xl.SetCellText(at(u"B"), value, CExcelAutomation::kAlignRight, (format.empty() ? c.m_strFmt0 : format).c_str());
  };
  auto number = [&](const CString& value, const CString& format) {
    xl.SetCellFormattedValue(at(u"B"), value, format);
    xl.SelectRange(at(u"B"), at(u"B"), 0, nullptr, CExcelAutomation::kAlignRight);
  };
  auto unit = [&](const char16_t* u) { xl.SetCellText(at(u"C"), u, CExcelAutomation::kAlignLeft); };
  auto notApplicable = [&] {
    text(u"n/a");
    xl.SetCellFontColor(at(u"B"), kNotApplicableFont);
  };
  auto duration = [&](float seconds) {
    xl.SetCellDuration(at(u"B"), seconds, c.m_strFmtDuration, FormatDuration(seconds));
    xl.SelectRange(at(u"B"), at(u"B"), 0, nullptr, CExcelAutomation::kAlignRight);
  };

  resolution = Resolution(r);
  const int d = ResolutionDecimals(resolution);
  c.m_strFmt1Plain = FormatZeroValue(d, c.m_strDecimal);
  const int stop = r.GetFftStopMode();

  label(u"FFT Frequency Span");
  number(Format("%d", r.GetFftSpanHz()), c.m_strFmt0);
  unit(u"Hz");
  ++row;
  label(u"FFT Lines");
  number(Format("%d", r.GetFftLines()), c.m_strFmt0);
  ++row;
  label(u"FFT Resolution");
  number(Text(resolution, d), c.m_strFmt1Plain);
  unit(u"Hz");
  ++row;
  CString window;
  r.GetFftWindowName(window);
  label(u"FFT Window");
  text(window);
  if (mode == kSettingsHighlighted && window != u"Hanning") xl.SetCellFillColor(at(u"B"), kHighlightFill);
  ++row;
  label(u"FFT Frequency Weighting");
  text(WeightingText(c));
  if (mode == kSettingsHighlighted && c.m_strFreqWeighting != u"A") xl.SetCellFillColor(at(u"B"), kHighlightFill);
  ++row;
  CString stopName;
  r.GetFftStopModeName(stopName);
  label(u"FFT Run Mode");
  text(stopName);
  ++row;
  label(u"FFT Count");
  // The count applies to run modes that stop on a count and the time to timed ones; otherwise the
  // cell shows a coloured "n/a".
  if (CountsStop(stop))
    number(Format("%d", r.FftCount()), c.m_strFmt0);
  else
    notApplicable();
  ++row;
  label(u"FFT Time");
  if (TimedStop(stop))
    duration(float(r.FftTime()));
  else
    notApplicable();
  ++row;
  label(u"FFT Measurement History");
  text(r.FftHistoryFlag() ? u"On" : u"Off");
  row += 2;
  label(u"FFT Range");
  text(r.FftRangeFlag() ? u"Low" : u"Normal");
  ++row;
  label(u"Gain");
  text(Format("+%d", r.Gain20dB() ? 20 : 0));
  unit(u"dB");
  row += 2;
  if (mode == kSettingsOnly) return;

  label(u"FFT Overload");
  number(Text(FftOverloadLevel(r), 1), c.m_strFmt1);
  unit(u"dB");
  ++row;
  label(u"# FFT Overloads");
  number(Format("%d", r.GetFftOverloadCount()), c.m_strFmt0);
  ++row;
  label(u"FFT Overload Duration");
  number(Text(float(r.GetFftOverloadDuration()), 1), c.m_strFmt1);
  unit(u"s");
  row += 2;
  WriteExcelRunTimes(c, row);
}

// Right-aligns the rows just written, from first to row - 1, then skips one line so the caller
// continues after a gap.
void WriteExcelRunTimes(CExportDataContext& c, int& row) {
  const int first = row;
  row = slexport::WriteExcelTimeRows(c, row);
  // This sheet's column B has no alignment of its own.
  c.m_pExcel->SelectRange(CExcelAutomation::CellName(u"B", first), CExcelAutomation::CellName(u"B", row - 1), 0,
                          nullptr, CExcelAutomation::kAlignRight);
  ++row;
}

void WriteTextFftSettings(CExportDataContext& c, CExportTextFile& file, float& resolution, const CString& section) {
  const CNorvRecord& r = *c.m_pRecord;
  const CString d(1, char16_t(c.GetExportDelimiter(c.m_nExportFormat)));
  auto line = [&](const char16_t* label, const CString& value, const char16_t* unit = nullptr) {
    file.Write(Padded(label) + d + value + (unit ? d + unit : CString()) + u"\n");
  };
  // The summary shows the resolution in "%f", the count and time whatever the run mode, and
  // no overload lines.
  const bool summary = section == u"Summary";
  resolution = Resolution(r);
  const int decimals = ResolutionDecimals(resolution);
  // Text(0.0f, decimals) yields a zero with the resolution's decimals, such as "0.0" for 12.5 Hz,
  // as the number format. The "Overall" and "Summary" sections leave the context's format alone.
  if (section != u"Overall" && !summary) c.m_strFmt1Plain = Text(0.0f, decimals);
  const int stop = r.GetFftStopMode();
  CString window, stopName;
  r.GetFftWindowName(window);
  r.GetFftStopModeName(stopName);
  line(u"FFT Frequency Span", Format("%d", r.GetFftSpanHz()), u"Hz");
  line(u"FFT Lines", Format("%d", r.GetFftLines()));
  line(u"FFT Resolution", summary ? Format("%f", double(resolution)) : Text(resolution, decimals), u"Hz");
  line(u"FFT Window", window);
  line(u"FFT Frequency Weighting", WeightingText(c));
  line(u"FFT Run Mode", stopName);
  line(u"FFT Count", summary || CountsStop(stop) ? Format("%d", r.FftCount()) : CString(u"n/a"));
  line(u"FFT Time", summary || TimedStop(stop) ? FormatDuration(float(r.FftTime())) : CString(u"n/a"));
  line(u"FFT Measurement History", r.FftHistoryFlag() ? u"On" : u"Off");
  line(u"FFT Range", r.FftRangeFlag() ? u"Low" : u"Normal");
  const int gain = r.Gain20dB() ? 20 : 0;
  // A gain of 20 prints as "20" in the overall section, "+20" in the summary and "+ 20" elsewhere.
  line(u"Gain", Format(section == u"Overall" ? "%d" : summary ? "+%d" : "+ %d", gain), u"dB");
  if (summary) return;
  line(u"FFT Overload", Text(FftOverloadLevel(r), 1), u"dB");
  line(u"# FFT Overloads", Format("%d", r.GetFftOverloadCount()));
  line(u"FFT Overload Duration", Text(float(r.GetFftOverloadDuration()), 1), u"s");
}

// Returns the row of "FFT Record Count", not the next free one: "FFT Overall Count" already fills
// row + 1, so callers have to continue at row + 2 or below.
int WriteExcelFftHead(CExportDataContext& c, const CString& title, int mode, float& resolution) {
  CExcelAutomation& xl = *c.m_pExcel;
  const CNorvRecord& r = *c.m_pRecord;
  xl.SetCellText(u"A1", title);
  xl.BoldRow(1, 1, 1);
  int row = 2;
  WriteExcelFftSettings(c, row, resolution, mode);
  const auto right = CExcelAutomation::kAlignRight;
  xl.SetCellText(CExcelAutomation::CellNameAt(1, row), u"FFT Record Count");
  xl.SetCellFloat(CExcelAutomation::CellNameAt(2, row), double(r.fftMeasures.GetSize()), right, c.m_strFmt0.c_str());
  xl.SetCellText(CExcelAutomation::CellNameAt(1, row + 1), u"FFT Overall Count");
  xl.SetCellFloat(CExcelAutomation::CellNameAt(2, row + 1), r.GetFftOverallCount(), right, c.m_strFmt0.c_str());
  return row;
}

// Ends with a blank line, so the caller can start its table at once, and returns the resolution
// for the line frequencies.
float WriteTextFftHead(CExportDataContext& c, CExportTextFile& file, const CString& title) {
  const CNorvRecord& r = *c.m_pRecord;
  const CString d(1, char16_t(c.GetExportDelimiter(c.m_nExportFormat)));
  file.Write(u"\n" + title + u"\n");
  float resolution = 0;
  WriteTextFftSettings(c, file, resolution, u"History");
  file.Write(Padded(u"FFT Record Count") + d + Format("%lld", static_cast<long long>(r.fftMeasures.GetSize())) + u"\n");
  file.Write(Padded(u"FFT Overall Count") + d + Format("%d", r.GetFftOverallCount()) + u"\n\n");
  return resolution;
}

}  // namespace fftexport

namespace fftexport {
// Adds " (dB)" to the metric name when unit is set; the weighting and suffix go to GetMetricName
// unchanged.
CString LevelName(int weighting, const char16_t* suffix, bool unit) {
  CString name;
  GetMetricName(name, weighting, -1, suffix);
  return unit ? name + u" (dB)" : name;
}
}  // namespace fftexport
