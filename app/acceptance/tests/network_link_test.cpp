// The network link as a user takes it: Connection > Remote > Internet to the simulated
// instrument's network module on 127.0.0.1, the Instrument Manager with its pages, a download
// into a record window, Disconnect.
#include <QTreeWidget>

#include "comm/comm_mngr.h"
#include "harness/program_fixture.h"
#include "instmgr/im_property_sheet.h"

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

}  // namespace
}  // namespace acceptance
