/*
 * Plays the instrument's display for the model: Handle picks key presses and screen reads out of
 * the requests, records them, and builds each screen answer from the current state. A stream or
 * screen set beforehand takes precedence over the drawn one. One mutex guards all of that state,
 * for Handle and the accessors alike.
 */
#include "tools/sim/screen_sim.h"

#include <cstring>

namespace sim {
namespace {

// The length chunk counts the whole body, so any padding must be added before this call.
Answer Reply(const Bytes& body) {
  Answer a;
  Bytes len(4);
  const uint32_t n = static_cast<uint32_t>(body.size());
  std::memcpy(len.data(), &n, 4);
  a.chunks = {len, body};
  return a;
}

}  // namespace

Bytes EncodeRunLength(const Bytes& pixels) {
  Bytes out;
  size_t i = 0;
  while (i < pixels.size()) {
    size_t run = 1;
    while (i + run < pixels.size() && run < 127 && pixels[i + run] == pixels[i]) ++run;
    // Counts 3 to 127 mark a repeat, negative ones a literal: 5 5 5 5 7 8 becomes 04 05, FE 07 08,
    // 00.
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(run));
      out.push_back(pixels[i]);
      i += run;
      continue;
    }
    // A literal run up to the next repeat of three.
    size_t lit = 0;
    while (i + lit < pixels.size() && lit < 127) {
      const size_t k = i + lit;
      if (k + 2 < pixels.size() && pixels[k] == pixels[k + 1] && pixels[k] == pixels[k + 2]) break;
      ++lit;
    }
    // lit is at least 1, since three equal bytes at i would have been a run; so the loop advances
    // and 0 stays free as the end mark.
    out.push_back(static_cast<uint8_t>(-static_cast<int8_t>(lit)));
    out.insert(out.end(), pixels.begin() + static_cast<long>(i), pixels.begin() + static_cast<long>(i + lit));
    i += lit;
  }
  out.push_back(0);
  return out;
}

std::shared_ptr<ScreenSim> ScreenSim::Install(InstrumentModel& model) {
  auto sim = std::make_shared<ScreenSim>();
  model.AddBehaviour(sim);
  return sim;
}

// The caller must hold mu_, which is not recursive; locking here would deadlock Handle.
Bytes ScreenSim::ScreenLocked() const {
  if (set_) return *set_;
  Bytes s(38400, background_);
  std::memset(s.data() + 20 * 160, 0xFF, 10 * 160);
  return s;
}
Bytes ScreenSim::Screen() const { std::lock_guard l(mu_); return ScreenLocked(); }
std::vector<int> ScreenSim::Keys() const { std::lock_guard l(mu_); return keys_; }
std::vector<int> ScreenSim::Channels() const { std::lock_guard l(mu_); return channels_; }
void ScreenSim::SetScreen(Bytes pixels) { std::lock_guard l(mu_); set_ = std::move(pixels); }
void ScreenSim::SetStream(Bytes stream) { std::lock_guard l(mu_); stream_ = std::move(stream); }

std::optional<Answer> ScreenSim::Handle(std::span<const uint8_t> req, LinkKind, ModelState&) {
  std::lock_guard l(mu_);
  if (req.size() == 5 && req[0] == 0x01 && req[4] == 0xAA) {  // a key: 01 00 00 key AA
    keys_.push_back(req[3]);
    background_ = req[3];
    return std::nullopt;  // the model acknowledges it
  }
  if (req.size() >= 3 && req[0] == 128 && req[1] == 0 && (req[2] == 4 || req[2] == 11)) {
    channels_.push_back(req[2]);
    if (req[2] == 11 && stream_) return Reply(*stream_);
    Bytes body = req[2] == 4 ? ScreenLocked() : EncodeRunLength(ScreenLocked());
    // Raw pixels gain four zeros (38400 to 38404); the run-length stream is filled after its end
    // mark.
    if (!set_) body.resize(std::max<size_t>(body.size(), 38404), 0);
    return Reply(body);
  }
  return std::nullopt;
}

}  // namespace sim
