// Records as an instrument stores them, opened the way a user opens them (a container through
// the translation manager into a record document) and read in every view: the time history's
// levels in the report table, the workbook, the CSV and again after the archive round trip;
// the RT-60 record's band range, table and decays and the FFT record's span and lines in the
// report, the graph and the exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <ctime>

#include <QFileInfo>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonObject>

#include "export/export_data.h"
#include "export/soundlevel/time_history_export.h"
#include "export/spectral/fft_summary_export.h"
#include "export/spectral/rt60_summary_export.h"
#include "export/tests/export_test_support.h"
#include "export/tests/sound_level_records.h"
#include "export/tests/workbook_readback.h"
#include "fixtures.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "records/record/record_list.h"
#include "shell/application/corvane_app.h"
#include "shell/document/corvane_doc.h"
#include "shell/fftgraph/fft_graph_model.h"
#include "shell/report/report_view.h"
#include "shell/tests/headless_app.h"
#include "shell/report/tests/report_fixtures.h"

using namespace shell;

namespace {

namespace fs = std::filesystem;
using platform::uitest::QPath;
using platform::FromUtf8;
using platform::ToUtf8;

// The sound-level fixture logs Leq and Lmax every second: Leq energies 10^7 x (1 + t mod 10)
// (70.0, 73.0, 74.8 ... dB), Lmax 10^9 (90.0 dB).
const char* const kLeq[10] = {"70.0", "73.0", "74.8", "76.0", "77.0", "77.8", "78.5", "79.0", "79.5", "80.0"};

// Report tests' settings (UTC, folders of their own) with the program started as a user starts it.
class TranslatedRecords : public reportfixtures::ReportFixtureTest {
 protected:
  void SetUp() override {
    ReportFixtureTest::SetUp();
    ASSERT_TRUE(StartHeadless(app));
  }
  void TearDown() override { app.ExitInstance(); }

  CCorvaneDoc* Open(const fs::path& path) { return OpenRecordDocument(app, QPath(path)); }
  // One record of a container of the given instrument files, opened as a user opens it.
  CNorvRecord* OpenContainer(const std::vector<fixtures::Bytes>& files, const char* name, CCorvaneDoc** doc = nullptr) {
    const fs::path container = dir / name;
    fixtures::WriteFile(container, fixtures::Container(files));
    CCorvaneDoc* d = Open(container);
    if (doc) *doc = d;
    return d && d->Records().GetCount() > 0 ? d->Records().GetRecordAt(0) : nullptr;
  }

  // The rows the report view draws for its first lines with the table `table` shown (0: the
  // report itself).
  static QStringList ReportLines(const CRecordList& list, int table, int lines) {
    CCorvaneView view;
    view.SetRecordList(&list);
    if (table) view.ToggleTable(table);
    reportfixtures::Surface s(1200, (lines + 2) * 20);
    view.DrawReport(s.canvas, ReportColumns::ForScreen(1200), LineWindow{0, lines, 0}, false);
    return s.canvas.Lines();
  }

  static std::string Csv(CNorvRecord* r, void (*write)(CExportDataContext&, CExportTextFile&)) {
    CExportDataContext c;
    c.SetExportRecord(r);
    c.m_nExportFormat = kExportCsv;
    CExportTextFile f;
    write(c, f);
    return f.Bytes();
  }

  fixtures::TempDir dir;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  CCorvaneApp app;
};

void WriteTimeHistoryCsv(CExportDataContext& c, CExportTextFile& f) { WriteTextTimeHistory(c, f); }

// Every view of the time history shows the record's two levels per second, before and after
// the archive: the masks and counts reach the program with the record's general values.
TEST_F(TranslatedRecords, TimeHistoryLevelsShowInEveryViewAndSurviveTheArchive) {
  fixtures::Measurement m;
  m.seconds = 30;
  CCorvaneDoc* doc = nullptr;
  CNorvRecord* r = OpenContainer({fixtures::SoundLevelDataFile(m)}, "levels.hvbin", &doc);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->timeHistory.mask1, 0x3u);
  EXPECT_EQ(r->timeHistory.levelCount, 2);
  ASSERT_EQ(r->timeHistory.samples.GetSize(), 30);

  auto checkViews = [&](CRecordList& list, CNorvRecord* record) {
    // Report table: the two level columns with the file's values.
    const QStringList lines = ReportLines(list, CCorvaneView::ID_TIME_HISTORY, 16);
    const int head = int(lines.indexOf(QRegularExpression("^Record #\tDate\tTime\t.+\t.+$")));
    ASSERT_GE(head, 0) << lines.join('\n').toStdString();
    for (int t = 0; t < 3; ++t) {
      ASSERT_GT(lines.size(), head + 1 + t);
      EXPECT_TRUE(lines[head + 1 + t].endsWith(QString("\t%1\t90.0").arg(kLeq[t]))) << lines[head + 1 + t].toStdString();
    }

    // CSV: the headings name the two levels, every row carries both values.
    const std::string csv = Csv(record, WriteTimeHistoryCsv);
    EXPECT_NE(csv.find("Record #,Date,Time,"), std::string::npos) << csv.substr(0, 400);
    EXPECT_EQ(csv.find("Record #,Date,Time,Ovrld."), std::string::npos) << "no level columns";
    for (int t : {0, 1, 9, 29})
      EXPECT_NE(csv.find(std::string(",") + kLeq[t % 10] + ",90.0,No,No,"), std::string::npos) << t << "\n"
                                                                                                 << csv.substr(0, 600);

    // Workbook: "Time History" heads the two levels between Time and Ovrld.
    CExportDataContext c;
    c.m_strDefaultDirectory = FromUtf8(dir.path().string());
    c.m_nExportFormat = kExportExcel;
    c.m_bLaunchViewer = 0;
    c.m_bAskOverwrite = 0;
    c.m_options.timeHistory = 1;
    c.SetExportRecord(record);
    c.m_strOutputPath = FromUtf8((dir / "levels.xlsx").string());
    ASSERT_EQ(c.ExportRecord(1), 1);
    const QJsonObject sheet = export_test::SheetNamed(export_test::DumpWorkbook(ToUtf8(c.m_strOutputPath)), "Time History");
    auto v = [&](const char* cell) -> QJsonValue { return export_test::CellAt(sheet, cell)["v"]; };
    EXPECT_EQ(v("D1").toString(), "Time");
    EXPECT_TRUE(v("E1").toString().startsWith("L")) << v("E1").toString().toStdString();
    EXPECT_TRUE(v("F1").toString().startsWith("L")) << v("F1").toString().toStdString();
    EXPECT_EQ(v("G1").toString(), "Ovrld.");
    for (int t : {0, 1, 29}) {
      const std::string row = std::to_string(t + 2);
      EXPECT_NEAR(v(("E" + row).c_str()).toDouble(), std::stod(kLeq[t % 10]), 0.05) << t;  // shown to one decimal
      EXPECT_NEAR(v(("F" + row).c_str()).toDouble(), 90.0, 1e-9) << t;
    }
  };
  checkViews(doc->Records(), r);

  // The archive keeps the masks: the same views after saving and opening it again.
  const fs::path archive = dir / "levels.norvdl";
  ASSERT_TRUE(doc->DoSave(FromUtf8(archive.string()), TRUE));
  ASSERT_TRUE(app.Documents().CloseAll());
  CCorvaneDoc* reopened = Open(archive);
  ASSERT_NE(reopened, nullptr);
  ASSERT_EQ(reopened->Records().GetCount(), 1);
  CNorvRecord* again = reopened->Records().GetRecordAt(0);
  EXPECT_EQ(again->timeHistory.mask1, 0x3u);
  EXPECT_EQ(again->timeHistory.mask2, 0u);
  EXPECT_EQ(again->timeHistory.levelCount, 2);
  ASSERT_EQ(again->timeHistory.samples.GetSize(), 30);
  checkViews(reopened->Records(), again);
}

// Levels at and near a decimal tie, as the instrument stores them (floats), read with one
// decimal in every view: the report's time-history table on screen and on paper, the CSV, and
// the workbook's cell (the float itself, its "0.0" format shown as a spreadsheet shows it).
// The digits are the float's decimal expansion rounded at the tenth, a half away from zero.
TEST_F(TranslatedRecords, LevelsAtDecimalTiesReadTheSameInEveryView) {
  const struct {
    float stored;
    const char* shown;
  } cases[] = {
      {61.25f, "61.3"},    // exact half
      {-61.25f, "-61.3"},  // exact half below zero
      {0.25f, "0.3"},      // exact half
      {61.75f, "61.8"},    // exact half, up to even as well
      {61.35f, "61.3"},    // 61.3499985
      {-0.05f, "-0.1"},    // -0.0500000007
      {0.15f, "0.2"},      // 0.150000006
      {99.95f, "99.9"},    // 99.9499969
      {59.999f, "60.0"},   // 59.9990005: carries into the units
      {1e-7f, "0.0"},
      {-0.0f, "0.0"},      // a zero has no sign
  };
  auto record = export_test::SoundLevelRecord(u"TIES");
  record->times[0] = export_test::kT;
  record->SettingsWord(3) = 1;  // A
  record->SettingsWord(6) = 5;  // 1 s
  CTimeHistoryManager& th = record->timeHistory;
  th.mask1 = 1u << 0;  // LAeq
  th.CountSelectedMeasures();
  for (const auto& k : cases) {
    CTimeHistoryRec& sample = th.samples.AddNew(th.levelCount, th.octaveCount, 0);
    sample.value3 = std::bit_cast<int32_t>(1.0f);
    sample.channels[0] = k.stored;
  }
  CNorvRecord* r = record.get();
  CRecordList list;
  list.AddRecord(record.release());
  const int n = int(std::size(cases));

  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    export_test::ScopedLocale loc(locale);
    if (!loc.ok()) continue;
    SCOPED_TRACE(locale);
    const bool comma = std::string(locale) != "C";
    auto localized = [&](std::string text) {
      if (comma) std::replace(text.begin(), text.end(), '.', ',');
      return text;
    };
    // The field after "Time" on the lines after the heading line.
    auto levelsAfter = [&](const QStringList& lines, const QString& delimiter) {
      QStringList levels;
      int column = -1;
      for (const QString& line : lines) {
        const QStringList fields = line.split(delimiter);
        if (column < 0) {
          if (fields.size() > 3 && fields[0] == "Record #") column = int(fields.indexOf("Time")) + 1;
        } else if (column < fields.size() && levels.size() < n) {
          levels << fields[column];
        }
      }
      return levels;
    };

    const QStringList report = levelsAfter(ReportLines(list, CCorvaneView::ID_TIME_HISTORY, n + 12), "\t");
    CExportDataContext c;
    c.SetExportRecord(r);
    c.m_nExportFormat = kExportCsv;
    c.m_strDecimal = comma ? u"," : u".";
    CExportTextFile csvFile;
    WriteTextTimeHistory(c, csvFile);
    const QStringList csv = levelsAfter(QString::fromStdString(csvFile.Bytes()).split("\r\n"),
                                        QString(QChar(char16_t(c.GetExportDelimiter(kExportCsv)))));

    CCorvaneView view;
    view.SetRecordList(&list);
    view.ToggleTable(CCorvaneView::ID_TIME_HISTORY);
    const QString pdf = QPath(dir / (std::string(locale) + ".pdf"));
    ASSERT_TRUE(view.PrintToPdf(pdf));
    const QString paper = reportfixtures::PdfText(pdf);

    const std::string book = export_test::ExportThroughDriver(QPath(dir.path()), r, kExportExcel, [&](CExportDataContext& x) {
      x.m_options.timeHistory = 1;
      x.m_strOutputPath = FromUtf8((dir / (std::string(locale) + ".xlsx")).string());
    });
    const QJsonObject sheet = export_test::SheetNamed(export_test::Dump(book), "Time History");
    QString levelColumn;
    const QJsonObject cells = sheet["cells"].toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it)
      if (it.value().toObject()["v"].toString() == "Time" && it.key().size() == 2 && it.key().endsWith("1"))
        levelColumn = QString(QChar(it.key()[0].unicode() + 1));
    ASSERT_FALSE(levelColumn.isEmpty());

    ASSERT_EQ(report.size(), n) << report.join('|').toStdString();
    ASSERT_EQ(csv.size(), n) << csvFile.Bytes().substr(0, 600);
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(cases[i].shown);
      const std::string want = localized(cases[i].shown);
      EXPECT_EQ(report[i].toStdString(), want) << "report";
      EXPECT_EQ(csv[i].toStdString(), want) << "CSV";
      // On paper: the record number, the date and time, then the level.
      const QRegularExpression printed(QString("\\b%1\\s+\\S+\\s+\\d\\d:\\d\\d:\\d\\d\\s+%2(\\s|$)")
                                           .arg(i + 1)
                                           .arg(QRegularExpression::escape(QString::fromStdString(want))));
      EXPECT_TRUE(paper.contains(printed)) << "PDF\n" << paper.toStdString();
      const QJsonObject cell = export_test::CellAt(sheet, (levelColumn + QString::number(i + 2)).toUtf8().constData());
      EXPECT_EQ(float(cell["v"].toDouble()), cases[i].stored + 0.0f) << "the cell keeps the float";
      EXPECT_EQ(cell["fmt"].toString(), "0.0");
      EXPECT_EQ(export_test::SpreadsheetShown(cell), cases[i].shown) << "workbook";
    }
  }
}

// The summary's values at a decimal tie, as the instrument stores them (floats), read alike in
// the report, the summary text and the workbook: an exceedance threshold and its duration (one
// decimal, the duration in a field of five), an LNF percentage (two decimals) and the
// position's minutes (two decimals in the text, three in the report and the sheet).
TEST_F(TranslatedRecords, SummaryValuesAtDecimalTiesReadTheSameInEveryView) {
  auto owned = export_test::FullQ47();
  owned->SetResultF(1, 61.25f);  // first exceedance threshold
  owned->SetResultF(6, 0.25f);   // its duration in seconds
  owned->SettingsWord(1) |= 0x800000;
  owned->SettingsWord(11) = 2;   // LNF statistics
  owned->statPercentages[0] = 12.125f;
  uint8_t* position = owned->positionBlock->data();
  export_test::PutF(position + 4, 12.125f);   // 52 deg 12.125'
  export_test::PutF(position + 12, 24.0625f);  // 13 deg 24.0625'
  export_test::PutI(position + 24, 5);          // satellites in the fix: the report shows the position
  ASSERT_TRUE(owned->UsesLnfStatistics());
  CNorvRecord* r = owned.get();
  CRecordList list;
  list.AddRecord(owned.release());

  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    export_test::ScopedLocale loc(locale);
    if (!loc.ok()) continue;
    SCOPED_TRACE(locale);
    const std::string p = std::string(locale) == "C" ? "." : ",";
    const std::string sep = p == "." ? "," : ";";
    const std::string exceedance = "LAF > 61" + p + "3 dB (Exceedence Counts / Duration)";

    const QString report = ReportLines(list, 0, 160).join('\n');
    for (const std::string& row : {exceedance + "\t2 /   0" + p + "3\ts", "LNF 12" + p + "13\t",
                                   "\u00B0 12" + p + "125'", "13\u00B0 24" + p + "063'"})
      EXPECT_TRUE(report.contains(QString::fromStdString(row))) << "report: " << row << "\n" << report.toStdString();

    const std::string text = export_test::ReadAll(export_test::ExportThroughDriver(QPath(dir.path()), r, kExportCsv));
    for (const std::string& line : {exceedance + sep + "2" + sep + "  0" + p + "3" + sep + "s\r\n",
                                    "\nLNF 12" + p + "13 ", "Latitude" + sep + "52\u00B012" + p + "13'\r\n",
                                    "Longitude" + sep + "13\u00B024" + p + "06'\r\n"})
      EXPECT_NE(text.find(line), std::string::npos) << "text: " << line << "\n" << text;

    const QJsonObject sheet =
        export_test::SheetNamed(export_test::Dump(export_test::ExportThroughDriver(QPath(dir.path()), r, kExportExcel)), "Summary");
    const QJsonObject cells = sheet["cells"].toObject();
    QStringList texts;
    QString durationCell;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
      const QString v = it.value().toObject()["v"].toString();
      texts << v;
      if (v.startsWith("LAF > 61")) durationCell = "C" + it.key().mid(1);
    }
    // The sheet's texts with the user's decimal symbol; its numbers as a spreadsheet shows them.
    for (const std::string& want : {exceedance, "52\u00B0 12" + p + "125'", "13\u00B0 24" + p + "063'", "LNF 12" + p + "13"})
      EXPECT_TRUE(texts.contains(QString::fromStdString(want))) << "workbook: " << want << "\n" << texts.join('|').toStdString();
    ASSERT_FALSE(durationCell.isEmpty());
    const QJsonObject duration = export_test::CellAt(sheet, durationCell.toUtf8().constData());
    EXPECT_EQ(float(duration["v"].toDouble()), 0.25f);
    EXPECT_EQ(export_test::SpreadsheetShown(duration), "0.3");
  }
}

// The RT-60 record shows its band range in the report's table (six octave bands, 125 Hz to
// 4 kHz), its positions, its counts and its settings; its summary export lists the same bands
// and counts.
TEST_F(TranslatedRecords, Rt60RecordShowsItsBandsPositionsAndSettings) {
  fixtures::Measurement m;
  m.identifier = "RT60001";
  CCorvaneDoc* doc = nullptr;
  CNorvRecord* r = OpenContainer({fixtures::Rt60DataFile(m)}, "rt60.hvbin", &doc);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->recordType, CNorvRecord::kRt60);
  EXPECT_EQ(r->GetRt60Bandwidth(), 1);

  ReportState state;
  const reportfixtures::Drawn results = reportfixtures::DrawSection(*r, state, 1);
  const QString text = results.rows.join('\n');
  // One line per evaluated band, each with its T20 and T30.
  for (const fixtures::Rt60Band& band : fixtures::Rt60Bands()) {
    CString label;
    r->FormatRt60Value(label, CMeasureRt60::kRowFrequency, band.octave, 0);
    const QString row = QString::fromStdU16String(label) + "\t";
    const int at = int(results.rows.indexOf(QRegularExpression("^" + QRegularExpression::escape(row) + ".*")));
    ASSERT_GE(at, 0) << ToUtf8(label) << "\n" << text.toStdString();
    // Leq, Lmax, background, then T20 in ms.
    EXPECT_TRUE(results.rows[at].startsWith(row + QString("85.0\t92.0\t35.0\t%1\t").arg(std::lround(band.t20 * 1000))))
        << results.rows[at].toStdString();
  }
  EXPECT_EQ(results.rows.filter(QRegularExpression("^(63|8000) Hz\t")).size(), 0) << text.toStdString();
  EXPECT_TRUE(results.rows.contains("   Actual\t  125 Hz -  4000 Hz")) << text.toStdString();
  for (int p = 0; p < 3; ++p) EXPECT_EQ(r->GetRt60PositionDecayCount(p), 3) << p;

  const QString settings = reportfixtures::DrawSection(*r, state, 4).rows.join('\n');
  for (const char* row : {"Trigger Method\tInterrupted", "Trigger Source\t1000 Hz", "Trigger Level\t75.0\tdB",
                          "Noise Source\tPink", "Sample Period\t5\tms", "OBA Bandwidth\t1/1 Octave"})
    EXPECT_TRUE(settings.contains(row)) << row << "\n" << settings.toStdString();

  // The decays are levels falling from 92 dB onto the 35 dB background.
  EXPECT_NEAR(r->GetRt60DecayLevel(0, 4), 92.0f, 0.05f);
  EXPECT_NEAR(r->GetRt60DecayLevel(199, 4), 35.0f, 0.05f);

  const std::string csv = Csv(r, WriteTextRt60Summary);
  EXPECT_NE(csv.find("125"), std::string::npos) << csv;
  EXPECT_NE(csv.find(std::to_string(std::lround(fixtures::Rt60Bands()[0].t20 * 1000))), std::string::npos) << csv;

  // The counts the file keeps (3 decays at each of 3 positions, 9 in the ensemble) in the
  // report, the CSV and the workbook.
  EXPECT_TRUE(results.rows.value(0).endsWith("  Ensemble of 9 Decays")) << text.toStdString();
  EXPECT_TRUE(results.rows.contains("Total Positions\t3")) << text.toStdString();
  EXPECT_TRUE(settings.contains("Decay Count\t3")) << settings.toStdString();
  EXPECT_TRUE(settings.contains("Decays used in ensemble\t9")) << settings.toStdString();
  const QString csvText = QString::fromStdString(csv);
  for (const char* line : {"^Ensemble,9\r?$", "^Total Positions *,3\r?$", "^Position *,1,2,3\r?$",
                           "^Decays *,3,3,3\r?$", "^Decay Count *,3\r?$", "^Decays used in ensemble *,9\r?$"})
    EXPECT_TRUE(csvText.contains(QRegularExpression(line, QRegularExpression::MultilineOption))) << line << "\n" << csv;
  const QJsonObject sheet = export_test::SheetNamed(
      export_test::DumpWorkbook(export_test::ExportThroughDriver(QPath(dir.path()), r, kExportExcel)), "Summary");
  auto beside = [&](const QString& label) -> QJsonValue {
    const QJsonObject cells = sheet["cells"].toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it)
      if (it.key().startsWith('A') && it.value().toObject()["v"].toString() == label)
        return cells["B" + it.key().mid(1)].toObject()["v"];
    return {};
  };
  EXPECT_EQ(beside("Ensemble").toDouble(), 9);
  EXPECT_EQ(beside("Total Positions").toDouble(), 3);
  EXPECT_EQ(beside("Decay Count").toDouble(), 3);
  EXPECT_EQ(beside("Decays used in ensemble").toDouble(), 9);
}

// The FFT record's settings codes lie in their tables: span 5 kHz, 400 lines, 12.5 Hz per
// line in the report, the graph and the export; the graph finds the tone at 1250 Hz.
TEST_F(TranslatedRecords, FftRecordShowsItsSpanLinesAndTone) {
  fixtures::Measurement m;
  m.identifier = "FFT0001";
  CNorvRecord* r = OpenContainer({fixtures::FftDataFile(m)}, "fft.hvbin");
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->recordType, CNorvRecord::kFft);
  EXPECT_EQ(r->GetFftSpanHz(), 5000u);
  EXPECT_EQ(r->GetFftLines(), 400u);

  ReportState state;
  const QString settings = reportfixtures::DrawSection(*r, state, 1).rows.join('\n');
  for (const char* row : {"Frequency Span\t5000\tHz", "Lines\t400", "Window\tHanning"})
    EXPECT_TRUE(settings.contains(row)) << row << "\n" << settings.toStdString();

  // The broadband levels of the file's overall-results block, named by the frequency weighting
  // the FFT ran with, each with its time as the instrument's clock told it.
  const fixtures::FftBroadband b;
  const QString w = state.freqName;
  EXPECT_TRUE(w == "A" || w == "C" || w == "Z") << w.toStdString();
  auto level = [](float energy) { return QString::number(10.0 * std::log10(double(energy)), 'f', 1); };
  auto at = [&](uint32_t after) {
    const time_t t = time_t(m.startTime + after);
    struct tm tm {};
    gmtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y %b %d %H:%M:%S", &tm);
    return QString(text);
  };
  const QStringList broadband = reportfixtures::DrawSection(*r, state, 2).rows;
  for (const QString& row : {"L" + w + "eq\t" + level(b.leqEnergy) + "\tdB",
                             "L" + w + "max\t" + at(b.maxAfter) + "\t" + level(b.maxEnergy) + "\tdB",
                             "L" + w + "min\t" + at(b.minAfter) + "\t" + level(b.minEnergy) + "\tdB",
                             "L" + w + "peak (max)\t" + at(b.peakAfter) + "\t" + level(b.peakEnergy) + "\tdB"})
    EXPECT_TRUE(broadband.contains(row)) << row.toStdString() << "\n" << broadband.join('\n').toStdString();

  EXPECT_EQ(FftLineCount(*r), 400);
  EXPECT_DOUBLE_EQ(FftHzPerLine(*r), 12.5);
  CMeasureFft* overall = FftMeasureOf(*r, 0);
  ASSERT_NE(overall, nullptr);
  EXPECT_NEAR(overall->GetSpectrumValue(CMeasureFft::kAverage, 100, CMeasureFft::kLevel), 70.0f, 0.01f);

  const std::string csv = Csv(r, WriteTextFftSummary);
  EXPECT_NE(csv.find("5000"), std::string::npos) << csv;
  EXPECT_NE(csv.find("400"), std::string::npos) << csv;
}

// A file without an overall-results block (older firmware): the four broadband levels are
// missing, "---" in the report with no time beside them, -99.94 with an empty time in the CSV.
TEST_F(TranslatedRecords, FftRecordWithoutOverallResultsShowsItsBroadbandLevelsMissing) {
  fixtures::Measurement m;
  m.identifier = "FFT0001";
  fixtures::FftSetup setup;
  setup.overallResults = false;
  CNorvRecord* r = OpenContainer({fixtures::FftDataFile(m, setup)}, "fft-old.hvbin");
  ASSERT_NE(r, nullptr);
  ReportState state;
  reportfixtures::DrawSection(*r, state, 1);
  const QStringList broadband = reportfixtures::DrawSection(*r, state, 2).rows;
  const QString w = state.freqName;
  const QString csv = QString::fromStdString(Csv(r, WriteTextFftSummary));
  for (const QString& name : {"L" + w + "eq", "L" + w + "max", "L" + w + "min", "L" + w + "peak (max)"}) {
    EXPECT_TRUE(broadband.contains(name + "\t---\tdB")) << name.toStdString() << "\n" << broadband.join('\n').toStdString();
    QStringList fields;
    for (const QString& line : csv.split('\n'))
      if (line.section(',', 0, 0).trimmed() == name) fields = line.trimmed().split(',');
    EXPECT_EQ(fields.value(1), "-99.94") << name.toStdString() << "\n" << csv.toStdString();
    EXPECT_TRUE(fields.value(3).trimmed().isEmpty()) << name.toStdString() << "\n" << csv.toStdString();
  }
}

}  // namespace
