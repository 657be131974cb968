// Texts of a record's measurement-log entries: the type ("Run", "Calibration Check" ...) and
// the cause or detail (a key, a marker's name, a clock correction). The one table that the
// measurement-log dialog, the report's time-history table and the exports show; no widget code.
#pragma once
#include "platform/text.h"

class CNorvRecord;

class CNorvMeasLogTexts {
 public:
  static CString GetEventTypeText(int type);
  static CString GetEventDetailText(const CNorvRecord* record, int type, int cause, int value);
};
