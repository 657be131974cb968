// The calibration history window on fixture logs: both views and display modes, deviations
// and row images, the log kind from the profile, the spectra table, printing to PDF (read back
// with pdftotext), and the export compared byte for byte; and the Calibrate page opening it on
// the connected instrument's serial number (simulator through the real server).
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include "comm_test_support.h"
#include "controls/chart_window.h"
#include "instmgr/calhistory/cal_history_dlg.h"
#include "instmgr/calhistory/cal_history_export_dlg.h"
#include "instmgr/calibration/calibrate_page.h"
#include "platform/registry.h"
#include "records/support/folders_cal.h"
#include "tools/sim/calibration_sim.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened comes back as an empty string, so a missing export fails its
// comparison instead of stopping the run. Binary mode keeps each "\r\n" as it stands on disk.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each value is led by its separator, so the result can follow a count directly: Values(3, ';',
// ",") gives ";60,5;61,5;62,5".
std::string Values(int n, char sep, const char* decimal = ".") {
  std::string s;
  for (int i = 0; i < n; ++i) s += sep + std::to_string(60 + i) + decimal + "5";
  return s;
}

// A Q47 log as the program and a user's editor leave it: both separators, a check, spectra of
// 12, 0 and 20 values, and a line that does not parse.
const std::string kLog = "01234,KLPQ47,--- dB,-26.00 dB,Mon 05 Feb 2024 10:11:12,BIN,12" + Values(12, ',') + "\r\n" +
                         "01234,KLPQ47,--- dB,-25.50 dB,Tue 06 Feb 2024 10:11:12,BIN,0\r\n" +
                         "00042;KLPVyx1;--- dB;-27,00 dB;Wed 07 Feb 2024 10:11:12;BIN;20" + Values(20, ';', ",") +
                         "\r\n" + "EACHECK,01234,918C40,94.00 dB,93.80 dB,Thu 08 Feb 2024 10:11:12,BIN,0\r\n" +
                         "not a calibration at all, really not\r\n";

// The scripted services are declared before their installation, so they are destroyed after it and
// stay alive for as long as they are installed.
struct HistoryFixture : ::testing::Test {
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  void SetUp() override {
    commtest::TheConfig();
    commtest::App();
    g_pCommMngr = nullptr;
    // Kind 1 goes with the log at GetCalHistoryLogPath(true), kind 0 with the one at
    // GetCalHistoryLogPath(false). Setting and file have to agree before a dialog is initialised,
    // or it lists another log.
    platform::Profile::WriteInt("Settings", "HistoryType", 1);
    WriteLog(GetCalHistoryLogPath(true), kLog);
  }
  // Replaces whatever an earlier test left at the path. The temporary stream is closed at the end
  // of its statement, so a dialog may read the log straight afterwards. Static because the
  // Calibrate page test uses it without this fixture.
  static void WriteLog(const CString& path, const std::string& text) {
    fs::create_directories(fs::path(platform::ToUtf8(path)).parent_path());
    std::ofstream(platform::ToUtf8(path), std::ios::binary) << text;
  }
  // Texts come in the order the list shows them, so comparing a whole column checks row count and
  // row order as well.
  static QStringList Column(QTreeWidget* list, int col) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(col);
    return out;
  }
  static QStringList Headings(QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->columnCount(); ++i) out << list->headerItem()->text(i);
    return out;
  }
};

TEST_F(HistoryFixture, BothViewsBothModesWithDeviationsAndImages) {
  {
    CCalibrationHistoryDlg dlg;
    dlg.OnInitDialog();
    // Shown at its own size, every column stands whole in the list, the dates included.
    dlg.show();
    // Lets the pending show and layout events run; before that the viewport's width is not yet the
    // one the user sees.
    QCoreApplication::processEvents();
    int columns = 0;
    for (int i = 0; i < dlg.m_list->columnCount(); ++i) columns += dlg.m_list->columnWidth(i);
    EXPECT_GE(dlg.m_list->viewport()->width(), columns);
    EXPECT_GE(dlg.m_list->columnWidth(5), QFontMetrics(dlg.m_list->font()).horizontalAdvance("Wed 07 Feb 2024 10:11:12"));
    EXPECT_EQ(dlg.m_comboView->count(), 2);
    EXPECT_EQ(Headings(dlg.m_list), QStringList({"Serial #", "Preamp", "Type", "dB re. 1V/Pa", "Deviation", "Date"}));
    // Three of the five lines are rows here: the check belongs to the other view and the last line
    // does not parse. The rows are not in file order, since 00042 stands after both 01234 lines in
    // the log.
    EXPECT_EQ(Column(dlg.m_list, 0), QStringList({"00042", "01234", "01234"}));
    // The deviation runs within one serial number. The first entry of each has nothing before it
    // and shows 0.00, so the 00042 level is not measured against a 01234 one.
    EXPECT_EQ(Column(dlg.m_list, 4), QStringList({"0.00 dB", "0.00 dB", "0.50 dB"}));
    EXPECT_EQ(Column(dlg.m_list, 2), QStringList({"Calibration", "Calibration", "Calibration"}));
    // The number stored on column 0 picks the row's image: 0 with a spectrum, 1 without. As both
    // rows are 01234, this also pins that the earlier calibration comes first.
    EXPECT_EQ(dlg.m_list->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 0);  // 12 values
    EXPECT_EQ(dlg.m_list->topLevelItem(2)->data(0, Qt::UserRole).toInt(), 1);  // none
    EXPECT_FALSE(dlg.m_comboSerial->isEnabled());
    // Nothing selected in the serial list: only the radios and the enabling change.
    dlg.m_radioSelected->click();
    EXPECT_TRUE(dlg.m_comboSerial->isEnabled());
    EXPECT_EQ(dlg.m_list->topLevelItemCount(), 3);

    dlg.m_radioAll->click();
    // The handler is called directly below because setting the index from code does not make Qt
    // send activated, which is kept for a choice by the user.
    dlg.m_comboView->setCurrentIndex(1);
    dlg.OnViewChosen();
    EXPECT_EQ(Headings(dlg.m_list),
              QStringList({"Serial #", "Preamp", "Type", "Std. Level", "Meas. Level", "Deviation", "Date"}));
    // Stops the test here if the row is absent, as topLevelItem(0) would then be null and the next
    // lines dereference it.
    ASSERT_EQ(dlg.m_list->topLevelItemCount(), 1);
    EXPECT_EQ(dlg.m_list->topLevelItem(0)->text(2), "Cal. Check");
    EXPECT_EQ(dlg.m_list->topLevelItem(0)->text(5), "-0.20 dB");
  }
  // Mode 2 shows a single serial number. Mode and serial are set before OnInitDialog, which builds
  // the list from them; the "SN" prefix is gone from the text the combo box shows.
  CCalibrationHistoryDlg one;
  one.m_displayMode = 2;
  one.m_selectedSerial = u"SN01234";
  one.OnInitDialog();
  EXPECT_EQ(one.m_comboSerial->currentText(), "01234");
  QStringList serials;
  for (int i = 0; i < one.m_comboSerial->count(); ++i) serials << one.m_comboSerial->itemText(i);
  EXPECT_EQ(serials, QStringList({"01234", "00042"}));  // file order
  EXPECT_EQ(Column(one.m_list, 0), QStringList({"01234", "01234"}));
}

// A German user reads the deviations and a spectrum with the decimal comma the log's levels
// have, worked out from the levels the log holds in either decimal symbol.
TEST_F(HistoryFixture, GermanSessionShowsDeviationsAndSpectraWithTheDecimalComma) {
  // The returned pointer refers to storage that a later setlocale call may overwrite, so the name
  // is copied before the locale changes.
  const char* saved = std::setlocale(LC_ALL, nullptr);
  const std::string keep = saved ? saved : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  // Results are gathered here and checked only after the old locale is back. An ASSERT inside the
  // block would leave the function early and hand the German locale to the tests that follow.
  QStringList deviations, check, levels;
  {
    CCalibrationHistoryDlg dlg;
    dlg.OnInitDialog();
    deviations = Column(dlg.m_list, 4);
    dlg.m_comboView->setCurrentIndex(1);
    dlg.OnViewChosen();
    check = Column(dlg.m_list, 5);
    CCalibrationEntry twenty;
    // A plain condition instead of ASSERT for the same reason: if the line fails to parse, levels
    // stays empty and the size check after the restore reports it.
    if (twenty.ParseLine(platform::FromUtf8("00042;X;--- dB;-27 dB;Wed;BIN;20" + Values(20, ';', ",")))) {
      CCalibrationHistorySpectraDlg spectra(&twenty);
      spectra.OnInitDialog();
      levels = Column(spectra.m_list, 1);
    }
  }
  std::setlocale(LC_ALL, keep.c_str());
  // -25.50 after -26.00 is +0.50; the check 93.80 against 94.00 is -0.20.
  EXPECT_EQ(deviations, QStringList({"0,00 dB", "0,00 dB", "0,50 dB"}));
  EXPECT_EQ(check, QStringList({"-0,20 dB"}));
  // Twenty values are not an octave spectrum, so the table has a row for all 36 bands; the last
  // measured one is index 19, 60 + 19 = 79 and a half.
  ASSERT_EQ(levels.size(), 36);
  EXPECT_EQ(levels[0], "60,5");
  EXPECT_EQ(levels[19], "79,5");
}

TEST_F(HistoryFixture, VyxLogOffersOneViewAndTheKindIsWrittenBack) {
  platform::Profile::WriteInt("Settings", "HistoryType", 0);
  WriteLog(GetCalHistoryLogPath(false), "00042,KLPVyx1,94.00 dB,-26.02 dB,Tue 14 Nov 2023 22:13:20\r\n");
  {
    CCalibrationHistoryDlg dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_comboView->count(), 1);
    EXPECT_EQ(Column(dlg.m_list, 0), QStringList({"00042"}));
    // A value the dialog never had is put in the profile while it is open. Reading 0 after the
    // block then proves that the closing dialog wrote its own kind back, and that the 0 is not
    // just the one set at the start.
    platform::Profile::WriteInt("Settings", "HistoryType", 7);
  }
  EXPECT_EQ(platform::Profile::GetInt("Settings", "HistoryType", -1), 0);
  // With the log file gone, the window opens with an empty list and asks or reports nothing.
  std::remove(platform::ToUtf8(GetCalHistoryLogPath(true)).c_str());
  platform::Profile::WriteInt("Settings", "HistoryType", 1);
  CCalibrationHistoryDlg missing;
  missing.OnInitDialog();
  EXPECT_EQ(missing.m_list->topLevelItemCount(), 0);
  EXPECT_TRUE(dialogs.Asked().empty());
}

TEST_F(HistoryFixture, SpectraListEveryThirdBandForOctavesElseAll36) {
  CCalibrationEntry octaves(u','), twenty(u';');
  ASSERT_TRUE(octaves.ParseLine(platform::FromUtf8("01234,KLPQ47,--- dB,-26.00 dB,Mon 05 Feb 2024,BIN,12" + Values(12, ','))));
  ASSERT_TRUE(twenty.ParseLine(platform::FromUtf8("00042;X;--- dB;-27 dB;Wed;BIN;20" + Values(20, ';'))));
  CCalibrationHistorySpectraDlg a(&octaves);
  a.OnInitDialog();
  EXPECT_EQ(a.windowTitle(), "Calibration Spectra");
  QStringList bands = Column(a.m_list, 0);
  // Twelve values are taken as octaves: every third of the 36 bands, 36 / 3 = 12 rows. From 8 Hz,
  // eleven doublings give 16384, shown as "16k".
  EXPECT_EQ(bands.size(), 12);
  EXPECT_EQ(bands.front(), "8.0");
  EXPECT_EQ(bands[1], "16.0");
  EXPECT_EQ(bands.back(), "16k");
  EXPECT_EQ(a.m_graph->GetPointCount(), 12);
  EXPECT_EQ(a.m_graph->m_nLabelStep, 2);
  CCalibrationHistorySpectraDlg b(&twenty);
  b.OnInitDialog();
  const QStringList levels = Column(b.m_list, 1);
  ASSERT_EQ(levels.size(), 36);
  EXPECT_EQ(levels[19], "79.5");
  // Bands past the announced count are listed as 0.0, but the graph plots only the 20 values that
  // were read.
  EXPECT_EQ(levels[20], "0.0");
  EXPECT_EQ(levels[35], "0.0");
  EXPECT_EQ(b.m_graph->GetPointCount(), 20);
  EXPECT_EQ(b.m_graph->m_nLabelStep, 6);
}

// ---------------------------------------------------------------- export

struct ExportFixture : HistoryFixture {
  fs::path out;
  void SetUp() override {
    // The base goes first: it prepares the configuration and the log, and the export settings are
    // then written on top of it.
    HistoryFixture::SetUp();
    // The process id keeps test runs going on at the same time out of each other's folder; a
    // leftover of the same name is removed before use.
    out = fs::temp_directory_path() / ("calhist-" + std::to_string(::getpid()));
    fs::remove_all(out);
    fs::create_directories(out);
    platform::Profile::WriteString("Settings", "ExportCalHistoryOutFolder", platform::FromUtf8(out.string()));
    // No viewer and no launch by default, so a setting left by another test can't start a program;
    // mode 1 is the comma-delimited format.
    platform::Profile::WriteString("Settings", "ExportCalHistoryViewerApp", u"");
    platform::Profile::WriteInt("Settings", "LaunchViewerApp", 0);
    platform::Profile::WriteInt("Settings", "ExportCalHistoryMode", 1);
  }
  void TearDown() override { fs::remove_all(out); }
};

TEST_F(ExportFixture, CalibrationsAsCommaDelimitedFileByteForByte) {
  CCalibrationHistoryDlg dlg;
  dlg.OnInitDialog();
  // The export works on the window's own map through a pointer, so the window has to outlive it.
  // The serial number 1234 only goes into the proposed file name, padded to five digits; the rows
  // of 00042 are exported too.
  CCalibrationHistoryExportDlg exp(&dlg.m_entryMap, dlg.m_viewType, 1234);
  exp.OnInitDialog();
  EXPECT_EQ(exp.m_editFile->text(), "CalHist_01234");
  exp.accept();
  EXPECT_EQ(exp.result(), QDialog::Accepted);
  std::string v12;
  for (int i = 0; i < 12; ++i) v12 += std::to_string(60 + i) + ".5,";
  std::string v20;
  for (int i = 0; i < 20; ++i) v20 += std::to_string(60 + i) + ".5,";
  // A spectrum is written as its count and then its values, each followed by a comma, so the line
  // ends in one; without a spectrum the field stays empty. "-27,00 dB" is quoted because it holds
  // the separator, while the spectrum values read with a decimal comma are written with a point.
  EXPECT_EQ(ReadAll((out / "CalHist_01234.csv").string()),
            "S/N,Preamp,Type,Offset,Dev.,Date,Spectra\r\n"
            "01234,KLPQ47,Calibration,-26.00 dB,0.00,Mon 05 Feb 2024 10:11:12,12," + v12 + "\r\n" +
            "01234,KLPQ47,Calibration,-25.50 dB,0.50,Tue 06 Feb 2024 10:11:12,\r\n" +
            "00042,KLPVyx1,Calibration,\"-27,00 dB\",0.00,Wed 07 Feb 2024 10:11:12,20," + v20 + "\r\n");
}

TEST_F(ExportFixture, ChecksAsFixedColumnsWithTheBlankForMissingLevels) {
  WriteLog(GetCalHistoryLogPath(true), "EACHECK,01234,918C40,--- dB,93.80 dB,Thu 08 Feb 2024 10:11:12,BIN,2,1.00,2.00\r\n");
  CCalibrationHistoryDlg dlg;
  dlg.OnInitDialog();
  dlg.m_comboView->setCurrentIndex(1);
  dlg.OnViewChosen();
  // Built after the view was switched, so that m_viewType already stands for the checks.
  CCalibrationHistoryExportDlg exp(&dlg.m_entryMap, dlg.m_viewType, 0);
  exp.OnInitDialog();
  exp.m_radioText->click();
  exp.m_editFile->setText("ABC.CSV");
  exp.accept();
  // Pads to the 25 characters of a column. The text must not be longer, since 25 - s.size() is
  // unsigned and would wrap; the longest one here, the date, has 24.
  auto col = [](const std::string& s) { return s + std::string(25 - s.size(), ' '); };
  // In text mode ".CSV" counts as part of the name and ".txt" is added. Without a standard level
  // there is nothing to subtract from, so the deviation is blank as well, and the line ends after
  // the date although the log line holds two spectrum values.
  EXPECT_EQ(ReadAll((out / "ABC.CSV.txt").string()),
            col("S/N") + col("Preamp") + col("Type") + col("Level") + col("Offset") + col("Dev.") + col("Date") +
                col("Spectra") + "\r\n" + col("01234") + col("918C40") + col("Cal. Check") + col(" ") +
                col("93.80 dB") + col(" ") + col("Thu 08 Feb 2024 10:11:12") + "\r\n");
  EXPECT_EQ(platform::Profile::GetInt("Settings", "ExportCalHistoryMode", 0), 1);  // written when it goes
}

// Choosing the format or the launch draws the choices again: the names the user typed stay,
// and OK exports under them.
TEST_F(ExportFixture, TypedNamesOutliveTheFormatAndLaunchChoices) {
  CCalibrationHistoryDlg dlg;
  dlg.OnInitDialog();
  CCalibrationHistoryExportDlg exp(&dlg.m_entryMap, 1, 0);
  exp.OnInitDialog();
  const QString viewer = QString::fromStdString((out / "viewer").string());
  // Both names are typed before the clicks, because the clicks are what could overwrite them.
  exp.m_editFile->setText("Mine");
  exp.m_editViewer->setText(viewer);
  exp.m_radioText->click();
  exp.m_checkLaunch->click();
  exp.m_checkLaunch->click();  // and off again: nothing is started
  EXPECT_EQ(exp.m_editFile->text(), "Mine");
  EXPECT_EQ(exp.m_editViewer->text(), viewer);
  exp.accept();
  EXPECT_EQ(exp.result(), QDialog::Accepted);
  EXPECT_TRUE(fs::exists(out / "Mine.txt"));
  // The typed viewer is kept by the dialog even though launching is switched off.
  EXPECT_EQ(exp.m_viewerApp, platform::FromUtf8(viewer.toStdString()));
}

TEST_F(ExportFixture, NamesViewerAndFailures) {
  CCalibrationHistoryDlg dlg;
  dlg.OnInitDialog();
  {
    // Upper-case ".CSV" is kept in mode 1; the file opens through the desktop.
    platform::Profile::WriteInt("Settings", "LaunchViewerApp", 1);
    CCalibrationHistoryExportDlg exp(&dlg.m_entryMap, 1, 0);
    exp.OnInitDialog();
    exp.m_editFile->setText("ABC.CSV");
    exp.accept();
    EXPECT_TRUE(fs::exists(out / "ABC.CSV"));
    ASSERT_FALSE(dialogs.Asked().empty());
    // The launch is on but the fixture left the viewer name empty, so the written file itself is
    // handed over as a URL.
    EXPECT_EQ(dialogs.Asked().back().kind, platform::AskedDialog::Url);
    EXPECT_TRUE(dialogs.Asked().back().text.endsWith("ABC.CSV"));
  }
  dialogs.Clear();
  {
    CCalibrationHistoryExportDlg exp(&dlg.m_entryMap, 1, 0);
    exp.OnInitDialog();
    exp.m_editFile->setText("");
    exp.accept();
    // An empty name does not end the dialog with OK, so the user can still correct it.
    EXPECT_NE(exp.result(), QDialog::Accepted);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"Please specify a valid output file"}));
  }
  dialogs.Clear();
  {
    // A folder that does not exist: reported, and no viewer opens.
    CCalibrationHistoryExportDlg exp(&dlg.m_entryMap, 1, 0);
    exp.OnInitDialog();
    // Set after OnInitDialog so that the initialisation can't replace it with the folder from the
    // profile.
    exp.m_outFolder = platform::FromUtf8((out / "missing" / "deeper").string());
    exp.accept();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"The export file could not be written."}));
    for (const auto& a : dialogs.Asked()) EXPECT_NE(a.kind, platform::AskedDialog::Url);
  }
  dialogs.Clear();
  {
    CCalibrationHistoryExportDlg exp(&dlg.m_entryMap, 1, 0);
    exp.OnInitDialog();
    // The block before used a missing folder. Naming the good one again keeps this case about the
    // viewer, whatever folder the settings now hold.
    exp.m_outFolder = platform::FromUtf8(out.string());
    exp.m_editViewer->setText(QString::fromStdString((out / "no-such-viewer").string()));
    exp.accept();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"The viewer application could not be started."}));
  }
}

// A log written where ";" separates (its levels with a decimal comma) read where "," does, and a
// preamplifier named with quotes: every field of the comma-delimited file reads back whole, as a
// delimited reader takes it, and each row keeps its columns.
TEST_F(ExportFixture, TextsWithTheSeparatorOrQuotesReadBackAsOneField) {
  WriteLog(GetCalHistoryLogPath(true),
           "00042;KLPVyx1;--- dB;-27,00 dB;Wed 07 Feb 2024 10:11:12\r\n"
           "01234,\"Q\" KLP,--- dB,-26.00 dB,Mon 05 Feb 2024 10:11:12\r\n");
  CCalibrationHistoryDlg dlg;
  dlg.OnInitDialog();
  CCalibrationHistoryExportDlg exp(&dlg.m_entryMap, dlg.m_viewType, 1234);
  exp.OnInitDialog();
  exp.accept();
  QProcess p;
  // Python's csv module serves as an independent reader. The arguments are passed as a list
  // without a shell, so neither the script nor the path needs quoting.
  p.start("/usr/bin/python3", {"-c",
                               "import csv, sys\n"
                               "for row in csv.reader(open(sys.argv[1], encoding='utf-8', newline='')):\n"
                               "    print('|'.join(row))\n",
                               QString::fromStdString((out / "CalHist_01234.csv").string())});
  ASSERT_TRUE(p.waitForFinished(60000));
  QStringList rows = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  // If Python is missing or fails there are no rows, and takeFirst must not be called on an empty
  // list.
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_EQ(rows.takeFirst(), "S/N|Preamp|Type|Offset|Dev.|Date|Spectra");
  // The heading has been taken off, and sorting the rest leaves the order of the rows out of this
  // test. Six bars in each row mean seven columns, the last one an empty spectrum.
  rows.sort();
  EXPECT_EQ(rows.join('\n').toStdString(),
            "00042|KLPVyx1|Calibration|-27,00 dB|0.00|Wed 07 Feb 2024 10:11:12|\n"
            "01234|\"Q\" KLP|Calibration|-26.00 dB|0.00|Mon 05 Feb 2024 10:11:12|");
}

// ---------------------------------------------------------------- printing

std::string PdfText(const fs::path& pdf) {
  // The text lands next to the PDF, and the caller removes both. If the conversion fails, the
  // result is an empty string and the searches in it fail.
  const fs::path txt = pdf.string() + ".txt";
  std::system(("pdftotext -layout '" + pdf.string() + "' '" + txt.string() + "'").c_str());
  return ReadAll(txt.string());
}

TEST_F(HistoryFixture, PrintsHeaderRowsAndPageFootersOnTheComputedPageCount) {
  std::string log;
  for (int i = 0; i < 60; ++i)
    log += "0" + std::to_string(1000 + i) + ",KLPQ47,--- dB,-26.00 dB,Mon 05 Feb 2024 10:11:12\r\n";
  WriteLog(GetCalHistoryLogPath(true), log);
  const fs::path pdf = fs::temp_directory_path() / ("calhist-print-" + std::to_string(::getpid()) + ".pdf");
  CCalibrationHistoryDlg dlg;
  dlg.OnInitDialog();
  ASSERT_EQ(dlg.m_list->topLevelItemCount(), 60);
  // The answer has to be waiting before OnPrint asks for a printer; it sends the output to this
  // file.
  dialogs.AnswerPrint(QString::fromStdString(pdf.string()));
  dlg.OnPrint();
  EXPECT_EQ(dialogs.MessageTexts(), QStringList({"The results have been printed."}));
  // Both heights are read after printing, so the expected page count follows the real page and
  // font instead of a fixed number.
  const int lines = dlg.m_pageHeight / dlg.m_lineHeight;
  // Thirteen lines of each page go to header and footer. The division below rounds up: with 50
  // rows to a page, (60 + 49) / 50 = 2 pages.
  const int perPage = lines - 13;
  const int pages = (60 + perPage - 1) / perPage;
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Calibration History"), std::string::npos);
  EXPECT_NE(text.find("Serial Number"), std::string::npos);
  EXPECT_NE(text.find("01059"), std::string::npos);
  EXPECT_NE(text.find("Page " + std::to_string(pages) + " of " + std::to_string(pages)), std::string::npos) << text;
  // pdftotext ends each page with a form feed, so counting them counts the pages really printed,
  // independently of the footer's own numbers.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), pages);
  fs::remove(pdf);
  fs::remove(pdf.string() + ".txt");

  // An empty list prints no page and still says it was printed.
  WriteLog(GetCalHistoryLogPath(true), "");
  CCalibrationHistoryDlg empty;
  empty.OnInitDialog();
  dialogs.Clear();
  dialogs.AnswerPrint(QString::fromStdString(pdf.string()));
  empty.OnPrint();
  EXPECT_EQ(dialogs.MessageTexts(), QStringList({"The results have been printed."}));
  // Removing a file that isn't there is no error, so this holds whether or not the empty print
  // left a PDF.
  fs::remove(pdf);
}

TEST_F(HistoryFixture, APageTooSmallForHeaderAndFooterPrintsNothingAndSaysSo) {
  // The printer is shared by the whole program, so its layout is saved here and put back right
  // after printing, before any check.
  QPrinter& printer = platform::PrintDriver::SharedPrinter();
  const QPageLayout saved = printer.pageLayout();
  printer.setPageLayout(QPageLayout(QPageSize(QSizeF(40, 25), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
  const fs::path pdf = fs::temp_directory_path() / ("calhist-small-" + std::to_string(::getpid()) + ".pdf");
  CCalibrationHistoryDlg dlg;
  dlg.OnInitDialog();
  dialogs.AnswerPrint(QString::fromStdString(pdf.string()));
  dlg.OnPrint();
  printer.setPageLayout(saved);
  // Confirms that the page really was too small: at 13 lines or fewer, nothing is left for a row
  // once header and footer have their share.
  EXPECT_LE(dlg.m_pageHeight / dlg.m_lineHeight, 13);
  EXPECT_EQ(dialogs.MessageTexts(), QStringList({"There was an error printing the results."}));
  fs::remove(pdf);
}

// ---------------------------------------------------------------- from the Calibrate page

TEST(CalibrateHistoryButton, OpensOnTheConnectedSerialNumber) {
  commtest::Instrument inst(commtest::Link::kNetwork);
  sim::CalibrationSim::Install(inst.model);
  ASSERT_TRUE(inst.Connect());
  HRESULT hr = 0;
  inst.facade->AfterConnect(&hr);
  // A plain pointer to an object that inst owns. It must be reset before inst goes out of scope,
  // or later tests would find a dangling manager.
  g_pCommMngr = inst.facade.get();
  HistoryFixture::WriteLog(GetCalHistoryLogPath(true),
                           "4700123,KLPQ47,--- dB,-26.02 dB,Tue 14 Nov 2023 22:13:20\r\n"
                           "00042,KLPQ47,--- dB,-26.02 dB,Tue 14 Nov 2023 22:13:20\r\n");
  CIMCalibratePage page;
  page.OnSetActive();
  ASSERT_TRUE(page.m_btnHistory->isEnabled());
  int mode = 0;
  QString serial;
  QStringList rows;
  // OnCalibrationHistory does not return while its modal dialog is open. The timer fires inside
  // that dialog's event loop, copies out what the checks need and closes it; the captured locals
  // are still alive because the call is waiting.
  QTimer::singleShot(0, [&] {
    auto* dlg = dynamic_cast<CCalibrationHistoryDlg*>(QApplication::activeModalWidget());
    // If some other window is the modal one, mode stays 0 and the checks below fail instead of
    // following a null pointer.
    if (!dlg) return;
    mode = dlg->m_displayMode;
    serial = dlg->m_comboSerial->currentText();
    rows = HistoryFixture::Column(dlg->m_list, 0);
    dlg->accept();
  });
  page.OnCalibrationHistory();
  // The page opens the window in the mode for one serial number, so the 00042 line of the same log
  // is filtered out.
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(serial, "4700123");
  EXPECT_EQ(rows, QStringList({"4700123"}));
  g_pCommMngr = nullptr;
  g_strInstrumentModel.clear();
}

}  // namespace
