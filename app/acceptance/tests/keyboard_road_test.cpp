// A user who works with the keyboard only, on the windows the main road opens: every page and
// sub-page of the Instrument Manager and the windows its buttons open, the windows the main
// frame's menus open, and the FFT graph's tonality options. In each: no text cut short (what a
// user reads first, before any key), no underlined letter shown twice (Qt then only warns "Ambiguous
// shortcut" or moves the focus, and the letter does nothing), no label whose letter leads
// nowhere, every enabled control reached by Tab from where the focus starts and no control that
// keeps Tab; Enter presses the window's default button and Escape closes it as Cancel does,
// leaving no link or transfer behind.
#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include "comm/comm_mngr.h"
#include "config/config_dialogs.h"
#include "harness/program_fixture.h"
#include "harness/read_back.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/ui/keyboard_audit.h"
#include "platform/ui/text_audit.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

QStringList g_keyboardRoadWarnings;
QtMessageHandler g_keyboardRoadPrevious = nullptr;

void KeyboardRoadMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains("Ambiguous shortcut")) g_keyboardRoadWarnings << message;
  if (g_keyboardRoadPrevious) g_keyboardRoadPrevious(type, context, message);
}

// The window takes the keys (offscreen nothing hands the activation to a new window by itself).
bool KeyboardRoadActivate(QWidget* window) {
  return WaitFor([window] {
    if (QApplication::activeWindow() != window) window->activateWindow();
    return QApplication::activeWindow() == window;
  }, 5000);
}

QString KeyboardRoadText(const QStringList& findings) { return findings.join("\n  "); }

// What Enter presses where the focus is: a push button that has the focus, else the default one.
QPushButton* KeyboardRoadEnterTarget(QWidget* window) {
  if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget()); focused && focused->autoDefault())
    return focused;
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->isVisible() && b->isDefault()) return b;
  return nullptr;
}

class KeyboardRoad : public ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    g_keyboardRoadWarnings.clear();
    g_keyboardRoadPrevious = qInstallMessageHandler(KeyboardRoadMessages);
  }
  void TearDown() override {
    qInstallMessageHandler(g_keyboardRoadPrevious);
    EXPECT_TRUE(g_keyboardRoadWarnings.isEmpty()) << g_keyboardRoadWarnings.join('\n').toStdString();
    ExportFixture::TearDown();
  }

  // A window as it opened: what Enter would press from where the focus starts, then the letters
  // and the Tab walk.
  static QString CheckWindow(QWidget* window, const QString& where) {
    if (!KeyboardRoadActivate(window)) {
      ADD_FAILURE() << where.toStdString() << " never became the active window";
      return {};
    }
    QPushButton* enter = KeyboardRoadEnterTarget(window);
    const QString enterText = enter ? Plain(enter->text()) : QString();
    QPointer<QWidget> start = QApplication::focusWidget();
    QStringList findings = platform::uitest::LetterFindings(window);
    // Manual Control's "&Run" and "&Refresh" are both the instrument program's own captions:
    // Alt+R moves the focus between them, and Space presses the one it is on.
    findings.removeIf([](const QString& f) {
      return f == "Alt+R is underlined by QPushButton \"&Run\", QPushButton \"&Refresh\"" ||
             f == "Alt+R is underlined by QPushButton \"&Refresh\", QPushButton \"&Run\"";
    });
    findings << platform::uitest::TabFindings(window);
    findings << platform::uitest::TextFindings(window);
    // Back where the window put the focus, for the keys that follow.
    if (start) start->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(findings.isEmpty()) << where.toStdString() << ":\n  " << KeyboardRoadText(findings).toStdString();
    return enterText;
  }

  // Presses `key` where the focus is and waits for the window to close.
  static bool KeyCloses(QWidget* window, Qt::Key key) {
    if (!KeyboardRoadActivate(window)) return false;
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, key);
    return WaitFor([window] { return !window->isVisible(); }, 10000);
  }
};

TEST_F(KeyboardRoad, InstrumentManagerPagesAndTheWindowsTheyOpen) {
  StartSerialSimulator();
  StartProgram();
  ConnectRs232([&](CIMPropertySheet* sheet) {
    // The sheet opens with the focus on Close, its default button.
    ASSERT_TRUE(KeyboardRoadActivate(sheet));
    QPushButton* enter = KeyboardRoadEnterTarget(sheet);
    EXPECT_EQ(enter ? Plain(enter->text()) : QString(), "Close");

    const int shown = ForEachInstrumentManagerPage(
        sheet, [&](QWidget*, QWidget*, const QString& where) { CheckWindow(sheet, where); });
    EXPECT_GT(shown, 10);

    // Manual Control: Alt+R, until the focus is on Run, and Space run the instrument; Alt+S
    // stops it.
    QWidget* manual = ShowPage(sheet, "Manual Control");
    ASSERT_NE(manual, nullptr);
    QAbstractButton* run = FindButton(manual, "Run");
    QAbstractButton* stop = FindButton(manual, "Stop");
    ASSERT_TRUE(run && stop);
    ASSERT_TRUE(WaitFor([&] { return run->isEnabled(); }));
    ASSERT_TRUE(KeyboardRoadActivate(sheet));
    for (int i = 0; i < 2 && QApplication::focusWidget() != run; ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), run) << "Alt+R did not reach Run";
    QTest::keyClick(run, Qt::Key_Space);
    EXPECT_TRUE(WaitFor([&] { return stop->isEnabled(); }, 20000)) << "Alt+R and Space did not run the instrument";
    // The link keeps the run state it read for a second.
    Settle(1500);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return run->isEnabled(); }, 20000)) << "Alt+S did not stop the instrument";

    // The windows the pages' buttons open. `enter` is the button Enter presses as the window
    // opens; where `enterCloses`, Enter is pressed and closes the window, else Escape does.
    struct Opened {
      QString page, sub, button, title, enter;
      bool enterCloses;
    };
    const Opened windows[] = {
        {"Instrument Status", "", "Set Time", "Instrument Date and Time", "Set", false},
        {"Settings", "General", "Save", "Save Setup", "OK", false},
        {"Settings", "General", "Setup Manager", "Setup Manager", "Close", true},
        {"Settings", "Dosimeter", "Load Std. Criteria", "Standard Dose Criteria", "OK", false},
        {"Manual Control", "", "Lock", "Set Unlock Code", "OK", false},
        {"Manual Control", "", "Browse Files", "Q47 Files", "Close", true},
        {"Manual Control", "", "Store File", "Data Filename", "OK", false},
        {"Calibrate", "", "Sensitivity", "Sensitivity", "Upload", false},
        {"Calibrate", "", "Edit Calibrators", "Calibrators", "OK", false},
        {"Calibrate", "", "Calibration History", "Calibration History", "OK", true},
        {"System", "Preferences", "Save", "Save Preference", "OK", false},
        {"System", "Reference Spectra", "Edit", "Edit Reference Spectrum", "OK", false},
    };
    QStringList pcSetups;
    for (const Opened& w : windows) {
      const std::string where = (w.page + " > " + w.button).toStdString();
      QWidget* page = ShowPage(sheet, w.page);
      ASSERT_NE(page, nullptr) << where;
      if (!w.sub.isEmpty()) {
        ASSERT_NE(ShowSubPage(page, w.sub), nullptr) << where;
      }
      QAbstractButton* button = FindButton(page, w.button);
      ASSERT_NE(button, nullptr) << where;
      bool handled = false;
      answer.When(w.title, [&](QWidget* window) {
        handled = true;
        auto* manager = dynamic_cast<CConfigManagerDlg*>(window);
        if (manager)
          for (int i = 0; i < manager->PcList()->count(); ++i) pcSetups << manager->PcList()->item(i)->text();
        EXPECT_EQ(CheckWindow(window, w.title), w.enter) << where;
        // In the Setup Manager the user picks an instrument setup with the arrow key first: Enter
        // then closes the window and copies nothing.
        if (manager && manager->InstrumentList()->count() > 0) {
          manager->InstrumentList()->setFocus();
          QTest::keyClick(manager->InstrumentList(), Qt::Key_Down);
          EXPECT_FALSE(manager->InstrumentList()->selectedItems().isEmpty());
        }
        EXPECT_TRUE(KeyCloses(window, w.enterCloses ? Qt::Key_Return : Qt::Key_Escape))
            << where << ": " << (w.enterCloses ? "Enter" : "Escape") << " left the window open";
        if (window->isVisible()) window->close();
      });
      ASSERT_TRUE(Click(button)) << where;
      ASSERT_TRUE(WaitFor([&] { return handled; }, 20000)) << where << "; seen:\n" << answer.Seen().join('\n').toStdString();
      Settle(200);
    }
    // A window opened from another: Calibration History > Export.
    bool exportSeen = false;
    answer.When("Calibration History", [&](QWidget* history) {
      answer.When("Export Calibration History", [&](QWidget* window) {
        exportSeen = true;
        EXPECT_EQ(CheckWindow(window, "Export Calibration History"), "OK");
        EXPECT_TRUE(KeyCloses(window, Qt::Key_Escape)) << "Escape left the export window open";
        if (window->isVisible()) window->close();
      });
      ASSERT_TRUE(ClickButton(history, "Export"));
      EXPECT_TRUE(WaitFor([&] { return exportSeen; }, 20000));
      EXPECT_TRUE(KeyCloses(history, Qt::Key_Escape)) << "Escape left Calibration History open";
      if (history->isVisible()) history->close();
    });
    QWidget* calibrate = ShowPage(sheet, "Calibrate");
    ASSERT_NE(calibrate, nullptr);
    ASSERT_TRUE(Click(FindButton(calibrate, "Calibration History")));
    ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); }, 20000)) << answer.Seen().join('\n').toStdString();
    EXPECT_TRUE(exportSeen);

    // Enter in the Setup Manager copied nothing: the computer's setups are as they were.
    QStringList pcAfter;
    answer.When("Setup Manager", [&](QWidget* window) {
      if (auto* manager = dynamic_cast<CConfigManagerDlg*>(window))
        for (int i = 0; i < manager->PcList()->count(); ++i) pcAfter << manager->PcList()->item(i)->text();
      ClickButton(window, "Close");
    });
    QWidget* settings = ShowPage(sheet, "Settings");
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(Click(FindButton(settings, "Setup Manager")));
    ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); }, 20000));
    EXPECT_EQ(pcAfter, pcSetups);
  });
  Disconnect();
}

// The windows of the main frame's menus, with a record window open: Escape closes each as
// Cancel does (a connection dialog leaves no link), Enter would press the button named.
TEST_F(KeyboardRoad, MenuWindowsTakeEscapeEnterTabAndLetters) {
  StartProgram({WriteSampleArchive("site.norvdl")});
  struct Menu {
    QStringList path;
    QString title, enter;
  };
  const Menu menus[] = {
      {{"Options", "General Info"}, "General Record Information", "OK"},
      {{"File", "Export"}, "Export Data", "OK"},
      {{"View", "Meas. Log ..."}, "Measurement Log", "OK"},
      {{"Connection", "Direct", "RS232"}, "Connect to RS232 Serial Port", "OK"},
      {{"Connection", "Remote", "Modem"}, "Connect to Analog Modem", "Connect"},
      {{"Connection", "Remote", "Internet"}, "Remote Internet Site", "Connect"},
      {{"Connection", "Remote", "Wireless"}, "Remote Sites", "Connect"},
      {{"File", "Import..."}, "Look in", "Open"},
      {{"Help", "About Corvane..."}, "All rights reserved", "OK"},
  };
  for (const Menu& m : menus) {
    const std::string where = m.path.join(" > ").toStdString();
    bool handled = false;
    answer.When(m.title, [&](QWidget* window) {
      handled = true;
      EXPECT_EQ(CheckWindow(window, m.title), m.enter) << where;
      EXPECT_TRUE(KeyCloses(window, Qt::Key_Escape)) << where << ": Escape left the window open";
      if (window->isVisible()) window->close();
    });
    ASSERT_TRUE(ChooseMenu(Frame(), m.path)) << where;
    ASSERT_TRUE(WaitFor([&] { return handled; }, 20000)) << where << "; seen:\n" << answer.Seen().join('\n').toStdString();
    Settle(200);
    EXPECT_EQ(g_pCommMngr, nullptr) << where << ": Escape left a link";
  }

  // The FFT graph's tonality options: Escape leaves the graph as it was, Enter is OK and
  // switches tonality on.
  OpenFftGraph(Windows()[0]);
  auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow());
  ASSERT_NE(graph, nullptr);
  auto* tonality = qobject_cast<QAbstractButton*>(
      graph->ToolBar()->widgetForAction(graph->Commands().Action(shell::CFFTGraphView::ID_TONALITY)));
  ASSERT_NE(tonality, nullptr);
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
    answer.When("FFT Tonality", [&](QWidget* options) {
      EXPECT_EQ(CheckWindow(options, "FFT Tonality"), "OK");
      EXPECT_TRUE(KeyCloses(options, key));
      if (options->isVisible()) options->close();
    });
    ASSERT_TRUE(Click(tonality));
    ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); }));
    Settle();
    EXPECT_EQ(graph->View()->TonalityMode(), key == Qt::Key_Return);
  }
}

// General Info typed from the keyboard: the focus starts in User; Enter in the note starts a new
// line and leaves the window open, Enter in a one-line field is OK; typing that Escape cancels
// is not taken.
TEST_F(KeyboardRoad, GeneralInfoTakesEnterInTheNoteAndEscapeDropsTheTyping) {
  StartProgram({WriteSampleArchive("site.norvdl")});
  ASSERT_EQ(Windows().size(), 1u);
  QMdiSubWindow* record = Windows()[0];
  QString noteShown, userShown;
  answer.When("General Record Information", [&](QWidget* dialog) {
    ASSERT_TRUE(KeyboardRoadActivate(dialog));
    QWidget* user = Find<QWidget>(dialog, "user");
    ASSERT_EQ(QApplication::focusWidget(), user);
    QTest::keyClick(user, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(user, "Ada");
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* note = Find<QWidget>(dialog, "note");
    ASSERT_EQ(QApplication::focusWidget(), note);
    QTest::keyClick(note, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(note, "first");
    QTest::keyClick(note, Qt::Key_Return);
    QTest::keyClicks(note, "second");
    EXPECT_TRUE(dialog->isVisible()) << "Enter in the note closed the window";
    QTest::keyClick(note, Qt::Key_Tab, Qt::ShiftModifier);  // back to Job
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(WaitFor([dialog] { return !dialog->isVisible(); })) << "Enter in Job did not press OK";
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"Options", "General Info"}));
  ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); }));
  EXPECT_TRUE(ReportText(record, false).contains("Ada")) << ReportText(record, false).toStdString();

  answer.When("General Record Information", [&](QWidget* dialog) {
    ASSERT_TRUE(KeyboardRoadActivate(dialog));
    if (auto* note = Find<QPlainTextEdit>(dialog, "note")) noteShown = note->toPlainText();
    QWidget* user = QApplication::focusWidget();
    QTest::keyClick(user, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(user, "Bob");
    QTest::keyClick(user, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([dialog] { return !dialog->isVisible(); })) << "Escape left the window open";
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"Options", "General Info"}));
  ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); }));
  EXPECT_EQ(noteShown, "first\nsecond");
  const QString report = ReportText(record, false);
  EXPECT_TRUE(report.contains("Ada") && !report.contains("Bob")) << report.toStdString();
}

}  // namespace
}  // namespace acceptance
