// A tree with a check box on every item that keeps the checks of a subtree consistent and
// tells an owner about every change the user makes. Checking an item checks its whole
// subtree; climbing up, a parent is checked while all its children agree and unchecked at
// the first level where they differ. Only the space bar on the selected item and a click on
// an item's check box toggle it (a click on the label does not). The owner learns of a change
// by a posted event, so it reads the tree after the item's own box changed; it is sent an
// event when the tree goes and asked for the tooltip text of the item under the mouse.
#pragma once
#include <QEvent>
#include <QString>
#include <QTreeWidget>

namespace controls {

// The owner's events; the type offsets are the window-message numbers the owner expects.
inline constexpr QEvent::Type kTreeCheckChangedEvent = QEvent::Type(QEvent::User + 0x21B1);
inline constexpr QEvent::Type kTreeDestroyedEvent = QEvent::Type(QEvent::User + 0x21B2);
inline constexpr QEvent::Type kTreeGetTipTextEvent = QEvent::Type(QEvent::User + 0x21B3);

// Posted after the user toggled `item` to `state` (1 checked, 0 unchecked).
class TreeCheckChangedEvent : public QEvent {
 public:
  TreeCheckChangedEvent(int state, QTreeWidgetItem* item) : QEvent(kTreeCheckChangedEvent), state(state), item(item) {}
  int state;
  QTreeWidgetItem* item;
};

// Sent when a tooltip needs the text of `item`; the receiver fills `text` (empty: no tip).
class TreeTipTextEvent : public QEvent {
 public:
  explicit TreeTipTextEvent(QTreeWidgetItem* item) : QEvent(kTreeGetTipTextEvent), item(item) {}
  QTreeWidgetItem* item;
  QString text;
};

class CHVTreeCtrl : public QTreeWidget {
 public:
  explicit CHVTreeCtrl(QWidget* parent = nullptr);
  // Sends the destroyed event to the notify window.
  ~CHVTreeCtrl() override;

  // The window that gets the tree's events (not owned; null: none).
  void SetNotifyWindow(QObject* window) { m_pNotifyWnd = window; }
  QObject* NotifyWindow() const { return m_pNotifyWnd; }

  // A checkable item (unchecked) under parent, or at the top when parent is null.
  QTreeWidgetItem* InsertItem(const QString& text, QTreeWidgetItem* parent = nullptr);
  static bool GetCheck(const QTreeWidgetItem* item);
  static void SetCheck(QTreeWidgetItem* item, bool checked);

  // Depth-first order: first child, else next sibling, else the next sibling of the nearest
  // ancestor that has one; null after the last item (and for null).
  QTreeWidgetItem* GetNextTreeItem(QTreeWidgetItem* item) const;
  QTreeWidgetItem* GetRootItem() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
  void SetCheckOnDescendants(QTreeWidgetItem* item, bool state);
  // True when every sibling of item other than item has the state; false for null.
  bool AllSiblingsHaveCheck(QTreeWidgetItem* item, bool state) const;
  void UpdateAncestorChecks(QTreeWidgetItem* item, bool state);

  // What the space bar and a click on a check box do to an item: flip it, propagate, tell.
  void ToggleItem(QTreeWidgetItem* item);
  // Where the check box of an item is drawn (viewport coordinates); empty when not shown.
  QRect CheckBoxRect(QTreeWidgetItem* item) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  QObject* m_pNotifyWnd = nullptr;
};

}  // namespace controls
