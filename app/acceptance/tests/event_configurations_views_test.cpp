// Events in the configurations an instrument offers, through every view: each event time-history
// period of the settings page (20 ms to 5 s) with the samples kept before and after the trigger,
// the level and the dynamic trigger, band spectra off, in octaves, in third octaves and both,
// an event without a time history and one without a maximum, time histories cut at the run's
// start and stop, back-to-back events, events over the repeated hour of October and a record of
// a hundred and twenty events. Read in the report's events table on screen and on paper, and in the
// "Event History" and "Event TH" parts of the CSV, the TAB text and the workbook (openpyxl),
// under TZ=UTC/LANG=C and TZ=Europe/Berlin/de_DE.UTF-8. Every expected text is worked out here
// from what the fixture stored: times as the instrument's clock wrote them, energies as
// 10 log10, a sample's time from the trigger as its place less the samples kept before it, times
// the period the settings name.
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures.h"
#include "harness/read_back.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

using fixtures::ConfiguredEvent;

struct EventConfigCase {
  const char* name;
  int32_t periodCode;
  double periodSeconds;  // the period the settings page names for the code
  int32_t triggerMethod;
  int32_t before, after;  // the settings' pre- and post-trigger sample counts
  int32_t bandBits, bandWidth;
  uint32_t start, seconds;
  uint32_t stepAt = 0;  // the clock put back an hour this many seconds into the run
  int32_t step = 0;
  bool many = false;  // a hundred and twenty events
};

const EventConfigCase kEventConfigCases[] = {
    {"20 ms, octaves, back to back", 0, 0.02, 0, 10, 5, 0x2, 1, fixtures::ClockReading(2026, 6, 1, 10, 0, 0), 60},
    {"50 ms, thirds, dynamic trigger", 1, 0.05, 1, 20, 10, 0x1, 2, fixtures::ClockReading(2026, 6, 1, 11, 0, 0), 60},
    {"100 ms, both band sets, cut at start and stop", 2, 0.1, 0, 30, 30, 0x3, 3,
     fixtures::ClockReading(2026, 12, 31, 23, 59, 30), 60},
    {"200 ms, spectra off", 3, 0.2, 0, 5, 5, 0x0, 0, fixtures::ClockReading(2026, 6, 1, 12, 0, 0), 60},
    {"500 ms, a hundred and twenty events", 4, 0.5, 0, 2, 2, 0x2, 1, fixtures::ClockReading(2026, 6, 1, 13, 0, 0), 300, 0, 0,
     true},
    {"1 s over the repeated hour", 5, 1, 0, 10, 10, 0x2, 1, fixtures::ClockReading(2026, 10, 25, 2, 40, 0), 1800, 1200,
     -3600},
    {"2 s", 6, 2, 1, 3, 3, 0x2, 1, fixtures::ClockReading(2026, 6, 1, 14, 0, 0), 120},
    {"5 s", 7, 5, 0, 2, 2, 0x3, 3, fixtures::ClockReading(2026, 6, 1, 15, 0, 0), 300},
};

fixtures::Measurement EventConfigMeasurement(const EventConfigCase& c, size_t i) {
  fixtures::Measurement m;
  m.identifier = "SLM00" + std::to_string(20 + i);
  m.realistic = true;
  m.startTime = c.start;
  m.seconds = c.seconds;
  m.clockStepAt = c.stepAt;
  m.clockStep = c.step;
  return m;
}

// An event of `seconds` from second `at`, its time history the samples of the settings before
// it, over it and after it, as far as the run holds them.
ConfiguredEvent EventConfigEvent(const EventConfigCase& c, uint32_t at, float seconds) {
  ConfiguredEvent e;
  e.after = at;
  e.seconds = seconds;
  e.maxAfter = at + uint32_t(seconds / 2);
  const int32_t runBefore = int32_t(std::lround(at / c.periodSeconds));
  e.before = std::min(c.before, runBefore);
  const double end = at + double(seconds);
  const int32_t runAfter = int32_t(std::lround((double(c.seconds) - end) / c.periodSeconds));
  e.samples = uint32_t(e.before + std::lround(seconds / c.periodSeconds) + std::min(c.after, std::max(0, runAfter)));
  return e;
}

fixtures::EventConfiguration EventConfigSetup(const EventConfigCase& c) {
  fixtures::EventConfiguration s;
  s.triggerMethod = c.triggerMethod;
  s.periodCode = c.periodCode;
  s.beforeCount = c.before;
  s.afterCount = c.after;
  s.bandBits = c.bandBits;
  s.bandWidth = c.bandWidth;
  auto add = [&](uint32_t at, float seconds) {
    s.events.push_back(EventConfigEvent(c, at, seconds));
    return &s.events.back();
  };
  if (c.many) {
    for (uint32_t k = 0; k < 120; ++k) add(2 + 2 * k, 1.f)->trigger = 85.f + 0.1f * float(k % 20);
    return s;
  }
  if (c.stepAt) {
    add(600, 4.f);   // 02:50 by the clock, before it is put back
    add(1500, 3.f);  // 02:05 the second time round
    return s;
  }
  add(2, 2.f);
  add(4, 1.3f);  // back to back: it triggers as the first one ends
  add(20, 3.f)->flags = 0x400 | 0x800;  // overloaded, in its bands too
  if (c.triggerMethod == 1) {
    // The dynamic trigger: each event over its own level.
    s.events[0].trigger = 78.5f;
    s.events[1].trigger = 81.2f;
    s.events[2].trigger = 76.9f;
  }
  if (c.bandWidth == 2) {
    ConfiguredEvent* e = add(30, 1.5f);  // no time history of its own
    e->samples = 0;
    e = add(40, 2.f);  // no maximum kept
    e->maxEnergy = 0.f;
  }
  if (c.bandWidth == 3 && c.periodCode == 2) add(58, 1.f);  // its time history cut by the stop
  if (c.periodCode == 7) add(100, 95.5f);  // over a minute and a half
  return s;
}

class EventConfigurationsViews : public ZoneLocaleExportFixture {
 protected:
  void CheckEventConfigCase(size_t caseIndex);
};

const char* const kEventConfigThirds[36] = {"6.3",  "8.0",  "10.0", "12.5", "16.0", "20.0", "25.0", "31.5", "40.0",
                                            "50.0", "63.0", "80.0", "100",  "125",  "160",  "200",  "250",  "315",
                                            "400",  "500",  "630",  "800",  "1000", "1250", "1600", "2000", "2500",
                                            "3150", "4000", "5000", "6300", "8000", "10000", "12500", "16000", "20000"};

double EventConfigLevel(double energy) { return energy > 0 ? 10.0 * std::log10(energy) : -99.94; }

TEST_P(EventConfigurationsViews, EveryEventAndEverySampleInEveryView) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  std::vector<std::vector<uint8_t>> files;
  for (size_t i = 0; i < std::size(kEventConfigCases); ++i)
    files.push_back(fixtures::EventConfigurationFile(EventConfigMeasurement(kEventConfigCases[i], i),
                                                     EventConfigSetup(kEventConfigCases[i])));
  StartProgram();
  OpenThroughFileMenu(WriteArchive("events.norvdl", files));
  ASSERT_TRUE(WaitFor([this] { return Windows().size() == 1; }));
  Frame()->WorkArea()->setActiveSubWindow(Windows()[0]);
  Settle();
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(View()->RecordList()->GetCount(), int(std::size(kEventConfigCases)));
  for (size_t i = 0; i < std::size(kEventConfigCases); ++i) {
    SCOPED_TRACE(kEventConfigCases[i].name);
    CheckEventConfigCase(i);
  }
}

void EventConfigurationsViews::CheckEventConfigCase(size_t caseIndex) {
  const bool comma = Comma();
  const EventConfigCase& c = kEventConfigCases[caseIndex];
  const fixtures::Measurement m = EventConfigMeasurement(c, caseIndex);
  const fixtures::EventConfiguration setup = EventConfigSetup(c);
  const std::vector<ConfiguredEvent>& events = setup.events;
  const QString dec = comma ? "," : ".";
  auto where = [&](Kind k, const QString& what) { return std::string(c.name) + " " + Name(k) + " " + what.toStdString(); };
  auto duration = [&](double s) {
    const int whole = int(s);
    return QString("%1:%2:%3")
        .arg(whole / 3600, 2, 10, QChar('0'))
        .arg(whole / 60 % 60, 2, 10, QChar('0'))
        .arg(QString::number(s - whole + whole % 60, 'f', 1).rightJustified(4, '0'))
        .replace('.', dec);
  };
  // A level as a view shows it: "---" in the report, the files' missing level elsewhere.
  auto levelText = [&](Kind k, double level, int decimals) {
    if (level <= -99.94 && (k == Kind::kReport || k == Kind::kPdf)) return QString("---");
    return WantedNumber(k, level <= -99.94 ? -99.94 : level, decimals, comma);
  };
  auto shownLevel = [&](Kind k, const QString& field, int decimals) {
    if (field == "---" && (k == Kind::kReport || k == Kind::kPdf)) return field;
    return ShownNumber(k, field, decimals, comma);
  };
  const bool octaves = (c.bandBits & 0x2) && (c.bandWidth == 1 || c.bandWidth == 3);
  const bool thirds = (c.bandBits & 0x1) && (c.bandWidth == 2 || c.bandWidth == 3);
  const int sampleBands = c.bandWidth == 0 ? 0 : c.bandWidth == 1 ? 12 : 36;

  View()->SelectRecord(View()->RecordList()->GetRecordAt(int(caseIndex))->recordNumber);
  Settle();
  const RecordViews v = ReadShownRecord(QString("events%1").arg(caseIndex));
  RecordViews table;
  std::tie(table.report, table.pdf) = ToolbarTable(shell::CCorvaneView::ID_EVENTS, QString("eventtable%1").arg(caseIndex));
  ASSERT_FALSE(table.report.isEmpty()) << c.name << " events table";

  // ---- The events table: the report's nine columns, the files' thirteen and the spectra.
  for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const bool report = k == Kind::kReport || k == Kind::kPdf;
    const QString section = report ? table.Of(k) : Section(v.Of(k), k, "Event History");
    ASSERT_FALSE(section.isEmpty()) << where(k, "event history");
    // The headings: the report's nine, the files' thirteen and then each spectrum's label on
    // its first band and the band centres after it, in the locale's decimal symbol.
    QStringList wantHeads = {"Record #", "Date", "Time", "Duration", "LAeq", "LAImax", "LAImax Time", "LApeak (max)",
                             "Trig. Level"};
    if (!report) {
      wantHeads << "Overload" << "OBA Overload" << "LAE" << QString::fromUtf8("EA (Pa²s)");
      for (int set = 0; set < 4; ++set) {
        const bool third = set >= 2;
        if (third ? !thirds : !octaves) continue;
        const QString label = QString(third ? "1/3 " : "1/1 ") + (set % 2 ? "LAImax " : "LAeq ");
        for (int b = 0; b < (third ? 36 : 12); ++b)
          wantHeads << (b == 0 ? label : QString()) + QString(kEventConfigThirds[third ? b : 3 * b + 1]).replace('.', dec);
      }
    }
    if (k == Kind::kTxt) {
      // Columns of 15 characters, each heading cut to them.
      QString want, got;
      for (const QString& h : wantHeads) want += QString("%1").arg(h.left(15), -15);
      for (QString l : section.split('\n'))
        if (l.startsWith("Record #")) {
          got = l.remove('\r');
          break;
        }
      EXPECT_EQ(got.trimmed(), want.trimmed()) << where(k, "headings");
    } else {
      QStringList heads = Row(section, k, comma, "Record #");
      while (!heads.isEmpty() && heads.back().isEmpty()) heads.removeLast();
      // On paper the right-aligned titles of the narrow level columns stand a single blank apart.
      if (k == Kind::kPdf)
        EXPECT_EQ(heads.join(' ').simplified(), wantHeads.join(' ')) << where(k, "headings");
      else
        EXPECT_EQ(heads.join('|'), wantHeads.join('|')) << where(k, "headings");
    }
    for (size_t n = 0; n < events.size(); ++n) {
      const ConfiguredEvent& e = events[n];
      QStringList f = Row(section, k, comma, QString::number(n + 1));
      while (!f.isEmpty() && f.back().isEmpty()) f.removeLast();
      const QString what = QString("event %1: %2").arg(n + 1).arg(f.join('|'));
      const int64_t start = fixtures::InstrumentClock(m, e.after), max = fixtures::InstrumentClock(m, e.maxAfter);
      if (k == Kind::kXlsx) {
        EXPECT_EQ(f.value(1), Calendar(start, "%Y-%m-%d %H:%M:%S")) << where(k, what);
        EXPECT_EQ(f.value(2).right(8), Calendar(start, "%H:%M:%S")) << where(k, what);
        EXPECT_EQ(f.value(6).right(8), Calendar(max, "%H:%M:%S")) << where(k, what);
      } else {
        EXPECT_EQ(f.value(1), Calendar(start, report ? "%d/%m/%y" : "%Y/%m/%d")) << where(k, what);
        EXPECT_EQ(f.value(2), Calendar(start, "%H:%M:%S")) << where(k, what);
        EXPECT_EQ(f.value(6), Calendar(max, "%H:%M:%S")) << where(k, what);
      }
      EXPECT_EQ(f.value(3), duration(e.seconds)) << where(k, what);
      const double leq = EventConfigLevel(e.leqEnergy);
      EXPECT_EQ(shownLevel(k, f.value(4), 1), levelText(k, leq, 1)) << where(k, what) << " Leq";
      EXPECT_EQ(shownLevel(k, f.value(5), 1), levelText(k, EventConfigLevel(e.maxEnergy), 1)) << where(k, what) << " max";
      EXPECT_EQ(shownLevel(k, f.value(7), 1), levelText(k, EventConfigLevel(e.peakEnergy), 1)) << where(k, what) << " peak";
      EXPECT_EQ(shownLevel(k, f.value(8), 1), levelText(k, e.trigger, 1)) << where(k, what) << " trigger";
      if (report) {
        EXPECT_EQ(f.size(), 9) << where(k, what);
        continue;
      }
      EXPECT_EQ(f.mid(9, 2), QStringList({e.flags & 0x400 ? "Yes" : "No", e.flags & 0x800 ? "Yes" : "No"})) << where(k, what);
      EXPECT_EQ(shownLevel(k, f.value(11), 2), levelText(k, leq + 10.0 * std::log10(double(e.seconds)), 2))
          << where(k, what) << " LE";
      const double exposure = double(e.leqEnergy) * double(e.seconds) * 4e-10;
      EXPECT_EQ(ShownNumber(k, f.value(12), 2, comma), WantedNumber(k, exposure, 2, comma)) << where(k, what) << " E";
      int col = 13;
      for (int spectrum = 0; octaves && spectrum < 2; ++spectrum)
        for (int b = 0; b < 12; ++b, ++col)
          EXPECT_EQ(shownLevel(k, f.value(col), 1),
                    levelText(k, EventConfigLevel(fixtures::ConfiguredEventBandEnergy(n, false, spectrum, b)), 1))
              << where(k, what) << " octave " << spectrum << " band " << b;
      for (int spectrum = 0; thirds && spectrum < 2; ++spectrum)
        for (int b = 0; b < 36; ++b, ++col)
          EXPECT_EQ(shownLevel(k, f.value(col), 1),
                    levelText(k, EventConfigLevel(fixtures::ConfiguredEventBandEnergy(n, true, spectrum, b)), 1))
              << where(k, what) << " third " << spectrum << " band " << b;
      EXPECT_EQ(f.size(), col) << where(k, what);
    }
    EXPECT_TRUE(Row(section, k, comma, QString::number(events.size() + 1)).isEmpty()) << where(k, "no more events");
  }

  // ---- The time histories: per event a title on its first sample, every sample numbered from
  // 1, at its time from the trigger, with its broadband level and its bands.
  for (Kind k : {Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const QString section = Section(v.Of(k), k, "Event TH");
    ASSERT_FALSE(section.isEmpty()) << where(k, "event TH");
    QStringList lines = section.split('\n');
    lines.removeFirst();  // the section's title
    auto fields = [&](const QString& line) {
      QStringList f = Fields(QString(line).remove('\r'), k, comma);
      while (f.size() > 1 && f.last().isEmpty()) f.removeLast();
      return f;
    };
    QStringList headings = fields(lines.takeFirst());
    QStringList want = {"Event", "Record #", "Time", "LAeq"};
    for (int b = 0; b < sampleBands; ++b)
      want << QString(kEventConfigThirds[sampleBands == 12 ? 3 * b + 1 : b]).replace('.', dec);
    EXPECT_EQ(headings.join('|'), want.join('|')) << where(k, "headings");
    size_t line = 0;
    for (size_t n = 0; n < events.size(); ++n) {
      const ConfiguredEvent& e = events[n];
      for (uint32_t j = 0; j < e.samples; ++j, ++line) {
        const QStringList f = fields(lines.value(qsizetype(line)));
        const QString what = QString("event %1 sample %2: %3").arg(n + 1).arg(j + 1).arg(f.join('|'));
        ASSERT_EQ(f.size(), 4 + sampleBands) << where(k, what);
        EXPECT_EQ(f[0], j == 0 ? "Event " + QString::number(n + 1) : QString()) << where(k, what);
        EXPECT_EQ(f[1], QString::number(j + 1)) << where(k, what);
        const double time = (int(j) - e.before) * c.periodSeconds;
        EXPECT_EQ(ShownNumber(k, f[2], 3, comma), WantedNumber(k, time, 3, comma)) << where(k, what) << " time";
        EXPECT_EQ(ShownNumber(k, f[3], 1, comma),
                  WantedNumber(k, EventConfigLevel(fixtures::ConfiguredEventSampleEnergy(n, j, -1)), 1, comma))
            << where(k, what) << " level";
        for (int b = 0; b < sampleBands; ++b)
          EXPECT_EQ(ShownNumber(k, f[4 + b], 1, comma),
                    WantedNumber(k, EventConfigLevel(fixtures::ConfiguredEventSampleEnergy(n, j, b)), 1, comma))
              << where(k, what) << " band " << b;
      }
    }
    // Nothing more in the section than those samples.
    const QString next = QString(lines.value(qsizetype(line))).remove('\r').trimmed();
    EXPECT_TRUE(next.isEmpty() || next.startsWith('[') || !next.front().isDigit()) << where(k, next);
  }
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, EventConfigurationsViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
