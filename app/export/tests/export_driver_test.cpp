// The export driver with a scripted dialog seam: output names, extensions, the overwrite
// question, failures and cancels that must keep the old file, batches, and the options.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <tuple>

#include "export/export_data.h"
#include "export/export_worker.h"
#include "export_test_support.h"
#include "workbook_readback.h"
#include "platform/dynload.h"
#include "platform/registry.h"
#include "platform/ui/scripted_dialogs.h"
#include "records/record/record_list.h"

namespace {

using export_test::SoundLevelRecord;
using platform::FromUtf8;
using platform::ToUtf8;
using export_test::ReadAll;

struct ExportDriver : ::testing::Test {
  QTemporaryDir dir;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
  // A context writing CSV into the temporary folder, without the viewer.
  void Prepare(CExportDataContext& c, CNorvRecord* r) {
    c.m_strDefaultDirectory = FromUtf8(dir.path().toStdString());
    c.m_nExportFormat = kExportCsv;
    c.m_bLaunchViewer = 0;
    c.m_options.summary = 1;  // whatever an earlier test left in the profile
    c.SetExportRecord(r);
    c.m_writers.textSummary = nullptr;  // the driver's own behaviour, without the summary section
    c.m_writers.textSessionLog = [](CExportDataContext&, CExportTextFile& f) { f.Write(u"Session Log\nline;2\n"); };
  }
  // A batch of three sound-level records into workbooks in the temporary folder.
  void PrepareBatch(CExportDataContext& c, CRecordList& list) {
    for (const char16_t* n : {u"A.001", u"B.002", u"C.003"}) list.AddRecord(SoundLevelRecord(n).release());
    c.m_pRecordList = &list;
    c.m_strDefaultDirectory = FromUtf8(dir.path().toStdString());
    c.m_nExportFormat = kExportExcel;
    c.m_bExportAll = 1;
  }
};

TEST_F(ExportDriver, OutputNamesAndExtensions) {
  CExportDataContext c;
  c.m_strDefaultDirectory = u"/out";
  struct { const char16_t* record; const char16_t* model; const char16_t* name; } names[] = {
      {u"SL001.dat", u"Q47", u"/out/SL001_dat"},
      {u"../etc/passwd", u"Q47", u"/out/.__etc_passwd"},
      {u" a:b\x01", u"Q47", u"/out/a_b_"},
      {u"", u"Q47", u"/out/Q47File.000"},
      {u".", u"Q47", u"/out/Q47File.001"},
  };
  for (auto& n : names) {
    auto r = SoundLevelRecord(n.record, 60, n.model);
    c.SetExportRecord(r.get());
    EXPECT_EQ(ToUtf8(c.MakeOutputName()), ToUtf8(n.name));
  }
  struct { int format; const char16_t* path; const char16_t* out; } ext[] = {
      {kExportExcel, u"/o/report.XLS", u"/o/report.XLS"},
      {kExportExcel, u"/o/report", u"/o/report.xlsx"},
      {kExportExcel, u"/o/a.xlsx.csv", u"/o/a.xlsx.csv.xlsx"},
      {kExportCsv, u"/o/x.csv.d/out", u"/o/x.csv.d/out.csv"},
      {kExportCsv, u"/o/SL001_dat", u"/o/SL001_dat.csv"},
      {kExportTab, u"/o/t.TXT", u"/o/t.TXT"},
      // A name typed with a blank after it is written without the blank, its extension last.
      {kExportCsv, u"/o/Messung Müller.csv ", u"/o/Messung Müller.csv"},
      {kExportExcel, u"/o/Prüfstand ß.XLSX ", u"/o/Prüfstand ß.XLSX"},
      {kExportTab, u"/o/測定 ", u"/o/測定.txt"},
  };
  for (auto& e : ext) {
    c.m_nExportFormat = e.format;
    EXPECT_EQ(ToUtf8(c.WithExtension(e.path)), ToUtf8(e.out));
  }
  c.m_strDecimal = u",";
  EXPECT_EQ(c.GetExportDelimiter(kExportCsv), u';');
  c.m_strDelimiter = u"\t";
  EXPECT_EQ(c.GetExportDelimiter(kExportTab), u'\t');
}

TEST_F(ExportDriver, TextFileIsCrLfUtf8AndReplacesOldOnlyWhenComplete) {
  auto r = SoundLevelRecord(u"SL001.dat");
  const std::string target = Path("SL001_dat.csv");
  { std::ofstream(target) << "old"; }

  enum Case { kRefused, kWriterFails, kCancelled, kZeroRunTime, kReplaced };
  for (Case k : {kRefused, kWriterFails, kCancelled, kZeroRunTime, kReplaced}) {
    SCOPED_TRACE(static_cast<int>(k));
    dialogs.Clear();
    CExportDataContext c;
    Prepare(c, r.get());
    r->SetResultF(17, k == kZeroRunTime ? 0.0f : 60.0f);
    c.m_strOutputPath = c.WithExtension(c.MakeOutputName());
    dialogs.AnswerText("already exists", k == kRefused ? platform::IDNO : platform::IDYES);
    if (k == kWriterFails)
      c.m_writers.textSummary = [](CExportDataContext&, CExportTextFile&) { throw std::runtime_error("disk full"); };
    if (k == kCancelled)
      c.m_writers.textSummary = [](CExportDataContext& ctx, CExportTextFile&) { ctx.Cancel(); };
    int result = c.ExportRecord(1);
    EXPECT_EQ(result, k == kReplaced || k == kZeroRunTime ? 1 : 0);
    const QStringList texts = dialogs.MessageTexts();
    if (k == kWriterFails) { EXPECT_TRUE(texts.join("|").contains("disk full")) << texts.join("|").toStdString(); }
    if (k == kZeroRunTime) { EXPECT_TRUE(texts.join("|").contains("Record SL001.dat has 0 runtime.  Data not exported.")); }
    if (k == kCancelled) { EXPECT_EQ(texts.size(), 1); }  // the overwrite question only
    EXPECT_EQ(ReadAll(target), k == kReplaced ? "Session Log\r\nline;2\r\n" : "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()), {}), 1);
  }
}

// A workbook that fails (a writer's error of any kind, or a save the system refuses) keeps the
// old file, leaves no temporary file and is reported once; a batch goes on with the next record.
TEST_F(ExportDriver, WorkbookFailuresKeepTheOldFileAndTheBatchGoesOn) {
  const std::string target = Path("WB_1.xlsx");
  enum Case { kWriterThrows, kUnknownThrow, kSaveRefused };
  for (Case k : {kWriterThrows, kUnknownThrow, kSaveRefused}) {
    SCOPED_TRACE(static_cast<int>(k));
    dialogs.Clear();
    std::filesystem::remove_all(target);
    if (k == kSaveRefused)
      std::filesystem::create_directory(target);  // the rename onto it fails
    else
      std::ofstream(target) << "old";
    auto r = SoundLevelRecord(u"WB.1");
    CExportDataContext c;
    Prepare(c, r.get());
    c.m_nExportFormat = kExportExcel;
    c.m_strOutputPath = c.WithExtension(c.MakeOutputName());
    dialogs.AnswerText("already exists", platform::IDYES);
    c.m_writers.excelSummary = nullptr;
    c.m_writers.excelSessionLog = [k](CExportDataContext& ctx) {
      ASSERT_TRUE(ctx.TakeSheet(u"Session Log"));
      ctx.m_pExcel->SetCellText(u"A1", u"new");
      if (k == kWriterThrows) throw std::runtime_error("disk full");
      if (k == kUnknownThrow) throw 7;
    };
    EXPECT_EQ(c.ExportRecord(1), 0);
    const QStringList texts = dialogs.MessageTexts();
    ASSERT_EQ(texts.size(), 2) << texts.join("|").toStdString();  // the question, then the failure
    EXPECT_TRUE(texts[1].contains(k == kWriterThrows ? "disk full" : k == kUnknownThrow ? "unknown error" : "could not be saved"))
        << texts[1].toStdString();
    if (k == kSaveRefused)
      EXPECT_TRUE(std::filesystem::is_directory(target));
    else
      EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()), {}), 1);
  }

  std::filesystem::remove_all(target);
  dialogs.Clear();
  CRecordList list;
  CExportDataContext c;
  PrepareBatch(c, list);
  c.m_bLaunchViewer = 0;
  c.m_writers.excelSummary = nullptr;
  c.m_writers.excelSessionLog = [](CExportDataContext& ctx) {
    ASSERT_TRUE(ctx.TakeSheet(u"Session Log"));
    if (ctx.m_pRecord->headerTexts[CNorvRecord::kTextIdentifier] == u"B.002") throw std::runtime_error("no space");
  };
  c.SetExportRecord(list.GetRecordAt(0));
  EXPECT_EQ(c.RunExport(), 1);
  EXPECT_TRUE(std::filesystem::exists(Path("A_001.xlsx")));
  EXPECT_FALSE(std::filesystem::exists(Path("B_002.xlsx")));
  EXPECT_TRUE(std::filesystem::exists(Path("C_003.xlsx")));
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].contains("B_002.xlsx"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()), {}), 2);
}

// A workbook's package is compressed after the last writer has ended: a Cancel pressed then
// still keeps the old file, leaves no temporary, says nothing and opens no viewer.
TEST_F(ExportDriver, CancelWhileTheWorkbookIsWrittenKeepsTheOldFile) {
  auto r = SoundLevelRecord(u"WB.1");
  const std::string target = Path("WB_1.xlsx");
  { std::ofstream(target) << "old"; }
  CExportDataContext c;
  Prepare(c, r.get());
  c.m_nExportFormat = kExportExcel;
  c.m_bLaunchViewer = 1;
  c.m_strOutputPath = c.WithExtension(c.MakeOutputName());
  dialogs.AnswerText("already exists", platform::IDYES);
  c.m_writers.excelSummary = nullptr;
  c.m_writers.excelSessionLog = [](CExportDataContext& ctx) {
    ASSERT_TRUE(ctx.TakeSheet(u"Session Log"));
    ctx.m_pExcel->SetCellText(u"A1", u"new");
    // The user's Cancel arrives once the package is written, when the session asks for it.
    ctx.m_pExcel->m_cancelled = [&ctx, asked = ctx.m_pExcel->m_cancelled] {
      ctx.Cancel();
      return asked && asked();
    };
  };
  EXPECT_EQ(c.RunExport(), 0);
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()), {}), 1);
  ASSERT_EQ(dialogs.Asked().size(), 1);  // the overwrite question only
  EXPECT_EQ(dialogs.Asked()[0].kind, platform::AskedDialog::Message);
}

TEST_F(ExportDriver, BatchOpensOnlyTheLastWorkbookAndSkipsUnfilledSheets) {
  CRecordList list;
  CExportDataContext c;
  PrepareBatch(c, list);
  c.m_bLaunchViewer = 1;
  c.m_options.summary = 0;  // the summary off: no sheet of its own, no blank sheet either
  c.m_writers.excelSessionLog = [](CExportDataContext& ctx) {
    ASSERT_TRUE(ctx.TakeSheet(u"Session Log"));
    ctx.m_pExcel->SetCellText(u"A1", u"Session Log");
  };
  c.SetExportRecord(list.GetRecordAt(0));
  EXPECT_EQ(c.RunExport(), 1);
  for (const char* f : {"A_001.xlsx", "B_002.xlsx", "C_003.xlsx"}) EXPECT_TRUE(std::filesystem::exists(Path(f))) << f;
  int opened = 0;
  for (auto& a : dialogs.Asked()) opened += a.kind == platform::AskedDialog::Url;
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(dialogs.Asked().back().text.endsWith("C_003.xlsx"));
}

TEST_F(ExportDriver, SectionChoiceSurvivesARecordWithoutTheSection) {
  platform::Profile::WriteInt(CExportOptions::kSection, "StatisticalData", 1);
  {
    CExportDataContext c;
    auto r = SoundLevelRecord(u"no-histogram");
    c.SetExportRecord(r.get());
    EXPECT_EQ(c.m_bStatistics, 0);  // the record has none to export
    EXPECT_EQ(c.m_options.statistics, 1);
  }
  EXPECT_EQ(platform::Profile::GetInt(CExportOptions::kSection, "StatisticalData", 0), 1);
}

// Every option comes back from the profile after one save, the numbers as numbers.
TEST_F(ExportDriver, OptionsComeBackFromTheProfile) {
  CExportOptions saved;
  int value = 2;
  for (int* field : {&saved.summary, &saved.statistics, &saved.timeHistory, &saved.measHistory, &saved.events,
                     &saved.lnTable, &saved.lnInterval, &saved.launchViewer, &saved.exportFormat, &saved.delimiterIndex})
    *field = value++;
  saved.viewerApp = u"/usr/bin/viewer";
  saved.defaultDirectory = u"/data/exports";
  saved.Save();
  CExportOptions loaded;
  loaded.Load();
  EXPECT_EQ(std::tie(loaded.summary, loaded.statistics, loaded.timeHistory, loaded.measHistory, loaded.events,
                     loaded.lnTable, loaded.lnInterval, loaded.launchViewer, loaded.exportFormat, loaded.delimiterIndex),
            std::make_tuple(2, 3, 4, 5, 6, 7, 8, 9, 3, 11));  // the format is one of 0..3
  EXPECT_EQ(loaded.viewerApp, saved.viewerApp);
  EXPECT_EQ(loaded.defaultDirectory, saved.defaultDirectory);
  EXPECT_EQ(platform::Profile::GetInt(CExportOptions::kSection, "Ln Interval", 0), 8);
}

TEST_F(ExportDriver, WorkerAsksOnTheCallingThreadAndCancelStops) {
  auto r = SoundLevelRecord(u"W.1");
  const std::string target = Path("W_1.csv");
  { std::ofstream(target) << "old"; }
  CExportDataContext c;
  Prepare(c, r.get());
  c.m_strOutputPath = c.WithExtension(c.MakeOutputName());
  dialogs.AnswerText("already exists", platform::IDYES);
  platform::EventPumpWaitWindow window;
  // A long writer that only ends when cancelled.
  c.m_writers.textSummary = [&window](CExportDataContext& ctx, CExportTextFile&) {
    window.Cancel();
    while (true) ctx.ThrowIfCancelled();
  };
  EXPECT_EQ(corvane_export::RunExportWorker(c, &window), 0);
  EXPECT_EQ(dialogs.MessageTexts().size(), 1);  // the question, asked from the worker
  EXPECT_EQ(ReadAll(target), "old");
}

// A workbook writer that cannot be loaded (missing, not a library, a library of something
// else) is said once with the system's reason, before any question; the old file stays, no
// temporary is left and a batch stops there. The writer beside the program then writes it.
TEST_F(ExportDriver, MissingWorkbookWriterIsSaidOnceAndKeepsTheOldFile) {
  QTemporaryDir elsewhere;
  const std::filesystem::path notALibrary = elsewhere.filePath("corvane_xlsx.so").toStdString();
  { std::ofstream(notALibrary) << "not a library"; }
  struct Case {
    std::filesystem::path module;
    const char* reason;  // part of the system's or the loader's reason
  } cases[] = {
      {std::filesystem::path(elsewhere.filePath("gone").toStdString()) / "corvane_xlsx.so", "No such file"},
      {notALibrary, "corvane_xlsx.so"},
      {platform::ProgramFolder() / "libQuenlink.so", "libQuenlink.so: not the workbook writer"},
  };
  const std::string target = Path("WB_1.xlsx");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.module.string());
    for (bool batch : {false, true}) {
      dialogs.Clear();
      std::filesystem::remove_all(dir.path().toStdString());
      std::filesystem::create_directories(dir.path().toStdString());
      { std::ofstream(target) << "old"; }
      auto r = SoundLevelRecord(u"WB.1");
      CRecordList list;
      CExportDataContext c;
      if (batch) {
        PrepareBatch(c, list);
        c.SetExportRecord(list.GetRecordAt(0));
      } else {
        Prepare(c, r.get());
        c.m_nExportFormat = kExportExcel;
        c.m_strOutputPath = c.WithExtension(c.MakeOutputName());
      }
      c.m_workbookWriter = k.module;
      dialogs.AnswerText("already exists", platform::IDYES);
      EXPECT_EQ(c.RunExport(), 0);
      const QStringList texts = dialogs.MessageTexts();
      ASSERT_EQ(texts.size(), 1) << texts.join("|").toStdString();
      EXPECT_TRUE(texts[0].contains(batch ? "A_001.xlsx\" could not be written" : "WB_1.xlsx\" could not be written"));
      EXPECT_TRUE(texts[0].contains("The workbook writer of this installation could not be loaded")) << texts[0].toStdString();
      EXPECT_TRUE(texts[0].contains(k.reason)) << texts[0].toStdString();
      EXPECT_EQ(ReadAll(target), "old");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()), {}), 1);
    }
  }

  dialogs.Clear();
  auto r = SoundLevelRecord(u"WB.1");
  CExportDataContext c;
  Prepare(c, r.get());
  c.m_nExportFormat = kExportExcel;
  c.m_strOutputPath = c.WithExtension(c.MakeOutputName());
  EXPECT_EQ(c.m_workbookWriter, platform::ProgramFolder() / "corvane_xlsx.so");
  dialogs.AnswerText("already exists", platform::IDYES);
  EXPECT_EQ(c.RunExport(), 1);
  EXPECT_TRUE(dialogs.MessageTexts().join("|").contains("already exists"));
  EXPECT_EQ(ReadAll(target).substr(0, 2), "PK");  // a zip package now
}

}  // namespace

namespace {

TEST(MakeCondFormat, ThresholdByMetricGroupAndWeighting) {
  CExportDataContext c;
  c.m_nFreqWeighting = 1;  // C
  c.m_nPeakWeighting = 2;  // Z
  for (int row = 0; row < 3; ++row)
    for (int w = 0; w < 3; ++w) c.m_fCondThresholds[row][w] = static_cast<float>(10 * row + w);
  struct { int metric; float threshold; } cases[] = {
      {0, 11}, {2, 2}, {4, 11}, {6, 10}, {7, 0}, {18, 1}, {20, 11}, {29, 2}, {38, 12}, {72, 11}, {80, 11}};
  for (auto& k : cases) {
    std::unique_ptr<CMyCondFormat> rule(c.MakeCondFormat(k.metric, 7));
    ASSERT_TRUE(rule) << k.metric;
    EXPECT_EQ(rule->m_fThreshold1, k.threshold) << k.metric;
    EXPECT_EQ(rule->m_nFirstColumn, 7);
    EXPECT_EQ(rule->m_nLastColumn, 7);
  }
  for (int metric : {5, 39, 70, 74, 81}) EXPECT_EQ(c.MakeCondFormat(metric, 7), nullptr) << metric;
}

}  // namespace

namespace {

TEST(MakeCondFormat, QueuedRulesColourTheRowsWritten) {
  QTemporaryDir dir;
  CExportDataContext c;
  c.m_pExcel = std::make_unique<CExcelAutomation>(FromUtf8(dir.filePath("q.xlsx").toStdString()));
  ASSERT_TRUE(c.m_pExcel->SelectSheet(1, u"Time History"));
  c.m_fCondThresholds[1][0] = 45.2f;
  c.m_arrCondFormats[0].Add(c.MakeCondFormat(0, 3));
  CMyCondFormat* rule = c.m_arrCondFormats[0].GetAt(0);
  c.ApplyThresholdQueue(1, 2, 40, true);
  EXPECT_EQ(ToUtf8(rule->m_strFirstCell), "C2");
  EXPECT_EQ(ToUtf8(rule->m_strLastCell), "C40");
  EXPECT_EQ(c.m_arrCondFormats[0].GetSize(), 1);  // kept for the next block
  c.ApplyThresholdQueue(1, 41, 80);
  EXPECT_EQ(c.m_arrCondFormats[0].GetSize(), 0);
  c.m_pExcel.reset();
}

}  // namespace
