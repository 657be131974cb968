// Sound-level records for the summary, statistics and band tests: a minimal Vyx record, a
// Q47 1.6 record with every summary block, and a Q47 record with LNF statistics and a
// weather sensor of the user's units.
#pragma once
#include <cstring>
#include <memory>

#include "export/soundlevel/sl_record_values.h"
#include "export_test_support.h"
#include "records/measlog/run_record.h"

namespace export_test {

constexpr int64_t kStart = 1683115200;  // 2023-05-03 12:00:00

inline void PutF(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
inline void PutI(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
inline int32_t Bits(float v) {
  int32_t w;
  std::memcpy(&w, &v, 4);
  return w;
}

// Vyx 1.11, A weighting, fast, linear integration, C peak; no under-range values (range code
// 7), no GPS, calibration, octave data, dose, weather, preamplifier or statistics.
inline std::unique_ptr<CNorvRecord> MinimalVyx() {
  auto r = SoundLevelRecord(u"SL001.dat", 60.0f, u"Vyx");
  r->headerTexts[CNorvRecord::kTextFirmware] = u"1.11";
  r->headerTexts[CNorvRecord::kTextSerial] = u"1234";
  r->headerTexts[CNorvRecord::kTextUser] = u"Ann";
  r->headerTexts[CNorvRecord::kTextLocation] = u"Site 1";
  r->SettingsWord(3) = 1;  // A
  r->SettingsWord(4) = 1;  // fast
  r->SettingsWord(5) = 2;  // C peak
  r->overallWords[5] = 7;  // no under-range values
  r->times[0] = kStart;
  r->times[1] = kStart + 60;
  r->times[2] = kStart + 10;  // max
  r->times[3] = kStart + 20;  // peak
  r->times[4] = 0;            // min: no time
  r->SetResultF(19, 65.5f);
  r->SetResultF(20, 80.2f);
  r->SetResultF(21, 95.1f);
  r->SetResultF(22, 40.3f);
  r->SetResultF(23, 68.0f);
  r->SetResultF(24, 65.5f);
  const float thresholds[5] = {70, 80, 100, 110, 120};
  for (int i = 0; i < 5; ++i) r->SetResultF(1 + i, thresholds[i]);
  r->SetResultF(6, 3.5f);
  r->SetResultI(11, 2);
  return r;
}

// Q47 1.6 with GPS, calibrations in its log, under-range values, dose, a full weather station,
// the 918C40 preamplifier's environment and a calibration history with a 12-band entry.
inline std::unique_ptr<CNorvRecord> FullQ47() {
  auto r = MinimalVyx();
  r->headerTexts[CNorvRecord::kTextIdentifier] = u"Q47.001";
  r->headerTexts[CNorvRecord::kTextModel] = u"Q47";
  r->headerTexts[CNorvRecord::kTextFirmware] = u"1.6";
  r->SettingsWord(1) = slexport::kPositionData | slexport::kDoseData | slexport::kWeatherData;
  r->SettingsWord(15) = 2;
  r->SetResultI(42, 1);
  r->positionBlock = std::make_unique<CNorvRecord::PositionBlock>();
  uint8_t* p = r->positionBlock->data();
  PutI(p, 52);
  PutF(p + 4, 12.5f);
  PutI(p + 8, 13);
  PutF(p + 12, 24.25f);
  PutF(p + 16, 35.0f);
  r->measLog.AddLogEntry(kLogCalibrationChange, kStart - 100, 9400, 0);
  r->measLog.AddLogEntry(kLogCalibrationChange, kStart + 100, 9410, 0);
  r->overallWords[5] = 0;                    // range code: under-range values present
  r->overallWords[4] = Bits(1e11f);          // overload 110 dB
  for (int w = 0; w < 3; ++w) {
    PutF(r->blocks12[0].data() + 4 * w, 1e7f);  // peak 70 dB
    PutF(r->blocks12[1].data() + 4 * w, 1e4f);  // limit 40 dB
    PutF(r->blocks12[2].data() + 4 * w, 1e3f);  // noise floor 30 dB
  }
  r->overallWords[0] = 3;  // overloads
  r->overallWords[1] = Bits(1.5f);
  r->doseSets[0].name = u"OSHA";
  r->doseSets[0].exchangeCode = 5;
  r->doseSets[0].threshold = 80.0f;
  r->doseSets[0].criterionLevel = 90.0f;
  r->doseSets[0].criterionHours = 8.0f;
  r->doseSets[1].name = u"ACGIH";
  r->doseSets[1].word = 0;  // no threshold
  r->doseSets[1].criterionLevel = 85.0f;
  r->doseSets[1].criterionHours = 8.0f;
  r->doseLevels = {84.5f, 88.25f};
  // The weather summary: the values 1..19 in the order of the export's weather rows.
  CIntervalInfo::Weather weather{};
  weather.windAverage = 1.0f;
  weather.windGust = 2.0f;
  weather.windMinimum = 20000.0f;  // out of range
  weather.gustDirection = 90.0f;
  for (int i = 0; i < 3; ++i) {
    weather.temperature[i] = 5.0f + float(i);
    weather.humidity[i] = 8.0f + float(i);
    weather.barometer[i] = 11.0f + float(i);
    weather.rain[i] = 14.0f + float(i);
    weather.hail[i] = 17.0f + float(i);
  }
  weather.directionCounters[0] = 1;  // north
  weather.directionCounters[2] = 3;  // east
  std::memcpy(r->overallExtra.data(), &weather, sizeof weather);
  // A 918C40 preamplifier (its type code as the translation stores it) with its own sensors.
  r->headerWords[CNorvRecord::kHeaderWordPreampCode] = 4;
  uint8_t* w = r->overallBlock.data();
  PutI(w, 77);
  const float env[6] = {30.5f, 10.0f, 80.0f, 20.0f, 1500.0f, 5.0f};
  for (int i = 0; i < 6; ++i) PutF(w + 4 + 4 * i, env[i]);
  uint8_t* e = r->calHistory.data();
  PutI(e, 4);
  PutI(e + 4, int32_t(kStart - 86400));
  PutF(e + 8, 0.05f);  // 26.0 dB re 1 V/Pa
  PutI(e + 12, 12);
  for (int i = 0; i < 12; ++i) PutF(e + 16 + 4 * i, 90.0f + float(i));
  return r;
}

// Q47 with LNF statistics and a weather sensor of the user's units (mode 1).
inline std::unique_ptr<CNorvRecord> LnfQ47(const char16_t* firmware) {
  auto r = MinimalVyx();
  r->headerTexts[CNorvRecord::kTextModel] = u"Q47";
  r->headerTexts[CNorvRecord::kTextFirmware] = firmware;
  r->SettingsWord(1) = 0x800000 | slexport::kWeatherData;
  r->SettingsWord(11) = 2;
  r->SettingsWord(15) = 1;
  r->headerTexts2[2] = u"Temp In";
  r->headerTexts2[4] = u"Hum In";
  return r;
}

}  // namespace export_test
