// String-resource ids of the record model's user-visible texts.
#pragma once

enum RecordStringId : int {
  IDS_MONTH_JAN = 61001,  // .. IDS_MONTH_JAN + 11 = "DEC"
  IDS_CAL_DATE_LANGUAGE = 61020,
  IDS_BAD_CAL_DATE = 61021,
  IDS_PREAMP_DIRECT = 1200,
  IDS_PREAMP_OTHER = 1455,
  // Weather units: IDS_WEATHER_UNIT + 2 * k is the metric text of row k, + 1 the imperial one.
  IDS_WEATHER_UNIT = 61040,
};

// Registers the record model's string table (idempotent, thread-safe).
void EnsureRecordStrings();
