// Values a downloaded record never received, in every view that shows them: what the
// instrument's data file gives no value for must read as missing ("---"), never as a count of 0,
// a level of 0.0 dB or a time in 1970 that a user takes for measured. The files are the ones an
// instrument writes (the realistic settings: exceedance thresholds 85, 90, 95, 100 and 105 dB,
// two events over the 85 dB one), read in the report, its print (pdftotext), the CSV, the TAB
// text and the workbook (openpyxl), under TZ=UTC / C and TZ=Europe/Berlin / de_DE.UTF-8.
#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "controls/od_combo.h"
#include "fixtures.h"
#include "harness/read_back.h"
#include "harness/ui_driver.h"
#include "records/instrument/block_field.h"
#include "records/instrument/settings_block.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/report/report_view.h"
#include "translator/core/data_file_layout.h"

namespace acceptance {
namespace {

class UnfilledValuesViews : public ZoneLocaleExportFixture {
 protected:
  static fixtures::Measurement UnfilledMeasurement() {
    fixtures::Measurement m;
    m.identifier = "EXC0001";
    m.realistic = true;
    return m;
  }
  void ExpectExceedanceRows(const fixtures::Bytes& file, const int32_t* counts, const float* seconds);
};

// The exceedance counters of a Q47 file (two level and three peak thresholds: 85, 90, 95, 100
// and 105 dB; the file's two events passed the first for their whole length, the others never)
// in every view, opened as the only record: each row's threshold, then the count and the time
// over it (`counts` and `seconds`), or "---" for both when the file gave none.
void UnfilledValuesViews::ExpectExceedanceRows(const fixtures::Bytes& file, const int32_t* counts, const float* seconds) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("exceedances.norvdl", {file})});
  ASSERT_EQ(Windows().size(), 1u);
  const bool comma = Comma();
  const RecordViews v = ReadShownRecord("exceedances");
  const double thresholds[5] = {85.0, 90.0, 95.0, 100.0, 105.0};
  for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
    const std::vector<QStringList> rows = ExceedanceRows(v.Of(k), k, comma);
    ASSERT_EQ(rows.size(), 5u) << Name(k) << "\n" << v.Of(k).toStdString();
    for (size_t i = 0; i < rows.size(); ++i) {
      const QStringList& f = rows[i];
      const std::string where = std::string(Name(k)) + " counter " + std::to_string(i + 1) + ": " + f.join('|').toStdString();
      // The threshold the label names, in either decimal symbol.
      EXPECT_TRUE(f.value(0).contains(QRegularExpression(QString("> %1[.,]0 dB").arg(thresholds[i], 0, 'f', 0)))) << where;
      QString count = "---", duration = "---";
      if (counts) {
        count = QString::number(counts[i]);
        duration = k == Kind::kXlsx ? QString::number(double(seconds[i])) : QString::number(double(seconds[i]), 'f', 1);
        if (comma && k != Kind::kXlsx) duration.replace('.', ',');
      }
      if (k == Kind::kReport || k == Kind::kPdf)  // one value cell, the seconds' unit only with a time
        EXPECT_EQ(f.mid(1).join(' ').simplified(), counts ? count + " / " + duration + " s" : count) << where;
      else  // the duration's "%5.1f" blanks leave an empty field in the TAB text's split
        EXPECT_EQ(f.mid(1).filter(QRegularExpression(".")), QStringList({count, duration, "s"})) << where;
    }
  }
}

// With the pairs the instrument keeps after its results (per counter its count, then its
// seconds over the threshold, in 24 bytes), each view shows each count and time: the two events
// over 85 dB for their 4 and 2 seconds, no second over the other thresholds.
TEST_P(UnfilledValuesViews, ExceedanceCountersTheFileHoldsShowInEveryView) {
  const fixtures::Measurement m = UnfilledMeasurement();
  const std::vector<fixtures::SoundLevelEvent> events = fixtures::SoundLevelEvents(m);
  ASSERT_EQ(events.size(), 2u);
  ASSERT_EQ(fixtures::kEventTrigger, 85.f);
  const int32_t counts[5] = {int32_t(events.size()), 0, 0, 0, 0};
  float seconds[5] = {};
  for (const fixtures::SoundLevelEvent& e : events) seconds[0] += float(e.leqEnergies.size());
  ExpectExceedanceRows(fixtures::SoundLevelDataFile(m, {true, true, true}), counts, seconds);
}

// Without them, "---" for both, never "0 / 0.0 s" beside a threshold the events passed.
TEST_P(UnfilledValuesViews, ExceedanceCountersTheFileDoesNotHoldShowAsMissing) {
  ExpectExceedanceRows(fixtures::WithoutBlocks(fixtures::SoundLevelDataFile(UnfilledMeasurement(), {true, true, true}), 13), nullptr,
                       nullptr);
}

// The file with a measurement history of six intervals of ten seconds beside it, as an
// instrument keeps one with the setting on: per interval the head (start, run time in tenths, Leq,
// maximum and minimum energies, number) and the octave values, the groups and two words behind.
fixtures::Bytes UnfilledIntervalFile(const fixtures::Measurement& m) {
  namespace I = norv::layout::interval;
  fixtures::Bytes file = fixtures::SoundLevelDataFile(m, {true, true, false});
  // The settings block (type 2) with the measurement history on.
  fixtures::EditBlocks(file, 2, [](fixtures::Bytes& p) { norv::blocks::PutInt(p, norv::settings_block::MeasHistEnable, 1); });
  fixtures::ByteWriter items;
  for (uint32_t i = 0; i < 6; ++i) {
    fixtures::Bytes head(92 + 192, 0);
    fixtures::PokeU32(head, I::kStartTime, m.startTime + 10 * i);
    fixtures::PokeF32(head, I::kDurationTenths, 100.f);
    fixtures::PokeF32(head, I::kLeqEnergy, 1e7f);
    fixtures::PokeF32(head, I::kEnergy1, 1e8f);
    fixtures::PokeF32(head, I::kEnergy2, 1e6f);
    fixtures::PokeU32(head, I::kIndex, i);
    items.bytes(head).zeros(120 + 16 + 24 + 24 + 480).u32(0).u32(0);
  }
  return fixtures::Join({file, fixtures::Block(25, 1, items.take(), 6)});
}

// The stored interval has no place for its overloads: the measurement history's overload and
// band-overload counts show "---" and their durations the files' missing level (-99.9 in the
// texts, -99.94 in the workbook), not 0 overloads of 0.0 s.
TEST_P(UnfilledValuesViews, IntervalOverloadsTheFileDoesNotHoldShowAsMissing) {
  const fixtures::Measurement m = UnfilledMeasurement();
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("intervals.norvdl", {UnfilledIntervalFile(m)})});
  ASSERT_EQ(Windows().size(), 1u);
  const bool comma = Comma();
  const QString missing = comma ? "-99,9" : "-99.9";
  const struct {
    Kind kind;
    QString text;
  } files[] = {{Kind::kCsv, ExportText("intervals.csv", {"Comma Delimited File (csv)", {}, {}})},
               {Kind::kTxt, ExportText("intervals.txt", {"Text", "(tab)", {}})},
               {Kind::kXlsx, ExportText("intervals.xlsx", {"Excel Workbook", {}, {}})}};
  for (const auto& [k, text] : files) {
    const QStringList lines = Section(text, k, "Measurement History").split('\n');
    ASSERT_GE(lines.size(), 8) << Name(k) << "\n" << text.toStdString();
    // The TAB text sets each field in 15 characters, an empty one too.
    auto split = [&, k = k](QString line) {
      line.remove('\r');
      return TableFields(line, k, comma);
    };
    const QStringList headings = split(lines[1]);
    const qsizetype count = headings.indexOf("# Overloads"), band = headings.indexOf("# OBA Overloads");
    ASSERT_TRUE(count > 0 && band > count) << Name(k) << ": " << headings.join('|').toStdString();
    EXPECT_EQ(headings.value(count + 1), "Duration");
    EXPECT_EQ(headings.value(band + 1), "Duration");
    for (int i = 0; i < 6; ++i) {
      const QStringList f = split(lines[2 + i]);
      const std::string where = std::string(Name(k)) + " interval " + std::to_string(i + 1) + ": " + f.join('|').toStdString();
      ASSERT_EQ(f.value(0), QString::number(i + 1)) << where;
      for (qsizetype at : {count, band}) {
        EXPECT_EQ(f.value(at), "---") << where;
        if (k == Kind::kXlsx)
          EXPECT_NEAR(f.value(at + 1).toDouble(), -99.94, 1e-4) << where;
        else
          EXPECT_EQ(f.value(at + 1), missing) << where;
      }
    }
  }
}

// The overload counters, from the first twelve-word block the instrument writes beside its
// results, in a sound-level, an FFT and a room-acoustics file: none of 0.0 s (no second is
// flagged overloaded) in every view; without that block "---" for count and duration, never 0
// overloads. A room-acoustics measurement shows only the band analyser's rows.
TEST_P(UnfilledValuesViews, OverloadCountersShowWhatTheFileHolds) {
  const fixtures::Bytes sl = fixtures::SoundLevelDataFile(UnfilledMeasurement(), {true, true, true});
  fixtures::Measurement m = UnfilledMeasurement();
  m.identifier = "FFT0001";
  const fixtures::Bytes fft = fixtures::FftDataFile(m);
  m.identifier = "RTA0001";
  const fixtures::Bytes rt = fixtures::Rt60DataFile(m);
  const struct {
    const char* name;
    bool kept, overall, bands;
  } files[] = {{"sound level", true, true, true}, {"sound level without the block", false, true, true},
               {"FFT", true, true, false},        {"FFT without the block", false, true, false},
               {"RT-60", true, false, true},      {"RT-60 without the block", false, false, true}};
  answer.Always("Localized dates may not convert correctly", "Yes");
  StartProgram({WriteArchive("overloads.norvdl", {sl, fixtures::WithoutBlocks(sl, 29), fft, fixtures::WithoutBlocks(fft, 29), rt,
                                                  fixtures::WithoutBlocks(rt, 29)})});
  ASSERT_EQ(Windows().size(), 1u);
  auto* window = dynamic_cast<shell::CChildFrame*>(Windows().front());
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->Combo()->count(), int(std::size(files)));
  const bool comma = Comma();
  for (int n = 0; n < int(std::size(files)); ++n) {
    // The record picked from the window's list, as a user picks it.
    ASSERT_TRUE(ChooseItem(window->Combo(), window->Combo()->itemText(n)));
    Settle();
    const RecordViews v = ReadShownRecord(QString("overloads%1").arg(n));
    for (Kind k : {Kind::kReport, Kind::kPdf, Kind::kCsv, Kind::kTxt, Kind::kXlsx}) {
      for (const auto& [what, time] : {std::pair{"# Overloads", "Overload Duration"}, {"# OBA Overloads", "OBA Overload Duration"}}) {
        const std::string where = std::string(files[n].name) + " " + Name(k) + " " + what;
        const QStringList count = Row(v.Of(k), k, comma, what);
        const QStringList duration = Row(v.Of(k), k, comma, time);
        if (!(QString(what).contains("OBA") ? files[n].bands : files[n].overall)) {
          EXPECT_TRUE(count.isEmpty()) << where;
          continue;
        }
        ASSERT_FALSE(count.isEmpty() || duration.isEmpty()) << where << "\n" << v.Of(k).toStdString();
        const QString seconds = files[n].kept ? (k == Kind::kXlsx ? "0" : comma ? "0,0" : "0.0") : "---";
        EXPECT_EQ(count.value(1), files[n].kept ? "0" : "---") << where << ": " << count.join('|').toStdString();
        EXPECT_EQ(duration.mid(1).filter(QRegularExpression(".")), QStringList({seconds, "s"}))
            << where << ": " << duration.join('|').toStdString();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, UnfilledValuesViews,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
