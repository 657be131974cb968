/*
 * Makes instrument data files in memory, either assembled from a header, settings and hand-filled
 * blocks, or taken from a complete fixture file and then cut or patched. The second way finds a
 * block with BlockPayloads, checks the expected layout with Require, and only then edits bytes at
 * the offsets found. Those offsets hold only until the file's size changes in front of them, so
 * lookups come before cuts. SmallestStoredFiles runs the builders in turn and gives their results
 * names and start times; the builders share no state.
 */
#include "tools/sim/smallest_files.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "records/instrument/settings_block.h"

namespace sim {

namespace {

// Guards the assumptions about the fixtures' layout. A changed fixture ends in a logic_error here
// instead of a file cut at the wrong byte.
void Require(bool condition, const char* what) {
  if (!condition) throw std::logic_error(what);
}

// Room-acoustics blocks: the setup's eleven result rows of 36 floats from byte 8; the decay
// curves fill the first 287280 bytes of the decays block.
constexpr size_t kRoomRows = 8, kRoomRowBytes = 11 * 36 * 4, kDecayCurves = 287280;

}  // namespace

std::vector<std::pair<size_t, size_t>> BlockPayloads(const Bytes& file, uint32_t type) {
  std::vector<std::pair<size_t, size_t>> found;
  // A block's length counts its own 20-byte head, so a block at 100 of length 44 gives the payload
  // {120, 24}. A type that does not occur gives an empty list, which callers must check before
  // they index it.
  for (const fixtures::BlockAt& b : fixtures::BlocksOf(file))
    if (b.type == type) found.push_back({b.at + 20, b.length - 20});
  return found;
}

Bytes StoppedAtOnceFile(const fixtures::Measurement& m) {
  fixtures::Measurement stopped = m;
  stopped.seconds = 0;
  Bytes file = fixtures::SoundLevelDataFile(stopped, {false, false, true});
  // The fixture ends it with a samples block of no item, a bare 20-byte head.
  Require(fixtures::PeekU32(file, file.size() - 20) == 15, "no empty samples block at the end");
  file.resize(file.size() - 20);
  return file;
}

Bytes HeaderOnlyFile(const fixtures::Measurement& m) {
  fixtures::InfoHeader h;
  h.modelText = m.model;
  h.serial = m.serial;
  h.headerText = m.identifier;
  // Equal start and stop times describe a run of no length.
  h.startTime = h.stopTime = m.startTime;
  h.firmware = "2.2.0";
  fixtures::Setup setup;
  setup.title = m.title;
  setup.text16 = "NM 1.02";
  setup.settings = fixtures::RealisticSettings;
  setup.preferences = fixtures::RealisticPreferences;
  return fixtures::Join({fixtures::InfoHeaderBytes(h), fixtures::SetupBlocks(setup)});
}

Bytes OneChannelSecondFile(const fixtures::Measurement& m) {
  fixtures::InfoHeader h;
  h.modelText = m.model;
  h.serial = m.serial;
  h.headerText = m.identifier;
  h.startTime = m.startTime;
  h.stopTime = m.startTime + 1;
  h.firmware = "2.2.0";
  fixtures::Setup setup;
  setup.title = m.title;
  setup.thaczMask = 0x1;
  setup.text16 = "NM 1.02";
  setup.settings = fixtures::RealisticSettings;
  setup.preferences = fixtures::RealisticPreferences;
  const float energy = fixtures::SoundLevelSampleEnergy(0);
  // Overall results: duration in tenths, start, stop, the times of the maximum, peak and
  // minimum, then the Leq and the maximum, peak and minimum energies.
  Bytes results(4224 + 4, 0);
  // 10 tenths are the one second between the start and stop times at bytes 16 and 20.
  fixtures::PokeF32(results, 4, 10.f);
  fixtures::PokeU32(results, 16, m.startTime);
  fixtures::PokeU32(results, 20, m.startTime + 1);
  // Bytes 24, 28 and 32: with a single sample, the maximum, peak and minimum can only fall at the
  // start.
  for (size_t k = 0; k < 3; ++k) fixtures::PokeU32(results, 24 + 4 * k, m.startTime);
  // The one sample is at once the mean, the maximum and the minimum, so bytes 36, 40 and 48 repeat
  // its energy; only the peak at 44 differs.
  fixtures::PokeF32(results, 36, energy);
  fixtures::PokeF32(results, 40, energy);
  fixtures::PokeF32(results, 44, fixtures::kSoundLevelPeakEnergy);
  fixtures::PokeF32(results, 48, energy);
  fixtures::ByteWriter sample;
  // The item is 16 bytes: three words and the one channel's value.
  sample.u32(m.startTime).i32(0).i32(0).f32(energy);
  return fixtures::Join({fixtures::InfoHeaderBytes(h), fixtures::SetupBlocks(setup), fixtures::Block(4, 2, results),
                         fixtures::Block(15, 2, sample.take(), 1)});
}

Bytes NoSampleSecondFile(const fixtures::Measurement& m) {
  fixtures::Measurement second = m;
  second.seconds = 1;
  Bytes file = fixtures::SoundLevelDataFile(second);
  // The samples block of the one second ends the file: one 20-byte item behind its head.
  const auto samples = BlockPayloads(file, 15);
  // Being last matters because the resize below drops everything from the block's head onwards.
  Require(samples.size() == 1 && samples[0].first + samples[0].second == file.size(), "samples block not last");
  file.resize(samples[0].first - 20);
  return file;
}

Bytes WithMeasurementHistory(Bytes file) {
  const auto settings = BlockPayloads(file, 2);
  Require(settings.size() == 1, "not one settings block");
  Bytes block(file.begin() + long(settings[0].first), file.begin() + long(settings[0].first + settings[0].second));
  fixtures::PutInts(block, {{&norv::settings_block::MeasHistEnable, 1}});
  // The patched copy goes back over the same bytes, so the file keeps its length and every block
  // its place.
  std::copy(block.begin(), block.end(), file.begin() + long(settings[0].first));
  return file;
}

Bytes OneLogEntryFile(const fixtures::Measurement& m) {
  Bytes file = fixtures::SoundLevelDataFile(m, {false, false, true});
  const auto log = BlockPayloads(file, 8);
  Require(log.size() == 1 && log[0].second == 24, "not a log of two entries");  // "Run", "Stop"
  // The head lies directly before the payload; its length is at byte 4 and its item count at byte
  // 16.
  const size_t head = log[0].first - 20;
  fixtures::PokeU32(file, head + 4, 20 + 12);  // length
  fixtures::PokeU32(file, head + 16, 1);       // count
  // Two entries of 12 bytes make the 24 checked above; bytes 12 to 23 are the second. Length (now
  // 32) and count must shrink with it, or a reader walking the blocks would miss the next head.
  file.erase(file.begin() + long(log[0].first + 12), file.begin() + long(log[0].first + 24));
  return file;
}

Bytes FlatFftFile(const fixtures::Measurement& m, float db) {
  fixtures::FftSetup s;
  s.toneLine = -1;
  s.floorDb = db;
  s.spanCode = 4;  // 1 kHz over 400 lines, with the tone assessment on
  s.tonality = 1;
  return fixtures::FftDataFile(m, s);
}

Bytes OneSpectrumHistoryFile(const fixtures::Measurement& m) {
  Bytes file = WithMeasurementHistory(fixtures::FftDataFile(m));
  const auto fft = BlockPayloads(file, 37);
  Require(fft.size() == 1, "not one FFT block");
  // Copied out of the finished file, so the history's spectrum is byte for byte the overall one.
  const Bytes payload(file.begin() + long(fft[0].first), file.begin() + long(fft[0].first + fft[0].second));
  return fixtures::Join({file, fixtures::Block(38, 1, payload)});
}

Bytes Rt60WithoutDecaysFile(const fixtures::Measurement& m) {
  Bytes file = fixtures::Rt60DataFile(m);
  const auto setup = BlockPayloads(file, 34), decays = BlockPayloads(file, 36);
  Require(setup.size() == 1 && decays.size() == 1 && decays[0].second >= kDecayCurves, "no room-acoustics blocks");
  // Clears 11 * 36 * 4 = 1584 bytes, payload bytes 8 to 1591. Both fills overwrite in place, so
  // block lengths stay valid and whatever follows the curves is kept.
  std::fill_n(file.begin() + long(setup[0].first + kRoomRows), kRoomRowBytes, 0);
  std::fill_n(file.begin() + long(decays[0].first), kDecayCurves, 0);
  return file;
}

std::vector<StoredFile> SmallestStoredFiles(const std::string& model, const std::string& serial) {
  auto measurement = [&](const char* identifier, uint32_t seconds, uint32_t start) {
    fixtures::Measurement m = MeasurementAsStored(model, serial, identifier, "Smallest", start);
    m.seconds = seconds;
    return m;
  };
  std::vector<StoredFile> files;
  uint32_t start = 1700000000;
  // Captures start by reference and moves it on an hour after each file. The measurement in the
  // call's arguments is built before this body runs, so a file's contents and its stored time
  // agree: 1700000000 for the first, 1700003600 for the second.
  auto add = [&](const char* identifier, const char* ending, Bytes data) {
    files.push_back({std::string(identifier) + ending, std::move(data), start});
    start += 3600;
  };
  add("SLM0100", ".B00.s", StoppedAtOnceFile(measurement("SLM0100", 0, start)));
  add("SLM0101", ".B00.s", HeaderOnlyFile(measurement("SLM0101", 0, start)));
  add("SLM0102", ".B00.s", OneChannelSecondFile(measurement("SLM0102", 1, start)));
  add("SLM0103", ".B00.s", OneLogEntryFile(measurement("SLM0103", 1, start)));
  add("SLM0104", ".B00.s", NoSampleSecondFile(measurement("SLM0104", 1, start)));
  add("FFT0100", ".F00.f", FlatFftFile(measurement("FFT0100", 60, start), 40.f));
  add("FFT0101", ".F00.f", FlatFftFile(measurement("FFT0101", 60, start), -INFINITY));
  add("FFT0102", ".F00.f", OneSpectrumHistoryFile(measurement("FFT0102", 60, start)));
  add("RT60100", ".R00.r", Rt60WithoutDecaysFile(measurement("RT60100", 60, start)));
  return files;
}

}  // namespace sim
