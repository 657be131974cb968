// Field-edit controls driven as a user drives them: keys typed, arrows, clicks on fields.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>

#include "controls/field_edit.h"
#include "platform/ui/ui_test_support.h"

namespace {

struct FieldEditTest : ::testing::Test {
  void SetUp() override { platform::uitest::TestApp(); }
  platform::uitest::TempXdg xdg;
};

std::string Text(const QLineEdit& e) { return e.text().toStdString(); }

// The highlighted characters are exactly the current field's.
void ExpectFieldSelected(const CGCMultiFieldEdit& e, int field) {
  ASSERT_EQ(e.GetCurrentField(), field);
  const auto [start, end] = e.GetFieldPosition(field);
  EXPECT_EQ(e.selectionStart(), start);
  EXPECT_EQ(e.selectedText().size(), end - start);
}

void Press(QWidget& w, const std::string& key) {
  static const std::pair<const char*, Qt::Key> named[] = {
      {"Up", Qt::Key_Up},       {"Down", Qt::Key_Down},         {"Left", Qt::Key_Left},
      {"Right", Qt::Key_Right}, {"Space", Qt::Key_Space},       {"Delete", Qt::Key_Delete},
      {"Backspace", Qt::Key_Backspace},
  };
  for (const auto& [name, k] : named) {
    if (key == name) {
      QTest::keyClick(&w, k);
      return;
    }
  }
  QTest::keyClicks(&w, QString::fromStdString(key));
}

struct Step {
  const char* key;
  const char* text;
  int field;
};

void RunScript(CGCMultiFieldEdit& e, std::initializer_list<Step> steps) {
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string("after ") + s.key);
    Press(e, s.key);
    EXPECT_EQ(Text(e), s.text);
    ExpectFieldSelected(e, s.field);
  }
}

TEST_F(FieldEditTest, TypingStepsAndNavigationOfTheTimeControl) {
  CGCTimeCtrl e;
  EXPECT_EQ(Text(e), "00:00:00");
  ExpectFieldSelected(e, 0);
  RunScript(e, {
                   {"1", "01:00:00", 0},
                   {"2", "12:00:00", 0},
                   {"3", "03:00:00", 1},  // the third digit restarts the hours and moves on
                   {"x", "03:00:00", 1},  // not a digit
                   {"5", "03:05:00", 1},
                   {"9", "03:59:00", 2},  // the second minute digit moves on
                   {"7", "03:59:07", 2},
                   {"8", "03:59:08", 2},  // 78 is no second: starts again with 8
                   {"4", "03:59:04", 2},  // 84 neither; the seconds never move on
                   {"Left", "03:59:04", 1},
                   {"Up", "03:00:04", 1},  // 59 wraps to 00
                   {"Left", "03:00:04", 0},
                   {"Delete", "00:00:04", 0},
                   {"Down", "99:00:04", 0},  // 00 wraps to 99
                   {"Left", "99:00:04", 2},  // from the first field to the last
                   {"Backspace", "99:00:00", 2},
                   {"Right", "99:00:00", 0},  // from the last to the first
                   {"Space", "99:00:00", 1},
                   {"Down", "99:59:00", 1},
               });
  EXPECT_EQ(e.GetTimeInSeconds(), 99u * 3600 + 59 * 60);
  EXPECT_EQ(e.GetMinuteField()->GetValue(), 59.0);
  EXPECT_TRUE(e.isReadOnly());  // no caret, no free editing
}

TEST_F(FieldEditTest, StepsResetTheTypingCount) {
  CGCTimeCtrl e;
  // Two hour digits, a step, then two more digits: the step started the count again, so the
  // hours stay selected.
  RunScript(e, {{"1", "01:00:00", 0}, {"2", "12:00:00", 0}, {"Up", "13:00:00", 0}, {"4", "04:00:00", 0},
                {"5", "45:00:00", 0}});
  // Keys the control has no use for go on to the dialog.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&e, &enter);
  EXPECT_FALSE(enter.isAccepted());
  QKeyEvent digit(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
  QApplication::sendEvent(&e, &digit);
  EXPECT_TRUE(digit.isAccepted());
}

TEST_F(FieldEditTest, HourMinuteControlKeepsMinutesSelected) {
  CGCHrMinCtrl e;
  EXPECT_EQ(Text(e), "00:00");
  RunScript(e, {{"1", "01:00", 0}, {"2", "12:00", 0}, {"Right", "12:00", 1}, {"3", "12:03", 1}, {"0", "12:30", 1},
                {"7", "12:07", 1}});
  EXPECT_EQ(e.GetTimeInSeconds(), (12u * 60 + 7) * 60);
}

TEST_F(FieldEditTest, SetTimeInSecondsRangesOfBothControls) {
  CGCTimeCtrl t;
  const struct {
    UINT seconds;
    BOOL result;
    const char* text;
  } cases[] = {
      {3661, TRUE, "01:01:01"},
      {359999, TRUE, "99:59:59"},
      {360000, FALSE, "99:59:59"},  // refused, the old value stays
      {0xFFFFFFFF, FALSE, "99:59:59"},
      {0, TRUE, "00:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t.SetTimeInSeconds(c.seconds), c.result) << c.seconds;
    EXPECT_EQ(Text(t), c.text) << c.seconds;
  }
  // Digits typed before a set do not carry on into the new value.
  QTest::keyClicks(&t, "4");
  t.SetTimeInSeconds(0);
  QTest::keyClicks(&t, "5");
  EXPECT_EQ(Text(t), "05:00:00");

  CGCHrMinCtrl h;
  EXPECT_EQ(h.SetTimeInSeconds(2 * 3600 + 30 * 60 + 59), TRUE);
  EXPECT_EQ(Text(h), "02:30");
  EXPECT_EQ(h.GetTimeInSeconds(), 9000u);
  // 100 hours do not fit: the hours stay, the minutes are taken.
  EXPECT_EQ(h.SetTimeInSeconds(360000), TRUE);
  EXPECT_EQ(Text(h), "02:00");
  EXPECT_EQ(h.SetTimeInSeconds(0xFFFFFFFF), TRUE);
  EXPECT_EQ(Text(h), "02:28");
}

TEST_F(FieldEditTest, FieldLayoutRefusalsAndPositions) {
  CGCMultiFieldEdit e;
  EXPECT_EQ(e.GetCurrentField(), -1);
  const struct {
    QStringList fields;
    QStringList separators;
  } refused[] = {
      {{"00"}, {":"}},
      {{"00", "00"}, {}},
      {{"00", "00", "00"}, {":", ":", ":"}},
      {{"00", "00", "00", "00"}, {":", ":"}},
      {{"00", ""}, {":"}},
  };
  for (const auto& r : refused) EXPECT_EQ(e.SetFieldLayout(r.fields, r.separators, "", ""), FALSE);
  EXPECT_EQ(e.GetFieldCount(), 0);

  ASSERT_EQ(e.SetFieldLayout({"0", "000", "00"}, {" - ", "."}, "[", "]"), TRUE);
  EXPECT_EQ(Text(e), "[0 - 000.00]");
  EXPECT_EQ(e.GetFieldPosition(0), std::make_pair(1, 2));
  EXPECT_EQ(e.GetFieldPosition(1), std::make_pair(5, 8));
  EXPECT_EQ(e.GetFieldPosition(2), std::make_pair(9, 11));
  ExpectFieldSelected(e, 0);
  EXPECT_EQ(e.SetFieldTexts({"12", "3"}), FALSE);
  EXPECT_EQ(e.SetFieldTexts({"12", "3456", "789"}), TRUE);  // cut to the field widths
  EXPECT_EQ(Text(e), "[1 - 345.78]");
  EXPECT_EQ(e.SelectField(3), FALSE);
  EXPECT_EQ(e.SelectField(2), TRUE);
  ExpectFieldSelected(e, 2);
}

TEST_F(FieldEditTest, ClickSelectsTheFieldUnderThePointer) {
  CGCTimeCtrl e;
  e.resize(160, 30);
  e.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
  e.SetTimeInSeconds(12 * 3600 + 34 * 60 + 56);
  // Where a character index lies on screen.
  auto pointAt = [&](int index) {
    for (int x = 0; x < e.width(); ++x) {
      const QPoint p(x, e.height() / 2);
      if (e.cursorPositionAt(p) == index) return p;
    }
    ADD_FAILURE() << "no point for index " << index;
    return QPoint();
  };
  // Character 4 is the minutes' last digit; 0 and 7 lie inside the first and last fields,
  // 2 is the first separator, which belongs to the field it ends.
  const std::pair<int, int> clicks[] = {{4, 1}, {7, 2}, {0, 0}, {6, 2}, {3, 1}, {2, 0}};
  for (const auto& [index, field] : clicks) {
    QTest::mouseClick(&e, Qt::LeftButton, Qt::NoModifier, pointAt(index));
    ExpectFieldSelected(e, field);
    EXPECT_EQ(Text(e), "12:34:56");
  }
  // A double click selects no word of its own: the minutes stay selected.
  QTest::mouseClick(&e, Qt::LeftButton, Qt::NoModifier, pointAt(4));
  QTest::mouseDClick(&e, Qt::LeftButton, Qt::NoModifier, pointAt(0));
  ExpectFieldSelected(e, 1);
  QTest::keyClicks(&e, "9");
  EXPECT_EQ(Text(e), "12:09:56");
}

}  // namespace
