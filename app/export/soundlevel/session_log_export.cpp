/*
 * Writes a record's measurement log as a worksheet and as a delimited or fixed-width text section,
 * one row per entry. Both writers walk the log in stored order and take the type and cause texts
 * from CNorvMeasLogTexts; ValueText and ThRow hold the rules they share for the value and
 * time-history columns. The sheet puts the cause before the value, while the text puts it last so
 * that it can have a wide column of its own.
 */
#include "export/soundlevel/session_log_export.h"

#include <algorithm>

#include "export/export_data.h"
#include "export/export_message.h"
#include "export/export_time.h"
#include "export/soundlevel/meas_log_texts.h"
#include "export/text_columns.h"
#include "platform/uihook.h"
#include "records/record/norv_record.h"

using platform::Format;
using platform::FromUtf8;
using platform::ToUtf8;

namespace {

constexpr int kCalibrationCheck = 64;
constexpr int kCalibrationChange = 132;
constexpr int kVoiceAnnotation = 16;
constexpr int kSound = 32;

bool IsFft(const CNorvRecord* r) { return r->recordType == CNorvRecord::kFft; }

// The value of an entry: calibration levels in dB, else the number.
CString ValueText(const CRunRecord& e) {
  // The logged integer is scaled by type: a check of 1140 shows as 114.0 dB, a change of 11402 as
  // 114.02 dB.
  if (e.Type() == kCalibrationCheck) return Format("%.1f dB", e.Value() / 10.0);
  if (e.Type() == kCalibrationChange) return Format("%.2f dB", e.Value() / 100.0);
  return Format("%d", e.Value());
}

// The time-history row an entry belongs to; voice annotations and type 9 have none.
int ThRow(const CNorvRecord* r, const CRunRecord& e, bool& none) {
  none = e.Type() == kVoiceAnnotation || e.Type() == 9;
  if (none) return 0;
  // Sound entries, and the remaining entries of an FFT record, show one more than the stored row:
  // stored 0 becomes 1.
  if (e.Type() == kSound || IsFft(r)) return e.ThRow() + 1;
  return e.ThRow();
}

CString ThHeading(const CNorvRecord* r) { return IsFft(r) ? u"Record" : u"TH Record"; }

}  // namespace

void WriteExcelSessionLog(CExportDataContext& c) {
  CNorvRecord* r = c.m_pRecord;
  CExcelAutomation* xl = c.m_pExcel.get();
  // TakeSheet stands last in the test, so no sheet is claimed without a record and a workbook. An
  // empty log still gets its sheet with headings, while the text section is left out.
  if (!r || !xl || !c.TakeSheet(u"Session Log")) return;
  const CString headings[] = {u"Record #", u"Date", u"Time", u"Record Type", u"Cause", u"#", ThHeading(r)};
  for (int i = 0; i < 7; ++i) xl->SetCellText(CExcelAutomation::CellNameAt(i + 1, 1), headings[i]);
  int n = r->measLog.entries.GetSize();
  // Rows past the sheet's last one cannot be written: the user is told, the text keeps them all.
  const int limit = std::clamp(c.m_nRowsPerSheet, 1, CExcelAutomation::kMaxRows - 1);
  if (n > limit) {
    corvane_export::ExportMessage(u"Warning: There are too many session log records to fit on a single worksheet. "
                                  u"The extra records will be truncated.",
                                  platform::MB_OK | platform::MB_ICONWARNING);
    // From here on n is the number of rows to write; the bold column below depends on it as well.
    n = limit;
  }
  for (int i = 0; i < n; ++i) {
    if (i % 5000 == 0) c.ThrowIfCancelled();
    const CRunRecord* e = r->measLog.GetEntry(i);
    // A null entry leaves its row blank, and the numbers of the entries after it do not shift.
    if (!e) continue;
    const int row = i + 2;
    auto cell = [row](int col) { return CExcelAutomation::CellNameAt(col, row); };
    xl->SetCellFloat(cell(1), i + 1);
    xl->SetCellDate(cell(2), e->Time(), c.m_strXlDateFormat);
    xl->SetCellDate(cell(3), e->Time(), u"hh:mm:ss");
    xl->SetCellText(cell(4), CNorvMeasLogTexts::GetEventTypeText(e->Type()));
    xl->SetCellText(cell(5), CNorvMeasLogTexts::GetEventDetailText(r, e->Type(), e->Cause(), e->Value()));
    if (e->Type() == kCalibrationCheck || e->Type() == kCalibrationChange)
      xl->SetCellText(cell(6), ValueText(*e), CExcelAutomation::kAlignRight);
    else
      xl->SetCellFloat(cell(6), e->Value());
    // The flag is not read here: an entry without a time-history row gets 0 in the sheet, where
    // the text shows "---".
    bool none = false;
    xl->SetCellFloat(cell(7), ThRow(r, *e, none));
  }
  xl->BoldRow(1, 1, 7);
  xl->BoldColumn(u"A", n + 1);
  xl->AutoFitColumns(7);
}

void WriteTextSessionLog(CExportDataContext& c, CExportTextFile& file) {
  CNorvRecord* r = c.m_pRecord;
  if (!r || r->measLog.entries.GetSize() == 0) return;
  const char16_t d = static_cast<char16_t>(c.GetExportDelimiter(c.m_nExportFormat));
  const CString ds(1, d);
  const bool fixed = c.m_nExportFormat == kExportTab;
  file.Write(u"\nSession Log\n");
  CString heading = u"Record #";
  for (const CString& h : {CString(u"Date"), CString(u"Time"), CString(u"Record Type"), CString(u"#"), ThHeading(r),
                           CString(u"Cause")})
    heading += ds + h;
  file.Write((fixed ? ExportFixedColumns(heading, 15) : heading) + u"\n");
  const int n = r->measLog.entries.GetSize();
  for (int i = 0; i < n; ++i) {
    if (i % 5000 == 0) c.ThrowIfCancelled();
    const CRunRecord* e = r->measLog.GetEntry(i);
    if (!e) continue;
    bool none = false;
    const int th = ThRow(r, *e, none);
    // Ends with a delimiter so that the cause can be laid out apart from it: 15-character columns
    // for the first six fields, 400 for the cause.
    CString piece = Format("%d", i + 1) + ds + FormatRecordTime(e->Time(), c.m_strDateFormat) + ds +
                    FormatRecordTime(e->Time(), u"%H:%M:%S") + ds + CNorvMeasLogTexts::GetEventTypeText(e->Type()) + ds +
                    ValueText(*e) + ds + (none ? CString(u"---") : Format("%d", th)) + ds;
    // Quoted so that a delimiter inside the detail text does not start a new field.
    CString cause = QuoteExportField(CNorvMeasLogTexts::GetEventDetailText(r, e->Type(), e->Cause(), e->Value()), d);
    if (fixed) {
      piece = ExportFixedColumns(piece, 15);
      cause = ExportFixedColumns(cause, 400);
    }
    file.Write(piece + cause + u"\n");
  }
}

void InstallSessionLogWriters(CExportWriters& w) {
  w.excelSessionLog = WriteExcelSessionLog;
  w.textSessionLog = WriteTextSessionLog;
}
