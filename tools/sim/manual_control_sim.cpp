#include "tools/sim/manual_control_sim.h"

#include <algorithm>
#include <cstring>

#include "records/instrument/block_field.h"
#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"

namespace sim {
namespace {

uint32_t U32(std::span<const uint8_t> s, size_t off) {
  uint32_t v = 0;
  if (off + 4 <= s.size()) std::memcpy(&v, s.data() + off, 4);
  return v;
}
Answer StatusAnswer(uint32_t status) {
  Answer a;
  Bytes len(4), body(4);
  const uint32_t four = 4;
  std::memcpy(len.data(), &four, 4);
  std::memcpy(body.data(), &status, 4);
  a.chunks = {len, body};
  return a;
}

struct Place {
  const char* tag;
  bool prefs;
  const norv::blocks::BlockField* field;
  bool text;
};
// The lock controls ('LK01', 'LK02', 'LK04') are the model's own: it lands them in the
// preferences block only when it takes them, so a refused lock leaves the block as it was.
const Place kPlaces[] = {
    {"RM01", false, &norv::settings_block::MeasurementControl, false},
    {"RM08", false, &norv::settings_block::DailyStoreEnable, false},
    {"FN01", false, &norv::settings_block::DefaultName, true},
};
uint32_t TagOf(const char* t) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint8_t(t[3]);
}

}  // namespace

std::shared_ptr<ManualControlSim> ManualControlSim::Install(InstrumentModel& model) {
  auto sim = std::make_shared<ManualControlSim>();
  model.AddBehaviour(sim);
  return sim;
}

std::vector<std::string> ManualControlSim::StoredNames() const {
  std::lock_guard l(mu_);
  return stored_;
}
void ManualControlSim::SetStoreFails(bool on) {
  std::lock_guard l(mu_);
  storeFails_ = on;
}

std::optional<Answer> ManualControlSim::Handle(std::span<const uint8_t> req, LinkKind, ModelState& state) {
  std::lock_guard l(mu_);
  if (req.size() >= 11 && req[0] == 0x1F) {
    const uint32_t tag = U32(req, 7);
    for (const Place& p : kPlaces) {
      if (TagOf(p.tag) != tag) continue;
      Bytes& block = p.prefs ? state.prefs : state.settings;
      if (p.text) {
        const size_t n = std::min<size_t>(req[11], req.size() - 12);
        norv::blocks::PutText(block, *p.field, std::string(reinterpret_cast<const char*>(req.data()) + 12, n));
      } else {
        norv::blocks::PutInt(block, *p.field, static_cast<int32_t>(U32(req, 11)));
      }
    }
    return std::nullopt;  // the model keeps the control too
  }
  // Store the current data: 01 00 00, 263 as 16 bits, the name's length, the name, 0. A stored
  // measurement has nothing left to store (status word 2 bit 29).
  if (req.size() >= 6 && req[0] == 0x01 && (req[3] | req[4] << 8) == 263) {
    const size_t n = std::min<size_t>(req[5], req.size() - 6);
    stored_.emplace_back(reinterpret_cast<const char*>(req.data()) + 6, n);
    if (!storeFails_) {
      state.status[2] |= 0x20000000u;
      // The measurement joins the stored files under its name and the running mode's kind
      // ending, dated by the running clock; a file of that name is overwritten.
      const std::string name = stored_.back() + KindEnding(state.status[3]);
      const int64_t now = state.clockSeconds > 0 ? state.clockSeconds : 1700000000;
      StoredFile file{name.substr(0, 15),
                      StoredMeasurement(state.status[3], state.model, state.serial,
                                        stored_.back().substr(0, stored_.back().find('.')), "Stored", static_cast<uint32_t>(now)),
                      now};
      auto same = std::find_if(state.files.begin(), state.files.end(), [&](const StoredFile& f) { return f.name == file.name; });
      if (same != state.files.end()) *same = std::move(file);
      else state.files.push_back(std::move(file));
    }
    return StatusAnswer(storeFails_ ? 0xFFFF0002u : 0u);
  }
  // Delete (37138: the name) and rename (37139: the new name, then the old one) a stored file.
  if (req.size() >= 6 && req[0] == 0x01 && ((req[3] | req[4] << 8) == 37138 || (req[3] | req[4] << 8) == 37139)) {
    auto nameAt = [&](size_t& at) {
      std::string n;
      while (at < req.size() && req[at]) n.push_back(static_cast<char>(req[at++]));
      ++at;
      return n;
    };
    size_t at = 5;
    const bool rename = (req[3] | req[4] << 8) == 37139;
    const std::string first = nameAt(at), second = rename ? nameAt(at) : std::string();
    const std::string& target = rename ? second : first;
    auto it = std::find_if(state.files.begin(), state.files.end(), [&](const StoredFile& f) { return f.name == target; });
    if (it == state.files.end()) return StatusAnswer(0xFFFF0002u);
    if (rename) it->name = first;
    else state.files.erase(it);
    return StatusAnswer(0);
  }
  // Reset of the measurement data (operation 1 with the mode): the data is reset (bit 28).
  if (req.size() == 6 && req[0] == 0x01 && req[2] == 0 && (req[3] | req[4] << 8) == 1)
    state.status[2] = (state.status[2] & ~0x20000000u) | 0x10000000u;
  return std::nullopt;
}

}  // namespace sim
