/*
 * The popup's rows are painted by a delegate that passes each one to CODCombo::DrawItem, so the
 * look of an item is decided in one place. DrawItem takes the image id from the upper half of the
 * item data and asks bitmapLoader for the picture, which is drawn on the fly by default. The
 * delegate also fixes the row height.
 */
#include "controls/od_combo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace controls {
namespace {

class ItemDelegate : public QStyledItemDelegate {
 public:
  // The combo is parent as well as drawing target, so the delegate is deleted with it.
  explicit ItemDelegate(CODCombo* combo) : QStyledItemDelegate(combo), combo_(combo) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    combo_->DrawItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), CODCombo::kItemHeight};
  }

 private:
  CODCombo* combo_;
};

// The record-type images: a small framed tile with a letter, one colour per id, 16 x 14 in the
// window's units and drawn at the screen's scale (an enlarged 16 x 14 picture blurred the
// letter on a 150 % or 200 % screen).
QPixmap ProgramBitmap(int id) {
  // At a ratio of 1.5 the pixmap has 24 x 21 real pixels, yet the painter below still works in 16
  // x 14 units. Without an application object the ratio is 1.
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  QPixmap pixmap((QSizeF(16, 14) * ratio).toSize());
  pixmap.setDevicePixelRatio(ratio);
  const QColor colour = id == 391 ? QColor(200, 120, 40) : id == 398 ? QColor(60, 150, 80) : QColor(64, 137, 206);
  pixmap.fill(colour);
  QPainter p(&pixmap);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, 16, 14), Qt::AlignCenter, id == 391 ? "R" : id == 398 ? "F" : "S");
  return pixmap;
}

}  // namespace

CODCombo::CODCombo(QWidget* parent) : QComboBox(parent), bitmapLoader(ProgramBitmap) {
  setItemDelegate(new ItemDelegate(this));
}

int CODCombo::AddItem(const QString& text, uint32_t data) {
  addItem(text, QVariant::fromValue(data));
  return count() - 1;
}

// An index out of range gives an invalid variant, which reads as 0 and so means no bitmap.
uint32_t CODCombo::ItemData(int index) const { return itemData(index).value<uint32_t>(); }

void CODCombo::DrawItem(QPainter& painter, const QRect& rect, int index, bool selected) const {
  if (index < 0 || index >= count()) return;
  const QPalette& pal = palette();
  const QRect right = rect.adjusted(kBitmapStrip, 0, 0, 0);
  painter.fillRect(right, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
  // Data 0x01870005 yields id 0x187, which is 391, and leaves the 5 to the owner. With an empty
  // bitmapLoader the image is skipped and the text still appears.
  if (const int id = int(ItemData(index) >> 16); id != 0 && bitmapLoader)
    painter.drawPixmap(rect.topLeft() + QPoint(1, 1), bitmapLoader(id));
  const QString text = itemText(index);
  if (text.isEmpty()) return;
  painter.save();
  painter.setFont(font());
  painter.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
  painter.drawText(right, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  painter.restore();
}

}  // namespace controls
