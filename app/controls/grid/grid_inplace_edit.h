// CInPlaceEdit: the one-line editor the grid opens over a cell. The first key decides how it
// starts (caret at the end, everything selected, the character typed over the text, the last
// character dropped); navigation keys, Tab and Return end it, Escape ends it with the old
// text. When it loses the focus it reports its text and the key that ended it to the grid,
// once, and deletes itself.
#pragma once
#include <QLineEdit>
#include <QPointer>

class CGridCtrl;

class CInPlaceEdit : public QLineEdit {
  Q_OBJECT

 public:
  CInPlaceEdit(CGridCtrl* grid, const QRect& rect, Qt::Alignment align, int id, int row, int col,
               std::uint32_t editAttr, const QString& text, int firstKey);

  // Ends the edit: the grid hears the text and the last key, the editor closes.
  void EndEdit();
  // A key that arrives for a cell already being edited: typed as a character.
  void TypeKey(int key);
  void Detach() { grid_ = nullptr; }
  int Row() const { return row_; }
  int Col() const { return col_; }
  int LastKey() const { return lastKey_; }
  std::uint32_t EditAttr() const { return editAttr_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void EndWithKey(int key);
  void WidenToFit();

  QPointer<CGridCtrl> grid_;
  int row_, col_;
  std::uint32_t editAttr_;
  QString initial_;
  int lastKey_ = 0;
  bool exitOnArrows_;
  bool ended_ = false;
};
