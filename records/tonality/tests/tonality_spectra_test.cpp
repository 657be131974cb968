// The tonality engine on spectra as an instrument measures them: sines of known power in white
// noise of known density, Hanning-windowed and averaged on the instrument's line spacings, with
// fixed seeds. Each spectrum is assessed twice: by the engine, and by a plain double-precision
// implementation of the same method written here, line by line from its description; lines,
// ranges and flags must be equal and levels agree within 0.05 dB. Tones that are assessed
// must also come out near the physics of the signal (the known tone power and noise density).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "records/levels/level_format.h"
#include "records/measures/measure_fft.h"
#include "records/tonality/tone_1996_2.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMissing = -99.94;  // "not assessed" and "no level"
constexpr double kHanningNoiseBandwidth = 1.5;  // in lines

// ---- the measured spectrum ----

struct Tone {
  double hz, power;  // mean square, Pa^2
};

struct Signal {
  double spanHz;
  int lines;  // of the line-count setting; the spectrum holds lines + 1
  std::vector<Tone> tones;
  double density;  // white noise, Pa^2/Hz
  int averages;
  uint32_t seed;
};

void Fft(std::vector<std::complex<double>>& x) {
  const size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * w;
        x[i + k] = a + b;
        x[i + k + len / 2] = a - b;
      }
    }
  }
}

// The averaged power spectrum (Pa^2 per line) an analyser sampling at 2.56 x the span shows:
// Hanning blocks of 2.56 x lines samples, each line scaled so that a sine centred on it shows
// its mean square.
std::vector<float> Measure(const Signal& s) {
  const size_t n = size_t(std::lround(2.56 * s.lines));
  const double fs = 2.56 * s.spanHz;
  std::mt19937 random(s.seed);
  auto uniform = [&] { return (double(random()) + 0.5) / 4294967296.0; };
  auto gaussian = [&] { return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * kPi * uniform()); };
  std::vector<double> phase;
  for (size_t t = 0; t < s.tones.size(); ++t) phase.push_back(2.0 * kPi * uniform());
  const double sigma = std::sqrt(s.density * fs / 2.0);
  std::vector<double> window(n), sum(size_t(s.lines) + 1, 0.0);
  double s1 = 0;
  for (size_t i = 0; i < n; ++i) s1 += window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n));
  std::vector<std::complex<double>> block(n);
  for (int a = 0; a < s.averages; ++a) {
    for (size_t i = 0; i < n; ++i) {
      const double time = double(size_t(a) * n + i) / fs;
      double x = sigma * gaussian();
      for (size_t t = 0; t < s.tones.size(); ++t)
        x += std::sqrt(2.0 * s.tones[t].power) * std::sin(2.0 * kPi * s.tones[t].hz * time + phase[t]);
      block[i] = x * window[i];
    }
    Fft(block);
    for (size_t k = 0; k < sum.size(); ++k) sum[k] += 2.0 * std::norm(block[k]) / (s1 * s1);
  }
  std::vector<float> power;
  for (double p : sum) power.push_back(float(p / s.averages));
  return power;
}

// ---- the method, written out independently (double precision where the method allows) ----

struct Range {
  int first, last;
};

struct Assessed {
  int peak, cbFirst, cbLast, regFirst, regLast, regressionLines;
  bool bwOk, anaOk, noiseBoth;
  double hz, peakLevel, toneBw, critBw, lpt, lpn, dlta, kt;
};

struct Reference {
  std::vector<Range> ranges;
  std::vector<Assessed> tones;
};

Reference Assess(const std::vector<float>& power, double spanHz, int codeLines) {
  const double d = 1.0, w = kHanningNoiseBandwidth;
  const int n = int(power.size());
  std::vector<double> L(power.size());
  for (size_t k = 0; k < power.size(); ++k) {
    const float p = power[k];
    L[k] = p > 0.0f && p < 9.9e36f ? double(float(10.0 * std::log10(double(p)))) : double(float(kMissing));
  }
  auto rise = [&](int k) { return L[k] - L[k - 1] >= d && L[k - 1] - L[k - 2] < d; };
  auto fall = [&](int k) { return L[k] - L[k + 1] >= d && L[k + 1] - L[k + 2] < d; };

  // Candidates: from a rise up to the next fall, and from a fall down to the next rise.
  std::vector<bool> marked(power.size(), false);
  auto mark = [&](int a, int b) {
    for (int k = a; k <= b; ++k) marked[size_t(k)] = true;
  };
  for (int k = 2; k < n;) {
    int first = k;
    while (first < n && !rise(first)) ++first;
    if (first >= n) break;
    int last = first;
    while (last < n - 2 && !fall(last)) ++last;
    if (last >= n - 2) break;
    mark(first, last);
    k = last + 1;
  }
  for (int k = n - 3; k > 0;) {
    int last = k;
    while (last >= 0 && !fall(last)) --last;
    if (last < 0) break;
    int first = last;
    while (first >= 2 && !rise(first)) --first;
    if (first < 2) break;
    mark(first, last);
    k = first - 1;
  }
  Reference out;
  for (int k = 0; k < n;) {
    while (k < n && !marked[size_t(k)]) ++k;
    int end = k;
    while (end < n && marked[size_t(end)]) ++end;
    if (k >= n || end >= n) break;
    out.ranges.push_back({k, end - 1});
    k = end;
  }
  auto rangeOf = [&](int line) -> const Range* {
    for (const Range& g : out.ranges)
      if (g.first <= line && line <= g.last) return &g;
    return nullptr;
  };

  const float df = float(spanHz) / float(codeLines);
  for (const Range& g : out.ranges) {
    if (g.first < 1 || g.last + 1 >= n) continue;
    int peak = g.first;
    for (int k = g.first; k <= g.last; ++k)
      if (L[k] > L[peak]) peak = k;
    const double top = L[peak];
    if (!(top > std::max(L[g.first - 1], L[g.last + 1]) + 6.0)) continue;
    // The lines around the peak that stay within `drop` dB of it, inside the candidate.
    auto within = [&](double drop, int& lo, int& hi) {
      lo = peak;
      while (lo > g.first && top - L[lo - 1] <= drop) --lo;
      hi = peak;
      while (hi < g.last && top - L[hi + 1] <= drop) ++hi;
    };
    Assessed t{};
    t.peak = peak;
    t.peakLevel = top;
    int lo3, hi3, lo6, hi6;
    within(3.0, lo3, hi3);
    within(6.0, lo6, hi6);
    // Frequencies and line numbers in single precision, as the method states them.
    const float f = float(peak) * df;
    const float bc = f <= 500.0f ? 100.0f : 0.2f * f;
    t.hz = f;
    t.critBw = bc;
    t.toneBw = double(df) * (hi3 - lo3 + 1);
    t.cbFirst = int(std::max(0.0f, f - bc / 2.0f) / df + 0.5f);
    t.cbLast = int(std::min(f + bc / 2.0f, float(spanHz)) / df + 0.5f);
    const int h = int(0.75f * bc / df + 0.5f);
    t.regFirst = std::max(0, peak - h);
    t.regLast = std::min({peak + h, codeLines, n - 1});

    // Noise lines: a level, and in no candidate, or in the tone's own candidate outside its
    // critical band.
    const Range* own = rangeOf(peak);
    auto noise = [&](int k) {
      if (L[k] == double(float(kMissing))) return false;
      const Range* in = rangeOf(k);
      return !in || (in == own && (k < t.cbFirst || k > t.cbLast));
    };
    std::vector<int> xs;
    for (int k = t.regFirst; k <= t.regLast; ++k)
      if (noise(k)) xs.push_back(k);
    t.regressionLines = int(xs.size());
    double mx = 0, my = 0;
    for (int x : xs) mx += x, my += L[x];
    double a = 0, b = 0;
    if (xs.size() >= 2) {
      mx /= double(xs.size());
      my /= double(xs.size());
      double sxx = 0, sxy = 0;
      for (int x : xs) sxx += (x - mx) * (x - mx), sxy += (x - mx) * (L[x] - my);
      b = sxy / sxx;
      a = my - b * mx;
    }
    double tonePower = 0;
    for (int k = lo6; k <= hi6; ++k) tonePower += std::pow(10.0, L[k] / 10.0);
    t.lpt = 10.0 * std::log10(tonePower / w);
    t.bwOk = 0.1 * bc > t.toneBw;
    t.anaOk = 100.0 * w * df / bc < 5.0;
    t.lpn = t.dlta = t.kt = kMissing;
    if (t.bwOk && t.anaOk && xs.size() >= 2) {
      double noisePower = 0;
      for (int k = t.cbFirst; k <= t.cbLast; ++k) noisePower += std::pow(10.0, (a + b * k) / 10.0);
      t.lpn = 10.0 * std::log10(noisePower / w);
      t.dlta = t.lpt - t.lpn + 2.0 + std::log10(1.0 + std::pow(f / 502.0, 2.5));
      t.kt = t.dlta > 10.0 ? 6.0 : t.dlta >= 4.0 ? t.dlta - 4.0 : 0.0;
    }
    int below = 0, above = 0;
    for (int k = t.regFirst; k < peak; ++k) below += noise(k);
    for (int k = peak; k < t.regLast; ++k) above += noise(k);
    t.noiseBoth = below >= 1 && above >= 1;
    out.tones.push_back(t);
  }
  return out;
}

// What the signal itself says about a tone: its power, and the noise in the part of its
// critical band that the span shows.
struct Physics {
  double lpt, lpn, kt;
};
Physics PhysicsOf(const Tone& tone, double frequency, double criticalBandwidth, double density,
                  double spanHz) {
  Physics p;
  p.lpt = 10.0 * std::log10(tone.power);
  const double band = std::min(frequency + criticalBandwidth / 2, spanHz) - std::max(0.0, frequency - criticalBandwidth / 2);
  p.lpn = 10.0 * std::log10(density * band);
  const double dlta = p.lpt - p.lpn + 2.0 + std::log10(1.0 + std::pow(frequency / 502.0, 2.5));
  p.kt = dlta > 10.0 ? 6.0 : dlta >= 4.0 ? dlta - 4.0 : 0.0;
  return p;
}

// ---- the engine on a measured spectrum ----

int SpanCode(double hz) {
  for (int code = 0; code < 8; ++code)
    if (CMeasureFft::GetSpanHzOfCode(code) == unsigned(hz)) return code;
  return -1;
}
int LinesCode(int lines) {
  for (int code = 0; code < 5; ++code)
    if (CMeasureFft::GetLinesOfCode(code) == unsigned(lines)) return code;
  return -1;
}

std::unique_ptr<CMeasureFft> Engine(const std::vector<float>& power, double spanHz, int lines) {
  auto m = std::make_unique<CMeasureFft>();
  m->bandCode = SpanCode(spanHz);
  m->setting3 = LinesCode(lines);
  m->SetWindowCode(CMeasureFft::kWindowHanning);
  const int n = int(power.size());
  m->Header().lineCount = n;
  m->AllocSpectra(n);
  for (int k = 0; k < n; ++k) m->AverageSpectrum()[k] = m->MaxSpectrum()[k] = power[size_t(k)];
  m->RecreateTonality(CMeasureFft::kStandardIso1996_2);
  m->GetTonality()->Analyze();
  return m;
}

bool Present(double level) { return level > kMissing + 0.001; }

void ExpectSameAssessment(const CTone1996_2& engine, const Reference& ref) {
  ASSERT_EQ(engine.GetRanges().size(), ref.ranges.size());
  for (size_t i = 0; i < ref.ranges.size(); ++i) {
    EXPECT_EQ(engine.GetRanges()[i].first, ref.ranges[i].first) << i;
    EXPECT_EQ(engine.GetRanges()[i].last, ref.ranges[i].last) << i;
  }
  ASSERT_EQ(engine.m_tones.size(), ref.tones.size());
  for (size_t i = 0; i < ref.tones.size(); ++i) {
    const ToneEntry& got = engine.m_tones[i];
    const Assessed& want = ref.tones[i];
    SCOPED_TRACE("tone at line " + std::to_string(want.peak));
    EXPECT_EQ(got.peakLine, want.peak);
    EXPECT_EQ(got.criticalBandFirstLine, want.cbFirst);
    EXPECT_EQ(got.criticalBandLastLine, want.cbLast);
    EXPECT_EQ(got.regressionFirstLine, want.regFirst);
    EXPECT_EQ(got.regressionLastLine, want.regLast);
    EXPECT_EQ(got.toneBandwidthOk, want.bwOk);
    EXPECT_EQ(got.analysisBandwidthOk, want.anaOk);
    EXPECT_EQ(got.noiseOnBothSides, want.noiseBoth);
    EXPECT_NEAR(got.frequency, want.hz, 1e-3);
    EXPECT_NEAR(got.toneBandwidth, want.toneBw, 1e-3);
    EXPECT_NEAR(got.criticalBandwidth, want.critBw, 1e-3);
    EXPECT_NEAR(got.peakLevel, want.peakLevel, 0.05);
    EXPECT_NEAR(got.toneLevel, want.lpt, 0.05);
    EXPECT_NEAR(got.maskingNoiseLevel, want.lpn, 0.05);
    EXPECT_NEAR(got.audibility, want.dlta, 0.05);
    EXPECT_NEAR(got.adjustment, want.kt, 0.05);
  }
}

// Lines of a spectrum overwritten with powers that carry no level, each line relative to
// the first tone's nominal line.
struct Poke {
  int offset;
  float power;
};

struct SpectrumCase {
  const char* name;
  Signal signal;
  std::vector<Poke> pokes;
  int assessed;  // tones with Lpn, delta Lta and Kt
};

// Tones sit off the line centres (as real tones do), so their energy spreads over two or
// three lines and stays within 6 dB of the peak.
const std::vector<SpectrumCase>& Cases() {
  static const std::vector<SpectrumCase> cases = {
      {"tone near 500 Hz", {2000, 800, {{498.9, 4e-4}}, 1e-6, 48, 11}, {}, 1},
      {"well-averaged tone near 1 kHz", {5000, 1600, {{1001.5625, 1e-3}}, 1e-6, 400, 12}, {}, 1},
      {"two tones in each other's span", {5000, 1600, {{1001.0, 1e-3}, {1201.3, 3e-4}}, 1e-6, 100, 13}, {}, 2},
      {"tones at both edges", {1000, 400, {{31.3, 1e-3}, {986.1, 2e-3}}, 1e-6, 200, 14}, {}, 2},
      {"no tone", {5000, 1600, {}, 1e-6, 48, 15}, {}, 0},
      {"zero and missing lines", {5000, 1600, {{1001.5625, 1e-3}}, 1e-6, 48, 16},
       {{-41, -9999.0f}, {-40, 0.0f}, {-39, 0.0f}, {-38, 0.0f}, {38, 0.0f}, {39, 0.0f}, {40, 0.0f}, {41, 9.9e36f}},
       1},
      {"weak tone, 100 averages", {5000, 1600, {{701.7, 2e-4}}, 1e-6, 100, 17}, {}, 1},
  };
  return cases;
}

TEST(TonalitySpectra, EngineAgreesWithAnIndependentAssessmentAndWithPhysics) {
  for (const SpectrumCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Signal& s = c.signal;
    std::vector<float> power = Measure(s);
    const double df = s.spanHz / s.lines;
    for (const Poke& p : c.pokes) power[size_t(std::lround(s.tones.front().hz / df) + p.offset)] = p.power;
    auto m = Engine(power, s.spanHz, s.lines);
    const Reference ref = Assess(power, s.spanHz, s.lines);
    ExpectSameAssessment(*m->GetTonality(), ref);

    int assessed = 0;
    for (const ToneEntry& t : m->GetTonality()->m_tones) {
      if (!Present(t.adjustment)) continue;
      ++assessed;
      // The tone of the signal that this line shows.
      const Tone* tone = nullptr;
      for (const Tone& candidate : s.tones)
        if (std::fabs(candidate.hz - t.frequency) < 2 * df) tone = &candidate;
      ASSERT_NE(tone, nullptr) << "a tone the signal does not hold, at " << t.frequency << " Hz";
      const Physics p = PhysicsOf(*tone, t.frequency, t.criticalBandwidth, s.density, s.spanHz);
      EXPECT_NEAR(t.maskingNoiseLevel, p.lpn, 1.0) << t.frequency;
      EXPECT_NEAR(t.adjustment, p.kt, 1.0) << t.frequency;
    }
    EXPECT_EQ(assessed, c.assessed);
  }
}

// A 1001.5625 Hz tone of 1e-3 Pa^2 in white noise of 1e-6 Pa^2/Hz, 20 kHz over 6400 lines,
// 200 averages: so few noise steps reach 1 dB that one candidate runs from far below the tone
// to far above it and holds its whole regression span. Only the lines inside the critical
// band are the tone; the others are its masking noise.
TEST(TonalitySpectra, ToneWhoseCandidateHoldsItsWholeRegressionSpanIsAssessed) {
  const Signal s{20000, 6400, {{1001.5625, 1e-3}}, 1e-6, 200, 35};
  const std::vector<float> power = Measure(s);
  auto m = Engine(power, s.spanHz, s.lines);
  const CTone1996_2& e = *m->GetTonality();
  ASSERT_EQ(e.GetToneCount(), 1);
  const ToneEntry& t = e.m_tones[0];
  ASSERT_EQ(t.peakLine, 320);
  EXPECT_EQ(t.regressionFirstLine, 272);
  EXPECT_EQ(t.regressionLastLine, 368);
  // The fault this spectrum shows: the tone's own candidate covers the whole span.
  bool whole = false;
  for (const ToneRange& r : e.GetRanges())
    whole |= r.first <= t.regressionFirstLine && r.last >= t.regressionLastLine;
  ASSERT_TRUE(whole);

  const Reference ref = Assess(power, s.spanHz, s.lines);
  ASSERT_EQ(ref.tones.size(), 1u);
  // Critical band 900-1100 Hz (lines 288-352) inside the span 272-368: the noise lines are
  // 272-287 and 353-368.
  EXPECT_EQ(ref.tones[0].regressionLines, 32);
  ExpectSameAssessment(e, ref);
  EXPECT_EQ(t.noiseOnBothSides, 1);
  EXPECT_NEAR(t.maskingNoiseLevel, 10.0 * std::log10(1e-6 * 200.0), 0.5);  // -37.0 dB
  const Physics p = PhysicsOf(s.tones[0], t.frequency, t.criticalBandwidth, s.density, s.spanHz);
  EXPECT_NEAR(t.toneLevel, p.lpt, 0.5);
  EXPECT_NEAR(t.adjustment, p.kt, 1.0);
}

// A flat spectrum whose tone's span holds too few noise lines to fit: the noise, the
// audibility and the adjustment are unknown, the regression is flagged, nothing reads 0.
TEST(TonalitySpectra, FewerThanTwoNoiseLinesLeaveTheToneUnassessed) {
  // 1 kHz over 400 lines (2.5 Hz): a tone at line 100 has critical band lines 80-120 and
  // regression span 70-130.
  for (int noiseLines : {0, 1, 2}) {
    SCOPED_TRACE(noiseLines);
    std::vector<float> power(401, 1e4f);  // 40 dB
    for (int k = 70; k <= 130; ++k) power[size_t(k)] = 0.0f;
    power[100] = 1e7f;  // 70 dB
    if (noiseLines >= 1) power[70] = 1e4f;
    if (noiseLines >= 2) power[130] = 1e4f;
    auto m = Engine(power, 1000, 400);
    const CTone1996_2& e = *m->GetTonality();
    const Reference ref = Assess(power, 1000, 400);
    ExpectSameAssessment(e, ref);
    ASSERT_EQ(e.GetToneCount(), 1);
    const ToneEntry& t = e.m_tones[0];
    EXPECT_EQ(t.peakLine, 100);
    EXPECT_EQ(t.toneBandwidthOk, 1);
    EXPECT_EQ(t.analysisBandwidthOk, 1);
    if (noiseLines < 2) {
      EXPECT_EQ(t.maskingNoiseLevel, kMissingLevel);
      EXPECT_EQ(t.audibility, kMissingLevel);
      EXPECT_EQ(t.adjustment, kMissingLevel);
      EXPECT_EQ(t.noiseOnBothSides, 0);
    } else {
      // Two lines of 40 dB on either side: the noise is 40 dB on each of the 41 band lines.
      EXPECT_NEAR(t.maskingNoiseLevel, 40.0 + 10.0 * std::log10(41.0 / 1.5), 0.01);
      EXPECT_EQ(t.adjustment, 6.0f);
    }
  }
}

}  // namespace
