#pragma once
// Qt's text from the core's UTF-16 strings and from the string resources, one conversion for
// every window.
#include <clocale>

#include <QLocale>
#include <QString>

#include "platform/locale.h"
#include "platform/resources.h"
#include "platform/text.h"

inline QString Q(const CString& s) { return QString::fromStdU16String(s); }
inline QString Res(int id) { return QString::fromStdU16String(platform::LoadResString(id)); }

// The numbers of Qt's own number fields as the program prints and reads its others: in the C
// runtime's numeric locale (set at start-up, and kept at "C" where the user's decimal symbol is
// no single ASCII character), its decimal symbol and ASCII digits, no thousands grouping shown.
// Qt's locale of the environment can differ (a locale the C library lacks, Qt's own digits).
inline QLocale NumberLocale() {
  const char* name = std::setlocale(LC_NUMERIC, nullptr);
  QLocale l = name ? QLocale(QString::fromLatin1(name)) : QLocale::c();
  const QString point{QChar(platform::DecimalSeparator())};
  if (l.decimalPoint() != point || l.zeroDigit() != QLatin1String("0") || l.negativeSign() != QLatin1String("-"))
    l = point == QLatin1String(",") ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c();
  l.setNumberOptions(QLocale::OmitGroupSeparator);
  return l;
}
