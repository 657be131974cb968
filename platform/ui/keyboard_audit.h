// For window tests: what a user who works with the keyboard only meets in one window as it is
// shown now. Underlined letters that two controls share (Qt then only warns "Ambiguous shortcut"
// or cycles the focus, and the letter does not do what it says), labels whose letter leads
// nowhere, and the enabled controls that Tab never reaches from where the focus starts (or a
// control that keeps Tab to itself). Each finding is one line naming the controls by their text,
// so a failing test says what the user would see.
#pragma once
#include <map>
#include <set>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QRadioButton>
#include <QStringList>
#include <QTabBar>
#include <QTest>

namespace platform::uitest {

// The letter a text underlines (upper case), or none.
inline QChar UnderlinedLetter(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1].toUpper();
  }
  return {};
}

inline QString KeyAuditName(const QWidget* w) {
  QString text;
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  else if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
  else if (auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title();
  if (text.isEmpty()) text = w->objectName();
  return QString("%1 \"%2\"").arg(w->metaObject()->className(), text);
}

// Underlined letters shown twice in `window` (among the controls visible there), and labels that
// underline a letter but have no field to move the focus to.
inline QStringList LetterFindings(QWidget* window) {
  std::map<QChar, QStringList> owners;
  QStringList findings;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      if (QChar c = UnderlinedLetter(b->text()); !c.isNull()) owners[c] << KeyAuditName(w);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->textFormat() == Qt::RichText) continue;
      const QChar c = UnderlinedLetter(l->text());
      if (c.isNull()) continue;
      owners[c] << KeyAuditName(w);
      if (!l->buddy()) findings << KeyAuditName(w) + " underlines a letter but leads to no field";
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      if (QChar c = UnderlinedLetter(g->title()); !c.isNull()) owners[c] << KeyAuditName(w);
    } else if (auto* t = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < t->count(); ++i)
        if (QChar c = UnderlinedLetter(t->tabText(i)); !c.isNull() && t->isTabVisible(i))
          owners[c] << QString("tab \"%1\"").arg(t->tabText(i));
    }
  }
  for (const auto& [letter, names] : owners)
    if (names.size() > 1) findings << QString("Alt+%1 is underlined by %2").arg(letter).arg(names.join(", "));
  return findings;
}

// The control that stands for `w` in the Tab order: a spin box or editable list for its line
// edit, a widget for its focus proxy.
inline QWidget* KeyAuditOwner(QWidget* w) {
  for (QWidget* p = w; p; p = p->parentWidget()) {
    if (qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p)) return p;
    if (p->isWindow()) break;
  }
  return w;
}

// Presses Tab from where the focus is (the window must be active), enough times to go round the
// window more than once, and names the enabled, visible controls it never reached, and any
// control that keeps Tab to itself.
inline QStringList TabFindings(QWidget* window) {
  std::vector<QWidget*> wanted;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
    if (KeyAuditOwner(w) != w) continue;
    // An unchecked radio button of an exclusive group: arrows move within the group.
    if (auto* r = qobject_cast<QRadioButton*>(w); r && r->autoExclusive() && !r->isChecked()) continue;
    wanted.push_back(w);
  }
  QStringList findings;
  std::set<QWidget*> reached;
  QWidget* focus = QApplication::focusWidget();
  if (!focus || focus->window() != window) return {"the focus is not in the window"};
  const size_t steps = 10 * wanted.size() + 4;
  int kept = 0;
  for (size_t i = 0; i < steps; ++i) {
    reached.insert(KeyAuditOwner(focus));
    QTest::keyClick(focus, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    if (!next || next->window() != window) {
      findings << "Tab left the window";
      break;
    }
    // A time field takes Tab from one of its parts to the next (up to a handful), then lets go.
    if (KeyAuditOwner(next) == KeyAuditOwner(focus)) {
      if (++kept > 8) {
        findings << KeyAuditName(KeyAuditOwner(next)) + " keeps Tab to itself";
        break;
      }
    } else {
      kept = 0;
    }
    focus = next;
  }
  for (QWidget* w : wanted)
    if (!reached.count(w)) findings << KeyAuditName(w) + " is not reached with Tab";
  return findings;
}

}  // namespace platform::uitest
