// The message box with time-out: button sets, the countdown driven by injected ticks, the
// rules for Escape, Enter and Close, remembered answers; and its window, offscreen.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "controls/timeout_msg_box.h"
#include "platform/registry.h"
#include "platform/ui/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;

// Every test writes its remembered answers into a profile of its own.
struct MsgBox : ::testing::Test {
  fs::path home;
  void SetUp() override {
    home = fs::temp_directory_path() /
           ("corvane-msgbox-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
};

std::vector<int> Ids(const MessageBoxLogic& b) {
  std::vector<int> ids;
  for (const auto& x : b.buttons()) ids.push_back(x.id);
  return ids;
}

TEST_F(MsgBox, ButtonSetsDefaultsAndEscapes) {
  struct Row {
    uint32_t style;
    std::vector<int> ids;
    int defaultId, escapeId;
  } rows[] = {
      {MB_OK, {IDOK}, IDOK, IDOK},
      {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, IDCANCEL},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT, -1},
      {MB_YESNOCANCEL | MBX_YES_TO_ALL | MBX_NO_TO_ALL, {IDYES, IDYESTOALL, IDNO, IDNOTOALL, IDCANCEL}, IDYES, IDCANCEL},
      {MB_YESNO | MBX_NO_TO_ALL, {IDYES, IDNO, IDNOTOALL}, IDYES, -1},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
      {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL, IDCANCEL},
      {MBX_CONTINUEABORT, {IDCONTINUE, IDABORT}, IDCONTINUE, -1},
      {MBX_SKIPSKIPALLCANCEL, {IDSKIP, IDSKIPALL, IDCANCEL}, IDSKIP, IDCANCEL},
      {MBX_IGNOREIGNOREALLCANCEL, {IDIGNORE, IDIGNOREALL, IDCANCEL}, IDIGNORE, IDCANCEL},
      {12, {IDOK}, IDOK, IDOK},
      {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, -1},
      {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES, -1},  // no third button: the set's default
      {MB_OKCANCEL | MB_HELP | MB_DEFBUTTON3, {IDOK, IDCANCEL, IDHELP}, IDHELP, IDCANCEL},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.style);
    MessageBoxLogic b(u"text", u"", r.style);
    b.Build();
    EXPECT_EQ(Ids(b), r.ids);
    EXPECT_EQ(b.defaultId(), r.defaultId);
    EXPECT_EQ(b.escapeId(), r.escapeId);
    EXPECT_EQ(b.title(), u"Corvane");
  }
  MessageBoxLogic tryAgain(u"t", u"", MB_CANCELTRYCONTINUE);
  tryAgain.Build();
  EXPECT_EQ(tryAgain.Caption(IDTRYAGAIN), u"&Retry");
}

// Ten ticks answer with the default button; the default button counts down from the first
// tick; under the disable flag the countdown only unlocks the box, which ignores keys, Close
// and clicks until then.
TEST_F(MsgBox, CountdownWithInjectedTicks) {
  for (uint32_t style : {MB_YESNO | MB_ICONEXCLAMATION, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2}) {
    MessageBoxLogic b(u"q", u"", style);
    b.SetTimeout(10, false);
    b.Build();
    b.Start();
    const int def = b.defaultId();
    EXPECT_EQ(b.Caption(def), def == IDYES ? u"&Yes" : u"&No");
    EXPECT_EQ(b.WidestCaption(def), def == IDYES ? u"&Yes = 10" : u"&No = 10");
    std::optional<int> answer;
    for (int i = 0; i < 9; ++i) {
      answer = b.Tick();
      ASSERT_FALSE(answer);
      if (i == 0) {
        EXPECT_EQ(b.Caption(def), def == IDYES ? u"&Yes = 9" : u"&No = 9");
      }
    }
    EXPECT_EQ(b.Caption(def), def == IDYES ? u"&Yes = 1" : u"&No = 1");
    answer = b.Tick();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, style & MB_DEFBUTTON2 ? IDNO : IDYES);
  }

  MessageBoxLogic locked(u"q", u"", MB_OKCANCEL);
  locked.SetTimeout(2, true);
  locked.Build();
  locked.Start();
  EXPECT_FALSE(locked.ControlsEnabled());
  EXPECT_FALSE(locked.Escape());
  EXPECT_FALSE(locked.Enter(IDOK));
  EXPECT_FALSE(locked.Close());
  EXPECT_FALSE(locked.Command(IDCANCEL));
  EXPECT_FALSE(locked.Tick());
  EXPECT_FALSE(locked.Tick());  // the end of the count answers nothing
  EXPECT_TRUE(locked.ControlsEnabled());
  EXPECT_EQ(locked.Caption(IDOK), u"&Ok");
  EXPECT_EQ(locked.Close(), IDCANCEL);
}

TEST_F(MsgBox, KeysAndClose) {
  MessageBoxLogic yesNo(u"q", u"", MB_YESNO);
  yesNo.Build();
  yesNo.Start();
  EXPECT_FALSE(yesNo.Escape());  // no escape answer: swallowed
  EXPECT_FALSE(yesNo.Close());
  EXPECT_EQ(yesNo.Enter(IDNO), IDNO);  // the focused button becomes the default
  MessageBoxLogic ok(u"q", u"", MB_OKCANCEL | MB_HELP);
  ok.Build();
  ok.Start();
  EXPECT_FALSE(ok.Command(IDHELP));  // Help does not end the box
  EXPECT_TRUE(ok.HelpRequested());
  EXPECT_EQ(ok.Enter(0), IDOK);
  MessageBoxLogic cancel(u"q", u"", MB_OKCANCEL);
  cancel.Build();
  EXPECT_EQ(cancel.Escape(), IDCANCEL);
}

TEST_F(MsgBox, RememberedAnswers) {
  EXPECT_EQ(MessageBoxLogic::ChecksumKey(u"abc"), u"296");
  EXPECT_EQ(MessageBoxLogic::ChecksumKey(u""), u"0");

  int shown = 0;
  auto previous = SetMessageBoxRunner([&](MessageBoxLogic& b, QWidget*) {
    ++shown;
    b.Start();
    for (;;)
      if (auto a = b.Tick()) return *a;  // the countdown answers, the check box still checked
  });
  CMessageBoxDialog first(nullptr, u"abc", u"", MB_YESNO | MB_DEFBUTTON2 | MBX_DONT_DISPLAY_AGAIN);
  first.SetTimeout(3, false);
  EXPECT_EQ(first.DoModal(), IDNO);
  EXPECT_EQ(platform::Profile::GetInt("MessageBoxes", "296", -1), IDNO);
  CMessageBoxDialog again(nullptr, u"abc", u"", MB_YESNO | MBX_DONT_DISPLAY_AGAIN);
  EXPECT_EQ(again.DoModal(), IDNO);  // from the profile, without a window
  EXPECT_EQ(shown, 1);

  // A help id keys the answer instead of the text; -1 counts as no answer.
  platform::Profile::WriteInt("MessageBoxes", "4711", -1);
  SetMessageBoxRunner([&](MessageBoxLogic& b, QWidget*) {
    ++shown;
    b.Start();
    b.checked = false;  // the user clears the check box
    return *b.Command(IDOK);
  });
  CMessageBoxDialog byId(nullptr, u"abc", u"", MB_OKCANCEL | MBX_DONT_ASK_AGAIN);
  byId.SetHelpId(4711);
  EXPECT_EQ(byId.DoModal(), IDOK);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(platform::Profile::GetInt("MessageBoxes", "4711", -2), -1);  // not remembered
  SetMessageBoxRunner(previous);
}

// With other dialog services installed (a test's scripted ones) the box is asked of them, with
// its time-out, and their answer is remembered like the window's.
TEST_F(MsgBox, InstalledServicesAnswerInPlaceOfTheWindow) {
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);
  dialogs.AnswerText("clock", IDYES);
  CMessageBoxDialog box(nullptr, u"The clock differs.", u"", MB_YESNO | MB_ICONQUESTION | MBX_DONT_ASK_AGAIN);
  box.SetTimeout(10, false);
  EXPECT_EQ(box.DoModal(), IDYES);
  ASSERT_EQ(dialogs.Asked().size(), 1u);
  EXPECT_EQ(dialogs.Asked()[0].timeoutSeconds, 10);
  EXPECT_EQ(dialogs.Asked()[0].type, MB_YESNO | MB_ICONQUESTION | MBX_DONT_ASK_AGAIN);
  CMessageBoxDialog again(nullptr, u"The clock differs.", u"", MB_YESNO | MBX_DONT_ASK_AGAIN);
  EXPECT_EQ(again.DoModal(), IDYES);
  EXPECT_EQ(dialogs.Asked().size(), 1u);
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "timeout_msg_box_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives to the end of the process
  return *app;
}

// The window: its buttons carry the captions, the default button counts down on the timer,
// and a click answers.
TEST_F(MsgBox, WindowCountsDownAndAnswersAClick) {
  App();
  CMessageBoxDialog box(nullptr, u"Settings are being edited.", u"", MB_YESNO | MB_ICONEXCLAMATION | MBX_NO_SOUND);
  box.SetTimeout(10, false);
  QString before, after;
  QTimer::singleShot(200, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      for (auto* b : w->findChildren<QPushButton*>())
        if (b->text().startsWith("&Yes")) before = b->text();
  });
  // The first tick of the count-down is awaited, not timed: a loaded machine may be late.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QPushButton* no = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      for (auto* b : w->findChildren<QPushButton*>()) {
        if (b->text().startsWith("&Yes") && b->text() != "&Yes") after = b->text();
        if (b->text() == "&No") no = b;
      }
    if (no && !after.isEmpty()) {
      poll.stop();
      no->click();
    }
  });
  poll.start(50);
  EXPECT_EQ(box.DoModal(), IDNO);
  EXPECT_EQ(before, "&Yes");
  EXPECT_EQ(after, "&Yes = 9");
}

// The window as a keyboard user answers it: the focus starts on the default button, Enter takes
// the focused button, Escape gives the escape answer or, for a set without one, nothing, and
// an underlined letter presses its button.
TEST_F(MsgBox, WindowTakesEscapeEnterTabAndLetters) {
  App();
  struct Row {
    const char* what;
    uint32_t style;
    std::vector<QKeyCombination> keys;
    int answer;  // -1: the box stays open
  } rows[] = {
      {"Escape on OK/Cancel", MB_OKCANCEL, {QKeyCombination(Qt::Key_Escape)}, IDCANCEL},
      {"Escape on OK alone", MB_OK, {QKeyCombination(Qt::Key_Escape)}, IDOK},
      {"Escape on Yes/No", MB_YESNO, {QKeyCombination(Qt::Key_Escape)}, -1},
      {"Enter on the second default", MB_YESNO | MB_DEFBUTTON2, {QKeyCombination(Qt::Key_Return)}, IDNO},
      {"Tab, then Enter", MB_YESNO, {QKeyCombination(Qt::Key_Tab), QKeyCombination(Qt::Key_Return)}, IDNO},
      {"Alt+N", MB_YESNOCANCEL, {Qt::ALT | Qt::Key_N}, IDNO},
      {"Alt+A", MB_YESNO | MBX_YES_TO_ALL, {Qt::ALT | Qt::Key_A}, IDYESTOALL},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CMessageBoxDialog box(nullptr, u"Go on?", u"", r.style | MBX_NO_SOUND);
    QString focusAtStart;
    bool stayed = false;
    QTimer::singleShot(0, [&] {
      QWidget* window = QApplication::activeModalWidget();
      ASSERT_NE(window, nullptr);
      window->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window));
      if (auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget())) focusAtStart = b->text();
      for (const QKeyCombination& k : r.keys)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, k.key(), k.keyboardModifiers());
      // A letter presses its button as a click does, which lands a moment later.
      if (r.answer != -1) QTest::qWaitFor([window] { return !window->isVisible(); }, 5000);
      if (window->isVisible()) {
        stayed = true;
        for (auto* b : window->findChildren<QPushButton*>())
          if (b->text() == "&No") b->click();
      }
    });
    const int answer = box.DoModal();
    if (r.answer == -1) {
      EXPECT_TRUE(stayed);
      EXPECT_EQ(answer, IDNO);  // from the click that ended it
    } else {
      EXPECT_FALSE(stayed);
      EXPECT_EQ(answer, r.answer);
    }
    EXPECT_EQ(focusAtStart, (r.style & MB_DEFBUTTON2) ? "&No" : (r.style & 0xF) == MB_OK || (r.style & 0xF) == MB_OKCANCEL ? "&Ok" : "&Yes");
  }
}

}  // namespace
