// Two small windows the transfer and import windows share: the file alert dialog (a header,
// a list of file names and a note or a question) and the file list control, which shows an
// image of the dragged row under the mouse while the user drags one of its rows.
#pragma once
#include <memory>
#include <vector>

#include <QDialog>
#include <QPoint>
#include <QTreeWidget>

#include "platform/text.h"
#include "platform/types.h"

class QLabel;
class QListWidget;
class QPushButton;

class CFileAlertDlg : public QDialog {
 public:
  static constexpr int IDD = 374;
  static constexpr int IDS_APP_TITLE = 57344;
  static constexpr int IDS_OK = 1258;
  // Modes: 0 a note answered with OK (information icon), 4 a question answered with Yes or No.
  static constexpr UINT kModeNote = 0, kModeQuestion = 4;
  static constexpr int IDOK_ = 1, IDYES_ = 6, IDNO_ = 7;

  CFileAlertDlg(QWidget* parent, const std::vector<CString>& names, int headerId, int secondId, UINT mode);

  // IDYES (6), IDNO (7) or IDOK (1); Escape and the close box answer like No or OK.
  int DoModal();

  QString HeaderText() const;
  QString SecondText() const;
  QStringList Names() const;
  UINT Mode() const { return m_nMode; }

 private:
  UINT m_nMode;
  std::vector<CString> m_names;
  QLabel* m_header = nullptr;
  QLabel* m_second = nullptr;
  QListWidget* m_list = nullptr;
};

class CFileListCtrl : public QTreeWidget {
 public:
  explicit CFileListCtrl(QWidget* parent = nullptr);
  ~CFileListCtrl() override;

  // The list's begin-drag notification: row (below 0: nothing) and the point where the drag
  // began, in the list's viewport coordinates.
  void OnBeginDrag(int row, const QPoint& point);
  bool IsDragging() const { return m_bDragging; }
  int DraggedRow() const { return m_nDragItem; }
  // The image that follows the mouse (null before the first drag).
  const QLabel* DragImage() const { return m_pDragImage.get(); }

 protected:
  void startDrag(Qt::DropActions supportedActions) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  // Releasing the button ends the drag: the image goes and the mouse is released.
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void EndDrag();

  std::unique_ptr<QLabel> m_pDragImage;
  QPoint m_ptHotSpot;
  QPoint m_ptLastMouse;
  bool m_bDragging = false;
  int m_nDragItem = -1;
};
