// The network link as a user takes it: Connection > Remote > Internet to the simulated
// instrument's network module on 127.0.0.1, the Instrument Manager with its pages, a download
// into a record window, Disconnect; and the Manual Control page's Upgrade button with the
// instrument's files not yet downloaded.
#include <QAbstractButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "comm/comm_mngr.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"

namespace acceptance {
namespace {

using NetworkLink = ProgramFixture;

TEST_F(NetworkLink, ConnectsListsAndDownloads) {
  StartNetworkSimulator();
  StartProgram();
  QStringList downloaded;
  ConnectNetwork([&](CIMPropertySheet* sheet) { downloaded = DownloadEveryFile(sheet); });
  EXPECT_FALSE(downloaded.isEmpty());
  EXPECT_EQ(Documents().size(), static_cast<size_t>(downloaded.size()));
  ASSERT_FALSE(Windows().empty());
  EXPECT_TRUE(ReportText(Windows().back()).contains("General Information"));
  ASSERT_NE(g_pCommMngr, nullptr);
  Disconnect();
  EXPECT_EQ(g_pCommMngr, nullptr);
}

// The instrument stopped with its files still on it: Upgrade asks first. Cancel keeps the
// Manual Control page, Download shows the Download page, and neither upgrades: the Instrument
// Manager stays open on the same link.
TEST_F(NetworkLink, UpgradeWithUnsavedDataCancelsOrDownloadsFirst) {
  StartNetworkSimulator();
  StartProgram();
  QStringList shown;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    auto* tabs = sheet->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (const QString button : {"Cancel", "Download"}) {
      QWidget* page = ShowPage(sheet, "Manual Control");
      ASSERT_NE(page, nullptr);
      QAbstractButton* upgrade = FindButton(page, "Upgrade Firmware");
      ASSERT_NE(upgrade, nullptr);
      ASSERT_TRUE(WaitFor([&] { return upgrade->isEnabled(); }));
      answer.Answer("abort the upgrade", button);
      ASSERT_TRUE(Click(upgrade));
      ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); })) << answer.Seen().join('\n').toStdString();
      Settle(300);
      EXPECT_TRUE(sheet->isVisible()) << button.toStdString();
      shown << Plain(tabs->tabText(tabs->currentIndex()));
      ASSERT_NE(g_pCommMngr, nullptr);
      EXPECT_TRUE(g_pCommMngr->IsConnected()) << button.toStdString();
    }
  });
  EXPECT_EQ(shown, (QStringList{"Manual Control", "Download"}));
  ASSERT_NE(g_pCommMngr, nullptr);
  Disconnect();
}

}  // namespace
}  // namespace acceptance
