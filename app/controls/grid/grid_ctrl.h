// CGridCtrl: the program's own table window. Fixed heading rows and columns that never
// scroll, cells with their own text, colours, fonts and images (or, in virtual mode, cells
// asked for from the owner as they are drawn), selection by mouse and keyboard, sizing by
// dragging the dividers, in-place editing that the owner may veto, title tips, the
// clipboard, drag and drop, sorting by a column and printing.
//
// Built on QAbstractScrollArea: the viewport is the client area, scroll positions are pixel
// offsets into the non-fixed area (the view starts at a cell boundary), and Qt's
// back-buffered painting replaces the off-screen drawing context. The owner hears of events
// through a CGridListener (the reply of OnGridNotify can veto an edit).
#pragma once
#include <QAbstractScrollArea>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "controls/grid/grid_cell.h"
#include "controls/grid/grid_inplace_edit.h"
#include "controls/grid/grid_title_tip.h"
#include "controls/grid/grid_types.h"
#include "platform/ui/print_driver.h"

class QMimeData;
class QPainter;

class CGridCtrl : public QAbstractScrollArea, public platform::Printable {
  Q_OBJECT

 public:
  using CellFactory = std::function<std::unique_ptr<CGridCellBase>()>;
  using VirtualCallback = std::function<bool(GridDisplayInfo&, std::intptr_t)>;
  using CompareFunc = std::function<int(const CGridCellBase*, const CGridCellBase*, std::intptr_t)>;

  explicit CGridCtrl(QWidget* parent = nullptr);
  ~CGridCtrl() override;

  // Places the grid as a child of parent with the given geometry and control id, and sizes
  // the row and column arrays to the counts with the default cell's height and width.
  bool Create(const QRect& rect, QWidget* parent, int id);
  int GetDlgCtrlID() const { return id_; }
  void SetDlgCtrlID(int id) { id_ = id; }
  void SetListener(CGridListener* l) { listener_ = l; }

  // Counts.
  int GetRowCount() const { return rows_; }
  int GetColumnCount() const { return cols_; }
  int GetFixedRowCount() const { return fixedRows_; }
  int GetFixedColumnCount() const { return fixedCols_; }
  bool SetRowCount(int rows);
  bool SetColumnCount(int cols);
  bool SetFixedRowCount(int n);
  bool SetFixedColumnCount(int n);
  bool DeleteAllItems();

  // Cells.
  CGridCellBase* GetCell(int row, int col) const;
  bool SetCell(int row, int col, CGridCellBase* cell);  // the grid takes ownership
  bool SetItem(const GridItemInfo& item);
  bool GetItem(GridItemInfo& item) const;
  bool SetItemText(int row, int col, const QString& text);
  QString GetItemText(int row, int col) const;
  bool SetItemState(int row, int col, std::uint32_t state);
  std::uint32_t GetItemState(int row, int col) const;
  bool SetItemBkColor(int row, int col, COLORREF c);
  bool SetItemFgColor(int row, int col, COLORREF c);
  bool SetItemImage(int row, int col, int image);
  int GetItemImage(int row, int col) const;
  bool SetItemData(int row, int col, std::intptr_t data);
  std::intptr_t GetItemData(int row, int col) const;
  bool SetItemFormat(int row, int col, std::uint32_t format);
  bool SetItemFont(int row, int col, const GridFont* font);
  bool IsValid(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
  bool IsValid(const CCellID& c) const { return IsValid(c.row, c.col); }
  bool IsValid(const CellRange& r) const;
  bool IsCellEditable(int row, int col) const;
  bool IsCellSelected(int row, int col) const;
  bool IsCellFixed(int row, int col) const { return row < fixedRows_ || col < fixedCols_; }

  // The class of new cells: anything not derived from CGridCellBase yields no cells.
  template <class T>
  void SetDefaultCellType() {
    if constexpr (std::is_base_of_v<CGridCellBase, T>)
      factory_ = [] { return std::unique_ptr<CGridCellBase>(new T); };
    else
      factory_ = nullptr;
  }
  CGridDefaultCell* GetDefaultCell(bool fixedRow, bool fixedCol);
  const CGridDefaultCell* GetDefaultCell(bool fixedRow, bool fixedCol) const;

  // Virtual mode: no stored cells; one shared cell is filled per GetCell.
  void SetVirtualMode(bool on);
  bool GetVirtualMode() const { return virtualMode_; }
  void SetCallbackFunc(VirtualCallback cb, std::intptr_t lParam);

  // Sizes (0 = hidden; 0xFFFFFFFF outside the grid).
  std::uint32_t GetRowHeight(int row) const;
  std::uint32_t GetColumnWidth(int col) const;
  bool SetRowHeight(int row, int height);
  bool SetColumnWidth(int col, int width);
  int GetVirtualHeight() const;
  int GetVirtualWidth() const;
  int GetFixedRowHeight() const;
  int GetFixedColumnWidth() const;
  bool AutoSizeColumn(int col, int mode = 0, bool resetScroll = true);
  bool AutoSizeRow(int row, bool resetScroll = true);
  void AutoSizeColumns();
  void AutoSizeRows();
  void ExpandColumnsToFit(bool expandFixed = true);
  void ExpandLastColumn();
  void ExpandRowsToFit(bool expandFixed = true);

  // Geometry.
  bool GetCellRect(int row, int col, GridRect& rect) const;
  bool IsCellVisible(int row, int col) const;
  CCellID GetCellFromPt(QPoint pt) const;
  CCellID GetTopleftNonFixedCell() const;
  CellRange GetVisibleNonFixedCellRange() const;
  bool InvalidateCellRect(int row, int col);
  bool RedrawCell(int row, int col);
  void Refresh();
  void ResetScrollBars();
  void EnsureVisible(int row, int col);

  // Settings.
  void SetEditable(bool on) { editable_ = on; }
  bool IsEditable() const { return editable_; }
  void SetModified(bool modified = true, int row = -1, int col = -1);
  bool GetModified() const { return modified_; }
  void EnableDragAndDrop(bool on);
  bool GetDragAndDrop() const { return dragAndDrop_; }
  void SetListMode(bool on) { listMode_ = on; }
  bool GetListMode() const { return listMode_; }
  void SetSingleRowSelection(bool on) { singleRowSel_ = on; }
  void SetSingleColSelection(bool on) { singleColSel_ = on; }
  void SetRedraw(bool allow);
  bool IsDrawingAllowed() const { return allowDraw_; }
  void EnableSelection(bool on);
  bool IsSelectable() const { return enableSelection_; }
  void SetFixedColumnSelection(bool on) { fixedColSelection_ = on; }
  void SetFixedRowSelection(bool on) { fixedRowSelection_ = on; }
  void SetHeaderSort(bool on) { sortOnClick_ = on; }
  bool GetHeaderSort() const { return sortOnClick_; }
  void SetHandleTabKey(bool on) { handleTabKey_ = on; }
  void EnableTitleTips(bool on) { titleTips_ = on; }
  bool GetTitleTips() const { return titleTips_; }
  void SetGridLines(int mode);
  int GetGridLines() const { return gridLines_; }
  void SetGridBkColor(COLORREF c) { gridBkColor_ = c; }
  COLORREF GetGridBkColor() const { return gridBkColor_; }
  void SetGridLineColor(COLORREF c) { gridLineColor_ = c; }
  COLORREF GetGridLineColor() const { return gridLineColor_; }
  void SetTitleTipTextClr(COLORREF c) { titleTipTextClr_ = c; }
  void SetTitleTipBackClr(COLORREF c) { titleTipBackClr_ = c; }
  void SetTrackFocusCell(bool on) { trackFocusCell_ = on; }
  bool GetTrackFocusCell() const { return trackFocusCell_; }
  void SetFrameFocusCell(bool on) { frameFocusCell_ = on; }
  bool GetFrameFocusCell() const { return frameFocusCell_; }
  void SetAutoSizeStyle(int mode) { autoSizeMode_ = mode; }
  void SetColumnResize(bool on) { allowColResize_ = on; }
  void SetRowResize(bool on) { allowRowResize_ = on; }
  void SetHiddenColUnhide(bool on) { unhideCols_ = on; }
  void SetHiddenRowUnhide(bool on) { unhideRows_ = on; }
  void SetColumnHiding(bool on) { allowColHide_ = on; }
  void SetRowHiding(bool on) { allowRowHide_ = on; }
  void SetImageList(const QList<QPixmap>* images) { images_ = images; }
  const QList<QPixmap>* GetImageList() const { return images_; }
  int GetMouseWheelLines() const { return wheelLines_; }
  int GetMouseMode() const { return mouseMode_; }
  void SetShadedPrintOut(bool on) { shadedPrintOut_ = on; }
  bool GetShadedPrintOut() const { return shadedPrintOut_; }
  void SetPrintScreenSize(bool on) { printScreenSize_ = on; }
  bool IsPrinting() const { return printing_; }

  // Focus and selection.
  CCellID SetFocusCell(CCellID cell);
  CCellID GetFocusCell() const { return focusCell_; }
  void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRepaint = false,
                        bool select = true);
  void SetSelectedRange(const CellRange& r, bool forceRepaint = false, bool select = true) {
    SetSelectedRange(r.minRow, r.minCol, r.maxRow, r.maxCol, forceRepaint, select);
  }
  CellRange GetSelectedCellRange() const;
  int GetSelectedCount() const { return int(selected_.size()); }
  void ResetSelectedRange();
  void SelectAllCells();
  void OnEditSelectAll();

  // Editing.
  virtual void OnEditCell(int row, int col, QPoint point, int key);
  virtual void OnEndEditCell(int row, int col, const QString& text);
  virtual bool ValidateEdit(int row, int col, const QString& text);
  virtual void EndEditing();
  CInPlaceEdit* GetInPlaceEdit() const;
  // Called by the in-place editor when it loses the focus (once).
  void OnInPlaceEditEnd(int row, int col, const QString& text, int lastKey);
  CTitleTip* GetTitleTip() const { return titleTip_; }

  // Clipboard, drag and drop, sorting.
  QByteArray CopyTextBlock() const;  // the tab/CR LF block with its zero byte
  std::unique_ptr<QMimeData> CopyTextFromGrid() const;
  bool PasteTextToGrid(CCellID target, const QMimeData* data, bool selectPastedCells = true);
  void CutSelectedText();
  void OnEditCopy();
  void OnEditCut();
  void OnEditPaste();
  bool CanEditPaste() const;
  virtual void OnBeginDrag();
  bool SortTextItems(int col, bool ascending, std::intptr_t data = 0);
  bool SortItems(CompareFunc compare, int col, bool ascending, std::intptr_t data = 0);
  void SetCompareFunction(CompareFunc f) { compare_ = std::move(f); }
  int GetSortColumn() const { return sortColumn_; }
  bool GetSortAscending() const { return sortAscending_; }
  void SetSortColumn(int col);
  static int CompareText(const CGridCellBase* a, const CGridCellBase* b, std::intptr_t);

  // Printing: the three steps the print driver calls. The painter is open on the printer or
  // PDF device; the paper is the page rectangle of the print information, in device pixels.
  virtual void OnBeginPrinting(QPainter& p, platform::PrintInfo& info);
  virtual void OnPrint(QPainter& p, platform::PrintInfo& info);
  virtual void OnEndPrinting(QPainter& p, platform::PrintInfo& info);
  void BeginPrinting(QPainter& p, platform::PrintInfo& info) override { OnBeginPrinting(p, info); }
  void PrintPage(QPainter& p, platform::PrintInfo& info) override { OnPrint(p, info); }
  void EndPrinting(QPainter& p, platform::PrintInfo& info) override { OnEndPrinting(p, info); }
  int GetPrintPageCount() const { return printPages_; }

  // Keyboard entry points (also reached through key events).
  void OnKeyDown(int key, Qt::KeyboardModifiers mods);
  void OnChar(QChar ch, Qt::KeyboardModifiers mods);

  // The drawing of the whole client area (also used by tests and the benchmark).
  virtual void OnDraw(QPainter& p, const QRect& clip);

  // Scrolling by the line/page rules (QAbstractSlider actions).
  void OnHScroll(int action);
  void OnVScroll(int action);

  QSize sizeHint() const override;

 protected:
  virtual CGridCellBase* CreateCell(int row, int col);
  virtual void DestroyCell(int row, int col);
  virtual void OnFixedRowClick(CCellID& cell);
  virtual void OnFixedColumnClick(CCellID& cell);
  virtual void OnPrintHeader(QPainter& p, const QRect& band);
  virtual void OnPrintFooter(QPainter& p, const QRect& band, const platform::PrintInfo& info);
  void PrintCellRun(QPainter& p, int firstRow, int lastRow, int firstCol, int lastCol,
                    int maxWidth, int maxHeight, int y0, int x0);

  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragMoveEvent(QDragMoveEvent*) override;
  void dragLeaveEvent(QDragLeaveEvent*) override;
  void dropEvent(QDropEvent*) override;
  void changeEvent(QEvent*) override;
  bool focusNextPrevChild(bool next) override;
  bool viewportEvent(QEvent*) override;

 public:
  int SendMessageToParent(int row, int col, int code) const;
  void SendCacheHintToParent(const CellRange& range) const;

 private:
  struct Row {
    std::vector<std::unique_ptr<CGridCellBase>> cells;
  };
  static std::uint64_t Key(int row, int col) {
    return (std::uint64_t(std::uint32_t(row)) << 32) | std::uint32_t(col);
  }
  CGridCellBase* RawCell(int row, int col) const;
  void ResetDefaults();
  bool SetTextWithChecks(int row, int col, const QString& text, bool notifyBegin);
  void SetSelectedRangeInternal(const CellRange& range, bool forceRepaint, bool select);
  bool SetFixedCount(Qt::Orientation o, int n);
  void ScrollBy(Qt::Orientation o, int action);
  void OnSelecting(const CCellID& current);
  bool MouseOverColumnResizeArea(QPoint pt) const;
  bool MouseOverRowResizeArea(QPoint pt) const;
  // Limit: the walk gives up (not ok) once the origin passes it.
  QPoint GetCellOrigin(int row, int col, bool* ok, QSize limit = QSize(INT32_MAX, INT32_MAX)) const;
  void InvalidateCell(CCellID c);
  void InvalidateHeadings(CCellID c, CCellID old);
  void UpdateDividerLine(int oldPos, int newPos, bool vertical);
  void OnDragSelectTimer();
  void ShowTitleTipFor(CCellID cell);
  void HideTitleTip();
  void DragLeave();
  bool DragAccepts(const QMimeData* data) const;
  int ScrollPos(Qt::Orientation o) const;
  void SetScrollPos(Qt::Orientation o, int pos);
  int ScrollMax(Qt::Orientation o) const;
  void NotifySelection(int code, CCellID cell) { SendMessageToParent(cell.row, cell.col, code); }
  int ReadWheelLines() const;

  // Settings.
  COLORREF gridBkColor_, gridLineColor_;
  COLORREF winText_, window_, face3d_, shadow3d_;
  COLORREF titleTipTextClr_ = CLR_DEFAULT_MARKER, titleTipBackClr_ = CLR_DEFAULT_MARKER;
  bool virtualMode_ = false;
  std::intptr_t callbackParam_ = 0;
  VirtualCallback callback_;
  int gridLines_ = 3;
  bool editable_ = true, modified_ = false, dragAndDrop_ = false, listMode_ = false;
  bool singleRowSel_ = false, singleColSel_ = false, allowDraw_ = true, enableSelection_ = true;
  bool fixedColSelection_ = true, fixedRowSelection_ = true, sortOnClick_ = false;
  bool handleTabKey_ = true, titleTips_ = true;
  bool printScreenSize_ = false;
  bool unhideCols_ = true, unhideRows_ = true, allowColHide_ = true, allowRowHide_ = true;
  bool trackFocusCell_ = true, frameFocusCell_ = true;
  int autoSizeMode_ = 3;
  int rows_ = 0, fixedRows_ = 0, cols_ = 0, fixedCols_ = 0;
  std::vector<std::uint32_t> rowHeights_, colWidths_;
  CellFactory factory_;
  CGridDefaultCell defCell_, defCellFixedCol_, defCellFixedRow_, defCellFixedBoth_;
  const QList<QPixmap>* images_ = nullptr;
  std::vector<Row> rowData_;
  mutable std::unique_ptr<CGridCell> virtualCell_;

  // Interaction state.
  int mouseMode_ = MOUSE_NOTHING;
  bool lButtonDown_ = false;
  QPoint lButtonDownPoint_, lastMousePoint_;
  CCellID lButtonDownCell_, selectionStartCell_, focusCell_;
  mutable CCellID topLeftCache_;
  QTimer dragSelectTimer_;
  int resizeCaptureRange_ = 3;
  bool allowRowResize_ = true, allowColResize_ = true;
  int wheelLines_ = 3;
  int sizingIndex_ = -1;   // the row or column being sized
  int dividerLine_ = -1;   // the last position of the inverted sizing line
  std::unordered_map<std::uint64_t, CCellID> selected_, prevSelected_;
  QPointer<CTitleTip> titleTip_;
  CCellID tipCell_;
  CCellID lastDragOverCell_;
  QPointer<CInPlaceEdit> editor_;
  CCellID editCell_;
  bool inEndEdit_ = false;
  int id_ = 0;
  CGridListener* listener_ = nullptr;
  bool inResize_ = false;

  // Sorting.
  bool sortAscending_ = true;
  int sortColumn_ = -1;
  CompareFunc compare_;

  // Printing.
  bool shadedPrintOut_ = true;
  bool printing_ = false;
  int printPages_ = 0, pageMultiplier_ = 1;
  int charWidth_ = 0, lineHeight_ = 0;
  QSize paperSize_, logicalPage_;
  int pageHeight_ = 0, pageWidth_ = 0;
  int headerHeight_ = 2, footerHeight_ = 2, leftMargin_ = 4, rightMargin_ = 4;
  int topMargin_ = 1, bottomMargin_ = 1, gap_ = 1;
  QFont printerFont_;
};

// Colours: COLORREF (0x00BBGGRR) to QColor and back.
QColor GridColor(COLORREF c);
COLORREF GridColorRef(const QColor& c);
