// The file alert dialog as a user answers it, and the file list's drag image.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "comm/file_alert_dlg.h"
#include "platform/resources.h"
#include "platform/ui/ui_test_support.h"

namespace {

const platform::StringResource kFileAlertTestStrings[] = {{9411, "These files are on the instrument."},
                                                          {9412, "Delete them?"}};
// The 2 is the number of entries in the table above, so a string added there needs this count
// raised with it.
const platform::StringTableRegistrar kFileAlertTestRegistrar(kFileAlertTestStrings, 2);

// Clicks the named button of the dialog once it runs modally.
void ClickWhenShown(const char* button) {
  // The zero timer fires only when an event loop runs, so this must be queued before DoModal(),
  // which blocks until an answer ends it. The lambda copies the pointer, not the text: the name
  // must outlive the call, as a literal does.
  QTimer::singleShot(0, [button] {
    QWidget* w = QApplication::activeModalWidget();
    // A failed ASSERT here returns from the lambda only; the test body goes on waiting in
    // DoModal().
    ASSERT_NE(w, nullptr);
    w->findChild<QPushButton*>(button)->click();
  });
}

TEST(FileAlert, ModesShowTheirButtonsAndAnswer) {
  platform::uitest::TestApp();
  struct Case {
    UINT mode;
    const char* click;
    int answer;
    bool question;
  } cases[] = {{0, "ok", 1, false}, {4, "yes", 6, true}, {4, "no", 7, true}, {2, "ok", 1, true}};
  for (const Case& c : cases) {
    // Only mode 4 passes a second string; the other modes pass 0 and SecondText() must then be
    // empty.
    CFileAlertDlg dlg(nullptr, {u"SLM0001", u"N/A"}, 9411, c.mode == 4 ? 9412 : 0, c.mode);
    EXPECT_EQ(dlg.windowTitle(), "Corvane");
    EXPECT_EQ(dlg.Names(), (QStringList{"SLM0001", "N/A"}));
    EXPECT_EQ(dlg.HeaderText(), "These files are on the instrument.");
    EXPECT_EQ(dlg.SecondText(), c.mode == 4 ? "Delete them?" : "");
    // The dialog is not shown yet, so isVisible() would be false for either button; isVisibleTo()
    // tells whether the button would appear along with the dialog.
    EXPECT_EQ(dlg.findChild<QPushButton*>("ok")->isVisibleTo(&dlg), c.mode != 4) << c.mode;
    EXPECT_EQ(dlg.findChild<QPushButton*>("yes")->isVisibleTo(&dlg), c.mode == 4) << c.mode;
    EXPECT_EQ(dlg.findChild<QLabel*>("icon")->property("question").toBool(), c.question) << c.mode;
    ClickWhenShown(c.click);
    EXPECT_EQ(dlg.DoModal(), c.answer) << c.mode;
  }
  // No names: an empty list, the question still asked; Escape answers No.
  CFileAlertDlg empty(nullptr, {}, 9411, 9412, 4);
  EXPECT_TRUE(empty.Names().isEmpty());
  QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
  EXPECT_EQ(empty.DoModal(), 7);
}

TEST(FileListCtrl, ADragShowsANewImageAndEndsOnRelease) {
  platform::uitest::TestApp();
  CFileListCtrl list;
  list.setColumnCount(2);
  for (const char* name : {"Overall", "Slog", "SRec1"}) list.addTopLevelItem(new QTreeWidgetItem({name, "12 KB"}));
  list.resize(300, 200);
  list.show();
  // Row -1 is no row: no drag starts, and the image pointer is still null because no drag has made
  // one.
  list.OnBeginDrag(-1, {5, 5});
  EXPECT_FALSE(list.IsDragging());
  EXPECT_EQ(list.DragImage(), nullptr);

  list.OnBeginDrag(1, {10, 20});
  ASSERT_TRUE(list.IsDragging());
  EXPECT_EQ(list.DraggedRow(), 1);
  const QLabel* first = list.DragImage();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  // An item view gets its mouse events through its viewport, so the release is sent there and not
  // to the list itself.
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, {40, 20});
  EXPECT_FALSE(list.IsDragging());
  // After the release the image is hidden but DragImage() still returns a label, unlike before the
  // first drag.
  EXPECT_FALSE(list.DragImage()->isVisible());

  list.OnBeginDrag(2, {10, 40});
  EXPECT_EQ(list.DraggedRow(), 2);
  EXPECT_TRUE(list.DragImage()->isVisible());
  EXPECT_TRUE(list.IsDragging());
}

}  // namespace
