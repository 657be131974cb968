// Printing the grid: begin (font, page geometry, page count), one page (header, row and
// column headings, the cells of the page, footer), end. platform::PrintDriver calls the
// three steps on a printer, a PDF file or the preview.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>

#include "controls/grid/grid_ctrl.h"
#include "controls/grid/grid_memdc.h"
#include "platform/ui/fonts.h"
#include "platform/ui/qt_text.h"

namespace {

// Rounds to the nearest whole number for non-negative input by adding half the divisor first. The
// product is formed in long long, so page sizes cannot overflow int before the division. A zero
// divisor gives 0, which covers a paper width of 0.
int MulDiv(long long a, long long b, long long c) {
  if (c == 0) return 0;
  return int((a * b + (c / 2)) / c);
}

// Counts pages over sizes from `first`: a new page starts when the running sum passes
// `room`, with that entry as its first. Returns the page count, and through firstOf the
// first entry of page `wanted` (1-based). An entry larger than the room gets a page of its
// own rather than leaving the page before it empty.
int CountPages(const std::vector<std::uint32_t>& sizes, int first, int room, int wanted = 0, int* firstOf = nullptr) {
  // Starts at 1, so a grid without entries after `first` still has one page. With sizes 40, 40, 40
  // and room 100 the sums run 40, 80, 120; the third entry passes the room and opens page 2.
  int pages = 1;
  long long sum = 0;
  // This stays the answer for page 1, and also when `wanted` is beyond the last page.
  if (firstOf) *firstOf = first;
  for (int i = first; i < int(sizes.size()); ++i) {
    const long long before = sum;
    sum += sizes[std::size_t(i)];
    // Testing `before` and not the index means that hidden entries of size 0 do not count as
    // content: an oversized entry behind them stays on the current page.
    if (sum > room && before > 0) {
      ++pages;
      sum = sizes[std::size_t(i)];
      if (firstOf && pages == wanted) *firstOf = i;
    }
  }
  return pages;
}

}  // namespace

// Sets up everything OnPrint reads: the font, the two character units, the logical page and the
// page counts. Without a device it returns before printing_ is set, and OnPrint then draws
// nothing.
void CGridCtrl::OnBeginPrinting(QPainter& p, platform::PrintInfo& info) {
  QPaintDevice* device = p.device();
  if (!device) return;
  printing_ = true;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screenDpiX = screen ? int(screen->logicalDotsPerInchX()) : 96;
  const int screenDpiY = screen ? int(screen->logicalDotsPerInchY()) : 96;
  const int printerDpiX = device->logicalDpiX(), printerDpiY = device->logicalDpiY();

  platform::EnsureReportFonts();
  printerFont_ = QFont(QStringLiteral("DejaVu Sans"));
  printerFont_.setPixelSize(10);
  printerFont_.setWeight(QFont::Normal);
  // Measured without the target device, so the text units are in the same logical units as the
  // grid's row heights and column widths. The window set in OnPrint scales both to the paper
  // together.
  const QFontMetrics fm(printerFont_);
  charWidth_ = fm.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ")) / 52;
  lineHeight_ = fm.height();

  const int sideMargins = (leftMargin_ + rightMargin_) * charWidth_;
  paperSize_ = info.pageRect.isValid() ? info.pageRect.size() : QSize(device->width(), device->height());
  // Here the page is made as wide as all columns plus the margins, so one page across is enough.
  // The height follows the paper's proportions, which keeps the scale equal in both directions: a
  // width of 800 on paper of 2100 x 2970 gives 800 x 1131.
  if (!printScreenSize_) {
    const int width = GetVirtualWidth() + sideMargins;
    logicalPage_ = QSize(width, MulDiv(width, paperSize_.height(), paperSize_.width()));
  } else {
    // Converts the paper size to screen pixels, then takes three quarters of it. Fewer logical
    // units over the same paper make the print larger: 4800 dots at 600 dpi with a 96 dpi screen
    // give 768, then 576 units.
    logicalPage_ = QSize(paperSize_.width() * screenDpiX / std::max(1, printerDpiX) * 3 / 4,
                         paperSize_.height() * screenDpiY / std::max(1, printerDpiY) * 3 / 4);
  }
  // Only the room for scrolling cells is left: the fixed rows, header, footer and both gaps repeat
  // on every page and are taken off first.
  pageHeight_ = logicalPage_.height() - GetFixedRowHeight() -
                (headerHeight_ + footerHeight_ + 2 * gap_) * lineHeight_;
  pageWidth_ = logicalPage_.width() - GetFixedColumnWidth() - sideMargins;
  // OnPrint calls CountPages again with the same sizes, start and room to find where a page
  // begins. Change the arguments in both places, or the page count and the printed pages no longer
  // agree.
  const int vertical = CountPages(rowHeights_, fixedRows_, pageHeight_);
  pageMultiplier_ = printScreenSize_ ? CountPages(colWidths_, fixedCols_, pageWidth_) : 1;
  printPages_ = vertical * pageMultiplier_;
  info.minPage = 1;
  info.maxPage = printPages_;
  info.currentPage = 1;
}

void CGridCtrl::OnPrint(QPainter& painter, platform::PrintInfo& info) {
  if (!painter.device() || !printing_) return;
  CMyMemDC dc(painter);
  QPainter& p = dc.Painter();
  p.setFont(printerFont_);
  // The window starts at minus the left margin, so x = 0 is the left edge of the headings and of
  // both bands. Window and viewport together scale the logical page to the whole paper.
  p.setWindow(QRect(-leftMargin_ * charWidth_, 0, logicalPage_.width(), logicalPage_.height()));
  p.setViewport(QRect(QPoint(0, 0), paperSize_));
  const int sideMargins = (leftMargin_ + rightMargin_) * charWidth_;
  const int bandWidth = logicalPage_.width() - sideMargins;

  OnPrintHeader(p, QRect(0, 0, bandWidth, headerHeight_ * lineHeight_));
  const int fixedH = GetFixedRowHeight(), fixedW = GetFixedColumnWidth();
  const int headingsTop = (headerHeight_ + gap_) * lineHeight_;
  const int cellsTop = headingsTop + fixedH;

  const int n = info.currentPage;
  // Pages run across first, then down. With 3 pages across, page 5 gives (5 + 2) / 3 = 2 and 5 % 3
  // = 2: second strip down, second across. Page 6 has remainder 0 and so is the third across.
  const int verticalIndex = (n + pageMultiplier_ - 1) / pageMultiplier_;
  const int across = n % pageMultiplier_ == 0 ? pageMultiplier_ : n % pageMultiplier_;
  int firstRow = fixedRows_, firstCol = fixedCols_;
  CountPages(rowHeights_, fixedRows_, pageHeight_, verticalIndex, &firstRow);
  CountPages(colWidths_, fixedCols_, pageWidth_, across, &firstCol);

  // Four runs make up the page: row headings, corner, column headings, cells. Headings share the
  // first entry and the limit of the cells they belong to, so both stop at the same row or column.
  // INT_MAX means no limit in that direction.
  PrintCellRun(p, firstRow, rows_ - 1, 0, fixedCols_ - 1, INT_MAX, pageHeight_, cellsTop, 0);
  PrintCellRun(p, 0, fixedRows_ - 1, 0, fixedCols_ - 1, INT_MAX, INT_MAX, headingsTop, 0);
  PrintCellRun(p, 0, fixedRows_ - 1, firstCol, cols_ - 1, pageWidth_, INT_MAX, headingsTop, fixedW);
  PrintCellRun(p, firstRow, rows_ - 1, firstCol, cols_ - 1, pageWidth_, pageHeight_, cellsTop, fixedW);

  const int footerH = footerHeight_ * lineHeight_;
  OnPrintFooter(p, QRect(0, logicalPage_.height() - footerH, bandWidth, footerH), info);
}

void CGridCtrl::PrintCellRun(QPainter& p, int firstRow, int lastRow, int firstCol, int lastCol,
                             int maxWidth, int maxHeight, int y0, int x0) {
  // A grid without fixed rows or columns passes -1 as the last index, and the run is then empty.
  if (firstRow > lastRow || firstCol > lastCol || firstRow < 0 || firstCol < 0) return;
  p.save();
  // Width 0 is a cosmetic pen: one device pixel wide, whatever the scale from window to viewport.
  const QPen linePen(Qt::black, 0);
  // The first row or column of a page prints even when it is larger than the page, cut at
  // the page's edge, so that it is not lost.
  bool clipped = false;
  auto cutAtPageEdge = [&] {
    if (clipped) return;
    clipped = true;
    // The clip is set once and lasts until the restore at the end of the run. Halving INT_MAX
    // keeps the rectangle's right and bottom edges from overflowing when a direction has no limit.
    p.setClipRect(QRect(x0, y0, std::min(maxWidth, INT_MAX / 2), std::min(maxHeight, INT_MAX / 2)), Qt::IntersectClip);
  };
  long long y = y0;
  for (int r = firstRow; r <= lastRow; ++r) {
    const int h = int(rowHeights_[std::size_t(r)]);
    if (h == 0) continue;
    if (y - y0 + h > maxHeight) {
      // y moves only after a row of non-zero height, so this asks whether the page already holds a
      // row. If it does, the row is left to the next page.
      if (y > y0) break;
      cutAtPageEdge();
    }
    long long x = x0;
    bool firstPrintedCol = true;
    for (int c = firstCol; c <= lastCol; ++c) {
      const int w = int(colWidths_[std::size_t(c)]);
      if (w == 0) continue;
      if (x - x0 + w > maxWidth) {
        if (x > x0) break;
        cutAtPageEdge();
      }
      // Right and bottom are the last pixel of the cell: x = 0 with w = 60 gives right = 59, and
      // the next cell starts at 60.
      const GridRect rect{int(x), int(y), int(x) + w - 1, int(y) + h - 1};
      if (CGridCellBase* cell = GetCell(r, c)) cell->PrintCell(p, r, c, rect);
      // Set again for each cell, so the lines do not depend on the pen left by PrintCell.
      p.setPen(linePen);
      // Bit 1 asks for horizontal lines, bit 2 for vertical ones. Each cell draws its bottom and
      // right edge; the outer top and left edges need the extra lines.
      if (gridLines_ & 1) {
        p.drawLine(rect.left, rect.bottom, rect.right, rect.bottom);
        if (r == 0) p.drawLine(rect.left, rect.top, rect.right, rect.top);
      }
      if (gridLines_ & 2) {
        p.drawLine(rect.right, rect.top, rect.right, rect.bottom);
        if (firstPrintedCol) p.drawLine(rect.left, rect.top, rect.left, rect.bottom);
      }
      firstPrintedCol = false;
      x += w;
    }
    y += h;
  }
  p.restore();
}

void CGridCtrl::OnPrintHeader(QPainter& p, const QRect& band) {
  QString centre;
  // Takes the nearest ancestor with a window title; if there is none, the centre of the header
  // stays empty.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (!w->windowTitle().isEmpty()) {
      centre = TitleShown(w->windowTitle());
      break;
    }
  }
  const QString title = QGuiApplication::applicationDisplayName();
  p.save();
  QFont bold = printerFont_;
  bold.setWeight(QFont::Bold);
  p.setFont(bold);
  p.setPen(Qt::black);
  p.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, centre);
  p.drawText(band, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, title);
  p.setPen(QPen(Qt::black, 0));
  p.drawLine(band.left(), band.bottom(), band.right(), band.bottom());
  p.restore();
}

void CGridCtrl::OnPrintFooter(QPainter& p, const QRect& band, const platform::PrintInfo& info) {
  p.save();
  p.setPen(QPen(Qt::black, 0));
  p.drawLine(band.left(), band.top(), band.right(), band.top());
  QFont bold = printerFont_;
  bold.setWeight(QFont::Bold);
  p.setFont(bold);
  p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             QStringLiteral("Page %1 of %2").arg(info.currentPage).arg(printPages_));
  char when[128] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(when, sizeof when, "%c", &local);
  // strftime writes in the encoding of the C locale, hence the conversion from local 8-bit text.
  p.drawText(band, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromLocal8Bit(when));
  p.restore();
}

void CGridCtrl::OnEndPrinting(QPainter&, platform::PrintInfo&) {
  // From here OnPrint draws nothing until OnBeginPrinting has run again.
  printing_ = false;
  printerFont_ = QFont();
}
