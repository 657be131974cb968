#include "controls/validated_edit.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ui/dialog_services.h"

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
  return Printf("%0*.*f", static_cast<int>(run.size()), static_cast<int>(run.size() - dot - 1),
                static_cast<double>(value));
}

int CMyEdit::GetInt() const { return std::atoi(text().toUtf8().constData()); }

float CMyEdit::GetFloat() const { return static_cast<float>(std::atof(text().toUtf8().constData())); }

void CMyEdit::SetInt(int value) { setText(FormatInt(m_strMask, value)); }

void CMyEdit::SetFloat(float value) { setText(FormatFloat(m_strMask, value)); }

void CMyEdit::Refuse(const QString& message) {
  platform::MessageBoxText(message);
  setFocus();
  selectAll();
}

bool CMyEdit::ValidateIntRange(int min, int max, bool showMessage) {
  int v = GetInt();
  if (v >= min && v <= max) {
    SetInt(v);
    return true;
  }
  if (showMessage) Refuse(Printf("Value must be between %d and %d", min, max));
  return false;
}

bool CMyEdit::ValidateFloatRange(float min, float max, bool showMessage) {
  float v = GetFloat();
  if (v >= min && v <= max) {
    SetFloat(v);
    return true;
  }
  if (showMessage)
    Refuse(Printf("Value must be between %.4f and %.4f", static_cast<double>(min), static_cast<double>(max)));
  return false;
}

bool CMyEdit::ValidateLength(unsigned char maxChars, bool showMessage) {
  if (text().size() <= maxChars) return true;
  if (showMessage) Refuse(Printf("Value must be %d characters or less", static_cast<int>(maxChars)));
  return false;
}
