/*
 * Each item is painted as usual and then gets its bottom and right edges drawn, so the edges of
 * neighbouring cells join into a grid.
 */
#include "controls/list_grid_lines.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class GridLinesDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    // The view reuses one painter for its items, so the pen must not carry over to the next one.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    const QRect r = option.rect;
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
  }
};

}  // namespace

void ShowGridLines(QAbstractItemView* view) {
  if (view) view->setItemDelegate(new GridLinesDelegate(view));
}
