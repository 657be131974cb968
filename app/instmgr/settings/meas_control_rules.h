// The Measurement-control rules that need no window: how many run modes and auto-store
// entries an instrument offers, the delta comparison in tenths, and the timer check (its
// warnings in order). All times are local wall-clock seconds: dates as the seconds of their
// midnight counted as if local time were UTC, times of day as seconds since midnight.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/text.h"

// 6 run modes for a Q47 or a Vyx from firmware 1.115, else 3.
int RunModeCount(const CString& model, float firmware);
// 11 auto-store entries for a Q47 from firmware 1.2 or a Vyx from 1.5, else 2.
int AutoStoreCount(const CString& model, float firmware);
// Tenths of a dB as the page compares the delta: trunc(trunc((v + 0.05) x 100) / 10).
int32_t DeltaTenths(float value);

struct TimerSetting {
  int runMode = 0;
  int numTimers = 0;
  int64_t startDate = 0, endDate = 0;
  int32_t start[3] = {}, end[3] = {};
};
constexpr int IDS_TIMER_OVERLAP = 220, IDS_TIMER_INVALID = 267, IDS_TIMER_EXPIRED = 221;
// The warnings of the timer check, in order (220, 267, 221); `now` in the same seconds.
std::vector<int> CheckTimers(const TimerSetting& t, int64_t now);
