// The answerer of modal windows itself, on a window of its own: what every road relies on when
// the program shows one window object more than once.
#include <gtest/gtest.h>

#include <QDialog>

#include "harness/ui_driver.h"
#include "platform/ui/ui_test_support.h"

namespace acceptance {
namespace {

// The program may hide a window and show the same object again before the answerer's next look
// (the Instrument Manager's sheet closes for a mode change and opens again in the new mode):
// the second showing is a new window for the next rule, not the one answered before.
TEST(DialogAnswererReopening, AWindowShownAgainIsAnsweredByTheNextRule) {
  platform::uitest::TestApp();
  QDialog window;
  window.setWindowTitle("Reopened window");
  window.setWindowModality(Qt::ApplicationModal);
  DialogAnswerer answer;
  QStringList turns;
  answer.When("Reopened window", [&](QWidget* w) {
    turns << "first";
    w->hide();
    w->show();  // back before the answerer looks again
  });
  answer.When("Reopened window", [&](QWidget* w) {
    turns << "second";
    w->hide();
  });
  window.show();
  EXPECT_TRUE(WaitFor([&] { return !window.isVisible(); }, 20000)) << turns.join(' ').toStdString();
  EXPECT_EQ(turns.join(' ').toStdString(), "first second");
  EXPECT_TRUE(answer.Pending().isEmpty());
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
}

}  // namespace
}  // namespace acceptance
