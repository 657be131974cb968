// The clock dialog left without setting: the instrument's clock and zone stay as they were,
// however the user leaves; the Synchronize box's choice is remembered either way, as the
// dialog always has.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimeEdit>


#include "instmgr/status/set_time_dlg.h"
#include "instmgr/tests/instmgr_test_bench.h"
#include "platform/registry.h"

namespace {

using commtest::Link;
using instmgrtest::Connected;

// One simulator connection and one stored setting serve all three ways of leaving, so each pass
// starts from what the previous dialog stored.
TEST(SetTimeDlg, CancelEscapeAndTheCloseBoxSetNothing) {
  Connected c(Link::kNetwork);
  c.in.model.SetClockOffset(-90'000);
  platform::Profile::WriteInt("Settings", "Synchronize", 1);
  enum Leave { kCancelButton, kEscape, kCloseBox };
  for (Leave leave : {kCancelButton, kEscape, kCloseBox}) {
    // Read anew on each pass because the click below flips it: the box starts ticked, unticked,
    // then ticked again.
    const bool synchronize = platform::Profile::GetInt("Settings", "Synchronize", 0) != 0;
    {
      // The inner scope destroys the dialog before the setting is read back, since the choice is
      // stored when the dialog goes.
      CSetTimeDlg dlg;
      dlg.OnInitDialog();
      dlg.show();
      ASSERT_EQ(dlg.SynchronizeBox()->isChecked(), synchronize);
      dlg.SynchronizeBox()->click();
      dlg.DatePicker()->setDate(QDate(2030, 6, 15));
      dlg.TimePicker()->setTime(QTime(12, 34, 56));
      if (leave == kCancelButton) {
        dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
      } else if (leave == kEscape) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the result can be checked at once and
        // the event can live on the stack.
        QApplication::sendEvent(&dlg, &escape);
      } else {
        dlg.close();
      }
      EXPECT_EQ(dlg.result(), QDialog::Rejected) << leave;
    }
    EXPECT_EQ(platform::Profile::GetInt("Settings", "Synchronize", 0) != 0, !synchronize) << "left by " << leave;
    // Either kind of set would show here: synchronising brings the offset near 0, and the picked
    // 2030 date moves it far from -90 s.
    EXPECT_NEAR(c.in.model.ClockOffsetMs(), -90'000, 1) << leave;
    EXPECT_FALSE(c.WasWritten("TZH1")) << leave;
    EXPECT_FALSE(c.WasWritten("TZM1")) << leave;
  }
}

}  // namespace
