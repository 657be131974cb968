// The instrument's display, added by Install: group 0 channel 4 answers the raw screen (240
// rows of 160 grey bytes, top row first), channel 11 the same as a run-length stream; a key
// press (operation 43520) changes what the screen shows (its background becomes the key code)
// and is kept, in order.
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tools/sim/instrument_model.h"

namespace sim {

class ScreenSim : public Behaviour {
 public:
  static std::shared_ptr<ScreenSim> Install(InstrumentModel& model);
  // The screen as it is shown now: background grey, a white bar across rows 20..29.
  Bytes Screen() const;
  std::vector<int> Keys() const;
  std::vector<int> Channels() const;  // the screen channels asked for, in order
  // From now on the display holds these bytes, of any length (a firmware with another display
  // or a damaged transfer): both channels answer them as they are, never padded; keys are
  // still recorded but no longer change it.
  void SetScreen(Bytes pixels);
  // From now on channel 11 answers these bytes as they are, as an instrument whose run-length
  // stream is of its own making (runs past the screen's end, a stream longer than the answer,
  // one that ends early); channel 4 and the keys are as before.
  void SetStream(Bytes stream);

  std::optional<Answer> Handle(std::span<const uint8_t> request, LinkKind link, ModelState& state) override;

 private:
  Bytes ScreenLocked() const;
  mutable std::mutex mu_;
  uint8_t background_ = 0x40;
  std::optional<Bytes> set_, stream_;
  std::vector<int> keys_, channels_;
};

// Run-length encoding of a screen as the instrument sends it.
Bytes EncodeRunLength(const Bytes& pixels);

}  // namespace sim
