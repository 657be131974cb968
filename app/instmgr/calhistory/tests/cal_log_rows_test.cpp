// The window's rows after the log has been rewritten: a log written where another list
// separator is used (";" with the decimal comma, "," with the decimal point) keeps every line
// readable through the merge after a connection, each line in the separator it was written
// with; and the printed list carries the program's document name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QComboBox>
#include <QTreeWidget>

#include "comm_test_support.h"
#include "instmgr/calhistory/cal_history_dlg.h"
#include "instmgr/calhistory/cal_history_export.h"
#include "instmgr/calhistory/cal_log.h"
#include "platform/registry.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/ui_test_support.h"
#include "records/support/folders_cal.h"

namespace {

namespace fs = std::filesystem;

std::string CalRowsReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> CalRowsFields(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  for (std::string f; std::getline(ss, f, sep);) out.push_back(f);
  return out;
}

struct CalRowsFixture : ::testing::Test {
  void SetUp() override {
    commtest::TheConfig();
    commtest::App();
    g_pCommMngr = nullptr;
    platform::Profile::WriteInt("Settings", "HistoryType", 1);
    path = platform::ToUtf8(GetCalHistoryLogPath(true));
    fs::create_directories(fs::path(path).parent_path());
  }
  void Write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
  std::string path;
};

// A number field of a log line: either decimal sign reads.
double CalRowsNumber(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  return std::stod(text);
}

TEST_F(CalRowsFixture, LinesOfTheOtherSeparatorStayReadableThroughTheMerge) {
  struct Case {
    const char* locale;   // the merging session's
    char16_t session;     // its list separator
    char written;         // the separator the line was written with
    std::string line;     // as that writer left it
  } cases[] = {
      // Written where ";" separates and "," is the decimal sign, merged where "," separates.
      {"C", u',', ';', "01234;KLPQ47;--- dB;-27,00 dB;Wed 07 Feb 2024 10:11:12;BIN;2;61,50;62,50"},
      {"C", u',', ';', "01234;KLPQ47;--- dB;-26,75 dB;Thu 08 Feb 2024 10:11:12"},
      {"C", u',', ';', "EACHECK;01234;918C40;94,00 dB;93,80 dB;Fri 09 Feb 2024 10:11:12;BIN;0"},
      // And the other way round, in a session with the decimal comma.
      {"de_DE.UTF-8", u';', ',', "01234,KLPQ47,--- dB,-26.50 dB,Mon 05 Feb 2024 10:11:12,BIN,2,60.50,61.25"},
      {"de_DE.UTF-8", u';', ',', "EACHECK,01234,918C40,94.00 dB,93.90 dB,Tue 06 Feb 2024 10:11:12"},
  };
  const std::string note = "calibrator borrowed from the lab";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    platform::uitest::ScopedLocale locale(c.locale);
    if (std::string(c.locale) != "C" && !locale.ok()) GTEST_SKIP() << c.locale << " is not installed";
    Write(c.line + "\r\n" + note + "\r\n");
    ASSERT_TRUE(callog::UpdateLog(platform::FromUtf8(path), 1234, u"Q47", nullptr, nullptr, c.session));

    // Every line is still there, in its place, in the separator it was written with: the
    // same fields, the spectrum's values the same numbers, "BIN" and 0 values added where the
    // line had no spectrum.
    const std::string text = CalRowsReadAll(path);
    const size_t end = text.find("\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(text.substr(end), "\r\n" + note + "\r\n");
    std::vector<std::string> want = CalRowsFields(c.line, c.written);
    const bool check = want[0] == "EACHECK";
    const size_t bin = check ? 6 : 5;  // where "BIN" stands
    if (want.size() == bin) want.insert(want.end(), {"BIN", "0"});
    const std::vector<std::string> got = CalRowsFields(text.substr(0, end), c.written);
    ASSERT_EQ(got.size(), want.size()) << text;
    for (size_t i = 0; i < want.size(); ++i)
      if (i > bin + 1) EXPECT_DOUBLE_EQ(CalRowsNumber(got[i]), CalRowsNumber(want[i])) << i;
      else EXPECT_EQ(got[i], want[i]) << i;

    // The window still lists it, with its serial, level and date as written.
    CCalibrationHistoryDlg dlg;
    dlg.m_viewType = check ? 2 : 1;
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.m_list->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = dlg.m_list->topLevelItem(0);
    const size_t serial = check ? 1 : 0;
    EXPECT_EQ(row->text(0).toStdString(), want[serial]);
    EXPECT_EQ(row->text(check ? 4 : 3).toStdString(), want[serial + 3]);
    EXPECT_EQ(row->text(check ? 6 : 5).toStdString(), want[serial + 4]);
  }
}

// Short lines a user or an editor left in the log read as a first field and nothing more:
// they describe no calibration, so the window, its serial list and the export leave them out,
// and the next write keeps them.
TEST_F(CalRowsFixture, LinesThatDescribeNoCalibrationAreNeitherRowsNorSerials) {
  const std::string real = "01234,KLPQ47,--- dB,-26.00 dB,Mon 05 Feb 2024 10:11:12,BIN,0";
  const char* notes[] = {"my note", " ", "#", "x,y", "01234,KLPQ47", "00042,KLPQ47,--- dB,-26.00 dB"};
  std::string log;
  for (const char* n : notes) log += std::string(n) + "\r\n" + real + "\r\n";
  Write(log);
  CCalibrationHistoryDlg dlg;
  dlg.OnInitDialog();
  const int reals = static_cast<int>(std::size(notes));
  ASSERT_EQ(dlg.m_list->topLevelItemCount(), reals);
  for (int i = 0; i < reals; ++i) {
    EXPECT_EQ(dlg.m_list->topLevelItem(i)->text(0), "01234") << i;
    EXPECT_EQ(dlg.m_list->topLevelItem(i)->text(5), "Mon 05 Feb 2024 10:11:12") << i;
  }
  ASSERT_EQ(dlg.m_comboSerial->count(), 1);
  EXPECT_EQ(dlg.m_comboSerial->itemText(0), "01234");
  const std::string exported = calhistory::ExportText(dlg.m_entryMap, 1, 1, u',');
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 1 + reals) << exported;

  ASSERT_TRUE(callog::AppendLine(platform::FromUtf8(path), platform::FromUtf8(real)));
  EXPECT_EQ(CalRowsReadAll(path), log + real + "\r\n");
}

// The log's spectrum levels at a tie of their tenth read with one decimal in the spectra window
// and in the export alike, a half away from zero as every view shows a level.
TEST_F(CalRowsFixture, SpectrumLevelsAtATieReadTheSameInTheWindowAndTheExport) {
  Write("01234,KLPQ47,--- dB,-26.00 dB,Mon 05 Feb 2024 10:11:12,BIN,2,60.25,-0.25\r\n");
  for (const char* name : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(name);
    platform::uitest::ScopedLocale locale(name);
    if (!locale.ok()) continue;
    const std::string point = std::string(name) == "C" ? "." : ",";
    CCalibrationHistoryDlg dlg;
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.m_list->topLevelItemCount(), 1);
    const CCalibrationEntry* entry = dlg.m_entryMap.Lookup(dlg.m_entryMap.Keys().front())->GetAt(0);
    CCalibrationHistorySpectraDlg spectra(entry);
    spectra.OnInitDialog();
    ASSERT_GE(spectra.m_list->topLevelItemCount(), 2);
    EXPECT_EQ(spectra.m_list->topLevelItem(0)->text(1).toStdString(), "60" + point + "3");
    EXPECT_EQ(spectra.m_list->topLevelItem(1)->text(1).toStdString(), "-0" + point + "3");
    const std::string exported = calhistory::ExportText(dlg.m_entryMap, 1, 1, u';');
    EXPECT_NE(exported.find(";2;60" + point + "3;-0" + point + "3;"), std::string::npos) << exported;
  }
}

TEST_F(CalRowsFixture, PrintedListCarriesTheDocumentName) {
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  Write("01234,KLPQ47,--- dB,-26.00 dB,Mon 05 Feb 2024 10:11:12\r\n");
  const fs::path pdf = fs::temp_directory_path() / ("calrows-print-" + std::to_string(::getpid()) + ".pdf");
  const fs::path info = pdf.string() + ".info";
  CCalibrationHistoryDlg dlg;
  dlg.OnInitDialog();
  dialogs.AnswerPrint(QString::fromStdString(pdf.string()));
  dlg.OnPrint();
  EXPECT_EQ(dialogs.MessageTexts(), QStringList({"The results have been printed."}));
  ASSERT_EQ(std::system(("pdfinfo '" + pdf.string() + "' > '" + info.string() + "'").c_str()), 0);
  const std::string text = CalRowsReadAll(info.string());
  EXPECT_NE(text.find("Title:           Norv\n"), std::string::npos) << text;
  fs::remove(pdf);
  fs::remove(info);
}

}  // namespace
