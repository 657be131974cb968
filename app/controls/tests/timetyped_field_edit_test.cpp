// What a user can put into the duration controls besides the keys they handle: pasted or
// dropped text, other scripts' digits, undo and cut. The text shown never parts from the
// value the pages read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>

#include <functional>

#include "controls/field_edit.h"
#include "platform/ui/ui_test_support.h"

namespace {

// The text a duration of `seconds` shows, hh:mm:ss.
QString TimeTypedShown(unsigned seconds) {
  return QString::asprintf("%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

TEST(TimeTypedFieldEdit, PastedDroppedAndForeignInputLeavesTextAndValueTogether) {
  platform::uitest::TestApp();
  CGCTimeCtrl t;
  t.show();
  t.setFocus();
  ASSERT_TRUE(t.SetTimeInSeconds(3723));
  QApplication::clipboard()->setText("12:34:56");
  struct {
    const char* name;
    std::function<void()> act;
  } inputs[] = {
      {"Ctrl+V", [&] { QTest::keyClick(&t, Qt::Key_V, Qt::ControlModifier); }},
      {"Shift+Insert", [&] { QTest::keyClick(&t, Qt::Key_Insert, Qt::ShiftModifier); }},
      {"Ctrl+X", [&] { QTest::keyClick(&t, Qt::Key_X, Qt::ControlModifier); }},
      {"Ctrl+Z", [&] { QTest::keyClick(&t, Qt::Key_Z, Qt::ControlModifier); }},
      {"fullwidth, Arabic-Indic and Devanagari digits, letters",
       [&] {
         for (QChar ch : QString::fromUtf8("５٣७a,.-")) {
           QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
           QApplication::sendEvent(&t, &press);
         }
       }},
      {"drop", [&] {
         QMimeData mime;
         mime.setText("12:34:56");
         QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&t, &drop);
       }},
  };
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.name);
    in.act();
    EXPECT_EQ(t.GetTimeInSeconds(), 3723u);
    EXPECT_EQ(t.text(), TimeTypedShown(3723));
  }
  // The digits the control takes still act afterwards: seconds field, 5 then 9.
  t.SelectField(2);
  QTest::keyClicks(&t, "59");
  EXPECT_EQ(t.GetTimeInSeconds(), 3600u + 120u + 59u);
  EXPECT_EQ(t.text(), TimeTypedShown(3779));
}

// An on-screen keyboard or a composing input commits text through the input method, which the
// control is offered: committed digits are typed into the selected field like keys, anything
// else (letters, a preedit not yet committed) changes nothing.
TEST(TimeTypedFieldEdit, InputMethodTextIsTypedIntoTheSelectedField) {
  platform::uitest::TestApp();
  auto commit = [](QWidget& w, const QString& committed, const QString& preedit = {}) {
    QInputMethodEvent e(preedit, {});
    e.setCommitString(committed);
    QApplication::sendEvent(&w, &e);
  };
  CGCTimeCtrl t;
  ASSERT_TRUE(t.inputMethodQuery(Qt::ImEnabled).toBool()) << "no input method reaches the control";
  t.SetTimeInSeconds(3723);  // 01:02:03
  t.SelectField(1);
  commit(t, "", "4");
  EXPECT_EQ(t.text(), TimeTypedShown(3723));
  commit(t, "4");
  commit(t, "5");
  const unsigned minutes45 = 1 * 3600 + 45 * 60 + 3;
  EXPECT_EQ(t.GetTimeInSeconds(), minutes45);
  EXPECT_EQ(t.text(), TimeTypedShown(minutes45));
  EXPECT_EQ(t.GetCurrentField(), 2) << "two digits end the minutes";
  commit(t, "x:");
  commit(t, "07");
  const unsigned seconds7 = 1 * 3600 + 45 * 60 + 7;
  EXPECT_EQ(t.GetTimeInSeconds(), seconds7);
  EXPECT_EQ(t.text(), TimeTypedShown(seconds7));

  CGCHrMinCtrl hm;
  hm.SetTimeInSeconds(0);
  commit(hm, "123");  // as the keys 1, 2, 3: 12, then 03 and the minutes selected
  commit(hm, "7");
  EXPECT_EQ(hm.GetTimeInSeconds(), (3u * 60 + 7) * 60);
  EXPECT_EQ(hm.text(), "03:07");
}

}  // namespace
