// The remote connect dialogs as Connect opens them: the wireless dialog keeps "seconds" beside
// its time-out field.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <memory>

#include "comm/connect_dlgs.h"
#include "controls/validated_edit.h"
#include "shell/tests/headless_app.h"
#include "platform/registry.h"
#include "platform/ui/command_registry.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "shell/application/corvane_app.h"
#include "shell/frame/main_frame.h"

namespace {

class ConnectWindows : public ShownFrameTest {
 protected:
  // Shows a dialog of the frame as the user meets it: shown, active, its first field focused.
  template <class T>
  std::unique_ptr<T> Open() {
    auto dlg = std::make_unique<T>(frame);
    dlg->show();
    dlg->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    return dlg;
  }
};

TEST_F(ConnectWindows, WirelessTimeoutShowsItsUnitOnItsOwnRow) {
  auto dlg = Open<comm::CConnectWirelessDlg>();
  QLabel* unit = nullptr;
  for (QLabel* l : dlg->findChildren<QLabel*>())
    if (l->text() == "seconds") unit = l;
  ASSERT_NE(unit, nullptr);
  const QRect field = dlg->m_edTimeout->geometry(), label = unit->geometry();
  EXPECT_GT(label.left(), field.right());
  EXPECT_LE(std::abs(label.center().y() - field.center().y()), 2);
}

}  // namespace
