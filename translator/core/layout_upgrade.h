// Older stored layouts of the instrument's settings, preferences and overall results.
// Instruments with older firmware store shorter layouts; the block parser upgrades them step
// by step to the current layout before it takes any value, so the rest of the translator knows
// only the current layouts. Every step copies byte ranges from a fully read source into a
// zeroed target.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/file.h"
#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"

namespace norv {

constexpr size_t kSettingsV1Size = 1472;
constexpr size_t kSettingsV2Size = 4868;
constexpr size_t kSettingsV3Size = 4892;
constexpr size_t kSettingsSize = settings_block::kSize;  // current
constexpr size_t kPreferencesV1Size = 1096;
constexpr size_t kPreferencesV2Size = 3220;  // block versions 2 and 3
constexpr size_t kPreferencesSize = preferences_block::kSize;  // current
constexpr size_t kResultsV1Size = 4216;
constexpr size_t kResultsSize = 4224;  // current

using SettingsBlock = std::array<uint8_t, kSettingsSize>;
using PreferencesBlock = std::array<uint8_t, kPreferencesSize>;
using ResultsBlock = std::array<uint8_t, kResultsSize>;

// Size of the stored settings layout of a block version (1..3 older, 4 and later current).
size_t SettingsLayoutSize(int version);
size_t PreferencesLayoutSize(int version);

// Single steps; `out` must be zeroed and as large as the target layout.
void UpgradeSettings1To2(const uint8_t* old, uint8_t* out);
void UpgradeSettings2To3(const uint8_t* old, uint8_t* out);
void UpgradeSettings3ToCurrent(const uint8_t* old, uint8_t* out);
void UpgradePreferences1To2(const uint8_t* old, uint8_t* out);
void UpgradePreferences2ToCurrent(const uint8_t* old, uint8_t* out);
void UpgradeResults1To2(const uint8_t* old, uint8_t* out);

// Whole chains from a layout already read (the `old` buffer holds the version's size).
void UpgradeSettings(const uint8_t* old, int version, SettingsBlock* out);
void UpgradePreferences(const uint8_t* old, int version, PreferencesBlock* out);

// Reads the older settings layout of `version` (1, 2 or 3) from the stream's position and
// leaves the current layout in `out`. Bytes the stream cannot supply stay zero; the result
// is the number of bytes read.
size_t UpgradeSettingsBlock(platform::ByteStream& s, SettingsBlock* out, int version);

}  // namespace norv
