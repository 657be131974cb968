// File names users really have, given on the command line of a later start (a terminal in the
// folder, so the names are relative) in the C locale and in de_DE.UTF-8: after "--" every
// argument names a file, a leading '-' included, and each opens in a window titled with its
// name, the bytes decoded as UTF-8 whatever the locale.
#include <filesystem>

#include <QMdiSubWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWindow>

#include "fixtures.h"
#include "harness/program_fixture.h"
#include "harness/read_back.h"
#include "shell/document/corvane_doc.h"
#include "shell/frame/main_frame.h"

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

// Names with a mnemonic's '&', a tab or a line break, the title's "[*]", ini-like and shell-like
// characters, scripts and emoji: each opened through File > Open shows whole in the recent-file
// menu and in its window's title, and after a restart each entry opens the very file again.
using RecentNames = ProgramFixture;

TEST_F(RecentNames, EveryNameShowsWholeAndReopensAfterARestart) {
  const QStringList names = {
      QString::fromUtf8("Müller & Söhne.norvdl"),
      QString::fromUtf8("Site\tA.norvdl"),
      QString::fromUtf8("Line\nbreak.norvdl"),
      QString::fromUtf8("Prüfung [*] #1; a=b, [x] 'q' \"d\" 100%.norvdl"),
      QString::fromUtf8("東京 Ørsted 😀.norvdl"),
      QString::fromUtf8("-site.norvdl"),
  };
  fixtures::Measurement m;
  m.identifier = "SLM0001";
  QStringList paths;
  for (const QString& n : names) paths << WriteArchive(n, {fixtures::SoundLevelDataFile(m)});
  // A menu cannot show a tab or a line break: each shows as a space, the rest as it is.
  auto shown = [](QString path) { return path.replace('\t', ' ').replace('\n', ' '); };

  StartProgram();
  for (const QString& p : paths) OpenThroughFileMenu(p);
  ASSERT_EQ(Windows().size(), size_t(names.size()));
  // The "[*]" of a name is shown, not taken for the place of the modified mark: seen in the
  // main window's title while its record window is maximized.
  const std::vector<QMdiSubWindow*> windows = Windows();
  for (size_t i = 0; i < windows.size(); ++i) {
    windows[i]->showMaximized();
    Settle();
    const QString title = Frame()->windowHandle()->title();
    EXPECT_TRUE(title.contains("[" + names[int(i)] + "]")) << title.toStdString();
    windows[i]->showNormal();
  }
  EndProgram();

  // The next run: the oldest entry is the sixth; opening it makes it the first, so the sixth is
  // each time the next name in the order they were opened.
  StartProgram();
  for (int i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(names[i].toStdString());
    ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Recent Files", "6 " + shown(paths[i])}));
    Settle();
    ASSERT_EQ(Documents().size(), size_t(i + 1));
    EXPECT_EQ(Documents().back()->PathName(), paths[i]);
  }
}

// An export into a name that is a link (a workbook kept in a shared folder, linked from the
// user's own): the link stays, and the file it names receives the export.
using ExportIntoLink = ExportFixture;

TEST_F(ExportIntoLink, TheLinkStaysAndTheFileItNamesIsWritten) {
  answer.Always("Localized dates may not convert correctly", "Yes");
  namespace fs = std::filesystem;
  const fs::path shared = xdg.Path("shared").toStdString(), mine = xdg.Path("mine").toStdString();
  fs::create_directories(shared);
  fs::create_directories(mine);
  StartProgram({WriteSampleArchive("site.norvdl")});
  ASSERT_EQ(Windows().size(), 1u);
  const struct {
    const char* file;
    const char* format;
  } formats[] = {{"site.csv", "Comma Delimited File (csv)"}, {"site.xlsx", "Excel Workbook"}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.file);
    // An empty file there: the export is seen when it has a size.
    fs::path target = shared / f.file;
    { std::FILE* empty = std::fopen(target.c_str(), "w"); ASSERT_NE(empty, nullptr); std::fclose(empty); }
    fs::create_symlink(fs::path("..") / "shared" / f.file, mine / f.file);
    const QString link = QString::fromStdString((mine / f.file).string());
    ExportThroughDialog(link, {f.format, {}, {}});
    EXPECT_TRUE(fs::is_symlink(mine / f.file));
    const QString text = QString(f.file).endsWith("csv") ? FileText(QString::fromStdString(target.string()))
                                                         : WorkbookText(QString::fromStdString(target.string()));
    EXPECT_TRUE(text.contains("SLM0001")) << text.left(200).toStdString();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(mine), fs::directory_iterator()), 2);
  EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace acceptance
