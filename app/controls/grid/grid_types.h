// Value types shared by the grid control, its cells, its editor and its owners: cell
// coordinates and ranges, the cell state flags, the item record with its mask bits, the
// notification records and codes, colours in the 0x00BBGGRR form with the default marker,
// and the text-drawing format bits. No widget include: owners can fill these anywhere.
#pragma once
#include <QFont>
#include <QString>
#include <cstdint>

class CGridCtrl;

using COLORREF = std::uint32_t;
inline constexpr COLORREF GridRGB(int r, int g, int b) {
  return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
// A cell colour equal to this takes the colour of the matching default cell.
inline constexpr COLORREF CLR_DEFAULT_MARKER = 0xFF000000u;

// Cell state flags.
enum GridCellState : std::uint32_t {
  GVIS_FOCUSED = 0x01,
  GVIS_SELECTED = 0x02,
  GVIS_DROPHILITED = 0x04,
  GVIS_READONLY = 0x08,
  GVIS_FIXED = 0x10,
  GVIS_FIXEDROW = 0x20,
  GVIS_FIXEDCOL = 0x40,
  GVIS_MODIFIED = 0x80,
};

// GridItemInfo mask bits.
enum GridItemMask : std::uint32_t {
  GVIF_TEXT = 0x001,
  GVIF_IMAGE = 0x002,
  GVIF_PARAM = 0x004,
  GVIF_STATE = 0x008,
  GVIF_BKCLR = 0x010,
  GVIF_FGCLR = 0x020,
  GVIF_FORMAT = 0x040,
  GVIF_FONT = 0x080,
  GVIF_MARGIN = 0x100,
  GVIF_EDITATTR = 0x200,
};

// Text-drawing format bits of a cell (the values the stored formats use).
namespace gridfmt {
inline constexpr std::uint32_t DT_LEFT = 0x0;
inline constexpr std::uint32_t DT_CENTER = 0x1;
inline constexpr std::uint32_t DT_RIGHT = 0x2;
inline constexpr std::uint32_t DT_VCENTER = 0x4;
inline constexpr std::uint32_t DT_BOTTOM = 0x8;
inline constexpr std::uint32_t DT_WORDBREAK = 0x10;
inline constexpr std::uint32_t DT_SINGLELINE = 0x20;
inline constexpr std::uint32_t DT_NOPREFIX = 0x800;
inline constexpr std::uint32_t DT_END_ELLIPSIS = 0x8000;
// Left, vertically centred, single line, no prefix processing, end ellipsis.
inline constexpr std::uint32_t kDefaultFormat = 0x8824;
inline constexpr std::uint32_t kUseDefault = 0xFFFFFFFFu;
}  // namespace gridfmt

// Notification codes sent to the grid's owner.
enum GridNotifyCode : int {
  GN_CLICK = -2,
  GN_DBLCLK = -3,
  GN_RCLICK = -5,
  GVN_SELCHANGING = -100,
  GVN_SELCHANGED = -101,
  GVN_BEGINDRAG = -109,
  GVN_ODCACHEHINT = -113,
  GVN_BEGINLABELEDIT = -175,
  GVN_ENDLABELEDIT = -176,
  GVN_GETDISPINFO = -177,
};

// Mouse modes of the grid's state machine.
enum GridMouseMode : int {
  MOUSE_NOTHING = 0,
  MOUSE_SELECT_ALL = 1,
  MOUSE_SELECT_COL = 2,
  MOUSE_SELECT_ROW = 3,
  MOUSE_SELECT_CELLS = 4,
  MOUSE_SCROLLING_CELLS = 5,
  MOUSE_OVER_ROW_DIVIDE = 6,
  MOUSE_SIZING_ROW = 7,
  MOUSE_OVER_COL_DIVIDE = 8,
  MOUSE_SIZING_COL = 9,
  MOUSE_PREPARE_EDIT = 10,
  MOUSE_PREPARE_DRAG = 11,
  MOUSE_DRAGGING = 12,
};

// The key that starts an edit: a character (its Unicode value), a Qt::Key for the
// navigation keys (so "(" and Down never mean the same), or this value for a mouse click.
inline constexpr int GRID_KEY_MOUSE_CLICK = 1;

struct CCellID {
  int row = -1;
  int col = -1;
  CCellID() = default;
  CCellID(int r, int c) : row(r), col(c) {}
  bool IsValid() const { return row >= 0 && col >= 0; }
  bool operator==(const CCellID& o) const { return row == o.row && col == o.col; }
  bool operator!=(const CCellID& o) const { return !(*this == o); }
};

struct CellRange {
  int minRow = -1, minCol = -1, maxRow = -1, maxCol = -1;
  CellRange() = default;
  CellRange(int r0, int c0, int r1, int c1) : minRow(r0), minCol(c0), maxRow(r1), maxCol(c1) {}
  bool IsValid() const {
    return minRow >= 0 && minCol >= 0 && maxRow >= 0 && maxCol >= 0 && minRow <= maxRow &&
           minCol <= maxCol;
  }
  bool InRange(int r, int c) const {
    return r >= minRow && r <= maxRow && c >= minCol && c <= maxCol;
  }
  CCellID TopLeft() const { return {minRow, minCol}; }
  bool operator==(const CellRange& o) const {
    return minRow == o.minRow && minCol == o.minCol && maxRow == o.maxRow && maxCol == o.maxCol;
  }
};

// A rectangle in the edge form the grid's geometry is written in: right and bottom are one
// past the last pixel, so a cell of width w at x has right = x + w - 1 and its fill, "grown
// by one pixel right and down", covers w pixels.
struct GridRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
};

// A cell font: the face plus the escapement that makes vertical text (900 or -900).
struct GridFont {
  QFont font;
  int escapement = 0;
  bool operator==(const GridFont& o) const { return font == o.font && escapement == o.escapement; }
};

struct GridItemInfo {
  int row = -1;
  int col = -1;
  std::uint32_t mask = 0;
  std::uint32_t state = 0;
  std::uint32_t format = 0;
  int image = -1;
  COLORREF bkClr = CLR_DEFAULT_MARKER;
  COLORREF fgClr = CLR_DEFAULT_MARKER;
  std::intptr_t lParam = 0;
  GridFont font;
  bool hasFont = false;  // false: the default cell's font
  std::uint32_t margin = 0;
  QString text;
  std::uint32_t editAttr = 0;
};

struct GridNotifyHeader {
  CGridCtrl* grid = nullptr;
  int idFrom = 0;
  int code = 0;
};

struct GridNotifyInfo {
  GridNotifyHeader hdr;
  int row = -1;
  int col = -1;
};

struct GridDisplayInfo {
  GridNotifyHeader hdr;
  GridItemInfo item;
};

struct GridCacheHint {
  GridNotifyHeader hdr;
  CellRange range;
};

// The grid's owner: receives the notifications. Returning a negative value from
// OnGridNotify vetoes GVN_BEGINLABELEDIT and GVN_ENDLABELEDIT.
class CGridListener {
 public:
  virtual ~CGridListener() = default;
  virtual int OnGridNotify(const GridNotifyInfo&) { return 0; }
  // Virtual mode without a callback: fill info.item for info.item.row/col.
  virtual void OnGridGetDispInfo(GridDisplayInfo&) {}
  virtual void OnGridCacheHint(const GridCacheHint&) {}
  // Posted after a left button release on a valid cell.
  virtual void OnGridCommand(CGridCtrl&) {}
};
