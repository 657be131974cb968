// The FFT summary: header rows with row 10 empty, the FFT settings row with and without the
// calibration rows, broadband levels with missing ones and their times, the FFT overload in
// the low range, and the text lines.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "export/export_data.h"
#include "export/spectral/fft_summary_export.h"
#include "fft_records.h"
#include "platform/registry.h"
#include "workbook_readback.h"

namespace {

using export_test::CellAt;
using export_test::FftRecord;
using export_test::FftSetup;

std::unique_ptr<CNorvRecord> FftSummaryRecord() {
  FftSetup s;
  s.range = 1;
  s.stopMode = 2;
  auto r = FftRecord(s);
  r->headerTexts[CNorvRecord::kTextPreamp] = u"PRM2";
  r->SetResultF(19, 61.25f);   // Leq
  r->SetResultF(20, 99999.0f); // maximum: missing
  r->SetResultF(21, 88.0f);    // peak
  r->SetResultF(22, 40.0f);    // minimum
  r->times[2] = 84600;         // the maximum's time: not shown
  r->times[3] = export_test::kFftStart + 5;
  r->times[4] = export_test::kFftStart + 7;
  r->headerWords[CNorvRecord::kHeaderWordDateOrder] = 1;
  return r;
}

QJsonObject Sheet(CNorvRecord& r, QTemporaryDir& dir) {
  CExportDataContext c;
  c.SetExportRecord(&r);
  const std::string path = dir.filePath("s.xlsx").toStdString();
  c.m_pExcel = std::make_unique<CExcelAutomation>(platform::FromUtf8(path));
  WriteExcelFftSummary(c);
  EXPECT_EQ(c.m_pExcel->FinishWorkbook(1, 1), 1);
  return export_test::SheetNamed(export_test::Dump(path), "Summary");
}

TEST(FftSummaryExport, SheetRowsWithAndWithoutCalibrationRows) {
  auto r = FftSummaryRecord();
  QTemporaryDir dir;
  for (int print : {1, 0}) {
    platform::Profile::WriteInt("Settings", "PrintCalHist", print);
    const QJsonObject s = Sheet(*r, dir);
    const QJsonObject cells = s["cells"].toObject();
    EXPECT_EQ(CellAt(s, "A9")["v"].toString(), "Note");
    EXPECT_FALSE(cells.contains("A10"));
    EXPECT_EQ(CellAt(s, "A11")["v"].toString(), "Measurement Description");
    EXPECT_EQ(CellAt(s, "A16")["v"].toString(), "Pause");
    EXPECT_EQ(CellAt(s, "A18")["v"].toString(), print ? "Pre Calibration" : "FFT Settings");
    const int f = print ? 22 : 18;
    auto at = [&](const char* column, int row) { return CellAt(s, QString("%1%2").arg(column).arg(row).toUtf8()); };
    EXPECT_EQ(at("A", f)["v"].toString(), "FFT Settings");
    EXPECT_TRUE(at("A", f)["bold"].toBool());
    EXPECT_EQ(at("B", f + 1)["v"].toString(), "PRM2");
    EXPECT_EQ(at("A", f + 2)["v"].toString(), "FFT Frequency Span");
    EXPECT_EQ(at("B", f + 9)["fmt"].toString(), "h:mm:ss.0");  // the timed stop's time
    // Settings rows only (no overloads or run times), then the broadband block.
    const int o = f + 15;
    EXPECT_EQ(at("A", o)["v"].toString(), "Overall Broadband Data");
    EXPECT_EQ(at("A", o + 1)["v"].toString(), "LAeq");
    // The level as stored, shown with one decimal (61.3, as the text reads it).
    EXPECT_EQ(at("B", o + 1)["v"].toDouble(), 61.25);
    EXPECT_EQ(at("B", o + 1)["fmt"].toString(), "0.0");
    EXPECT_EQ(at("B", o + 2)["v"].toDouble(), double(-99.94f));
    EXPECT_EQ(at("A", o + 4)["v"].toString(), "LApeak (max)");
    EXPECT_EQ(at("D", o + 4)["v"].toString(), "2023-05-03T12:00:10");
    EXPECT_NEAR(at("B", o + 6)["v"].toDouble(), 120.0, 1e-9);  // Overload
    EXPECT_NEAR(at("B", o + 9)["v"].toDouble(), 87.0, 1e-9);   // FFT Overload, low range
    EXPECT_EQ(at("A", o + 11)["v"].toString(), "FFT Overload Duration");
    EXPECT_FALSE(cells.contains(QString("A%1").arg(o + 13)));  // no calibration history
  }
  platform::Profile::WriteInt("Settings", "PrintCalHist", 1);
}

TEST(FftSummaryExport, TextLines) {
  platform::Profile::WriteInt("Settings", "PrintCalHist", 0);
  auto r = FftSummaryRecord();
  CExportDataContext c;
  c.SetExportRecord(r.get());
  c.m_nExportFormat = kExportCsv;
  CExportTextFile f;
  WriteTextFftSummary(c, f);
  platform::Profile::WriteInt("Settings", "PrintCalHist", 1);
  const std::string t = f.Bytes();
  EXPECT_EQ(t.substr(0, t.find("Measurement Description")), "Summary\r\nFilename,FFT.1\r\nSerial Number,00000\r\n"
                                                             "Model,Model Q47\r\nFirmware version,\r\nUser,\r\n"
                                                             "Location,\r\nJob Description,\r\nNote,\r\n");
  EXPECT_NE(t.find("Pause,00:00:00.0\r\nFFT Settings\r\nPreamp              ,PRM2\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("FFT Resolution      ,2.500000,Hz\r\n"), std::string::npos);
  EXPECT_NE(t.find("FFT Time            ,00:01:30.0\r\n"), std::string::npos);
  EXPECT_NE(t.find("Gain                ,+0,dB\r\n\r\nOverall Broadband Data\r\n"
                   "LAeq                ,61.3,dB\r\n"
                   "LAmax               ,-99.94,dB,\r\n"
                   "LAmin               ,40.0,dB,03 May 2023 12:00:12\r\n"
                   "LApeak (max)        ,88.0,dB,03 May 2023 12:00:10\r\n\r\n"
                   "Overload            ,120.0,dB\r\n"
                   "# Overloads         ,0\r\n"
                   "Overload Duration   ,0.0,s\r\n"
                   "FFT Overload        ,87.0,dB\r\n"
                   "# FFT Overloads     ,2\r\n"
                   "FFT Overload Duration,3.0,s\r\n\r\n"),
            std::string::npos)
      << t;
  EXPECT_EQ(t.find("Calibration"), std::string::npos);
}

// A file without overall results: the four broadband levels missing and their times 0. Every
// level reads -99.94 and no time shows (not "1970/01/01"); the names carry the frequency
// weighting the FFT ran with (A here), not the spectra's (Z), as the report's do.
TEST(FftSummaryExport, MissingBroadbandLevelsHaveNoValueAndNoTime) {
  auto r = export_test::FftRecord();
  r->SettingsWord(9) = 2;  // Z-weighted spectra
  for (int k : {19, 20, 21, 22}) r->SetResultF(k, kMissingLevel);
  for (int k : {2, 3, 4}) r->times[size_t(k)] = 0;
  QTemporaryDir dir;
  const QJsonObject s = export_test::SheetNamed(
      export_test::Dump(export_test::ExportThroughDriver(dir.path(), r.get(), kExportExcel)), "Summary");
  int o = 1;
  while (o < 80 && CellAt(s, QString("A%1").arg(o).toUtf8())["v"].toString() != "Overall Broadband Data") ++o;
  ASSERT_LT(o, 80);
  const char* names[] = {"LAeq", "LAmax", "LAmin", "LApeak (max)"};
  for (int k = 0; k < 4; ++k) {
    auto at = [&](const char* column) { return CellAt(s, QString("%1%2").arg(column).arg(o + 1 + k).toUtf8()); };
    EXPECT_EQ(at("A")["v"].toString(), names[k]);
    EXPECT_EQ(at("B")["v"].toDouble(), double(-99.94f)) << names[k];
    EXPECT_TRUE(at("D").isEmpty()) << names[k];
  }
  const std::string t = export_test::ReadAll(export_test::ExportThroughDriver(dir.path(), r.get(), kExportCsv));
  EXPECT_NE(t.find("Overall Broadband Data\r\n"
                           "LAeq                ,-99.94,dB\r\n"
                           "LAmax               ,-99.94,dB,\r\n"
                           "LAmin               ,-99.94,dB,\r\n"
                           "LApeak (max)        ,-99.94,dB,\r\n\r\n"),
            std::string::npos)
      << t;
}

}  // namespace

namespace {

TEST(FftExportDriver, EveryFftSectionInOrder) {
  auto r = FftSummaryRecord();
  export_test::AddHistory(*r, 8, export_test::kFftStart);
  QTemporaryDir dir;
  const QJsonObject book = export_test::Dump(export_test::ExportThroughDriver(dir.path(), r.get(), kExportExcel));
  QStringList names;
  for (const auto& s : book["sheets"].toArray()) names << s.toObject()["name"].toString();
  EXPECT_EQ(names, QStringList({"Summary", "FFT Overall", "FFT Measurement History (Avg)", "FFT Measurement History (Max)",
                                "FFT Tonality"}));
  const std::string t = export_test::ReadAll(export_test::ExportThroughDriver(dir.path(), r.get(), kExportCsv));
  size_t at = 0;
  for (const char* title : {"Summary\r\n", "\r\nFFT Overall\r\n", "\r\nFFT Measurement History\r\n", "\r\nFFT Tonality\r\n"}) {
    const size_t next = t.find(title, at);
    EXPECT_NE(next, std::string::npos) << title;
    at = next == std::string::npos ? at : next;
  }
}

// The levels the summary writes as the text its report reads ("%.1f") are numbers in the sheet
// under a decimal comma too, as a user's spreadsheet takes "72,4" typed into a cell: the same
// digits as the text, and a number a formula can use.
TEST(FftSummaryExport, LevelsWrittenAsTextAreNumbersUnderEitherDecimalSymbol) {
  const struct {
    const char* label;
    const char* shown;
  } rows[] = {{"LAeq", "72.4"},  // 72.44999694... dB
              {"Overload", "120.0"},
              {"Overload Duration", "0.0"},
              {"FFT Overload", "87.0"},
              {"FFT Overload Duration", "3.0"}};
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    export_test::ScopedLocale loc(locale);
    if (!loc.ok()) continue;
    SCOPED_TRACE(locale);
    auto r = FftSummaryRecord();
    r->SetResultF(19, 72.45f);
    QTemporaryDir dir;
    const QJsonObject s = export_test::SheetNamed(
        export_test::Dump(export_test::ExportThroughDriver(dir.path(), r.get(), kExportExcel)), "Summary");
    for (const auto& want : rows) {
      int row = 1;
      while (row < 80 && CellAt(s, QString("A%1").arg(row).toUtf8())["v"].toString() != want.label) ++row;
      ASSERT_LT(row, 80) << want.label;
      const QJsonObject cell = CellAt(s, QString("B%1").arg(row).toUtf8());
      EXPECT_EQ(cell["t"].toString().toStdString(), "n") << want.label << ": " << cell["v"].toVariant().toString().toStdString();
      EXPECT_EQ(QString::number(cell["v"].toDouble(), 'f', 1).toStdString(), want.shown) << want.label;
      EXPECT_EQ(cell["fmt"].toString().toStdString(), "0.0") << want.label;
    }
  }
}

}  // namespace
