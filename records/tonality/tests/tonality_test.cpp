// The tonality engine against values computed independently from ISO 1996-2 Annex C
// (tonality_reference.py, output checked in as tonality_reference.txt), plus the candidate
// search, the display data and the guards around damaged or unusual measures.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "records/levels/level_format.h"
#include "records/measures/measure_fft.h"
#include "records/tonality/tone_1996_2.h"

namespace {

// Levels agree with the double-precision reference within this many dB (the engine sums in
// single precision, as the stored results always were).
constexpr float kLevelTolerance = 0.01f;

// A measure of the given levels (dB per line); span and line-count codes 0 (20 kHz over 6400
// lines, 3.125 Hz per line) unless told.
std::unique_ptr<CMeasureFft> MakeMeasure(const std::vector<double>& levels, int window = 0, int spanCode = 0,
                                         int linesCode = 0) {
  auto m = std::make_unique<CMeasureFft>();
  m->bandCode = spanCode;
  m->setting3 = linesCode;
  m->SetWindowCode(window);
  const int n = static_cast<int>(levels.size());
  m->Header().lineCount = n;
  m->AllocSpectra(n);
  for (int i = 0; i < n; ++i) {
    const double level = levels[static_cast<size_t>(i)];
    const float power = level <= kMissingLevel ? 0.0f : static_cast<float>(std::pow(10.0, level / 10.0));
    m->AverageSpectrum()[i] = power;
    m->MaxSpectrum()[i] = power;
  }
  m->RecreateTonality(CMeasureFft::kStandardIso1996_2);
  return m;
}

// ---- the reference table ----

struct RefTone {
  int peak, cbFirst, cbLast, regFirst, regLast, bwOk, anaOk, noiseBoth;
  float freq, peakLevel, toneBw, critBw, lpt, lpn, dlta, kt;
};

struct RefCase {
  std::string name;
  int window = 0;
  double base = 0, slope = 0;
  std::vector<std::pair<int, double>> tones;
  std::vector<ToneRange> ranges;
  bool allMissing = false;
  std::vector<RefTone> expected;
};

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, sep);)
    if (!item.empty() && item != "-") out.push_back(item);
  return out;
}

std::vector<RefCase> LoadReference() {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/records/tonality/tests/tonality_reference.txt");
  std::vector<RefCase> cases;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "case") {
      RefCase c;
      std::string key, tones, ranges;
      int found = 0;
      words >> c.name >> key >> c.window >> key >> c.base >> key >> c.slope >> key >> tones >> key >> ranges >> key >>
          found;
      for (const std::string& t : Split(tones, ','))
        c.tones.emplace_back(std::stoi(t.substr(0, t.find(':'))), std::stod(t.substr(t.find(':') + 1)));
      for (const std::string& r : Split(ranges, ','))
        c.ranges.push_back({std::stoi(r.substr(0, r.find('-'))), std::stoi(r.substr(r.find('-') + 1))});
      c.allMissing = c.name == "all_missing";
      cases.push_back(std::move(c));
    } else if (kind == "tone") {
      RefTone t{};
      words >> t.peak >> t.freq >> t.peakLevel >> t.toneBw >> t.critBw >> t.cbFirst >> t.cbLast >> t.regFirst >>
          t.regLast >> t.lpt >> t.lpn >> t.dlta >> t.kt >> t.bwOk >> t.anaOk >> t.noiseBoth;
      cases.back().expected.push_back(t);
    }
  }
  return cases;
}

std::vector<double> ReferenceLevels(const RefCase& c) {
  std::vector<double> levels(6401);
  for (int k = 0; k < 6401; ++k)
    levels[static_cast<size_t>(k)] = c.allMissing ? kMissingLevel : c.base + c.slope * k + 0.3 * std::sin(1.7 * k);
  for (const auto& [line, level] : c.tones) levels[static_cast<size_t>(line)] = level;
  return levels;
}

TEST(Tonality, MatchesIndependentIso1996_2Values) {
  const std::vector<RefCase> cases = LoadReference();
  ASSERT_EQ(cases.size(), 9u) << "tonality_reference.txt not found or incomplete";
  for (const RefCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = MakeMeasure(ReferenceLevels(c), c.window);
    CTone1996_2& engine = *m->GetTonality();
    engine.Analyze();
    EXPECT_EQ(engine.GetRanges(), c.ranges);
    ASSERT_EQ(engine.m_tones.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const ToneEntry& got = engine.m_tones[i];
      const RefTone& want = c.expected[i];
      SCOPED_TRACE(want.peak);
      EXPECT_EQ(got.peakLine, want.peak);
      EXPECT_EQ(got.criticalBandFirstLine, want.cbFirst);
      EXPECT_EQ(got.criticalBandLastLine, want.cbLast);
      EXPECT_EQ(got.regressionFirstLine, want.regFirst);
      EXPECT_EQ(got.regressionLastLine, want.regLast);
      EXPECT_EQ(got.toneBandwidthOk, want.bwOk);
      EXPECT_EQ(got.analysisBandwidthOk, want.anaOk);
      EXPECT_EQ(got.noiseOnBothSides, want.noiseBoth);
      EXPECT_NEAR(got.frequency, want.freq, 1e-3);
      EXPECT_NEAR(got.toneBandwidth, want.toneBw, 1e-3);
      EXPECT_NEAR(got.criticalBandwidth, want.critBw, 1e-3);
      EXPECT_NEAR(got.peakLevel, want.peakLevel, kLevelTolerance);
      EXPECT_NEAR(got.toneLevel, want.lpt, kLevelTolerance);
      EXPECT_NEAR(got.maskingNoiseLevel, want.lpn, kLevelTolerance);
      EXPECT_NEAR(got.audibility, want.dlta, kLevelTolerance);
      EXPECT_NEAR(got.adjustment, want.kt, kLevelTolerance);
    }
  }
}

// ---- candidate search ----

std::vector<double> Flat(int n, double level) { return std::vector<double>(static_cast<size_t>(n), level); }

TEST(Tonality, SearchFindsTheRiseAndFallOfOneCandidate) {
  auto m = MakeMeasure({10, 10.5, 15, 20, 15, 10, 9.8, 9.7});
  CTone1996_2& engine = *m->GetTonality();
  const ToneRangeList expected{{2, 4}};
  EXPECT_EQ(engine.FindRisingRanges(), expected);
  EXPECT_EQ(engine.FindFallingRanges(), expected);
  EXPECT_EQ(engine.FindToneRanges(), expected);
}

// Deterministic rough spectrum with many candidates: the merged list must hold exactly the
// lines that either search marks, as disjoint ranges with a gap between neighbours.
TEST(Tonality, MergedRangesCoverBothSearchesWithoutAdjacentRanges) {
  std::vector<double> levels(2000);
  uint32_t seed = 12345;
  for (double& l : levels) {
    seed = seed * 1103515245u + 12345u;
    l = 40.0 + static_cast<double>((seed >> 16) % 800) / 100.0;  // 40 .. 48 dB
  }
  auto m = MakeMeasure(levels);
  CTone1996_2& engine = *m->GetTonality();
  const ToneRangeList rising = engine.FindRisingRanges();
  const ToneRangeList falling = engine.FindFallingRanges();
  const ToneRangeList merged = engine.FindToneRanges();
  ASSERT_GT(rising.size(), 20u);
  ASSERT_GT(falling.size(), 20u);
  for (size_t i = 1; i < merged.size(); ++i) EXPECT_GT(merged[i].first, merged[i - 1].last + 1) << i;
  for (int k = 0; k < 2000; ++k) {
    const bool inSearch = engine.IsInRanges(rising, k) || engine.IsInRanges(falling, k);
    EXPECT_EQ(engine.IsInRanges(merged, k), inSearch) << k;
  }
  // Analyse too: every tone lies in a merged range and has a sane critical band.
  engine.Analyze();
  for (const ToneEntry& t : engine.m_tones) {
    EXPECT_TRUE(engine.IsInRanges(merged, t.peakLine));
    EXPECT_LE(t.criticalBandFirstLine, t.peakLine);
    EXPECT_GE(t.criticalBandLastLine, t.peakLine);
  }
}

TEST(Tonality, ShortMissingOrUnboundSpectraGiveNoTones) {
  const std::vector<double> peak{10, 30, 10};
  for (int n : {1, 2, 3}) {
    auto m = MakeMeasure(std::vector<double>(peak.begin(), peak.begin() + n));
    m->GetTonality()->Analyze();
    EXPECT_TRUE(m->GetTonality()->m_tones.empty()) << n;
    EXPECT_TRUE(m->GetTonality()->GetRanges().empty()) << n;
  }
  CTone1996_2 unbound;
  EXPECT_FALSE(unbound.IsReady());
  unbound.Analyze();
  EXPECT_TRUE(unbound.m_tones.empty());
  EXPECT_EQ(unbound.LineToFrequency(10), 0.0f);
  EXPECT_EQ(unbound.GetCriticalBandwidth(1000.0f), 0.0f);
  EXPECT_EQ(unbound.FrequencyToLine(1000.0f), 0);
}

TEST(Tonality, MeasureThatLostItsSpectrumLeavesTheResultsUntouched) {
  std::vector<double> levels = Flat(1000, 40.0);
  levels[319] = 65;
  levels[320] = 70;
  levels[321] = 65;
  auto m = MakeMeasure(levels);
  CTone1996_2& engine = *m->GetTonality();
  engine.Analyze();
  ASSERT_EQ(engine.m_tones.size(), 1u);
  m->SetDefaults();  // frees the spectra
  EXPECT_FALSE(engine.IsReady());
  engine.Analyze();
  EXPECT_EQ(engine.m_tones.size(), 1u);
  EXPECT_EQ(engine.GetRanges().size(), 1u);
}

// A rise on the very last line has no fall after it: the search must end, not spin.
TEST(Tonality, RiseOnTheLastLineEndsTheSearch) {
  std::vector<double> levels = Flat(64, 20.0);
  levels.back() = 40.0;
  auto m = MakeMeasure(levels);
  EXPECT_TRUE(m->GetTonality()->FindRisingRanges().empty());
  m->GetTonality()->Analyze();
  EXPECT_TRUE(m->GetTonality()->m_tones.empty());
}

// ---- assessment details ----

std::vector<double> ThreeTones() {
  std::vector<double> levels = Flat(2000, 30.0);
  for (int peak : {320, 640, 1280}) {
    levels[static_cast<size_t>(peak - 1)] = 50;
    levels[static_cast<size_t>(peak)] = 55;
    levels[static_cast<size_t>(peak + 1)] = 51;
  }
  return levels;
}

TEST(Tonality, ToneLinesMarkersAndCurves) {
  auto m = MakeMeasure(ThreeTones());
  CTone1996_2& engine = *m->GetTonality();
  engine.Analyze();
  ASSERT_EQ(engine.GetToneCount(), 3);
  EXPECT_EQ(engine.GetToneLine(1), 640);
  EXPECT_EQ(engine.GetToneLine(5), 0);
  EXPECT_EQ(engine.GetToneLine(-1), 0);

  const std::vector<float>& one = engine.GetToneMarkers(1);
  ASSERT_EQ(one.size(), 2000u);
  for (int k = 0; k < 2000; ++k) EXPECT_FLOAT_EQ(one[k], k == 640 ? 65.0f : kMissingValue) << k;
  int marked = 0;
  for (float v : engine.GetAllToneMarkers()) marked += v != kMissingValue;
  EXPECT_EQ(marked, 3);

  engine.BuildCriticalBandCurves();
  engine.BuildRegressionCurves();
  const ToneEntry& t = engine.m_tones[1];
  const ToneCurve* band = engine.GetCriticalBandCurve(1);
  const ToneCurve* regression = engine.GetRegressionCurve(1);
  ASSERT_TRUE(band && regression);
  for (int k = 0; k < 2000; ++k) {
    const bool inBand = k >= t.criticalBandFirstLine && k <= t.criticalBandLastLine;
    EXPECT_FLOAT_EQ((*band)[k], inBand ? 65.0f : kMissingValue) << k;
    const bool inRegression = k >= t.regressionFirstLine && k <= t.regressionLastLine;
    if (inRegression)
      EXPECT_NEAR((*regression)[k], 30.0f, 1e-3) << k;  // flat noise: the line is the noise
    else
      EXPECT_EQ((*regression)[k], kMissingValue) << k;
  }
  EXPECT_EQ(engine.GetCriticalBandCurve(3), nullptr);
}

TEST(Tonality, CriticalBandwidthAdjustmentAndAnalysisBandwidth) {
  auto m = MakeMeasure(Flat(100, 30.0));
  CTone1996_2& e = *m->GetTonality();
  EXPECT_FLOAT_EQ(e.GetCriticalBandwidth(400.0f), 100.0f);
  EXPECT_FLOAT_EQ(e.GetCriticalBandwidth(500.0f), 100.0f);
  EXPECT_FLOAT_EQ(e.GetCriticalBandwidth(1000.0f), 200.0f);

  const struct {
    float audibility, kt;
  } kt[] = {{12.0f, 6.0f}, {10.0f, 6.0f}, {7.0f, 3.0f}, {4.0f, 0.0f}, {3.99f, 0.0f}, {-5.0f, 0.0f}};
  for (const auto& c : kt) {
    ToneEntry entry{};
    entry.audibility = c.audibility;
    EXPECT_FLOAT_EQ(e.GetAdjustment(entry), c.kt) << c.audibility;
  }

  // Hanning over 3.125 Hz lines: 4.6875 Hz, which is 5 % of 93.75 Hz.
  EXPECT_FLOAT_EQ(e.GetEffectiveBandwidth(), 4.6875f);
  ToneEntry entry{};
  entry.criticalBandwidth = 93.75f;
  EXPECT_FALSE(e.IsAnalysisBandwidthOk(entry));
  entry.criticalBandwidth = 100.0f;
  EXPECT_TRUE(e.IsAnalysisBandwidthOk(entry));
  entry.toneBandwidth = 10.0f;
  EXPECT_FALSE(e.IsToneBandwidthOk(entry));
  entry.toneBandwidth = 9.9f;
  EXPECT_TRUE(e.IsToneBandwidthOk(entry));
}

// Without a known window there is no noise bandwidth: the tone is found but not assessed,
// never reported with a bandwidth of 0 that would pass every test.
TEST(Tonality, UnknownWindowLeavesTheToneUnassessed) {
  std::vector<double> levels = Flat(400, 30.0);
  levels[100] = 60;
  ToneEntry known{};
  ASSERT_TRUE(MakeMeasure(levels, 0)->GetTonality()->ValidateTone({100, 100}, known));
  ASSERT_TRUE(known.toneBandwidthOk && known.analysisBandwidthOk);
  ASSERT_GT(known.adjustment, 0.0f);
  for (int window : {-1, 3, 99}) {
    SCOPED_TRACE(window);
    auto m = MakeMeasure(levels, window);
    CTone1996_2& e = *m->GetTonality();
    EXPECT_EQ(e.GetEffectiveBandwidth(), 0.0f);
    ToneEntry entry{};
    ASSERT_TRUE(e.ValidateTone({100, 100}, entry));
    EXPECT_EQ(entry.peakLine, 100);
    EXPECT_EQ(entry.toneLevel, kMissingLevel);
    EXPECT_EQ(entry.analysisBandwidthOk, 0);
    EXPECT_EQ(entry.maskingNoiseLevel, kMissingLevel);
    EXPECT_EQ(entry.audibility, kMissingLevel);
    EXPECT_EQ(entry.adjustment, kMissingLevel);
  }
}

TEST(Tonality, EqualMaximaTakeTheLowerLineAndWeakPeaksAreRejected) {
  std::vector<double> levels = Flat(200, 30.0);
  levels[100] = 50;
  levels[101] = 50;
  auto m = MakeMeasure(levels);
  CTone1996_2& e = *m->GetTonality();
  ToneEntry entry{};
  ASSERT_TRUE(e.ValidateTone({100, 101}, entry));
  EXPECT_EQ(entry.peakLine, 100);
  EXPECT_FLOAT_EQ(entry.toneBandwidth, 2 * 3.125f);

  levels[99] = 45;  // the line just outside is within 6 dB of the peak
  auto weak = MakeMeasure(levels);
  ToneEntry none{};
  EXPECT_FALSE(weak->GetTonality()->ValidateTone({100, 101}, none));
}

// Candidates whose neighbours lie outside the spectrum are refused instead of read.
TEST(Tonality, CandidatesAtTheSpectrumsEndsAreRefused) {
  auto m = MakeMeasure(Flat(50, 30.0));
  CTone1996_2& e = *m->GetTonality();
  ToneEntry entry{};
  EXPECT_FALSE(e.ValidateTone({0, 2}, entry));
  EXPECT_FALSE(e.ValidateTone({47, 49}, entry));
  EXPECT_FALSE(e.ValidateTone({-3, 4}, entry));
  EXPECT_FALSE(e.ValidateTone({10, 5}, entry));
}

// Levels below -1 dB are real levels: the peak is the true maximum of the candidate.
TEST(Tonality, TonesBelowMinusOneDecibelAreFound) {
  std::vector<double> levels = Flat(1000, -40.0);
  levels[319] = -15;
  levels[320] = -10;
  levels[321] = -15;
  auto m = MakeMeasure(levels);
  m->GetTonality()->Analyze();
  ASSERT_EQ(m->GetTonality()->m_tones.size(), 1u);
  EXPECT_EQ(m->GetTonality()->m_tones[0].peakLine, 320);
  EXPECT_NEAR(m->GetTonality()->m_tones[0].peakLevel, -10.0f, 1e-3);
}

// A measure whose line-count code says 6400 lines but which holds 801: the regression span
// ends at the last line held.
TEST(Tonality, RegressionStaysInsideTheLinesHeld) {
  std::vector<double> levels = Flat(801, 30.0);
  levels[789] = 50;
  levels[790] = 55;
  levels[791] = 50;
  auto m = MakeMeasure(levels);  // codes 0: 20 kHz, 6400 lines
  m->GetTonality()->Analyze();
  ASSERT_EQ(m->GetTonality()->m_tones.size(), 1u);
  const ToneEntry& t = m->GetTonality()->m_tones[0];
  EXPECT_EQ(t.regressionLastLine, 800);
  EXPECT_NEAR(t.regressionIntercept + t.regressionSlope * 790, 30.0f, 1e-2);
  m->GetTonality()->BuildRegressionCurves();
  EXPECT_EQ(m->GetTonality()->GetRegressionCurve(0)->size(), 801u);
}

// A header that claims more lines than the spectrum holds: the engine reads only what exists.
TEST(Tonality, HeaderLineCountAboveTheSpectrumIsBounded) {
  auto m = MakeMeasure(Flat(100, 30.0));
  m->Header().lineCount = 6000;
  m->RecreateTonality(1);
  EXPECT_EQ(m->GetTonality()->GetLineCount(), 100);
  m->GetTonality()->Analyze();
  EXPECT_TRUE(m->GetTonality()->m_tones.empty());
}

// Two threads analysing their own engines at once get the results of a lone analysis.
TEST(Tonality, ConcurrentAnalysesAreSafe) {
  std::vector<double> levels = ThreeTones();
  levels.resize(6401, 30.0);
  auto reference = MakeMeasure(levels);
  reference->GetTonality()->Analyze();
  const std::vector<ToneEntry> expected = reference->GetTonality()->m_tones;
  ASSERT_EQ(expected.size(), 3u);

  auto run = [&](int* mismatches) {
    auto m = MakeMeasure(levels);
    for (int i = 0; i < 30; ++i) {
      m->GetTonality()->Analyze();
      const auto& tones = m->GetTonality()->m_tones;
      if (tones.size() != expected.size() || tones[2].peakLine != expected[2].peakLine ||
          tones[2].maskingNoiseLevel != expected[2].maskingNoiseLevel)
        ++*mismatches;
      // The searches are safe outside an analysis as well.
      if (m->GetTonality()->FindRisingRanges().size() != 3) ++*mismatches;
    }
  };
  int a = 0, b = 0;
  std::thread t1(run, &a), t2(run, &b);
  t1.join();
  t2.join();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
}

}  // namespace
