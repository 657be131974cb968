// One calibration, one time and one level in every view: a calibration made through the
// Calibrate page against instrument-sim (a Q47, whose own history the program merges into its
// log, and a Vyx, for which the program appends the line itself), read back in the log's bytes,
// in the Calibration History window the page opens, and in both files its export writes. The
// log's date is the instrument's clock as it stood at the calibration, never the computer's,
// with the Q47's clock in the hour that comes twice when Berlin's clocks go back; the levels
// are worked out here from the simulator's figures (its 20 Pa/V microphone, the 114 dB
// calibrator, the level it hears).
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTimeZone>
#include <QTreeWidget>

#include "harness/program_fixture.h"
#include "harness/read_back.h"
#include "instmgr/calhistory/cal_history_dlg.h"
#include "instmgr/calhistory/cal_history_export_dlg.h"
#include "instmgr/calibration/calibrate_page.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/registry.h"
#include "records/support/folders_cal.h"

namespace acceptance {
namespace {

constexpr double kCalViewsHeard = 112.75, kCalViewsCalibrator = 114.0, kCalViewsFactor = 20.0;
const char* const kCalViewsSerial = "SN01234";  // the number after its letters: 1234

// One instrument the road calibrates.
struct CalViewsInstrument {
  const char* model;
  const char* preamp;     // its preamplifier (code 1) by the family's own table
  int64_t clockAt;        // the instrument's wall clock at the connect, as seconds counted as UTC; 0: now
  int64_t clockOffset;    // or, with clockAt 0, this far from the computer's clock
};

// Sun 25 Oct 2026 02:30:00: the hour Berlin's clocks go through twice.
constexpr int64_t kCalViewsRepeatedHour = 1792895400;

// The computer's local wall clock now, counted as if it were UTC (the instrument's frame).
int64_t CalViewsLocalWallNow() {
  const QDateTime now = QDateTime::currentDateTime();
  return now.toSecsSinceEpoch() + now.offsetFromUtc();
}

// "Sun 25 Oct 2026 02:31:07" (English names whatever the locale) as seconds counted as UTC.
int64_t CalViewsLogDate(const QString& text) {
  const QDateTime t = QLocale::c().toDateTime(text, "ddd dd MMM yyyy HH:mm:ss");
  if (!t.isValid()) return -1;
  return QDateTime(t.date(), t.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

QString CalViewsFileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<no file %1>").arg(path);
}

// A field laid in the text export's fixed columns: left-aligned in 25 characters.
QString CalViewsColumn(const QString& s) { return s.leftJustified(25, ' ', true); }

class CalibrationViews : public ZoneLocaleExportFixture {};

TEST_P(CalibrationViews, ACalibrationReadsAlikeInTheLogTheWindowAndBothExports) {
  StartProgram();
  answer.Always("different from computer time", "No");
  const QString out = xdg.Path("calexports");
  ASSERT_TRUE(QDir().mkpath(out));
  platform::Profile::WriteString("Settings", "ExportCalHistoryOutFolder", (out + "/").toStdU16String());
  // The user's list separator joins the log's fields and the comma-delimited export's.
  const QString sep = Comma() ? ";" : ",";
  // The sensitivity the calibration works out: the factor moved by the calibrator's level less
  // the heard one, shown as -20 log10 of it.
  const double sensitivity =
      -20.0 * std::log10(kCalViewsFactor * std::pow(10.0, (kCalViewsCalibrator - kCalViewsHeard) / 20.0));
  const QString level = N(sensitivity, 2) + " dB";
  const QString zero = N(0.0, 2);

  const CalViewsInstrument instruments[] = {
      {"Q47", "KLPQ47", kCalViewsRepeatedHour, 0},
      {"Vyx", "KLPVyx1", 0, 5400},
  };
  for (const CalViewsInstrument& in : instruments) {
    SCOPED_TRACE(in.model);
    const bool q47 = QString(in.model) == "Q47";
    const int64_t wallNow = CalViewsLocalWallNow();
    const int64_t offset = in.clockAt ? in.clockAt - wallNow : in.clockOffset;
    const int64_t clockFrom = wallNow + offset;
    netSim.Stop();
    // Over the network link, where the page offers Calibrate.
    StartNetworkSimulator({"--model", in.model, "--preamp", "1", "--serial", kCalViewsSerial, "--cal-level",
                          QString::number(kCalViewsHeard), "--clock-offset", QString::number(offset)});
    answer.Answer("microphone in the calibrator", "OK");
    QStringList row;
    QString csv, txt;
    bool accepted = false, shown = false;
    ConnectNetwork([&](CIMPropertySheet* sheet) {
      auto* page = dynamic_cast<CIMCalibratePage*>(ShowPage(sheet, "Calibrate"));
      ASSERT_NE(page, nullptr);
      answer.When("Accept Calibration ?", [&](QWidget* window) {
        accepted = true;
        ClickButton(window, "Yes");
      });
      ASSERT_TRUE(ClickButton(page, "Calibrate"));
      ASSERT_TRUE(WaitFor([&] { return accepted && QApplication::activeModalWidget() == sheet; }, 60000))
          << answer.Seen().join('\n').toStdString();
      answer.When("Calibration History", [&](QWidget* window) {
        auto* dlg = dynamic_cast<CCalibrationHistoryDlg*>(window);
        ASSERT_NE(dlg, nullptr) << window->windowTitle().toStdString();
        shown = true;
        ASSERT_EQ(dlg->m_list->topLevelItemCount(), 1);
        for (int i = 0; i < dlg->m_list->columnCount(); ++i) row << dlg->m_list->topLevelItem(0)->text(i);
        // Both formats the export offers, each under its own name, the viewer not started.
        for (const bool text : {false, true}) {
          const QString name = text ? "calhist-text" : "calhist-csv";
          answer.When("Export Calibration History", [&, text, name](QWidget* exportWindow) {
            auto* e = dynamic_cast<CCalibrationHistoryExportDlg*>(exportWindow);
            ASSERT_NE(e, nullptr);
            (text ? e->m_radioText : e->m_radioCsv)->click();
            if (e->m_checkLaunch->isChecked()) e->m_checkLaunch->click();
            e->m_editFile->setText(name);
            ClickButton(exportWindow, "OK");
          });
          ASSERT_TRUE(ClickButton(window, "Export"));
          ASSERT_TRUE(WaitFor([&] { return QApplication::activeModalWidget() == window; }, 15000));
          (text ? txt : csv) = CalViewsFileBytes(out + "/" + name + (text ? ".txt" : ".csv"));
        }
        ClickButton(window, "OK");
      });
      ASSERT_TRUE(ClickButton(page, "Calibration History"));
      ASSERT_TRUE(WaitFor([&] { return shown && QApplication::activeModalWidget() == sheet; }, 30000))
          << answer.Seen().join('\n').toStdString();
    });
    Disconnect();
    const QString log = CalViewsFileBytes(QString::fromStdU16String(GetCalHistoryLogPath(q47)));
    SCOPED_TRACE(log.toStdString());

    // The log: one line, laid out as its writer lays it, dated by the instrument's clock as it
    // stood at the calibration (between the connect and now, never the computer's).
    ASSERT_TRUE(log.endsWith("\r\n"));
    const QStringList lines = log.chopped(2).split("\r\n");
    ASSERT_EQ(lines.size(), 1);
    const QStringList f = lines[0].split(sep);
    ASSERT_GE(f.size(), 5);
    const QString date = f[4];
    const int64_t at = CalViewsLogDate(date);
    EXPECT_GE(at, clockFrom - 2) << date.toStdString();
    EXPECT_LE(at, CalViewsLocalWallNow() + offset + 2) << date.toStdString();
    if (q47) {
      // Merged from the instrument's history: no reference, the sensitivity its factor gives,
      // and an empty spectrum part.
      EXPECT_EQ(lines[0], QStringList({"01234", in.preamp, "--- dB", level, date, "BIN", "0"}).join(sep));
      // Within the hour that comes twice.
      EXPECT_EQ(at / 3600, kCalViewsRepeatedHour / 3600) << date.toStdString();
    } else {
      EXPECT_EQ(lines[0], QStringList({"01234", in.preamp, N(kCalViewsCalibrator, 2) + " dB", level, date}).join(sep));
    }

    // The window: the same serial, name, level and date; the first calibration deviates 0.
    EXPECT_EQ(row, QStringList({"01234", in.preamp, "Calibration", level, zero + " dB", date}));
    // The exports: the same texts, the comma-delimited one by the user's separator.
    EXPECT_EQ(csv, QStringList({"S/N", "Preamp", "Type", "Offset", "Dev.", "Date", "Spectra"}).join(sep) + "\r\n" +
                       QStringList({"01234", in.preamp, "Calibration", level, zero, date, ""}).join(sep) + "\r\n");
    QString want;
    for (const char* h : {"S/N", "Preamp", "Type", "Offset", "Dev.", "Date", "Spectra"}) want += CalViewsColumn(h);
    want += "\r\n";
    for (const QString& v : {QString("01234"), QString(in.preamp), QString("Calibration"), level, zero, date})
      want += CalViewsColumn(v);
    EXPECT_EQ(txt, want + "\r\n");
  }
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, CalibrationViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
