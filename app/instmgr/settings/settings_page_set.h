// Which settings sub-pages an instrument gets, which stored setups the list offers, and the
// FFT mode's weighting rule. No widgets.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/text.h"

class CConfigSettings;

enum class SettingsSubPage {
  kGeneral, kMeasurement, kDose, kMeasurementControl, kTimeHistory, kEventHistory, kMarkers, kMiscellaneous,
  kWeather, kRt60, kSource, kFft,
};

// The instrument the choices depend on: mode (0 sound level, 1 RT-60, 2 FFT), the whole model
// text, the facade's firmware and the option mask (user mask applied).
struct SettingsInstrument {
  int mode = 0;
  CString model;
  float firmware = 0.0f;
  uint32_t mask = 0;
  bool IsQ47() const { return model.compare(0, 3, u"Q47") == 0; }
  bool IsVyx() const { return model.compare(0, 3, u"Vyx") == 0; }
};

// General first, then the pages of the mode in their order.
std::vector<SettingsSubPage> SettingsSubPageSet(const SettingsInstrument& instrument);

// Whether a stored setup of this instrument mode is listed: "<default>" and "<Instrument
// Settings>" always; others of the connected mode only, RT-60 setups on a Q47 from firmware
// 2.0 with option bit 19, FFT setups from 2.1 with bit 20.
bool SetupListed(int32_t id, int32_t setupMode, const SettingsInstrument& instrument);

// In FFT mode RMS and peak weighting follow the FFT weighting (0 -> 1, 4; 1 -> 2, 2;
// 2 -> 3, 5); a change raises Modified. True when anything changed.
bool FollowFftWeighting(CConfigSettings& record);

// Sound recording is in use when the time history or the event history is on, or any marker
// records sound.
bool SoundRecordingInUse(const CConfigSettings& record);
// With the sound-recording option (0x8) and recording in use, 48 and 24 ksps (codes 0 and 1)
// become 8 ksps (code 3). True when the rate changed; the caller tells the user (string 420)
// and decides on Modified.
bool LimitSoundSampleRate(CConfigSettings& record);
