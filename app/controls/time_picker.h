// Time-of-day picker: a time editor the settings pages read and write as seconds since
// midnight.
#pragma once
#include <QTimeEdit>

#include "platform/types.h"

class CMyDateTimeCtrl : public QTimeEdit {
  Q_OBJECT
 public:
  explicit CMyDateTimeCtrl(QWidget* parent = nullptr);

  // Hours past 23 show 0; minutes and seconds past 59 show 0 (a value of a day or more thus
  // keeps its minutes and seconds).
  void SetTimeInSeconds(UINT seconds);
  // (hour * 60 + minute) * 60 + second of the time shown.
  UINT GetTimeInSeconds() const;
};
