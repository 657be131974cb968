// The smallest measurements an instrument stores, as it writes them: a run stopped at once (no
// run time, no time-history sample), a file of the information header and settings alone, one
// second of one channel, one second with a measurement history switched on but no interval,
// one second whose log holds its start alone, an FFT whose lines all lie on one level (or hold
// no energy), an FFT history of one spectrum, and an RT-60 measurement whose bands caught no
// decay. Built from the fixtures' complete files (tools/fixtures), cut or changed where an
// instrument that stopped early writes less; for the simulated instrument's store and for tests
// that write the same files into archives.
#pragma once
#include <string>
#include <vector>

#include "fixtures.h"
#include "tools/sim/instrument_model.h"

namespace sim {

// The payloads (offset, length) of the blocks of this type in an instrument data file.
std::vector<std::pair<size_t, size_t>> BlockPayloads(const Bytes& file, uint32_t type);

// The run stopped as it began: overall results of no second and the measurement log of its start
// and stop (both at the start), but no time-history block, as a block holds one item or more.
Bytes StoppedAtOnceFile(const fixtures::Measurement& m);
// The information header (start = stop) and the settings blocks, nothing behind them.
Bytes HeaderOnlyFile(const fixtures::Measurement& m);
// One second of one time-history channel (Leq, mask bit 0): second 0's Leq energy
// (fixtures::SoundLevelSampleEnergy(0)) as the overall Leq, maximum and minimum at the start,
// the peak fixtures::kSoundLevelPeakEnergy, and one sample of one value.
Bytes OneChannelSecondFile(const fixtures::Measurement& m);
// One second measured with its time history on, but stopped before the first sample was kept:
// the overall results of the second and no time-history block.
Bytes NoSampleSecondFile(const fixtures::Measurement& m);
// The file as an instrument with its measurement history switched on writes it.
Bytes WithMeasurementHistory(Bytes file);
// One second whose measurement log holds the "Run" by key at the start alone.
Bytes OneLogEntryFile(const fixtures::Measurement& m);
// An FFT of 1 kHz over 400 lines (span code 4) with the tone assessment on, whose every line
// lies on `db`; -infinity: lines without energy.
Bytes FlatFftFile(const fixtures::Measurement& m, float db);
// fixtures::FftDataFile(m) with the history switched on and its overall FFT once more as the one
// further measure of the history.
Bytes OneSpectrumHistoryFile(const fixtures::Measurement& m);
// fixtures::Rt60DataFile(m) with every band's eleven result rows and every decay curve at zero.
Bytes Rt60WithoutDecaysFile(const fixtures::Measurement& m);

// Each of the above once, as the instrument stores them (mode by kind ending, dated by their
// start), for a model and the serial text it names itself by ("Q4700123").
std::vector<StoredFile> SmallestStoredFiles(const std::string& model, const std::string& serial);

}  // namespace sim
