// A dock that hosts one dialog beside the main window's work area: it can be docked on any
// side, resized by dragging its inner edge, floated and docked again (double-click on its
// title, or its float button) and closed with its close button. The sizes it remembers
// follow the hosted dialog: docked at the top or bottom it keeps its height, docked left or
// right its width, floating its whole size.
#pragma once
#include <QDockWidget>
#include <QSize>

#include "platform/types.h"

class QMainWindow;

class CCoolDialogBar : public QDockWidget {
 public:
  // Frame dock-bar ids of the side the bar lies on.
  static constexpr UINT AFX_IDW_DOCKBAR_TOP = 59419;
  static constexpr UINT AFX_IDW_DOCKBAR_LEFT = 59420;
  static constexpr UINT AFX_IDW_DOCKBAR_RIGHT = 59421;
  static constexpr UINT AFX_IDW_DOCKBAR_BOTTOM = 59422;
  static constexpr int kEdge = 6, kGripper = 20, kBorder = 3;
  static constexpr DWORD kStyleMask = 0x40FFFF;

  CCoolDialogBar();

  // Hosts `dialog` (not owned by the caller any longer: the bar becomes its parent) in a bar
  // of `parent` titled `title`. The dialog's size becomes the horizontal, vertical and
  // floating size; the horizontal height and the vertical width then grow by border + edge.
  BOOL Create(QMainWindow* parent, QWidget* dialog, const QString& title, UINT dialogId, DWORD style);

  // The size of the bar for a layout: floating, the floating size; docked horizontally the
  // remembered height (full width when stretching), docked vertically the remembered width.
  QSize CalcFixedLayout(BOOL stretch, BOOL horizontal) const;
  // The floating size while it is resized, never below the system's minimum window size.
  QSize CalcDynamicLayout(int length, DWORD mode);

  // The side of the last layout (a dock-bar id above), 0 when floating.
  UINT DockSide() const;
  QWidget* Dialog() const { return m_pDialog; }

  DWORD m_dwStyle = 0;
  QSize m_sizeMinHorz{32, 32}, m_sizeMinVert{32, 32};
  QSize m_sizeHorz{200, 200}, m_sizeVert{200, 200}, m_sizeFloat{200, 200};
  // Drawing of the gripper's lines: the dock's own title bar draws no such lines, so the flag
  // is kept for owners that clear it and changes nothing.
  BOOL m_bGripperLines = TRUE;
  BOOL m_bGripper = TRUE;

  // Minimum window size of the system (the floating bar's lower bound).
  static QSize MinimumWindowSize() { return QSize(112, 27); }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QWidget* m_pDialog = nullptr;
  QMainWindow* m_pFrame = nullptr;
  bool m_sizing = false;
};
