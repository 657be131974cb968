// CMyMemDC: drawing that goes straight to its target. Qt back-buffers every widget paint
// already, so no off-screen copy is made; on a printer or PDF device the picture goes to the
// device as it is drawn. The target painter's state is restored when the object ends.
#pragma once
#include <QPagedPaintDevice>
#include <QPainter>

class CMyMemDC {
 public:
  explicit CMyMemDC(QPainter& target) : target_(target) { target_.save(); }
  ~CMyMemDC() { target_.restore(); }
  CMyMemDC(const CMyMemDC&) = delete;
  CMyMemDC& operator=(const CMyMemDC&) = delete;

  QPainter& Painter() { return target_; }
  QPainter* operator->() { return &target_; }
  bool IsPrinting() const { return dynamic_cast<QPagedPaintDevice*>(target_.device()) != nullptr; }

 private:
  QPainter& target_;
};
