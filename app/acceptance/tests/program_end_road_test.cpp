// The program ended from outside: SIGTERM, SIGHUP and SIGINT end it as File > Exit would (each
// modified document asked about, Cancel keeps the program with its link and documents, Yes
// saves), from the Instrument Manager too (its sheet closes first); on the way out the
// instrument sees the link left as Disconnect leaves it (its remote flag cleared) and the
// window placement is in the profile. The desktop's log-out asks in its commit phase, is refused
// while the Instrument Manager is open or a question is cancelled, and the quit that ends the
// session does not ask again. A signal during a download stops it through its Cancel where the
// link offers one (nothing of the file is left, no record window opens) and the link ends as
// Disconnect leaves it; on the network link, whose transfer cannot stop half-way, the download
// finishes into its record window first and the program then asks about it.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include "comm/comm_mngr.h"
#include "controls/wait_dlg.h"
#include "controls/window_placement.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "records/support/folders_cal.h"
#include "shell/application/program.h"
#include "shell/frame/main_frame.h"
#include "tools/sim/instrument_model.h"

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

  // The lines of the simulator's request log, which it writes as it ends.
  static QStringList EndRoadRequestLog(Simulator& simulator, const QString& log) {
    simulator.Stop();
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return {"no request log"};
    return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  // The remote-flag values the instrument was sent (request 0x83, its value the fourth byte), in
  // order.
  static QStringList EndRoadRemoteFlags(const QStringList& requests) {
    QStringList flags;
    for (const QString& line : requests)
      if (line.startsWith("request 83 00 00 ")) flags << line.mid(17, 2);
    return flags;
  }
  QStringList EndRoadRemoteFlags(const QString& log) { return EndRoadRemoteFlags(EndRoadRequestLog(netSim, log)); }

  // On the Download page: the file listed first chosen and downloaded. The signal comes while
  // the transfer runs (EndRoadDownloadWatch); this returns once the download, and whatever the
  // program's end closed after it, is over.
  static void EndRoadDownloadFirstFile(CIMPropertySheet* sheet) {
    QWidget* page = ShowPage(sheet, "Download");
    ASSERT_NE(page, nullptr);
    auto* list = page->findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitFor([list] { return list->topLevelItemCount() > 0; }));
    QTreeWidgetItem* item = list->topLevelItem(0);
    ASSERT_EQ(item->text(0), "FFT0001.F00");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    ClickButton(page, "Download");
  }

  // What the download left in the folder it writes into: the container and the transfer's
  // part files, hidden or not.
  static QStringList EndRoadDownloadLeftovers() {
    const QDir folder(QString::fromStdU16String(GetCommonDataFolder(false)));
    QStringList left;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
      if (name.contains("hvbin") || name.contains(".part") || name.startsWith('.')) left << name;
    return left;
  }

  // The instrument's FFT file as the simulator serves it when its clock is left out (the stored
  // files then keep the dates the instrument was built with, not dates of the running clock).
  static std::vector<uint8_t> EndRoadServedFftFile() {
    for (const sim::StoredFile& f : sim::InstrumentModel("Q47", "Q4700123").files())
      if (f.name.rfind("FFT0001.", 0) == 0) return f.data;
    return {};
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
  TypeUserInGeneralInfo("Ada Lovelace");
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

// Raises SIGTERM once while a download's progress window is on show: as soon as it shows or,
// with `firstBlockIn`, once its bar has moved (the first block of the file is in and more are to
// come). Notes the titles of the record windows that open and the texts of the messages shown.
class EndRoadDownloadWatch : public QObject {
 public:
  explicit EndRoadDownloadWatch(bool firstBlockIn) : m_firstBlockIn(firstBlockIn) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~EndRoadDownloadWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool raised = false;
  QStringList recordWindows, messages;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    if (auto* window = qobject_cast<QMdiSubWindow*>(watched)) recordWindows << window->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(watched)) messages << box->text();
    auto* progress = dynamic_cast<CProgDlg*>(watched);
    if (!progress || raised) return false;
    if (!m_firstBlockIn) {
      Raise();
    } else if (auto* bar = progress->findChild<QProgressBar*>("bar")) {
      QObject::connect(bar, &QProgressBar::valueChanged, this, [this](int value) {
        if (value > 0 && !raised) Raise();
      });
    }
    return false;
  }

 private:
  void Raise() {
    raised = true;
    ::raise(SIGTERM);
  }
  bool m_firstBlockIn;
};

// RS-232 offers Cancel: the signal cancels the transfer after its first block, the program ends
// with nothing of the file in the download folder and no record window, and the instrument is
// left as Disconnect leaves it. Before the mend the cancelled transfer counted as a lost link:
// the link was dropped with the instrument still in remote mode.
TEST_F(ProgramEndRoad, ASignalDuringASerialDownloadCancelsItAndEndsLikeDisconnect) {
  const QString log = QDir(home.Path()).filePath("requests.log");
  StartSerialSimulator({"--mode", "fft", "--request-log", log});
  StartProgram();
  EndRoadDownloadWatch watch(true);
  ConnectRs232([](CIMPropertySheet* sheet) { EndRoadDownloadFirstFile(sheet); });
  ASSERT_TRUE(WaitFor([this] { return !Frame()->isVisible(); })) << answer.Seen().join('\n').toStdString();
  EXPECT_TRUE(watch.raised) << "the progress window never moved";
  EXPECT_EQ(g_pCommMngr, nullptr);
  EXPECT_TRUE(watch.recordWindows.isEmpty()) << watch.recordWindows.join(", ").toStdString();
  // Said as a cancel, and the link was not taken for lost.
  EXPECT_TRUE(watch.messages.contains("The download has been canceled.")) << watch.messages.join('\n').toStdString();
  EXPECT_FALSE(watch.messages.join('\n').contains("lost")) << watch.messages.join('\n').toStdString();
  EXPECT_TRUE(EndRoadDownloadLeftovers().isEmpty()) << EndRoadDownloadLeftovers().join(", ").toStdString();

  const QStringList requests = EndRoadRequestLog(sim, log);
  // The transfer stopped: fewer blocks read (request 0xA0) than the file and its 4 check bytes
  // take in blocks of 5,120 bytes.
  const size_t size = EndRoadServedFftFile().size();
  ASSERT_GT(size, 2u * 5120u);
  const auto blocksRead = requests.filter(QRegularExpression("^request a0 00 00 ")).size();
  EXPECT_GE(blocksRead, 1);
  EXPECT_LT(static_cast<size_t>(blocksRead), (size + 4 + 5119) / 5120);
  const QStringList flags = EndRoadRemoteFlags(requests);
  ASSERT_FALSE(flags.isEmpty());
  EXPECT_EQ(flags.last(), "00") << flags.join(' ').toStdString();
}

// The network link cannot stop a transfer half-way (its Cancel is greyed): the signal that comes
// as the progress window shows lets the download finish into its record window, closes the
// delete question as No, and the program asks about the new record before it ends. The container
// in the download folder holds the file as the instrument served it.
TEST_F(ProgramEndRoad, ASignalDuringANetworkDownloadLetsItFinishAndAsksAboutTheRecord) {
  const QString log = QDir(home.Path()).filePath("requests.log");
  StartNetworkSimulator({"--mode", "fft", "--without", "clock", "--request-log", log});
  StartProgram();
  // An instrument whose clock does not run is set to the computer's time as the link opens.
  answer.Answer("Bad date/time in the Instrument.", "OK");
  answer.Answer("Save changes to norv.hvbin?", "No");
  EndRoadDownloadWatch watch(false);
  ConnectNetwork([](CIMPropertySheet* sheet) { EndRoadDownloadFirstFile(sheet); });
  ASSERT_TRUE(WaitFor([this] { return !Frame()->isVisible(); })) << answer.Seen().join('\n').toStdString();
  EXPECT_TRUE(watch.raised) << "no progress window";
  EXPECT_EQ(g_pCommMngr, nullptr);
  ASSERT_EQ(watch.recordWindows.size(), 1) << watch.recordWindows.join(", ").toStdString();
  EXPECT_TRUE(watch.recordWindows.first().startsWith("norv.hvbin")) << watch.recordWindows.first().toStdString();

  // The container: "HV", "BIN", version 1, the count, the sizes, then the files back to back.
  QFile container(QString::fromStdU16String(GetCommonDataFolder(true)) + "norv.hvbin");
  ASSERT_TRUE(container.open(QIODevice::ReadOnly));
  const QByteArray bytes = container.readAll();
  const std::vector<uint8_t> served = EndRoadServedFftFile();
  ASSERT_FALSE(served.empty());
  auto word = [&bytes](int at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.constData() + at, 4);
    return v;
  };
  ASSERT_EQ(bytes.size(), 20 + static_cast<qsizetype>(served.size()));
  EXPECT_EQ(word(0), 0x4856u);
  EXPECT_EQ(word(4), 0x42494Eu);
  EXPECT_EQ(word(8), 1u);
  EXPECT_EQ(word(12), 1u);
  EXPECT_EQ(word(16), served.size());
  EXPECT_TRUE(std::equal(served.begin(), served.end(), bytes.constData() + 20,
                         [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
  EXPECT_EQ(EndRoadDownloadLeftovers(), QStringList{"norv.hvbin"});

  const QStringList requests = EndRoadRequestLog(netSim, log);
  // Nothing was deleted on the instrument (operation 37138 names a file to delete).
  EXPECT_TRUE(requests.filter(QRegularExpression("^request \\S+ \\S+ \\S+ 12 91 ")).isEmpty());
  const QStringList flags = EndRoadRemoteFlags(requests);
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
  TypeUserInGeneralInfo("Grace Hopper");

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
