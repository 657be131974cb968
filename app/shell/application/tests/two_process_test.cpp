// The built program in two processes, offscreen with temporary folders: a second start hands
// its file to the first and ends; the socket of a killed first is taken over; a second start
// that gets no answer ends and says so; a second `corvane --version` answers by itself.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>

#include "comm/translate/translate_core.h"
#include "fixtures.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "records/record/record_list.h"
#include "platform/ui/single_instance.h"
#include "platform/ui/ui_test_support.h"

namespace {

const QString kProgram = QStringLiteral(CORVANE_BIN_DIR "/corvane");

struct TwoProcesses : ::testing::Test {
  void SetUp() override { platform::uitest::TestApp(); }
  platform::uitest::TempXdg xdg;  // the children inherit these folders

  QString Socket() const { return xdg.Path("runtime") + "/Corvane.socket"; }
  // Whether a running instance listens at the socket (one left behind by a crash refuses).
  bool InstanceListens() const {
    QLocalSocket probe;
    probe.connectToServer(Socket());
    const bool listening = probe.waitForConnected(2000);
    probe.abort();
    return listening;
  }
  static void Start(QProcess& p, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(kProgram, args);
    ASSERT_TRUE(p.waitForStarted(10000));
  }
  // Waits while this process's own events run.
  template <typename F>
  static bool WaitFor(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }
};

TEST_F(TwoProcesses, SecondStartHandsItsFileToTheFirst) {
  QProcess first;
  Start(first, {});
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(Socket()); }, 20000)) << first.readAllStandardError().toStdString();

  // A real archive, so the first instance's document opens it.
  QString file = xdg.Path("handed.norvdl");
  const std::filesystem::path container = xdg.Path("src.hvbin").toStdString();
  fixtures::WriteFile(container, fixtures::Container({fixtures::SoundLevelDataFile({})}));
  CRecordList list;
  auto record = std::make_unique<CNorvRecord>();
  ASSERT_TRUE(translate::TranslateRecord(platform::FromUtf8(container.string()), 1, *record));
  list.AddRecord(record.release());
  SaveRecordArchiveFile(file.toStdString(), list, 0);
  QProcess second;
  Start(second, {file});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

  // The first opened it through its template: it heads the recent-file list.
  EXPECT_TRUE(WaitFor([&] { return platform::Profile::GetString("Recent File List", "File1", u"") == file.toStdU16String(); },
                      10000));
  EXPECT_EQ(first.state(), QProcess::Running);

  // A crashed first instance leaves its socket behind; the next start takes it over.
  first.kill();
  first.waitForFinished(5000);
  ASSERT_TRUE(QFile::exists(Socket()));
  ASSERT_FALSE(InstanceListens());
  QProcess next;
  Start(next, {});
  // It stays: it is the instance once it listens there. A later start before that would find
  // nobody there and become the instance itself.
  ASSERT_TRUE(WaitFor([&] { return InstanceListens() || next.state() == QProcess::NotRunning; }, 30000));
  EXPECT_EQ(next.state(), QProcess::Running) << next.readAllStandardError().toStdString();
  QProcess later;
  Start(later, {file});
  ASSERT_TRUE(later.waitForFinished(10000));
  EXPECT_EQ(later.exitCode(), 0);
  EXPECT_EQ(next.state(), QProcess::Running);
  next.kill();
  next.waitForFinished(5000);
}

TEST_F(TwoProcesses, AFirstThatDoesNotAnswerEndsTheSecondStart) {
  QLocalServer mute;  // holds the socket, never answers
  ASSERT_TRUE(mute.listen(Socket()));
  QProcess second;
  Start(second, {xdg.Path("a.norvdl")});
  ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 15000));
  EXPECT_NE(second.exitCode(), 0);
  EXPECT_NE(second.readAllStandardError().indexOf("did not answer"), -1);
}

TEST_F(TwoProcesses, VersionAnswersWithoutTheFirstInstance) {
  platform::SingleInstance first("Corvane");
  ASSERT_EQ(first.Start({}), platform::SingleInstance::Outcome::First);
  ASSERT_EQ(first.SocketPath(), Socket());
  int handed = 0;
  QObject::connect(&first, &platform::SingleInstance::activationRequested, [&] { ++handed; });
  QProcess second;
  Start(second, {"--version"});
  ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 15000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_FALSE(second.readAllStandardOutput().trimmed().isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(handed, 0);
}

}  // namespace
