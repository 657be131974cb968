// The main window's commands that act on the active record window: Options > General Info,
// the FFT History entry, and File > Export / View > Meas. Log from an FFT graph window. A
// container of a sound-level and an FFT record is opened through the application.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "fixtures.h"
#include "shell/tests/headless_app.h"
#include "platform/ui/command_registry.h"
#include "platform/ui/ui_test_support.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/document/corvane_doc.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/frame/gen_record_info.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"

namespace {

using V = shell::CCorvaneView;

class RecordCommands : public ShownFrameTest {
 protected:
  void SetUp() override {
    ShownFrameTest::SetUp();
    const auto path = dir / "two.hvbin";
    fixtures::Measurement fft;
    fft.identifier = "FFT0001";
    fixtures::WriteFile(path, fixtures::Container({fixtures::SoundLevelDataFile({}), fixtures::FftDataFile(fft)}));
    doc = OpenRecordDocument(app, QString::fromStdString(path.string()));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->Records().GetCount(), 2);
    child = dynamic_cast<shell::CChildFrame*>(frame->WorkArea()->subWindowList().value(0));
    ASSERT_NE(child, nullptr);
    frame->WorkArea()->setActiveSubWindow(child);
  }

  bool Enabled(int id) {
    frame->Commands().UpdateAll();
    return frame->Commands().Action(id)->isEnabled();
  }
  QMenu* OptionsMenu() {
    for (QAction* a : frame->menuBar()->actions())
      if (a->text() == "&Options") return a->menu();
    return nullptr;
  }
  // Answers the general-information dialog once it shows: user text, the check box, OK or
  // Cancel. Keeps the check box's text.
  void AnswerGeneralInfo(const QString& user, bool all, bool ok) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [=, this] {
      auto* dlg = dynamic_cast<CGenRecordInfo*>(QApplication::activeModalWidget());
      if (!dlg) return;
      poll->deleteLater();
      seenUser = dlg->UserEdit()->text();
      seenCheck = dlg->UseForAll()->text();
      seenChecked = dlg->UseForAll()->isChecked();
      dlg->UserEdit()->setText(user);
      dlg->UseForAll()->setChecked(all);
      if (ok) dlg->OnOK();
      else dlg->reject();
    });
    poll->start(10);
  }
  QString User(int index) { return QString::fromStdU16String(doc->Records().GetRecordAt(index)->User()); }

  fixtures::TempDir dir;
  CCorvaneDoc* doc = nullptr;
  shell::CChildFrame* child = nullptr;
  QString seenUser, seenCheck;
  bool seenChecked = true;
};

TEST_F(RecordCommands, GeneralInfoWritesTheShownRecordOrEveryRecord) {
  QMenu* options = OptionsMenu();
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(options->menuAction()->isVisible());
  ASSERT_TRUE(Enabled(V::ID_GENERAL_INFO));
  const QString before = User(1);
  doc->SetModifiedFlag(false);

  // Cancel changes nothing.
  AnswerGeneralInfo("Nobody", true, false);
  ASSERT_TRUE(frame->Commands().Trigger(V::ID_GENERAL_INFO));
  EXPECT_EQ(seenUser, User(0));
  EXPECT_EQ(seenCheck, "Apply to all records in the current norvdl file.");
  EXPECT_FALSE(seenChecked);
  EXPECT_EQ(User(0), seenUser);
  EXPECT_FALSE(doc->IsModified());

  // OK without "apply to all": the shown record only.
  AnswerGeneralInfo("Ada", false, true);
  ASSERT_TRUE(frame->Commands().Trigger(V::ID_GENERAL_INFO));
  EXPECT_EQ(User(0), "Ada");
  EXPECT_EQ(User(1), before);
  EXPECT_TRUE(doc->IsModified());

  // With it: every record of the document.
  AnswerGeneralInfo("Grace", true, true);
  ASSERT_TRUE(frame->Commands().Trigger(V::ID_GENERAL_INFO));
  EXPECT_EQ(User(0), "Grace");
  EXPECT_EQ(User(1), "Grace");

  // Without a record window the menu goes (the changed document is let go).
  dialogs.AnswerText("Save changes to two.hvbin?", platform::IDNO);
  child->close();
  QApplication::processEvents();
  EXPECT_FALSE(options->menuAction()->isVisible());
  EXPECT_FALSE(Enabled(V::ID_GENERAL_INFO));
}

TEST_F(RecordCommands, FftHistoryEntryShowsTheHistoryOfAnFftRecord) {
  QAction* history = frame->Commands().Action(V::ID_FFT_HISTORY);
  ASSERT_NE(history, nullptr);
  EXPECT_TRUE(history->isCheckable());
  EXPECT_TRUE(history->isVisible());
  EXPECT_FALSE(Enabled(V::ID_FFT_HISTORY));  // a sound-level record is shown
  child->View()->SelectRecord(2);
  ASSERT_TRUE(Enabled(V::ID_FFT_HISTORY));
  EXPECT_FALSE(history->isChecked());
  ASSERT_TRUE(frame->Commands().Trigger(V::ID_FFT_HISTORY));
  EXPECT_TRUE(child->View()->State().fftHistory);
  EXPECT_FALSE(child->View()->State().fftReport);
  frame->Commands().UpdateAll();
  EXPECT_TRUE(history->isChecked());
}

TEST_F(RecordCommands, AnFftGraphWindowIsTheActiveRecord) {
  child->View()->SelectRecord(2);
  CNorvRecord* fft = doc->Records().GetRecordAt(1);
  shell::CFFTGraphFrame* graph = shell::OpenFftGraph(*doc, fft);
  ASSERT_NE(graph, nullptr);
  frame->WorkArea()->setActiveSubWindow(graph);
  EXPECT_EQ(frame->GetActiveRecord(), fft);
  EXPECT_TRUE(Enabled(CMainFrame::ID_FILE_EXPORT));
  EXPECT_TRUE(Enabled(CMainFrame::ID_MEAS_LOG));
  // The graph is no record window: its menus are those of the frame.
  EXPECT_FALSE(OptionsMenu()->menuAction()->isVisible());
}

}  // namespace
