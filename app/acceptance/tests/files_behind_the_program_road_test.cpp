// Files that change while the program has them: a record file moved away, deleted, replaced or
// cut short while its window is open, a recent file that is gone, an export folder removed
// before the export writes, and a second copy of the program on the same home (two windows on
// two instruments). Nothing the user typed is lost without a question, every failure says which
// file and why, and neither copy of the program loses what the other kept.
#include <signal.h>

#include <cerrno>
#include <cstring>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

#include "harness/program_fixture.h"
#include "harness/read_back.h"
#include "platform/registry.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/corvane_doc.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

using FilesBehindTheProgram = ExportFixture;

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The user of the first record of an archive on disk, read without the program.
QString FirstUserIn(const QString& path) {
  CRecordList list;
  try {
    OpenRecordArchiveFile(path.toStdString(), list);
  } catch (const std::exception&) {
    return "<unreadable>";
  }
  return list.GetCount() ? QString::fromStdU16String(list.GetRecordAt(0)->User()).trimmed() : QString();
}

// The entries of File > Recent Files without their numbers.
QStringList RecentPaths(const QStringList& entries) {
  QStringList out;
  for (const QString& e : entries) out << e.section(' ', 1);
  return out;
}

TEST_F(FilesBehindTheProgram, ARecordWhoseFileMovedAwayKeepsItsEditsUntilSavedElsewhere) {
  ASSERT_TRUE(QDir().mkpath(xdg.Path("documents/site")));
  const QString archive = WriteSampleArchive("site/site.norvdl");
  StartProgram({archive});
  ASSERT_EQ(Windows().size(), 1u);
  TypeUserInGeneralInfo("Ada Lovelace");
  // The folder renamed by the user's file manager: the file is no longer where it was.
  ASSERT_TRUE(QDir().rename(xdg.Path("documents/site"), xdg.Path("documents/moved")));

  QStringList said;
  auto note = [&said](QWidget* box) {
    said << MessageText(box);
    ClickButton(box, "OK");
  };
  const QString notSaved = "The file site.norvdl could not be saved";
  answer.When(notSaved, note);
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Save"}));
  ASSERT_TRUE(WaitFor([&] { return said.size() == 1; }));
  EXPECT_TRUE(said[0].startsWith(notSaved)) << said[0].toStdString();
  EXPECT_TRUE(said[0].contains(SystemReason(ENOENT))) << said[0].toStdString();
  ASSERT_EQ(Documents().size(), 1u);
  EXPECT_TRUE(Documents()[0]->IsModified());

  // Print and Export take what the window holds.
  const QString pdf = xdg.Path("moved.pdf");
  files.NextPrint(pdf);
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Print..."}));
  EXPECT_TRUE(PdfText(pdf).contains("Ada Lovelace"));
  answer.Always("Localized dates may not convert correctly", "Yes");
  EXPECT_TRUE(ExportText("moved.csv", {"Comma Delimited File (csv)", {}, {}}).contains("Ada Lovelace"));

  // The close question's Yes fails the same way: the window and the edit stay.
  answer.Answer("Save changes to site.norvdl?", "Yes");
  answer.When(notSaved, note);
  Windows()[0]->close();
  ASSERT_TRUE(WaitFor([&] { return said.size() == 2; }));
  Settle(200);
  ASSERT_EQ(Documents().size(), 1u);
  EXPECT_TRUE(Documents()[0]->IsModified());
  EXPECT_TRUE(ReportText(Windows()[0]).contains("Ada Lovelace"));

  // Save As where the user can write: kept there, and the window then closes without a word.
  const QString kept = xdg.Path("documents/kept.norvdl");
  files.NextFile(kept);
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Save As..."}));
  ASSERT_TRUE(WaitFor([&] { return !Documents()[0]->IsModified(); }));
  EXPECT_EQ(FirstUserIn(kept), "Ada Lovelace");
  Windows()[0]->close();
  ASSERT_TRUE(WaitFor([this] { return Documents().empty(); }));

  // The recent list still names the old place: chosen, the message says which file and why,
  // and the entry, which could only fail again, leaves the list.
  const QString gone = QFileInfo(archive).absoluteFilePath();
  ASSERT_EQ(RecentPaths(RecentFileEntries()), (QStringList{QFileInfo(kept).absoluteFilePath(), gone}));
  answer.When("Failed to open document.", note);
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Recent Files", "2 " + gone}));
  ASSERT_TRUE(WaitFor([&] { return said.size() == 3; }));
  EXPECT_EQ(said[2], "Failed to open document.\n\n" + gone + "\n" + SystemReason(ENOENT));
  EXPECT_TRUE(Documents().empty());
  EXPECT_EQ(RecentPaths(RecentFileEntries()), QStringList{QFileInfo(kept).absoluteFilePath()});
}

// The file under an open window deleted, replaced by another program or cut short by a failed
// copy: File > Save writes the whole document with its edit again. Cut short while the window
// was closed, the next open from the recent list says so and opens nothing.
TEST_F(FilesBehindTheProgram, SaveWritesTheWholeRecordWhateverBecameOfItsFile) {
  const QString archive = WriteSampleArchive("site.norvdl");
  const QByteArray whole = [&] {
    QFile f(archive);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  ASSERT_FALSE(whole.isEmpty());
  auto write = [&](const QByteArray& bytes) {
    QFile f(archive);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
  };
  const struct {
    const char* what;
    std::function<bool()> change;
  } cases[] = {
      {"deleted", [&] { return QFile::remove(archive); }},
      {"replaced", [&] { return QFile::remove(archive) && write("another program's text\n"); }},
      {"cut short", [&] { return write(whole.left(whole.size() / 2)); }},
  };
  StartProgram();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write(whole));
    OpenThroughFileMenu(archive);
    ASSERT_EQ(Windows().size(), 1u);
    Frame()->WorkArea()->setActiveSubWindow(Windows()[0]);
    const QString user = QStringLiteral("User %1").arg(++n);
    TypeUserInGeneralInfo(user);
    ASSERT_TRUE(c.change());
    ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Save"}));
    ASSERT_TRUE(WaitFor([&] { return !Documents()[0]->IsModified(); }));
    EXPECT_EQ(FirstUserIn(archive), user);
    Windows()[0]->close();
    ASSERT_TRUE(WaitFor([this] { return Documents().empty(); }));
  }

  ASSERT_TRUE(write(whole.left(whole.size() / 2)));
  QString said;
  answer.When("could not be opened", [&](QWidget* box) {
    said = MessageText(box);
    ClickButton(box, "OK");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Recent Files", "1 " + QFileInfo(archive).absoluteFilePath()}));
  ASSERT_TRUE(WaitFor([&] { return !said.isEmpty(); }));
  EXPECT_TRUE(said.startsWith("The file site.norvdl could not be opened: the archive ")) << said.toStdString();
  EXPECT_TRUE(Documents().empty());
  EXPECT_TRUE(RecentPaths(RecentFileEntries()).isEmpty());
}

// The folder an export was pointed at removed before the export writes: the message names the
// file and the system's reason, and the program goes on.
TEST_F(FilesBehindTheProgram, AnExportIntoAFolderRemovedMeanwhileSaysWhy) {
  const QString archive = WriteSampleArchive("site.norvdl");
  StartProgram({archive});
  ASSERT_EQ(Windows().size(), 1u);
  answer.Always("Localized dates may not convert correctly", "Yes");
  ASSERT_TRUE(QDir().mkpath(xdg.Path("exports")));
  const QString out = xdg.Path("exports/site.csv");
  QString said;
  answer.When("could not be written", [&](QWidget* box) {
    said = MessageText(box);
    ClickButton(box, "OK");
  });
  // The folder goes after the file was chosen in it, before the export writes.
  AnswerExportInto("Comma Delimited File (csv)", out, [&] { ASSERT_TRUE(QDir(xdg.Path("exports")).removeRecursively()); });
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Export"}));
  ASSERT_TRUE(WaitFor([&] { return !said.isEmpty(); }, 60000)) << answer.Seen().join('\n').toStdString();
  EXPECT_TRUE(said.contains(out)) << said.toStdString();
  EXPECT_TRUE(said.contains(SystemReason(ENOENT))) << said.toStdString();
  EXPECT_FALSE(QFileInfo::exists(out));
  Settle(300);
  ASSERT_EQ(Windows().size(), 1u);
}

// The per-user files damaged at start-up (noise, a line cut short, no line end): the program
// starts and works on defaults, and a file it could not read is not written over with less
// than it held.
TEST_F(FilesBehindTheProgram, DamagedPerUserFilesAtStartUpAreKept) {
  const QByteArray noise("\x00\x01\xff\xfe\x80 noise\r\n\x1b[2J", 17);
  const QByteArray cutLine = "\"File1\"=\"/home/u/site.nor";
  const QString config = xdg.Path("config") + "/Trevik/", data = xdg.Path("data") + "/Trevik/Corvane/";
  ASSERT_TRUE(QDir().mkpath(config) && QDir().mkpath(data));
  const struct {
    QString path;
    QByteArray bytes;
  } files[] = {
      {config + "registry.reg", "Corvane Registry 1\n" + noise + "\n[Software\\Trevik\\Corvane\\Recent File List]\n" + cutLine},
      {config + "QUENLINK.INI", "[COM1]\nPort=/dev/tt" + noise},
      {data + "Q47CalHistory.log", "00123,Unknown,--- dB,93.90 dB,Mon 05 Feb 2024 10:1" + noise},
      {data + "VyxCalHistory.log", noise},
      {data + "RemoteSites.dat", noise},
      {data + "RemotePhones.dat", "555-01" + noise},
  };
  for (const auto& f : files) {
    QFile out(f.path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(f.bytes) == f.bytes.size()) << f.path.toStdString();
  }
  auto read = [](const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  };
  const QString archive = WriteSampleArchive("site.norvdl");
  StartProgram({archive});
  ASSERT_TRUE(Frame() && Frame()->isVisible());
  ASSERT_EQ(Windows().size(), 1u);
  Windows()[0]->close();
  ASSERT_TRUE(WaitFor([this] { return Documents().empty(); }));
  EndProgram();

  // The profile keeps what it could not read, line by line (its own line ends), beside what
  // was written since.
  const QByteArray profile = read(files[0].path);
  for (const QByteArray& line : {noise.left(noise.indexOf('\r')), noise.mid(noise.indexOf('\n') + 1), cutLine})
    EXPECT_TRUE(profile.contains(line)) << profile.toStdString();
  for (size_t i = 1; i < std::size(files); ++i) EXPECT_EQ(read(files[i].path), files[i].bytes) << files[i].path.toStdString();
  StartProgram();
  EXPECT_EQ(RecentPaths(RecentFileEntries()), QStringList{QFileInfo(archive).absoluteFilePath()});
}

// Two copies of the program on one home, each with a window of its own (two sessions: each has
// its own runtime folder, so neither hands its files to the other). Both start; the files
// each opens are in the recent list the next start reads, whichever wrote last.
TEST_F(FilesBehindTheProgram, TwoProgramsOnOneHomeKeepEachOthersRecentFiles) {
  const QString mine = WriteSampleArchive("mine.norvdl");
  const QString theirs = WriteSampleArchive("theirs.norvdl");
  StartProgram();

  QTemporaryDir otherSession;
  ASSERT_TRUE(otherSession.isValid());
  QFile::setPermissions(otherSession.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcess other;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();  // the same home and folders
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", otherSession.path());
  other.setProcessEnvironment(env);
  other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  other.start(QCoreApplication::applicationDirPath() + "/corvane", {theirs});
  ASSERT_TRUE(other.waitForStarted(10000));
  auto listed = [](const QString& path) {
    for (int i = 1; i <= 6; ++i) {
      const std::string entry = "File" + std::to_string(i);
      if (platform::Profile::GetString("Recent File List", entry.c_str(), u"") == path.toStdU16String()) return true;
    }
    return false;
  };
  // The other copy runs and has listed its file.
  ASSERT_TRUE(WaitFor([&] { return listed(theirs) || other.state() == QProcess::NotRunning; }, 30000));
  ASSERT_EQ(other.state(), QProcess::Running);

  // This copy read the list before that: its own open leaves the other's entry in place.
  OpenThroughFileMenu(mine);
  ASSERT_EQ(Documents().size(), 1u);
  EndProgram();
  EXPECT_TRUE(listed(theirs));
  EXPECT_TRUE(listed(mine));

  ::kill(pid_t(other.processId()), SIGTERM);
  ASSERT_TRUE(other.waitForFinished(30000));
  EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);

  StartProgram();
  EXPECT_EQ(RecentPaths(RecentFileEntries()), (QStringList{QFileInfo(mine).absoluteFilePath(), QFileInfo(theirs).absoluteFilePath()}));
}

}  // namespace
}  // namespace acceptance
