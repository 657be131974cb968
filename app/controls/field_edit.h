// Field-edit controls: one-line edits whose text is fixed fields between literal separators
// (12:05, 01:30:00). The user never edits the text freely: one field at a time is selected,
// digits typed replace its value, the arrow keys step it or move to another field, and the
// whole text is redrawn after every change. The settings pages read and write durations as
// whole seconds (hours may reach 99, which a time editor cannot show).
#pragma once
#include <QColor>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "platform/types.h"

// One field's value, without a window.
class CGCFieldBase {
 public:
  virtual ~CGCFieldBase() = default;
  // A typed character; nonzero when the field took it.
  virtual BOOL OnChar(UINT ch) = 0;
  virtual void Reset() = 0;
};

class CGCNumBase : public CGCFieldBase {
 public:
  virtual void Increment() = 0;
  virtual void Decrement() = 0;
  virtual BOOL IsGreater(double v) const = 0;
  virtual BOOL IsLess(double v) const = 0;
  virtual BOOL IsGreaterOrEqual(double v) const = 0;
  virtual BOOL IsLessOrEqual(double v) const = 0;
  virtual BOOL IsEqual(double v) const = 0;
  virtual double GetValue() const = 0;
};

class CGCIntegerField : public CGCNumBase {
 public:
  CGCIntegerField(int minimum, int maximum) : m_nMin(minimum), m_nMax(maximum) {}

  // Digits only: the digit joins the typed text, whose number becomes the value; past the
  // maximum the typed text starts again with this digit.
  BOOL OnChar(UINT ch) override;
  // Value and negative flag 0 when the range holds 0; the typed text is cleared.
  void Reset() override;
  // Value + step, wrapping above the maximum to the minimum; the typed text is cleared.
  void Increment() override;
  // Value - step, wrapping below the minimum to the maximum; the typed text is cleared.
  void Decrement() override;
  BOOL IsGreater(double v) const override { return m_nValue > v; }
  BOOL IsLess(double v) const override { return m_nValue < v; }
  BOOL IsGreaterOrEqual(double v) const override { return m_nValue >= v; }
  BOOL IsLessOrEqual(double v) const override { return m_nValue <= v; }
  BOOL IsEqual(double v) const override { return m_nValue == v; }
  double GetValue() const override { return m_nValue; }

  // Takes the value when it lies in the range (a value of 0 also clears the negative flag)
  // and clears the typed text; false, and the old value kept, outside the range.
  bool SetValue(int value);
  int GetIntValue() const { return m_nValue; }
  int GetMin() const { return m_nMin; }
  int GetMax() const { return m_nMax; }

 private:
  int m_nStep = 1;
  int m_bNegative = 0;
  int m_nValue = 0;
  QString m_strTyped;
  int m_nMin;
  int m_nMax;
};

// An edit with its own background and text colours, and optionally no border.
class CGCColorEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit CGCColorEdit(QWidget* parent = nullptr);

  void SetBackgroundColor(QColor c);
  void SetTextColor(QColor c);
  // Nonzero draws the edit without its border.
  void SetNoBorder(int noBorder);

 protected:
  virtual void ApplyColors();

 private:
  QColor m_crBackground{0xFF, 0xFF, 0xFF};
  QColor m_crText{0, 0, 0};
};

// The field layout and the navigation between fields.
class CGCMultiFieldEdit : public CGCColorEdit {
  Q_OBJECT
 public:
  explicit CGCMultiFieldEdit(QWidget* parent = nullptr);

  // Refuses fewer than 2 fields, no separators, a separator count that is neither 1 nor
  // one less than the fields, and an empty field text. Each field is as wide as its text.
  BOOL SetFieldLayout(const QStringList& fieldTexts, const QStringList& separators, const QString& prefix,
                      const QString& suffix);
  // Each field's text cut to its width; 0 when fewer texts than fields are given.
  BOOL SetFieldTexts(const QStringList& fieldTexts);
  // Prefix, fields with their separators and suffix, then the current field selected.
  void RedrawFields();
  // 0 when the index is not a field's.
  BOOL SelectField(int index);

  int GetFieldCount() const { return m_nFieldCount; }
  // The field that holds the caret (0 for the first), -1 before a layout is set.
  int GetCurrentField() const { return m_nCurrentField; }
  // Character range [start, end) of a field.
  std::pair<int, int> GetFieldPosition(int index) const;

 protected:
  // Left/Right/Space move between fields (wrapping); every key ends with the current field
  // selected again.
  void NavigateKey(int key);

  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  // Text from an input method (an on-screen keyboard, a composing input) never edits the text
  // freely either.
  void inputMethodEvent(QInputMethodEvent* e) override;
  void ApplyColors() override;

 private:
  // The current field stays selected without the focus, but shows highlighted only with it.
  void ShowSelection(bool show);
  std::vector<std::pair<int, int>> m_fieldPositions;
  QStringList m_separators;
  std::vector<int> m_fieldWidths;
  QStringList m_fieldTexts;
  QString m_strPrefix;
  QString m_strSuffix;
  int m_nFieldCount = 0;
  int m_nCurrentField = -1;
  int m_bLayoutSet = 0;
};

// Hours, minutes and (for CGCTimeCtrl) seconds, each "00" with ":" between: hours 0..99,
// minutes and seconds 0..59.
class CGCDurationCtrl : public CGCMultiFieldEdit {
  Q_OBJECT
 public:
  // Each field's value "%02d".
  void UpdateDisplay();
  CGCIntegerField* GetField(int index) const;

 protected:
  explicit CGCDurationCtrl(int fieldCount, QWidget* parent);
  // The control's fields, hours first.
  std::vector<std::unique_ptr<CGCIntegerField>> m_fields;

  void keyPressEvent(QKeyEvent* e) override;
  // Each character an input method commits counts as typed (its preedit is not shown).
  void inputMethodEvent(QInputMethodEvent* e) override;

 private:
  bool OnKeyDown(int key);
  void OnChar(UINT ch);
  int m_nMinuteTyped = 0;
  int m_nHourTyped = 0;
};

class CGCHrMinCtrl : public CGCDurationCtrl {
  Q_OBJECT
 public:
  explicit CGCHrMinCtrl(QWidget* parent = nullptr);
  CGCIntegerField* GetHourField() const { return GetField(0); }
  CGCIntegerField* GetMinuteField() const { return GetField(1); }
  // (hours * 60 + minutes) * 60.
  UINT GetTimeInSeconds() const;
  // Hours and minutes of the value, each taken only when inside its range; always 1.
  BOOL SetTimeInSeconds(UINT seconds);
};

class CGCTimeCtrl : public CGCDurationCtrl {
  Q_OBJECT
 public:
  static constexpr UINT kMaxSeconds = 359999;  // 99:59:59

  explicit CGCTimeCtrl(QWidget* parent = nullptr);
  CGCIntegerField* GetHourField() const { return GetField(0); }
  CGCIntegerField* GetMinuteField() const { return GetField(1); }
  CGCIntegerField* GetSecondField() const { return GetField(2); }
  // hours * 3600 + minutes * 60 + seconds.
  UINT GetTimeInSeconds() const;
  // 0, and nothing changed, above 99:59:59.
  BOOL SetTimeInSeconds(UINT seconds);
};
