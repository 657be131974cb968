// The main window's keys as a user presses them: the accelerators of the File menu with and
// without a record window, and every menu's underlined letter (Alt+letter on the menu bar, the
// letter inside an open menu). Each command's handler is swapped for a counter, so a key is seen
// to reach its command exactly once and nothing else; a shortcut that Qt finds twice in the window
// (it then only prints a warning and does nothing) fails the test.
#include <gtest/gtest.h>

#include <map>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "fixtures.h"
#include "platform/ui/command_registry.h"
#include "shell/application/corvane_app.h"
#include "shell/document/child_frame.h"
#include "shell/document/corvane_doc.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"
#include "shell/tests/headless_app.h"

namespace {

QStringList g_frameKeysWarnings;
QtMessageHandler g_frameKeysPrevious = nullptr;

void FrameKeysMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains("Ambiguous shortcut")) g_frameKeysWarnings << message;
  if (g_frameKeysPrevious) g_frameKeysPrevious(type, context, message);
}

class FrameKeys : public ShownFrameTest {
 protected:
  void SetUp() override {
    ShownFrameTest::SetUp();
    g_frameKeysWarnings.clear();
    g_frameKeysPrevious = qInstallMessageHandler(FrameKeysMessages);
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  }
  void TearDown() override {
    qInstallMessageHandler(g_frameKeysPrevious);
    EXPECT_TRUE(g_frameKeysWarnings.isEmpty()) << g_frameKeysWarnings.join('\n').toStdString();
    ShownFrameTest::TearDown();
  }

  // Every command counts its runs instead of acting; `forceEnabled` also lifts the enabling
  // rules (for the menu letters, which must reach a command whatever the program's state).
  void CountCommands(const std::vector<int>& ids, bool forceEnabled) {
    for (int id : ids) {
      frame->Commands().SetHandler(id, [this, id] { ++runs[id]; });
      if (forceEnabled) frame->Commands().SetUpdater(id, [](platform::CmdUI& ui) { ui.enabled = true; });
    }
    frame->Commands().UpdateAll();
  }
  // The ids of the registry commands reachable from the menu bar, at any depth.
  std::vector<int> MenuCommands(QMenu* menu = nullptr) {
    std::vector<int> ids;
    const QList<QAction*> actions = menu ? menu->actions() : frame->menuBar()->actions();
    for (QAction* a : actions) {
      if (a->menu()) {
        const std::vector<int> inner = MenuCommands(a->menu());
        ids.insert(ids.end(), inner.begin(), inner.end());
      } else if (a->data().isValid() && frame->Commands().Action(a->data().toInt()) == a) {
        ids.push_back(a->data().toInt());
      }
    }
    return ids;
  }
  void OpenRecord() {
    const auto path = dir / "keys.hvbin";
    fixtures::WriteFile(path, fixtures::Container({fixtures::SoundLevelDataFile({})}));
    ASSERT_NE(OpenRecordDocument(app, QString::fromStdString(path.string())), nullptr);
    auto* child = dynamic_cast<shell::CChildFrame*>(frame->WorkArea()->subWindowList().value(0));
    ASSERT_NE(child, nullptr);
    frame->WorkArea()->setActiveSubWindow(child);
    // The load's wait window took the activation with it (offscreen, no window manager hands it
    // back): the user is back in the main window.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    child->View()->setFocus();
  }
  QWidget* KeyTarget() const { return QApplication::focusWidget() ? QApplication::focusWidget() : frame; }
  static void CloseMenus() {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  fixtures::TempDir dir;
  std::map<int, int> runs;
};

TEST_F(FrameKeys, FileAcceleratorsRunTheirCommandOnceWhereItIsEnabled) {
  using A = CCorvaneApp;
  using V = shell::CCorvaneView;
  struct Case {
    QKeyCombination key;
    int id;
    int withoutRecord, withRecord;  // runs expected
  };
  const Case cases[] = {
      {Qt::CTRL | Qt::Key_O, A::ID_FILE_OPEN, 1, 1},      // Open is always offered
      {Qt::CTRL | Qt::Key_S, CMainFrame::ID_FILE_SAVE, 0, 1},  // Save needs a record document
      {Qt::CTRL | Qt::Key_P, V::ID_FILE_PRINT, 0, 1},     // Print needs a view that prints
  };
  std::vector<int> ids;
  for (const Case& c : cases) ids.push_back(c.id);
  CountCommands(ids, false);

  for (bool record : {false, true}) {
    if (record) {
      OpenRecord();
      frame->Commands().UpdateAll();
    }
    for (const Case& c : cases) {
      runs.clear();
      QTest::keyClick(KeyTarget(), c.key.key(), c.key.keyboardModifiers());
      EXPECT_EQ(runs[c.id], record ? c.withRecord : c.withoutRecord)
          << QKeySequence(c.key).toString().toStdString() << (record ? " with" : " without") << " a record window";
      EXPECT_EQ(runs.size(), 1u) << "another command ran";
    }
  }
}

// Every letter the menus underline, in the state with a record window (all menus shown): Alt
// and the letter open the menu; inside it the letter opens the submenu or runs the command.
TEST_F(FrameKeys, EveryUnderlinedMenuLetterReachesItsEntry) {
  OpenRecord();
  CountCommands(MenuCommands(), true);
  for (QAction* top : frame->menuBar()->actions()) {
    if (!top->isVisible() || !top->menu()) continue;
    const QKeySequence alt = QKeySequence::mnemonic(top->text());
    ASSERT_FALSE(alt.isEmpty()) << top->text().toStdString();
    QTest::keyClick(KeyTarget(), alt[0].key(), alt[0].keyboardModifiers());
    EXPECT_EQ(QApplication::activePopupWidget(), top->menu()) << "Alt+letter of " << top->text().toStdString();
    CloseMenus();

    // The menu and its submenus, each opened by itself.
    std::vector<QMenu*> menus{top->menu()};
    for (size_t m = 0; m < menus.size(); ++m) {
      QMenu* menu = menus[m];
      for (QAction* entry : menu->actions()) {
        if (entry->isSeparator() || !entry->isVisible()) continue;
        if (entry->menu()) menus.push_back(entry->menu());
        const QKeySequence letter = QKeySequence::mnemonic(entry->text());
        if (letter.isEmpty() || !entry->isEnabled()) continue;
        const bool command = entry->data().isValid() && frame->Commands().Action(entry->data().toInt()) == entry;
        if (!entry->menu() && !command) continue;  // the recent files: not commands of the registry
        runs.clear();
        menu->popup(frame->mapToGlobal(QPoint(40, 40)));
        QApplication::processEvents();
        QTest::keyClick(menu, letter[0].key());
        const std::string what = (menu->title() + " > " + entry->text()).toStdString();
        if (entry->menu())
          EXPECT_EQ(menu->activeAction(), entry) << what;
        else
          EXPECT_EQ(runs[entry->data().toInt()], 1) << what;
        CloseMenus();
      }
    }
  }
}

}  // namespace
