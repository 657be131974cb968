/*
 * Draws a bar chart with a value axis, point labels and axis titles in a Qt widget. SetPointCount
 * sizes the value and label storage, SetPointLabel fills in the labels, and AutoScale derives the
 * axis limits from the values and asks for a repaint. paintEvent hands its painter to DrawGraph,
 * which works everything out again from the members on each call, so a change to the values moves
 * the axis only after another AutoScale.
 */
#include "controls/chart_window.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/ui/fonts.h"

namespace {

// The left margin holds the value labels and the rotated title, the bottom one the point labels
// and the horizontal title.
constexpr int kInsetLeft = 50;
constexpr int kInsetTop = 20;
constexpr int kInsetRight = 10;
constexpr int kInsetBottom = 45;
// A value axis that would need more grid lines than this is not drawn (a scale an owner
// wrote by hand, or values of no sensible size).
constexpr double kMaxGridLines = 2000;

// A COLORREF keeps red in its lowest byte, so 0x0000FF is pure red.
QColor Colour(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

int GridStep(double range) { return range <= 10 ? 2 : range <= 100 ? 10 : 20; }

}  // namespace

CTrevikGraph::CTrevikGraph(QWidget* parent) : QWidget(parent) {}

BOOL CTrevikGraph::SetPointCount(int n) {
  if (n < 1 || n > kMaxPoints) return FALSE;
  // Every value goes back to zero, even when the count is unchanged, so values belong in after
  // this call. A refused count changes nothing.
  m_fValues.assign(static_cast<size_t>(n), 0.0f);
  m_strLabels.resize(n);  // labels that stay in range are kept
  m_nPointCount = n;
  return TRUE;
}

void CTrevikGraph::SetPointLabel(int index, const QString& label) {
  if (index < 0 || index >= m_nPointCount) return;
  m_strLabels[index] = label;
}

// Limits move outward to multiples of ten and always take in zero: values from -3 to 47.3 give -10
// to 50. NaN values drop out because their comparisons are false.
void CTrevikGraph::AutoScale() {
  if (m_nPointCount >= 1 && !m_fValues.empty()) {
    float smallest = 999999.0f;
    float largest = -999999.0f;
    for (int i = 0; i < m_nPointCount && i < static_cast<int>(m_fValues.size()); ++i) {
      smallest = std::min(smallest, m_fValues[i]);
      largest = std::max(largest, m_fValues[i]);
    }
    m_fTop = static_cast<float>(std::ceil(std::max(0.0f, largest) / 10.0) * 10.0);
    m_fBottom = static_cast<float>(std::floor(std::min(0.0f, smallest) / 10.0) * 10.0);
  }
  // All-zero values would leave an empty range; this makes it 0 to 80.
  if (m_fTop == m_fBottom) m_fTop = m_fBottom + 80;
  update();
}

void CTrevikGraph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawGraph(&painter);
}

void CTrevikGraph::DrawGraph(QPainter* dc) {
  if (!dc) return;
  dc->save();
  dc->setRenderHint(QPainter::Antialiasing, false);
  const QRect client = rect();
  const int n = m_nPointCount;

  // Plot edges as pixel boundaries: left and top inclusive, right and bottom exclusive; the
  // width is cut to whole slots.
  const int left = kInsetLeft;
  const int top = kInsetTop;
  int right = client.width() - kInsetRight;
  const int bottom = client.height() - kInsetBottom;
  const int slot = n > 0 && right > left ? (right - left) / n : 0;
  // With a width of 400 and 12 points, 340 pixels give slots of 28, and the right edge moves from
  // 390 to 386.
  if (n > 0) right = left + n * slot;
  m_rcPlot = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));

  dc->fillRect(client, Colour(m_crBackground));
  const QColor frame = Colour(m_crFrame);
  if (right - left < 2 || bottom - top < 2) {
    dc->restore();
    return;
  }
  dc->fillRect(m_rcPlot, Colour(m_crPlotArea));
  dc->setPen(QPen(frame, 0));
  dc->setBrush(Qt::NoBrush);
  dc->drawRect(m_rcPlot.adjusted(0, 0, -1, -1));

  // A scale that is not ordered (nothing scaled yet) or absurdly wide has no grid, value
  // labels or bars.
  const double range = static_cast<double>(m_fTop) - m_fBottom;
  const int step = GridStep(range);
  // valueToY divides by the range and clamps between the limits, so it may be called only when
  // this holds.
  const bool scaled = std::isfinite(range) && range > 0 && range / step <= kMaxGridLines;
  auto valueToY = [&](double v) {
    v = std::clamp(v, static_cast<double>(m_fBottom), static_cast<double>(m_fTop));
    return bottom - 1 - static_cast<int>(std::lround((v - m_fBottom) * (bottom - 1 - top) / range));
  };

  if (scaled) {
    for (double v = m_fBottom + step; v <= m_fTop - step; v += step) {
      const int y = valueToY(v);
      dc->drawLine(left, y, right - 1, y);
    }
  }
  // Separators halfway between neighbouring bars (on the slot edges), and the plot's edges.
  for (int i = 0; i <= n && slot > 0; ++i) {
    const int x = i == n ? right - 1 : left + i * slot;
    dc->drawLine(x, top + 1, x, bottom - 1);
  }

  QFont font = platform::ReportFont();
  font.setPixelSize(std::max(1, m_nFontHeight));
  dc->setFont(font);
  dc->setPen(Qt::black);
  const int lineHeight = dc->fontMetrics().height();
  // A step of zero would keep the label loop from ever ending.
  const int labelStep = std::max(1, m_nLabelStep);
  for (int i = 0; i < n && slot > 0; i += labelStep) {
    const QRect r(left + i * slot, bottom + 2, slot, lineHeight);
    dc->drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, m_strLabels.value(i));
  }
  if (scaled) {
    for (double v = m_fBottom; v <= m_fTop; v += step) {
      const QRect band(0, valueToY(v) - 10, left - 5, 20);
      dc->drawText(band, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                   QString::number(static_cast<int>(v)));
    }
  }
  dc->drawText(QRect(0, client.height() - lineHeight - 2, client.width(), lineHeight),
               Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine | Qt::TextDontClip, m_strXAxisTitle);
  dc->save();
  dc->translate(2, client.height() / 2);
  dc->rotate(-90);
  dc->drawText(QRect(-client.height() / 2, 0, client.height(), lineHeight),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, m_strYAxisTitle);
  dc->restore();

  if (scaled && slot > 0) {
    const int barWidth = static_cast<int>(slot * 0.75);
    // Clamping puts the baseline on the nearest plot edge when the scale leaves out zero.
    const int zero = valueToY(0);
    const QColor fill = Colour(m_crBarFill);
    for (int i = 0; i < n && i < static_cast<int>(m_fValues.size()); ++i) {
      const float v = m_fValues[i];
      if (v == 0.0f || std::isnan(v)) continue;
      const int y = valueToY(v);
      // A bar above the zero line reaches one pixel further down, onto the line.
      const int barTop = v > 0 ? y : zero;
      const int barBottom = v > 0 ? zero + 1 : y;  // exclusive
      if (barBottom <= barTop || barWidth < 1) continue;
      const QRect bar(left + i * slot + (slot - barWidth) / 2, barTop, barWidth, barBottom - barTop);
      dc->fillRect(bar, frame);
      if (bar.width() > 2 && bar.height() > 2) dc->fillRect(bar.adjusted(1, 1, -1, -1), fill);
    }
  }
  dc->restore();
}
