/*
 * Plays the calibration side of the simulated instrument: level readings, calibration operations,
 * check polls and the record blocks read back afterwards. Install fills the model's third block
 * and then registers the behaviour. From then on Handle is the entry point; it takes mu_ and
 * dispatches on the first request byte, so the private helpers run with the lock held and take
 * none. Polls leave their level in lastPollLevel_, which later operations turn into a reference or
 * a stored check record.
 */
#include "tools/sim/calibration_sim.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace sim {
namespace {

constexpr uint32_t kStatusInvalid = 0xFFFF0002;

Bytes Word(uint32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
Bytes FloatBytes(float f) {
  Bytes b(4);
  std::memcpy(b.data(), &f, 4);
  return b;
}
// Yields 0 when four bytes do not fit at the offset, so a short request reads as a zero word.
uint32_t U32(std::span<const uint8_t> s, size_t off) {
  uint32_t v = 0;
  if (off + 4 <= s.size()) std::memcpy(&v, s.data() + off, 4);
  return v;
}
// The body's length goes out as a chunk of its own ahead of the body.
Answer Reply(const Bytes& body) {
  Answer a;
  a.chunks.push_back(Word(static_cast<uint32_t>(body.size())));
  a.chunks.push_back(body);
  return a;
}
Answer StatusAnswer(uint32_t status) { return Reply(Word(status)); }
Answer Drop() { return Answer{{}, true}; }

void PutText(Bytes& block, size_t off, const std::string& text, size_t room) {
  // A field that does not fit whole is skipped. Otherwise it is cleared first and at most room - 1
  // bytes are copied, so the text stays zero-terminated and no tail of a longer one remains.
  if (off + room > block.size()) return;
  std::memset(block.data() + off, 0, room);
  std::memcpy(block.data() + off, text.data(), std::min(text.size(), room - 1));
}
void PutWord(Bytes& block, size_t off, const Bytes& value) {
  if (off + 4 <= block.size() && value.size() >= 4) std::memcpy(block.data() + off, value.data(), 4);
}

// A 160-byte record: preamplifier code, time, value, spectrum count, 36 values.
void PutRecord(Bytes& block, size_t off, uint32_t preamp, int32_t time, float value, const std::vector<float>& spectrum) {
  // The caller must pass an offset with 160 bytes behind it. Clearing them first leaves the unused
  // spectrum values zero; a full spectrum ends exactly at the record's end, 16 + 36 * 4 = 160.
  std::memset(block.data() + off, 0, 160);
  std::memcpy(block.data() + off, &preamp, 4);
  std::memcpy(block.data() + off + 4, &time, 4);
  std::memcpy(block.data() + off + 8, &value, 4);
  const int32_t n = static_cast<int32_t>(std::min<size_t>(spectrum.size(), 36));
  std::memcpy(block.data() + off + 12, &n, 4);
  if (n) std::memcpy(block.data() + off + 16, spectrum.data(), 4 * static_cast<size_t>(n));
}
// The first free slot of 11 records at `base`, or the oldest moved out of the way.
size_t FreeSlot(Bytes& block, size_t base) {
  // A zero time marks a slot as free, so a record stored with time 0 would be overwritten by the
  // next one.
  for (size_t i = 0; i < 11; ++i) {
    int32_t t = 0;
    std::memcpy(&t, block.data() + base + i * 160 + 4, 4);
    if (t == 0) return base + i * 160;
  }
  // Dropping the first record keeps the rest in order. The returned last slot still holds its old
  // content until the caller writes over it.
  std::memmove(block.data() + base, block.data() + base + 160, 10 * 160);
  return base + 10 * 160;
}

// Where the server's mirror of the third block reads these controls.
struct Place {
  const char* tag;
  size_t offset;
  bool text;
  size_t stride;  // per index above 26 (0: not indexed)
};
// Indexed entries hold five places each: SMS1 runs from 2332 in steps of 12, and its fifth place
// is followed at 2392 by the first of SMNF.
constexpr Place kPlaces[] = {
    {"CB01", 60, false, 0},  {"CB02", 72, false, 0},  {"CB03", 84, false, 0},   {"CB04", 96, false, 0},
    {"CBF1", 120, false, 0}, {"CBF2", 132, false, 0}, {"CBF3", 144, false, 0},  {"CBF4", 156, false, 0},
    {"CBS1", 180, true, 0},  {"CBS2", 444, true, 0},  {"CBS3", 708, true, 0},   {"CBS4", 972, true, 0},
    {"CT01", 1512, false, 0}, {"CT02", 1500, false, 0}, {"SMIN", 2452, true, 264}, {"SMNF", 2392, false, 12},
    {"SMS1", 2332, false, 12},
};
// The first character lands in the highest byte: "CB01" gives 0x43423031.
uint32_t TagOf(const char* t) { return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) | uint8_t(t[3]); }

}  // namespace

void PutHistoryRecord(Bytes& history, int index, uint32_t preamp, int32_t time, float value,
                      const std::vector<float>& spectrum) {
  // The index runs through the groups without a break, 11 records to each.
  PutRecord(history, static_cast<size_t>(index) * 160, preamp, time, value, spectrum);
}

void PutCheckRecord(Bytes& check, int index, uint32_t preamp, int32_t time, float level, float reference,
                    const std::vector<float>& spectrum) {
  PutRecord(check, static_cast<size_t>(index) * 160, preamp, time, level, spectrum);
  // The reference levels follow the 11 records as a separate float array: index 2 goes to 1760 + 8
  // = 1768.
  std::memcpy(check.data() + 11 * 160 + static_cast<size_t>(index) * 4, &reference, 4);
}

std::shared_ptr<CalibrationSim> CalibrationSim::Install(InstrumentModel& model) {
  auto sim = std::make_shared<CalibrationSim>();
  sim->SetSteadyLevel(94.0);
  model.SetControl(Tag("CA01"), 0, FloatBytes(20.f));
  model.SetControl(Tag("CA02"), 0, Word(0));
  // The third block as the instrument fills it, through the same writes the program makes.
  auto text = [](const std::string& t) {
    // Builds the form that MirrorWrite unpacks: a length byte, the text and a closing zero. The
    // length has one byte, so a text must stay below 256 characters.
    Bytes b(t.size() + 2, 0);
    b[0] = static_cast<uint8_t>(t.size());
    std::memcpy(b.data() + 1, t.data(), t.size());
    return b;
  };
  // The set-up edits a copy of the block through a temporary ModelState, which lets it share
  // MirrorWrite's offsets; the copy reaches the model in the control write further down.
  Bytes third = model.Block(3);
  std::map<std::pair<uint32_t, int>, Bytes> none;
  uint32_t status[4] = {};
  const std::string name = model.model();
  Bytes unusedSettings, unusedPrefs;
  std::vector<StoredFile> unusedFiles;
  const std::string serial = model.serial();
  ModelState state{name, status, third, none, unusedSettings, unusedPrefs, unusedFiles, serial, 0};
  const char* names[] = {"Cal A 1234", "Cal B 5678", "Cal C 9012", "Cal D 3456"};
  const float levels[] = {114.f, 94.f, 104.f, 124.f};
  const float freqs[] = {1000.f, 1000.f, 250.f, 1000.f};
  for (int i = 0; i < 4; ++i) {
    sim->MirrorWrite(TagOf(("CBS" + std::to_string(i + 1)).c_str()), 0, text(names[i]), state);
    sim->MirrorWrite(TagOf(("CB0" + std::to_string(i + 1)).c_str()), 0, FloatBytes(levels[i]), state);
    sim->MirrorWrite(TagOf(("CBF" + std::to_string(i + 1)).c_str()), 0, FloatBytes(freqs[i]), state);
  }
  sim->MirrorWrite(Tag("CT01"), 0, Word(1), state);
  sim->MirrorWrite(Tag("CT02"), 0, Word(1), state);
  for (int code = 0; code <= 4; ++code) {
    // Codes 0 to 4 travel as indices 26 to 30, the range MirrorWrite accepts for indexed controls.
    sim->MirrorWrite(Tag("SMIN"), code + 26, text("Mic " + std::to_string(code)), state);
    sim->MirrorWrite(Tag("SMS1"), code + 26, FloatBytes(50.f), state);
    sim->MirrorWrite(Tag("SMNF"), code + 26, FloatBytes(15.f), state);
  }
  // Written as the instrument's own third block (a control write of "CO03").
  Bytes req{0x1F, 0, 0};
  // The length covers the four tag bytes as well as the block. With the three leading bytes this
  // puts the tag at offset 7 and the payload at 11, where Handle also looks for them.
  const uint32_t n = static_cast<uint32_t>(third.size() + 4);
  Bytes w = Word(n), t = Word(Tag("CO03"));
  req.insert(req.end(), w.begin(), w.end());
  req.insert(req.end(), t.begin(), t.end());
  req.insert(req.end(), third.begin(), third.end());
  model.Handle(req, LinkKind::kNetwork);
  // Registered after the block write, so that request does not pass through this object's own
  // Handle.
  model.AddBehaviour(sim);
  return sim;
}

void CalibrationSim::SetLevelSource(LevelSource source) {
  std::lock_guard l(mu_);
  level_ = std::move(source);
  // A new source is asked for reading 0 first, whatever the old one had reached.
  readings_ = 0;
}
void CalibrationSim::SetSteadyLevel(double dB) {
  SetLevelSource([dB](int) { return std::optional<double>(dB); });
}
int CalibrationSim::Readings() const { std::lock_guard l(mu_); return readings_; }
void CalibrationSim::SetPreampCode(int32_t code) { std::lock_guard l(mu_); preampCode_ = code; }
void CalibrationSim::SetCalibrationTime(uint32_t s) {
  std::lock_guard l(mu_);
  calTime_ = s;
  calTimeSet_ = true;
}
uint32_t CalibrationSim::CalibrationTime(const ModelState& state) const {
  // A time set by the test wins over the model's clock; without one, calTime_ still serves when
  // the clock is not positive.
  return calTimeSet_ || state.clockSeconds <= 0 ? calTime_ : static_cast<uint32_t>(state.clockSeconds);
}
void CalibrationSim::SetPreampAnswers(bool on) { std::lock_guard l(mu_); preampAnswers_ = on; }
void CalibrationSim::SetCheckPolls(std::vector<std::pair<double, int32_t>> polls) {
  std::lock_guard l(mu_);
  // The poll position is not reset here: a list swapped during a check continues at the current
  // index, and operation 269 goes back to the first entry.
  polls_ = std::move(polls);
}
void CalibrationSim::SetCheckPollsFail(bool on) { std::lock_guard l(mu_); pollsFail_ = on; }
std::vector<uint32_t> CalibrationSim::Operations() const { std::lock_guard l(mu_); return ops_; }
double CalibrationSim::StandardCheckLevel() const { std::lock_guard l(mu_); return standard_; }

void CalibrationSim::SetHistoryRecord(int group, int index, uint32_t preamp, int32_t time, float value,
                                      const std::vector<float>& spectrum) {
  std::lock_guard l(mu_);
  // Group 2, index 3 becomes record 25, at byte 4000.
  PutHistoryRecord(history_, group * 11 + index, preamp, time, value, spectrum);
}
void CalibrationSim::SetCheckRecord(int index, uint32_t preamp, int32_t time, float level, float reference,
                                    const std::vector<float>& spectrum) {
  std::lock_guard l(mu_);
  PutCheckRecord(check_, index, preamp, time, level, reference, spectrum);
}
void CalibrationSim::SetInfoEntry(int group, int index, int32_t time, float value) {
  std::lock_guard l(mu_);
  // Each group takes 88 bytes, 11 times and then 11 values: group 1, index 2 has its time at 96
  // and its value at 140.
  std::memcpy(info_.data() + group * 88 + index * 4, &time, 4);
  std::memcpy(info_.data() + group * 88 + 44 + index * 4, &value, 4);
}

void CalibrationSim::MirrorWrite(uint32_t tag, int group, const Bytes& payload, ModelState& state) {
  for (const Place& p : kPlaces) {
    if (TagOf(p.tag) != tag) continue;
    size_t off = p.offset;
    if (p.stride) {
      // An index outside the five places is ignored, since its offset would fall into other
      // fields. Index 28 of SMIN gives 2452 + 2 * 264 = 2980.
      if (group < 26 || group > 30) return;
      off += static_cast<size_t>(group - 26) * p.stride;
    }
    if (p.text) {
      // [length][text][0]
      const size_t n = payload.empty() ? 0 : std::min<size_t>(payload[0], payload.size() - 1);
      PutText(state.third, off, std::string(payload.begin() + 1, payload.begin() + 1 + static_cast<long>(n)), 256);
    } else {
      PutWord(state.third, off, payload);
    }
    return;
  }
}

void CalibrationSim::AddCalibrationRecord(ModelState& state) {
  // The factor stays 1 when CA01 is absent or shorter than a float.
  float factor = 1.f;
  auto it = state.controls.find({Tag("CA01"), 0});
  if (it != state.controls.end() && it->second.size() >= 4) std::memcpy(&factor, it->second.data(), 4);
  // The clamp only picks the history group; the record itself keeps the unclamped code.
  const int group = std::clamp(preampCode_, 0, 4);
  PutRecord(history_, FreeSlot(history_, static_cast<size_t>(group) * 11 * 160), static_cast<uint32_t>(preampCode_),
            static_cast<int32_t>(CalibrationTime(state)), factor, {});
}

void CalibrationSim::AddCheckRecord(uint32_t time) {
  // Records move with their reference levels.
  size_t slot = 11;
  for (size_t i = 0; i < 11 && slot == 11; ++i) {
    int32_t t = 0;
    std::memcpy(&t, check_.data() + i * 160 + 4, 4);
    if (t == 0) slot = i;
  }
  if (slot == 11) {
    std::memmove(check_.data(), check_.data() + 160, 10 * 160);
    // The 40 bytes are the ten remaining references. They move down one place with their records,
    // or each record would be paired with its neighbour's reference.
    std::memmove(check_.data() + 11 * 160, check_.data() + 11 * 160 + 4, 40);
    slot = 10;
  }
  // The level comes from the latest poll and the reference from the latest operation 271, so both
  // must precede this call to count.
  PutCheckRecord(check_, static_cast<int>(slot), static_cast<uint32_t>(preampCode_), static_cast<int32_t>(time),
                 static_cast<float>(lastPollLevel_), static_cast<float>(standard_));
}

std::optional<Answer> CalibrationSim::Operation(std::span<const uint8_t> req, ModelState& state) {
  // Two request forms exist: five bytes with a 16-bit operation and its variant in byte 2, or
  // seven bytes with a 32-bit operation and byte 2 zero.
  if (req.size() == 5) {
    const uint32_t op16 = req[3] | uint32_t(req[4]) << 8;
    if (op16 != 37140) return std::nullopt;
    // The variant becomes the last digits of the log entry: variant 3 is logged as 371403.
    ops_.push_back(37140 * 10 + req[2]);
    if (req[2] == 3) {
      state.controls[{Tag("CA02"), 0}] = Word(CalibrationTime(state));
      // Only models whose name starts with Q47 also get a history record; the others just have the
      // time in CA02 updated.
      if (state.model.rfind("Q47", 0) == 0) AddCalibrationRecord(state);
    }
    return StatusAnswer(0);
  }
  if (req.size() != 7 || req[2] != 0) return std::nullopt;
  const uint32_t op = U32(req, 3);
  if (op < 267 || op > 271) return std::nullopt;
  // Logged before the switch, so a refused 267 appears in Operations too.
  ops_.push_back(op);
  switch (op) {
    case 267:
      return StatusAnswer(preampAnswers_ ? 0 : kStatusInvalid);
    case 269:
      checkRunning_ = true;
      nextPoll_ = 0;
      break;
    case 268:
      checkRunning_ = false;
      break;
    case 270:
      AddCheckRecord(CalibrationTime(state));
      break;
    case 271:
      // Later check records carry this level as their reference; those already stored keep theirs.
      standard_ = lastPollLevel_;
      break;
  }
  return StatusAnswer(0);
}

std::optional<Answer> CalibrationSim::Handle(std::span<const uint8_t> req, LinkKind, ModelState& state) {
  std::lock_guard l(mu_);
  // The cases below read the first three bytes without checking again.
  if (req.size() < 3) return std::nullopt;
  switch (req[0]) {
    case 0x01:
      return Operation(req, state);
    case 0x1F:
      if (req.size() >= 11) {
        const uint32_t tag = U32(req, 7);
        const Bytes payload(req.begin() + 11, req.end());
        MirrorWrite(tag, req[1], payload, state);
        // Newer instruments take the factor as 'CA03' and keep it as 'CA01'.
        if (tag == Tag("CA03")) state.controls[{Tag("CA01"), 0}] = payload;
      }
      // The write is mirrored but gets no answer from here.
      return std::nullopt;
    case 128:
      if (req[1] == 1 && (req[2] == 169 || req[2] == 1)) {
        std::optional<double> dB = level_ ? level_(readings_) : std::nullopt;
        // A reading the source declines still counts, so a source can fail reading 0 and deliver
        // reading 1.
        ++readings_;
        if (!dB) return Drop();
        // The answer is linear power, not decibels: 94 dB goes out as about 2.51e9.
        return Reply(FloatBytes(static_cast<float>(std::pow(10.0, *dB / 10.0))));
      }
      if (req[1] == 0 && req[2] == 7) return Reply(history_);
      if (req[1] == 0 && req[2] == 8) return Reply(check_);
      if (req[1] == 0 && req[2] == 3) return Reply(info_);
      return std::nullopt;
    case 168:
      return Reply(Word(static_cast<uint32_t>(preampCode_)));
    case 169: {
      // Tested first, so a failed poll uses up no entry of the list.
      if (pollsFail_) return Drop();
      Bytes body(8, 0);
      // Index -1 with zero power is the answer while no check runs or the list is empty.
      int32_t index = -1;
      float power = 0.f;
      if (checkRunning_ && !polls_.empty()) {
        // Once the list is used up its last entry repeats: with three entries, the fourth poll
        // gets the third again.
        const auto& p = polls_[std::min(nextPoll_, polls_.size() - 1)];
        ++nextPoll_;
        lastPollLevel_ = p.first;
        power = static_cast<float>(std::pow(10.0, p.first / 10.0));
        index = p.second;
      }
      std::memcpy(body.data(), &power, 4);
      std::memcpy(body.data() + 4, &index, 4);
      return Reply(body);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace sim
