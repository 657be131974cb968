#include "records/levels/level_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>

using platform::ToUtf8;

TEST(LevelFormat, PowerAndLevelKeepTheMissingRule) {
  struct Case { float power; float level; } cases[] = {
      {0.0f, kMissingLevel}, {-1.0f, kMissingLevel}, {1e37f, kMissingLevel}, {9.9e36f, kMissingLevel},
      {1.0f, 0.0f},          {10.0f, 10.0f},         {1e9f, 90.0f},
  };
  for (auto c : cases) EXPECT_NEAR(PowerToLevel(c.power), c.level, 1e-4) << c.power;
  EXPECT_NEAR(LevelToPower(30.0f), 1000.0f, 1e-2);
  EXPECT_FALSE(IsLevelPresent(kMissingLevel));
  EXPECT_TRUE(IsLevelPresent(-99.9f));
}

TEST(LevelFormat, CorrectedDba) {
  EXPECT_FLOAT_EQ(GetCorrectedDba(nullptr), -99.9f);
  // Flat 60 dB spectrum: no band stands out, so the result is the A-weighted sum of bands 2..11.
  float flat[12];
  for (float& f : flat) f = 60.0f;
  double sum = 0;
  const double w[10] = {-39.4, -26.2, -16.1, -8.6, -3.2, 0, 1.2, 1.0, -1.1, -6.6};
  for (double x : w) sum += std::pow(10.0, (60.0 + x) / 10.0);
  EXPECT_NEAR(GetCorrectedDba(flat), 10 * std::log10(sum), 0.01);
  // A tonal 1 kHz band 10 dB above its neighbours is raised by 5 dB before weighting.
  float tonal[12];
  for (float& f : tonal) f = 40.0f;
  tonal[7] = 70.0f;
  double s2 = 0;
  for (int i = 2; i <= 11; ++i) s2 += std::pow(10.0, ((i == 7 ? 75.0 : 40.0) + w[i - 2]) / 10.0);
  EXPECT_NEAR(GetCorrectedDba(tonal), 10 * std::log10(s2), 0.01);
  float silent[12];
  for (float& f : silent) f = -500.0f;  // energies underflow to 0
  EXPECT_FLOAT_EQ(GetCorrectedDba(silent), kMissingLevel);
}

TEST(LevelFormat, DurationsAndClockTimes) {
  struct Case { float seconds; const char* text; } cases[] = {
      {-1.0f, "  ---  "},
      {-0.9f, "  ---  "},
      {0.0f, "00:00:00.0"},
      {90061.5f, "1 Day 01:01:01.5"},
      {172800.0f, "2 Days 00:00:00.0"},
      // The shown tenth carries into minutes, hours and days.
      {59.96f, "00:01:00.0"},
      {3599.95f, "00:59:59.9"},  // the float is 3599.94995...: no carry
      {3599.96f, "01:00:00.0"},
      {86399.96f, "1 Day 00:00:00.0"},
      {7200.0f, "02:00:00.0"},
      // The tenth every other view shows for the seconds: an exact half away from zero, a
      // float just below a half (0.45 is 0.449999988) down.
      {0.25f, "00:00:00.3"},
      {3599.25f, "00:59:59.3"},
      {0.45f, "00:00:00.4"},
      // Week-long and four-week archives, 100 h and 1000 h: days counted on, never wrapped.
      {604800.0f, "7 Days 00:00:00.0"},
      {360000.0f, "4 Days 04:00:00.0"},
      {3600000.0f, "41 Days 16:00:00.0"},
      {2419200.0f, "28 Days 00:00:00.0"},
      {2419199.5f, "27 Days 23:59:59.5"},
  };
  for (auto c : cases) EXPECT_EQ(ToUtf8(FormatDuration(c.seconds)), c.text) << c.seconds;
  EXPECT_EQ(ToUtf8(FormatHms(90061)), "25:01:01");
  EXPECT_EQ(ToUtf8(FormatHms(360000)), "100:00:00");
  EXPECT_EQ(ToUtf8(FormatHms(3600000 + 59)), "1000:00:59");
  EXPECT_EQ(SecondsToHhmm(3600 * 13 + 60 * 7 + 59), 1307u);
  EXPECT_EQ(HhmmToSeconds(1307), (13u * 60 + 7) * 60);
  EXPECT_FLOAT_EQ(PeriodCodeToSeconds(5), 1.0f);
  EXPECT_FLOAT_EQ(PeriodCodeToSeconds(99), 1.0f);
  EXPECT_FLOAT_EQ(PeriodCodeToSeconds(21), 0.0025f);
  EXPECT_FLOAT_EQ(PeriodCodeToSeconds(20), 86400.0f);
}

TEST(LevelFormat, SoundExposureUnits) {
  CString fmt, unit;
  EXPECT_NEAR(FormatSoundExposure(0.0005f, fmt, unit, true), 500.0f, 1e-3);
  EXPECT_EQ(ToUtf8(fmt), "%5.1f");
  EXPECT_EQ(ToUtf8(unit), "\xC2\xB5Pa\xC2\xB2h");
  EXPECT_NEAR(FormatSoundExposure(2.5f, fmt, unit, true), 2.5f, 1e-6);
  EXPECT_EQ(ToUtf8(fmt), "%6.4f");
  EXPECT_EQ(ToUtf8(unit), "Pa\xC2\xB2h");
  EXPECT_NEAR(FormatSoundExposure(0.5f, fmt, unit, true), 500.0f, 1e-3);
  EXPECT_EQ(ToUtf8(unit), "mPa\xC2\xB2h");
  FormatSoundExposure(2.5f, fmt, unit, false);
  EXPECT_EQ(ToUtf8(fmt), "2.500000");
}

TEST(LevelFormat, SoundExposureShownValueCarriesIntoTheNextUnitAndDecimals) {
  // Each exposure with the text a reader must see: value formatted with the returned format
  // (as the report and the text export apply it), then the unit. A value that would show as
  // 1000 in a small unit moves up a unit; a tie rounds away from zero in its field.
  struct Case { float exposure; const char* text; } cases[] = {
      {0.99996f, "1.0000 Pa\xC2\xB2h"},        // 999.96 mPa²h
      {0.00099996f, "1.000 mPa\xC2\xB2h"},    // 999.96 µPa²h
      {0.99994f, "999.9 mPa\xC2\xB2h"},        // rounds below 1000: stays
      {0.0000099996f, "10.00 \xC2\xB5Pa\xC2\xB2h"},  // 9.9996 µPa²h: four digits, not 10.000
      {9.99996f, "10.000 Pa\xC2\xB2h"},
      {0.5f, "500.0 mPa\xC2\xB2h"},
      {2.03125f, "2.0313 Pa\xC2\xB2h"},
      {12.0625f, "12.063 Pa\xC2\xB2h"},
      {12344.5f, " 12345 Pa\xC2\xB2h"},
  };
  for (auto c : cases) {
    CString fmt, unit;
    const float value = FormatSoundExposure(c.exposure, fmt, unit, true);
    EXPECT_EQ(ToUtf8(FormatFixedLike(ToUtf8(fmt).c_str(), value)) + " " + ToUtf8(unit), c.text) << c.exposure;
  }
}

TEST(LevelFormat, NumbersAndTexts) {
  EXPECT_EQ(CountDecimalPlaces(2.5, u"."), 1);
  EXPECT_EQ(CountDecimalPlaces(3.0, u"."), 0);
  EXPECT_EQ(CountDecimalPlaces(0.125, u"."), 3);
  EXPECT_EQ(ToUtf8(FormatZeroValue(2, u",")), "0,00");
  EXPECT_EQ(ToUtf8(FormatZeroValue(0, u",")), "0");
  EXPECT_EQ(ToUtf8(FormatZeroValue(1, u".")), "0.0");
  EXPECT_TRUE(IsValidNameText(u"Site_01", u"_"));
  EXPECT_FALSE(IsValidNameText(u"Site 01", u"_"));
  EXPECT_FALSE(IsValidNameText(u"a-b", u""));
  EXPECT_FALSE(IsValidNameText(CString(u"AB\0<x> y", 7), u"_.-"));  // a pasted zero hides nothing after it
  EXPECT_FALSE(IsValidNameText(CString(u"AB\0", 3), u"_.-"));
  EXPECT_EQ(ToUtf8(TabsToFixedColumns(u"ab\t\tcdefgh\tx", 4)), "ab  cdefx   ");
  CString t = u"ab";
  PadRight(t, 4);
  EXPECT_EQ(t, u"ab  ");
  PadRight(t, 1);
  EXPECT_EQ(t, u"ab  ");
}

TEST(LevelFormat, SpectrumTextColumns) {
  EXPECT_TRUE(FormatSpectrumText(nullptr, u',').empty());
  SpectrumBlock oct{};
  oct.bandCount = 12;
  for (int i = 0; i < 12; ++i) oct.bands[i] = 50.0f + i;
  std::string text = ToUtf8(FormatSpectrumText(&oct, u';'));
  int columns = 0, dashes = 0;
  size_t start = 0;
  for (size_t at; (at = text.find(';', start)) != std::string::npos; start = at + 1) {
    ++columns;
    if (text.compare(start, at - start, "---") == 0) ++dashes;
  }
  EXPECT_EQ(columns, 36);
  EXPECT_EQ(dashes, 24);
  EXPECT_EQ(text.substr(0, 10), "---;50.0;-");
  SpectrumBlock third{};
  third.bandCount = 40;  // more than the block holds: only 36 are written
  std::string t3 = ToUtf8(FormatSpectrumText(&third, u','));
  EXPECT_EQ(std::count(t3.begin(), t3.end(), ','), 36);
  // Band levels at a tie read as the level views show them: -0.25 is -0.3, 61.25 is 61.3.
  third.bandCount = 2;
  third.bands[0] = -0.25f;
  third.bands[1] = 61.25f;
  EXPECT_EQ(ToUtf8(FormatSpectrumText(&third, u',')), "-0.3,61.3,");
}

TEST(LevelFormat, CodeTables) {
  CodeEntry table[5] = {};
  for (int i = 0; i < 5; ++i) {
    table[i].code = i;
    table[i].stringId = -1;
    table[i].value = 100u + i;
  }
  table[4].code = 7;  // a code at or above the count is never found
  EXPECT_EQ(LookupCodeValue(table, 5, 2), 102u);
  EXPECT_EQ(LookupCodeValue(table, 5, 7), 0u);
  EXPECT_EQ(LookupCodeValue(table, 5, -1), 0u);
  EXPECT_EQ(LookupCodeValue(table, 0, 0), 0u);
  EXPECT_EQ(LookupCodeStringId(table, 5, 1), -1);
  EXPECT_TRUE(LoadCodeLabel(table, 5, 1).empty());
}

TEST(LevelFormat, WeatherAndWind) {
  WeatherSummaryBlock w{};
  EXPECT_FLOAT_EQ(GetWeatherCountPercent(&w, 0), 0.0f);
  w.counters[0] = 1;
  w.counters[3] = 3;
  EXPECT_FLOAT_EQ(GetWeatherCountPercent(&w, 3), 75.0f);
  EXPECT_FLOAT_EQ(GetWeatherCountPercent(&w, 8), 0.0f);
  // The text and the number that workbooks write into their cells.
  struct Case {
    float degrees;
    int mode;
    const char* text;
    float number;
  };
  const Case cases[] = {
      {350.0f, 0, "N", 0.0f},        {100.0f, 0, "E", 4.0f},  {12000.0f, 1, "0.00\xC2\xB0", 0.0f},
      {90.0f, 2, "25.00%", 25.0f},   {180.0f, 3, "1.02V", 1.024f}, {-12000.0f, 0, "N", 0.0f},
      {271.5f, 7, "271.50\xC2\xB0", 271.5f},
      {22.125f, 7, "22.13\xC2\xB0", 22.125f},  // a stored tie: a half away from zero
  };
  for (const Case& c : cases) {
    CString v, u;
    EXPECT_FLOAT_EQ(FormatWindDirection(v, u, c.degrees, c.mode), c.number) << c.degrees << " " << c.mode;
    EXPECT_EQ(ToUtf8(v + u), c.text) << c.degrees << " " << c.mode;
    CString withUnit, bare;
    EXPECT_FLOAT_EQ(FormatWindDirectionWithUnit(withUnit, c.degrees, c.mode, true), c.number);
    FormatWindDirectionWithUnit(bare, c.degrees, c.mode, false);
    EXPECT_EQ(withUnit, v + u);
    EXPECT_EQ(bare, v);
  }
}

TEST(LevelFormat, FollowsTheUsersDecimalSeparator) {
  const char* saved = std::setlocale(LC_NUMERIC, nullptr);
  std::string keep = saved ? saved : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not generated";
  EXPECT_EQ(ToUtf8(FormatDuration(61.5f)), "00:01:01,5");
  EXPECT_EQ(CountDecimalPlaces(2.25, u","), 2);
  std::setlocale(LC_NUMERIC, keep.c_str());
}

TEST(LevelFormat, WeatherUnitsFollowTheRecordsUnitSystem) {
  EXPECT_FLOAT_EQ(ConvertWeatherValue(nullptr, 2, 20.0f), kMissingLevel);
  EXPECT_TRUE(GetWeatherUnitLabel(nullptr, 2).empty());

  WeatherUnitSource metric;
  metric.firmwareText = u"2.1.0";
  metric.firmwareNumber = 2.1f;
  WeatherUnitSource imperial = metric;
  imperial.unitSystem = 1;
  WeatherUnitSource oldImperial = imperial;  // firmware before 2 holds wind speed in km/h
  oldImperial.firmwareText = u"1.15";
  oldImperial.firmwareNumber = 1.15f;
  WeatherUnitSource unknown = metric;
  unknown.unitSystem = 2;

  struct Case { const WeatherUnitSource* record; int quantity; float value; float converted; const char* unit; };
  const Case cases[] = {
      {&metric, 1, 10.0f, 10.0f, "m/s"},
      {&metric, 2, 20.0f, 20.0f, "\xC2\xB0" "C"},
      {&imperial, 1, 10.0f, 22.36936f, "mi/h"},
      {&oldImperial, 1, 10.0f, 6.213712f, "MPH"},
      {&imperial, 2, 20.0f, 68.0f, "\xC2\xB0" "F"},
      {&imperial, 3, 50.0f, 50.0f, "%RH"},
      {&imperial, 4, 1013.0f, 1013.0f, "hPa"},
      {&imperial, 5, 25.4f, 1.0f, "in"},
      {&imperial, 6, 25.4f, 1.0f, "in/hr"},
      // Hail is a count per area: a square inch is 2.54 cm x 2.54 cm, so it holds 6.4516
      // times the hits of a square centimetre.
      {&imperial, 7, 100.0f, 100.0f * 2.54f * 2.54f, "hits/in\xC2\xB2"},
      {&imperial, 7, 0.0f, 0.0f, "hits/in\xC2\xB2"},
      {&imperial, 8, 100.0f, 100.0f * 2.54f * 2.54f, "hits/in\xC2\xB2h"},
      {&metric, 7, 100.0f, 100.0f, "hits/cm\xC2\xB2"},
      {&metric, 8, 100.0f, 100.0f, "hits/cm\xC2\xB2h"},
      {&imperial, 9, 10.0f, 32.8084f, "ft"},
      {&metric, 9, 10.0f, 10.0f, "m"},
      {&imperial, 10, 7.0f, 7.0f, ""},  // unknown quantity: value unchanged, no unit
      {&unknown, 2, 20.0f, kMissingLevel, ""},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(ConvertWeatherValue(c.record, c.quantity, c.value), c.converted, 1e-3) << c.quantity;
    EXPECT_EQ(ToUtf8(GetWeatherUnitLabel(c.record, c.quantity)), c.unit) << c.quantity;
  }
  EXPECT_EQ(ToUtf8(GetWeatherUnitLabel(&metric, 0)), "");

  // The record's own labels replace wind speed, temperature and humidity only.
  WeatherUnitSource own = imperial;
  own.userLabelFlag = 1;
  own.windSpeedLabel = u"knots";
  own.temperatureLabel = u"K";
  own.humidityLabel = u"g/m3";
  EXPECT_EQ(ToUtf8(GetWeatherUnitLabel(&own, 1)), "knots");
  EXPECT_EQ(ToUtf8(GetWeatherUnitLabel(&own, 2)), "K");
  EXPECT_EQ(ToUtf8(GetWeatherUnitLabel(&own, 3)), "g/m3");
  EXPECT_EQ(ToUtf8(GetWeatherUnitLabel(&own, 9)), "ft");
}
