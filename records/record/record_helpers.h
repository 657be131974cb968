// The label, weather and time-history helpers called with a record: each builds what the
// record-free helper reads (CNorvRecord::LabelSettings, WeatherUnits, DayNightPeriodStarts)
// and forwards, so both forms give the same texts. A null record counts as a missing one.
#pragma once
#include "records/histories/channel_table.h"
#include "records/levels/level_format.h"
#include "records/levels/level_labels.h"
#include "records/record/norv_record.h"

int GetNthTimeHistoryChannel(const CNorvRecord* record, int n);
CString FormatChannelLabel(const CNorvRecord* record, const CString& labelTemplate);
CString GetTimeHistoryChannelLabel(const CNorvRecord* record, unsigned index);
float ConvertWeatherValue(const CNorvRecord* record, int quantity, float metricValue);
CString GetWeatherUnitLabel(const CNorvRecord* record, int quantity);
void FormatDayNightLabels(CString labels[7], const CNorvRecord* record, char16_t separator);
