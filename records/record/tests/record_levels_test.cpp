// Derived levels of a record, checked against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "records/levels/level_format.h"
#include "records/record/norv_record.h"

namespace {

struct DoseCase {
  const char* name;
  uint8_t exchangeCode;
  float runTime;
  float doseLevel;
  float twa;
  float dose;
  float projected;
};

TEST(RecordLevels, DoseTwaAndProjectedDoseForEachExchangeRate) {
  // Criterion 90 dB over 8 h; q = 10 (code 3), 13.29 (4), 16.61 (5), 20 (6).
  const DoseCase cases[] = {
      {"3 dB full shift", 3, 28800, 90, 90, 100, 100},
      {"3 dB half shift", 3, 14400, 90, 90 - 3.0103f, 50, 100},
      {"4 dB half shift", 4, 14400, 90, 86, 50, 100},
      {"5 dB half shift", 5, 14400, 90, 85, 50, 100},
      {"6 dB half shift", 6, 14400, 90, 90 - 6.0206f, 50, 100},
      {"5 dB over criterion", 5, 28800, 95, 95, 200, 200},
      {"unknown code is 3 dB", 9, 28800, 80, 80, 10, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CNorvRecord r;
    r.SetResultF(17, c.runTime);
    r.doseSets[1].exchangeCode = c.exchangeCode;
    r.doseSets[1].criterionLevel = 90;
    r.doseSets[1].criterionHours = 8;
    r.doseLevels[1] = c.doseLevel;
    EXPECT_NEAR(r.GetTwa(1), c.twa, 0.01);
    EXPECT_NEAR(r.GetDose(1), c.dose, 0.05);
    EXPECT_NEAR(r.GetProjectedDose(1), c.projected, 0.05);
  }
}

TEST(RecordLevels, MissingInputsGiveTheMissingLevel) {
  CNorvRecord r;  // run time -1 s as constructed
  r.SetResultF(19, 80);
  r.doseLevels[0] = 85;
  r.doseSets[0].criterionLevel = 90;
  r.doseSets[0].criterionHours = 8;
  EXPECT_EQ(r.GetSel(), kMissingLevel);
  EXPECT_EQ(r.GetLep(0), kMissingLevel);
  EXPECT_EQ(r.GetTwa(0), kMissingLevel);
  EXPECT_EQ(r.GetDose(0), kMissingLevel);
  EXPECT_EQ(r.GetSoundExposure(0), 0.0f);
  EXPECT_NEAR(r.GetProjectedDose(0), 100 * std::pow(10.0f, -5.0f / 10), 0.01);  // needs no run time

  r.SetResultF(17, 0);
  EXPECT_EQ(r.GetSel(), kMissingLevel);
  r.SetResultF(17, 3600);
  r.doseSets[0].criterionHours = 0;
  EXPECT_EQ(r.GetLep(0), kMissingLevel);
  EXPECT_EQ(r.GetTwa(0), kMissingLevel);
  r.doseLevels[0] = kMissingLevel;
  EXPECT_EQ(r.GetProjectedDose(0), kMissingLevel);
  r.SetResultF(19, kMissingLevel);
  EXPECT_EQ(r.GetSel(), kMissingLevel);
  EXPECT_EQ(r.GetTwa(2), kMissingLevel);
  EXPECT_EQ(r.GetLep(-1), kMissingLevel);
}

TEST(RecordLevels, SelLepAndExposure) {
  CNorvRecord r;
  r.SetResultF(17, 100);  // 100 s
  r.SetResultF(19, 80);
  r.doseSets[0].criterionHours = 8;
  EXPECT_NEAR(r.GetSel(), 100, 0.001);
  EXPECT_NEAR(r.GetLep(0), 80 + 10 * std::log10(100.0 / 28800), 0.001);
  // 4e-10 x 10^8 x 2 h.
  EXPECT_NEAR(r.GetSoundExposure(2), 0.08, 1e-6);
  EXPECT_NEAR(r.GetSoundExposure(0), 0.04 / 36, 1e-6);
}

TEST(RecordLevels, StatisticalLevelsFromTheHistogram) {
  CNorvRecord r;
  r.histogramTotal = 100;
  r.histogram[600] = 50;
  r.histogram[700] = 50;
  r.histogram[0] = 12345;  // not a bin: the total count takes its place
  r.histogramBase = 20;
  r.statPercentages = {10, 90, 50, 0, 100, 99.9f};
  EXPECT_NEAR(r.GetLn(0), 90.0, 1e-4);
  EXPECT_NEAR(r.GetLn(1), 80.0, 1e-4);
  EXPECT_NEAR(r.GetLn(2), 80.0, 1e-4);
  EXPECT_EQ(r.GetLn(3), kMissingLevel);  // 0 % is outside (0, 100)
  EXPECT_EQ(r.GetLn(4), kMissingLevel);
  EXPECT_NEAR(r.GetLn(5), 80.0, 1e-4);
  EXPECT_EQ(r.GetLn(6), kMissingLevel);
  EXPECT_EQ(r.GetLn(-1), kMissingLevel);

  r.histogramTotal = 0;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.GetLn(i), kMissingLevel);

  // The static search takes its count from the first word and adds no base level.
  int32_t h[2002] = {};
  h[0] = 4;
  h[3] = 1;
  h[5] = 3;
  EXPECT_NEAR(CNorvRecord::CalcLnFromHistogram(50, h), 0.5, 1e-6);
  EXPECT_NEAR(CNorvRecord::CalcLnFromHistogram(90, h), 0.3, 1e-6);
  EXPECT_EQ(CNorvRecord::CalcLnFromHistogram(50, nullptr), kMissingLevel);
  EXPECT_NEAR(CNorvRecord::CalcLnFromHistogram(50, h, 4), 0.3, 1e-6);  // bounded by the array
}

TEST(RecordLevels, HistogramPresenceAndBins) {
  CNorvRecord r;
  r.histogram.fill(99999);
  EXPECT_FALSE(r.HasLnHistogram());
  // The words that are no bins (the first, which the translation sets to 0, and the two behind
  // bin 1999) do not make a histogram of a fill; a stored bin does, zero or not.
  r.histogram[0] = r.histogram[2000] = r.histogram[2001] = 0;
  EXPECT_FALSE(r.HasLnHistogram());
  r.histogram[1999] = 0;
  EXPECT_TRUE(r.HasLnHistogram());
  r.histogramBase = 30;
  EXPECT_NEAR(r.HistogramBinToLevel(255), 55.5, 1e-4);
}

void FillAccumulators(CNorvRecord& r, float meanPower) {
  const float seconds[5] = {43200, 10800, 32400, 54000, 32400};
  for (int p = 0; p < 5; ++p) {
    r.SetAccumulator(2 * p, meanPower * seconds[p]);
    r.SetAccumulator(2 * p + 1, seconds[p]);
  }
}

TEST(RecordLevels, DayNightRatings) {
  CNorvRecord r;
  r.SetResultI(36, 25200);
  r.SetResultI(37, 68400);
  r.SetResultI(38, 79200);
  r.SetResultF(30, 0);
  r.SetResultF(31, 0);
  FillAccumulators(r, 10e6f);
  EXPECT_EQ(r.GetLdn(), kMissingLevel);  // accumulators not valid yet
  EXPECT_EQ(r.GetLden(), kMissingLevel);
  EXPECT_EQ(r.GetLdnDay(), kMissingLevel);
  r.settings[0] |= CNorvRecord::kFlagDayNightValid;
  EXPECT_NEAR(r.GetLdn(), 60, 1e-3);
  EXPECT_NEAR(r.GetLden(), 60, 1e-3);
  EXPECT_NEAR(r.GetLdnDay(), 60, 1e-3);
  EXPECT_NEAR(r.GetLdnNight(), 60, 1e-3);
  EXPECT_NEAR(r.GetLdenDay(), 60, 1e-3);
  EXPECT_NEAR(r.GetLdenEvening(), 60, 1e-3);
  EXPECT_NEAR(r.GetLdenNight(), 60, 1e-3);

  // Standard penalties: Ldn = 10 log10((15 h x 10^6 + 9 h x 10^7) / 24 h) over 10^6.
  r.SetResultF(30, 5);
  r.SetResultF(31, 10);
  // N = 32400 s (9 h), E = 10800 s (3 h), D = 43200 s (12 h).
  EXPECT_NEAR(r.GetLdn(), 60 + 10 * std::log10((15 + 9 * 10.0) / 24), 1e-3);
  EXPECT_NEAR(r.GetLden(), 60 + 10 * std::log10((12 + 3 * std::pow(10.0, 0.5) + 9 * 10.0) / 24), 1e-3);

  // A pair without seconds has no level; night start = day start makes the day 0 s long.
  r.SetAccumulator(7, 0);
  EXPECT_EQ(r.GetLdnDay(), kMissingLevel);
  r.SetResultI(38, 25200);
  r.SetResultF(31, 0);
  EXPECT_NEAR(r.GetLdn(), 60, 1e-3);  // only the night part, 86400 s
  r.SetAccumulator(9, 0);
  EXPECT_EQ(r.GetLdn(), kMissingLevel);
}

TEST(RecordLevels, PeriodAndCodeTables) {
  EXPECT_FLOAT_EQ(CNorvRecord::GetPeriodSeconds(0), 0.02f);
  EXPECT_FLOAT_EQ(CNorvRecord::GetPeriodSeconds(5), 1.0f);
  EXPECT_FLOAT_EQ(CNorvRecord::GetPeriodSeconds(20), 86400.0f);
  EXPECT_FLOAT_EQ(CNorvRecord::GetPeriodSeconds(21), 0.0025f);
  EXPECT_FLOAT_EQ(CNorvRecord::GetPeriodSeconds(99), 1.0f);
  EXPECT_EQ(CNorvRecord::IndexToFreqWeightingCode(2), 3);
  EXPECT_EQ(CNorvRecord::IndexToFreqWeightingCode(3), -1);
  EXPECT_EQ(CNorvRecord::IndexToPeakWeightingCode(7), 5);
  EXPECT_EQ(CNorvRecord::IndexToDetectorCode(0), 3);
  EXPECT_EQ(CNorvRecord::IndexToDetectorCode(9), 1);
  EXPECT_EQ(CNorvRecord::FreqWeightingCodeToIndex(9), 0);
  EXPECT_EQ(CNorvRecord::PeakWeightingCodeToIndex(4), 0);
  EXPECT_EQ(CNorvRecord::PeakWeightingCodeToIndex(3), 2);
  EXPECT_EQ(CNorvRecord::SpectrumWeightingCodeToIndex(5), 2);
  EXPECT_EQ(CNorvRecord::DetectorCodeToIndex(2), 2);
  EXPECT_EQ(CNorvRecord::DetectorCodeToIndex(0), -1);
}

}  // namespace
