// FFT records for the export tests: settings by code, an overall measure with spectra, and
// history measures with their own start, duration and lines.
#pragma once
#include <cmath>
#include <cstring>
#include <memory>

#include "export_test_support.h"
#include "records/measures/fft_measure_values.h"

namespace export_test {

constexpr int64_t kFftStart = 1683115205;  // 2023-05-03 12:00:05

// Span and line codes: 0/0 20000 Hz x 6400, 4/4 1000 Hz x 400, 0/4 20000 Hz x 400.
struct FftSetup {
  int spanCode = 4, linesCode = 4, window = 0, stopMode = 0;
  int lines = 8;  // lines stored in the overall spectra
  int range = 0, gain = 0, history = 1, count = 12, time = 90;
};

inline float Power(float dB) { return float(std::pow(10.0, dB / 10.0)); }

// A measure of `lines` lines: average 40 + (line % 50) / 10 dB, maximum 10 dB above.
inline void FillMeasure(CMeasureFft& m, int lines, int64_t start, float seconds, int count) {
  m.Header().lineCount = lines;
  m.Header().overallCount = count;
  m.Header().overloads = 2;
  m.Header().overloadDuration = 3;
  m.Header().overallAverage = Power(50.0f);
  m.Header().overallMax = Power(65.5f);
  SetFftMeasureStart(m, start, 5000);
  SetFftMeasureDuration(m, seconds);
  m.AllocSpectra(lines);
  for (int i = 0; i < lines; ++i) {
    m.AverageSpectrum()[i] = Power(40.0f + float(i % 50) / 10.0f);
    m.MaxSpectrum()[i] = Power(50.0f + float(i % 50) / 10.0f);
  }
}

inline std::unique_ptr<CNorvRecord> FftRecord(const FftSetup& s = {}) {
  auto r = Record(CNorvRecord::kFft, u"FFT.1");
  r->fftWords = {s.window, s.spanCode, s.linesCode, s.stopMode, 1, 1, 0};
  r->headerWords[CNorvRecord::kHeaderWordCounts] = s.count;
  r->headerWords[CNorvRecord::kHeaderWordMeasurementTime] = s.time;
  r->headerWords[CNorvRecord::kHeaderWordHistory] = s.history;
  r->headerWords[CNorvRecord::kHeaderWordObaRange] = s.range;
  r->headerWords[CNorvRecord::kHeaderWordGain] = s.gain;
  const float overload = Power(120.0f);
  std::memcpy(&r->overallWords[4], &overload, 4);
  r->SettingsWord(9) = 0;  // A-weighted spectra
  r->times[0] = kFftStart;
  r->times[1] = kFftStart + 60;
  FillMeasure(r->fft, s.lines, kFftStart, 60.0f, 42);
  return r;
}

// Appends a history measure (null for an empty entry).
inline CMeasureFft* AddHistory(CNorvRecord& r, int lines, int64_t start, float seconds = 10.0f) {
  if (lines < 0) {
    r.fftMeasures.Add(nullptr);
    return nullptr;
  }
  auto* m = new CMeasureFft;
  FillMeasure(*m, lines, start, seconds, 7);
  r.fftMeasures.Add(m);
  return m;
}

}  // namespace export_test
