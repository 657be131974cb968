// The dialog services seam: a flow of questions answered from a script, what was asked, and
// the libraries' message boxes reaching the installed services from any thread.
#include <gtest/gtest.h>

#include <thread>

#include <QApplication>
#include <QMessageBox>
#include <QPrinter>
#include <QTest>
#include <QTimer>

#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_ui_hook.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"

using namespace platform;

namespace {

const StringResource kDialogServicesTestStrings[] = {{9101, "The file has changed. Save it?"}};
const StringTableRegistrar kDialogServicesTestRegistrar(kDialogServicesTestStrings, 1);

struct DialogServicesTest : ::testing::Test {
  void SetUp() override { uitest::TestApp(); }
  ScriptedDialogServices script;
  DialogServicesInstall install{&script};
};

TEST_F(DialogServicesTest, FlowAnsweredByTextAndIdInOrder) {
  script.AnswerId(9101, IDYES);
  script.AnswerText("Overwrite", IDNO, 2);
  script.AnswerFile("/tmp/x/report.norvdl", 1);

  EXPECT_EQ(MessageBoxId(9101, MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
  FileRequest save;
  save.open = false;
  save.title = "Save As";
  save.folder = "/tmp/x";
  save.filters = {"Halvard Norv Files (*.norvdl)", "All Files (*.*)"};
  FileAnswer file = Dialogs().GetFileName(save);
  EXPECT_EQ(file.path, "/tmp/x/report.norvdl");
  EXPECT_EQ(file.filter, 1);
  EXPECT_FALSE(Question("Overwrite report.norvdl?"));
  EXPECT_FALSE(Question("Overwrite again?"));
  // The rule was used up: the third time nobody answers, and the harmless answer is given.
  EXPECT_EQ(MessageBoxText("Overwrite once more?", "Caption", MB_YESNOCANCEL), IDCANCEL);
  // Nothing scripted for the next file dialog: cancelled.
  EXPECT_TRUE(Dialogs().GetFileName(save).path.isEmpty());

  const auto& asked = script.Asked();
  ASSERT_EQ(asked.size(), 6u);
  EXPECT_EQ(asked[0].text, "The file has changed. Save it?");
  EXPECT_EQ(asked[0].stringId, 9101);
  EXPECT_EQ(asked[0].type, unsigned(MB_YESNOCANCEL | MB_ICONQUESTION));
  EXPECT_EQ(asked[1].kind, AskedDialog::SaveFile);
  EXPECT_EQ(asked[1].folder, "/tmp/x");
  EXPECT_EQ(asked[4].caption, "Caption");
  auto unexpected = script.Unexpected();
  ASSERT_EQ(unexpected.size(), 2u);
  EXPECT_EQ(unexpected[0].text, "Overwrite once more?");
  EXPECT_EQ(unexpected[1].kind, AskedDialog::SaveFile);
}

TEST_F(DialogServicesTest, LibraryMessagesReachTheServicesFromAWorker) {
  QtUiHookInstall hook;
  script.AnswerText("Link lost", IDOK);
  int answer = 0;
  std::thread worker([&] { answer = ShowMessage(u"Link lost", u"NorvServer", MB_OKCANCEL | MB_ICONWARNING); });
  // The worker's box is shown on the GUI thread: let this thread's loop run it.
  while (script.Asked().empty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  EXPECT_EQ(answer, IDOK);
  ASSERT_EQ(script.Asked().size(), 1u);
  EXPECT_EQ(script.Asked()[0].caption, "NorvServer");
  EXPECT_EQ(script.Asked()[0].type, unsigned(MB_OKCANCEL | MB_ICONWARNING));
}

// The Qt boxes themselves: Enter answers the default button, which is the second one where the
// caller asks for it.
TEST(QtMessageBox, EnterAnswersTheDefaultButton) {
  uitest::TestApp();
  QtDialogServices qt;
  struct Case {
    unsigned type;
    int enter;
  } cases[] = {{MB_YESNO, IDYES},
               {MB_YESNO | MB_DEFBUTTON2, IDNO},
               {MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, IDNO},
               {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
               {MB_OKCANCEL, IDOK}};
  for (const auto& c : cases) {
    QTimer::singleShot(0, [] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      QTest::keyClick(box, Qt::Key_Return);
    });
    MessageRequest r;
    r.text = "Delete all files?";
    r.type = c.type;
    EXPECT_EQ(qt.Message(r), c.enter) << "type " << c.type;
  }
}

TEST_F(DialogServicesTest, FolderPrintAndUrlAreRecorded) {
  script.AnswerFolder("/data/out");
  script.CancelPrint();
  script.SetOpenUrlResult(false);
  EXPECT_EQ(Dialogs().BrowseFolder("Choose", "/data", nullptr), "/data/out");
  QPrinter printer;
  EXPECT_FALSE(Dialogs().PrintDialog(printer, false, nullptr));
  EXPECT_FALSE(Dialogs().OpenUrl(QUrl::fromLocalFile("/doc/manual.pdf")));
  ASSERT_EQ(script.Asked().size(), 3u);
  EXPECT_EQ(script.Asked()[2].kind, AskedDialog::Url);
  EXPECT_EQ(script.Asked()[2].text, "file:///doc/manual.pdf");
}

}  // namespace
