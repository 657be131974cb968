// One measurement at one clock time in every view, when the instrument's clock changes under it:
// sound-level records whose instrument clock follows daylight saving in Europe/Berlin (put
// forward over 02:00 on 29 March 2026, back from 03:00 to 02:00 on 25 October 2026, so that the
// samples and an event of each pass of the repeated hour carry the same clock times), one whose
// clock keeps standard time through the hour Berlin skips, one across midnight and New Year, runs
// over the calendar's edges (leap day, 2038, the last year), and two of 24 hours run time over a
// change. Read through the report, its print (PDF, pdftotext),
// the measurement log, the CSV, the TAB text and the workbook (openpyxl), under TZ=Europe/Berlin,
// UTC and America/New_York and under de_DE.UTF-8: every view shows each sample, event, log entry,
// start and stop at the time the instrument's clock read, once and in the order it was taken,
// and the run time as the duration. Expected texts are worked out here from the clock's seconds.
#include <QAbstractButton>
#include <QAction>
#include <QToolBar>
#include <QMdiSubWindow>

#include <ctime>
#include <vector>

#include "fixtures.h"
#include "controls/grid/grid_ctrl.h"
#include "harness/read_back.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/measlog/meas_log_dlg.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

struct ClockViewsCase {
  const char* name;
  uint32_t start;    // the clock as the run starts
  uint32_t seconds;  // run time, one sample a second
  uint32_t stepAt;   // the second of the run at which the clock is put forward or back
  int32_t step;
};

// Berlin: summer time from 29 March 2026 02:00 (to 03:00) to 25 October 2026 03:00 (to 02:00).
const ClockViewsCase kClockViewsCases[] = {
    {"forward", fixtures::ClockReading(2026, 3, 29, 1, 59, 40), 60, 20, 3600},
    {"skipped hour, clock kept", fixtures::ClockReading(2026, 3, 29, 1, 59, 40), 60, 0, 0},
    {"back", fixtures::ClockReading(2026, 10, 25, 2, 59, 40), 60, 20, -3600},
    {"new year", fixtures::ClockReading(2026, 12, 31, 23, 59, 40), 60, 0, 0},
    // The calendar's edges: into and out of a leap day, the end of February in a common year,
    // the first second a signed 32-bit count cannot hold (03:14:08 on 19 January 2038), the
    // instrument's last year into the next century, and the first instant it can hold.
    {"into the leap day", fixtures::ClockReading(2028, 2, 28, 23, 59, 40), 60, 0, 0},
    {"out of the leap day", fixtures::ClockReading(2028, 2, 29, 23, 59, 40), 60, 0, 0},
    {"common year's February", fixtures::ClockReading(2027, 2, 28, 23, 59, 40), 60, 0, 0},
    {"past 32-bit seconds", fixtures::ClockReading(2038, 1, 19, 3, 13, 40), 60, 0, 0},
    {"last year", fixtures::ClockReading(2099, 12, 31, 23, 59, 40), 60, 0, 0},
    {"first instant", fixtures::ClockReading(2000, 1, 1, 0, 0, 0), 60, 0, 0},
    {"day over forward", fixtures::ClockReading(2026, 3, 29, 0, 0, 0), 86400, 7200, 3600},
    {"day over back", fixtures::ClockReading(2026, 10, 25, 0, 0, 0), 86400, 10800, -3600},
};

class ClockChangeViews : public ZoneLocaleExportFixture {
 protected:
  // The archive's record `index` chosen, in every view a user reads it in.
  RecordViews Read(int index, const QString& name) {
    View()->SelectRecord(View()->RecordList()->GetRecordAt(index)->recordNumber);
    Settle();
    return ReadShownRecord(name);
  }

  // The measurement log's rows as View > Meas. Log shows them: type and date columns.
  QStringList LogRows() {
    QStringList rows;
    answer.When("Measurement Log", [&](QWidget* window) {
      auto* dlg = dynamic_cast<shell::CNorvMeasLogDlg*>(window);
      if (dlg && dlg->Grid())
        for (int row = 1; row < dlg->Grid()->GetRowCount(); ++row)
          rows << dlg->Grid()->GetItemText(row, 1) + "|" + dlg->Grid()->GetItemText(row, 3);
      ClickButton(window, "OK");
    });
    EXPECT_TRUE(ChooseMenu(Frame(), {"View", "Meas. Log ..."}));
    return rows;
  }

  // Starts the program on an archive of these cases (of kClockViewsCases), one record each in
  // this order, and checks every view of each.
  void CheckEveryView(const std::vector<size_t>& cases);

 private:
  // The checks of one case, whose record is the archive's record `index`.
  void CheckCase(size_t caseIndex, int index);
};

fixtures::Measurement ClockViewsMeasurement(const ClockViewsCase& c, int i) {
  fixtures::Measurement m;
  m.identifier = "SLM000" + std::to_string(i + 1);
  m.realistic = true;
  m.startTime = c.start;
  m.seconds = c.seconds;
  m.clockStepAt = c.stepAt;
  m.clockStep = c.step;
  return m;
}

void ClockChangeViews::CheckEveryView(const std::vector<size_t>& cases) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  std::vector<std::vector<uint8_t>> archive;
  for (size_t i : cases)
    archive.push_back(fixtures::SoundLevelDataFile(ClockViewsMeasurement(kClockViewsCases[i], int(i)), {true, false, true}));
  StartProgram({WriteArchive("clock.norvdl", archive)});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(cases.size()));
  for (size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE(kClockViewsCases[cases[n]].name);
    CheckCase(cases[n], int(n));
  }
}

void ClockChangeViews::CheckCase(size_t i, int index) {
  const bool comma = Comma();
  const QString dec = comma ? "," : ".";
  const Kind all[] = {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx};
  const Kind files3[] = {Kind::kCsv, Kind::kTxt, Kind::kXlsx};
  const ClockViewsCase& c = kClockViewsCases[i];
  const fixtures::Measurement m = ClockViewsMeasurement(c, int(i));
  // The clock `after` seconds into the run, worked out here.
  auto clock = [&](uint32_t after) -> int64_t {
    return int64_t(c.start) + after + (c.step != 0 && after >= c.stepAt ? c.step : 0);
  };
  const RecordViews v = Read(index, QString("clock%1").arg(i));
  auto where = [&](Kind k, const QString& what) { return std::string(c.name) + " " + Name(k) + " " + what.toStdString(); };

  // Start and stop as the clock read them (the stop after the step).
  ExpectClockTime(v, comma, "Start", clock(0), c.name);
  ExpectClockTime(v, comma, "Stop", clock(c.seconds), c.name);

  // The duration is the run time, whatever the clock did.
  const QString duration = c.seconds >= 86400 ? QString("%1 Day%2 00:00:00").arg(c.seconds / 86400).arg(c.seconds >= 2 * 86400 ? "s" : "")
                                              : QString("00:01:00");
  for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt})
    EXPECT_EQ(Row(v.Of(k), k, comma, "Duration").value(1), duration + dec + "0") << where(k, "Duration");
  EXPECT_EQ(Row(v.xlsx, Kind::kXlsx, comma, "Duration").value(1), c.seconds >= 86400 ? duration + dec + "0" : duration)
      << where(Kind::kXlsx, "Duration");

  // The loudest, peak and quietest seconds of the fixture's time history with events: seconds
  // 12, 12 and 0.
  for (auto [name, after] : {std::pair{"LAImax", 12u}, {"LApeak (max)", 12u}, {"LAImin", 0u}})
    for (Kind k : all) {
      const char* format = k == Kind::kXlsx ? "%Y-%m-%d %H:%M:%S"
                           : k == Kind::kReport || k == Kind::kPdf ? "%d %b %Y %H:%M:%S"
                                                                     : "%Y/%m/%d %H:%M:%S";
      EXPECT_EQ(Row(v.Of(k), k, comma, name).value(1), Calendar(clock(after), format)) << where(k, name);
    }

  // The time history: rows 1 to N in order, row n at the clock of second n - 1, none twice
  // (the print's rows go on over its pages, under the table's heading on each).
  auto expectRows = [&](const QString& section, Kind k, uint32_t count, const char* dateFormat, const char* what) {
    uint32_t next = 0, wrong = 0;
    QString firstWrong;
    for (QString line : section.split('\n')) {
      line.remove('\r');
      const QStringList f = Fields(line, k, comma);
      bool number = false;
      const uint32_t row = f.value(0).toUInt(&number);
      if (!number || f.size() < 3) {
        if (next > 0 && k != Kind::kPdf) break;  // the rows end
        continue;
      }
      if (row != next + 1) {
        ADD_FAILURE() << where(k, what) << ": row " << row << " after row " << next;
        break;
      }
      const int64_t t = clock(next);
      const QString got = k == Kind::kXlsx ? f.value(2) : f.value(1) + " " + f.value(2);
      const QString want = Calendar(t, dateFormat);
      if (got != want && wrong++ == 0) firstWrong = QString("row %1: %2, not %3").arg(row).arg(got, want);
      if (++next == count && k == Kind::kPdf) break;
    }
    EXPECT_EQ(next, count) << where(k, what) << " rows";
    EXPECT_EQ(wrong, 0u) << where(k, what) << ": " << firstWrong.toStdString();
  };
  for (Kind k : files3) {
    const QString section = v.Of(k).mid(v.Of(k).indexOf(k == Kind::kXlsx ? "[Time History]" : "Time History"));
    ASSERT_FALSE(section.isEmpty()) << where(k, "time history");
    expectRows(section, k, c.seconds, k == Kind::kXlsx ? "%Y-%m-%d %H:%M:%S" : "%Y/%m/%d %H:%M:%S", "time history");
  }
  // The report's time-history and event tables on screen and on paper (the short runs: a
  // day's table is some two thousand pages), dates as the instrument's date format asks.
  RecordViews th, ev;
  if (c.seconds < 86400) {
    auto table = [&](int id, const QString& name) {
      RecordViews t;
      std::tie(t.report, t.pdf) = ToolbarTable(id, name);
      return t;
    };
    th = table(shell::CCorvaneView::ID_TIME_HISTORY, QString("th%1").arg(i));
    ev = table(shell::CCorvaneView::ID_EVENTS, QString("ev%1").arg(i));
    for (Kind k : {Kind::kReport, Kind::kPdf}) expectRows(th.Of(k), k, c.seconds, "%d/%m/%y %H:%M:%S", "time-history table");
  }

  // The events: their start and maximum at the clock's reading (the second one after the
  // step), their duration the seconds they span.
  const std::vector<fixtures::SoundLevelEvent> events = fixtures::SoundLevelEvents(m);
  ASSERT_EQ(events.size(), 2u);
  for (Kind k : all) {
    if ((k == Kind::kReport || k == Kind::kPdf) && c.seconds >= 86400) continue;
    const QString section = k == Kind::kReport || k == Kind::kPdf ? ev.Of(k) : Section(v.Of(k), k, "Event History");
    ASSERT_FALSE(section.isEmpty()) << where(k, "events");
    for (size_t n = 0; n < events.size(); ++n) {
      const QStringList f = Row(section, k, comma, QString::number(n + 1));
      const QString what = QString("event %1: %2").arg(n + 1).arg(f.join('|'));
      const int64_t start = clock(events[n].after), max = clock(events[n].maxAfter);
      if (k == Kind::kXlsx) {
        EXPECT_EQ(f.value(1), Calendar(start, "%Y-%m-%d %H:%M:%S")) << where(k, what);
        EXPECT_EQ(f.value(6), Calendar(max, "%Y-%m-%d %H:%M:%S")) << where(k, what);
      } else {
        const bool report = k == Kind::kReport || k == Kind::kPdf;
        EXPECT_EQ(f.value(1), Calendar(start, report ? "%d/%m/%y" : "%Y/%m/%d")) << where(k, what);
        EXPECT_EQ(f.value(2), Calendar(start, "%H:%M:%S")) << where(k, what);
        EXPECT_EQ(f.value(6), Calendar(max, "%H:%M:%S")) << where(k, what);
      }
      EXPECT_EQ(f.value(3), QString("00:00:0%1").arg(events[n].leqEnergies.size()) + dec + "0") << where(k, what);
    }
  }

  // The measurement log: Run at the start, the Time Sync at the clock's new reading, Stop at
  // the end; in the dialog and in every file's session log.
  struct Entry {
    QString type;
    int64_t t;
  };
  std::vector<Entry> log{{"Run", clock(0)}};
  if (c.step != 0) log.push_back({"Time Sync", clock(c.stepAt)});
  log.push_back({"Stop", clock(c.seconds)});
  QStringList dialog;
  for (const Entry& e : log) dialog << e.type + "|" + Calendar(e.t, "%Y-%b-%d %H:%M:%S");
  EXPECT_EQ(LogRows(), dialog) << c.name << " measurement log";
  for (Kind k : files3) {
    // The log's own lines: up to the blank line or the next sheet after them.
    QString section;
    for (const QString& line : Section(v.Of(k), k, "Session Log").split('\n').mid(1)) {
      if (line.trimmed().isEmpty() || line.startsWith('[')) break;
      section += line + '\n';
    }
    ASSERT_FALSE(section.isEmpty()) << where(k, "session log");
    for (size_t n = 0; n < log.size(); ++n) {
      const QStringList f = Row(section, k, comma, QString::number(n + 1));
      const QString what = QString("session log %1: %2").arg(n + 1).arg(f.join('|'));
      if (k == Kind::kXlsx) {
        EXPECT_EQ(f.value(1).left(10), Calendar(log[n].t, "%Y-%m-%d")) << where(k, what);
        EXPECT_EQ(f.value(2).right(8), Calendar(log[n].t, "%H:%M:%S")) << where(k, what);
        EXPECT_EQ(f.value(3), log[n].type) << where(k, what);
      } else {
        EXPECT_EQ(f.mid(1, 3), QStringList({Calendar(log[n].t, "%Y/%m/%d"), Calendar(log[n].t, "%H:%M:%S"), log[n].type}))
            << where(k, what);
      }
    }
    EXPECT_TRUE(Row(section, k, comma, QString::number(log.size() + 1)).isEmpty()) << where(k, "session log");
  }
}

// The runs of a minute, in every zone and locale.
std::vector<size_t> ClockViewsShortCases() {
  std::vector<size_t> cases;
  for (size_t i = 0; i < std::size(kClockViewsCases); ++i)
    if (kClockViewsCases[i].seconds < 86400) cases.push_back(i);
  return cases;
}

TEST_P(ClockChangeViews, EveryViewShowsTheInstrumentsClock) { CheckEveryView(ClockViewsShortCases()); }

// A day's 86,400 rows over a change, in Berlin only: what the other zones could change is
// already in the short runs. Each day is a test of its own, apart from the short runs: read in
// every view, one costs minutes on a loaded machine, and together they came near the time a
// test is given.
class ClockChangeDays : public ClockChangeViews {};

// The case of this name.
size_t ClockViewsCaseNamed(const std::string& name) {
  for (size_t i = 0; i < std::size(kClockViewsCases); ++i)
    if (kClockViewsCases[i].name == name) return i;
  ADD_FAILURE() << "no case " << name;
  return 0;
}

TEST_P(ClockChangeDays, DayOverForwardShowsEveryRowAtTheInstrumentsClock) {
  CheckEveryView({ClockViewsCaseNamed("day over forward")});
}
TEST_P(ClockChangeDays, DayOverBackShowsEveryRowAtTheInstrumentsClock) {
  CheckEveryView({ClockViewsCaseNamed("day over back")});
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, ClockChangeViews,
                         ::testing::Values(ZoneAndLocale{"Europe/Berlin", "C"}, ZoneAndLocale{"UTC", "C"},
                                           ZoneAndLocale{"America/New_York", "C"},
                                           ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         [](const auto& info) {
                           const std::string tz = info.param.tz;
                           return std::string(tz == "UTC" ? "Utc" : tz == "Europe/Berlin" ? "Berlin" : "NewYork") +
                                  (info.param.locale[0] == 'C' ? "C" : "German");
                         });

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, ClockChangeDays,
                         ::testing::Values(ZoneAndLocale{"Europe/Berlin", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         [](const auto& info) { return std::string("Berlin") + (info.param.locale[0] == 'C' ? "C" : "German"); });

}  // namespace
}  // namespace acceptance
