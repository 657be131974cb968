// The grid's cells. CGridCellBase holds the state word and the behaviour every cell shares
// (drawing on screen and paper, measuring, opening the in-place editor); CGridCell stores
// the attributes; CGridDefaultCell is one of the grid's four default cells, whose values a
// cell takes wherever its own value is the "use default" one.
#pragma once
#include <QPoint>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

#include "controls/grid/grid_types.h"

class QPainter;
class QFontMetrics;
class CGridCtrl;
class CGridDefaultCell;
class CInPlaceEdit;

class CGridCellBase {
 public:
  virtual ~CGridCellBase() = default;

  virtual void SetEditAttr(std::uint32_t) = 0;
  virtual void SetText(const QString&) = 0;
  virtual void SetImage(int) = 0;
  virtual void SetData(std::intptr_t) = 0;
  virtual void SetState(std::uint32_t s) { state_ = s; }
  virtual void SetFormat(std::uint32_t) = 0;
  virtual void SetTextClr(COLORREF) = 0;
  virtual void SetBackClr(COLORREF) = 0;
  virtual void SetFont(const GridFont*) = 0;  // null clears
  virtual void SetMargin(std::uint32_t) = 0;
  virtual void SetGrid(CGridCtrl*) = 0;
  virtual void SetCoords(int /*row*/, int /*col*/) {}

  virtual std::uint32_t GetEditAttr() const = 0;
  virtual QString GetText() const = 0;
  virtual QString GetTipText() const { return GetText(); }
  virtual int GetImage() const = 0;
  virtual std::intptr_t GetData() const = 0;
  virtual std::uint32_t GetState() const { return state_; }
  virtual std::uint32_t GetFormat() const = 0;
  virtual COLORREF GetTextClr() const = 0;
  virtual COLORREF GetBackClr() const = 0;
  virtual const GridFont* GetFont() const = 0;
  virtual CGridCtrl* GetGrid() const = 0;
  virtual CInPlaceEdit* GetEditWnd() const = 0;
  virtual std::uint32_t GetMargin() const = 0;
  virtual const CGridDefaultCell* GetDefaultCell() const;
  virtual bool IsDefaultFont() const = 0;
  virtual bool IsEditing() const = 0;

  bool IsFocused() const { return GetState() & GVIS_FOCUSED; }
  bool IsFixed() const { return GetState() & GVIS_FIXED; }
  bool IsFixedCol() const { return GetState() & GVIS_FIXEDCOL; }
  bool IsFixedRow() const { return GetState() & GVIS_FIXEDROW; }
  bool IsSelected() const { return GetState() & GVIS_SELECTED; }
  bool IsReadOnly() const { return GetState() & GVIS_READONLY; }
  bool IsModified() const { return GetState() & GVIS_MODIFIED; }
  bool IsDropHighlighted() const { return GetState() & GVIS_DROPHILITED; }

  // Copies grid, edit attribute, text, image, item data, state, format, colours, font (none
  // when the source uses the default font) and margin.
  virtual void operator=(const CGridCellBase& other);
  virtual void Reset() {}

  // Draws into rect (right/bottom one past the last pixel); false for an empty rectangle,
  // without a grid or without a default cell.
  virtual bool Draw(QPainter& p, int row, int col, GridRect rect, bool eraseBkgnd = true);
  virtual bool GetTextRect(GridRect& rect) const;
  virtual bool GetTipTextRect(GridRect& rect) const { return GetTextRect(rect); }
  virtual QSize GetTextExtent(const QString& text) const;
  virtual QSize GetCellExtent() const;
  virtual bool Edit(int row, int col, GridRect rect, QPoint point, int id, int key);
  virtual bool ValidateEdit(const QString&) { return true; }
  virtual void EndEdit();
  virtual bool PrintCell(QPainter& p, int row, int col, GridRect rect);
  virtual void OnEndEdit();
  virtual void OnMouseEnter() {}
  virtual void OnMouseOver() {}
  virtual void OnMouseLeave() {}
  virtual void OnClick(QPoint) {}
  virtual void OnClickDown(QPoint) {}
  virtual void OnRClick(QPoint) {}
  virtual void OnDblClick(QPoint) {}

  // The font to draw with: the cell's own or its default cell's.
  QFont DrawFont() const;
  int Escapement() const;

 protected:
  // The editor is remembered by the cell that opened it.
  virtual void SetEditing(bool editing, CInPlaceEdit* editor) = 0;

 private:
  std::uint32_t state_ = 0;
};

class CGridCell : public CGridCellBase {
 public:
  CGridCell() { Reset(); }
  ~CGridCell() override;

  void SetEditAttr(std::uint32_t v) override { editAttr_ = v; }
  void SetText(const QString& t) override { text_ = t; }
  void SetImage(int i) override { image_ = i; }
  void SetData(std::intptr_t d) override { data_ = d; }
  void SetFormat(std::uint32_t f) override { format_ = f; }
  void SetTextClr(COLORREF c) override { fgClr_ = c; }
  void SetBackClr(COLORREF c) override { bkClr_ = c; }
  void SetFont(const GridFont* f) override;
  void SetMargin(std::uint32_t m) override { margin_ = m; }
  void SetGrid(CGridCtrl* g) override { grid_ = g; }

  std::uint32_t GetEditAttr() const override { return editAttr_; }
  QString GetText() const override { return text_; }
  int GetImage() const override { return image_; }
  std::intptr_t GetData() const override { return data_; }
  std::uint32_t GetFormat() const override;
  COLORREF GetTextClr() const override { return fgClr_; }
  COLORREF GetBackClr() const override { return bkClr_; }
  const GridFont* GetFont() const override;
  CGridCtrl* GetGrid() const override { return grid_; }
  CInPlaceEdit* GetEditWnd() const override { return editWnd_; }
  std::uint32_t GetMargin() const override;
  bool IsDefaultFont() const override { return !font_; }
  bool IsEditing() const override { return editing_; }

  using CGridCellBase::operator=;
  void Reset() override;

 protected:
  void SetEditing(bool editing, CInPlaceEdit* editor) override {
    editing_ = editing;
    editWnd_ = editor;
  }

 private:
  std::uint32_t editAttr_ = 0;
  QString text_;
  std::intptr_t data_ = 0;
  int image_ = -1;
  std::uint32_t format_ = gridfmt::kUseDefault;
  COLORREF fgClr_ = CLR_DEFAULT_MARKER;
  COLORREF bkClr_ = CLR_DEFAULT_MARKER;
  std::unique_ptr<GridFont> font_;  // none: the default cell's
  std::uint32_t margin_ = 0xFFFFFFFFu;
  CGridCtrl* grid_ = nullptr;
  bool editing_ = false;
  CInPlaceEdit* editWnd_ = nullptr;
};

class CGridDefaultCell : public CGridCell {
 public:
  CGridDefaultCell();

  std::uint32_t GetState() const override { return CGridCell::GetState() | GVIS_READONLY; }
  // A new font also sets the margin (one blank) and the size (" XXXXXXXXXXXX " at 3/2 of its
  // height).
  void SetFont(const GridFont* f) override;
  const GridFont* GetFont() const override { return &font_; }
  const CGridDefaultCell* GetDefaultCell() const override { return nullptr; }

  std::uint32_t GetStyle() const { return style_; }
  void SetStyle(std::uint32_t s) { style_ = s; }
  int GetWidth() const { return size_.width(); }
  int GetHeight() const { return size_.height(); }
  void SetWidth(int w) { size_.setWidth(w); }
  void SetHeight(int h) { size_.setHeight(h); }

 private:
  GridFont font_;
  QSize size_{40, 16};
  std::uint32_t style_ = 0;
};

// Text drawing with the cell format bits: alignment, word break or single line, end
// ellipsis; never mnemonics, so "&" shows as itself. Vertical text (escapement 900/-900)
// is drawn turned.
void GridDrawText(QPainter& p, GridRect rect, const QString& text, std::uint32_t format,
                  int escapement = 0);

// The grey that text of colour c prints in on a printer of two colours: its luminance
// (0.30 R + 0.59 G + 0.11 B, truncated) in all three channels.
COLORREF GridPrintGrey(COLORREF c);
