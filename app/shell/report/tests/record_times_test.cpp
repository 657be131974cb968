// A record's times are the instrument's wall clock counted as if it were UTC: every view shows
// the calendar fields as they are, whatever the computer's zone and language. The expected
// texts are made here from the seconds with a calendar computation of the test's own.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/ui_test_support.h"
#include "records/histories/event_info.h"
#include "records/measlog/run_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/fftgraph/fft_graph_model.h"
#include "shell/measlog/recording_files.h"
#include "shell/report/report_view.h"
#include "shell/report/tests/report_fixtures.h"

using namespace shell;
using namespace reportfixtures;

namespace {

// Calendar fields of seconds since 1970 (days to civil date by whole-number arithmetic).
struct Fields {
  int year, month, day, hour, minute, second;
};
Fields FieldsOf(int64_t t) {
  int64_t days = t / 86400, rest = t % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097, doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365, doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153, d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
  return {int(yoe + era * 400 + (m <= 2)), int(m), int(d), int(rest / 3600), int(rest / 60 % 60), int(rest % 60)};
}

std::string Two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}
std::string Clock(const Fields& f) { return Two(f.hour) + ":" + Two(f.minute) + ":" + Two(f.second); }

struct Language {
  const char* locale;
  const char* months[12];       // full names
  const char* shortMonths[12];  // abbreviated
};
const Language kEnglish{"C",
                        {"January", "February", "March", "April", "May", "June", "July", "August", "September",
                         "October", "November", "December"},
                        {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}};
const Language kGerman{"de_DE.UTF-8",
                       {"Januar", "Februar", "M\xC3\xA4rz", "April", "Mai", "Juni", "Juli", "August", "September",
                        "Oktober", "November", "Dezember"},
                       {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"}};

// The process's zone and language for one case, restored afterwards.
class ZoneAndLanguage {
 public:
  ZoneAndLanguage(const char* zone, const char* locale) : zone_(zone) {
    savedLocale_ = std::setlocale(LC_ALL, nullptr);
    ok_ = std::setlocale(LC_ALL, locale) != nullptr;
  }
  ~ZoneAndLanguage() { std::setlocale(LC_ALL, savedLocale_.c_str()); }
  bool ok() const { return ok_; }

 private:
  platform::uitest::ScopedTimeZone zone_;
  std::string savedLocale_;
  bool ok_ = false;
};

constexpr int64_t kNight = 1700011800;       // 15 Nov 2023 01:30:00 on the instrument's clock
constexpr int64_t kLastSecond = 946684799;   // 31 Dec 1999 23:59:59

using RecordTimesTest = ReportFixtureTest;

TEST_F(RecordTimesTest, EveryViewShowsTheInstrumentsClockInAnyZoneAndLanguage) {
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
    for (const Language* language : {&kEnglish, &kGerman}) {
      ZoneAndLanguage env(zone, language->locale);
      if (!env.ok()) {
        ADD_FAILURE() << language->locale << " is not generated on this machine";
        continue;
      }
      SCOPED_TRACE(std::string(zone) + " " + language->locale);
      const Fields start = FieldsOf(kNight), stop = FieldsOf(kNight + 3 * 3600), last = FieldsOf(kLastSecond);
      ASSERT_EQ(Clock(start), "01:30:00");  // the test's own calendar, checked once by hand
      ASSERT_EQ(last.year, 1999);

      // The report's header: start and stop as the instrument showed them.
      auto r = BaseRecord();
      r->times[0] = kNight;
      r->times[1] = kNight + 3 * 3600;
      r->SetResultF(17, 3 * 3600);
      ReportState state;
      const QString header = DrawSection(*r, state, 0).rows.join('\n');
      for (const Fields& f : {start, stop}) {
        const std::string date = std::to_string(f.day) + " " + language->months[f.month - 1] + " " +
                                 std::to_string(f.year) + " " + Clock(f);
        EXPECT_TRUE(header.contains(QString::fromStdString(date))) << date << "\n" << header.toStdString();
      }
      EXPECT_TRUE(header.contains(language == &kGerman ? "03:00:00,0" : "03:00:00.0")) << header.toStdString();

      // The views of one instant: the window's record list, a recording's file name, the
      // event table, an FFT record's level time and its graph's time text. The calendar's
      // edges: the last second of 1999 and of the instrument's last year (both "99" where the
      // year has two digits), the first instant it can hold, a leap day and the day after, and
      // the first second a signed 32-bit count cannot hold.
      const struct {
        int64_t t;
        int year, month, day;  // the date, checked against the test's own calendar
      } instants[] = {
          {kLastSecond, 1999, 12, 31}, {946684800, 2000, 1, 1},    {1835438400, 2028, 2, 29},
          {1835481600, 2028, 3, 1},    {2147483648, 2038, 1, 19}, {4102444799, 2099, 12, 31},
      };
      for (const auto& at : instants) {
        const Fields f = FieldsOf(at.t);
        SCOPED_TRACE(std::to_string(at.t));
        ASSERT_EQ(std::vector<int>({f.year, f.month, f.day}), std::vector<int>({at.year, at.month, at.day}));
        const std::string day2 = Two(f.day), month2 = Two(f.month), yy = Two(f.year % 100), year = std::to_string(f.year);

        auto timed = BaseRecord();
        timed->times[0] = at.t;
        timed->times[1] = at.t + 60;
        const std::string combo = day2 + " " + language->shortMonths[f.month - 1] + " " + year + " " + Clock(f);
        EXPECT_TRUE(CChildFrame::ComboText(*timed).endsWith(QString::fromStdString("Start: " + combo)))
            << CChildFrame::ComboText(*timed).toStdString();
        CRunRecord sound;
        sound.kind = kLogSound;
        sound.soundIndex = 0;
        sound.time = at.t;
        EXPECT_EQ(SaveAllFileName("site", sound), "site.SOUND1_" + day2 + language->shortMonths[f.month - 1] + year + " " +
                                                      Two(f.hour) + "." + Two(f.minute) + "." + Two(f.second) + ".wav");

        // An event at that instant in the event table.
        CRecordList list;
        auto* e = new CEventInfo;
        e->startTime = at.t;
        e->eventTime2 = at.t;
        e->eventWord8 = 1.0f;
        e->eventWord9 = 60.0f;
        timed->events.Add(e);
        list.AddRecord(timed.release());
        CCorvaneView view;
        view.SetRecordList(&list);
        view.ToggleTable(CCorvaneView::ID_EVENTS);
        Surface s(1200, 400);
        view.DrawReport(s.canvas, ReportColumns::ForScreen(1200), LineWindow{0, 12, 0}, false);
        const QString table = s.canvas.Lines().join('\n');
        const std::string row = "1\t" + day2 + "/" + month2 + "/" + yy + "\t" + Clock(f) + "\t";
        EXPECT_TRUE(table.contains(QString::fromStdString(row))) << row << "\n" << table.toStdString();

        // An FFT record: the level time of the overall section and the graph's time text.
        auto fft = BaseRecord();
        fft->recordType = CNorvRecord::kFft;
        fft->SetResultF(20, 80.0f);
        fft->times[2] = at.t;
        const QString overall = DrawSection(*fft, state, 2).rows.join('\n');
        const std::string levelTime = day2 + " " + language->shortMonths[f.month - 1] + " " + year + " " + Clock(f);
        EXPECT_TRUE(overall.contains(QString::fromStdString(levelTime))) << levelTime << "\n" << overall.toStdString();
        EXPECT_EQ(FftTimeText(*fft, at.t).toStdString(), day2 + "/" + month2 + "/" + year + " " + Clock(f));
      }
    }
  }
}

}  // namespace
