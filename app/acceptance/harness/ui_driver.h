// Drives the program's real windows from a test, as a user would: widgets found by object name
// or visible text, menus opened and their commands chosen, buttons clicked with QTest, and the
// modal windows that open along the way (message boxes, the program's dialogs, the Instrument
// Manager) answered by rules set up before the command that opens them.
//
// A modal window runs its own event loop, so the code that answers it runs inside that loop:
// `DialogAnswerer` polls for new modal windows on fresh single-shot timers and hands each to the
// first rule that matches it; a rule's handler may itself open further windows, which are
// answered the same way. A window no rule takes is noted as unexpected and closed after a grace
// time, so a test fails with its text instead of hanging.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QAction;
class QMainWindow;
class QMenu;

namespace acceptance {

// Runs the event loop until `done` holds or `ms` have passed; the final value of `done`.
bool WaitFor(const std::function<bool()>& done, int ms = 15000);
// Lets queued work run for `ms`.
void Settle(int ms = 50);

// A visible text without its mnemonic ampersands and the "\t" shortcut part.
QString Plain(const QString& text);

// Every widget of type T below `root` (or among all top-level windows when root is null) whose
// object name or visible text (button, label, window title; mnemonics ignored) equals `key`.
std::vector<QWidget*> FindAllWidgets(QWidget* root, const QString& key);
template <typename T = QWidget>
std::vector<T*> FindAll(QWidget* root, const QString& key) {
  std::vector<T*> out;
  for (QWidget* w : FindAllWidgets(root, key))
    if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
  return out;
}
template <typename T = QWidget>
T* Find(QWidget* root, const QString& key) {
  auto all = FindAll<T>(root, key);
  return all.empty() ? nullptr : all.front();
}
// The button with this text (or object name) below `root`.
QAbstractButton* FindButton(QWidget* root, const QString& text);
// The field a label names (a form row's label, or any label's buddy), e.g. "Port".
QWidget* FieldLabelled(QWidget* root, const QString& label);
// Types into a line edit (or an editable combo box) as a user does: select all, then the keys.
bool TypeInto(QWidget* field, const QString& text);
// Chooses the item with this text in a combo box as a user picks it from the opened list (the
// list reports the choice, also of the item already shown).
bool ChooseItem(QWidget* combo, const QString& text);
// Every text a window shows in its labels, message box and read-only views, one per line.
QString VisibleText(QWidget* window);
// A message box's text alone; any other window's visible text.
QString MessageText(QWidget* window);

// A menu command by its path of visible texts, e.g. {"Connection", "Direct", "RS232"}. Each
// menu on the way is shown to the command states as a user's opening would (aboutToShow).
QAction* MenuAction(QMainWindow* window, const QStringList& path);
// Chooses the command: fails the test (and returns false) when it is missing or disabled.
bool ChooseMenu(QMainWindow* window, const QStringList& path);
// Clicks the button as a user does, through its window (fails the test when it is missing,
// hidden or disabled, or when its window takes no click: a modal window over it).
bool Click(QAbstractButton* button);
bool ClickButton(QWidget* root, const QString& text);

// Answers modal windows as they open. One answerer per test (the fixture owns it).
class DialogAnswerer {
 public:
  using Handler = std::function<void(QWidget* window)>;
  DialogAnswerer();
  ~DialogAnswerer();

  // The next `times` windows (0: every one) whose title or shown text contains `match` go to
  // `handler`. Rules are tried in the order they were given; a used-up rule drops out.
  void When(const QString& match, Handler handler, int times = 1);
  // A message box whose text contains `match`: its button `button` ("OK", "Yes", "No", ...).
  void Answer(const QString& match, const QString& button, int times = 1);
  // Rules that stand for the whole test (windows that may or may not come).
  void Always(const QString& match, const QString& button) { Answer(match, button, 0); }

  // "title | text" of every window seen so far, in order, and of those no rule took.
  const QStringList& Seen() const { return m_seen; }
  const QStringList& Unexpected() const { return m_unexpected; }
  // Rules given for a number of windows that have not all come yet.
  QStringList Pending() const;
  void Stop();

 private:
  struct Rule {
    QString match;
    Handler handler;
    int remaining;  // 0: unlimited
  };
  void Poll();
  void Arm();
  // Forgets a window that has been hidden: shown again, it is a new window to answer.
  void Forget(QObject* window);
  // Notes a window as answered (by a rule, or closed as unexpected).
  void Remember(QWidget* window);
  std::vector<Rule> m_rules;
  std::vector<QPointer<QWidget>> m_handled;
  std::vector<std::pair<QPointer<QWidget>, qint64>> m_waiting;  // unmatched windows and when first seen
  // Watches the handled and waiting windows for their hiding (see Forget).
  std::unique_ptr<QObject> m_hideWatch;
  QStringList m_seen, m_unexpected;
  std::shared_ptr<bool> m_alive;
  bool m_stopped = false;
};

}  // namespace acceptance
