// The RT-60 decay table and ensemble curves: the bands of the measured range, metric values in
// the table's units, missing T20 values, excluded decays, the metric rules, and the text forms.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "controls/cond_format.h"
#include "export/export_data.h"
#include "export/spectral/rt60_detail_export.h"
#include "export_test_support.h"
#include "rt60_records.h"
#include "workbook_readback.h"

namespace {

using export_test::CellAt;
using platform::FromUtf8;

using export_test::Rt60Record;

TEST(Rt60DetailExport, MetricValuesInTheTablesUnits) {
  struct Case {
    // Kind 4 is scaled from seconds to milliseconds (0.45 becomes 450), kind 7 to per mille (0.002
    // becomes 2.0) and kind 13 to per cent (0.031 becomes 3.1), while kinds 5 and 6 keep their
    // number. The inputs that stand for no value, 0 or a large negative depending on the kind,
    // come out as the one marker -99.94.
    int kind;
    float value, shown;
  } cases[] = {{4, 0.45f, 450.0f}, {4, 0.0f, -99.94f},   {9, -200.0f, -99.94f}, {5, 0.0f, -99.94f},
               {5, 7.5f, 7.5f},    {7, 0.002f, 2.0f},    {13, 0.031f, 3.1f},    {12, -1.0f, -99.94f},
               {1, -150.0f, -99.94f}, {6, 42.0f, 42.0f}};
  for (const Case& k : cases) EXPECT_NEAR(Rt60MetricValue(k.kind, k.value), k.shown, 1e-3) << k.kind << " " << k.value;
}

TEST(Rt60DetailExport, TextSections) {
  // The context is handed a raw pointer, so the record is declared before it and is destroyed
  // after it.
  auto r = Rt60Record();
  CExportDataContext c;
  c.SetExportRecord(r.get());
  c.m_nExportFormat = kExportCsv;
  CExportTextFile f;
  EXPECT_EQ(WriteTextRt60Detail(c, f), 0);
  WriteTextRt60Ensemble(c, f);
  const std::string t = f.Bytes();
  EXPECT_NE(t.find("\r\nRT60 Detail\r\nDecay #,Date,Time,Overload,Position,Exclude,Frequency (Hz),Leq (dB),Lmax (dB),"
                   "Lbk (dB),T20 (ms),BT:T20,BK:T20(dB SNR),NLT20:T20 (\u2030),Cu (%),SdT20:T20 (%),T30 (ms),"),
            std::string::npos)
      << t;
  // First band row of a decay, then its other bands after five empty fields.
  EXPECT_NE(t.find("\r\n1,2023/05/03,12:00:05,No,1,,8.0,-99.9,-99.9,-99.9,-99.94,"), std::string::npos) << t;
  // The sixth empty field is Exclude, blank for a decay that counts. The fixture's 0.45 s gives
  // 450 here, where the 8 Hz band above has 0 and so reads -99.94.
  EXPECT_NE(t.find("\r\n,,,,,,16.0,-99.9,-99.9,-99.9,450,"), std::string::npos) << t;
  // Decay 3 starts 120 s after 12:00:05, has position 2 / 2 + 1 = 2, and its zero flag gives the
  // X.
  EXPECT_NE(t.find("\r\n3,2023/05/03,12:02:05,No,2,X,8.0,"), std::string::npos) << t;
  // Unlike the decay's number, date and position, the X is repeated on its other band rows.
  EXPECT_NE(t.find("\r\n,,,,,X,16.0,"), std::string::npos) << t;
  EXPECT_NE(t.find("\r\nEnsemble RT60 Time Series\r\nTime,8.0 Hz,16.0 Hz,31.5 Hz,"), std::string::npos) << t;
  // The curve points are linear powers: 1e6 reads as 10 * log10(1e6) = 60 dB, and the next point,
  // 0.005 s later, as 50 dB.
  EXPECT_NE(t.find("\r\n-0.4950,60.0,60.0,"), std::string::npos) << t;
  EXPECT_NE(t.find("\r\n-0.4900,50.0,"), std::string::npos) << t;

  // TAB text: the continuation rows keep their columns.
  c.m_nExportFormat = kExportTab;
  c.m_strDelimiter.assign(1, u'\t');  // gcc 12 warns falsely of an overlap on the literal
  CExportTextFile tab;
  WriteTextRt60Detail(c, tab);
  // Columns are 15 characters wide: five blank ones make 75 spaces, then X is padded with 14 more.
  EXPECT_NE(tab.Bytes().find("\r\n" + std::string(75, ' ') + "X              16.0"), std::string::npos);
}

TEST(Rt60DetailExport, WorkbookTableAndEnsemble) {
  QTemporaryDir dir;
  auto r = Rt60Record();
  CExportDataContext c;
  c.SetExportRecord(r.get());
  const std::string path = dir.filePath("rt.xlsx").toStdString();
  c.m_pExcel = std::make_unique<CExcelAutomation>(FromUtf8(path));
  WriteExcelRt60Detail(c);
  WriteExcelRt60Ensemble(c);
  // The readback opens the file by its path, so the workbook has to be finished first.
  ASSERT_EQ(c.m_pExcel->FinishWorkbook(1, 1), 1);
  const QJsonObject book = export_test::DumpWorkbook(path);
  const QJsonObject s = export_test::SheetNamed(book, "RT60 Detail");
  auto v = [&](const char* cell) -> QJsonValue { return CellAt(s, cell)["v"]; };
  EXPECT_EQ(v("V1").toString(), "SdT30:T30 (%)");  // 22 columns
  EXPECT_TRUE(CellAt(s, "W1").isEmpty());
  // Each decay takes 12 rows, so the fifth starts at 2 + 4 * 12 = 50.
  EXPECT_EQ(v("A50").toString(), "5");  // 5 decays x 12 bands: rows 2 to 61
  EXPECT_FALSE(CellAt(s, "G61").isEmpty());
  EXPECT_TRUE(CellAt(s, "G62").isEmpty());
  EXPECT_NEAR(v("K3").toDouble(), 450.0, 1e-3);
  EXPECT_EQ(CellAt(s, "K3")["fmt"].toString(), "0");
  EXPECT_NEAR(v("K2").toDouble(), -99.94, 1e-3);
  EXPECT_EQ(CellAt(s, "K2")["fmt"].toString(), "0.00");
  EXPECT_EQ(CellAt(s, "B2")["fmt"].toString(), "yyyy/mm/dd");
  // The third decay, the excluded one, fills rows 26 to 37; row 38 opens the fourth.
  for (int row = 26; row <= 37; ++row)
    EXPECT_EQ(v(("F" + std::to_string(row)).c_str()).toString(), "X") << row;
  EXPECT_TRUE(CellAt(s, "F38").isEmpty());
  EXPECT_TRUE(CellAt(s, "E14")["bold"].toBool());
  EXPECT_EQ(v("D14").toString(), "Yes");
  EXPECT_EQ(CellAt(s, "L2")["right"].toString(), "thin");  // BT:T20
  EXPECT_EQ(CellAt(s, "O2")["fmt"].toString(), "0.00");     // Cu
  EXPECT_NEAR(v("O2").toDouble(), 3.1, 1e-4);
  QStringList rules;
  // Each rule is flattened to its range and its formulas joined by semicolons, so one string
  // compares both.
  for (const auto& rule : s["rules"].toArray()) {
    QStringList formulas;
    for (const auto& f : rule.toObject()["formula"].toArray()) formulas << f.toString();
    rules << rule.toObject()["range"].toString() + " " + formulas.join(";");
  }
  EXPECT_TRUE(rules.contains("L2:L61 16.00")) << rules.join("|").toStdString();
  EXPECT_TRUE(rules.contains("O2:O61 -5.00;10.00")) << rules.join("|").toStdString();
  // Both missing-value markers, -99.9 and -99.94, lie below this limit.
  EXPECT_TRUE(rules.contains("B2:W61 -99.0")) << rules.join("|").toStdString();

  const QJsonObject e = export_test::SheetNamed(book, "Ensemble RT60 Time Series");
  EXPECT_EQ(CellAt(e, "A1")["v"].toString(), "Time");
  EXPECT_EQ(CellAt(e, "A1")["align"].toString(), "center");
  EXPECT_EQ(CellAt(e, "M1")["v"].toString(), "16000 Hz");
  EXPECT_NEAR(CellAt(e, "A2")["v"].toDouble(), -0.495, 1e-6);
  EXPECT_EQ(CellAt(e, "A2")["fmt"].toString(), "0.0000");
  EXPECT_NEAR(CellAt(e, "B3")["v"].toDouble(), 50.0, 1e-4);
  // Three ensemble points fill rows 2 to 4.
  EXPECT_TRUE(CellAt(e, "A5").isEmpty());
}

}  // namespace
