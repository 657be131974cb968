#pragma once
// The calibration windows' read-only fields and their two-decimal numbers. Numbers the user
// reads or types carry the user's decimal symbol (printf and strtod follow the locale the
// program set at start-up); what goes to the instrument and into files keeps its own format.
// Typed numbers are read with ReadUserNumber (controls/validated_edit.h).
#include <QLineEdit>
#include <QString>

#include "platform/ui/qt_text.h"
#include "records/support/fixed_decimals.h"

namespace instmgr::calibration {

// The digits every other view shows for the same value (a tie rounds away from zero).
inline QString Fixed2(double v) { return Q(FormatFixed(v, 2)); }

inline QLineEdit* ReadOnly(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  return e;
}

}  // namespace instmgr::calibration
