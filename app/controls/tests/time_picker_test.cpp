// The time-of-day picker as seconds since midnight.
#include <gtest/gtest.h>

#include <QDir>
#include <QFormLayout>
#include <QPixmap>
#include <QTest>

#include "controls/field_edit.h"
#include "controls/time_picker.h"
#include "platform/ui/ui_test_support.h"

namespace {

// Sets times in the picker as seconds since midnight and checks the text shown and the seconds
// read back, first at the edges and then across the day. A second test lays the picker out with
// the two duration controls, saves a picture and checks which field is highlighted.
struct TimePickerTest : ::testing::Test {
  void SetUp() override { platform::uitest::TestApp(); }
  // A member, so each test has its own, built before SetUp runs.
  platform::uitest::TempXdg xdg;
};

TEST_F(TimePickerTest, ShowsAndReadsBackSecondsOfTheDay) {
  CMyDateTimeCtrl picker;
  const struct {
    // From a day upwards, back differs from seconds: 86400 + 3661 is 25:01:01, the hour becomes 0
    // rather than 1, and 61 is read back.
    UINT seconds;
    const char* text;
    UINT back;
  } cases[] = {
      {0, "00:00:00", 0},
      {86399, "23:59:59", 86399},
      {45296, "12:34:56", 45296},
      // A day or more: the hour shows 0, minutes and seconds stay.
      {86400, "00:00:00", 0},
      {86400 + 3661, "00:01:01", 61},
      {0xFFFFFFFF, "00:28:15", 28 * 60 + 15},
  };
  for (const auto& c : cases) {
    picker.SetTimeInSeconds(c.seconds);
    EXPECT_EQ(picker.text().toStdString(), c.text) << c.seconds;
    EXPECT_EQ(picker.GetTimeInSeconds(), c.back) << c.seconds;
  }
  // Steps of 7 share no factor with 60, so every seconds value occurs, and every minute of the day
  // is hit.
  for (UINT s = 0; s < 86400; s += 7) {
    picker.SetTimeInSeconds(s);
    ASSERT_EQ(picker.GetTimeInSeconds(), s);
  }
}

// A picture of the duration and time-of-day controls for readers of the test output.
TEST_F(TimePickerTest, GrabOfTheTimeControls) {
  QWidget panel;
  auto* form = new QFormLayout(&panel);
  auto* hrMin = new CGCHrMinCtrl;
  auto* time = new CGCTimeCtrl;
  auto* picker = new CMyDateTimeCtrl;
  form->addRow("Interval (hh:mm)", hrMin);
  form->addRow("Duration (hh:mm:ss)", time);
  form->addRow("Start time", picker);
  hrMin->SetTimeInSeconds(2 * 3600 + 30 * 60);
  // 359999 s is 99:59:59.
  time->SetTimeInSeconds(359999);
  picker->SetTimeInSeconds(8 * 3600 + 15 * 60);
  panel.resize(320, 110);
  panel.show();
  panel.activateWindow();
  // Focus and the active highlight colour need an active window, so the grab has to wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  time->setFocus();
  time->SelectField(1);
  const QString path = QDir::temp().filePath("corvane_field_edits.png");
  ASSERT_TRUE(panel.grab().save(path));
  EXPECT_EQ(time->selectedText(), "59");
  // Only the focused control shows its field highlighted; the other keeps its field selected.
  const QImage img = panel.grab().toImage();
  const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
  // Searches the control's rectangle, mapped to panel coordinates, for one pixel of exactly the
  // highlight colour.
  auto highlighted = [&](QWidget* w) {
    const QRect r(w->mapTo(&panel, QPoint(0, 0)), w->size());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (img.pixelColor(x, y) == highlight) return true;
    return false;
  };
  EXPECT_TRUE(highlighted(time));
  EXPECT_FALSE(highlighted(hrMin));
  EXPECT_EQ(hrMin->selectedText(), "02");
}

}  // namespace
