// The session log: entries only within a session, a reconnection to the same instrument
// continuing its node, an id without text adding nothing, and the stamp's form.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTreeWidget>

#include "controls/session_log.h"
#include "platform/resources.h"
#include "platform/ui/ui_test_support.h"

namespace {

const platform::StringResource kSessionLogTestStrings[] = {{9201, "Connected"}, {9202, "Disconnected"}};
const platform::StringTableRegistrar kSessionLogTestRegistrar(kSessionLogTestStrings, 2);

QStringList Children(QTreeWidgetItem* item) {
  QStringList out;
  for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
  return out;
}

TEST(SessionLog, EntriesGoToTheSessionOfTheirTitle) {
  platform::uitest::TestApp();
  CSessionLogDlg log;
  log.m_now = [] { return time_t(1700000000); };
  QTreeWidgetItem* root = log.Tree()->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0), "Session Log");
  EXPECT_TRUE(log.m_bInitialised);

  EXPECT_FALSE(log.AddLogEntry(9201));  // before the first connection: dropped
  EXPECT_EQ(root->childCount(), 0);

  log.m_strSessionTitle = u"Q47 - 12345";
  EXPECT_TRUE(log.AddLogEntry(9201));
  EXPECT_FALSE(log.AddLogEntry(9999));  // no text: nothing added
  EXPECT_TRUE(log.AddLogEntry(9202));
  log.m_strSessionTitle = u"Vyx - 777";
  EXPECT_TRUE(log.AddLogEntry(9201));
  log.m_strSessionTitle = u"Q47 - 12345";  // reconnected: the same node
  EXPECT_TRUE(log.AddLogEntry(9201));

  EXPECT_EQ(Children(root), (QStringList{"Q47 - 12345", "Vyx - 777"}));
  QStringList q47 = Children(root->child(0));
  ASSERT_EQ(q47.size(), 3);
  QRegularExpression stamp("^Connected \\d\\d \\w+ 2023 \\d\\d:\\d\\d:20$");
  EXPECT_TRUE(stamp.match(q47[0]).hasMatch()) << q47[0].toStdString();
  EXPECT_TRUE(q47[1].startsWith("Disconnected "));
  EXPECT_TRUE(root->isExpanded());
  EXPECT_TRUE(root->child(0)->isExpanded());
}

}  // namespace
