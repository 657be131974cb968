// CMyEdit: the numeric edit of the dialogs and property pages. Reads and shows integers and
// floats, optionally through a display mask of '#' with at most one '.' ("###.#" shows 5.4 as
// "005.4"), and checks a range or a length; a failed check with a message puts the focus back
// and selects the whole text.
//
// Numbers are read with the user's decimal symbol (the C locale the program runs in), whole:
// "12.5" under a locale whose symbol is "," is no number. The locale's thousands grouping and
// digits are read too ("1 234,5", "1'234.5", Persian digits; platform::UserNumberToC). A text that is not a number is
// refused by the range checks with their message, and GetInt/GetFloat then give the value the
// edit last showed or accepted, so an owner that stores what the field reads stores nothing
// new. An empty text reads as 0. The very text a range or length check refused with its
// message reads the same way until the field is accepted, set or typed into again, so an
// out-of-range number typed and refused never reaches the owner's record either.
#pragma once
#include <QLineEdit>
#include <QString>

// A typed text, spaces aside, as a whole number in the user's decimal symbol, grouping and
// digits (the C locale the program runs in); false when it is empty, no number, or out of a
// double's range. The edit
// below reads its floats through it, and so do fields and grid cells that are no CMyEdit.
bool ReadUserNumber(const QString& text, double* value);

class CMyEdit : public QLineEdit {
 public:
  explicit CMyEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

  void SetMask(const QString& mask) { m_strMask = mask; }
  const QString& Mask() const { return m_strMask; }

  int GetInt() const;
  float GetFloat() const;
  // The text as a number: empty reads as 0; false when it is no number at all.
  bool ReadInt(int* value) const;
  bool ReadFloat(float* value) const;
  void SetInt(int value);
  void SetFloat(float value);

  bool ValidateIntRange(int min, int max, bool showMessage);
  bool ValidateFloatRange(float min, float max, bool showMessage);
  bool ValidateLength(unsigned char maxChars, bool showMessage);

  // The field holds the very text its last check refused (nothing accepted, set or typed since).
  bool Refused() const { return m_bRefused && text() == m_strRefusedText; }
  // Says the refusal again (the check's message) and puts the focus back in the field, for an
  // owner asked to send or save while the field is refused.
  void RepeatRefusal();
  // The first field below `root`, on show, that holds a refused text (null: none).
  static CMyEdit* FirstRefused(QWidget* root);
  // For an owner about to send or save: a refused field below `root` holds it back. Its
  // refusal is said again and the focus put back there; true when one did.
  static bool RefusalHoldsBack(QWidget* root);

  // The masked forms, also for owners that format without an edit.
  static QString FormatInt(const QString& mask, int value);
  static QString FormatFloat(const QString& mask, float value);

 private:
  void Refuse(const QString& message);
  // Whether the focus is on its way to a Cancel button of this field's window.
  bool FocusGoesToCancel() const;
  void Accept() {
    m_bRefused = false;
    m_strRefusal.clear();
  }
  QString m_strMask;
  double m_lastValue = 0;  // last shown or accepted
  bool m_bRefused = false;
  QString m_strRefusal, m_strRefusedText;
};
