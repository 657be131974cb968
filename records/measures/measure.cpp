#include "records/measures/measure.h"

#include <algorithm>

#include "records/levels/level_format.h"

IMPLEMENT_SERIAL(CMeasure, CObject, 1)
IMPLEMENT_SERIAL(CMeasureRta, CMeasure, 1)

void CMeasure::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteI32(version);
    ar.WriteI32(kind);
    ar.WriteI32(dataCode);
    ar.WriteI32(auxCode);
    ar.WriteString(name);
    ar.WriteI32(setting1);
    ar.WriteI32(setting2);
    ar.WriteI32(setting3);
    ar.WriteI32(bandCode);
    ar.WriteI32(flag);
    return;
  }
  // Version 1 lacks auxCode and setting3: they keep what the subclass's defaults gave them.
  const int32_t stored = ar.ReadI32();
  loadedVersion_ = stored;
  kind = ar.ReadI32();
  dataCode = ar.ReadI32();
  if (stored > 1) auxCode = ar.ReadI32();
  name = ar.ReadString();
  setting1 = ar.ReadI32();
  setting2 = ar.ReadI32();
  if (stored > 1) setting3 = ar.ReadI32();
  bandCode = ar.ReadI32();
  flag = ar.ReadI32();
}

float CMeasure::GetLevel() const { return kMissingLevel; }

int CMeasure::BandCount() const {
  switch (bandCode) {
    case kBandsOctave: return kOctaveBands;
    case kBandsThirdOctave: return kThirdOctaveBands;
    default: return 0;
  }
}

CMeasureRta::CMeasureRta() { CMeasureRta::SetDefaults(); }

void CMeasureRta::SetDefaults() {
  kind = kKindRta;
  setting1 = 0;
  setting2 = 0;
  bandCode = kBandsThirdOctave;
  flag = 1;
  dataCode = 2;
  name = u"L2";
  block.fill(0);
}

float CMeasureRta::GetLevel() const { return kMissingLevel; }

void CMeasureRta::Serialize(CArchive& ar) {
  CMeasure::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteBlock(block.data(), static_cast<uint32_t>(block.size()));
    return;
  }
  // The block has a fixed size: a shorter stored block leaves the rest zero, a longer one
  // is read up to the block's size and the excess skipped, never written past the block.
  const uint32_t stored = ar.ReadU32();
  const size_t take = std::min<size_t>(stored, block.size());
  block.fill(0);
  ar.ReadExact(block.data(), take);
  ar.Skip(stored - take);
}
