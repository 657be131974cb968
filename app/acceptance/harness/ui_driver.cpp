#include "harness/ui_driver.h"

#include "controls/wait_dlg.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/ui_click.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

namespace acceptance {

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qSleep(5);
  }
  return true;
}

void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString Plain(const QString& text) {
  QString s = text.section('\t', 0, 0);
  s.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  return s.trimmed();
}

namespace {

QString ShownText(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return Plain(b->text());
  if (auto* l = qobject_cast<QLabel*>(w)) return Plain(l->text());
  if (auto* g = qobject_cast<QGroupBox*>(w)) return Plain(g->title());
  if (w->isWindow()) return w->windowTitle();
  return QString();
}

void Collect(QWidget* w, const QString& key, std::vector<QWidget*>& out) {
  if (w->objectName() == key || ShownText(w) == key) out.push_back(w);
  for (QObject* c : w->children())
    if (auto* cw = qobject_cast<QWidget*>(c)) Collect(cw, key, out);
}

QString Describe(QWidget* w) { return w->windowTitle() + " | " + VisibleText(w).replace('\n', ' '); }

}  // namespace

std::vector<QWidget*> FindAllWidgets(QWidget* root, const QString& key) {
  std::vector<QWidget*> out;
  if (root) Collect(root, key, out);
  else
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible()) Collect(top, key, out);
  return out;
}

QWidget* Find(QWidget* root, const QString& key) { return Find<QWidget>(root, key); }

QAbstractButton* FindButton(QWidget* root, const QString& text) {
  for (QAbstractButton* b : FindAll<QAbstractButton>(root, text))
    if (b->isVisible()) return b;
  return Find<QAbstractButton>(root, text);
}

QWidget* FieldLabelled(QWidget* root, const QString& label) {
  for (QLabel* l : FindAll<QLabel>(root, label))
    if (l->buddy()) return l->buddy();
  return nullptr;
}

bool TypeInto(QWidget* field, const QString& text) {
  QLineEdit* edit = qobject_cast<QLineEdit*>(field);
  if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->isEditable()) edit = combo->lineEdit();
  if (!edit || !edit->isEnabled()) {
    ADD_FAILURE() << "no editable field to type \"" << text.toStdString() << "\" into";
    return false;
  }
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
  return edit->text() == text;
}

bool ChooseItem(QWidget* field, const QString& text) {
  auto* combo = qobject_cast<QComboBox*>(field);
  const int i = combo ? combo->findText(text, Qt::MatchStartsWith) : -1;
  if (i < 0) {
    ADD_FAILURE() << "no item \"" << text.toStdString() << "\" to choose";
    return false;
  }
  // As a user picks it: the list opened, the item marked and Enter, so the list reports the
  // choice (also of the item already shown) the way a mouse pick does.
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  view->setCurrentIndex(combo->model()->index(i, combo->modelColumn(), combo->rootModelIndex()));
  QTest::keyClick(view, Qt::Key_Return);
  if (combo->view()->isVisible()) combo->hidePopup();
  if (combo->currentIndex() != i) {
    ADD_FAILURE() << "\"" << text.toStdString() << "\" was not taken";
    return false;
  }
  return true;
}

QString MessageText(QWidget* window) {
  auto* box = qobject_cast<QMessageBox*>(window);
  return box ? box->text() : VisibleText(window);
}

QString VisibleText(QWidget* window) {
  QStringList lines;
  if (auto* box = qobject_cast<QMessageBox*>(window)) lines << box->text() << box->informativeText();
  for (QLabel* l : window->findChildren<QLabel*>())
    if (l->isVisible() && !l->text().isEmpty()) lines << l->text();
  lines.removeDuplicates();
  lines.removeAll(QString());
  return lines.join('\n');
}

QAction* MenuAction(QMainWindow* window, const QStringList& path) {
  if (!window || path.isEmpty()) return nullptr;
  QList<QAction*> actions = window->menuBar()->actions();
  for (int i = 0; i < path.size(); ++i) {
    QAction* found = nullptr;
    for (QAction* a : actions)
      if (Plain(a->text()) == path[i]) found = a;
    if (!found) return nullptr;
    if (i + 1 == path.size()) return found;
    QMenu* menu = found->menu();
    if (!menu) return nullptr;
    emit menu->aboutToShow();  // the command states, as opening the menu refreshes them
    actions = menu->actions();
  }
  return nullptr;
}

bool ChooseMenu(QMainWindow* window, const QStringList& path) {
  QAction* a = MenuAction(window, path);
  if (!a) {
    ADD_FAILURE() << "no menu command " << path.join(" > ").toStdString();
    return false;
  }
  if (!a->isEnabled()) {
    ADD_FAILURE() << "menu command " << path.join(" > ").toStdString() << " is disabled";
    return false;
  }
  a->trigger();
  return true;
}

bool Click(QAbstractButton* button) {
  if (!button) {
    ADD_FAILURE() << "no such button";
    return false;
  }
  if (!button->isVisible() || !button->isEnabled()) {
    ADD_FAILURE() << "button " << Plain(button->text()).toStdString() << " is hidden or disabled";
    return false;
  }
  // A button that a small window shows only by scrolling is scrolled to first, as a user does.
  for (QWidget* w = button->parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(button);
  // Through the button's window, as a user's click comes: a window that a modal window blocks
  // never sees it.
  if (!platform::uitest::ClickThroughWindow(button)) {
    QWidget* modal = QApplication::activeModalWidget();
    ADD_FAILURE() << "button " << Plain(button->text()).toStdString() << " in "
                  << Plain(button->window()->windowTitle()).toStdString() << " takes no click"
                  << (modal && modal != button->window() ? " (under " + Describe(modal).toStdString() + ")" : "");
    return false;
  }
  return true;
}

bool ClickButton(QWidget* root, const QString& text) {
  QAbstractButton* b = FindButton(root, text);
  if (!b) {
    ADD_FAILURE() << "no button \"" << text.toStdString() << "\" in " << (root ? Describe(root).toStdString() : "any window");
    return false;
  }
  return Click(b);
}

// ---- DialogAnswerer ----

namespace {
constexpr int kPollMs = 25;
constexpr qint64 kGraceMs = 8000;  // an unmatched modal window is closed after this

// Milliseconds on a clock that only runs forward, so a grace is never cut short by a change of
// the system's time.
qint64 AnswererNowMs() {
  static const QElapsedTimer started = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return started.elapsed();
}

// Tells the answerer when a window it knows is hidden. A window the program hides and shows
// again (the Instrument Manager's sheet opens as the same object each time) may come back
// between two polls: only its hiding tells the new opening from the one answered before.
class AnswererHideWatch : public QObject {
 public:
  explicit AnswererHideWatch(std::function<void(QObject*)> hidden) : m_hidden(std::move(hidden)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A spontaneous hide is the window system's (minimised): the window is still open.
    if (event->type() == QEvent::Hide && !event->spontaneous()) m_hidden(watched);
    return false;
  }

 private:
  std::function<void(QObject*)> m_hidden;
};
}  // namespace

DialogAnswerer::DialogAnswerer()
    : m_hideWatch(std::make_unique<AnswererHideWatch>([this](QObject* window) { Forget(window); })),
      m_alive(std::make_shared<bool>(true)) {
  Arm();
}

void DialogAnswerer::Forget(QObject* window) {
  std::erase_if(m_handled, [window](const QPointer<QWidget>& h) { return !h || h == window; });
  std::erase_if(m_waiting, [window](const auto& w) { return !w.first || w.first == window; });
  window->removeEventFilter(m_hideWatch.get());
}

DialogAnswerer::~DialogAnswerer() { Stop(); }

void DialogAnswerer::Stop() {
  m_stopped = true;
  *m_alive = false;
}

void DialogAnswerer::When(const QString& match, Handler handler, int times) {
  m_rules.push_back({match, std::move(handler), times});
}

void DialogAnswerer::Answer(const QString& match, const QString& button, int times) {
  When(match, [button](QWidget* w) { ClickButton(w, button); }, times);
}

QStringList DialogAnswerer::Pending() const {
  QStringList out;
  for (const Rule& r : m_rules)
    if (r.remaining > 0) out << r.match;
  return out;
}

void DialogAnswerer::Arm() {
  // A fresh single-shot timer each time: a handler that runs a nested event loop (its window
  // opens another) is answered too, as the next poll is already armed.
  std::weak_ptr<bool> alive = m_alive;
  QTimer::singleShot(kPollMs, QCoreApplication::instance(), [this, alive] {
    if (auto a = alive.lock(); a && *a) Poll();
  });
}

void DialogAnswerer::Poll() {
  if (m_stopped) return;
  Arm();
  // A window handled and closed may be shown again (the Instrument Manager's sheet is one object
  // for every opening): shown again, it is a new window to answer, and one left unanswered
  // gets its grace anew. The hide watch forgets such a window even when it came back before
  // this poll.
  std::erase_if(m_handled, [](const QPointer<QWidget>& h) { return !h || !h->isVisible(); });
  std::erase_if(m_waiting, [](const auto& w) { return !w.first || !w.first->isVisible(); });
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  for (const auto& h : m_handled)
    if (h == modal) return;
  // A window disabled is busy: a page talking to the instrument pumps events from inside its
  // request, and a handler run from there would hold the request up. Its turn comes when it is
  // enabled again.
  if (!modal->isEnabled()) return;
  // So is a sheet whose page is still being shown (the Instrument Manager's first page reads the
  // instrument and may ask about its clock first): a handler run from inside that would find the
  // page not yet filled, and would hold its reads up until it returns.
  if (auto* sheet = dynamic_cast<platform::PropertySheet*>(modal);
      sheet && (sheet->PageChanging() || (sheet->GetActiveIndex() < 0 && sheet->GetPageCount() > 0)))
    return;
  // So is one under a wait window: the program is at work, and the wait window (modal to its
  // owner) is never closed behind the user's back, only answered by a rule that names it. A
  // progress window (a long print's pages, shown once the job has run half a second, which a
  // slow build reaches where a quick one does not) is the same.
  const bool busy = dynamic_cast<CWaitWindowBase*>(modal) != nullptr || qobject_cast<QProgressDialog*>(modal) != nullptr;
  const QString title = modal->windowTitle();
  const QString text = VisibleText(modal);
  for (size_t i = 0; i < m_rules.size(); ++i) {
    Rule& r = m_rules[i];
    if (!title.contains(r.match) && !text.contains(r.match)) continue;
    m_seen << Describe(modal);
    Remember(modal);
    Handler handler = r.handler;
    if (r.remaining > 0 && --r.remaining == 0) m_rules.erase(m_rules.begin() + static_cast<long>(i));
    handler(modal);
    return;
  }
  const qint64 now = AnswererNowMs();
  if (busy) return;
  const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(), [modal](const auto& w) { return w.first == modal; });
  if (waiting == m_waiting.end()) {
    m_waiting.emplace_back(modal, now);
    modal->installEventFilter(m_hideWatch.get());
    return;
  }
  if (now - waiting->second < kGraceMs) return;
  m_unexpected << Describe(modal);
  m_seen << Describe(modal);
  Remember(modal);
  if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->escapeButton()) box->escapeButton()->click();
  else if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
  else modal->close();
}

void DialogAnswerer::Remember(QWidget* window) {
  std::erase_if(m_waiting, [window](const auto& w) { return !w.first || w.first == window; });
  m_handled.emplace_back(window);
  window->installEventFilter(m_hideWatch.get());
}

}  // namespace acceptance
