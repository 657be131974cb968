/*
 * Derives the offered sub-pages and stored setups from the instrument's mode, model, firmware and
 * option mask, and adjusts record fields that depend on others. The functions keep no state, and
 * those that change a record say so in their result.
 */
#include "instmgr/settings/settings_page_set.h"

#include <algorithm>
#include <iterator>

#include "config/config_settings.h"

std::vector<SettingsSubPage> SettingsSubPageSet(const SettingsInstrument& in) {
  using P = SettingsSubPage;
  std::vector<P> pages{P::kGeneral};
  const uint32_t mask = in.mask;
  switch (in.mode) {
    case 0:
      pages.push_back(P::kMeasurement);
      // On a Q47 this is an option bit, on a Vyx a matter of the model. The whole text is
      // compared, so only exactly "Vyx SE" is left out.
      if ((in.IsQ47() && (mask & 0x40)) || (in.IsVyx() && in.model != u"Vyx SE")) pages.push_back(P::kDose);
      pages.push_back(P::kMeasurementControl);
      if (mask & 0x20) pages.push_back(P::kTimeHistory);
      pages.push_back(P::kEventHistory);
      if (mask & (0x20 | 0x08)) pages.push_back(P::kMarkers);
      if ((in.IsQ47() || (in.IsVyx() && in.firmware >= 1.203f)) && (mask & (0x08 | 0x400)))
        pages.push_back(P::kMiscellaneous);
      if (in.IsQ47() && in.firmware >= 1.2f && (mask & 0x200)) pages.push_back(P::kWeather);
      break;
    case 1:
      pages.push_back(P::kRt60);
      pages.push_back(P::kSource);
      break;
    case 2:
      pages.push_back(P::kFft);
      break;
    default:
      break;
  }
  return pages;
}

bool SetupListed(int32_t id, int32_t setupMode, const SettingsInstrument& in) {
  if (id == 0 || id == 1) return true;
  if (setupMode != in.mode) return false;
  if (setupMode == 1) return in.IsQ47() && in.firmware >= 2.0f && (in.mask & 0x80000);
  if (setupMode == 2) return in.IsQ47() && in.firmware >= 2.1f && (in.mask & 0x100000);
  return true;
}

bool FollowFftWeighting(CConfigSettings& r) {
  int32_t rms = 0, peak = 0;
  switch (r.OBAFreqWeighting) {
    case 0: rms = 1, peak = 4; break;
    case 1: rms = 2, peak = 2; break;
    case 2: rms = 3, peak = 5; break;
    default: return false;
  }
  // Values that already agree leave Modified alone: weighting 1 with 2 and 2 is no change.
  if (r.RMSWeighting == rms && r.PeakWeighting == peak) return false;
  r.RMSWeighting = rms;
  r.PeakWeighting = peak;
  r.Modified = 1;
  return true;
}

bool SoundRecordingInUse(const CConfigSettings& r) {
  if (r.TimeHistoryEnable == 1 || r.ExceedHistEnable == 1) return true;
  return std::any_of(std::begin(r.MarkerEnable), std::end(r.MarkerEnable), [](int32_t on) { return on != 0; });
}

bool LimitSoundSampleRate(CConfigSettings& r) {
  // Higher codes are slower rates, so the test spares the slow ones: 1 becomes 3, while 2 stays.
  if (!(r.OptionMask & 0x8) || !SoundRecordingInUse(r) || r.AudioSampleRate > 1) return false;
  r.AudioSampleRate = 3;
  return true;
}
