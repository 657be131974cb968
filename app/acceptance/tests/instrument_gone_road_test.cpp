// An instrument that goes away while the program waits for it, through the program's windows:
// a download over the network link whose module falls silent half-way (as one whose process
// was stopped) keeps every window answering while the request waits, and the failure says that
// the instrument stopped answering; an instrument that dies during a settings upload is a lost
// link, said as such, and the Instrument Manager closes.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>

#include "comm/comm_mngr.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"

namespace acceptance {
namespace {

// Connection > Remote > Internet to the network simulator with the dialog's Timeout chosen.
class InstrumentGone : public ProgramFixture {
 protected:
  void ConnectNetworkWith(const QString& timeout, const std::function<void(CIMPropertySheet*)>& inManager) {
    const QString port = netSim.FirstLine();
    ConnectThrough({"Connection", "Remote", "Internet"}, "Remote Internet Site",
                   [port, timeout](QWidget* dialog) {
                     TypeInto(FieldLabelled(dialog, "Address"), "127.0.0.1");
                     if (auto* address = qobject_cast<QLineEdit*>(FieldLabelled(dialog, "Address")))
                       if (QCompleter* c = address->completer(); c && c->popup()->isVisible()) c->popup()->hide();
                     TypeInto(FieldLabelled(dialog, "Port"), port);
                     EXPECT_TRUE(ChooseItem(FieldLabelled(dialog, "Timeout"), timeout));
                   },
                   "Connect", inManager);
  }
};

// The module sends the download's head and then nothing more. "Long" (a minute per try, five
// tries) keeps the link's own retries longer than the program is willing to wait for a
// transfer that stopped moving, so the program is the one that gives up, as the user saw it.
TEST_F(InstrumentGone, DownloadWhoseInstrumentFallsSilentKeepsTheWindowsAnsweringAndSaysWhy) {
  StartNetworkSimulator({"--stall-after", "0"});
  StartProgram();
  QString failure, lost;
  answer.When("Failed to download file", [&](QWidget* window) {
    failure = MessageText(window);
    ClickButton(window, "OK");
  });
  answer.When("Connection to instrument has been lost.", [&](QWidget* window) {
    lost = MessageText(window);
    ClickButton(window, "OK");
  });

  // While the download waits, events posted to the program's thread are taken: each one,
  // handled while the transfer is still waiting for the instrument, posts the next.
  int answeredWhileWaiting = 0;
  bool waitSeen = false, chainRunning = false;
  std::function<void()> post;
  post = [&] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
          if (!g_pCommMngr || !g_pCommMngr->Downloading()) {
            chainRunning = false;
            return;
          }
          ++answeredWhileWaiting;
          QTimer::singleShot(20, QCoreApplication::instance(), [&] { post(); });
        },
        Qt::QueuedConnection);
  };
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!chainRunning && !waitSeen && g_pCommMngr && g_pCommMngr->Downloading()) {
      waitSeen = chainRunning = true;
      post();
    }
  });

  ConnectNetworkWith("Long", [&](CIMPropertySheet* sheet) {
    QWidget* page = ShowPage(sheet, "Download");
    ASSERT_NE(page, nullptr);
    auto* list = page->findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitFor([&] { return list->topLevelItemCount() > 0; }));
    QTreeWidgetItem* item = list->topLevelItem(0);
    const QString name = item->text(0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    watch.start(10);
    ClickButton(page, "Download");
    ASSERT_TRUE(WaitFor([&] { return !failure.isEmpty(); }, 240000)) << answer.Seen().join('\n').toStdString();
    watch.stop();
    EXPECT_TRUE(failure.startsWith("Failed to download file " + name + ".")) << failure.toStdString();
    EXPECT_TRUE(failure.contains("Cause: The instrument stopped answering.")) << failure.toStdString();
    EXPECT_FALSE(failure.contains("N/A")) << failure.toStdString();
    // A lost link closes the Instrument Manager.
    EXPECT_TRUE(WaitFor([&] { return !sheet->isVisible(); }, 60000)) << "the sheet stayed open";
  });
  EXPECT_TRUE(waitSeen) << "the download never waited";
  // Many more than a handful: the chain ran all through the wait, not once before a freeze.
  EXPECT_GT(answeredWhileWaiting, 10);
  ASSERT_TRUE(WaitFor([&] { return !lost.isEmpty(); }, 30000)) << answer.Seen().join('\n').toStdString();
  EXPECT_EQ(lost.toStdString(), "Connection to instrument has been lost.");
  // The request left behind ends once the simulator is gone, before the next test's link.
  netSim.Stop();
  EXPECT_TRUE(CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::minutes(5)));
}

// The simulator ends as the wait window of the upload opens: the first request of the upload
// finds nobody. Before the mend this took about a minute of failed fields and then listed every
// one of them as refused, with the Instrument Manager left open as if connected.
TEST_F(InstrumentGone, InstrumentThatDiesDuringASettingsUploadIsALostLink) {
  StartNetworkSimulator();
  StartProgram();
  answer.Always("No changes were made", "Yes");
  answer.Always("There is unsaved data in the", "OK");
  // No rule for the upload's own messages: a list of refused fields (or "loaded") would be a
  // window nobody expected, which fails the test.
  QString lost;
  answer.When("Connection to instrument has been lost.", [&](QWidget* window) {
    lost = MessageText(window);
    ClickButton(window, "OK");
  });
  bool killed = false;
  answer.When("Uploading Settings", [&](QWidget*) {
    netSim.Stop();
    killed = true;
  });
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* settings = ShowPage(sheet, "Settings");
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(ClickButton(settings, "Upload Settings"));
    EXPECT_TRUE(WaitFor([&] { return !sheet->isVisible(); }, 240000)) << "the sheet stayed open";
  });
  EXPECT_TRUE(killed) << answer.Seen().join('\n').toStdString();
  ASSERT_TRUE(WaitFor([&] { return !lost.isEmpty(); }, 30000)) << answer.Seen().join('\n').toStdString();
  EXPECT_TRUE(lost.startsWith("Connection to instrument has been lost.")) << lost.toStdString();
  for (const char* field : {"DefaultName", "SaveSnpShtEnable", "WindScale"})
    EXPECT_FALSE(lost.contains(field)) << lost.toStdString();
  EXPECT_EQ(g_pCommMngr, nullptr) << "the link stayed";
}

}  // namespace
}  // namespace acceptance
