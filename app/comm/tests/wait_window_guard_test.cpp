// The wait window of one exchange: registered with the facade while its guard lives, the one
// registered before it back afterwards, and nothing touched once the facade is gone.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "comm/comm_mngr.h"
#include "comm/wait_window_guard.h"
#include "controls/wait_dlg.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"

namespace {

struct WaitGuardStandIn : platform::WaitWindow {
  bool QueryCancel() override { return true; }
};

// A facade without a server object (its failed creation is told in a message box, answered by
// the scripted dialogs).
struct WaitWindowGuard : ::testing::Test {
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  std::unique_ptr<CNorvCommMngr> facade;
  CNorvCommMngr* mngr = nullptr;
  void SetUp() override {
    platform::uitest::TestApp();
    facade = std::make_unique<CNorvCommMngr>(nullptr, [](void**) { return E_FAIL; });
    mngr = facade.get();
  }
};

// The wait dialogs shown now.
QList<CWaitDlg*> WaitGuardShownDialogs() {
  QList<CWaitDlg*> out;
  for (QWidget* w : QApplication::allWidgets())
    if (auto* d = dynamic_cast<CWaitDlg*>(w); d && d->isVisible()) out << d;
  return out;
}

TEST_F(WaitWindowGuard, RegistersWhileItLivesAndPutsBackWhatWasBefore) {
  WaitGuardStandIn outer, inner, other;

  // Nothing before: nothing after.
  {
    comm::WaitWindowRegistration r(mngr, &inner);
    EXPECT_EQ(mngr->GetWaitWindow(), &inner);
  }
  EXPECT_EQ(mngr->GetWaitWindow(), nullptr);

  // Nested in an outer wait: the outer window takes over again, also after two levels.
  mngr->SetWaitWindow(&outer);
  {
    comm::WaitWindowRegistration r(mngr, &inner);
    {
      comm::WaitWindowRegistration r2(mngr, &other);
      EXPECT_EQ(mngr->GetWaitWindow(), &other);
    }
    EXPECT_EQ(mngr->GetWaitWindow(), &inner);
  }
  EXPECT_EQ(mngr->GetWaitWindow(), &outer);

  // A window registered by someone else meanwhile stays.
  {
    comm::WaitWindowRegistration r(mngr, &inner);
    mngr->SetWaitWindow(&other);
  }
  EXPECT_EQ(mngr->GetWaitWindow(), &other);
}

// A link lost during the exchange deletes the facade and nulls the variable: the guard reads
// the variable again and leaves the deleted facade alone (the ASan build sees any touch).
TEST_F(WaitWindowGuard, AFacadeDeletedDuringTheExchangeIsNotTouched) {
  QWidget parent;
  parent.show();
  WaitGuardStandIn inner;
  {
    comm::WaitWindowRegistration r(mngr, &inner);
    comm::WaitDialogGuard wait(mngr, &parent, CString(u"Reading settings"));
    facade.reset();
    mngr = nullptr;
  }
  EXPECT_TRUE(WaitGuardShownDialogs().isEmpty());

  // No facade at all: the dialog is still shown and closed.
  {
    comm::WaitDialogGuard wait(mngr, &parent, CString(u"Reading settings"));
    EXPECT_EQ(WaitGuardShownDialogs().size(), 1);
  }
  EXPECT_TRUE(WaitGuardShownDialogs().isEmpty());
}

// The dialog shows its text over the parent and is what the facade asks "cancelled?"; when the
// guard goes the dialog closes and the outer window is asked again.
TEST_F(WaitWindowGuard, TheDialogIsTheRegisteredWindowWhileItIsShown) {
  QWidget parent;
  parent.show();
  WaitGuardStandIn outer;
  mngr->SetWaitWindow(&outer);
  {
    comm::WaitDialogGuard wait(mngr, &parent, CString(u"Retrieving list of files"));
    const QList<CWaitDlg*> shown = WaitGuardShownDialogs();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->parentWidget(), &parent);
    EXPECT_EQ(shown[0]->findChild<QLabel*>("text")->text(), "Retrieving list of files");
    platform::WaitWindow* registered = mngr->GetWaitWindow();
    ASSERT_NE(registered, nullptr);
    ASSERT_NE(registered, &outer);
    EXPECT_TRUE(registered->QueryCancel());
    shown[0]->OnCancel();
    EXPECT_FALSE(registered->QueryCancel());
  }
  EXPECT_TRUE(WaitGuardShownDialogs().isEmpty());
  EXPECT_EQ(mngr->GetWaitWindow(), &outer);
}

}  // namespace
