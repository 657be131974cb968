#include "export/soundlevel/calibration_history_export.h"

#include <cmath>

#include "export/export_data.h"
#include "export/export_time.h"
#include "export/soundlevel/oba_export.h"
#include "export/soundlevel/sl_record_values.h"
#include "export/text_columns.h"
#include "records/instrument_text.h"
#include "records/record_helpers.h"

namespace slexport {

namespace {

bool Valid(const uint8_t* bytes) {
  const CalHistoryEntry e = CalEntryFromBytes(bytes);
  return IsCalEntryValid(&e);
}

constexpr int kHistoryEntries = CNorvRecord::kCalHistoryGroups * CNorvRecord::kCalHistoryGroupEntries;

bool AnyValid(const CNorvRecord& r, bool checks) {
  const int n = checks ? kCalCheckEntries : kHistoryEntries;
  for (int i = 0; i < n; ++i)
    if (Valid(checks ? CalCheckEntryBytes(r, i) : CalHistoryEntryBytes(r, i))) return true;
  return false;
}

}  // namespace

int WriteExcelCalibrationHistory(CExportDataContext& c, int row, bool withChecks) {
  CExcelAutomation& xl = *c.m_pExcel;
  const CNorvRecord& r = *c.m_pRecord;
  if (!SupportsCalCheckHistory(r)) return row;
  auto at = [&](int column) { return CExcelAutomation::CellNameAt(column, row); };
  auto label = [&](const CString& text) { xl.SetCellText(at(1), text); };
  auto text = [&](int column, const CString& t, int align = -1) { xl.SetCellText(at(column), t, align); };
  auto number = [&](int column, double v, int align) { xl.SetCellFloat(at(column), v, align, c.m_strFmt1.c_str()); };
  auto bands = [&](const uint8_t* bytes) {
    const SpectrumBlock s = CalEntrySpectrum(bytes);
    if (s.bandCount < 1 || s.bandCount > 36) return;
    float values[36] = {};
    for (int i = 0; i < s.bandCount; ++i) values[s.bandCount == 12 ? 3 * i + 1 : i] = s.bands[i];
    WriteExcelBandRow(c, values, 36, 5, row);
  };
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
  auto entryRow = [&](const uint8_t* bytes) {
    const CalHistoryEntry e = CalEntryFromBytes(bytes);
    label(GetCalEntryPreampName(&r.ModelText(), &e, false));
    xl.SetCellDate(at(2), e.time, c.m_strXlTimeStampFormat);
    xl.SelectRange(at(2), at(2), 0, nullptr, CExcelAutomation::kAlignRight);
    return e;
  };
  const auto right = CExcelAutomation::kAlignRight;
  if (!AnyValid(r, false)) return row;
  table(u"Calibration History", false);
  for (int i = 0; i < kHistoryEntries; ++i) {
    const uint8_t* bytes = CalHistoryEntryBytes(r, i);
    if (!Valid(bytes)) continue;
    const CalHistoryEntry e = entryRow(bytes);
    if (e.value > 0)
      number(3, std::round(-20.0 * std::log10(e.value) * 10.0) / 10.0, right);
    else
      text(3, FormatCalSensitivity(&e), right);
    bands(bytes);
    ++row;
  }
  if (!withChecks || !IsQ47AtLeast(r, 1.2f) || !AnyValid(r, true)) return row;
  table(u"Calibration Check History", true);
  for (int i = 0; i < kCalCheckEntries; ++i) {
    const uint8_t* bytes = CalCheckEntryBytes(r, i);
    if (!Valid(bytes)) continue;
    const CalHistoryEntry e = entryRow(bytes);
    if (e.value > 1000.0f || e.value < -1000.0f) {
      text(3, u"---", right);
    } else {
      number(3, AsDecimal(e.value), right);
      number(4, AsDecimal(e.value - CalCheckReference(r, i)), right);
    }
    bands(bytes);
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
  CString head = u"Preamp" + d + u"Date" + d + u"dB re. 1V/Pa" + d + u"Freq. ";
  for (int b = 0; b < 36; ++b) head += BandLabel(c, 36, b) + d;
  auto entry = [&](const uint8_t* bytes) {
    const CalHistoryEntry e = CalEntryFromBytes(bytes);
    const SpectrumBlock s = CalEntrySpectrum(bytes);
    table(GetCalEntryPreampName(&r.ModelText(), &e, false) + d + FormatRecordTime(e.time, c.m_strDateTimeFormat) + d +
          FormatCalSensitivity(&e) + d + FormatSpectrumText(&s, d[0]));
  };
  if (AnyValid(r, false)) {
    f.Write(u"\nCalibration History\n");
    table(head);
    for (int i = 0; i < kHistoryEntries; ++i)
      if (Valid(CalHistoryEntryBytes(r, i))) entry(CalHistoryEntryBytes(r, i));
  }
  if (!withChecks || !AnyValid(r, true) || !IsQ47AtLeast(r, 1.2f)) return;
  f.Write(u"\n\nCalibration Check History\n");
  table(head);
  for (int i = 0; i < kCalCheckEntries; ++i)
    if (Valid(CalCheckEntryBytes(r, i))) entry(CalCheckEntryBytes(r, i));
}

}  // namespace slexport
