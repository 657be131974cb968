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

// A file name as a menu entry shows it: a '&' in it is no mnemonic, and a tab or line break,
// which a menu reads as the start of the shortcut column or cannot show, shows as a space.
inline QString MenuEntryText(const QString& name) {
  QString s = name;
  s.replace(QLatin1Char('&'), QLatin1String("&&"));
  for (QChar& c : s)
    if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
  return s;
}

// A file name as a window's title shows it: a "[*]" in it is text, not the place of the
// modified mark (which would show nothing there).
inline QString WindowTitleText(const QString& name) {
  QString s = name;
  s.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
  return s;
}

// The title a window shows for a title made by WindowTitleText.
inline QString TitleShown(const QString& title) {
  QString s = title;
  s.replace(QLatin1String("[*][*]"), QLatin1String("[*]"));
  return s;
}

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
