#pragma once
// The calibration windows' read-only fields and their two-decimal numbers. Numbers the user
// reads or types carry the user's decimal symbol (printf and strtod follow the locale the
// program set at start-up); what goes to the instrument and into files keeps its own format.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QLineEdit>
#include <QString>

namespace instmgr::calibration {

inline QString Fixed2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return QString::fromUtf8(buf);
}

// The whole text, spaces aside, as a number in the user's decimal symbol; false when it is
// empty or cannot be read.
inline bool ReadNumber(const QString& text, double* value) {
  const QByteArray t = text.trimmed().toUtf8();
  if (t.isEmpty()) return false;
  char* end = nullptr;
  const double v = std::strtod(t.constData(), &end);
  if (end == t.constData() || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

inline QLineEdit* ReadOnly(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  return e;
}

}  // namespace instmgr::calibration
