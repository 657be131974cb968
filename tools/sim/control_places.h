// Where the simulated instrument keeps the value of a control: the entry of its settings block
// ("CO01") or preferences block ("CO02") that a control write changes and a control read
// answers from. The settings and preferences entries are found by name in the
// blocks' one description (records/instrument/settings_block.h, records/instrument/preferences_block.h), so a
// control lands exactly where a block read returns it.
#pragma once
#include <cstdint>

#include "records/instrument/block_field.h"

namespace sim {

struct ControlPlace {
  int block = 0;  // 1 settings, 2 preferences
  const norv::blocks::BlockField* field = nullptr;
  uint32_t element = 0;  // element of an indexed entry
};

// False for a control that lives in no block, or an index outside its entry.
bool FindControlPlace(uint32_t tag, int index, ControlPlace* out);

}  // namespace sim
