// The FFT settings block and the "FFT Overall" sheet and section: resolution texts and the
// frequency format they set, run-mode cells, the low-range overload, the gain text by
// section, grey lines below 3 Hz, and a record without lines.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "export/export_data.h"
#include "export/spectral/fft_overall_export.h"
#include "export/spectral/fft_settings_export.h"
#include "fft_records.h"
#include "workbook_readback.h"

namespace {

using export_test::CellAt;
using export_test::FftRecord;
using export_test::FftSetup;

// Runs one text writer on a fresh context and returns its bytes. The "|" shows up only in the
// delimited format; CSV output keeps its own separator, as the test of a record without lines
// expects.
std::string TextOf(CNorvRecord& r, int format, void (*writer)(CExportDataContext&, CExportTextFile&)) {
  CExportDataContext c;
  c.SetExportRecord(&r);
  c.m_nExportFormat = format;
  c.m_strDelimiter = u"|";
  CExportTextFile f;
  writer(c, f);
  return f.Bytes();
}

// The resolution decides the decimals of the frequency format: three for 3.125, one for 2.5, none
// for 50. Each case runs the text block first and then the sheet block on the same context.
TEST(FftSettingsExport, ResolutionTextAndFrequencyFormat) {
  struct Case {
    int span, lines;
    const char* text;
    const char16_t* format;
  } cases[] = {{0, 0, "3.125", u"0.000"}, {4, 4, "2.5", u"0.0"}, {0, 4, "50", u"0"}};
  for (const Case& k : cases) {
    FftSetup s;
    s.spanCode = k.span;
    s.linesCode = k.lines;
    auto r = FftRecord(s);
    QTemporaryDir dir;
    CExportDataContext c;
    c.SetExportRecord(r.get());
    c.m_nExportFormat = kExportCsv;
    CExportTextFile f;
    float resolution = 0;
    fftexport::WriteTextFftSettings(c, f, resolution, u"History");
    EXPECT_NE(f.Bytes().find(std::string("FFT Resolution      ,") + k.text + ",Hz\r\n"), std::string::npos) << f.Bytes();
    // The text block writes the plain format with a point; the workbook's uses the locale's.
    c.m_strDecimal = u",";
    // The expected format is the case's format with a decimal comma, "0.000" becoming "0,000"; "0"
    // has no point and stays as it is.
    CString plain = k.format;
    for (auto& ch : plain)
      if (ch == u'.') ch = u',';
    // The workbook is never finished here, since only the format left in the context and the row
    // counter are checked. The decimal symbol is set on both the context and the workbook object,
    // as each holds its own.
    c.m_pExcel = std::make_unique<CExcelAutomation>(platform::FromUtf8((dir.path() + "/s.xlsx").toStdString()));
    c.m_pExcel->m_strDecimal = u",";
    c.m_pExcel->SelectSheet(1, u"S");
    int row = 2;
    fftexport::WriteExcelFftSettings(c, row, resolution, fftexport::kSettingsOnly);
    EXPECT_EQ(c.m_strFmt1Plain, plain);
    // The writer moves the caller's row on: 2 + 11 + 2 = 15, the row where the overall sheet goes
    // on with "FFT Overload".
    EXPECT_EQ(row, 15);  // eleven rows and two empty ones
  }
}

// Stop mode 1 gives a count and "n/a" for the time; stop mode 2 gives both. Range 1 is the low
// range, whose overload level is 87.0 where the sheet test below expects 120.0.
TEST(FftSettingsExport, TextLinesByRunModeRangeAndSection) {
  FftSetup s;
  s.stopMode = 1;
  s.range = 1;
  s.gain = 1;
  auto r = FftRecord(s);
  // Labels are padded to 20 characters, and longer ones such as "FFT Frequency Weighting" are
  // written whole, with the delimiter straight after them.
  const std::string overall = TextOf(*r, kExportDelimited, WriteTextFftOverall);
  EXPECT_NE(overall.find("\r\nFFT Overall\r\n"
                         "FFT Frequency Span  |1000|Hz\r\n"
                         "FFT Lines           |400\r\n"
                         "FFT Resolution      |2.5|Hz\r\n"
                         "FFT Window          |Hanning\r\n"
                         "FFT Frequency Weighting|A Weighting\r\n"
                         "FFT Run Mode        |Count Stop\r\n"
                         "FFT Count           |12\r\n"
                         "FFT Time            |n/a\r\n"
                         "FFT Measurement History|On\r\n"
                         "FFT Range           |Low\r\n"
                         "Gain                |20|dB\r\n"
                         "FFT Overload        |87.0|dB\r\n"
                         "# FFT Overloads     |2\r\n"
                         "FFT Overload Duration|3.0|s\r\n"
                         "FFT Overall Count   |42\r\n"
                         "|LAeq (dB)|LApeak (max) (dB)\r\n"
                         "Broadband           |50.0|65.5\r\n"
                         "Frequency (Hz)      |LAavg (dB)|LAmax (dB)\r\n"
                         // Frequencies keep the resolution's decimal, as in the sheet.
                         "0.0|40.0|50.0\r\n"
                         "2.5|40.1|50.1\r\n"
                         "5.0|40.2|50.2\r\n"),
            std::string::npos)
      << overall;
  CExportDataContext c;
  c.SetExportRecord(r.get());
  c.m_nExportFormat = kExportCsv;
  CExportTextFile f;
  float resolution = 0;
  // The changed setup needs a record of its own, because r was built with stop mode 1. Range and
  // gain carry over from above.
  s.stopMode = 2;
  auto timed = FftRecord(s);
  c.SetExportRecord(timed.get());
  fftexport::WriteTextFftSettings(c, f, resolution, u"History");
  EXPECT_NE(f.Bytes().find("FFT Count           ,12\r\nFFT Time            ,00:01:30.0\r\n"), std::string::npos);
  // The history section writes the gain with a sign and a space, "+ 20", where the overall section
  // above has plain "20".
  EXPECT_NE(f.Bytes().find("Gain                ,+ 20,dB\r\n"), std::string::npos);
}

// The settings fill rows 2 to 12, the overload and run time rows follow from 15, and the
// spectrum's headings stand in row 30. Line n is therefore in row 31 + n, with its frequency in A,
// the average in B and the maximum in C.
TEST(FftOverallExport, SheetWithGreyLowLinesAndSettings) {
  FftSetup s;
  s.spanCode = 7;  // 100 Hz over 800 lines: 0.125 Hz per line
  s.linesCode = 3;
  s.lines = 30;
  s.window = 1;
  auto r = FftRecord(s);
  QTemporaryDir dir;
  // This goes through the whole export instead of calling the sheet's writer directly; the
  // switches turn off sections that the test does not look at.
  const std::string path = export_test::ExportThroughDriver(dir.path(), r.get(), kExportExcel, [](CExportDataContext& c) {
    c.m_bTimeHistory = 0;
    c.m_bTonality = 0;
    c.m_bSummary = 0;
  });
  const QJsonObject sheet = export_test::SheetNamed(export_test::Dump(path), "FFT Overall");
  EXPECT_EQ(CellAt(sheet, "A1")["v"].toString(), "FFT Overall");
  EXPECT_TRUE(CellAt(sheet, "A1")["bold"].toBool());
  EXPECT_EQ(CellAt(sheet, "A4")["v"].toString(), "FFT Resolution");
  EXPECT_DOUBLE_EQ(CellAt(sheet, "B4")["v"].toDouble(), 0.125);
  EXPECT_EQ(CellAt(sheet, "B4")["fmt"].toString(), "0.000");
  EXPECT_EQ(CellAt(sheet, "B5")["fill"].toString(), "");  // no highlight outside the tonality sheet
  // B8 is the FFT count. This run mode has none, so the cell shows a grey "n/a" instead of a
  // number.
  EXPECT_EQ(CellAt(sheet, "B8")["v"].toString(), "n/a");
  EXPECT_EQ(CellAt(sheet, "B8")["font"].toString(), "969696");
  EXPECT_EQ(CellAt(sheet, "A15")["v"].toString(), "FFT Overload");
  EXPECT_DOUBLE_EQ(CellAt(sheet, "B15")["v"].toDouble(), 120.0);
  EXPECT_EQ(CellAt(sheet, "A19")["v"].toString(), "Start");
  EXPECT_EQ(CellAt(sheet, "A23")["v"].toString(), "Pause");
  for (const char* time : {"B19", "B20", "B21", "B22", "B23"})
    EXPECT_EQ(CellAt(sheet, time)["align"].toString(), "right") << time;  // the run times stand right
  EXPECT_EQ(CellAt(sheet, "A25")["v"].toString(), "FFT Overall Count");
  EXPECT_EQ(CellAt(sheet, "B27")["v"].toString(), "LAeq (dB)");
  EXPECT_EQ(CellAt(sheet, "A28")["v"].toString(), "Broadband");
  EXPECT_DOUBLE_EQ(CellAt(sheet, "C28")["v"].toDouble(), 65.5);
  EXPECT_EQ(CellAt(sheet, "A30")["v"].toString(), "Frequency (Hz)");
  EXPECT_EQ(CellAt(sheet, "C30")["v"].toString(), "LAmax (dB)");
  // Line 24 is 3.0 Hz: lines 0 to 23 grey over A..C, line 24 not.
  EXPECT_EQ(CellAt(sheet, "C54")["font"].toString(), "C0C0C0");
  EXPECT_EQ(CellAt(sheet, "A54")["font"].toString(), "C0C0C0");
  EXPECT_DOUBLE_EQ(CellAt(sheet, "A55")["v"].toDouble(), 3.0);
  EXPECT_NE(CellAt(sheet, "A55")["font"].toString(), "C0C0C0");
  EXPECT_EQ(CellAt(sheet, "A55")["fmt"].toString(), "0.000");
  EXPECT_NEAR(CellAt(sheet, "B60")["v"].toDouble(), 42.9, 1e-4);
  EXPECT_DOUBLE_EQ(CellAt(sheet, "A31")["v"].toDouble(), 0.0);
  EXPECT_FALSE(sheet["cells"].toObject().contains("A61"));
}

// Under a decimal comma the line frequencies keep the resolution's decimal too, with a comma.
TEST(FftOverallExport, FrequenciesUnderADecimalComma) {
  // The locale has to be set before the context is constructed, because the context picks up its
  // decimal symbol then. With the comma taken by the decimals, the CSV fields are separated by
  // ";".
  export_test::ScopedLocale de("de_DE.UTF-8");
  if (!de.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  auto r = FftRecord();
  CExportDataContext c;  // reads the decimal symbol of the locale
  c.SetExportRecord(r.get());
  c.m_nExportFormat = kExportCsv;
  CExportTextFile f;
  WriteTextFftOverall(c, f);
  EXPECT_NE(f.Bytes().find("\r\n0,0;40,0;50,0\r\n2,5;40,1;50,1\r\n5,0;40,2;50,2\r\n"), std::string::npos) << f.Bytes();
}

// Zero stored lines is a valid record: the section still writes its settings and column headings.
TEST(FftOverallExport, RecordWithoutLinesKeepsTheHeadings) {
  FftSetup s;
  s.lines = 0;
  auto r = FftRecord(s);
  const std::string t = TextOf(*r, kExportCsv, WriteTextFftOverall);
  // Checking the end of the text, not just its presence, proves that no frequency row follows the
  // headings.
  EXPECT_TRUE(t.ends_with("Frequency (Hz)      ,LAavg (dB),LAmax (dB)\r\n")) << t;
}

}  // namespace
