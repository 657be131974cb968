// The instrument's files over every link a user has, in every mode, and what Manual Control
// does to them: the Download page lists the files of the instrument's mode (the kind is the
// last two characters of the instrument's name for a file), each downloaded file opens a record
// window whose report names its measurement; the wireless modem's call-back and ZMODEM carry the
// same files; Store File adds a file to the list.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "comm/comm_mngr.h"
#include "comm/connect_dlgs.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/registry.h"
#include "shell/frame/main_frame.h"
#include "tools/sim/loopback_port.h"

namespace acceptance {
namespace {

class InstrumentLinksRoad : public ProgramFixture {
 protected:
  // Selects the row `name` and downloads it into a record window; the report of that window.
  QString DownloadRow(QWidget* page, const QString& name) {
    auto* list = page->findChild<QTreeWidget*>();
    if (!list) return QString();
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(0) == name) item = list->topLevelItem(i);
    if (!item) {
      ADD_FAILURE() << name.toStdString() << " is not listed";
      return QString();
    }
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    const size_t before = Documents().size();
    ClickButton(page, "Download");
    if (!WaitFor([&] { return Documents().size() > before; }, 60000)) {
      ADD_FAILURE() << name.toStdString() << " opened no record window; seen:\n" << answer.Seen().join('\n').toStdString();
      return QString();
    }
    Settle(200);
    return Windows().empty() ? QString() : ReportText(Windows().back());
  }
};

// In each mode the Download page lists the file of that mode only (the other kinds wait behind
// "Show All Files"), and the file downloads into a record of its measurement: over RS-232, the
// network link and the dialled modem.
enum class Link { kRs232, kNetwork, kModem };
const char* LinkName(Link link) {
  return link == Link::kRs232 ? "Rs232" : link == Link::kNetwork ? "Network" : "Modem";
}
void PrintTo(Link link, std::ostream* out) { *out << LinkName(link); }

class EachModeOverALink : public InstrumentLinksRoad, public ::testing::WithParamInterface<Link> {};

TEST_P(EachModeOverALink, ListsAndDownloadsTheFileOfItsMode) {
  struct Mode {
    const char* arg;
    const char* file;
    const char* identifier;
  };
  const Link link = GetParam();
  StartProgram();
  answer.Always("delete all files from the instrument", "No");
  for (const Mode& m : {Mode{"sl", "SLM0001.B00", "SLM0001"}, Mode{"rt60", "RT60001.R00", "RT60001"},
                        Mode{"fft", "FFT0001.F00", "FFT0001"}}) {
    SCOPED_TRACE(m.arg);
    QStringList rows;
    QString report;
    const auto inManager = [&](CIMPropertySheet* sheet) {
      QWidget* page = ShowPage(sheet, "Download");
      ASSERT_NE(page, nullptr);
      rows = FileRows(page);
      report = DownloadRow(page, m.file);
    };
    switch (link) {
      case Link::kRs232:
        sim.Stop();
        StartSerialSimulator({"--mode", m.arg});
        ConnectRs232(inManager);
        break;
      case Link::kNetwork:
        netSim.Stop();
        StartNetworkSimulator({"--mode", m.arg});
        ConnectNetwork(inManager);
        break;
      case Link::kModem:
        sim.Stop();
        StartSerialSimulator({"--mode", m.arg, "--modem", "--dialled", "--password", "4321"});
        ConnectModem("4321", inManager);
        break;
    }
    EXPECT_EQ(rows, QStringList{m.file});
    EXPECT_TRUE(report.contains(m.identifier)) << report.left(400).toStdString();
    Disconnect();
  }
}

INSTANTIATE_TEST_SUITE_P(Links, EachModeOverALink, ::testing::Values(Link::kRs232, Link::kNetwork, Link::kModem),
                         [](const ::testing::TestParamInfo<Link>& info) { return std::string(LinkName(info.param)); });

// The wireless modem calls back (instrument-sim --callback) after the wake-up mail: the file
// list and the download of every file work over the call, as over the other links.
TEST_F(InstrumentLinksRoad, WirelessCallBackDownloadsEveryFile) {
  UseMailProgramThatSendsTheWakeUp();
  const sim::ReservedLoopbackPort reserved;
  const int port = reserved.port();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(sim.Start({"--callback", QString::number(port), "--password", "52960374"}));
  EXPECT_EQ(sim.FirstLine(), QString::number(port));
  StartProgram();
  answer.Always("delete all files from the instrument", "No");
  QStringList downloaded;
  ConnectThrough({"Connection", "Remote", "Wireless"}, "Remote Sites",
                 [port](QWidget* window) {
                   auto* dialog = dynamic_cast<comm::CConnectWirelessDlg*>(window);
                   ASSERT_NE(dialog, nullptr);
                   TypeInto(dialog->m_cbAddress, "meter@example.invalid");
                   TypeInto(dialog->m_edIpAddress, "127.0.0.1");
                   TypeInto(dialog->m_edPort, QString::number(port));
                   TypeInto(dialog->m_edTimeout, "30");
                 },
                 "Connect", [&](CIMPropertySheet* sheet) { downloaded = DownloadEveryFile(sheet); });
  EXPECT_EQ(downloaded, (QStringList{"SLM0001.B00", "RT60001.R00", "FFT0001.F00"}));
  ASSERT_EQ(Documents().size(), 3u) << answer.Seen().join('\n').toStdString();
  QStringList identifiers;
  for (QMdiSubWindow* w : Windows())
    for (const char* id : {"SLM0001", "RT60001", "FFT0001"})
      if (ReportText(w).contains(id)) identifiers << id;
  identifiers.sort();
  EXPECT_EQ(identifiers, (QStringList{"FFT0001", "RT60001", "SLM0001"}));
  ASSERT_NE(g_pCommMngr, nullptr);
  EXPECT_EQ(g_pCommMngr->GetConnectionType(), CONNECT_TCPIP);
  Disconnect();
}

// Connection > Direct > USB with nothing in place of the program's own bus listing (libusb):
// no instrument is on this machine's bus (or, in a sandbox, no bus can be listed), so the user
// is told so and no link is left open.
TEST_F(InstrumentLinksRoad, UsbConnectListsTheMachinesOwnBus) {
  StartProgram();
  QString said;
  // One of the two comes, whichever the machine gives.
  for (const char* text : {"Could not detect any instruments.", "Failed to get device list."})
    answer.When(text, [&](QWidget* box) {
      said = MessageText(box);
      ClickButton(box, "OK");
    }, 0);
  ASSERT_TRUE(ChooseMenu(Frame(), {"Connection", "Direct", "USB"}));
  ASSERT_TRUE(WaitFor([&] { return !said.isEmpty(); }, 60000)) << answer.Seen().join('\n').toStdString();
  Settle();
  EXPECT_TRUE(g_pCommMngr == nullptr || !g_pCommMngr->IsConnected());
}

// An instrument that offers ZMODEM (information text 0.5): the download over RS-232 goes that way
// and opens the same record as the block transfer.
TEST_F(InstrumentLinksRoad, ZModemDownloadOverRs232) {
  StartSerialSimulator({"--zmodem"});
  StartProgram();
  answer.Always("delete all files from the instrument", "No");
  QString report;
  ConnectRs232([&](CIMPropertySheet* sheet) {
    QWidget* page = ShowPage(sheet, "Download");
    ASSERT_NE(page, nullptr);
    auto* zmodem = Find<QAbstractButton>(page, "Use ZModem Protocol");
    ASSERT_NE(zmodem, nullptr);
    EXPECT_TRUE(zmodem->isChecked());
    report = DownloadRow(page, "SLM0001.B00");
  });
  EXPECT_TRUE(report.contains("SLM0001")) << report.left(400).toStdString();
  Disconnect();
}

// Manual Control over the network link: Run, Stop and Store File put a new file into the
// instrument's list under the name the file-name window proposed.
TEST_F(InstrumentLinksRoad, StoreFileAddsItToTheList) {
  StartNetworkSimulator();
  StartProgram();
  QStringList afterStore;
  QString stored;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* page = ShowPage(sheet, "Manual Control");
    ASSERT_NE(page, nullptr);
    QAbstractButton* run = FindButton(page, "Run");
    QAbstractButton* stop = FindButton(page, "Stop");
    QAbstractButton* store = FindButton(page, "Store File");
    ASSERT_TRUE(run && stop && store);
    ASSERT_TRUE(WaitFor([&] { return run->isEnabled(); }));
    ASSERT_TRUE(Click(run));
    ASSERT_TRUE(WaitFor([&] { return stop->isEnabled(); }, 20000)) << VisibleText(page).toStdString();
    // The link keeps the run state it read for a second: Stop within that second would go by
    // the state from before Run.
    Settle(1500);
    ASSERT_TRUE(Click(stop));
    ASSERT_TRUE(WaitFor([&] { return store->isEnabled(); }, 20000)) << VisibleText(page).toStdString();
    answer.When("Data Filename", [&](QWidget* dialog) {
      if (auto* edit = dialog->findChild<QLineEdit*>()) stored = edit->text();
      ClickButton(dialog, "OK");
    });
    answer.Answer("Stored file", "OK");
    ASSERT_TRUE(Click(store));
    ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); }, 20000)) << answer.Seen().join('\n').toStdString();
    QWidget* download = ShowPage(sheet, "Download");
    ASSERT_NE(download, nullptr);
    afterStore = FileRows(download);
  });
  EXPECT_EQ(stored, "Q47_data.000");
  EXPECT_EQ(afterStore, (QStringList{"SLM0001.B00", "Q47_data.000"}));
  Disconnect();
}

}  // namespace
}  // namespace acceptance
