// CMyEdit: the numeric edit of the dialogs and property pages. Reads and shows integers and
// floats, optionally through a display mask of '#' with at most one '.' ("###.#" shows 5.4 as
// "005.4"), and checks a range or a length; a failed check with a message puts the focus back
// and selects the whole text.
#pragma once
#include <QLineEdit>
#include <QString>

class CMyEdit : public QLineEdit {
 public:
  explicit CMyEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

  void SetMask(const QString& mask) { m_strMask = mask; }
  const QString& Mask() const { return m_strMask; }

  int GetInt() const;
  float GetFloat() const;
  void SetInt(int value);
  void SetFloat(float value);

  bool ValidateIntRange(int min, int max, bool showMessage);
  bool ValidateFloatRange(float min, float max, bool showMessage);
  bool ValidateLength(unsigned char maxChars, bool showMessage);

  // The masked forms, also for owners that format without an edit.
  static QString FormatInt(const QString& mask, int value);
  static QString FormatFloat(const QString& mask, float value);

 private:
  void Refuse(const QString& message);
  QString m_strMask;
};
