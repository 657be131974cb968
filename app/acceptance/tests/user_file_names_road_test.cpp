// File names users really have, given on the command line of a later start (a terminal in the
// folder, so the names are relative) in the C locale and in de_DE.UTF-8: after "--" every
// argument names a file, a leading '-' included, and each opens in a window titled with its
// name, the bytes decoded as UTF-8 whatever the locale.
#include <filesystem>

#include <QMdiSubWindow>
#include <QProcess>
#include <QProcessEnvironment>

#include "fixtures.h"
#include "harness/program_fixture.h"

namespace acceptance {
namespace {

class UserFileNames : public ProgramFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(UserFileNames, ALaterStartOpensEveryNameAfterDoubleDash) {
  const QStringList names = {
      QString::fromUtf8("-Messung Müller.norvdl"),
      QString::fromUtf8("--version"),
      QString::fromUtf8("Prüfstand ß \"A\" & 100%.norvdl"),
      QString::fromUtf8("測定 it's.norvdl"),
  };
  fixtures::Measurement m;
  m.identifier = "SLM0001";
  for (const QString& n : names) WriteArchive(n, {fixtures::SoundLevelDataFile(m)});
  StartProgram();

  QProcess later;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LC_ALL", GetParam());
  later.setProcessEnvironment(env);
  later.setWorkingDirectory(xdg.Path("documents"));
  later.start(CORVANE_BIN_DIR "/corvane", QStringList{"--"} + names);
  ASSERT_TRUE(later.waitForStarted(10000));
  ASSERT_TRUE(WaitFor([&] { return later.state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
  WaitFor([&] { return Windows().size() == size_t(names.size()); }, 60000);

  QStringList titles;
  for (QMdiSubWindow* w : Windows()) titles << w->windowTitle();
  EXPECT_EQ(titles, names) << titles.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Locales, UserFileNames, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const auto& info) { return std::string(info.param[0] == 'C' ? "C" : "German"); });

}  // namespace
}  // namespace acceptance
