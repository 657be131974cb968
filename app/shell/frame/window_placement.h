// New document windows stay inside the work area. The work area cascades each new window
// below and right of the one before, and a window then sized to a share of the area reaches
// past its right and bottom edges, where nothing scrolls it back into view.
#pragma once
#include <QObject>

class QMdiSubWindow;

namespace shell {

// Moves the window it watches back inside its work area's visible part whenever the window is
// shown or resized by the program (a resize the user drags with the mouse is left alone), as
// far up and left as needed and never past the area's top-left corner.
class KeepInsideWorkArea : public QObject {
 public:
  explicit KeepInsideWorkArea(QMdiSubWindow* window);
  bool eventFilter(QObject* watched, QEvent* event) override;

  // The move itself: nothing for a maximised or minimised window or one outside a work area.
  static void Place(QMdiSubWindow& window);
};

}  // namespace shell
