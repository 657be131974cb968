// A combo box whose items the program draws: each item's 32-bit data holds a bitmap id in its
// high 16 bits (0: none) and the owner's number in the low 16; the bitmap stands at the left
// edge, the text 20 pixels in. Every item is 16 pixels high.
#pragma once
#include <cstdint>
#include <functional>

#include <QComboBox>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace controls {

class CODCombo : public QComboBox {
 public:
  static constexpr int kItemHeight = 16;
  static constexpr int kBitmapStrip = 20;  // the unhighlighted left part that holds the bitmap

  explicit CODCombo(QWidget* parent = nullptr);

  static uint32_t MakeItemData(uint16_t bitmapId, uint16_t low) { return uint32_t(bitmapId) << 16 | low; }
  int AddItem(const QString& text, uint32_t data);
  uint32_t ItemData(int index) const;
  // The bitmap of a resource id; the program's images by default.
  std::function<QPixmap(int id)> bitmapLoader;

  // Draws one item into the rectangle, as the list shows it.
  void DrawItem(QPainter& painter, const QRect& rect, int index, bool selected) const;
};

}  // namespace controls
