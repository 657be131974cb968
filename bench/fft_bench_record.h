// What the FFT benchmarks share: the application they run their windows in (offscreen unless a
// display is asked for, with profile folders of their own), an FFT measure at the
// instrument's finest resolution (6,401 lines) as the instrument stores it (energies) and the
// record that holds such measures.
#pragma once
#include <stdlib.h>

#include <QApplication>
#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "records/measures/fft_measure_values.h"
#include "records/record/norv_record.h"

namespace bench {

inline constexpr int kFftLines = 6401;
inline constexpr int64_t kFftStart = 1700000000;

// The benchmark's application, made once.
inline QApplication& FftBenchApp(const char* name) {
  static int argc = 1;
  static std::string program = name;
  static char* argv[] = {program.data(), nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The views read the user's profile: give them folders of their own.
  static std::string dir = "/tmp/" + program + ".XXXXXX";
  if (mkdtemp(dir.data())) {
    qputenv("XDG_CONFIG_HOME", dir.c_str());
    qputenv("XDG_DATA_HOME", dir.c_str());
  }
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A spectrum of about 40 dB with ripple and a tone every 640 lines, `offset` dB up; the
// ripple's phase moves by `ripplePhase`, so curves drawn together cross.
inline void FillFftMeasure(CMeasureFft& m, double offset, int64_t start, float seconds, double ripplePhase = 0) {
  m.Header().lineCount = kFftLines;
  m.Header().overallCount = 42;
  m.Header().overallAverage = float(std::pow(10.0, 6.0 + offset / 10));
  m.Header().overallMax = float(std::pow(10.0, 6.5 + offset / 10));
  SetFftMeasureStart(m, start);
  SetFftMeasureDuration(m, seconds);
  m.AllocSpectra(kFftLines);
  for (int k = 0; k < kFftLines; ++k) {
    double level = 40 + 3 * std::sin(1.7 * k + ripplePhase) + 10 * std::sin(k / 300.0);
    if (k % 640 == 320) level = 70;
    m.AverageSpectrum()[k] = float(std::pow(10.0, (level + offset) / 10));
    m.MaxSpectrum()[k] = float(std::pow(10.0, (level + offset + 3) / 10));
  }
}

// An FFT record of 600 s from kFftStart, its overall measure filled (0 dB up) and no history
// measurement yet.
inline std::unique_ptr<CNorvRecord> FftBenchRecord() {
  auto r = std::make_unique<CNorvRecord>();
  r->recordType = CNorvRecord::kFft;
  r->SettingsWord(9) = 0;
  r->SettingsWord(4) = 2;
  r->SettingsWord(5) = 4;
  r->times[0] = kFftStart;
  r->times[1] = kFftStart + 600;
  r->fftWords = {0, 0, 0, 0, 1, 0, 0};
  FillFftMeasure(r->fft, 0, kFftStart, 600.0f);
  return r;
}

// Appends a history measurement filled as FillFftMeasure fills it.
inline void AddFftHistory(CNorvRecord& r, double offset, int64_t start, float seconds, double ripplePhase = 0) {
  auto* m = new CMeasureFft;
  FillFftMeasure(*m, offset, start, seconds, ripplePhase);
  r.fftMeasures.Add(m);
}

}  // namespace bench
