/*
 * Makes fonts from two fixed families, each request first seeing to it that Qt's font database has
 * them.
 */
#include "platform/ui/fonts.h"

#include <QDir>
#include <QFontDatabase>

namespace platform {
namespace {

const char* const kSans = "DejaVu Sans";
const char* const kMono = "DejaVu Sans Mono";

QFont Make(const char* family, int pointSize, bool bold) {
  EnsureReportFonts();
  QFont f(QString::fromLatin1(family), pointSize, bold ? QFont::Bold : QFont::Normal);
  // Compares pointers, not text: it holds because the callers pass kSans or kMono themselves.
  f.setStyleHint(family == kMono ? QFont::TypeWriter : QFont::SansSerif);
  return f;
}

}  // namespace

bool EnsureReportFonts() {
  // The static keeps the first answer, a failure too, so later calls do not search again.
  static const bool ok = [] {
    auto has = [] {
      QStringList families = QFontDatabase::families();
      return families.contains(kSans) && families.contains(kMono);
    };
    if (has()) return true;
    for (const char* folder : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/TTF"}) {
      QDir dir(folder);
      for (const QString& name : dir.entryList({"DejaVuSans*.ttf"}, QDir::Files))
        QFontDatabase::addApplicationFont(dir.filePath(name));
    }
    // Asked again because a folder may be missing or hold only one family.
    return has();
  }();
  return ok;
}

QFont ReportFont(int pointSize, bool bold) { return Make(kSans, pointSize, bold); }
QFont FixedFont(int pointSize, bool bold) { return Make(kMono, pointSize, bold); }

}  // namespace platform
