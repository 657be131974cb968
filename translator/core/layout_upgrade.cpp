#include "translator/core/layout_upgrade.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"
#include "translator/core/le_bytes.h"

namespace norv {

namespace {

// Copies the inclusive byte range old[from..from+(last-first)] to out[first..last].
void Move(uint8_t* out, size_t first, size_t last, const uint8_t* old, size_t from) {
  std::memcpy(out + first, old + from, last - first + 1);
}
void Same(uint8_t* out, size_t first, size_t last, const uint8_t* old) { Move(out, first, last, old, first); }

namespace S = settings_block;
namespace P = preferences_block;

constexpr size_t kDoseNameBytes = 264;
// Layout 2 holds everything from the dose-set names to the end 24 bytes lower than layouts 3
// and current; its dose criteria are the same per-field arrays as theirs.
constexpr size_t kLayout2Shift = 24;
// Layout 1 keeps each dose set's criteria together: per set four 12-byte entries (threshold
// enable, exchange rate, criterion level, criterion duration), 48 bytes, from byte 1268. It
// has no thresholds.
constexpr size_t kV1DoseCriteria = 1268;
constexpr size_t kV1DoseSetBytes = 48;
constexpr const blocks::BlockField* kV1DoseOrder[4] = {&S::DoseThreshEnable, &S::DoseExchangeRate, &S::DoseCriterionLevel,
                                                       &S::DoseCriterionDuration};

}  // namespace

size_t SettingsLayoutSize(int version) {
  switch (version) {
    case 1: return kSettingsV1Size;
    case 2: return kSettingsV2Size;
    case 3: return kSettingsV3Size;
    default: return kSettingsSize;
  }
}

size_t PreferencesLayoutSize(int version) {
  if (version == 1) return kPreferencesV1Size;
  if (version == 2 || version == 3) return kPreferencesV2Size;
  return kPreferencesSize;
}

void UpgradeSettings1To2(const uint8_t* old, uint8_t* out) {
  Same(out, 0, 11, old);
  Move(out, 12, 275, old, 60);   // the 264-byte text moves to the front
  Move(out, 276, 323, old, 12);
  Move(out, 3600, 3899, old, 324);
  Move(out, 3912, 3967, old, 624);
  Move(out, 3968, 3991, old, 692);
  Move(out, 4004, 4015, old, 680);
  Move(out, 4016, 4016 + kDoseNameBytes - 1, old, 716);
  Move(out, 4280, 4280 + kDoseNameBytes - 1, old, 980);
  // The dose criteria are spread from per-set groups into layout 2's per-field arrays.
  for (uint32_t set = 0; set < 2; ++set)
    for (size_t k = 0; k < 4; ++k)
      Move(out, kV1DoseOrder[k]->at(set) - kLayout2Shift, kV1DoseOrder[k]->at(set) - kLayout2Shift + 11, old,
           kV1DoseCriteria + kV1DoseSetBytes * set + 12 * k);
  Move(out, 4664, 4699, old, 1364);
  Move(out, 4724, 4759, old, 1400);
  Move(out, 4784, 4819, old, 1436);
}

void UpgradeSettings2To3(const uint8_t* old, uint8_t* out) {
  Same(out, 0, 539, old);
  Same(out, 552, 599, old);
  Move(out, 624, 3347, old, 600);
  Move(out, 3468, 3495, old, 3444);  // the three-word groups move 24 bytes up
  Move(out, 3496, 3919, old, 3472);
  Move(out, 3920, 3923, old, 3896);
  Move(out, 3936, 4039, old, 3912);
  Move(out, 4040, 4040 + kDoseNameBytes - 1, old, 4016);
  Move(out, 4304, 4304 + kDoseNameBytes - 1, old, 4280);
  Move(out, S::DoseThreshold.offset, S::ExceedGroupA.offset - 1, old, S::DoseThreshold.offset - kLayout2Shift);
  Move(out, 4688, 4891, old, 4664);
  PutI32(out + 540, 0);
  PutI32(out + 600, 2);
  PutI32(out + 612, 0);
  PutI32(out + 3924, 0);
}

void UpgradeSettings3ToCurrent(const uint8_t* old, uint8_t* out) {
  Same(out, 0, 3347, old);
  // From the three-word groups at 3468 through the dose sets to the end of layout 3,
  // everything keeps its place.
  Same(out, 3468, 4891, old);
  // Fields the current layout adds start from fixed values.
  PutF32(out + S::WindThreshold.offset, 20.0f);
  PutF32(out + S::WindExcdLevel.offset, 60.0f);
  PutF32(out + S::WindHysteresis.offset, 3.0f);
  PutF32(out + S::ADC1Scale.offset, 1.0f);
  PutF32(out + S::ADC2Scale.offset, 1.0f);
  for (const blocks::BlockField* f : {&S::WindScale, &S::WindDirection, &S::WindPause, &S::ADC1Offset, &S::ADC2Offset,
                                      &S::AudioSampleRate, &S::THFlags3, &S::SpectralLnMode})
    PutI32(out + f->offset, 0);
}

void UpgradePreferences1To2(const uint8_t* old, uint8_t* out) {
  Same(out, 0, 1095, old);
  for (const blocks::BlockField* f : {&P::UnitConv, &P::GPSMode, &P::RandomCorrection}) PutI32(out + f->offset, 0);
}

void UpgradePreferences2ToCurrent(const uint8_t* old, uint8_t* out) {
  Same(out, 0, 2907, old);
  Same(out, 3184, 3219, old);
  for (const blocks::BlockField* f : {&P::USBHostPortOnOff, &P::TimezoneHours, &P::TimezoneMinutes})
    PutI32(out + f->offset, 0);
}

void UpgradeResults1To2(const uint8_t* old, uint8_t* out) {
  Same(out, 0, 3, old);
  Same(out, 4, 7, old);
  PutI32(out + 8, 0);
  Move(out, 12, 19, old, 8);
  // The start word: the float at 4 rounded half up (truncation after adding 0.5) plus the
  // word at 12. A float that no int can hold counts as 0 rather than overflowing.
  const float f = GetF32(old + 4);
  const double r = std::trunc(double(f) + 0.5);
  const int64_t whole = (std::isfinite(r) && r > -2147483648.0 && r < 2147483648.0) ? int64_t(r) : 0;
  PutI32(out + 20, static_cast<int32_t>(static_cast<uint32_t>(whole + GetI32(old + 12))));
  Move(out, 24, 4223, old, 16);
}

void UpgradeSettings(const uint8_t* old, int version, SettingsBlock* out) {
  out->fill(0);
  if (version >= 4) {
    std::memcpy(out->data(), old, kSettingsSize);
    return;
  }
  std::vector<uint8_t> v2(kSettingsV2Size, 0), v3(kSettingsV3Size, 0);
  const uint8_t* src = old;
  if (version <= 1) {
    UpgradeSettings1To2(src, v2.data());
    src = v2.data();
  }
  if (version <= 2) {
    UpgradeSettings2To3(src, v3.data());
    src = v3.data();
  }
  UpgradeSettings3ToCurrent(src, out->data());
}

void UpgradePreferences(const uint8_t* old, int version, PreferencesBlock* out) {
  out->fill(0);
  if (version >= 4) {
    std::memcpy(out->data(), old, kPreferencesSize);
    return;
  }
  std::vector<uint8_t> v2(kPreferencesV2Size, 0);
  const uint8_t* src = old;
  if (version <= 1) {
    UpgradePreferences1To2(src, v2.data());
    src = v2.data();
  }
  UpgradePreferences2ToCurrent(src, out->data());
}

size_t UpgradeSettingsBlock(platform::ByteStream& s, SettingsBlock* out, int version) {
  if (version < 1) version = 1;
  if (version > 3) version = 3;
  std::vector<uint8_t> old(SettingsLayoutSize(version), 0);
  const size_t got = s.Read(old.data(), old.size());
  UpgradeSettings(old.data(), version, out);
  return got;
}

}  // namespace norv
