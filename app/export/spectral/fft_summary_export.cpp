/*
 * Lays out the summary of an FFT record twice, as a worksheet and as delimited text, in the same
 * order of blocks: record header, run times, optional calibrations, settings, broadband levels,
 * overloads, calibration history. Both writers take their levels from BroadbandRows and their
 * overload figures from the same small text helpers, so a change there reaches both outputs. The
 * worksheet writer steps one row counter down the sheet, which its cell helpers share and the
 * block writers take and move on. The text writer only appends lines, so its order of calls is the
 * order of the output.
 */
#include "export/spectral/fft_summary_export.h"

#include <string>

#include "export/export_data.h"
#include "export/export_time.h"
#include "export/soundlevel/calibration_history_export.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/soundlevel/summary_common.h"
#include "export/soundlevel/table_text.h"
#include "export/spectral/fft_settings_export.h"
#include "records/levels/level_format.h"
#include "records/record/norv_record.h"
#include "records/record/record_environment.h"
#include "records/record/record_helpers.h"

using platform::Format;
using namespace fftexport;

namespace {

// The broadband rows: name suffix, level (-99.94 when missing), time (none for the equivalent
// level). The names carry the frequency weighting the FFT ran with, as the report's do. A
// missing level has no time, and a time within the first day is none.
struct BroadbandRow {
  const char16_t* suffix;
  float level;
  int64_t time;
  bool timed;
  // The level and the time are judged apart: a valid level may still stand without a time, but a
  // missing level hides whatever time is stored.
  bool HasTime() const { return timed && level != kMissingLevel && IsLevelTimeKept(time); }
};
std::vector<BroadbandRow> BroadbandRows(const CNorvRecord& r) {
  using slexport::OrMissing;
  // The equivalent level describes the whole run, so it is marked as untimed and its 0 is never
  // looked at as a time.
  return {{u"eq", OrMissing(r.Leq()), 0, false},
          {u"max", OrMissing(slexport::MaxLevel(r)), slexport::MaxTime(r), true},
          {u"min", OrMissing(slexport::MinLevel(r)), slexport::MinTime(r), true},
          {u"peak (max)", OrMissing(slexport::PeakLevel(r)), slexport::PeakTime(r), true}};
}

// The argument is a power that is converted to dB here, although the callers pass the result of
// GetOverloadLevel; handing in a dB value would convert it twice.
CString OverloadText(float power) { return FormatFixed(PowerToLevel(power), 1); }
// The overall overload count and duration; "---" for both when the record never received them.
CString OverloadCountText(const CNorvRecord& r) {
  return slexport::CounterCountText(slexport::OverloadsKept(r), slexport::OverloadCount(r));
}
CString OverloadSecondsText(const CNorvRecord& r) {
  return slexport::CounterSecondsText(slexport::OverloadsKept(r), slexport::OverloadSeconds(r));
}

}  // namespace

// Does nothing without a workbook, for a record that is not FFT, or when TakeSheet refuses the
// sheet.
void WriteExcelFftSummary(CExportDataContext& c) {
  if (!c.m_pExcel || !IsFft(c.m_pRecord)) return;
  if (!c.TakeSheet(u"Summary")) return;
  CExcelAutomation& xl = *c.m_pExcel;
  const CNorvRecord& r = *c.m_pRecord;
  const auto right = CExcelAutomation::kAlignRight, left = CExcelAutomation::kAlignLeft;
  // The helpers below capture this by reference and address the row as it stands when they run, so
  // each step must move it before writing the next line.
  int row = 2;
  auto at = [&](int column) { return CExcelAutomation::CellNameAt(column, row); };
  auto label = [&](const CString& text) { xl.SetCellText(at(1), text); };
  // An empty format is passed on as null, not as an empty format string.
  auto text = [&](const CString& value, int align = -1, const CString& format = {}) {
    xl.SetCellText(at(2), value, align, format.empty() ? nullptr : format.c_str());
  };
  auto number = [&](int column, const CString& value, const CString& format) {
    xl.SetCellFormattedValue(at(column), value, format);
    xl.SelectRange(at(column), at(column), 0, nullptr, right);
  };
  auto unit = [&](const char16_t* u) { xl.SetCellText(at(3), u, left); };
  auto date = [&](int column, int64_t t) { xl.SetCellDate(at(column), t, c.m_strXlDateTimeFormat); };

  slexport::BeginSummarySheet(c, u"U256");

  label(u"Filename");
  text(r.headerTexts[CNorvRecord::kTextIdentifier], right);
  ++row;
  label(u"Serial Number");
  number(2, Format("%d", r.SerialNumber()), c.m_strFmt0);
  ++row;
  label(u"Model");
  text(slexport::ModelDisplayName(r), right, c.m_strFmt0);
  ++row;
  label(u"Firmware Version");
  xl.SetCellFormattedValue(at(2), r.FirmwareText(), u"");  // a firmware text that is a number stays one
  const std::pair<const char16_t*, CString> texts[] = {
      {u"User", r.User()}, {u"Location", r.Location()}, {u"Job Description", r.JobDescription()}, {u"Note", r.Note()}};
  // The row moves on before each text, so these four take rows 6 to 9 after the firmware in row 5,
  // and row 10 stays empty.
  for (const auto& [l, v] : texts) {
    ++row;
    label(l);
    text(v);
  }
  row = 11;
  label(u"Measurement Description");
  text(r.MeasurementDescription());
  row = 12;
  WriteExcelRunTimes(c, row);
  // The five run time rows from 12 end at 16 and row 17 stays empty, so this restates the row the
  // call leaves behind.
  row = 18;
  // Without calibration rows the settings heading stands in row 18; with them it goes one row
  // below the row their writer returns.
  if (slexport::PrintCalibrationRows()) row = slexport::WriteExcelCalibrationRows(c, row) + 1;
  label(u"FFT Settings");
  xl.BoldRow(row, 1, 1);
  ++row;
  label(u"Preamp");
  text(r.PreampName(), right, c.m_strFmt0);
  ++row;
  // Filled by the call because its signature needs it; the summary itself does not use the value.
  float resolution = 0;
  WriteExcelFftSettings(c, row, resolution, kSettingsOnly);

  label(u"Overall Broadband Data");
  xl.BoldRow(row, 1, 1);
  for (const BroadbandRow& b : BroadbandRows(r)) {
    ++row;
    // The name goes without " (dB)" because the unit has its own cell in column 3.
    label(LevelName(c.m_nFreqWeighting, b.suffix, false));
    xl.SetCellFloat(at(2), slexport::StoredReal(b.level), right, c.m_strFmt1.c_str());
    if (b.HasTime()) date(4, b.time);
    unit(u"dB");
  }
  row += 2;
  // A count takes the format without decimals and has no unit, so its third column stays empty;
  // the levels and durations take one decimal.
  const struct {
    const char16_t* label;
    CString value;
    const char16_t* unit;
    bool count;
  } overloads[] = {
      {u"Overload", OverloadText(GetOverloadLevel(r)), u"dB", false},
      {u"# Overloads", OverloadCountText(r), nullptr, true},
      {u"Overload Duration", OverloadSecondsText(r), u"s", false},
      {u"FFT Overload", FormatFixed(FftOverloadLevel(r), 1), u"dB", false},
      {u"# FFT Overloads", Format("%d", r.GetFftOverloadCount()), nullptr, true},
      {u"FFT Overload Duration", FormatFixed(r.GetFftOverloadDuration(), 1), u"s", false},
  };
  for (const auto& o : overloads) {
    label(o.label);
    number(2, o.value, o.count ? c.m_strFmt0 : c.m_strFmt1);
    if (o.unit) unit(o.unit);
    ++row;
  }
  row = slexport::WriteExcelCalibrationHistory(c, row, false);
  xl.BoldColumnRange(u"A", 1, row + 1);
  // Fitted last, when every cell that can widen a column has been written.
  xl.AutoFitColumns(CExcelAutomation::kMaxColumns);
}

void WriteTextFftSummary(CExportDataContext& c, CExportTextFile& file) {
  const CString d(1, char16_t(c.GetExportDelimiter(c.m_nExportFormat)));
  if (!IsFft(c.m_pRecord)) return;
  const CNorvRecord& r = *c.m_pRecord;
  // Without a unit the line ends after the value, with no trailing delimiter.
  auto padded = [&](const char16_t* label, const CString& value, const char16_t* unit = nullptr) {
    file.Write(Padded(label) + d + value + (unit ? d + unit : CString()) + u"\n");
  };
  file.Write(u"Summary\n");
  slexport::WriteTextHeaderLines(c, file);
  file.Write(u"\n");
  slexport::WriteTextTimeLines(c, file);
  if (slexport::PrintCalibrationRows()) slexport::WriteTextCalibrationLines(c, file);

  file.Write(u"FFT Settings\n");
  padded(u"Preamp", r.PreampName());
  float resolution = 0;
  WriteTextFftSettings(c, file, resolution, u"Summary");
  file.Write(u"\n");

  file.Write(u"Overall Broadband Data\n");
  // Date order 1 puts the day first; any other order puts the year first.
  const std::string timeFormat = r.DateOrder() == 1 ? "%d %b %Y %H:%M:%S" : "%Y %b %d %H:%M:%S";
  for (const BroadbandRow& b : BroadbandRows(r)) {
    CString name = LevelName(c.m_nFreqWeighting, b.suffix, false);
    PadRight(name, 20);
    // A missing level reads -99.94, as in the worksheet.
    CString value = b.level == kMissingLevel ? FormatFixed(kMissingLevel, 2) : FormatFixed(b.level, 1);
    CString out = name + d + value + d + u"dB";
    // A timed row gets its delimiter even when the time is missing, so the field is there but
    // empty; the equivalent level has no such field at all.
    if (b.timed) {
      std::string when;
      if (b.HasTime()) CDateText::Append(when, timeFormat, b.time);
      out += d + platform::FromUtf8(when);
    }
    file.Write(out + u"\n");
  }
  file.Write(u"\n");
  padded(u"Overload", OverloadText(GetOverloadLevel(r)), u"dB");
  padded(u"# Overloads", OverloadCountText(r));
  padded(u"Overload Duration", OverloadSecondsText(r), u"s");
  padded(u"FFT Overload", FormatFixed(FftOverloadLevel(r), 1), u"dB");
  padded(u"# FFT Overloads", Format("%d", r.GetFftOverloadCount()));
  padded(u"FFT Overload Duration", FormatFixed(r.GetFftOverloadDuration(), 1), u"s");
  file.Write(u"\n");
  slexport::WriteTextCalibrationHistory(c, file, false);
}

void InstallFftSummaryWriters(CExportWriters& w) {
  w.excelFftSummary = WriteExcelFftSummary;
  w.textFftSummary = WriteTextFftSummary;
}
