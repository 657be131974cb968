// What the program says on two roads a user meets without asking for them, through its start-up
// against instrument-sim: connecting while the instrument's settings are being edited on its
// keypad asks whether to go on (No leaves no link and says so, Yes opens the Instrument Manager), and
// Help > Manuals in a tree without its documentation folder says where the manuals belong; in an
// installed tree with its manuals, each command hands the manual it names to the desktop's opener.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

#include "comm/comm_mngr.h"
#include "shell/frame/main_frame.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"

namespace acceptance {
namespace {

using HelpAndQuestionsRoad = ProgramFixture;

TEST_F(HelpAndQuestionsRoad, SettingsBeingEditedOnTheKeypadAskBeforeTheConnect) {
  StartSerialSimulator({"--settings-edited"});
  StartProgram();
  const QString question =
      "Instrument settings are being edited.\nAny setup or system changes could be lost.\n\nWould you like to "
      "continue?";
  QString asked;
  answer.When("Connect to RS232 Serial Port", [](QWidget* dialog) { ClickButton(dialog, "OK"); });
  answer.When("settings are being edited", [&](QWidget* box) {
    asked = VisibleText(box);
    ClickButton(box, "No");
  });
  // The connect the user declined ends with the usual message, and no link error under it.
  QString ended;
  answer.When("Cannot connect to a Model Q47.", [&](QWidget* box) {
    ended = VisibleText(box);
    ClickButton(box, "OK");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"Connection", "Direct", "RS232"}));
  ASSERT_TRUE(WaitFor([&] { return !ended.isEmpty(); }, 60000)) << answer.Seen().join('\n').toStdString();
  EXPECT_TRUE(asked.contains(question)) << asked.toStdString();
  EXPECT_EQ(ended.trimmed(), "Cannot connect to a Model Q47.");
  // No: the link is closed and the Instrument Manager never opens.
  EXPECT_TRUE(g_pCommMngr == nullptr || !g_pCommMngr->IsConnected());
  EXPECT_FALSE(answer.Seen().join('\n').contains("Instrument Manager")) << answer.Seen().join('\n').toStdString();

  // Yes: the connect goes on into the Instrument Manager.
  answer.Answer("settings are being edited", "Yes");
  QString title;
  ConnectRs232([&](CIMPropertySheet* sheet) { title = sheet->windowTitle(); });
  EXPECT_TRUE(title.startsWith("Model Q47 Instrument Manager")) << title.toStdString();
  Disconnect();
}

// A build tree has no documentation folder beside the program: each manual's command says so,
// naming the folder where the manuals belong, and opens nothing.
TEST_F(HelpAndQuestionsRoad, ManualsWithoutTheirFolderSayWhereTheyBelong) {
  StartProgram();
  const QStringList manuals = {"Tidewell Vyx", "Model Q47", "Corvane", "Q47-NWX-KB", "Tidewell Vyx Release History",
                               "Model Q47 Release History", "Corvane Release History"};
  QStringList told;
  answer.When(
      "Unable to find Documents folder.",
      [&](QWidget* box) {
        told << VisibleText(box);
        ClickButton(box, "OK");
      },
      int(manuals.size()));
  for (const QString& manual : manuals) {
    SCOPED_TRACE(manual.toStdString());
    const qsizetype before = told.size();
    ASSERT_TRUE(ChooseMenu(Frame(), {"Help", "Manuals", manual}));
    EXPECT_TRUE(WaitFor([&] { return told.size() > before; }, 10000)) << answer.Seen().join('\n').toStdString();
  }
  ASSERT_EQ(told.size(), manuals.size());
  for (const QString& text : told) {
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << text.toStdString();
    EXPECT_EQ(lines[0], "Unable to find Documents folder.");
    // The folder named is a real place (absolute) meant for this program's manuals, and it is
    // indeed not there.
    EXPECT_TRUE(QFileInfo(lines[1]).isAbsolute()) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("/share/doc/corvane")) << lines[1].toStdString();
    EXPECT_FALSE(QDir(lines[1]).exists()) << lines[1].toStdString();
  }
}

// Help > Manuals in an installed tree: the documentation folder beside the program holds the
// manuals (and others of the same family, so the choice shows), and each command opens the one
// it names through the desktop's opener, saying nothing to the user.
//
// The folder is found from where the program runs (share/doc/corvane two folders above it), and
// the opener is the desktop's (xdg-open under X), so the road runs in a second run of this test
// from a scratch installed tree, on a private X server, with an xdg-open first on PATH that
// records what it was asked to open.
constexpr char kInstalledRun[] = "CORVANE_MANUALS_INSTALLED_RUN";

struct ManualCase {
  const char* menu;
  const char* file;  // in the documentation folder
};
const ManualCase kOpened[] = {
    {"Model Q47", "Q47 Manual 2.1.pdf"},
    {"Corvane Release History", "Corvane Release History.pdf"},
    {"Tidewell Vyx", "Vyx Manual.pdf"},
};
// Beside them: manuals of the same names' families that no command above asks for.
const char* const kOthers[] = {"Q47 Release History.pdf", "Corvane Manual.pdf"};

TEST_F(HelpAndQuestionsRoad, ManualsInTheirFolderOpenThroughTheDesktopsOpener) {
  if (qEnvironmentVariableIsSet(kInstalledRun)) {
    // The run inside the scratch tree: choose each manual; nothing may be said.
    const QString log = qEnvironmentVariable(kInstalledRun);
    StartProgram();
    int chosen = 0;
    for (const ManualCase& m : kOpened) {
      SCOPED_TRACE(m.menu);
      ASSERT_TRUE(ChooseMenu(Frame(), {"Help", "Manuals", m.menu}));
      ++chosen;
      // The opener runs on its own; its record grows by one line per manual.
      EXPECT_TRUE(WaitFor([&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') >= chosen;
      }, 20000)) << answer.Seen().join('\n').toStdString();
    }
    Settle(300);
    EXPECT_TRUE(answer.Seen().isEmpty()) << answer.Seen().join('\n').toStdString();
    return;
  }

  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb on this machine";
  namespace fs = std::filesystem;
  // The scratch installed tree: the program in lib/corvane, the manuals in share/doc/corvane.
  const fs::path prefix = xdg.Path("prefix").toStdString();
  const fs::path program = prefix / "lib" / "corvane" / "acceptance_tests";
  const fs::path docs = prefix / "share" / "doc" / "corvane";
  const fs::path bin = prefix / "bin";
  for (const fs::path& d : {program.parent_path(), docs, bin}) fs::create_directories(d);
  // The program and, as an installed tree has them beside it, the libraries and modules it loads.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  auto place = [](const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to);
  };
  place(self, program);
  for (const fs::directory_entry& e : fs::directory_iterator(self.parent_path()))
    if (e.path().extension() == ".so") place(e.path(), program.parent_path() / e.path().filename());
  for (const ManualCase& m : kOpened) std::ofstream(docs / m.file) << "%PDF-1.4\n";
  for (const char* other : kOthers) std::ofstream(docs / other) << "%PDF-1.4\n";
  const fs::path log = prefix / "opened.log";
  {
    std::ofstream opener(bin / "xdg-open");
    opener << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);

  // A private X server; it says its display on standard output when it is ready.
  QProcess server;
  // No reset when a client leaves: the second run would otherwise meet a server in its reset.
  server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24"});
  ASSERT_TRUE(server.waitForStarted(10000));
  struct Ender {
    QProcess& p;
    ~Ender() {
      p.terminate();
      if (!p.waitForFinished(10000)) p.kill();
      p.waitForFinished(5000);
    }
  } ender{server};
  ASSERT_TRUE(WaitFor([&] { return server.canReadLine(); }, 30000)) << "Xvfb did not start";
  const QString display = ":" + QString::fromLatin1(server.readLine()).trimmed();

  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kInstalledRun, QString::fromStdString(log.string()));
  env.insert("DISPLAY", display);
  env.insert("QT_QPA_PLATFORM", "xcb");
  // In the sanitizer tree: the X keyboard library hands strndup a length past its own buffer
  // (it stops at the name's end all the same), as the installed-tree smoke test says too; and
  // the X platform's D-Bus connection keeps a block to the end, which the leak check would take
  // for ours. The program's own code is leak-checked in this test's first, offscreen run.
  const QString asan = env.value("ASAN_OPTIONS");
  env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "intercept_strndup=0:detect_leaks=0");
  env.insert("PATH", QString::fromStdString(bin.string()) + ":" + env.value("PATH"));
  // A home of its own in the build tree's test folder, as every test run gets: one nested in
  // this run's would name sockets longer than a local socket's name may be.
  env.remove("TMPDIR");
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::MergedChannels);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  run.start(QString::fromStdString(program.string()),
            {QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
  ASSERT_TRUE(run.waitForStarted(10000));
  ASSERT_TRUE(WaitFor([&] { return run.state() == QProcess::NotRunning; }, 180000)) << "the installed run hung";
  const QString output = QString::fromLocal8Bit(run.readAll());
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();

  // What the opener was asked for: each manual chosen, in order, as a file URL.
  QFile record(QString::fromStdString(log.string()));
  ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << "the opener never ran\n" << output.toStdString();
  const QStringList lines = QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), qsizetype(std::size(kOpened))) << lines.join('\n').toStdString();
  for (size_t i = 0; i < std::size(kOpened); ++i) {
    SCOPED_TRACE(kOpened[i].menu);
    const QUrl url = QUrl::fromEncoded(lines[int(i)].toUtf8(), QUrl::StrictMode);
    EXPECT_TRUE(url.isLocalFile()) << lines[int(i)].toStdString();
    EXPECT_EQ(QFileInfo(url.toLocalFile()).canonicalFilePath(),
              QFileInfo(QString::fromStdString((docs / kOpened[i].file).string())).canonicalFilePath())
        << lines[int(i)].toStdString();
  }
}

}  // namespace
}  // namespace acceptance
