// What the Manual Control page changes on the instrument, added by Install: single writes of
// the measurement control and daily store ('RM01', 'RM08') and the default file name ('FN01')
// land in the setting blocks too, where the server's mirror reads them back (the lock controls
// the model lands itself, and not when it refuses them); operation 263 stores the current data
// under a name (kept here, in order; a stored measurement has nothing left to store) and a data
// reset (operation 1) leaves the measurement reset; 37138 and 37139 delete and rename stored
// files.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/sim/instrument_model.h"

namespace sim {

class ManualControlSim : public Behaviour {
 public:
  static std::shared_ptr<ManualControlSim> Install(InstrumentModel& model);
  std::vector<std::string> StoredNames() const;
  void SetStoreFails(bool on);

  std::optional<Answer> Handle(std::span<const uint8_t> request, LinkKind link, ModelState& state) override;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> stored_;
  bool storeFails_ = false;
};

}  // namespace sim
