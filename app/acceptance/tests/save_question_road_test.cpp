// Nothing a user typed or downloaded goes without a question: the last window of a modified
// document asks "Save changes to <title>?" before it closes (Cancel keeps it, Yes saves, No
// lets the change go), and so does File > Exit for every modified document; a downloaded
// document counts as modified until saved, and the program's temporary container never enters
// the recent-file list. The General Information note takes Tab as a move to the next field.
#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include "harness/program_fixture.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

using SaveQuestion = ProgramFixture;

// The user of every record of an archive on disk, read without the program (General Info
// changes the shown record, the first).
QStringList UsersInArchive(const QString& path) {
  CRecordList list;
  OpenRecordArchiveFile(path.toStdString(), list);
  QStringList users;
  for (int i = 0; i < list.GetCount(); ++i)
    users << QString::fromStdU16String(list.GetRecordAt(i)->headerTexts[CNorvRecord::kTextUser]).trimmed();
  return users;
}

TEST_F(SaveQuestion, ClosingAModifiedRecordWindowAsksCancelKeepsYesSavesNoDrops) {
  const QString archive = WriteSampleArchive("site.norvdl");
  StartProgram({archive});
  ASSERT_EQ(Windows().size(), 1u);

  // The note takes Tab as the move to the next field and Ctrl+Tab as a typed tab.
  answer.When("General Record Information", [](QWidget* dialog) {
    auto* note = Find<QPlainTextEdit>(dialog, "note");
    ASSERT_NE(note, nullptr);
    // Keys go where the focus is, in the active window; the window's own focus field tells
    // where they went.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    note->setFocus();
    note->setPlainText("north gate");
    note->moveCursor(QTextCursor::End);
    ASSERT_EQ(dialog->focusWidget(), note);
    QTest::keyClick(note, Qt::Key_Tab);
    EXPECT_EQ(note->toPlainText(), "north gate");
    EXPECT_NE(dialog->focusWidget(), note);
    note->setFocus();
    ASSERT_EQ(dialog->focusWidget(), note);
    QTest::keyClick(note, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(note->toPlainText(), "north gate\t");
    EXPECT_EQ(dialog->focusWidget(), note);
    TypeInto(FieldLabelled(dialog, "User"), "Ada Lovelace");
    ClickButton(dialog, "OK");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"Options", "General Info"}));

  // Cancel: the window and its change stay.
  answer.Answer("Save changes to site.norvdl?", "Cancel");
  Windows()[0]->close();
  Settle(200);
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_EQ(Documents().size(), 1u);
  EXPECT_TRUE(ReportText(Windows()[0]).contains("Ada Lovelace"));

  // Yes: saved under its own name, then closed; the file holds the user.
  answer.Answer("Save changes to site.norvdl?", "Yes");
  Windows()[0]->close();
  ASSERT_TRUE(WaitFor([this] { return Documents().empty(); }));
  EXPECT_EQ(UsersInArchive(archive).value(0), "Ada Lovelace");

  // No: the change goes, the file keeps what it had.
  OpenThroughFileMenu(archive);
  ASSERT_EQ(Windows().size(), 1u);
  TypeUserInGeneralInfo("Grace Hopper");
  answer.Answer("Save changes to site.norvdl?", "No");
  Windows()[0]->close();
  ASSERT_TRUE(WaitFor([this] { return Documents().empty(); }));
  EXPECT_EQ(UsersInArchive(archive).value(0), "Ada Lovelace");

  // An unchanged document closes without a word.
  OpenThroughFileMenu(archive);
  ASSERT_EQ(Windows().size(), 1u);
  Windows()[0]->close();
  ASSERT_TRUE(WaitFor([this] { return Documents().empty(); }));
}

TEST_F(SaveQuestion, ExitAsksForEveryModifiedDocumentAndCancelKeepsTheProgram) {
  const QString first = WriteSampleArchive("first.norvdl");
  const QString second = WriteSampleArchive("second.norvdl");
  const QString untouched = WriteSampleArchive("untouched.norvdl");
  StartProgram({first, second, untouched});
  ASSERT_EQ(Windows().size(), 3u);
  for (QMdiSubWindow* w : Windows()) {
    if (w->windowTitle() == "untouched.norvdl") continue;
    Frame()->WorkArea()->setActiveSubWindow(w);
    TypeUserInGeneralInfo(w->windowTitle() == "first.norvdl" ? "First User" : "Second User");
  }

  // Yes for the first, Cancel for the second: nothing closes, the first is saved.
  answer.Answer("Save changes to first.norvdl?", "Yes");
  answer.Answer("Save changes to second.norvdl?", "Cancel");
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Exit"}));
  Settle(200);
  EXPECT_TRUE(Frame()->isVisible());
  EXPECT_EQ(Windows().size(), 3u);
  EXPECT_EQ(UsersInArchive(first).value(0), "First User");

  // Closing the main window asks again only for the one still modified; No lets it close.
  answer.Answer("Save changes to second.norvdl?", "No");
  EXPECT_TRUE(Frame()->close());
  EXPECT_FALSE(Frame()->isVisible());
  EXPECT_EQ(UsersInArchive(second).size(), 3);
  EXPECT_FALSE(UsersInArchive(second).contains("Second User"));
}

TEST_F(SaveQuestion, ADownloadedDocumentIsAskedAboutAndItsContainerIsNoRecentFile) {
  StartSerialSimulator();
  StartProgram();
  QStringList downloaded;
  ConnectRs232([&](CIMPropertySheet* sheet) { downloaded = DownloadEveryFile(sheet); });
  ASSERT_FALSE(downloaded.isEmpty());
  ASSERT_FALSE(Windows().empty());
  for (const QString& entry : RecentFileEntries()) EXPECT_FALSE(entry.contains("norv.hvbin")) << entry.toStdString();

  // Never saved, so asked; Yes is a Save As (the container is written over by the next
  // download), and the saved name is the one the list offers.
  QMdiSubWindow* window = Windows().back();
  const size_t open = Documents().size();
  const QString saved = xdg.Path("documents/downloaded.norvdl");
  answer.When("Save changes to norv.hvbin?", [&](QWidget* box) {
    files.NextFile(saved);
    ClickButton(box, "Yes");
  });
  window->close();
  ASSERT_TRUE(WaitFor([&] { return Documents().size() == open - 1; }));
  EXPECT_TRUE(QFileInfo(saved).size() > 0);
  const QStringList recent = RecentFileEntries();
  EXPECT_TRUE(recent.filter(saved).size() == 1) << recent.join('\n').toStdString();
  for (const QString& entry : recent) EXPECT_FALSE(entry.contains("norv.hvbin")) << entry.toStdString();

  // Cancel in the Save As keeps the window.
  if (!Windows().empty()) {
    QMdiSubWindow* another = Windows().back();
    answer.When("Save changes to norv.hvbin?", [&](QWidget* box) {
      files.CancelNextFile();
      ClickButton(box, "Yes");
    });
    another->close();
    Settle(200);
    EXPECT_EQ(Documents().size(), open - 1);
  }
  Disconnect();
}

}  // namespace
}  // namespace acceptance
