// The remote connect dialogs as Connect opens them: the modem dialog cleans a typed phone
// number when the focus really leaves the phone box, and the wireless dialog keeps "seconds"
// beside its time-out field.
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

TEST_F(ConnectWindows, ModemPhoneNumberIsCleanedWhenTheFocusLeavesIt) {
  auto dlg = Open<comm::CConnectAnalogDlg>();
  QStringList after;
  for (const char* typed : {"555-1234", "(555) 98.76,5", "555-CALL"}) {
    dlg->m_cbPhone->setFocus(Qt::MouseFocusReason);
    dlg->m_cbPhone->lineEdit()->selectAll();
    QTest::keyClicks(dlg->m_cbPhone->lineEdit(), typed);
    // Tab moves the focus to the next field, as the user leaves the box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    after << dlg->m_cbPhone->currentText();
  }
  EXPECT_EQ(after, (QStringList{"5551234", "55598765", "555-CALL"}));
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Invalid phone number"});
  // The focus went back to the box with the invalid number; Cancel still closes the dialog.
  EXPECT_EQ(QApplication::focusWidget(), dlg->m_cbPhone);
  dlg->reject();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dialogs.MessageTexts().size(), 1);
}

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
