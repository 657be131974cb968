// The Event-history rules that need no window: the sample conflicts between the event time
// history and the minimum duration and continuation period, and the checks before Save and
// Upload. Rounding r5 is half away from zero to five decimals.
#pragma once
#include <cstdint>
#include <vector>

#include <QString>

class CConfigSettings;

double RoundTo5(double v);

struct SampleConflicts {
  bool a = false, b = false;  // minimum duration against the samples; continuation against them
  float fixedMinDur = 0;      // the minimum duration a Yes sets
  int32_t fixedCont = 0;      // the continuation period a Yes sets
};
// P = the event time-history period's seconds; pre and post are the counts the page shows.
// Nothing conflicts while the event time history is off.
SampleConflicts CheckSampleConflicts(const CConfigSettings& r, double periodSeconds, int pre, int post);

// The checks before Save and Upload: fixes the record where the rules say so and returns the
// messages in order; `pass` false stops the operation.
struct EventValidation {
  bool pass = true;
  std::vector<QString> messages;
};
EventValidation ValidateEventHistory(CConfigSettings& r);
