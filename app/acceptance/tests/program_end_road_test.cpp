// The program ended from outside: SIGTERM, SIGHUP and SIGINT end it as File > Exit would (each
// modified document asked about, Cancel keeps the program with its link and documents, Yes
// saves), from the Instrument Manager too (its sheet closes first); on the way out the
// instrument sees the link left as Disconnect leaves it (its remote flag cleared) and the
// window placement is in the profile. The desktop's log-out asks in its commit phase, is refused
// while the Instrument Manager is open or a question is cancelled, and the quit that ends the
// session does not ask again.
#include <csignal>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>

#include "comm/comm_mngr.h"
#include "controls/window_placement.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/application/program.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

class ProgramEndRoad : public ProgramFixture {
 protected:
  // The user of the first record of an archive on disk, read without the program.
  static QString EndRoadFirstUser(const QString& path) {
    CRecordList list;
    OpenRecordArchiveFile(path.toStdString(), list);
    if (list.GetCount() == 0) return "no record";
    return QString::fromStdU16String(list.GetRecordAt(0)->headerTexts[CNorvRecord::kTextUser]).trimmed();
  }

  // Options > General Info on the active record window: `user` typed.
  void EndRoadTypeUser(const QString& user) {
    answer.When("General Record Information", [user](QWidget* dialog) {
      TypeInto(FieldLabelled(dialog, "User"), user);
      ClickButton(dialog, "OK");
    });
    ASSERT_TRUE(ChooseMenu(Frame(), {"Options", "General Info"}));
  }

  // The remote-flag values the instrument was sent (request 0x83, its value the fourth byte), in
  // order, from the simulator's request log, which it writes as it ends.
  QStringList EndRoadRemoteFlags(const QString& log) {
    netSim.Stop();
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return {"no request log"};
    QStringList flags;
    for (const QString& line : QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts))
      if (line.startsWith("request 83 00 00 ")) flags << line.mid(17, 2);
    return flags;
  }

  // Sends the signal to this process, where the program runs, and lets the program's event loop
  // take it.
  static void EndRoadSignal(int number) {
    ASSERT_EQ(::raise(number), 0);
    Settle(100);
  }
};

TEST_F(ProgramEndRoad, ASignalAsksAboutTheModifiedDocumentAndEndsLikeDisconnect) {
  const QString archive = WriteSampleArchive("site.norvdl");
  const QString log = QDir(home.Path()).filePath("requests.log");
  StartNetworkSimulator({"--request-log", log});
  const QString before = EndRoadFirstUser(archive);
  ASSERT_NE(before, "Ada Lovelace");
  StartProgram({archive});
  ASSERT_EQ(Windows().size(), 1u);
  EndRoadTypeUser("Ada Lovelace");
  ConnectNetwork([](CIMPropertySheet*) {});
  ASSERT_NE(g_pCommMngr, nullptr);

  // SIGTERM: asked; Cancel keeps the program, its window and its link.
  answer.Answer("Save changes to site.norvdl?", "Cancel");
  EndRoadSignal(SIGTERM);
  ASSERT_TRUE(WaitFor([this] { return answer.Pending().isEmpty(); }));
  Settle(300);
  EXPECT_TRUE(Frame()->isVisible());
  EXPECT_EQ(Windows().size(), 1u);
  EXPECT_NE(g_pCommMngr, nullptr);
  EXPECT_EQ(EndRoadFirstUser(archive), before);

  // SIGHUP: asked again; Yes saves, and the program ends.
  answer.Answer("Save changes to site.norvdl?", "Yes");
  EndRoadSignal(SIGHUP);
  ASSERT_TRUE(WaitFor([this] { return !Frame()->isVisible(); }));
  EXPECT_EQ(EndRoadFirstUser(archive), "Ada Lovelace");
  EXPECT_EQ(g_pCommMngr, nullptr);
  WindowPlacement placement;
  EXPECT_TRUE(CMainFrame::LoadPlacement(&placement)) << "no window placement in the profile";

  // Connected: the flag set; left: cleared, and nothing after.
  const QStringList flags = EndRoadRemoteFlags(log);
  ASSERT_FALSE(flags.isEmpty());
  EXPECT_EQ(flags.first(), "01") << flags.join(' ').toStdString();
  EXPECT_EQ(flags.last(), "00") << flags.join(' ').toStdString();
}

TEST_F(ProgramEndRoad, ASignalWhileTheInstrumentManagerIsOpenClosesItThenTheProgram) {
  const QString log = QDir(home.Path()).filePath("requests.log");
  StartNetworkSimulator({"--request-log", log});
  StartProgram();
  bool sheetClosedByProgram = false;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    EndRoadSignal(SIGINT);
    // The sheet's own loop returns once this handler has; its window is already gone.
    sheetClosedByProgram = WaitFor([sheet] { return !sheet->isVisible(); });
  });
  EXPECT_TRUE(sheetClosedByProgram);
  ASSERT_TRUE(WaitFor([this] { return !Frame()->isVisible(); }));
  EXPECT_EQ(g_pCommMngr, nullptr);
  const QStringList flags = EndRoadRemoteFlags(log);
  ASSERT_FALSE(flags.isEmpty());
  EXPECT_EQ(flags.last(), "00") << flags.join(' ').toStdString();
}

TEST_F(ProgramEndRoad, TheLogOutAsksRefusesWhenBusyAndTheQuitAfterItDoesNotAskAgain) {
  const QString archive = WriteSampleArchive("site.norvdl");
  StartNetworkSimulator();
  const QString before = EndRoadFirstUser(archive);
  ASSERT_NE(before, "Grace Hopper");
  StartProgram({archive});
  ASSERT_NE(Program()->End(), nullptr);
  shell::ProgramEnd& end = *Program()->End();
  EndRoadTypeUser("Grace Hopper");

  // The Instrument Manager open: refused without a question.
  bool refusedInManager = false;
  ConnectNetwork([&](CIMPropertySheet*) { refusedInManager = !end.AnswerSessionEnd(true); });
  EXPECT_TRUE(refusedInManager);
  ASSERT_TRUE(WaitFor([this] { return QApplication::activeModalWidget() == nullptr; }));

  // Nobody may be asked: the session may end, and nothing is asked.
  EXPECT_TRUE(end.AnswerSessionEnd(false));

  // Asked; Cancel refuses and keeps everything.
  answer.Answer("Save changes to site.norvdl?", "Cancel");
  EXPECT_FALSE(end.AnswerSessionEnd(true));
  EXPECT_TRUE(Frame()->isVisible());
  EXPECT_EQ(Windows().size(), 1u);

  // No: the session may end; the quit that ends it closes the program with no second question
  // and the file keeps what it had.
  answer.Answer("Save changes to site.norvdl?", "No");
  EXPECT_TRUE(end.AnswerSessionEnd(true));
  QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
  ASSERT_TRUE(WaitFor([this] { return !Frame()->isVisible(); }));
  EXPECT_EQ(g_pCommMngr, nullptr);
  EXPECT_EQ(EndRoadFirstUser(archive), before);
}

}  // namespace
}  // namespace acceptance
