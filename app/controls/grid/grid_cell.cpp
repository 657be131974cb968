/*
 * Paints, prints, measures and edits single grid cells. Attributes a cell does not set itself come
 * from a default cell, which the grid picks by whether the cell lies in a fixed row or column;
 * without a grid, drawing and printing return false. Draw works inwards on its own copy of the
 * rectangle: background, focus frame, heading edge, margin, image, sort arrow, then text, each
 * step leaving less room for the next. Printing follows a similar path without selection, focus or
 * arrow. Editing hands the cell's text to an in-place editor, which the cell remembers until
 * OnEndEdit.
 */
#include "controls/grid/grid_cell.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <QPrinter>
#include <QScreen>
#include <algorithm>

#include "controls/grid/grid_ctrl.h"
#include "controls/grid/grid_inplace_edit.h"

using namespace gridfmt;

namespace {

QRect ToQRect(const GridRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
// The rectangle grown by one pixel right and down, as Qt fills it.
QRect Grown(const GridRect& r) { return QRect(r.left, r.top, r.Width() + 1, r.Height() + 1); }

// Escapements count tenths of a degree. Only quarter turns are drawn rotated; other angles are
// drawn as horizontal text.
bool IsVertical(int escapement) { return escapement == 900 || escapement == -900; }

// The pointer leads into the grid's own image list, so it is for immediate use. Null covers a
// missing grid or list, an index outside the list and an empty pixmap, and callers take it as no
// image.
const QPixmap* CellImage(const CGridCellBase& cell) {
  const CGridCtrl* grid = cell.GetGrid();
  if (!grid || !grid->GetImageList() || cell.GetImage() < 0) return nullptr;
  const QList<QPixmap>& images = *grid->GetImageList();
  if (cell.GetImage() >= images.size() || images[cell.GetImage()].isNull()) return nullptr;
  return &images[cell.GetImage()];
}

// The raised look of a heading cell: light along the top and left, dark along the right and
// bottom; the rectangle then loses one pixel on every side.
void DrawRaised(QPainter& p, GridRect& rect, const QPalette& pal) {
  p.setPen(pal.color(QPalette::Light));
  p.drawLine(rect.right, rect.top, rect.left, rect.top);
  p.drawLine(rect.left, rect.top, rect.left, rect.bottom);
  // Drawn after the light lines, so the two corners they share end up dark.
  p.setPen(pal.color(QPalette::Shadow));
  p.drawLine(rect.right, rect.top, rect.right, rect.bottom);
  p.drawLine(rect.right, rect.bottom, rect.left, rect.bottom);
  rect.left++, rect.top++, rect.right--, rect.bottom--;
}

}  // namespace

void GridDrawText(QPainter& p, GridRect r, const QString& text, std::uint32_t format,
                  int escapement) {
  QRect rect = ToQRect(r);
  if (rect.width() <= 0 || rect.height() <= 0 || text.isEmpty()) return;
  p.save();
  // For 900 the origin moves to the bottom left corner and the text runs upwards; for -900 it
  // moves to the top right and the text runs down. Width and height swap, so alignment and eliding
  // below work along the text's own direction.
  if (escapement == 900) {
    p.translate(rect.left(), rect.bottom() + 1);
    p.rotate(-90);
    rect = QRect(0, 0, rect.height(), rect.width());
  } else if (escapement == -900) {
    p.translate(rect.right() + 1, rect.top());
    p.rotate(90);
    rect = QRect(0, 0, rect.height(), rect.width());
  }
  int flags = (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  const bool single = format & DT_SINGLELINE;
  QString shown = text;
  // Vertical alignment counts only for single-line text; text of several lines starts at the top.
  if (single) {
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    flags |= Qt::TextSingleLine;
    if (format & DT_END_ELLIPSIS) {
      // Line breaks become spaces first, so that the text is measured and cut as one line.
      shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
      shown = p.fontMetrics().elidedText(shown, Qt::ElideRight, rect.width());
    }
  } else {
    flags |= Qt::AlignTop;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  }
  // Qt never treats "&" as a mnemonic unless asked to, which is what no-prefix means.
  p.drawText(rect, flags, shown);
  p.restore();
}

// Red sits in the lowest byte. The weights add up to 1, so the grey stays within a byte; pure red
// gives 76.5, cut to 76.
COLORREF GridPrintGrey(COLORREF c) {
  const int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
  const int grey = int(r * 0.30 + g * 0.59 + b * 0.11);
  return GridRGB(grey, grey, grey);
}

// ---- CGridCellBase --------------------------------------------------------------------------

const CGridDefaultCell* CGridCellBase::GetDefaultCell() const {
  const CGridCtrl* grid = GetGrid();
  if (!grid) return nullptr;
  return grid->GetDefaultCell(IsFixedRow(), IsFixedCol());
}

QFont CGridCellBase::DrawFont() const {
  const GridFont* f = GetFont();
  return f ? f->font : QFont();
}

int CGridCellBase::Escapement() const {
  const GridFont* f = GetFont();
  return f ? f->escapement : 0;
}

// A default font is passed as null, so the copy goes on following its default cell instead of
// fixing the font in use now.
void CGridCellBase::operator=(const CGridCellBase& o) {
  if (this == &o) return;
  SetGrid(o.GetGrid());
  SetEditAttr(o.GetEditAttr());
  SetText(o.GetText());
  SetImage(o.GetImage());
  SetData(o.GetData());
  SetState(o.GetState());
  SetFormat(o.GetFormat());
  SetTextClr(o.GetTextClr());
  SetBackClr(o.GetBackClr());
  SetFont(o.IsDefaultFont() ? nullptr : o.GetFont());
  SetMargin(o.GetMargin());
}

bool CGridCellBase::Draw(QPainter& p, int row, int col, GridRect rect, bool erase) {
  CGridCtrl* grid = GetGrid();
  if (!grid || rect.Width() <= 0 || rect.Height() <= 0) return false;
  const CGridDefaultCell* def = GetDefaultCell();
  if (!def) return false;
  p.save();
  const QPalette& pal = grid->palette();
  QColor text = GridColor(GetTextClr() == CLR_DEFAULT_MARKER ? def->GetTextClr() : GetTextClr());
  QColor back;
  if (GetBackClr() != CLR_DEFAULT_MARKER) {
    back = GridColor(GetBackClr());
    // A colour of the cell's own is painted even when the caller asked for no erasing.
    erase = true;
    // The window text colour follows the desktop's palette, a colour of the cell's own does
    // not: on it the window text stays black (the colours were chosen for black text), or a
    // dark desktop's light text vanishes on a light warning colour.
    if (GetTextClr() == CLR_DEFAULT_MARKER && def->GetTextClr() == GridColorRef(pal.color(QPalette::WindowText)))
      text = Qt::black;
  } else {
    back = GridColor(def->GetBackClr());
  }

  if (IsFocused() || IsDropHighlighted()) {
    // A focused cell that is not selected keeps its own colours and is told apart by the frame
    // alone.
    if (IsSelected()) {
      back = pal.color(QPalette::Highlight);
      text = pal.color(QPalette::HighlightedText);
      erase = true;
    }
    if (erase) p.fillRect(Grown(rect), back);
    GridRect frame = rect;
    // drawRect outlines one pixel more than the size it is given. For a Width() of 40 the fill
    // covers 41 pixels and the frame 40; without grid lines the frame grows to 41 and meets the
    // edge of the fill.
    if (grid->GetGridLines() == 0) frame.right++, frame.bottom++;
    if (grid->GetFrameFocusCell()) {
      p.setPen(text);
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRect(frame.left, frame.top, frame.Width() - 1, frame.Height() - 1));
    }
  } else if (IsSelected()) {
    p.fillRect(Grown(rect), pal.color(QPalette::Highlight));
    text = pal.color(QPalette::HighlightedText);
  } else if (erase) {
    p.fillRect(Grown(rect), back);
  }

  if (IsFixed() && grid->GetGridLines() != 0) {
    const CCellID focus = grid->GetFocusCell();
    // With the focus at row 3, column 5, the headings of that row and that column look pressed.
    // Both looks take one pixel from each side, so the contents do not move when the focus does.
    if (grid->GetTrackFocusCell() && grid->IsValid(focus) && (focus.row == row || focus.col == col)) {
      // Sunken inner edge around the rectangle grown by one.
      const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
      p.setPen(pal.color(QPalette::Shadow));
      p.drawLine(l, b, l, t);
      p.drawLine(l, t, r, t);
      p.setPen(pal.color(QPalette::Light));
      p.drawLine(r, t, r, b);
      p.drawLine(r, b, l, b);
      rect.left++, rect.top++, rect.right--, rect.bottom--;
    } else {
      DrawRaised(p, rect, pal);
    }
  }

  const QFont font = DrawFont();
  p.setFont(font);
  p.setPen(text);

  const int margin = int(GetMargin());
  rect.left += margin, rect.top += margin, rect.right -= margin, rect.bottom -= margin;
  // Right and bottom now lie one past the last usable pixel, which is what the image test below
  // compares with. From left 0 to right 40 with margin 3, the room is 3 to 38 and an image 35 wide
  // just fits.
  rect.right++, rect.bottom++;

  if (const QPixmap* image = CellImage(*this)) {
    const QSize s = image->deviceIndependentSize().toSize();
    // An image that does not fit is left out whole, not clipped.
    if (s.width() + rect.left <= rect.right && s.height() + rect.top <= rect.bottom)
      p.drawPixmap(rect.left, rect.top, *image);
  }

  if (row == 0 && col == grid->GetSortColumn()) {
    const QFontMetrics fm(font);
    // The arrow is a little smaller than the text: a font height of 15 gives 11. In a low cell it
    // follows the cell height instead, and it is left out when no room remains.
    int size = fm.height() - 4;
    if (size >= rect.Height()) size = rect.Height() - 4;
    const bool vertical = IsVertical(Escapement());
    if (size > 0 && rect.left + size < rect.right) {
      const int base = rect.bottom - 2 - size;
      const int left = vertical ? (rect.left + rect.right - size) / 2 : rect.right - size;
      const QPen light(pal.color(QPalette::Light)), shadow(pal.color(QPalette::Dark));
      // The light outline is drawn first, one pixel right and down, and the dark one over it, for
      // an engraved look. Ascending order points up, descending down.
      if (grid->GetSortAscending()) {
        p.setPen(light);
        p.drawPolyline(QPolygon({QPoint(left + 1, base + size + 1), QPoint(left + size / 2 + 1, base + 1),
                                 QPoint(left + size + 1, base + size + 1), QPoint(left + 1, base + size + 1)}));
        p.setPen(shadow);
        p.drawPolyline(QPolygon({QPoint(left, base + size), QPoint(left + size / 2, base),
                                 QPoint(left + size, base + size), QPoint(left, base + size)}));
      } else {
        p.setPen(light);
        p.drawPolyline(QPolygon({QPoint(left + 1, base + 1), QPoint(left + size / 2 + 1, base + size + 1),
                                 QPoint(left + size + 1, base + 1), QPoint(left + 1, base + 1)}));
        p.setPen(shadow);
        p.drawPolyline(QPolygon({QPoint(left, base), QPoint(left + size / 2, base + size),
                                 QPoint(left + size, base), QPoint(left, base)}));
      }
      // Horizontal text gives up the arrow's width so that it does not run beneath it; with
      // vertical text the arrow is centred and takes no width.
      if (!vertical) rect.right -= size;
      // The arrow changed the pen, which also sets the colour of the text.
      p.setPen(text);
    }
  }

  GetTextRect(rect);
  rect.right++, rect.bottom++;
  GridDrawText(p, rect, GetText(), GetFormat() | DT_NOPREFIX, Escapement());
  p.restore();
  return true;
}

bool CGridCellBase::GetTextRect(GridRect& rect) const {
  // An image 16 wide with margin 3 moves the text 20 pixels to the right.
  if (const QPixmap* image = CellImage(*this))
    rect.left += image->deviceIndependentSize().toSize().width() + 1 + int(GetMargin());
  return true;
}

QSize CGridCellBase::GetTextExtent(const QString& text) const {
  const CGridDefaultCell* def = GetDefaultCell();
  // Empty text has no useful size, and without an application there are no font metrics, so the
  // default cell's stored size is used. A default cell that has no grid answers with its own.
  if (text.isEmpty() || !QGuiApplication::instance()) {
    if (def) return {def->GetWidth(), def->GetHeight()};
    if (auto* self = dynamic_cast<const CGridDefaultCell*>(this)) return {self->GetWidth(), self->GetHeight()};
    return {};
  }
  const QFontMetrics fm(DrawFont());
  const std::uint32_t format = GetFormat();
  QSize size;
  if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
    // The longest line sets the width, so only the text's own line breaks add to the height. The
    // huge height stands for no limit.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
    size = fm.boundingRect(QRect(0, 0, widest + 1, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, text).size();
  } else {
    size = QSize(fm.horizontalAdvance(text), fm.height());
  }
  const int margin = int(GetMargin());
  size += QSize(2 * margin, 2 * margin);
  // Text of 54 by 14 with margin 3 measures 60 by 20; turned, it becomes 20 by 60, and four more
  // margins make the height 72.
  if (IsVertical(Escapement())) {
    size.transpose();
    size.rheight() += 4 * margin;
  }
  return size;
}

QSize CGridCellBase::GetCellExtent() const {
  QSize size = GetTextExtent(GetText());
  const int margin = int(GetMargin());
  if (const QPixmap* image = CellImage(*this)) {
    const QSize s = image->deviceIndependentSize().toSize();
    // Text of 60 by 20 beside a 16 by 16 image with margin 3 needs 79 by 22. The added pixels
    // below make that 80 by 23, or 81 by 24 for a heading.
    size.rwidth() += size.width() > 2 * margin ? s.width() + margin : s.width();
    size.setHeight(std::max(size.height(), s.height() + 2 * margin));
  }
  size += QSize(1, 1);
  if (IsFixed()) size += QSize(1, 1);
  return size;
}

bool CGridCellBase::Edit(int row, int col, GridRect rect, QPoint, int id, int key) {
  // A cell has one editor at a time; while it is open, a further key goes to it instead of
  // starting another.
  if (IsEditing()) {
    if (CInPlaceEdit* e = GetEditWnd()) e->TypeKey(key);
    return true;
  }
  CGridCtrl* grid = GetGrid();
  if (!grid) return false;
  const std::uint32_t format = GetFormat();
  const Qt::Alignment align = (format & DT_RIGHT) ? Qt::AlignRight : (format & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
  auto* editor = new CInPlaceEdit(grid, QRect(rect.left, rect.top, rect.Width() + 1, rect.Height() + 1),
                                  align, id, row, col, GetEditAttr(), GetText(), key);
  SetEditing(true, editor);
  return true;
}

// This only passes the request to the editor. OnEndEdit is what clears the editing state and
// pointer, after which Edit can open a new editor.
void CGridCellBase::EndEdit() {
  if (CInPlaceEdit* e = GetEditWnd()) e->EndEdit();
}

void CGridCellBase::OnEndEdit() { SetEditing(false, nullptr); }

bool CGridCellBase::PrintCell(QPainter& p, int /*row*/, int /*col*/, GridRect rect) {
  CGridCtrl* grid = GetGrid();
  if (!grid || rect.Width() <= 0 || rect.Height() <= 0) return false;
  const CGridDefaultCell* def = GetDefaultCell();
  if (!def) return false;
  p.save();
  QColor text(Qt::black);
  if (grid->GetShadedPrintOut()) {
    // Headings are always filled, other cells only when their own colour differs from the default,
    // so ordinary cells leave the paper bare.
    std::optional<COLORREF> back;
    const COLORREF own = GetBackClr();
    if (IsFixed())
      back = own != CLR_DEFAULT_MARKER ? own : def->GetBackClr();
    else if (own != CLR_DEFAULT_MARKER && own != def->GetBackClr())
      back = own;
    COLORREF fg = def->GetTextClr();
    // The cell's own text colour counts only together with a background of its own; otherwise the
    // default cell's is printed.
    if (own != CLR_DEFAULT_MARKER && GetTextClr() != CLR_DEFAULT_MARKER) fg = GetTextClr();
    text = GridColor(fg);
    const auto* printer = dynamic_cast<const QPrinter*>(p.device());
    const bool twoColours = (p.device() && p.device()->depth() == 1) ||
                            (printer && printer->colorMode() == QPrinter::GrayScale);
    // Text on a filled background keeps its colour; only text on bare paper turns grey.
    if (twoColours && !back) text = GridColor(GridPrintGrey(fg));
    if (back) p.fillRect(Grown(rect), GridColor(*back));
  }
  p.setPen(text);
  // The page is laid out in screen pixels: a font in points takes its screen pixel size, or
  // the printer's resolution would blow it up.
  QFont font = DrawFont();
  // A font set in points reports no pixel size. At 96 dots per inch, 9 points become 12 pixels.
  if (font.pixelSize() <= 0) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPixelSize(std::max(1, qRound(font.pointSizeF() * dpi / 72.0)));
  }
  p.setFont(font);
  if (IsFixed() && grid->GetGridLines() != 0) {
    DrawRaised(p, rect, grid->palette());
    p.setPen(text);
  }
  const int margin = int(GetMargin());
  // Only the sides get a margin here; top and bottom keep the full height, unlike in Draw.
  rect.left += margin, rect.right -= margin;
  if (const QPixmap* image = CellImage(*this)) {
    p.drawPixmap(rect.left, rect.top, *image);
    rect.left += image->deviceIndependentSize().toSize().width() + margin;
  }
  GridDrawText(p, rect, GetText(), GetFormat() | DT_NOPREFIX, Escapement());
  p.restore();
  return true;
}

// ---- CGridCell ------------------------------------------------------------------------------

CGridCell::~CGridCell() = default;

// Puts back the markers that make the getters ask the default cell. The grid pointer goes too, so
// the cell must be given a grid again before it can draw, and the editor pointer is dropped
// without ending the editor.
void CGridCell::Reset() {
  CGridCellBase::SetState(0);
  editAttr_ = 0;
  text_.clear();
  data_ = 0;
  image_ = -1;
  format_ = kUseDefault;
  fgClr_ = bkClr_ = CLR_DEFAULT_MARKER;
  font_.reset();
  margin_ = 0xFFFFFFFFu;
  grid_ = nullptr;
  editing_ = false;
  editWnd_ = nullptr;
}

void CGridCell::SetFont(const GridFont* f) {
  // The cell keeps a copy, so the caller's font need not outlive the call; null returns to the
  // default cell's font.
  if (f) font_ = std::make_unique<GridFont>(*f);
  else font_.reset();
}

std::uint32_t CGridCell::GetFormat() const {
  // Looked up at each call, so a change to the default cell's format reaches the cells that have
  // none of their own.
  if (format_ != kUseDefault) return format_;
  const CGridDefaultCell* def = GetDefaultCell();
  return def ? def->GetFormat() : kDefaultFormat;
}

const GridFont* CGridCell::GetFont() const {
  if (font_) return font_.get();
  const CGridDefaultCell* def = GetDefaultCell();
  return def ? def->GetFont() : nullptr;
}

std::uint32_t CGridCell::GetMargin() const {
  // A margin of 0 is a real setting; only the marker value falls through to the default cell, or
  // to 3 without one.
  if (margin_ != 0xFFFFFFFFu) return margin_;
  const CGridDefaultCell* def = GetDefaultCell();
  return def ? def->GetMargin() : 3;
}

// ---- CGridDefaultCell -----------------------------------------------------------------------

CGridDefaultCell::CGridDefaultCell() {
  SetFormat(kDefaultFormat);
  GridFont f;
  // The project's fixed substitute for the system's message font, so pictures and print-outs
  // are the same on every machine.
  f.font = QFont(QStringLiteral("DejaVu Sans"));
  f.font.setPointSize(9);
  // This also sets the margin and the default size, which are measured from the font.
  SetFont(&f);
}

void CGridDefaultCell::SetFont(const GridFont* f) {
  // A default cell has nothing further to fall back on, so null leaves the font as it is.
  if (!f) return;
  font_ = *f;
  if (!QGuiApplication::instance()) {
    CGridCell::SetMargin(3);
    size_ = QSize(40, 16);
    return;
  }
  const QFontMetrics fm(font_.font);
  // The margin is the width of one space and replaces any margin set earlier, so a custom margin
  // has to be set after the font.
  CGridCell::SetMargin(std::uint32_t(fm.horizontalAdvance(QLatin1Char(' '))));
  // The height is one and a half lines, rounded down: a font height of 15 gives 22.
  size_ = QSize(fm.horizontalAdvance(QStringLiteral(" XXXXXXXXXXXX ")), fm.height() * 3 / 2);
}
