// The instrument clock rules, the clock dialog and the keypad-lock dialog; the clock is set on
// the simulator through the real server.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QTimeEdit>

#include <clocale>
#include <string>

#include "controls/validated_edit.h"
#include "instmgr/status/instrument_clock.h"
#include "instmgr/manual/set_lock_dlg.h"
#include "instmgr/status/set_time_dlg.h"
#include "instmgr/tests/instmgr_test_bench.h"
#include "platform/registry.h"

namespace {

using commtest::Link;
using instmgrtest::Connected;
using namespace instmgr;

ClockSource ZoneSource(const char* zone, QDateTime at = {}) {
  ClockSource s = ClockSource::System();
  s.zone = [zone] { return QTimeZone(zone); };
  if (at.isValid()) {
    CPreciseDateTime now;
    now.SetDateTime(at.date().year(), at.date().month(), at.date().day(), at.time().hour(), at.time().minute(),
                    at.time().second(), at.time().msec());
    s.now = [now] { return now; };
    s.utcMs = nullptr;  // the wall clock `at`, read in the zone
  }
  return s;
}

// The difference the clock question names, under a German user's locale: minutes and hours
// with the decimal comma of the user's other numbers.
TEST(InstrumentClock, DifferenceTextsUnderAGermanLocaleCarryTheDecimalComma) {
  platform::uitest::TestApp();  // first: the toolkit sets the environment's locale when it starts
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
  const std::pair<int64_t, const char*> texts[] = {
      {119, "119 seconds"}, {150, "2,5 minutes"}, {3599, "60,0 minutes"}, {5400, "1,5 hours"}, {7200, "2,0 hours"}, {123, "2,1 minutes"}};
  for (auto [d, text] : texts) EXPECT_EQ(ClockDifferenceText(d), text) << d;
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(InstrumentClock, DifferenceTextsDatesAndTimeZoneCorrections) {
  platform::uitest::TestApp();
  const std::pair<int64_t, const char*> texts[] = {
      {61, "61 seconds"}, {119, "119 seconds"}, {120, "2.0 minutes"}, {150, "2.5 minutes"},
      {3599, "60.0 minutes"}, {7200, "2.0 hours"},
      // A tenth at a tie reads a half away from zero: 123 s is 2.05 minutes, 4500 s 1.25 hours.
      {123, "2.1 minutes"}, {4500, "1.3 hours"}};
  for (auto [d, text] : texts) EXPECT_EQ(ClockDifferenceText(d), text) << d;

  EXPECT_TRUE(IsUsableClockDate(1998, 1, 1));
  EXPECT_TRUE(IsUsableClockDate(2037, 12, 31));
  EXPECT_TRUE(IsUsableClockDate(2024, 2, 29));
  EXPECT_FALSE(IsUsableClockDate(1997, 12, 31));
  EXPECT_FALSE(IsUsableClockDate(2038, 1, 1));
  EXPECT_FALSE(IsUsableClockDate(2024, 2, 30));
  EXPECT_FALSE(IsUsableClockDate(2024, 2, 31));
  EXPECT_FALSE(IsUsableClockDate(2024, 13, 1));
  EXPECT_FALSE(IsUsableClockDate(2024, 1, 0));

  struct Row {
    const char* zone;
    QDate date;
    int bias, hours, minutes;
  } rows[] = {
      {"Asia/Kolkata", QDate(2026, 1, 15), -330, 5, -30},
      {"America/New_York", QDate(2026, 1, 15), 300, -5, 0},
      {"America/New_York", QDate(2026, 7, 15), 240, -4, 0},  // daylight saving
      {"America/St_Johns", QDate(2026, 1, 15), 210, -3, 30},
      {"UTC", QDate(2026, 1, 15), 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.zone);
    const int bias = TimeZoneBiasMinutes(ZoneSource(r.zone, QDateTime(r.date, QTime(12, 0))));
    EXPECT_EQ(bias, r.bias);
    int h = 99, m = 99;
    TimeZoneCorrection(bias, &h, &m);
    EXPECT_EQ(h, r.hours);
    EXPECT_EQ(m, r.minutes);
  }
}

// The correction is the offset in force at the moment it is sent. Within the hour that comes
// twice when clocks go back the computer's wall clock reads the same on both passes; only the
// moment tells them apart. Across the hour that never comes, the offset changes with the second.
TEST(InstrumentClock, TimeZoneCorrectionAtTheChangesOfDaylightSaving) {
  platform::uitest::TestApp();
  struct Row {
    const char* zone;
    QDateTime moment;  // UTC
    int bias;
  } rows[] = {
      {"Europe/Berlin", QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC), -120},     // 02:30 summer time
      {"Europe/Berlin", QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC), -60},      // 02:30 again
      {"Europe/Berlin", QDateTime(QDate(2026, 3, 29), QTime(0, 59, 59), Qt::UTC), -60},   // 01:59:59
      {"Europe/Berlin", QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC), -120},       // 03:00
      {"America/New_York", QDateTime(QDate(2026, 11, 1), QTime(5, 30), Qt::UTC), 240},    // 01:30 daylight
      {"America/New_York", QDateTime(QDate(2026, 11, 1), QTime(6, 30), Qt::UTC), 300},    // 01:30 again
      {"America/New_York", QDateTime(QDate(2026, 3, 8), QTime(7, 0), Qt::UTC), 240},      // 03:00
      {"UTC", QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.zone) + " " + r.moment.toString(Qt::ISODate).toStdString());
    const QTimeZone zone(r.zone);
    const QDateTime wall = r.moment.toTimeZone(zone);
    ClockSource s = ClockSource::System();
    s.zone = [zone] { return zone; };
    CPreciseDateTime now;
    now.SetDateTime(wall.date().year(), wall.date().month(), wall.date().day(), wall.time().hour(),
                    wall.time().minute(), wall.time().second());
    s.now = [now] { return now; };
    s.utcMs = [m = r.moment.toMSecsSinceEpoch()] { return m; };
    EXPECT_EQ(TimeZoneBiasMinutes(s), r.bias);
  }
}

// A reading with a field out of range is no date (not the later date its fields would carry
// into); the clock texts name the month in English under a German locale too.
TEST(InstrumentClock, ImpossibleReadingsAreNoDateAndTextsNameMonthsInEnglish) {
  platform::uitest::TestApp();
  const struct {
    InstrumentTime t;
    const char* text;  // empty: no date
  } rows[] = {
      {{2026, 3, 5, 7, 8, 9, 1500}, "05 March 2026 07:08:09"},
      {{2024, 2, 29, 23, 59, 59, 0}, "29 February 2024 23:59:59"},
      {{2026, 4, 31, 12, 0, 0, 0}, ""},
      {{2026, 1, 1, 24, 0, 0, 0}, ""},
      {{2026, 1, 1, 0, 60, 0, 0}, ""},
      {{2026, 13, 1, 0, 0, 0, 0}, ""},
      {{0, 1, 1, 0, 0, 0, 0}, ""},
  };
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // the C locale when not generated
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    ClockReading reading;
    reading.instrument = r.t;
    const CPreciseDateTime t = reading.InstrumentDateTime();
    EXPECT_EQ(t.GetStatus() == kPreciseValid, *r.text != 0);
    EXPECT_EQ(FormatClockTime(t), r.text);
    if (*r.text) {
      EXPECT_EQ(t.GetMillisecond(), std::min<int>(r.t.millisecond, 999));
    }
  }
  std::setlocale(LC_ALL, saved.c_str());
}

// Half round trips and the time since the read are added in full width and carried into the
// date: the instrument never gets a millisecond field of 1000 or more.
TEST(InstrumentClock, CompensationCarriesIntoTheDate) {
  Connected c(Link::kNetwork);
  RoundTrips sets;
  CPreciseDateTime base;
  base.SetDateTime(2026, 12, 31, 23, 59, 59, 900);
  ASSERT_TRUE(SetInstrumentClock(*c.in.facade, ClockSource::System(), base, 1250, sets));
  const sim::Bytes dt02 = c.in.model.Control(sim::Tag("DT02"), 0);
  ASSERT_EQ(dt02.size(), 8u);
  uint32_t seconds = 0, ms = 0;
  std::memcpy(&seconds, dt02.data(), 4);
  std::memcpy(&ms, dt02.data() + 4, 4);
  // The instrument counts its local time as if it were UTC.
  EXPECT_EQ(seconds, QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1), Qt::UTC).toSecsSinceEpoch());
  EXPECT_EQ(ms, 150u);
  EXPECT_EQ(sets.count, 1u);
}

TEST(SetTimeDlg, SynchronisingSetsTheComputersTimeAndTheTimeZone) {
  Connected c(Link::kNetwork);
  c.in.model.SetClockOffset(-90'000);
  platform::Profile::WriteInt("Settings", "Synchronize", 1);
  {
    CSetTimeDlg dlg;
    dlg.m_clock = ZoneSource("Asia/Kolkata");
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.SynchronizeBox()->isChecked());
    EXPECT_FALSE(dlg.DatePicker()->isEnabled());
    EXPECT_FALSE(dlg.TimePicker()->isEnabled());
    EXPECT_EQ(dlg.m_sets.count, 1u);  // the first estimate of a set
    EXPECT_EQ(dlg.m_sets.average, 120u);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_LT(std::llabs(c.in.model.ClockOffsetMs()), 1000);
    EXPECT_EQ(c.Written("TZH1"), 5);
    EXPECT_EQ(c.Written("TZM1"), -30);
    EXPECT_EQ(c.in.dialogs.MessageTexts(), QStringList{"The instrument time was set."});
    EXPECT_GE(dlg.m_sets.count, 2u);
    // Unticked, the pickers come back; the choice is stored when the dialog goes.
    dlg.SynchronizeBox()->click();
    EXPECT_TRUE(dlg.DatePicker()->isEnabled());
  }
  EXPECT_EQ(platform::Profile::GetInt("Settings", "Synchronize", 7), 0);
}

TEST(SetTimeDlg, APickedDateIsSetAndOnlyDatesTheInstrumentKeepsCanBePicked) {
  Connected c(Link::kNetwork);
  c.in.model.SetClockOffset(0);
  platform::Profile::WriteInt("Settings", "Synchronize", 0);
  CSetTimeDlg dlg;
  const QDate before = QDate::currentDate();
  dlg.OnInitDialog();
  const QDate after = QDate::currentDate();  // the day may change meanwhile
  EXPECT_TRUE(dlg.DatePicker()->isEnabled());
  EXPECT_TRUE(dlg.DatePicker()->date() == before || dlg.DatePicker()->date() == after)
      << dlg.DatePicker()->date().toString(Qt::ISODate).toStdString();
  dlg.DatePicker()->setDate(QDate(1997, 6, 1));
  EXPECT_EQ(dlg.DatePicker()->date(), QDate(1998, 1, 1));
  dlg.DatePicker()->setDate(QDate(2038, 1, 1));
  EXPECT_EQ(dlg.DatePicker()->date(), QDate(2037, 12, 31));

  dlg.DatePicker()->setDate(QDate(2030, 6, 15));
  dlg.TimePicker()->setTime(QTime(12, 30, 0));
  dlg.OnOK();
  InstrumentTime t;
  ASSERT_TRUE(c.in.facade->GetInstrumentTimeEx(&t));
  EXPECT_EQ(QDate(t.year, t.month, t.day), QDate(2030, 6, 15));
  EXPECT_EQ(t.hour, 12);
  EXPECT_EQ(t.minute, 30);
  EXPECT_EQ(c.in.dialogs.MessageTexts(), QStringList{"The instrument time was set."});
}

TEST(SetTimeDlg, FailuresAreToldAndTheDialogStillEndsWithOk) {
  platform::uitest::TestApp();
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);
  CSetTimeDlg dlg;  // no instrument at all
  dlg.OnInitDialog();
  dlg.OnOK();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dialogs.MessageTexts(),
            (QStringList{"Could not access application information.", "The instrument time was not set."}));
}

TEST(SetTimeDlg, ARunningInstrumentIsLeftAloneWhenTheUserSaysNo) {
  Connected c(Link::kNetwork);
  c.in.model.SetClockOffset(-90'000);
  c.in.model.SetStatusWords(0x80000, 0x1, 0);  // running
  CSetTimeDlg dlg;
  dlg.m_bSynchronize = TRUE;
  dlg.OnInitDialog();
  dlg.OnOK();
  EXPECT_EQ(c.in.dialogs.MessageTexts(),
            (QStringList{"Can't set the time while the instrument is running.\nDo you want the instrument stopped so "
                         "the time can be set?",
                         "The instrument time was not set."}));
  EXPECT_NEAR(static_cast<double>(c.in.model.ClockOffsetMs()), -90'000.0, 1.0);
  EXPECT_FALSE(c.WasWritten("TZH1"));
}

TEST(SetLockDlg, PreselectsTheModeStartsTheCodeAtZeroAndRefusesCodesOutOfRange) {
  platform::uitest::TestApp();
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);
  CNorvSetLockDlg dlg;
  dlg.m_nLockMode = 1;
  dlg.m_bCalWhenLocked = TRUE;
  dlg.OnInitDialog();
  QStringList modes;
  for (int i = 0; i < dlg.ModeList()->count(); ++i) modes << dlg.ModeList()->itemText(i);
  EXPECT_EQ(modes, (QStringList{"Unlocked", "Locked with Auto Store", "Locked with Manual Store", "Fully Locked"}));
  EXPECT_EQ(dlg.ModeList()->currentText(), "Locked with Manual Store");
  EXPECT_EQ(dlg.CodeEdit()->text(), "0000");
  EXPECT_TRUE(dlg.CalibrationBox()->isChecked());

  dlg.CodeEdit()->setText("10000");
  dlg.OnOK();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Value must be between 0 and 9999"});

  dlg.ModeList()->setCurrentIndex(1);
  EXPECT_EQ(dlg.m_nLockMode, 2);  // Auto Store is 2, listed second
  dlg.CalibrationBox()->setChecked(false);
  dlg.CodeEdit()->setText("42");
  dlg.OnOK();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.m_nUnlockCode, 42);
  EXPECT_FALSE(dlg.m_bCalWhenLocked);
}

}  // namespace
