// For window tests: the texts a window shows cut short as it is shown now. A caption, a label's
// line, the choice a list shows or a field's value that its control or a parent leaves too
// little room for reads as another word, or as none. Each finding is one line naming the text,
// its control and the room it had against the room it needs, so a failing test says what the
// user would see.
#pragma once
#include <algorithm>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

namespace platform::uitest {

// A caption as the user reads it: the underline marks gone, "&&" back to "&".
inline QString ShownCaption(QString text) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i] == '&') text.remove(i, 1);  // the character after it is kept and skipped
  return text;
}

// The room a control leaves its text: the part of the control its parents leave on show, up to
// the window. A control wider than the group it sits in shows only what the group leaves; what a
// scrolled area leaves out is the user's to scroll to, not cut.
inline int TextAuditRoom(QWidget* w, int ownRoom) {
  QRect shown(w->mapTo(w->window(), QPoint(0, 0)), w->size());
  for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
    if (qobject_cast<QAbstractScrollArea*>(p->parentWidget())) break;
    shown &= QRect(p->mapTo(w->window(), QPoint(0, 0)), p->size());
  }
  return std::min(ownRoom, ownRoom - (w->width() - shown.width()));
}

// The texts shown under `root` (itself included when it is a control) that their room cuts.
// How many texts were judged goes to `judged` when given.
inline QStringList TextFindings(QWidget* root, int* judged = nullptr) {
  QStringList findings;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  int count = 0;
  for (QWidget* w : widgets) {
    if (!w->isVisible()) continue;
    QString text;
    int need = 0, room = 0;
    if (auto* p = qobject_cast<QPushButton*>(w); p && !p->text().isEmpty()) {
      // The caption is drawn inside the style's contents rectangle of the button, beside its icon.
      text = ShownCaption(p->text());
      QStyleOptionButton o;
      o.initFrom(p);
      o.text = p->text();
      o.icon = p->icon();
      o.iconSize = p->iconSize();
      need = p->fontMetrics().horizontalAdvance(text) + (p->icon().isNull() ? 0 : p->iconSize().width() + 4);
      room = p->style()->subElementRect(QStyle::SE_PushButtonContents, &o, p).width();
    } else if (auto* b = qobject_cast<QAbstractButton*>(w);
               b && (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) && !b->text().isEmpty()) {
      text = ShownCaption(b->text());
      need = b->sizeHint().width();
      room = b->width();
    } else if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && !l->text().isEmpty() && l->pixmap().isNull()) {
      text = ShownCaption(l->text());
      need = l->minimumSizeHint().width();
      room = l->width();
    } else if (auto* c = qobject_cast<QComboBox*>(w); c && !c->currentText().isEmpty()) {
      text = c->currentText();
      QStyleOptionComboBox o;
      o.initFrom(c);
      o.editable = c->isEditable();
      need = c->fontMetrics().horizontalAdvance(text);
      room = c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c).width();
    } else if (auto* e = qobject_cast<QLineEdit*>(w); e && !qobject_cast<QComboBox*>(e->parentWidget()) && !e->text().isEmpty() &&
                                                       e->echoMode() == QLineEdit::Normal) {
      text = e->text();
      const QMargins m = e->textMargins();
      need = e->fontMetrics().horizontalAdvance(text);
      room = e->contentsRect().width() - m.left() - m.right() - 4;  // the field's own margin of 2 on each side
    } else {
      continue;
    }
    ++count;
    room = TextAuditRoom(w, room);
    if (room < need)
      findings << QString("\"%1\" (%2) has %3 of the %4 it needs").arg(text, w->metaObject()->className()).arg(room).arg(need);
  }
  if (judged) *judged = count;
  return findings;
}

}  // namespace platform::uitest
