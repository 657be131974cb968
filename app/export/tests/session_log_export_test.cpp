// The session log section and worksheet of a record, read back as text and through openpyxl.
#include <gtest/gtest.h>

#include <cstdint>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "export/export_data.h"
#include "export/soundlevel/meas_log_texts.h"
#include "export/soundlevel/session_log_export.h"
#include "export/text_columns.h"
#include "export_test_support.h"
#include "platform/ui/scripted_dialogs.h"
#include "workbook_readback.h"

namespace {

using platform::FromUtf8;
using platform::ToUtf8;

using export_test::kT;

// Checks the session log export as delimited text, as fixed-width text and as a worksheet, then
// the event wording on its own. The tests share a record whose log holds five entries, chosen so
// that their values, causes and row fields take different forms. Each test puts the record into an
// export context, sets format and separators there, and runs the text or the sheet writer. Text is
// compared from memory, while a workbook has to be finished and its automation object released
// before it is dumped from disk.
std::unique_ptr<CNorvRecord> LogRecord(int type) {
  auto r = export_test::Record(type, u"LOG.1");
  r->headerTexts[CNorvRecord::kTextFirmware] = u"2.3";
  r->measLog.AddEntry(64, 256, kT, 941, 4);       // calibration check, key
  r->measLog.AddEntry(132, 512, kT + 60, 9412, 4); // calibration change, IO
  r->measLog.AddEntry(16, 0, kT + 120, 1, 7);      // voice annotation: no row
  r->measLog.AddEntry(129, 512, kT + 180, 25, 9);  // time sync: the correction negated, tenths
  r->measLog.AddEntry(2, 0, kT + 240, 0, 11);      // an entry with no cause text
  return r;
}

// The separator, date order and decimal sign come from the context as it stands at the call, so
// one context can be changed and written again.
std::string SessionLogText(CExportDataContext& c) {
  CExportTextFile f;
  WriteTextSessionLog(c, f);
  return f.Bytes();
}

TEST(SessionLog, CsvAndTextLines) {
  auto r = LogRecord(CNorvRecord::kSoundLevel);
  CExportDataContext c;
  c.SetExportRecord(r.get());
  c.m_nExportFormat = kExportCsv;
  EXPECT_EQ(SessionLogText(c),
            "\r\nSession Log\r\n"
            "Record #,Date,Time,Record Type,#,TH Record,Cause\r\n"
            "1,2023/05/03,12:00:05,Calibration Check,94.1 dB,4,Key\r\n"
            "2,2023/05/03,12:01:05,Calibration Change,94.12 dB,4,IO\r\n"
            "3,2023/05/03,12:02:05,Voice Annotation,1,---,\r\n"
            "4,2023/05/03,12:03:05,Time Sync,25,9,Correction  -2.5\r\n"
            "5,2023/05/03,12:04:05,Run,0,11,\r\n");
  // A day-first record under a decimal comma: ";" between fields, day-first dates.
  r->headerWords[CNorvRecord::kHeaderWordDateOrder] = 1;
  // The record is set again after its date order changes, so the check does not depend on when the
  // context reads that word.
  c.SetExportRecord(r.get());
  c.m_strDecimal = u",";
  EXPECT_NE(SessionLogText(c).find("1;03/05/2023;12:00:05;Calibration Check;94.1 dB;4;Key\r\n"), std::string::npos);
  // After the user chose year-first dates, every text date is year-first.
  c.m_bYearFirstDates = 1;
  c.SetExportRecord(r.get());
  EXPECT_NE(SessionLogText(c).find("1;2023/05/03;"), std::string::npos);

  // FFT records: "Record" heading and rows one higher.
  auto fft = LogRecord(CNorvRecord::kFft);
  c.SetExportRecord(fft.get());
  // The point has to return, because a decimal comma turns the field separator into ";" and the
  // comma patterns below would not match.
  c.m_strDecimal = u".";
  std::string t = SessionLogText(c);
  EXPECT_NE(t.find("#,Record,Cause\r\n"), std::string::npos);
  EXPECT_NE(t.find(",Run,0,12,\r\n"), std::string::npos);
}

TEST(SessionLog, TabFormatKeepsEmptyFieldsInTheirColumns) {
  // Each field is padded to three characters: "a" and two blanks, three blanks for the empty
  // field, then "c" and two blanks. The final tab adds no further column.
  EXPECT_EQ(ToUtf8(ExportFixedColumns(u"a\t\tc\t", 3)), "a     c  ");
  auto r = LogRecord(CNorvRecord::kSoundLevel);
  r->measLog.AddEntry(77, 0, kT, 3, 1);  // an unknown type: empty type text
  CExportDataContext c;
  c.SetExportRecord(r.get());
  c.m_nExportFormat = kExportTab;
  c.m_strDelimiter = u"\t";
  std::string t = SessionLogText(c);
  // Record 6 is the last row, and no later field in it ends in 6, so the last "6 " is where that
  // row starts.
  const std::string last = t.substr(t.rfind("6 "));
  // Record #, date, time, (blank type), value 3, row 1: the value stays under "#".
  EXPECT_EQ(last.substr(0, 15 * 6), std::string("6              2023/05/03     12:00:05                      3              1              "));
}

TEST(SessionLog, WorksheetHoldsDateSerialsAndTypedNumbers) {
  QTemporaryDir dir;
  auto r = LogRecord(CNorvRecord::kSoundLevel);
  CExportDataContext c;
  c.SetExportRecord(r.get());
  const std::string out = dir.filePath("log.xlsx").toStdString();
  c.m_pExcel = std::make_unique<CExcelAutomation>(FromUtf8(out));
  c.m_nSheet = 1;
  WriteExcelSessionLog(c);
  // The dump reads the file from disk, so finishing the workbook and releasing the object both
  // come first.
  ASSERT_EQ(c.m_pExcel->FinishWorkbook(1, 1), 1);
  c.m_pExcel.reset();
  QJsonObject sheet = export_test::Dump(out)["sheets"].toArray()[0].toObject();
  EXPECT_EQ(sheet["name"].toString(), "Session Log");
  QJsonObject cells = sheet["cells"].toObject();
  EXPECT_EQ(cells["G1"].toObject()["v"].toString(), "TH Record");
  EXPECT_TRUE(cells["A3"].toObject()["bold"].toBool());
  EXPECT_EQ(cells["B2"].toObject()["fmt"].toString(), "yyyy/mm/dd");
  EXPECT_EQ(cells["C2"].toObject()["fmt"].toString(), "hh:mm:ss");
  // The date cell holds the time of day as well; only its number format limits what is shown to
  // the date.
  EXPECT_EQ(cells["B2"].toObject()["v"].toString(), "2023-05-03T12:00:05");
  EXPECT_EQ(cells["F2"].toObject()["v"].toString(), "94.1 dB");
  EXPECT_EQ(cells["G4"].toObject()["v"].toDouble(), 0.0);  // voice annotation
  EXPECT_EQ(cells["F6"].toObject()["v"].toDouble(), 0.0);
  // Row 1 holds the headings, so record 4 is in row 5. The cause is in column E here, ahead of the
  // value, whereas the text puts it last.
  EXPECT_EQ(cells["E5"].toObject()["v"].toString(), "Correction  -2.5");
}

// A log longer than the sheet's rows: the rows that fit, and the user is told of the rest.
TEST(SessionLog, WorksheetCutAtTheSheetsRowsWithAWarning) {
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  QTemporaryDir dir;
  auto r = LogRecord(CNorvRecord::kSoundLevel);
  CExportDataContext c;
  c.SetExportRecord(r.get());
  // The limit counts entries and not the heading: records 1 to 3 land in rows 2 to 4, and records
  // 4 and 5 are dropped with a single warning.
  c.m_nRowsPerSheet = 3;
  const std::string out = dir.filePath("log.xlsx").toStdString();
  c.m_pExcel = std::make_unique<CExcelAutomation>(FromUtf8(out));
  WriteExcelSessionLog(c);
  ASSERT_EQ(c.m_pExcel->FinishWorkbook(1, 1), 1);
  c.m_pExcel.reset();
  const QJsonObject cells = export_test::Dump(out)["sheets"].toArray()[0].toObject()["cells"].toObject();
  EXPECT_EQ(cells["A4"].toObject()["v"].toDouble(), 3.0);
  EXPECT_FALSE(cells.contains("A5"));
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("Warning: There are too many session log records"));
}

TEST(SessionLog, EntryTexts) {
  auto r = export_test::Record(CNorvRecord::kSoundLevel, u"x");
  r->headerTexts[CNorvRecord::kTextModel] = u"Vyx";
  r->freeTexts[2] = u"Truck";
  // Cause 512 negates the correction that 256 leaves as it is. Negating INT32_MIN gives
  // 2147483648, which does not fit in 32 bits, so the negation needs a wider type. Cause 768 picks
  // the third free text, while causes without a text give an empty string.
  struct { int type, cause, value; const char* text; } cases[] = {
      {129, 256, 12, "Correction  12"}, {129, 512, 12, "Correction  -12"},
      {129, 512, INT32_MIN, "Correction  2147483648"}, {131, 768, 0, "Truck"},
      {131, 300, 0, ""}, {32, 1024, 0, "Marker"}, {2, 33024, 0, "Q47 NWX-KB"}, {2, 7, 0, ""}};
  for (auto& k : cases)
    EXPECT_EQ(ToUtf8(CNorvMeasLogTexts::GetEventDetailText(r.get(), k.type, k.cause, k.value)), k.text) << k.type;
  r->headerTexts[CNorvRecord::kTextModel] = u"Q47";
  r->headerTexts[CNorvRecord::kTextFirmware] = u"2.2";
  // 36010 exceeds the limit of 3600 whether it is read as seconds or as tenths, 3601.0 s.
  EXPECT_EQ(ToUtf8(CNorvMeasLogTexts::GetEventDetailText(r.get(), 129, 256, 36010)), "Correction > 3600s");
  EXPECT_EQ(ToUtf8(CNorvMeasLogTexts::GetEventTypeText(134)), "Preamp Change");
  EXPECT_EQ(ToUtf8(CNorvMeasLogTexts::GetEventTypeText(3)), "");
}

}  // namespace
