// Measurements at the ends of what the instrument's files hold, and with the marks an instrument
// writes, as it writes them: seconds of no level (no energy), of the loudest and the quietest
// energy a level word can hold, of a level of exactly 0 dB and below it, an energy past the
// overload limit, overloaded seconds, markers and a back erase, a pause with its log rows in the
// time history; a clock past 2038-01-19 03:14:07, the last second a signed 32-bit count holds; a
// level histogram of an instrument that kept no statistics (every word its fill 99999); an FFT
// with lines of no energy and an overload count, and one whose header claims the most lines a
// file holds while its block carries only a few. Built from the fixtures' complete files
// (tools/fixtures) for the simulated instrument's store and for tests that write the same files
// into archives; each function names the values a test works out its expectations from.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tools/sim/instrument_model.h"

namespace sim {

// One second of a marked time history: its head (the flag word: markers in bits 0-9, 0x400
// overload, 0x800 band overload, 0x8000 back erase, bit 31 a row of the measurement log, whose
// index is `logIndex`) and the Leq and peak energies it holds.
struct MarkedSecond {
  uint32_t after;  // seconds after the start
  uint32_t flags;
  int32_t logIndex;
  float leqEnergy, peakEnergy;
};

// The energies of the marked file, each a mark or an end of the level word: no energy (no
// level), 1 (exactly 0 dB), 1e-3 (-30 dB, below 0 dB), the largest energy that is a level
// (9.8e36, 369.9 dB) and the first that is not (9.9e36: the instrument's overload limit, no
// level).
inline constexpr float kNoEnergy = 0.f;
inline constexpr float kZeroDbEnergy = 1.f;
inline constexpr float kMinus30DbEnergy = 1e-3f;
inline constexpr float kLoudestEnergy = 9.8e36f;
inline constexpr float kPastLimitEnergy = 9.9e36f;

// The seconds of MarkedSecondsFile, in file order: two log rows (the Pause and the Resume, log
// entries 1 and 2) stand among them, and the seconds between carry no values.
std::vector<MarkedSecond> MarkedSeconds(const fixtures::Measurement& m);
// The marker names of the file's settings (markers 1 and 3; the others empty).
inline constexpr const char* kMarkerOne = "Plane";
inline constexpr const char* kMarkerThree = "Dog";
// The measurement log of MarkedSecondsFile: Run by key at the start, Pause and Resume by key,
// a calibration change and a calibration check of the largest value their 16-bit word holds
// (65535: 655.35 dB and 6553.5 dB), and Stop by key at the end.
struct MarkedLogEntry {
  uint32_t after;
  uint8_t kind, cause;
  uint16_t value16;
};
std::vector<MarkedLogEntry> MarkedLog(const fixtures::Measurement& m);
// The overall results of MarkedSecondsFile, as energies: the Leq exactly 0 dB, the maximum the
// loudest level, the peak past the limit (no level), the minimum -30 dB, the C- and A-weighted
// Leqs no energy; one overload of 1 s and one band overload of 1 s.
struct MarkedOverall {
  float leqEnergy = kZeroDbEnergy, maxEnergy = kLoudestEnergy, peakEnergy = kPastLimitEnergy,
        minEnergy = kMinus30DbEnergy, leqCEnergy = kNoEnergy, leqAEnergy = kNoEnergy;
  int32_t overloads = 1, bandOverloads = 1;
  float overloadSeconds = 1.f, bandOverloadSeconds = 1.f;
};
// An events block beside the seconds: the first event of no energy and no duration, overloaded;
// the second of the loudest Leq with a maximum past the limit, band-overloaded.
struct MarkedEvent {
  uint32_t after;
  float durationSeconds, leqEnergy, maxEnergy, peakEnergy, trigger;
  uint32_t flags;  // 0x400 overload, 0x800 band overload
};
std::vector<MarkedEvent> MarkedEvents(const fixtures::Measurement& m);
// Leq and Lpeak per second (time-history channels 0 and 2), realistic settings, with the
// seconds, log, overall results and events above.
Bytes MarkedSecondsFile(const fixtures::Measurement& m);

// fixtures::SoundLevelDataFile(m) with its clock running over 2038-01-19 03:14:08 (start
// 0x7FFFFFFE, m.seconds long): the seconds from then on count past the largest signed 32-bit
// number.
inline constexpr uint32_t kLastSignedSecond = 0x7FFFFFFFu;
inline constexpr uint32_t kPastSignedStart = kLastSignedSecond - 1;
Bytes PastSignedClockFile(fixtures::Measurement m);

// fixtures::SoundLevelDataFile(m) with a level-histogram block as an instrument writes it when it
// kept no statistics: every word, the total count included, its fill 99999.
inline constexpr int32_t kHistogramFill = 99999;
Bytes UnfilledHistogramFile(const fixtures::Measurement& m);

// An FFT (span code 4, 1 kHz over 400 lines, fixtures::FftDataFile) whose average spectrum holds
// lines of no energy (every tenth line from line 5) and one line past the limit (line 7), with
// `overloads` overloads over `overloadSeconds` seconds in its header and an overall maximum of no
// energy.
inline constexpr int kFftFloorDb = 40;
std::vector<int> FftLinesWithoutEnergy();
inline constexpr int kFftLinePastLimit = 7;
Bytes MarkedFftFile(const fixtures::Measurement& m, int32_t overloads, uint32_t overloadSeconds);
// An FFT whose header claims 6401 lines, the most a file holds, while its block carries the first
// `present` lines of its average spectrum alone (the file ends there): every line at the floor.
inline constexpr int kMostFftLines = 6401;
Bytes ClaimedLinesFftFile(const fixtures::Measurement& m, int present);

// Each of the above once, as the instrument stores them, for a model and its serial text.
std::vector<StoredFile> MarkedStoredFiles(const std::string& model, const std::string& serial);

}  // namespace sim
