// The Instrument Manager's pages as a user connected to instrument-sim reads them, each value
// against what the simulator holds (tools/sim: hand_setup.cpp, instrument_model.cpp), worked out
// here from the simulator's own figures:
// - the Status page, every row, for each preamplifier and both models, with the instrument's
//   clock apart from the computer's, in UTC with the C locale and in Berlin with a German user's;
// - a reading the instrument does not answer: its row says so, never a made-up zero;
// - Manual Control's run state and the instrument's file list (names and kinds);
// - the Calibrate page's readings, and a calibration against the level the instrument hears;
// - a file's date on the Download page and the start its downloaded record shows (report, CSV).
#include <csignal>
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeWidget>
#include <QRegularExpression>

#include "harness/program_fixture.h"
#include "harness/read_back.h"
#include "instmgr/calibration/calibrate_page.h"
#include "instmgr/calibration/calibration_dlgs.h"
#include "instmgr/manual/manual_control_page.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "instmgr/status/status_page.h"

namespace acceptance {
namespace {

// What every instrument-sim reports (its README, "Always there", and --preamp).
constexpr double kPagesSimBattery = 3.9, kPagesSimUsb = 5.0;
constexpr int kPagesSimFreeKb = 48000, kPagesSimTotalKb = 65536, kPagesSimFiles = 3;
// The sensor block of the preamplifiers that have one (--preamp 4 and 11).
constexpr double kPagesSimHumidity = 45.5, kPagesSimTemperature = 21.0, kPagesSimDewPoint = 8.5;
constexpr int kPagesSimSensorSerial = 1234;
constexpr int kPagesSimSensorFirmware[3] = {1, 2, 3};  // version word 0x01020300

// One connected instrument as the simulator is started for it.
struct PagesInstrument {
  const char* model;  // --model
  int preamp;         // --preamp
  int clockOffset;    // --clock-offset, seconds
};

// The preamplifier's name by its code, in the family's own table.
QString PagesPreampName(const QString& model, int code) {
  if (code == 0) return "Direct";
  if (model == "Vyx") return code == 1 ? "KLPVyx1" : "";
  return code == 1 ? "KLPQ47" : code == 4 ? "918C40" : code == 11 ? "KLP5503" : "";
}

// The Status page's rows split at the Preamplifier row: the instrument's own (by label) and the
// preamplifier's indented rows after it (by label, in order).
struct PagesStatusRows {
  QList<std::pair<QString, QString>> all;
  QMap<QString, QString> main, preamp;
  QStringList preampLabels;
  explicit PagesStatusRows(const QList<std::pair<QString, QString>>& rows) : all(rows) {
    bool after = false;
    for (const auto& [label, value] : rows) {
      if (after) {
        preamp[label] = value;
        preampLabels << label;
      } else {
        main[label] = value;
      }
      if (label == "Preamplifier") after = true;
    }
  }
};

// "13 May 2026 14:05:09" as the page writes it (English month names whatever the locale).
QDateTime PagesClockText(const QString& text) {
  return QLocale::c().toDateTime(text, "d MMMM yyyy HH:mm:ss");
}

class InstrumentPagesValues : public ZoneLocaleExportFixture {
 protected:
  // A number as this user reads it.
  QString Dec(double v, int decimals) const { return N(v, decimals); }
};

// Every row of the Status page for each preamplifier, a Vyx, and the instrument's clock ahead
// of or behind the computer's: the values the simulator holds, in this user's digits, and the
// instrument's time the computer's time moved by the instrument's offset.
TEST_P(InstrumentPagesValues, StatusRowsAreWhatTheInstrumentHolds) {
  StartProgram();
  // The offer to set a clock that is apart from the computer's is declined: the rows show
  // the instrument's own time.
  answer.Always("different from computer time", "No");
  const PagesInstrument instruments[] = {
      {"Q47", 0, 0}, {"Q47", 1, 5400}, {"Q47", 4, -7200}, {"Q47", 11, 0}, {"Vyx", 1, 600},
  };
  for (const PagesInstrument& in : instruments) {
    const QString where = QString("%1 with preamplifier %2, clock %3 s").arg(in.model).arg(in.preamp).arg(in.clockOffset);
    SCOPED_TRACE(where.toStdString());
    sim.Stop();
    StartSerialSimulator({"--model", in.model, "--preamp", QString::number(in.preamp), "--clock-offset",
                          QString::number(in.clockOffset)});
    std::optional<PagesStatusRows> shown;
    ConnectRs232([&](CIMPropertySheet* sheet) { shown.emplace(StatusRows(sheet)); });
    Disconnect();
    ASSERT_TRUE(shown.has_value());
    const QMap<QString, QString>& v = shown->main;
    const bool vyx = QString(in.model) == "Vyx";

    EXPECT_EQ(v["Model"], vyx ? QString("Tidewell Vyx®") : QString("Model Q47"));
    EXPECT_EQ(v["Serial Number"], "Q4700123");
    EXPECT_EQ(v["Firmware Version"], "2.299");
    EXPECT_EQ(v["Battery Power"], Dec(kPagesSimBattery, 1) + " V");
    EXPECT_EQ(v["USB Power"], Dec(kPagesSimUsb, 1) + " V");
    // A Vyx has no external supply row; the Q47's, at 0 V, reads 0.0.
    EXPECT_EQ(v.contains("External Power"), !vyx);
    if (!vyx) {
      EXPECT_EQ(v["External Power"], Dec(0.0, 1) + " V");
    }
    EXPECT_EQ(v["Free Memory"], QString("[%1%] %2 kB")
                                    .arg(int64_t(kPagesSimFreeKb) * 100 / kPagesSimTotalKb, 3)
                                    .arg(kPagesSimFreeKb));
    EXPECT_EQ(v["Total Memory"], QString("%1 kB").arg(kPagesSimTotalKb));
    EXPECT_EQ(v["Records"], QString("%1 Files").arg(kPagesSimFiles));

    // The instrument's clock: the computer's time moved by the offset (a row read a moment
    // after the other, so a second either way); within a second both rows read alike.
    const QDateTime instrument = PagesClockText(v["Instrument Time"]), computer = PagesClockText(v["Computer Time"]);
    ASSERT_TRUE(instrument.isValid() && computer.isValid())
        << v["Instrument Time"].toStdString() << " / " << v["Computer Time"].toStdString();
    EXPECT_NEAR(double(computer.secsTo(instrument)), double(in.clockOffset), 2.0)
        << v["Instrument Time"].toStdString() << " / " << v["Computer Time"].toStdString();
    if (in.clockOffset == 0) {
      EXPECT_EQ(v["Instrument Time"], v["Computer Time"]);
    }
    // The computer's row is the computer's local time now.
    EXPECT_LE(std::llabs(computer.secsTo(QDateTime::currentDateTime())), 120) << v["Computer Time"].toStdString();

    EXPECT_EQ(v["Preamplifier"], PagesPreampName(in.model, in.preamp));
    if (in.preamp == 4 || in.preamp == 11) {
      const bool k5503 = in.preamp == 11;
      QStringList labels{"Serial Number"};
      if (k5503) labels << "F/W Version";
      labels << "Temperature" << "Relative Humidity" << "Dew Point";
      if (k5503) labels << "Heater";
      EXPECT_EQ(shown->preampLabels, labels);
      const QMap<QString, QString>& p = shown->preamp;
      EXPECT_EQ(p["Serial Number"], QString("%1").arg(kPagesSimSensorSerial, 6, 10, QChar('0')));
      if (k5503) {
        EXPECT_EQ(p["F/W Version"], QString("%1.%2%3")
                                        .arg(kPagesSimSensorFirmware[0])
                                        .arg(kPagesSimSensorFirmware[1])
                                        .arg(kPagesSimSensorFirmware[2]));
        // The heater on automatic (the preferences an instrument keeps), not heating now.
        EXPECT_EQ(p["Heater"], "Auto:Off");
      }
      EXPECT_EQ(p["Temperature"], Dec(kPagesSimTemperature, 1) + " °C");
      EXPECT_EQ(p["Relative Humidity"], Dec(kPagesSimHumidity, 1) + " %");
      EXPECT_EQ(p["Dew Point"], Dec(kPagesSimDewPoint, 1) + " °C");
    } else {
      EXPECT_TRUE(shown->preampLabels.isEmpty()) << shown->preampLabels.join(", ").toStdString();
    }
  }
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
}

// Calibrate over the network link: the page shows the sensitivity the instrument keeps (its
// factor of 20 Pa/V), the calibration reads the level the instrument hears and works the new
// sensitivity out from the calibrator's 114 dB, and the page and the next connection show the
// one accepted.
TEST_P(InstrumentPagesValues, CalibrationReadsTheLevelTheInstrumentHearsAndStoresWhatItWorkedOut) {
  constexpr double kHeard = 112.75, kCalibrator = 114.0, kFactor = 20.0;  // --cal-level, "Cal A 1234", 'CA01'
  const double before = -20.0 * std::log10(kFactor);
  const double after = -20.0 * std::log10(kFactor * std::pow(10.0, (kCalibrator - kHeard) / 20.0));
  StartNetworkSimulator({"--cal-level", QString::number(kHeard)});
  StartProgram();
  answer.Always("different from computer time", "No");
  answer.Answer("microphone in the calibrator", "OK");
  QString shownBefore, shownAfter, shownAgain, current, deviation, calculated, level, currentSensitivity;
  bool accepted = false;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    auto* page = dynamic_cast<CIMCalibratePage*>(ShowPage(sheet, "Calibrate"));
    ASSERT_NE(page, nullptr);
    shownBefore = page->m_editSensitivity->text();
    answer.When("Accept Calibration ?", [&](QWidget* window) {
      auto* dialog = dynamic_cast<CCalibrationStatusDlg*>(window);
      ASSERT_NE(dialog, nullptr) << window->windowTitle().toStdString();
      current = dialog->m_editCurrentLevel->text();
      deviation = dialog->m_editDeviation->text();
      calculated = dialog->m_editCalculated->text();
      level = dialog->m_editCalibratorLevel->text();
      currentSensitivity = dialog->m_editCurrentSensitivity->text();
      accepted = true;
      ClickButton(window, "Yes");
    });
    ASSERT_TRUE(ClickButton(page, "Calibrate"));
    ASSERT_TRUE(WaitFor([&] { return accepted && QApplication::activeModalWidget() == sheet; }, 60000))
        << answer.Seen().join('\n').toStdString();
    shownAfter = page->m_editSensitivity->text();
  });
  Disconnect();
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    auto* page = dynamic_cast<CIMCalibratePage*>(ShowPage(sheet, "Calibrate"));
    ASSERT_NE(page, nullptr);
    shownAgain = page->m_editSensitivity->text();
  });
  Disconnect();
  EXPECT_EQ(shownBefore, N(before, 2));
  EXPECT_EQ(level, N(kCalibrator, 2));
  EXPECT_EQ(currentSensitivity, N(before, 2));
  EXPECT_EQ(current, N(kHeard, 2));
  EXPECT_EQ(deviation, N(kCalibrator - kHeard, 2));
  EXPECT_EQ(calculated, N(after, 2));
  EXPECT_EQ(shownAfter, N(after, 2));
  EXPECT_EQ(shownAgain, N(after, 2));
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
}

// One measurement, one clock time: the date the Download page lists for the sound-level file
// is the instrument's clock (set an hour and a half ahead of the computer's) three hours before
// the connect, and the record downloaded from it starts at that same time in the report and in
// the CSV file, in this zone and locale.
TEST_P(InstrumentPagesValues, AFilesListedDateIsTheStartItsRecordShows) {
  constexpr int kOffset = 5400;  // --clock-offset
  StartNetworkSimulator({"--clock-offset", QString::number(kOffset)});
  StartProgram();
  answer.Always("different from computer time", "No");
  QString listed;
  int64_t instrumentNow = 0;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* page = ShowPage(sheet, "Download");
    ASSERT_NE(page, nullptr);
    auto* list = page->findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->columnCount(), 2);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(0) == "SLM0001.B00") listed = list->topLevelItem(i)->text(2);
    // The instrument's local time now, as its clock counts it (the computer's local time moved
    // by the offset), in seconds since 1970 read as UTC.
    const QDateTime local = QDateTime::currentDateTime();
    instrumentNow = local.toSecsSinceEpoch() + local.offsetFromUtc() + kOffset;
    DownloadEveryFile(sheet);
  });
  // Stored an hour apart, the last an hour before the connect: the first three hours before,
  // its calendar fields as the instrument's clock has them (month names in the user's language).
  int64_t start = -1;
  for (int64_t t = instrumentNow - 3 * 3600 - 120; t <= instrumentNow - 3 * 3600 + 120 && start < 0; ++t)
    if (listed == Calendar(t, "%d %b %Y %H:%M:%S")) start = t;
  ASSERT_GE(start, 0) << listed.toStdString() << " is not " << Calendar(instrumentNow - 3 * 3600, "%d %b %Y %H:%M:%S").toStdString();

  QMdiSubWindow* record = nullptr;
  for (QMdiSubWindow* w : Windows())
    if (ReportText(w).contains("Street level")) record = w;
  ASSERT_NE(record, nullptr);
  record->mdiArea()->setActiveSubWindow(record);
  Settle(200);
  const QStringList report = Row(ReportText(record), Kind::kReport, Comma(), "Start Time");
  EXPECT_TRUE(report.size() > 1 && report[1].endsWith(", " + Calendar(start, "%d %B %Y %H:%M:%S")))
      << report.join('|').toStdString();
  // The export offers year-first dates, which the user takes.
  answer.Always("Do you wish to convert to the yyyy/mm/dd format?", "Yes");
  const QString csv = ExportText("street.csv", {"Comma Delimited File (csv)", "", ""});
  EXPECT_EQ(Row(csv, Kind::kCsv, Comma(), "Start").mid(1, 2),
            QStringList({Calendar(start, "%Y/%m/%d"), Calendar(start, "%H:%M:%S")}));
  Disconnect();
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, InstrumentPagesValues,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

class InstrumentPagesFailures : public ProgramFixture {
 protected:
  // Connects over the serial line to a simulator started with `args` (a fault that
  // --fault-on-signal holds back), reads the Status page, arms the fault, refreshes the page and
  // reads it again; on the serial line the failed read then counts as a lost link, which the
  // program says. The rows as the page showed them before and after.
  void StatusRowsAroundTheFault(const QStringList& args, std::optional<PagesStatusRows>& before,
                                std::optional<PagesStatusRows>& shown) {
    sim.Stop();
    StartSerialSimulator(args);
    answer.Answer("Connection to instrument has been lost.", "OK");
    ConnectRs232([&](CIMPropertySheet* sheet) {
      before.emplace(StatusRows(sheet));
      auto* page = dynamic_cast<CIMStatusPage*>(sheet->GetPage(0));
      ASSERT_NE(page, nullptr);
      ::kill(pid_t(sim.Pid()), SIGRTMIN);
      Settle(300);  // the simulator arms the fault on its next turn (every 100 ms)
      ASSERT_TRUE(ClickButton(page, "Refresh"));
      ASSERT_TRUE(WaitFor([&] { return page->RefreshButton()->isEnabled(); }, 60000));
      shown.emplace(StatusRows(sheet));
    });
    ASSERT_TRUE(WaitFor([&] { return !answer.Pending().contains("Connection to instrument has been lost."); }, 60000))
        << answer.Seen().join('\n').toStdString();
    ASSERT_TRUE(before.has_value() && shown.has_value());
  }
};

// A reading the instrument stops answering while the Status page shows it (no answer at all,
// every time it is asked for that one value): after Refresh the row of that value says it
// could not be read, and the rows that go with it show no reading, neither the earlier one nor
// a zero nobody measured. On the serial line a silent instrument is a lost link: the fill ends
// there and the program says so.
TEST_F(InstrumentPagesFailures, AnUnansweredReadingShowsItsFailureTextNotAValue) {
  StartProgram();
  answer.Always("different from computer time", "No");
  struct Case {
    const char* request;  // --fault-on
    QMap<QString, QString> expected;
    QStringList noReading;  // rows that must show no reading at all
  };
  const Case cases[] = {
      {"128.2", {{"Battery Power", "Could not read Battery"}}, {"USB Power", "External Power"}},
      {"156", {{"Free Memory", "Failed memory read"}, {"Total Memory", "Failed memory read"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    std::optional<PagesStatusRows> before, shown;
    StatusRowsAroundTheFault({"--fault", "stall", "--fault-on", c.request, "--fault-on-signal", "--fault-count", "-1"},
                             before, shown);
    if (HasFatalFailure()) return;
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
      EXPECT_EQ(shown->main.value(it.key()), it.value()) << it.key().toStdString();
      EXPECT_NE(before->main.value(it.key()), it.value()) << it.key().toStdString();
    }
    for (const QString& label : c.noReading)
      EXPECT_FALSE(QRegularExpression(R"(\d)").match(shown->main.value(label)).hasMatch())
          << label.toStdString() << ": " << shown->main.value(label).toStdString();
  }
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
}

// The preamplifier's sensor block the instrument has nothing to say to ("OO"): the rows the
// Status page fills from it show no reading (the sensors' own "---"), neither 0.0 % and
// 0.0 degrees nor a serial 000000 and firmware 0.00 nobody read, and the KLP5503's error row
// says why. On the serial line a request that fails is a lost link: the program then says so.
TEST_F(InstrumentPagesFailures, AnUnansweredSensorBlockShowsNoReading) {
  StartProgram();
  answer.Always("different from computer time", "No");
  std::optional<PagesStatusRows> before, shown;
  StatusRowsAroundTheFault(
      {"--preamp", "11", "--fault", "nodata", "--fault-on", "128.105", "--fault-on-signal", "--fault-count", "-1"}, before,
      shown);
  if (HasFatalFailure()) return;
  // Read while the instrument answered: the sensors' values.
  EXPECT_TRUE(QRegularExpression("^45[.,]5 %$").match(before->preamp.value("Relative Humidity")).hasMatch())
      << before->preamp.value("Relative Humidity").toStdString();
  EXPECT_EQ(shown->main.value("Preamplifier"), "KLP5503");
  const QMap<QString, QString>& p = shown->preamp;
  EXPECT_EQ(p.value("Serial Number"), "---");
  EXPECT_EQ(p.value("F/W Version"), "---");
  EXPECT_EQ(p.value("Temperature"), "--- °C");
  EXPECT_EQ(p.value("Relative Humidity"), "--- %");
  EXPECT_EQ(p.value("Dew Point"), "--- °C");
  EXPECT_EQ(p.value("<Comm Errror>"), "Communications Error") << shown->preampLabels.join(", ").toStdString();
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
}

// The microphone factor the instrument does not answer: the page shows no sensitivity, and a
// calibration that has no present sensitivity to move by the deviation writes none; it says it
// failed instead of working one out from 0 dB.
TEST_F(InstrumentPagesFailures, AnUnansweredSensitivityIsNoZeroAndNoCalibrationIsWorkedOutFromIt) {
  StartNetworkSimulator({"--fault", "nodata", "--fault-on", "CA01", "--fault-count", "-1"});
  StartProgram();
  answer.Always("different from computer time", "No");
  answer.Answer("microphone in the calibrator", "OK");
  QString shown, currentSensitivity, calculated;
  bool failed = false;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    auto* page = dynamic_cast<CIMCalibratePage*>(ShowPage(sheet, "Calibrate"));
    ASSERT_NE(page, nullptr);
    shown = page->m_editSensitivity->text();
    answer.When("The calibration failed", [&](QWidget* window) {
      auto* dialog = dynamic_cast<CCalibrationStatusDlg*>(window);
      ASSERT_NE(dialog, nullptr) << window->windowTitle().toStdString();
      currentSensitivity = dialog->m_editCurrentSensitivity->text();
      calculated = dialog->m_editCalculated->text();
      EXPECT_FALSE(dialog->m_btnYes->isVisible());
      failed = true;
      ClickButton(window, "OK");
    });
    ASSERT_TRUE(ClickButton(page, "Calibrate"));
    ASSERT_TRUE(WaitFor([&] { return failed && QApplication::activeModalWidget() == sheet; }, 60000))
        << answer.Seen().join('\n').toStdString();
    EXPECT_EQ(page->m_editSensitivity->text(), "");
  });
  Disconnect();
  EXPECT_EQ(shown, "");
  EXPECT_EQ(currentSensitivity, "");
  EXPECT_EQ(calculated, "");
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
}

// Manual Control shows the run state the instrument reports; once the instrument stops
// answering the status read the page says "N/A", not the state it read before as if it were
// now, and offers no Store File (on the serial line the link is then found lost). The instrument's file list names
// its stored files, those of the running mode until "Show All".
TEST_F(InstrumentPagesFailures, ManualControlShowsTheRunStateTheInstrumentReportsAndNoneWhenItDoesNot) {
  // Status words (request 130) go unanswered from SIGRTMIN on.
  StartSerialSimulator({"--fault", "stall", "--fault-on", "130", "--fault-on-signal", "--fault-count", "-1"});
  StartProgram();
  answer.Always("different from computer time", "No");
  answer.Answer("Connection to instrument has been lost.", "OK");
  // The simulator's stored files (names with their kind endings), as an instrument of firmware
  // 2.0 or later names them.
  const QStringList stored{"SLM0001.B00.s", "RT60001.R00.r", "FFT0001.F00.f"};
  QStringList all;
  for (const QString& name : stored) all << name.left(name.size() - 2);
  QStringList listed, listedAll;
  QString before, after;
  bool storeBefore = false, storeAfter = true;
  ConnectRs232([&](CIMPropertySheet* sheet) {
    auto* page = dynamic_cast<CIMManualControlPage*>(ShowPage(sheet, "Manual Control"));
    ASSERT_NE(page, nullptr);
    answer.When("Q47 Files", [&](QWidget* window) {
      auto* list = window->findChild<QListWidget*>();
      ASSERT_NE(list, nullptr);
      for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
      auto* showAll = Find<QCheckBox>(window, "Show All");
      ASSERT_NE(showAll, nullptr);
      Click(showAll);
      WaitFor([&] { return list->count() == int(stored.size()); }, 10000);
      for (int i = 0; i < list->count(); ++i) listedAll << list->item(i)->text();
      ClickButton(window, "Close");
    });
    ASSERT_TRUE(ClickButton(page, "Browse Files"));
    ASSERT_TRUE(WaitFor([&] { return !listedAll.isEmpty() && QApplication::activeModalWidget() == sheet; }, 30000))
        << answer.Seen().join('\n').toStdString();
    ASSERT_TRUE(ClickButton(page, "Refresh"));
    before = page->m_runStatus->text();
    storeBefore = FindButton(page, "Store File")->isEnabled();
    ::kill(pid_t(sim.Pid()), SIGRTMIN);
    Settle(300);  // the simulator arms the fault on its next turn (every 100 ms)
    ASSERT_TRUE(ClickButton(page, "Refresh"));
    ASSERT_TRUE(WaitFor([&] { return page->m_runStatus->text() != before; }, 60000)) << before.toStdString();
    after = page->m_runStatus->text();
    storeAfter = FindButton(page, "Store File")->isEnabled();
  });
  // A serial instrument that stops answering is a lost link, and the program says so.
  ASSERT_TRUE(WaitFor([&] { return !answer.Pending().contains("Connection to instrument has been lost."); }, 60000))
      << answer.Seen().join('\n').toStdString();
  EXPECT_EQ(listed, QStringList{all.front()});
  EXPECT_EQ(listedAll, all);
  EXPECT_EQ(before.trimmed(), "STOPPED");
  EXPECT_TRUE(storeBefore);
  EXPECT_EQ(after.trimmed(), "N/A");
  EXPECT_FALSE(storeAfter);
}

}  // namespace
}  // namespace acceptance
