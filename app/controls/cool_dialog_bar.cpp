/*
 * Keeps three remembered sizes for a hosted dialog, one each for horizontal docking, vertical
 * docking and floating, and answers layout questions from them. Create must run first: it stores
 * the frame that DockSide asks for the bar's side, and it seeds the sizes. After that resizeEvent
 * writes the user's changes back into the size for the current state, and sizeHint hands that size
 * to Qt.
 */
#include "controls/cool_dialog_bar.h"

#include <algorithm>

#include <QMainWindow>
#include <QResizeEvent>

CCoolDialogBar::CCoolDialogBar() = default;

BOOL CCoolDialogBar::Create(QMainWindow* parent, QWidget* dialog, const QString& title, UINT dialogId, DWORD style) {
  if (!parent || !dialog) return FALSE;
  m_pFrame = parent;
  m_dwStyle = style & kStyleMask;
  setParent(parent);
  setWindowTitle(title);
  setObjectName(QString("CoolDialogBar%1").arg(dialogId));
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  m_pDialog = dialog;
  // A dialog with no usable size yet falls back to its hint. At 300 x 150 the horizontal size
  // becomes 300 x 159 and the vertical 309 x 150, while the floating size stays 300 x 150.
  const QSize size = dialog->size().isValid() && !dialog->size().isEmpty() ? dialog->size() : dialog->sizeHint();
  m_sizeHorz = m_sizeVert = m_sizeFloat = size;
  m_sizeHorz.rheight() += kBorder + kEdge;
  m_sizeVert.rwidth() += kBorder + kEdge;
  setWidget(dialog);
  return TRUE;
}

UINT CCoolDialogBar::DockSide() const {
  if (isFloating() || !m_pFrame) return 0;
  // dockWidgetArea takes a non-const pointer, hence the cast.
  switch (m_pFrame->dockWidgetArea(const_cast<CCoolDialogBar*>(this))) {
    case Qt::TopDockWidgetArea: return AFX_IDW_DOCKBAR_TOP;
    case Qt::LeftDockWidgetArea: return AFX_IDW_DOCKBAR_LEFT;
    case Qt::RightDockWidgetArea: return AFX_IDW_DOCKBAR_RIGHT;
    case Qt::BottomDockWidgetArea: return AFX_IDW_DOCKBAR_BOTTOM;
    default: return 0;
  }
}

QSize CCoolDialogBar::CalcFixedLayout(BOOL stretch, BOOL horizontal) const {
  if (isFloating()) return m_sizeFloat;
  if (horizontal) {
    int width = stretch ? 32767 : (m_pFrame ? m_pFrame->width() + 4 : m_sizeHorz.width());
    return QSize(width, m_sizeHorz.height());
  }
  int height = stretch ? 32767 : (m_pFrame ? m_pFrame->height() + 4 : m_sizeVert.height());
  return QSize(m_sizeVert.width(), height);
}

QSize CCoolDialogBar::CalcDynamicLayout(int length, DWORD mode) {
  // Resizing from a corner of the floating bar (hit codes 13, 14, 16, 17): the floating size
  // follows, bounded below by the system's minimum window size.
  if (isFloating() && (mode == 13 || mode == 14 || mode == 16 || mode == 17)) {
    const QSize min = MinimumWindowSize();
    m_sizeFloat = QSize(std::max(min.width(), m_sizeFloat.width()), std::max(min.height(), m_sizeFloat.height()));
    return m_sizeFloat;
  }
  const UINT side = DockSide();
  const bool horizontal = side == AFX_IDW_DOCKBAR_TOP || side == AFX_IDW_DOCKBAR_BOTTOM;
  QSize s = isFloating() ? m_sizeFloat : horizontal ? m_sizeHorz : m_sizeVert;
  // A length at or below the minimum (32 unless an owner changes it) is ignored. A longer one goes
  // only into the returned copy, not into the remembered size.
  if (horizontal ? length > m_sizeMinHorz.width() : length > m_sizeMinVert.height()) {
    if (horizontal) s.setWidth(length);
    else s.setHeight(length);
  }
  return s;
}

QSize CCoolDialogBar::sizeHint() const {
  if (isFloating()) return m_sizeFloat;
  const UINT side = DockSide();
  if (side == AFX_IDW_DOCKBAR_TOP || side == AFX_IDW_DOCKBAR_BOTTOM) return m_sizeHorz;
  return m_sizeVert;
}

void CCoolDialogBar::resizeEvent(QResizeEvent* e) {
  QDockWidget::resizeEvent(e);
  // Sizes given while the bar is hidden do not overwrite the remembered ones.
  if (!isVisible()) return;
  const QSize s = e->size();
  if (isFloating()) {
    const QSize min = MinimumWindowSize();
    m_sizeFloat = QSize(std::max(min.width(), s.width()), std::max(min.height(), s.height()));
    // resize() can bring this handler back in; m_sizing stops that inner call from resizing again.
    if (m_sizeFloat != s && !m_sizing) {
      m_sizing = true;
      resize(m_sizeFloat);
      m_sizing = false;
    }
    return;
  }
  // Dragging the inner edge changes the one dimension that faces the work area.
  switch (DockSide()) {
    case AFX_IDW_DOCKBAR_TOP:
    case AFX_IDW_DOCKBAR_BOTTOM: m_sizeHorz.setHeight(s.height()); break;
    case AFX_IDW_DOCKBAR_LEFT:
    case AFX_IDW_DOCKBAR_RIGHT: m_sizeVert.setWidth(s.width()); break;
    default: break;
  }
}
