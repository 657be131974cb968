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

// A path as Qt's text.
inline QString QPath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace platform::uitest
