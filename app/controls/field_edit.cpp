/*
 * Runs edits made of numeric fields, keeping each number in a field object and showing it as a
 * fixed-width slice of one line of text. A key, click or input-method event changes a field's
 * value or the current field index; the text is then rebuilt from the values and the current slice
 * selected again. The slice positions are worked out once, when the layout is set, so later texts
 * must keep their widths. The duration controls add the ranges, the automatic move to the next
 * field after enough digits, and the conversion to and from seconds.
 */
#include "controls/field_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

// ---- CGCIntegerField ----

BOOL CGCIntegerField::OnChar(UINT ch) {
  if (ch < '0' || ch > '9') return FALSE;
  const QChar digit(static_cast<char16_t>(ch));
  m_strTyped += digit;
  bool ok = false;
  int value = m_strTyped.toInt(&ok);
  // With a maximum of 59, typing 5, 7, 3 gives 5, then 57, then 573, which is too large, so the
  // text restarts as "3". A number too long for an int makes toInt fail and restarts the same way.
  if (!ok || value > m_nMax) {
    m_strTyped = digit;
    value = static_cast<int>(ch - '0');
  }
  m_nValue = m_bNegative ? -value : value;
  return TRUE;
}

void CGCIntegerField::Reset() {
  // A range without 0 keeps its value; only the typed text goes.
  if (m_nMin < 1 && m_nMax >= 0) {
    m_nValue = 0;
    m_bNegative = 0;
  }
  m_strTyped.clear();
}

void CGCIntegerField::Increment() {
  m_nValue += m_nStep;
  if (m_nValue > m_nMax) m_nValue = m_nMin;
  // Without this the next digit would join the number typed before the step: 12, stepped to 13,
  // then 4 would read as 124.
  m_strTyped.clear();
}

void CGCIntegerField::Decrement() {
  m_nValue -= m_nStep;
  if (m_nValue < m_nMin) m_nValue = m_nMax;
  m_strTyped.clear();
}

bool CGCIntegerField::SetValue(int value) {
  // Cleared before the range check, so even a refused value ends the number being typed.
  m_strTyped.clear();
  if (value < m_nMin || value > m_nMax) return false;
  m_nValue = value;
  if (value == 0) m_bNegative = 0;
  return true;
}

// ---- CGCColorEdit ----

CGCColorEdit::CGCColorEdit(QWidget* parent) : QLineEdit(parent) { ApplyColors(); }

void CGCColorEdit::SetBackgroundColor(QColor c) {
  m_crBackground = c;
  ApplyColors();
}

void CGCColorEdit::SetTextColor(QColor c) {
  m_crText = c;
  ApplyColors();
}

void CGCColorEdit::SetNoBorder(int noBorder) { setFrame(noBorder == 0); }

void CGCColorEdit::ApplyColors() {
  QPalette pal = palette();
  pal.setColor(QPalette::Base, m_crBackground);
  pal.setColor(QPalette::Text, m_crText);
  setPalette(pal);
}

// ---- CGCMultiFieldEdit ----

CGCMultiFieldEdit::CGCMultiFieldEdit(QWidget* parent) : CGCColorEdit(parent) {
  // Read-only keeps the caret hidden and the text out of the line edit's own editing; the
  // control's key handling below does all the changing.
  setReadOnly(true);
  setContextMenuPolicy(Qt::NoContextMenu);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // The base constructor's ApplyColors call cannot reach this class's override yet, so the
  // selection colours are first set here.
  ShowSelection(false);
}

void CGCMultiFieldEdit::ApplyColors() {
  // The base colours must come first, because a hidden selection is painted with the Base and Text
  // colours they set.
  CGCColorEdit::ApplyColors();
  ShowSelection(hasFocus());
}

void CGCMultiFieldEdit::ShowSelection(bool show) {
  QPalette pal = palette();
  // The widget's own palette may already hold the hiding colours, so the real highlight colours
  // are taken from the application.
  const QPalette defaults = QApplication::palette(this);
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::Highlight, show ? defaults.color(group, QPalette::Highlight) : pal.color(group, QPalette::Base));
    pal.setColor(group, QPalette::HighlightedText,
                 show ? defaults.color(group, QPalette::HighlightedText) : pal.color(group, QPalette::Text));
  }
  setPalette(pal);
}

BOOL CGCMultiFieldEdit::SetFieldLayout(const QStringList& fieldTexts, const QStringList& separators,
                                       const QString& prefix, const QString& suffix) {
  const auto n = fieldTexts.size();
  // The checks come before any assignment, so a refused layout leaves the previous one whole.
  if (n < 2 || separators.isEmpty() || (separators.size() != 1 && separators.size() != n - 1)) return FALSE;
  for (const QString& t : fieldTexts)
    if (t.isEmpty()) return FALSE;
  m_fieldTexts = fieldTexts;
  m_separators = separators;
  m_strPrefix = prefix;
  m_strSuffix = suffix;
  m_nFieldCount = static_cast<int>(n);
  m_nCurrentField = 0;
  m_fieldWidths.clear();
  m_fieldPositions.clear();
  // Two "00" fields with ":" and no prefix get the ranges [0, 2) and [3, 5); a prefix shifts both
  // by its length.
  int start = static_cast<int>(prefix.size());
  for (int i = 0; i < m_nFieldCount; ++i) {
    const int width = static_cast<int>(fieldTexts[i].size());
    m_fieldWidths.push_back(width);
    m_fieldPositions.emplace_back(start, start + width);
    if (i + 1 < m_nFieldCount) start += width + static_cast<int>(m_separators[m_separators.size() == 1 ? 0 : i].size());
  }
  RedrawFields();
  m_bLayoutSet = 1;
  return TRUE;
}

BOOL CGCMultiFieldEdit::SetFieldTexts(const QStringList& fieldTexts) {
  if (fieldTexts.size() < m_nFieldCount) return FALSE;
  // Longer texts are cut but shorter ones are not padded, and the positions are not recomputed. A
  // short text would shift the fields after it away from their ranges.
  for (int i = 0; i < m_nFieldCount; ++i) m_fieldTexts[i] = fieldTexts[i].left(m_fieldWidths[i]);
  RedrawFields();
  return TRUE;
}

void CGCMultiFieldEdit::RedrawFields() {
  QString text = m_strPrefix;
  for (int i = 0; i < m_nFieldCount; ++i) {
    text += m_fieldTexts[i];
    if (i + 1 < m_nFieldCount) text += m_separators[m_separators.size() == 1 ? 0 : i];
  }
  text += m_strSuffix;
  setText(text);
  // setText drops the selection, so it has to be made again after each redraw.
  SelectField(m_nCurrentField);
}

BOOL CGCMultiFieldEdit::SelectField(int index) {
  if (index < 0 || index >= m_nFieldCount) return FALSE;
  m_nCurrentField = index;
  const auto [start, end] = m_fieldPositions[index];
  setSelection(start, end - start);
  return TRUE;
}

std::pair<int, int> CGCMultiFieldEdit::GetFieldPosition(int index) const {
  if (index < 0 || index >= m_nFieldCount) return {-1, -1};
  return m_fieldPositions[index];
}

void CGCMultiFieldEdit::NavigateKey(int key) {
  if (m_nFieldCount > 0) {
    // With three fields, Left from 0 goes to 2 and Right from 2 goes to 0. Before a layout is set
    // the index stays -1 and SelectField refuses it.
    if (key == Qt::Key_Left) m_nCurrentField = m_nCurrentField > 0 ? m_nCurrentField - 1 : m_nFieldCount - 1;
    if (key == Qt::Key_Right || key == Qt::Key_Space) m_nCurrentField = (m_nCurrentField + 1) % m_nFieldCount;
  }
  SelectField(m_nCurrentField);
}

void CGCMultiFieldEdit::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  NavigateKey(key);
  if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Space) e->ignore();
}

void CGCMultiFieldEdit::mousePressEvent(QMouseEvent* e) {
  // The base handler places the caret and drops the selection, so the field is selected after it.
  QLineEdit::mousePressEvent(e);
  if (m_nFieldCount == 0) return;
  const int index = cursorPositionAt(e->position().toPoint());
  int field = m_nCurrentField;
  // The index is a caret position between characters, so a click in the prefix or at the end of
  // the first field counts as field 0, and one in the suffix as the last field.
  if (index <= m_fieldPositions.front().second) {
    field = 0;
  } else if (index >= m_fieldPositions.back().second) {
    field = m_nFieldCount - 1;
  } else {
    // From the last field down, so that the later of two touching fields wins.
    for (int i = m_nFieldCount - 1; i >= 0; --i) {
      // Both ends count as inside. With fields at [0, 2) and [5, 7), positions 3 and 4 lie within
      // the separator, match nothing and keep the current field.
      if (m_fieldPositions[i].first <= index && index <= m_fieldPositions[i].second) {
        field = i;
        break;
      }
    }
  }
  SelectField(field);
}

// The line edit's own selecting by dragging or double-clicking never acts.
void CGCMultiFieldEdit::mouseMoveEvent(QMouseEvent* e) { e->accept(); }
void CGCMultiFieldEdit::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

void CGCMultiFieldEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  ShowSelection(true);
  SelectField(m_nCurrentField);
}

void CGCMultiFieldEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  ShowSelection(false);
  // The line edit drops its selection on leaving; the current field stays selected.
  SelectField(m_nCurrentField);
}

// A read-only line edit still takes an input method's text (it answers that it accepts one,
// for the selection handles of touch screens); it would show text that is no field's value.
void CGCMultiFieldEdit::inputMethodEvent(QInputMethodEvent* e) {
  e->accept();
  SelectField(m_nCurrentField);
}

// ---- CGCDurationCtrl, CGCHrMinCtrl, CGCTimeCtrl ----

CGCDurationCtrl::CGCDurationCtrl(int fieldCount, QWidget* parent) : CGCMultiFieldEdit(parent) {
  m_fields.push_back(std::make_unique<CGCIntegerField>(0, 99));
  // The fields start at 0, which matches the "00" texts given to the layout, so no UpdateDisplay
  // is needed here.
  for (int i = 1; i < fieldCount; ++i) m_fields.push_back(std::make_unique<CGCIntegerField>(0, 59));
  SetFieldLayout(QStringList(fieldCount, QStringLiteral("00")), {QStringLiteral(":")}, QString(), QString());
}

CGCIntegerField* CGCDurationCtrl::GetField(int index) const {
  // The pointer stays owned by m_fields. An index of -1, the current field before a layout exists,
  // gives null.
  return index >= 0 && index < static_cast<int>(m_fields.size()) ? m_fields[index].get() : nullptr;
}

void CGCDurationCtrl::UpdateDisplay() {
  QStringList texts;
  // Values of 0..99 always fill exactly two characters, which keeps the field positions valid.
  for (const auto& f : m_fields) texts << QString::asprintf("%02d", f->GetIntValue());
  SetFieldTexts(texts);
}

bool CGCDurationCtrl::OnKeyDown(int key) {
  CGCIntegerField* field = GetField(GetCurrentField());
  if (!field) return false;
  switch (key) {
    case Qt::Key_Up:
      field->Increment();
      break;
    case Qt::Key_Down:
      field->Decrement();
      break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      field->Reset();
      break;
    default:
      return false;
  }
  // The field has just dropped its typed text, so the count of digits towards the automatic move
  // starts again too.
  if (GetCurrentField() == 0) m_nHourTyped = 0;
  if (GetCurrentField() == 1) m_nMinuteTyped = 0;
  return true;
}

void CGCDurationCtrl::OnChar(UINT ch) {
  const int current = GetCurrentField();
  CGCIntegerField* field = GetField(current);
  if (field && field->OnChar(ch)) {
    // Only digits the field accepts are counted: three keep the hours selected until the move, two
    // the minutes. Typing 4 and 5 in the minutes gives 45 and moves on to the seconds, if there
    // are any.
    if (current == 0 && ++m_nHourTyped == 3) {
      m_nHourTyped = 0;
      SelectField(1);
    } else if (current == 1 && ++m_nMinuteTyped == 2) {
      m_nMinuteTyped = 0;
      // The control without a seconds field keeps the minutes selected.
      SelectField(GetFieldCount() > 2 ? 2 : 1);
    }
  }
  UpdateDisplay();
}

void CGCDurationCtrl::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const bool stepped = OnKeyDown(key);
  if (stepped) UpdateDisplay();
  // This ignores keys other than Left, Right and Space, so it must run before the accept below,
  // which takes back the stepping keys and typed characters.
  CGCMultiFieldEdit::keyPressEvent(e);
  const QString text = e->text();
  const bool typed = text.size() == 1 && text[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (typed) OnChar(text[0].unicode());
  // Keys the control has no use for (Return, Escape, shortcuts) go on to the dialog.
  if (stepped || typed) e->accept();
}

void CGCDurationCtrl::inputMethodEvent(QInputMethodEvent* e) {
  e->accept();
  const QString text = e->commitString();
  for (QChar ch : text) OnChar(ch.unicode());
  // OnChar already ends in a redraw that selects the field; an event that commits nothing needs it
  // done here.
  if (text.isEmpty()) SelectField(GetCurrentField());
}

CGCHrMinCtrl::CGCHrMinCtrl(QWidget* parent) : CGCDurationCtrl(2, parent) {}

UINT CGCHrMinCtrl::GetTimeInSeconds() const {
  return static_cast<UINT>((GetHourField()->GetIntValue() * 60 + GetMinuteField()->GetIntValue()) * 60);
}

BOOL CGCHrMinCtrl::SetTimeInSeconds(UINT seconds) {
  // Hours past 99 keep the old hours; the minutes are always in range.
  GetHourField()->SetValue(static_cast<int>(std::min<UINT>(seconds / 3600, 0x7fffffff)));
  // Leftover seconds are dropped: 5399 gives 1 hour and 29 minutes. For 400000 the 111 hours are
  // refused, yet the minutes become 6.
  GetMinuteField()->SetValue(static_cast<int>(seconds % 3600 / 60));
  UpdateDisplay();
  return TRUE;
}

CGCTimeCtrl::CGCTimeCtrl(QWidget* parent) : CGCDurationCtrl(3, parent) {}

UINT CGCTimeCtrl::GetTimeInSeconds() const {
  return static_cast<UINT>(GetHourField()->GetIntValue() * 3600 + GetMinuteField()->GetIntValue() * 60 +
                           GetSecondField()->GetIntValue());
}

BOOL CGCTimeCtrl::SetTimeInSeconds(UINT seconds) {
  // Up to this limit the hours come to at most 99, so the three SetValue calls below succeed and
  // the fields change together. 5430 shows as 01:30:30.
  if (seconds > kMaxSeconds) return FALSE;
  GetHourField()->SetValue(static_cast<int>(seconds / 3600));
  GetMinuteField()->SetValue(static_cast<int>(seconds % 3600 / 60));
  GetSecondField()->SetValue(static_cast<int>(seconds % 60));
  UpdateDisplay();
  return TRUE;
}
