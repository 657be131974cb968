// The texts of a measurement-log entry: its type ("Run", "Sound", "Time Sync" ...) and its
// detail (the cause, a clock correction, a marker's name). The log dialog, the report's
// time-history table and the exports show the same words. No widgets.
#pragma once
#include <cstdint>

#include <QString>

class CNorvRecord;

namespace shell {

QString MeasLogEventTypeText(int32_t kind);
QString MeasLogEventDetailText(const CNorvRecord& record, int32_t kind, int32_t cause, int32_t value);

}  // namespace shell
