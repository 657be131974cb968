/*
 * Answers measurement-control questions from plain values and keeps no state between calls. The
 * counts and the delta conversion stand alone; CheckTimers turns timer blocks into intervals
 * within one day, tests them for overlap and derives the expiry from the latest end.
 */
#include "instmgr/settings/meas_control_rules.h"

#include <algorithm>
#include <cmath>

namespace {
// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
bool Starts(const CString& s, const char16_t* p) { return s.rfind(p, 0) == 0; }
}  // namespace

int RunModeCount(const CString& model, float firmware) {
  return Starts(model, u"Q47") || (Starts(model, u"Vyx") && firmware >= 1.115f) ? 6 : 3;
}

int AutoStoreCount(const CString& model, float firmware) {
  const bool many = (Starts(model, u"Q47") && firmware >= 1.2f) || (Starts(model, u"Vyx") && firmware >= 1.5f);
  return many ? 11 : 2;
}

// The added 0.05 rounds positive values to the nearest tenth: 1.26 gives 13 and 1.24 gives 12.
int32_t DeltaTenths(float value) {
  const float hundredths = std::trunc((value + 0.05f) * 100.0f);
  return static_cast<int32_t>(std::trunc(hundredths / 10.0f));
}

std::vector<int> CheckTimers(const TimerSetting& t, int64_t now) {
  std::vector<int> messages;
  // The dates compare as the instrument keeps them, unsigned 32-bit second counts.
  const uint32_t start = static_cast<uint32_t>(t.startDate), end = static_cast<uint32_t>(t.endDate);
  const bool reversed = (t.runMode == 4 || t.runMode == 5) && end < start;
  int32_t lastEnd = 0;
  if (t.runMode == 4) {
    lastEnd = t.end[0];
  } else if (t.runMode == 5) {
    if (start > end || t.start[0] == t.end[0]) {
      messages.push_back(IDS_TIMER_INVALID);
    } else if (lastEnd = t.end[0]; t.numTimers == 0) {
      if (reversed) messages.push_back(IDS_TIMER_INVALID);
    } else if (t.start[1] == t.end[1]) {
      messages.push_back(IDS_TIMER_INVALID);
    } else {
      struct Interval {
        int32_t s, e;
      };
      std::vector<Interval> intervals;
      // A block that runs over midnight is two intervals.
      auto add = [&intervals](int32_t s, int32_t e) {
        // 22:00 to 06:00 becomes 79200 to 86399 and 0 to 21600.
        if (s > e) {
          intervals.push_back({s, 86399});
          intervals.push_back({0, e});
        } else {
          intervals.push_back({s, e});
        }
      };
      add(t.start[0], t.end[0]);
      add(t.start[1], t.end[1]);
      bool invalid = reversed;
      if (t.numTimers >= 2) {
        if (t.start[2] == t.end[2]) invalid = true;
        else add(t.start[2], t.end[2]);
      }
      bool overlap = false;
      lastEnd = 0;
      for (size_t i = 0; i < intervals.size() && !overlap; ++i) {
        lastEnd = std::max(lastEnd, intervals[i].e);
        for (size_t j = 0; j < intervals.size(); ++j) {
          if (i == j) continue;
          const Interval &a = intervals[i], &b = intervals[j];
          // Both ends count, so blocks that merely touch overlap. A block enclosing another is
          // caught when the pair comes up the other way round.
          if ((a.s >= b.s && a.s <= b.e) || (a.e >= b.s && a.e <= b.e)) overlap = true;
        }
      }
      if (overlap) messages.push_back(IDS_TIMER_OVERLAP);
      if (invalid) messages.push_back(IDS_TIMER_INVALID);
    }
  }
  // The end date's midnight plus the last end time; reaching that second already counts as
  // expired.
  const uint32_t expiry = end + static_cast<uint32_t>(lastEnd);
  if (now > 0 && static_cast<uint64_t>(now) >= expiry && t.runMode >= 4) messages.push_back(IDS_TIMER_EXPIRED);
  return messages;
}
