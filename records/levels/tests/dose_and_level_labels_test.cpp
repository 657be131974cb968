/*
 * Checks the dose standard table and the label builders by comparing their output with literal
 * texts and numbers. The dose test reads the table's fields first, then the list texts made from
 * them. The label tests reuse output strings that already hold text, so a result that was appended
 * or left untouched would fail.
 */
#include <gtest/gtest.h>

#include "records/levels/dose_table.h"
#include "records/levels/level_labels.h"

namespace {

TEST(DoseTable, TheFiveStandards) {
  struct Row {
    const char16_t* name;
    int enabled, rate;
    float threshold, level, time;
  };
  const Row expected[] = {
      {u"OSHA 1", 1, 5, 90, 90, 8}, {u"OSHA 2", 1, 5, 80, 90, 8}, {u"NIOSH", 1, 3, 80, 85, 8},
      {u"ACGIH", 1, 3, 80, 85, 8},  {u"IEC", 0, 3, 80, 85, 8},
  };
  // ASSERT ends the test here on a wrong count, since the loop below would read past the five
  // expected rows.
  ASSERT_EQ(kDoseStandardCount, 5u);
  for (size_t i = 0; i < kDoseStandardCount; ++i) {
    const auto& d = DoseStandardTable[i];
    EXPECT_EQ(CString(d.name), expected[i].name);
    EXPECT_EQ(d.enabled, expected[i].enabled);
    EXPECT_EQ(d.exchangeRate, expected[i].rate);
    EXPECT_EQ(d.threshold, expected[i].threshold);
    EXPECT_EQ(d.criterionLevel, expected[i].level);
    EXPECT_EQ(d.criterionTime, expected[i].time);
  }
  auto texts = GetDoseStandardListTexts(1);
  EXPECT_EQ(texts, (std::array<CString, 6>{u"OSHA 2", u"5", u"80.0", u"90.0", u"8.0", u"Enabled"}));
  EXPECT_EQ(GetDoseStandardListTexts(4)[5], u"Disabled");
  EXPECT_EQ(GetDoseStandardListTexts(5)[0], u"");
}

TEST(LevelLabels, MetricNames) {
  struct Case {
    const char16_t* format;
    int weighting, detector;
    const char16_t* suffix;
    const char16_t* name;
  };
  // Indexes -1 and 3 lie just outside the tables and add nothing. A third "%s" vanishes, while
  // "%n" and "%d" stay as plain text.
  const Case cases[] = {
      {u"", 0, 2, u"max", u"LASmax"},   {u"", -1, 1, u"", u"LF"},         {u"", 2, 0, u"min", u"LZImin"},
      {u"", 1, 3, u"eq", u"LCeq"},      {u"%s%s", 1, 1, u"", u"CF"},      {u"L%s%seq %s%%", 0, 1, u"", u"LAFeq %"},
      {u"%n%d%s", 0, 0, u"", u"%n%dA"},
  };
  for (const auto& c : cases) {
    CString out = u"old";
    FormatMetricName(out, c.format, c.weighting, c.detector, c.suffix);
    EXPECT_EQ(out, c.name) << platform::ToUtf8(c.format);
  }
  CString out;
  GetMetricName(out, 0, 2, u"max");
  EXPECT_EQ(out, u"LASmax");
}

TEST(LevelLabels, DayEveningNightLabels) {
  DayNightPeriods p{7 * 3600, 19 * 3600, 22 * 3600};
  CString labels[7];
  FormatDayNightLabels(labels, &p, u' ');
  // The day-night day runs on to nightStart (22:00); the day-evening-night one stops at
  // eveningStart (19:00).
  const char16_t* expected[7] = {u"Ldn",  u"LDay 07:00-22:00", u"LNight 22:00-07:00", u"Lden",
                                 u"LDay 07:00-19:00", u"LEvening 19:00-22:00", u"LNight 22:00-07:00"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(labels[i], expected[i]) << i;
  // 06:30:59 must read 06:30: seconds are cut off, not rounded.
  p.dayStart = 6 * 3600 + 30 * 60 + 59;
  FormatDayNightLabels(labels, &p, u'\n');
  EXPECT_EQ(labels[4], u"LDay\n06:30-19:00");
  FormatDayNightLabels(labels, nullptr, u' ');
  EXPECT_EQ(labels[1], u"");
}

TEST(LevelLabels, LnfStatistics) {
  EXPECT_TRUE(UsesLnfStatistics(0x800000, 2));
  EXPECT_TRUE(UsesLnfStatistics(0xFFFFFFFF, 3));
  // Modes 1 and 4 border the accepted pair; 0x400000 is bit 22, one below the tested flag.
  EXPECT_FALSE(UsesLnfStatistics(0x800000, 1));
  EXPECT_FALSE(UsesLnfStatistics(0x800000, 4));
  EXPECT_FALSE(UsesLnfStatistics(0x400000, 2));
}

}  // namespace
