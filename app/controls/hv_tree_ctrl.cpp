/*
 * Space bar and mouse input end in ToggleItem, which flips one item, pushes the new state down its
 * subtree, walks up to adjust the parents and then posts one event to the notify window. The
 * checks live in the items' own check-state data, column 0, with no second copy to keep in step.
 * Change events are posted and arrive later, while the tooltip request and the destroy event are
 * sent and handled before the call returns. SetCheck neither propagates nor notifies, so code that
 * sets checks through it must do both itself if it wants them.
 */
#include "controls/hv_tree_ctrl.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>

namespace controls {

CHVTreeCtrl::CHVTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
}

CHVTreeCtrl::~CHVTreeCtrl() {
  // This body runs before the base class destructor, so the items still exist while the receiver
  // handles the event. Sending delivers at once, which is why the event can live on the stack.
  if (m_pNotifyWnd) {
    QEvent e(kTreeDestroyedEvent);
    QCoreApplication::sendEvent(m_pNotifyWnd, &e);
  }
}

QTreeWidgetItem* CHVTreeCtrl::InsertItem(const QString& text, QTreeWidgetItem* parent) {
  // Either constructor appends the item as the last child and hands ownership to the parent or the
  // tree.
  auto* item = parent ? new QTreeWidgetItem(parent, QStringList(text)) : new QTreeWidgetItem(this, QStringList(text));
  // The box is drawn from the check-state data; the missing user-checkable flag keeps Qt from
  // toggling it by itself, so every toggle goes through ToggleItem.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setCheckState(0, Qt::Unchecked);
  return item;
}

bool CHVTreeCtrl::GetCheck(const QTreeWidgetItem* item) { return item && item->checkState(0) == Qt::Checked; }

void CHVTreeCtrl::SetCheck(QTreeWidgetItem* item, bool checked) {
  if (item) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

QTreeWidgetItem* CHVTreeCtrl::GetNextTreeItem(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  if (item->childCount() > 0) return item->child(0);
  // Climbs until some level has a following sibling. With top-level items A and D and children B
  // and C under A, C is the last child, so the climb reaches A at index 0 of 2 and returns D; from
  // D it runs out of parents and gives null.
  for (QTreeWidgetItem* at = item; at; at = at->parent()) {
    QTreeWidgetItem* parent = at->parent();
    const int index = parent ? parent->indexOfChild(at) : indexOfTopLevelItem(at);
    const int count = parent ? parent->childCount() : topLevelItemCount();
    if (index + 1 < count) return parent ? parent->child(index + 1) : topLevelItem(index + 1);
  }
  return nullptr;
}

void CHVTreeCtrl::SetCheckOnDescendants(QTreeWidgetItem* item, bool state) {
  if (!item) return;
  for (int i = 0; i < item->childCount(); ++i) {
    SetCheck(item->child(i), state);
    SetCheckOnDescendants(item->child(i), state);
  }
}

// The item's own check is not looked at. An only child has no sibling to disagree, so the answer
// is true and its parent follows it.
bool CHVTreeCtrl::AllSiblingsHaveCheck(QTreeWidgetItem* item, bool state) const {
  if (!item) return false;
  QTreeWidgetItem* parent = item->parent();
  const int count = parent ? parent->childCount() : topLevelItemCount();
  for (int i = 0; i < count; ++i) {
    QTreeWidgetItem* sibling = parent ? parent->child(i) : topLevelItem(i);
    if (sibling != item && GetCheck(sibling) != state) return false;
  }
  return true;
}

// The caller must already have given item the new state, since only its siblings are compared. The
// climb ends at a top-level item, which has no parent to update.
void CHVTreeCtrl::UpdateAncestorChecks(QTreeWidgetItem* item, bool state) {
  for (QTreeWidgetItem* at = item; at && at->parent(); at = at->parent()) {
    if (!AllSiblingsHaveCheck(at, state)) {
      SetCheck(at->parent(), false);
      return;
    }
    SetCheck(at->parent(), state);
  }
}

void CHVTreeCtrl::ToggleItem(QTreeWidgetItem* item) {
  if (!item) return;
  const bool state = !GetCheck(item);
  SetCheck(item, state);
  SetCheckOnDescendants(item, state);
  UpdateAncestorChecks(item, state);
  // Posted last, so the subtree and the parents are already settled when the owner handles it. The
  // event queue deletes a posted event, which therefore has to come from new. One toggle posts one
  // event, however many boxes changed with it.
  if (m_pNotifyWnd) QCoreApplication::postEvent(m_pNotifyWnd, new TreeCheckChangedEvent(state ? 1 : 0, item));
}

QRect CHVTreeCtrl::CheckBoxRect(QTreeWidgetItem* item) const {
  if (!item) return {};
  QStyleOptionViewItem option;
  const_cast<CHVTreeCtrl*>(this)->initViewItemOption(&option);
  option.rect = visualItemRect(item);
  option.index = indexFromItem(item);
  // The style reserves room for a check box only when the option says there is one; without this
  // flag the rectangle would be empty and no click would hit.
  option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  option.checkState = item->checkState(0);
  option.text = item->text(0);
  return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void CHVTreeCtrl::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QTreeWidgetItem* item = selected.isEmpty() ? nullptr : selected.front();
    // With nothing selected this passes null, which ToggleItem ignores. The key is still consumed,
    // so the view's own handling of the space bar does not run as well.
    ToggleItem(item);
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void CHVTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  QTreeWidgetItem* item = itemAt(at);
  if (item && CheckBoxRect(item).contains(at)) ToggleItem(item);
}

void CHVTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  // On a box the two releases of a double click have toggled it twice; elsewhere it expands.
  const QPoint at = event->position().toPoint();
  QTreeWidgetItem* item = itemAt(at);
  if (item && CheckBoxRect(item).contains(at)) return;
  QTreeWidget::mouseDoubleClickEvent(event);
}

bool CHVTreeCtrl::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QTreeWidgetItem* item = itemAt(help->pos());
    QString text;
    if (item && m_pNotifyWnd) {
      TreeTipTextEvent ask(item);
      // Delivery is synchronous, so the receiver has filled in the text by the next line.
      QCoreApplication::sendEvent(m_pNotifyWnd, &ask);
      text = ask.text;
    }
    // The item's rectangle makes the tip disappear once the mouse leaves that row.
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), text, viewport(), visualItemRect(item));
    // Handled even when no tip is shown, which keeps the base class from showing a tooltip of its
    // own.
    return true;
  }
  return QTreeWidget::viewportEvent(event);
}

}  // namespace controls
