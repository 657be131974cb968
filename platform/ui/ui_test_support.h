// Shared by the program's window tests: one QApplication for the test process, a set of
// temporary XDG folders (configuration with the registry, data, documents, runtime) for the
// lifetime of a fixture, so no test touches the user's own files, and a time zone scope.
#pragma once
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

namespace platform::uitest {

inline QApplication& TestApp() {
  // Never destroyed: tearing Qt down among the other static destructors at exit crashes. A
  // test process that made its application elsewhere keeps that one.
  static QApplication* app = [] {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    static int argc = 1;
    static char name[] = "corvane_test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

class TempXdg {
 public:
  TempXdg() {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    Set("XDG_CONFIG_HOME", "config");
    Set("XDG_DATA_HOME", "data");
    Set("XDG_DOCUMENTS_DIR", "documents");
    Set("XDG_RUNTIME_DIR", "runtime");
    QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  ~TempXdg() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  TempXdg(const TempXdg&) = delete;
  TempXdg& operator=(const TempXdg&) = delete;

  QString Root() const { return dir_.path(); }
  QString Path(const QString& sub) const { return QDir(dir_.path()).filePath(sub); }

 private:
  void Set(const char* name, const QString& sub) {
    QDir(dir_.path()).mkpath(sub);
    ::setenv(name, Path(sub).toLocal8Bit().constData(), 1);
  }
  QTemporaryDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A time zone for the lifetime of the object (TZ as the C library reads it); the previous one
// afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* v = std::getenv("TZ")) saved_ = v;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (saved_) ::setenv("TZ", saved_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The process's C locale for the lifetime of the object (the program prints and reads numbers
// in it); the previous one afterwards. Create the application first: its construction sets the
// locale from the environment.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

// The decimal symbol of a locale the tests run under, and a number as its users type it: from
// its C form ("9999.5"), with that symbol and the thousands grouped as they group them (French
// with a blank, Swiss German with an apostrophe, German with a point, Indian English 12,34,567;
// the C locale and those not listed: as given). A text that is no such number is left as it is.
inline QString LocaleDecimal(const std::string& locale) {
  return QString(locale.starts_with("de_DE") || locale.starts_with("fr_") ? "," : ".");
}
inline QString TypedInLocale(const std::string& locale, const QString& cForm) {
  QString group = locale.starts_with("de_DE") ? "." : locale.starts_with("fr_") ? " " : locale.starts_with("de_CH") ? "'"
                  : locale.starts_with("en_IN")                                    ? ","
                                                                                   : "";
  const qsizetype point = cForm.indexOf('.');
  QString whole = point < 0 ? cForm : cForm.left(point);
  const QString fraction = point < 0 ? QString() : LocaleDecimal(locale) + cForm.mid(point + 1);
  const QString sign = whole.startsWith('-') ? "-" : "";
  whole.remove(0, sign.size());
  for (QChar c : whole + cForm.mid(point < 0 ? cForm.size() : point + 1))
    if (!c.isDigit()) return cForm;
  if (whole.isEmpty()) return cForm;
  if (!group.isEmpty()) {
    qsizetype at = whole.size() - 3;
    const int step = locale.starts_with("en_IN") ? 2 : 3;
    for (; at > 0; at -= step) whole.insert(at, group);
  }
  return sign + whole + fraction;
}

// A test name for one of those locales.
inline std::string LocaleTestName(const std::string& locale) {
  if (locale.starts_with("de_DE")) return "German";
  if (locale.starts_with("fr_")) return "French";
  if (locale.starts_with("de_CH")) return "SwissGerman";
  if (locale.starts_with("en_IN")) return "IndianEnglish";
  return "C";
}

// A path as Qt's text.
inline QString QPath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace platform::uitest
