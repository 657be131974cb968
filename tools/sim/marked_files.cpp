/*
 * Builds whole instrument files in memory, in two ways. MarkedSecondsFile puts one together block
 * by block from the tables that MarkedSeconds, MarkedLog and MarkedEvents return, so a test that
 * reads the same tables knows what the file must hold. The histogram and FFT builders instead take
 * a finished fixture file, find a block with BlockPayloads and overwrite words at fixed offsets,
 * after Require has checked the layout. MarkedStoredFiles runs each builder once and names and
 * dates the results for the store.
 */
#include "tools/sim/marked_files.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "records/instrument/settings_block.h"
#include "tools/sim/smallest_files.h"
#include "translator/core/data_file_layout.h"

namespace sim {

namespace {

// Throws, so a fixture whose layout has changed stops the builder before a word lands at an offset
// that no longer fits.
void Require(bool condition, const char* what) {
  if (!condition) throw std::logic_error(what);
}

// The information header and the preferences and settings of a measurement with realistic
// settings, its time history selecting `mask` and its marker names set.
Bytes Head(const fixtures::Measurement& m, uint32_t mask, uint32_t seconds) {
  fixtures::InfoHeader h;
  h.modelText = m.model;
  h.serial = m.serial;
  h.headerText = m.identifier;
  h.startTime = m.startTime;
  h.stopTime = m.startTime + seconds;
  h.firmware = "2.2.0";
  fixtures::Setup setup;
  setup.title = m.title;
  setup.thaczMask = mask;
  setup.text16 = "NM 1.02";
  setup.settings = [](Bytes& b) {
    fixtures::RealisticSettings(b);
    namespace S = norv::settings_block;
    // Every name is emptied first, whatever the realistic settings put there. Indices count from
    // 0, so marker 3 is index 2, like bit 2 of the flag word in MarkedSeconds.
    for (uint32_t i = 0; i < S::MarkerText.count; ++i) norv::blocks::PutText(b, S::MarkerText, "", i);
    norv::blocks::PutText(b, S::MarkerText, kMarkerOne, 0);
    norv::blocks::PutText(b, S::MarkerText, kMarkerThree, 2);
  };
  setup.preferences = fixtures::RealisticPreferences;
  return fixtures::Join({fixtures::InfoHeaderBytes(h), fixtures::SetupBlocks(setup)});
}

}  // namespace

std::vector<MarkedSecond> MarkedSeconds(const fixtures::Measurement&) {
  constexpr uint32_t kLogRow = 0x80000000u;
  // The log rows' indices 1 and 2 count from 0 into MarkedLog, so moving entries there means
  // renumbering here. Second 7 falls in the pause and has no row; second 8 has two, the Resume and
  // then the measured second.
  return {
      {0, 0, 0, 1e7f, 1e9f},                          // 70 dB, peak 90 dB
      {1, 0, 0, kNoEnergy, 1e9f},                     // no level
      {2, 0x400, 0, 1e14f, 1e15f},                    // overloaded: 140 dB, peak 150 dB
      {3, 0, 0, kZeroDbEnergy, 1e2f},                 // exactly 0 dB, peak 20 dB
      {4, 0x5 | 0x800, 0, kMinus30DbEnergy, 1e-2f},   // markers 1 and 3, band overload: -30 dB, peak -20 dB
      {5, 0, 0, kLoudestEnergy, kPastLimitEnergy},     // the loudest level, a peak past the limit
      {6, kLogRow, 1, 0.f, 0.f},                       // the Pause: no values
      {8, kLogRow, 2, 0.f, 0.f},                       // the Resume
      {8, 0x8000, 0, 2e7f, 1e9f},                      // back erase: 73.0 dB
      {9, 0, 0, 1e7f, 1e9f},                           // 70 dB
  };
}

// Pause and Resume must agree in time and position with the log rows of MarkedSeconds, and the
// Stop at 10 with the length MarkedSecondsFile gives the file.
std::vector<MarkedLogEntry> MarkedLog(const fixtures::Measurement&) {
  return {{0, 2, 1, 0}, {6, 4, 1, 0}, {8, 8, 1, 0}, {9, 132, 1, 0xFFFF}, {9, 64, 1, 0xFFFF}, {10, 1, 1, 0}};
}

std::vector<MarkedEvent> MarkedEvents(const fixtures::Measurement&) {
  return {{2, 0.f, kNoEnergy, kNoEnergy, kNoEnergy, fixtures::kEventTrigger, 0x400},
          {5, 1.f, kLoudestEnergy, kPastLimitEnergy, kPastLimitEnergy, fixtures::kEventTrigger, 0x800}};
}

Bytes MarkedSecondsFile(const fixtures::Measurement& m) {
  // Fixed by the tables, whose last second starts at 9; the measurement's own seconds field is not
  // read here.
  constexpr uint32_t kSeconds = 10;
  namespace R = norv::layout::results;
  const MarkedOverall o;
  Bytes results(4224 + 4, 0);
  fixtures::PokeF32(results, R::kDurationTenths, float(kSeconds) * 10.f);
  fixtures::PokeU32(results, R::kStartTime, m.startTime);
  fixtures::PokeU32(results, R::kStopTime, m.startTime + kSeconds);
  // The maximum at second 5, the peak at second 5, the minimum at second 4.
  fixtures::PokeU32(results, R::kFurtherTimes, m.startTime + 5);
  fixtures::PokeU32(results, R::kFurtherTimes + 4, m.startTime + 5);
  fixtures::PokeU32(results, R::kFurtherTimes + 8, m.startTime + 4);
  fixtures::PokeF32(results, R::kLeqEnergy, o.leqEnergy);
  const float further[5] = {o.maxEnergy, o.peakEnergy, o.minEnergy, o.leqCEnergy, o.leqAEnergy};
  for (size_t i = 0; i < 5; ++i) fixtures::PokeF32(results, R::kFurtherEnergies + 4 * i, further[i]);
  // The overload words: count, seconds (a float), the band count and seconds, then the overload
  // level (the limit) and the range (3: no under-range values).
  fixtures::ByteWriter overloads;
  overloads.i32(o.overloads).f32(o.overloadSeconds).i32(o.bandOverloads).f32(o.bandOverloadSeconds);
  overloads.f32(kPastLimitEnergy).i32(3);
  fixtures::ByteWriter log;
  // Kind fills the low byte and cause the high byte: the Run entry, kind 2 and cause 1, becomes
  // 0x0102.
  for (const MarkedLogEntry& e : MarkedLog(m))
    log.u32(m.startTime + e.after).u16(uint16_t(e.kind | e.cause << 8)).u16(e.value16).u32(0);
  const std::vector<MarkedSecond> seconds = MarkedSeconds(m);
  fixtures::ByteWriter samples;
  for (const MarkedSecond& s : seconds) {
    samples.u32(m.startTime + s.after).u32(s.flags).i32(s.logIndex).f32(s.leqEnergy).f32(s.peakEnergy);
  }
  namespace E = norv::layout::event;
  fixtures::ByteWriter events;
  for (const MarkedEvent& e : MarkedEvents(m)) {
    Bytes head(56, 0);
    fixtures::PokeU32(head, E::kStartTime, m.startTime + e.after);
    fixtures::PokeU32(head, E::kTime2, m.startTime + e.after);
    fixtures::PokeU32(head, E::kWord1, e.flags);
    fixtures::PokeF32(head, E::kDurationTenths, 10.f * e.durationSeconds);
    fixtures::PokeF32(head, E::kLeqEnergy, e.leqEnergy);
    fixtures::PokeF32(head, E::kEnergy10, e.maxEnergy);
    fixtures::PokeF32(head, E::kEnergy11, e.peakEnergy);
    fixtures::PokeF32(head, E::kWord12, e.trigger);
    fixtures::PokeU32(head, E::kHistoryOffset, 0xFFFFFFFFu);
    events.bytes(head);
    // The even split adds up to the event's energy again. For the second event's maximum each band
    // gets 9.9e36 / 12 = 8.25e35, a level below the limit although the total is past it.
    for (int band = 0; band < 12; ++band) events.f32(e.leqEnergy / 12.f);
    for (int band = 0; band < 12; ++band) events.f32(e.maxEnergy / 12.f);
  }
  const int32_t logCount = int32_t(MarkedLog(m).size());
  return fixtures::Join({Head(m, 0x3, kSeconds), fixtures::Block(4, 2, results), fixtures::Block(29, 1, overloads.take()),
                         fixtures::Block(8, 1, log.take(), logCount),
                         fixtures::Block(15, 2, samples.take(), int32_t(seconds.size())),
                         fixtures::Block(17, 3, events.take(), int32_t(MarkedEvents(m).size()))});
}

// Taken by value because the start is replaced. Four seconds run from 0x7FFFFFFE to 0x80000001,
// two on each side of the signed limit.
Bytes PastSignedClockFile(fixtures::Measurement m) {
  m.startTime = kPastSignedStart;
  return fixtures::SoundLevelDataFile(m, {false, false, true});
}

Bytes UnfilledHistogramFile(const fixtures::Measurement& m) {
  Bytes file = fixtures::SoundLevelDataFile(m, {false, true, false});
  const auto histogram = BlockPayloads(file, 7);
  Require(histogram.size() == 1 && histogram[0].second == 8000, "not one histogram block");
  for (size_t at = 0; at < 8000; at += 4) fixtures::PokeU32(file, histogram[0].first + at, uint32_t(kHistogramFill));
  return file;
}

std::vector<int> FftLinesWithoutEnergy() {
  std::vector<int> lines;
  for (int line = 5; line < 400; line += 10) lines.push_back(line);
  return lines;
}

Bytes MarkedFftFile(const fixtures::Measurement& m, int32_t overloads, uint32_t overloadSeconds) {
  fixtures::FftSetup s;
  s.spanCode = 4;
  s.toneLine = -1;
  s.floorDb = float(kFftFloorDb);
  Bytes file = fixtures::FftDataFile(m, s);
  const auto fft = BlockPayloads(file, 37);
  Require(fft.size() == 1, "not one FFT block");
  const size_t at = fft[0].first;
  // The line numbers written below reach 395; in a shorter spectrum they would run into other
  // bytes.
  Require(fixtures::PeekU32(file, at + 36) == 400, "not 400 lines");
  // Header: four instrument words, count, overloads, their seconds, overall average, maximum.
  fixtures::PokeU32(file, at + 20, uint32_t(overloads));
  fixtures::PokeU32(file, at + 24, overloadSeconds);
  fixtures::PokeF32(file, at + 32, kNoEnergy);
  const size_t average = at + 40;
  for (int line : FftLinesWithoutEnergy()) fixtures::PokeF32(file, average + 4 * size_t(line), kNoEnergy);
  fixtures::PokeF32(file, average + 4 * size_t(kFftLinePastLimit), kPastLimitEnergy);
  return file;
}

Bytes ClaimedLinesFftFile(const fixtures::Measurement& m, int present) {
  fixtures::FftSetup s;
  s.spanCode = 4;
  s.linesCode = 0;  // 6400 lines
  s.toneLine = -1;
  s.floorDb = float(kFftFloorDb);
  Bytes file = fixtures::FftDataFile(m, s);
  const auto fft = BlockPayloads(file, 37);
  // The file is cut inside this block below, which would also remove any block standing behind it.
  Require(fft.size() == 1 && fft[0].first + fft[0].second == file.size(), "the FFT block does not end the file");
  const size_t at = fft[0].first;
  fixtures::PokeU32(file, at + 36, uint32_t(kMostFftLines));
  file.resize(at + 40 + 4 * size_t(present));
  // Lies at byte 4 of the 20-byte block header before the payload and counts that header too: 100
  // lines give 20 + 40 + 400 = 460.
  fixtures::PokeU32(file, at - 20 + 4, uint32_t(20 + 40 + 4 * present));  // the block's length
  return file;
}

std::vector<StoredFile> MarkedStoredFiles(const std::string& model, const std::string& serial) {
  auto measurement = [&](const char* identifier, uint32_t seconds, uint32_t start) {
    fixtures::Measurement m = MeasurementAsStored(model, serial, identifier, "Marked", start);
    m.seconds = seconds;
    return m;
  };
  std::vector<StoredFile> files;
  uint32_t start = 1700000000;
  auto add = [&](const char* identifier, const char* ending, Bytes data, int64_t time) {
    files.push_back({std::string(identifier) + ending, std::move(data), time});
  };
  add("SLM0200", ".B00.s", MarkedSecondsFile(measurement("SLM0200", 10, start)), start);
  // The builder replaces the start it is given, so the stored date is the replaced start.
  add("SLM0201", ".B00.s", PastSignedClockFile(measurement("SLM0201", 4, start)), kPastSignedStart);
  add("SLM0202", ".B00.s", UnfilledHistogramFile(measurement("SLM0202", 60, start + 3600)), start + 3600);
  add("FFT0200", ".F00.f", MarkedFftFile(measurement("FFT0200", 60, start + 7200), 3, 2), start + 7200);
  add("FFT0201", ".F00.f", ClaimedLinesFftFile(measurement("FFT0201", 60, start + 10800), 100), start + 10800);
  return files;
}

}  // namespace sim
