// Shared by the benchmarks that read a week of time history: the container (built by the
// fixtures), the record archive of a week's record, and the peak memory a measured piece of
// work adds to the process.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/file.h"
#include "records/instrument/instrument_text.h"
#include "records/record/record_list.h"
#include "records/instrument/settings_block.h"

namespace bench {

constexpr uint32_t kSeconds = 7 * 24 * 3600;
// Leq, Lmax and Lpeak plus one octave spectrum per second: 15 values, 72-byte items.
constexpr uint32_t kMask1 = 0x7;
constexpr uint32_t kMask2 = 0x01000000;

inline const fixtures::Bytes& WeekContainer() {
  static const fixtures::Bytes bytes = [] {
    namespace S = norv::settings_block;
    fixtures::Bytes settings = fixtures::DistinctSettings();
    norv::blocks::PutUInt(settings, S::THACZFlags, kMask1);
    norv::blocks::PutUInt(settings, S::THMiscFlags, kMask2);
    norv::blocks::PutInt(settings, S::OBABandWidth, 1);
    // Energies as an instrument logs them: every value differs from second to second (levels
    // between 35 and 95 dB in steps of 0.01 dB), so no conversion can be reused.
    const uint32_t values = 3 + 12;
    fixtures::ByteWriter items;
    uint32_t seed = 12345;
    for (uint32_t t = 0; t < kSeconds; ++t) {
      items.u32(t).i32(0).i32(0);
      for (uint32_t v = 0; v < values; ++v) {
        seed = seed * 1664525u + 1013904223u;
        items.f32(std::pow(10.0f, (35.0f + float((seed >> 8) % 6000u) * 0.01f) / 10.0f));
      }
    }
    fixtures::InfoHeader h;
    const fixtures::Bytes stored = fixtures::Join({fixtures::InfoHeaderBytes(h), fixtures::SettingsDataBlock(settings),
                                                   fixtures::Block(15, 2, items.take())});
    return fixtures::Container({stored});
  }();
  return bytes;
}

// One record holding what a week-long 1-second logging stores per second, as the container
// has it: Leq, Lmax and Lpeak (mask1 bits 0-2) and one octave spectrum (mask2 bit 24).
inline std::unique_ptr<CRecordList> WeekRecordList() {
  constexpr int64_t kStart = 1700000000;
  auto list = std::make_unique<CRecordList>();
  auto* r = new CNorvRecord;
  r->headerTexts[CNorvRecord::kTextModel] = u"Q47";
  CTimeHistoryManager& th = r->timeHistory;
  th.mask1 = kMask1;
  th.mask2 = kMask2;
  th.CountSelectedMeasures();
  for (uint32_t i = 0; i < kSeconds; ++i) {
    CTimeHistoryRec& s = th.samples.AddNew(th.levelCount, th.octaveCount, th.thirdOctaveCount);
    s.time = kStart + i;
    s.value1 = int32_t(i);
    for (size_t k = 0; k < s.channels.size(); ++k) s.channels[k] = 60.0f + static_cast<float>(k);
    for (size_t k = 0; k < s.octaves.size(); ++k) s.octaves[k] = 40.0f + static_cast<float>(k);
  }
  list->AddRecord(r);
  return list;
}

// A record list saved as the program saves its archives (".norvdl").
inline void SaveArchive(CRecordList& list, platform::MemFile& out) {
  CArchive ar(out, CArchive::store);
  StoreRecordArchive(ar, list, kFamilyQ47);
  ar.Close();
}

inline std::vector<uint8_t> WeekArchiveBytes(CRecordList& list) {
  platform::MemFile out;
  SaveArchive(list, out);
  return out.bytes();
}

inline long StatusKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = field + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

// The peak memory the measured work adds to what the process already holds: the kernel's
// peak mark is set back to the present resident set before the work (5 into clear_refs), so
// the peak that building the test data left behind does not count. -1 when it cannot be reset.
class PeakAdded {
 public:
  PeakAdded() {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.flush();
    ok_ = bool(reset);
    before_ = StatusKb("VmRSS");
  }
  double Kb() const { return ok_ ? double(StatusKb("VmHWM") - before_) : -1.0; }

 private:
  bool ok_ = false;
  long before_ = 0;
};

// Runs child(fd) in a forked process, which writes one Result to fd, and reads it into *out;
// false when the child wrote none.
template <class Result, class Child>
bool RunInChild(Child&& child, Result* out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    child(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  bool ok = false;
  if (pid > 0) {
    ok = read(fds[0], out, sizeof *out) == static_cast<ssize_t>(sizeof *out);
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return ok;
}

}  // namespace bench
