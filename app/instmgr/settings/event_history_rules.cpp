/*
 * Works out the limits for event recording from a settings record. CheckSampleConflicts only reads
 * the record and hands back replacement values for the caller to apply. ValidateEventHistory
 * writes its corrections into the record and stops at the first failing stage, so it has to run
 * again after a fix to reach the later checks.
 */
#include "instmgr/settings/event_history_rules.h"

#include <cmath>

#include "config/config_settings.h"
#include "records/levels/level_format.h"

double RoundTo5(double v) { return std::round(v * 100000.0) / 100000.0; }

SampleConflicts CheckSampleConflicts(const CConfigSettings& r, double periodSeconds, int pre, int post) {
  SampleConflicts c;
  const double p = RoundTo5(periodSeconds);
  const float minDur = r.ExceedMinDur < 0.1f ? 0.1f : r.ExceedMinDur;
  c.fixedMinDur = minDur;
  c.fixedCont = r.ExceedContPeriod;
  if (r.ExceedTHEnable != 1) return c;
  // With 0.05 s samples and a pre count of 39, 160 samples remain and d is 8.0 s. Rounding before
  // the truncation keeps a product a hair under a tenth from losing that tenth.
  double d = RoundTo5(std::trunc(RoundTo5((199 - pre) * p) * 10.0) * 0.1);
  if (d > 9.9) d = 9.9;
  c.a = minDur <= p || RoundTo5(minDur) > RoundTo5(d);
  if (c.a) c.fixedMinDur = minDur <= p ? static_cast<float>(p + 0.1) : static_cast<float>(d);
  // Whole seconds only: 0.05 s samples and a post count of 49 leave 7.5 s, so a continuation
  // period of 9 would be cut to 7.
  const int32_t cont = static_cast<int32_t>(std::trunc((199 - post) * p));
  c.b = r.ExceedContPeriod > cont;
  if (c.b) c.fixedCont = cont;
  return c;
}

EventValidation ValidateEventHistory(CConfigSettings& r) {
  EventValidation v;
  for (float& level : r.ExceedenceTriggerLevel)
    if (level > 250.0f) {  // one fix per run
      level = 250.0f;
      v.messages.push_back("Trigger levels must be in the range [0.0dB...250.0dB]");
      v.pass = false;
      return v;
    }
  if (r.ExceedHistEnable == 1) {
    if (r.SaveSnpShtEnable) {
      if (static_cast<float>(r.SnapShotPeriod) < r.ExceedMinDur) {
        r.SnapShotPeriod = static_cast<int32_t>(std::trunc(r.ExceedMinDur + 1.0f));
        r.Modified = 1;
        v.messages.push_back("The snapshot time has been changed to be greater than the Event Minimum Duration.");
        v.pass = false;
      }
      // A minimum duration of 2.5 s with a pre-trigger of 8 makes 10.5, so the pre-trigger drops
      // to 7.
      if (static_cast<float>(r.PreTrigPeriod) + r.ExceedMinDur > 10.0f) {
        r.PreTrigPeriod = static_cast<int32_t>(std::trunc(10.0f - r.ExceedMinDur));
        r.Modified = 1;
        v.messages.push_back(
            "The Pre-Trigger time has been modified\nPre-Trigger time + Minimum Duration cannot exceed 10 seconds.");
        v.pass = false;
      }
    }
    if (r.ExceedContPeriod > 9) {
      r.ExceedContPeriod = 9;
      v.messages.push_back("Continuation Period must be less than 10 seconds");
      v.pass = false;
      return v;
    }
    if (!v.pass) return v;
  }
  if (r.ExceedHistEnable == 1 && r.ExceedTHEnable == 1 &&
      PeriodCodeToSeconds(static_cast<unsigned>(r.ExceedTHPeriod)) >= r.ExceedMinDur) {
    v.messages.push_back("Warning: Event Time History Period must be less than the Event Minimum Duration.");
    v.pass = false;
  }
  return v;
}
