/*
 * Writes a record's calibration history, and on request its calibration-check history, either into
 * the current worksheet or as delimited text. Both writers go through the entry slots by index,
 * skip the invalid ones and take each entry's spectrum by the same index, so value and bands
 * belong together. The worksheet version passes a running row number through its helpers and hands
 * it back to the caller. The text version builds whole lines and sends them through one helper
 * that knows the export format.
 */
#include "export/soundlevel/calibration_history_export.h"

#include <cmath>

#include "export/export_data.h"
#include "export/export_time.h"
#include "export/soundlevel/oba_export.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/text_columns.h"
#include "records/instrument/instrument_text.h"
#include "records/record/record_environment.h"
#include "records/record/record_helpers.h"

namespace slexport {

int WriteExcelCalibrationHistory(CExportDataContext& c, int row, bool withChecks) {
  CExcelAutomation& xl = *c.m_pExcel;
  const CNorvRecord& r = *c.m_pRecord;
  if (!SupportsCalCheckHistory(r)) return row;
  // The helpers capture `row` by reference, so they write to whatever row the code has reached
  // when they are called, not the row at this point.
  auto at = [&](int column) { return CExcelAutomation::CellNameAt(column, row); };
  auto label = [&](const CString& text) { xl.SetCellText(at(1), text); };
  auto text = [&](int column, const CString& t, int align = -1) { xl.SetCellText(at(column), t, align); };
  auto number = [&](int column, double v, int align) { xl.SetCellFloat(at(column), v, align, c.m_strFmt1.c_str()); };
  auto bands = [&](const SpectrumBlock& s) {
    // A spectrum without bands, or with more than the 36 slots below, leaves its band cells
    // untouched.
    if (s.bandCount < 1 || s.bandCount > 36) return;
    float values[36] = {};
    // Twelve octave bands are spread over the third-octave columns: band 0 goes to slot 1, band 1
    // to slot 4, band 11 to slot 34. Other counts fill the slots from 0.
    for (int i = 0; i < s.bandCount; ++i) values[s.bandCount == 12 ? 3 * i + 1 : i] = s.bands[i];
    WriteExcelBandRow(c, values, 36, 5, row);
  };
  // Leaves `row` on the first entry row. Entered with row 10 it puts the title in 11 and the
  // headings in 12 and ends at 13; after two entries `row` is 15, which stays empty before a
  // following table.
  auto table = [&](const char16_t* title, bool check) {
    ++row;
    label(title);
    ++row;
    label(u"Preamp");
    text(2, u"Date");
    text(3, check ? u"dB" : u"dB re. 1V/Pa");
    if (check) text(4, u"+/-", CExcelAutomation::kAlignRight);
    WriteExcelBandHeadings(c, 36, 5, row);
    xl.BoldRow(row, 1, 40);
    ++row;
  };
  auto entryRow = [&](const CalHistoryEntry& e) {
    label(GetCalEntryPreampName(&r.ModelText(), &e, false));
    xl.SetCellDate(at(2), e.time, c.m_strXlTimeStampFormat);
    xl.SelectRange(at(2), at(2), 0, nullptr, CExcelAutomation::kAlignRight);
  };
  const auto right = CExcelAutomation::kAlignRight;
  if (CountCalHistoryEntries(r) == 0) return row;
  table(u"Calibration History", false);
  for (int i = 0; i < kCalHistoryEntries; ++i) {
    const CalHistoryEntry e = GetCalHistoryEntry(r, i);
    if (!IsCalEntryValid(&e)) continue;
    entryRow(e);
    // The logarithm needs a positive value. The result is rounded to one decimal in the cell
    // itself, not just in its format: 20 gives -26.02 and is stored as -26.0.
    if (e.value > 0)
      number(3, std::round(-20.0 * std::log10(e.value) * 10.0) / 10.0, right);
    else
      text(3, FormatCalSensitivity(&e), right);
    bands(GetCalHistorySpectrum(r, i));
    ++row;
  }
  if (!withChecks || !IsQ47AtLeast(r, 1.2f) || CountCalCheckEntries(r) == 0) return row;
  table(u"Calibration Check History", true);
  for (int i = 0; i < kCalCheckEntries; ++i) {
    const CalHistoryEntry e = GetCalCheckEntry(r, i);
    if (!IsCalEntryValid(&e)) continue;
    entryRow(e);
    if (e.value > 1000.0f || e.value < -1000.0f) {
      text(3, u"---", right);
    } else {
      // StoredReal keeps the float's binary tail out of the cell: 93.9 held as a float would
      // otherwise widen to 93.9000015.
      number(3, StoredReal(e.value), right);
      // Without a standard level there is no difference (as the report and the text say).
      if (const float reference = GetCalCheckReference(r, i); reference > 0.0f)
        number(4, StoredReal(e.value - reference), right);
      else
        text(4, u"---", right);
    }
    bands(GetCalCheckSpectrum(r, i));
    ++row;
  }
  return row;
}

void WriteTextCalibrationHistory(CExportDataContext& c, CExportTextFile& f, bool withChecks) {
  const CNorvRecord& r = *c.m_pRecord;
  if (!SupportsCalCheckHistory(r)) return;
  const CString d(1, static_cast<char16_t>(c.GetExportDelimiter(c.m_nExportFormat)));
  // A table line: in the TAB format its fields stand in 22-character columns.
  auto table = [&](const CString& line) {
    f.Write(c.m_nExportFormat == kExportTab ? ExportFixedColumns(line, 22) : line);
    f.Write(u"\n");
  };
  // "Freq. " has no delimiter after it, so it joins the first band label in one field and the
  // headings stay in step with the band values.
  CString head = u"Preamp" + d + u"Date" + d + u"dB re. 1V/Pa" + d + u"Freq. ";
  for (int b = 0; b < 36; ++b) head += BandLabel(c, 36, b) + d;
  auto entry = [&](const CalHistoryEntry& e, const SpectrumBlock& s) {
    table(GetCalEntryPreampName(&r.ModelText(), &e, false) + d + FormatRecordTime(e.time, c.m_strDateTimeFormat) + d +
          FormatCalSensitivity(&e) + d + FormatSpectrumText(&s, d[0]));
  };
  if (CountCalHistoryEntries(r) > 0) {
    f.Write(u"\nCalibration History\n");
    table(head);
    for (int i = 0; i < kCalHistoryEntries; ++i) {
      const CalHistoryEntry e = GetCalHistoryEntry(r, i);
      if (IsCalEntryValid(&e)) entry(e, GetCalHistorySpectrum(r, i));
    }
  }
  if (!withChecks || CountCalCheckEntries(r) == 0 || !IsQ47AtLeast(r, 1.2f)) return;
  // A check holds the level the calibrator read, not a sensitivity: its rows show that level and
  // its difference from the reference, as the worksheet and the report do (as a sensitivity,
  // 93.9 dB read as -39.5).
  f.Write(u"\n\nCalibration Check History\n");
  CString checkHead = u"Preamp" + d + u"Date" + d + u"dB" + d + u"+/-" + d + u"Freq. ";
  for (int b = 0; b < 36; ++b) checkHead += BandLabel(c, 36, b) + d;
  table(checkHead);
  for (int i = 0; i < kCalCheckEntries; ++i) {
    const CalHistoryEntry e = GetCalCheckEntry(r, i);
    if (!IsCalEntryValid(&e)) continue;
    CString difference;
    // The call also fills `difference`, so it has to run before the line is put together.
    const CString level = FormatCalCheckLevel(&e, GetCalCheckReference(r, i), difference);
    const SpectrumBlock s = GetCalCheckSpectrum(r, i);
    table(GetCalEntryPreampName(&r.ModelText(), &e, false) + d + FormatRecordTime(e.time, c.m_strDateTimeFormat) + d +
          level + d + difference + d + FormatSpectrumText(&s, d[0]));
  }
}

}  // namespace slexport
