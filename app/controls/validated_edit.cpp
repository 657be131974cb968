#include "controls/validated_edit.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPointer>
#include <QVariant>

#include "platform/locale.h"
#include "platform/ui/dialog_services.h"
#include "records/support/fixed_decimals.h"

namespace {

// The mask's leading run of '#' and '.', after '<' and '>' became blanks and the text was
// trimmed; its length is the field width.
QString MaskRun(const QString& mask) {
  QString m = mask;
  m.replace(u'<', u' ').replace(u'>', u' ');
  m = m.trimmed();
  int n = 0;
  while (n < m.size() && (m[n] == u'#' || m[n] == u'.')) ++n;
  return m.left(n);
}

// Set on a window while one of its fields says a refusal.
constexpr char kRefusingProperty[] = "corvaneRefusing";

QString Printf(const char* format, auto... args) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, args...);
  return QString::fromUtf8(buf);
}

}  // namespace

QString CMyEdit::FormatInt(const QString& mask, int value) {
  if (mask.isEmpty()) return QString::number(value);
  return Printf("%0*d", static_cast<int>(MaskRun(mask).size()), value);
}

QString CMyEdit::FormatFloat(const QString& mask, float value) {
  QString run = MaskRun(mask);
  int dot = run.indexOf(u'.');
  if (mask.isEmpty() || dot < 0) return Printf("%f", static_cast<double>(value));
  // The digits the value shows in every other view (a tie rounds away from zero), zero-filled
  // to the mask's width.
  return QString::fromStdString(
      FormatFixedA(value, static_cast<int>(run.size() - dot - 1), static_cast<int>(run.size()), true));
}

bool CMyEdit::ReadInt(int* value) const {
  if (text().trimmed().isEmpty()) {
    *value = 0;
    return true;
  }
  // As a float is read: the user's grouping and digits are taken; a fraction makes no number.
  const std::string t = platform::UserNumberToC(text().toStdString());
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(t.c_str(), &end, 10);
  if (end == t.c_str() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ReadUserNumber(const QString& text, double* value) {
  // The decimal symbol, grouping and digits of the locale the program set at start (as printf
  // shows the numbers), brought to the C form; it must take the whole text.
  const std::string t = platform::UserNumberToC(text.toStdString());
  double v = 0;
  if (t.empty() || !platform::ParseFloatC(t, &v) || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool CMyEdit::ReadFloat(float* value) const {
  if (text().trimmed().isEmpty()) {
    *value = 0;
    return true;
  }
  double v = 0;
  if (!ReadUserNumber(text(), &v)) return false;
  *value = static_cast<float>(v);
  return true;
}

int CMyEdit::GetInt() const {
  int v = 0;
  return !Refused() && ReadInt(&v) ? v : static_cast<int>(m_lastValue);
}

float CMyEdit::GetFloat() const {
  float v = 0;
  return !Refused() && ReadFloat(&v) ? v : static_cast<float>(m_lastValue);
}

void CMyEdit::SetInt(int value) {
  m_lastValue = value;
  Accept();
  setText(FormatInt(m_strMask, value));
}

void CMyEdit::SetFloat(float value) {
  m_lastValue = value;
  Accept();
  setText(FormatFloat(m_strMask, value));
}

void CMyEdit::Refuse(const QString& message) {
  m_bRefused = true;
  m_strRefusal = message;
  m_strRefusedText = text();
  // A click on the window's Cancel takes the focus from the field on its way to discarding
  // everything: a refusal then would only stand in its way (its message box takes the click).
  if (FocusGoesToCancel()) return;
  // Taking the focus back makes the field that had it check its own text on leaving. Where
  // that one is refused as well, it is marked so and keeps quiet while this refusal is said:
  // else the two would hand the focus to each other without end. Its turn comes when the user
  // leaves it.
  QPointer<QWidget> top = window();
  if (top->property(kRefusingProperty).toBool()) return;
  top->setProperty(kRefusingProperty, true);
  platform::MessageBoxText(message);
  setFocus();
  selectAll();
  if (top) top->setProperty(kRefusingProperty, false);
}

bool CMyEdit::FocusGoesToCancel() const {
  auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
  if (!button || button->window() != window()) return false;
  if (auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget()))
    if (box->buttonRole(button) == QDialogButtonBox::RejectRole) return true;
  return button->text().remove(u'&').compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0;
}

void CMyEdit::RepeatRefusal() {
  if (Refused()) Refuse(m_strRefusal);
}

CMyEdit* CMyEdit::FirstRefused(QWidget* root) {
  if (!root) return nullptr;
  // The class has no meta-object of its own: findChildren<CMyEdit*> would take every line edit.
  for (QLineEdit* line : root->findChildren<QLineEdit*>())
    if (auto* edit = dynamic_cast<CMyEdit*>(line); edit && edit->Refused() && edit->isVisible()) return edit;
  return nullptr;
}

bool CMyEdit::RefusalHoldsBack(QWidget* root) {
  CMyEdit* refused = FirstRefused(root);
  if (refused) refused->RepeatRefusal();
  return refused != nullptr;
}

bool CMyEdit::ValidateIntRange(int min, int max, bool showMessage) {
  int v = 0;
  if (ReadInt(&v) && v >= min && v <= max) {
    SetInt(v);
    return true;
  }
  if (showMessage) Refuse(Printf("Value must be between %d and %d", min, max));
  return false;
}

bool CMyEdit::ValidateFloatRange(float min, float max, bool showMessage) {
  float v = 0;
  if (ReadFloat(&v) && v >= min && v <= max) {
    SetFloat(v);
    return true;
  }
  if (showMessage)
    Refuse(Printf("Value must be between %.4f and %.4f", static_cast<double>(min), static_cast<double>(max)));
  return false;
}

bool CMyEdit::ValidateLength(unsigned char maxChars, bool showMessage) {
  if (text().size() <= maxChars) {
    Accept();
    return true;
  }
  if (showMessage) Refuse(Printf("Value must be %d characters or less", static_cast<int>(maxChars)));
  return false;
}
