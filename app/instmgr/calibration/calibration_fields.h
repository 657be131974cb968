#pragma once
// The calibration windows' read-only fields and their two-decimal numbers.
#include <QLineEdit>
#include <QString>

namespace instmgr::calibration {

inline QString Fixed2(double v) { return QString::asprintf("%.2f", v); }

inline QLineEdit* ReadOnly(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  return e;
}

}  // namespace instmgr::calibration
