// The calibration-history export window as a user fills it: a file chosen with Browse is
// written as chosen while its name stays in the box; a name typed over it afterwards is the
// file written, in the chosen folder.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "comm_test_support.h"
#include "instmgr/calhistory/cal_history_dlg.h"
#include "instmgr/calhistory/cal_history_export_dlg.h"
#include "platform/registry.h"
#include "platform/ui/scripted_dialogs.h"
#include "records/support/folders_cal.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary so that the CR LF ends reach the comparison unchanged. A file that cannot be
// opened gives an empty string.
std::string CalTypedReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct CalHistExportTyped : ::testing::Test {
  platform::ScriptedDialogServices dialogs;
  // Holds the address of dialogs, so it is declared after it and destroyed before it.
  platform::DialogServicesInstall install{&dialogs};
  fs::path out;
  void SetUp() override {
    commtest::TheConfig();
    commtest::App();
    g_pCommMngr = nullptr;
    platform::Profile::WriteInt("Settings", "HistoryType", 1);
    const fs::path log(platform::ToUtf8(GetCalHistoryLogPath(true)));
    fs::create_directories(log.parent_path());
    // Has to be in place before the test opens the history window; its serial number is the 1234
    // the export is asked for.
    std::ofstream(log, std::ios::binary) << "01234,KLPQ47,--- dB,-26.00 dB,Mon 05 Feb 2024 10:11:12,BIN,0\r\n";
    out = fs::temp_directory_path() / ("calhist-typed-" + std::to_string(::getpid()));
    fs::remove_all(out);
    fs::create_directories(out / "chosen");
    // The stored folder is the parent of the one Browse picks, so a typed name written to the
    // stored folder would be missing from out/chosen.
    platform::Profile::WriteString("Settings", "ExportCalHistoryOutFolder", platform::FromUtf8(out.string()));
    platform::Profile::WriteString("Settings", "ExportCalHistoryViewerApp", u"");
    platform::Profile::WriteInt("Settings", "LaunchViewerApp", 0);
    platform::Profile::WriteInt("Settings", "ExportCalHistoryMode", 1);
  }
  void TearDown() override { fs::remove_all(out); }
};

TEST_F(CalHistExportTyped, BrowsedFileOrTheNameTypedOverIt) {
  // Dev. is 0.00 because no calibration comes before the single logged one, and Spectra is empty
  // because its line ends in BIN,0.
  const std::string expected =
      "S/N,Preamp,Type,Offset,Dev.,Date,Spectra\r\n01234,KLPQ47,Calibration,-26.00 dB,0.00,Mon 05 Feb 2024 10:11:12,\r\n";
  struct {
    const char* name;
    const char* chosen;  // what the file dialog answers, in out/chosen
    const char* typed;   // typed into the box afterwards; null: left as Browse put it
    const char* written;
  } cases[] = {
      {"browsed name kept", "Chosen.dat", nullptr, "Chosen.dat"},
      {"typed over the browsed name", "Chosen.csv", "Typed", "Typed.csv"},
      {"typed with its extension", "Chosen.csv", "Typed.CSV", "Typed.CSV"},
  };
  // Outlives each export window below, which is given a pointer to its entry map.
  CCalibrationHistoryDlg dlg;
  dlg.OnInitDialog();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves just this case's output for the listing at the end.
    for (const auto& e : fs::directory_iterator(out / "chosen")) fs::remove(e.path());
    CCalibrationHistoryExportDlg exp(&dlg.m_entryMap, 1, 1234);
    exp.OnInitDialog();
    dialogs.AnswerFile(QString::fromStdString((out / "chosen" / c.chosen).string()));
    exp.OnBrowseOutput();
    // The box shows the bare name, so the chosen folder cannot be read back from it.
    ASSERT_EQ(exp.m_editFile->text().toStdString(), c.chosen);
    if (c.typed) {
      // Without this the keys would go into the browsed name instead of replacing it.
      exp.m_editFile->clear();
      QTest::keyClicks(exp.m_editFile, c.typed);
    }
    dialogs.Clear();
    exp.accept();
    EXPECT_EQ(exp.result(), QDialog::Accepted);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{});
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(out / "chosen")) files.push_back(e.path().filename().string());
    // Comparing the whole listing also catches a stray second file, such as Chosen.csv beside
    // Typed.csv.
    EXPECT_EQ(files, std::vector<std::string>{c.written});
    EXPECT_EQ(CalTypedReadAll(out / "chosen" / c.written), expected);
  }
}

}  // namespace
