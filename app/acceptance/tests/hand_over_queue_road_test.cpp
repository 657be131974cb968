// Files handed over by later starts while the program translates a container wait their
// turn: each opens afterwards in its own window, in the order handed over, and no file is
// reported as skipped (the translator holds one translation at a time).
#include <filesystem>

#include <QMdiSubWindow>
#include <QProcess>
#include <QProcessEnvironment>

#include "fixtures.h"
#include "harness/program_fixture.h"

namespace acceptance {
namespace {

using HandOverQueue = ProgramFixture;

QString WriteContainer(const QString& path, uint32_t seconds, const char* identifier) {
  fixtures::Measurement m;
  m.identifier = identifier;
  m.seconds = seconds;
  fixtures::WriteFile(std::filesystem::path(path.toStdString()), fixtures::Container({fixtures::SoundLevelDataFile(m)}));
  return path;
}

// A later start of the built program with this file, left running on its own.
void StartLater(QProcess& process, const QString& file) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process.setProcessEnvironment(env);
  process.start(CORVANE_BIN_DIR "/corvane", {file});
}

TEST_F(HandOverQueue, TwoLaterStartsDuringATranslationOpenAfterItInTheirOrder) {
  const QString week = WriteContainer(xdg.Path("documents/week.hvbin"), 7 * 24 * 3600, "WEEK001");
  const QString first = WriteContainer(xdg.Path("documents/sl.hvbin"), 60, "SLM0002");
  const QString second = WriteContainer(xdg.Path("documents/short.hvbin"), 30, "SLM0003");
  StartProgram();

  // While the week's records are populated, two more starts hand their files over, one after
  // the other; each has ended (its hand-over answered) before the translation goes on.
  QProcess later1, later2;
  bool handedOver = false;
  answer.When("Populating record", [&](QWidget*) {
    StartLater(later1, first);
    EXPECT_TRUE(WaitFor([&] { return later1.state() == QProcess::NotRunning; }, 20000));
    StartLater(later2, second);
    EXPECT_TRUE(WaitFor([&] { return later2.state() == QProcess::NotRunning; }, 20000));
    handedOver = true;
  });
  EXPECT_EQ(SecondStart({week}), 0);
  ASSERT_TRUE(WaitFor([&] { return handedOver && Documents().size() == 3; }, 60000))
      << "handed over: " << handedOver << ", documents: " << Documents().size() << "\n"
      << answer.Seen().join('\n').toStdString();
  EXPECT_EQ(later1.exitCode(), 0);
  EXPECT_EQ(later2.exitCode(), 0);

  QStringList titles;
  for (QMdiSubWindow* w : Windows()) titles << w->windowTitle();
  EXPECT_EQ(titles, (QStringList{"week.hvbin", "sl.hvbin", "short.hvbin"}));
  const char* identifiers[] = {"WEEK001", "SLM0002", "SLM0003"};
  for (size_t i = 0; i < Windows().size() && i < 3; ++i)
    EXPECT_TRUE(ReportText(Windows()[i]).contains(identifiers[i])) << identifiers[i];
  EXPECT_TRUE(answer.Seen().filter("could not be parsed").isEmpty()) << answer.Seen().join('\n').toStdString();
}

}  // namespace
}  // namespace acceptance
