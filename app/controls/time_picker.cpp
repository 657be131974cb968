/*
 * Turns a count of seconds into the time of day shown in a 24-hour editor, and back.
 */
#include "controls/time_picker.h"

CMyDateTimeCtrl::CMyDateTimeCtrl(QWidget* parent) : QTimeEdit(parent) {
  setDisplayFormat(QStringLiteral("HH:mm:ss"));
}

void CMyDateTimeCtrl::SetTimeInSeconds(UINT seconds) {
  UINT hours = seconds / 3600;
  UINT minutes = (seconds - hours * 3600) / 60;
  UINT rest = seconds - hours * 3600 - minutes * 60;
  // QTime takes hours 0 to 23 only: 90061 splits into 25:01:01 and shows as 00:01:01.
  if (hours > 23) hours = 0;
  if (minutes > 59) minutes = 0;
  if (rest > 59) rest = 0;
  setTime(QTime(static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(rest)));
}

UINT CMyDateTimeCtrl::GetTimeInSeconds() const {
  const QTime t = time();
  return static_cast<UINT>((t.hour() * 60 + t.minute()) * 60 + t.second());
}
