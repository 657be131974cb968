#include "shell/application/program.h"

#include <QApplication>

#include "platform/ui/fonts.h"
#include "platform/ui/icon_cache_style.h"
#include "shell/application/program_icon.h"
#include "shell/document/corvane_doc.h"

namespace shell {

CorvaneProgram::CorvaneProgram(const QStringList& arguments) {
  QApplication::setApplicationName("Corvane");
  QApplication::setWindowIcon(ProgramIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("com.trevik.Corvane"));  // the desktop entry's name and icon
  platform::InstallIconCacheStyle();
  platform::EnsureReportFonts();
  InstallRecordDocument(m_app);
  CCorvaneApp::StartOptions options;
  // After "--" every argument is a file, one whose name begins with '-' too.
  bool onlyFiles = false;
  for (const QString& a : arguments) {
    if (!onlyFiles && a == QLatin1String("--")) onlyFiles = true;
    else if (onlyFiles || !a.startsWith('-')) options.files << a;
  }
  m_running = m_app.InitInstance(options) != FALSE;
  if (m_running) m_end = std::make_unique<ProgramEnd>(m_app);
}

CorvaneProgram::~CorvaneProgram() {
  m_end.reset();  // a signal from here on ends the process as it would without the program
  if (m_running) m_app.ExitInstance();
}

}  // namespace shell
