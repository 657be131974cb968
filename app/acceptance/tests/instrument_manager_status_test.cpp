// The Status page as the Instrument Manager opens on it, over RS-232 and over the network link
// to instrument-sim: every row the simulated Q47 reports, in the page's order, with the
// identity the simulator holds, and the network module's firmware only over the network.
#include <QRegularExpression>

#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"

namespace acceptance {
namespace {

class StatusPageRoad : public ProgramFixture {};

// What the simulator is (tools/sim): a Q47, serial "Q4700123", firmware 2.299, three stored
// files; its network module answers "2.2099".
void ExpectInstrumentRows(const QList<std::pair<QString, QString>>& rows, bool network, const char* link) {
  SCOPED_TRACE(link);
  QStringList labels;
  QMap<QString, QString> value;
  for (const auto& [label, text] : rows) {
    labels << label;
    value[label] = text;
  }
  QStringList order{"Model", "Serial Number", "Firmware Version"};
  if (network) order << "NWX-KB Firmware Version";
  order << "Battery Power" << "USB Power" << "External Power" << "Free Memory" << "Total Memory" << "Records"
        << "Instrument Time" << "Computer Time" << "Preamplifier";
  ASSERT_GE(labels.size(), order.size()) << labels.join(", ").toStdString();
  EXPECT_EQ(labels.mid(0, order.size()), order) << labels.join(", ").toStdString();

  EXPECT_EQ(value["Model"], "Model Q47");
  EXPECT_TRUE(value["Serial Number"].contains("4700123")) << value["Serial Number"].toStdString();
  EXPECT_EQ(value["Firmware Version"], "2.299");
  if (network) {
    EXPECT_EQ(value["NWX-KB Firmware Version"], "2.2099");
  }
  EXPECT_EQ(value["Records"], "3 Files");
  for (const char* supply : {"Battery Power", "USB Power", "External Power"})
    EXPECT_TRUE(QRegularExpression(R"(^\d+[.,]\d V$)").match(value[supply]).hasMatch())
        << supply << ": " << value[supply].toStdString();
  // Free memory as its share of the total, both in kB.
  const QRegularExpressionMatch free = QRegularExpression(R"(^\[\s*(\d+)%\] (\d+) kB$)").match(value["Free Memory"]);
  const QRegularExpressionMatch total = QRegularExpression(R"(^(\d+) kB$)").match(value["Total Memory"]);
  ASSERT_TRUE(free.hasMatch() && total.hasMatch())
      << value["Free Memory"].toStdString() << " / " << value["Total Memory"].toStdString();
  const qint64 freeKb = free.captured(2).toLongLong(), totalKb = total.captured(1).toLongLong();
  ASSERT_GT(totalKb, 0);
  EXPECT_LE(freeKb, totalKb);
  EXPECT_EQ(free.captured(1).toLongLong(), freeKb * 100 / totalKb);
  for (const char* clock : {"Instrument Time", "Computer Time"})
    EXPECT_FALSE(value[clock].isEmpty()) << clock;
}

TEST_F(StatusPageRoad, ShowsTheInstrumentsRowsOverRs232AndTheNetworkLink) {
  StartSerialSimulator();
  StartNetworkSimulator();
  StartProgram();
  // The simulator's clock may stand apart from the computer's: the offer to set it is declined.
  answer.Always("different from computer time", "No");
  for (const bool network : {false, true}) {
    const auto inManager = [&](CIMPropertySheet* sheet) {
      ExpectInstrumentRows(StatusRows(sheet), network, network ? "network link" : "RS-232");
    };
    if (network) ConnectNetwork(inManager);
    else ConnectRs232(inManager);
    Disconnect();
  }
}

}  // namespace
}  // namespace acceptance
