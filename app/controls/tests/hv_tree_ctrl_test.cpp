// The check-box tree driven as a user would: the space bar and clicks on the check box toggle
// and propagate; a click on the label changes nothing; the owner hears of every toggle by a
// posted event, of the tree's end, and is asked for tooltip texts.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolTip>

#include "controls/hv_tree_ctrl.h"
#include "platform/ui/ui_test_support.h"

namespace {

using controls::CHVTreeCtrl;

// Collects the tree's events.
class Owner : public QObject {
 public:
  std::vector<std::pair<int, QTreeWidgetItem*>> changes;
  int destroyed = 0;
  QString tip = "tip";
  bool event(QEvent* e) override {
    if (e->type() == controls::kTreeCheckChangedEvent) {
      auto* c = static_cast<controls::TreeCheckChangedEvent*>(e);
      changes.emplace_back(c->state, c->item);
      return true;
    }
    if (e->type() == controls::kTreeDestroyedEvent) {
      ++destroyed;
      return true;
    }
    if (e->type() == controls::kTreeGetTipTextEvent) {
      static_cast<controls::TreeTipTextEvent*>(e)->text = tip + " " + static_cast<controls::TreeTipTextEvent*>(e)->item->text(0);
      return true;
    }
    return QObject::event(e);
  }
};

// root -> {a -> {a1, a2}, b}; a second top-level item "other".
struct TreeFixture : ::testing::Test {
  TreeFixture() {
    platform::uitest::TestApp();
    tree = std::make_unique<CHVTreeCtrl>();
    tree->SetNotifyWindow(&owner);
    root = tree->InsertItem("root");
    a = tree->InsertItem("a", root);
    a1 = tree->InsertItem("a1", a);
    a2 = tree->InsertItem("a2", a);
    b = tree->InsertItem("b", root);
    other = tree->InsertItem("other");
    tree->expandAll();
    tree->resize(300, 300);
    tree->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
  }
  QString Checks() const {
    QString s;
    for (QTreeWidgetItem* i = tree->GetRootItem(); i; i = tree->GetNextTreeItem(i)) s += CHVTreeCtrl::GetCheck(i) ? '1' : '0';
    return s;  // root a a1 a2 b other
  }
  void ClickBox(QTreeWidgetItem* item) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->CheckBoxRect(item).center());
  }
  void SetAll(bool on) {
    for (QTreeWidgetItem* i = tree->GetRootItem(); i; i = tree->GetNextTreeItem(i)) CHVTreeCtrl::SetCheck(i, on);
  }
  Owner owner;
  std::unique_ptr<CHVTreeCtrl> tree;
  QTreeWidgetItem *root, *a, *a1, *a2, *b, *other;
};

TEST_F(TreeFixture, WalksDepthFirst) {
  QStringList order;
  for (QTreeWidgetItem* i = tree->GetRootItem(); i; i = tree->GetNextTreeItem(i)) order << i->text(0);
  EXPECT_EQ(order.join(","), "root,a,a1,a2,b,other");
  EXPECT_EQ(tree->GetNextTreeItem(nullptr), nullptr);
}

TEST_F(TreeFixture, ClickOnTheBoxPropagatesDownAndUpAndPostsTheChange) {
  ClickBox(a);  // a and its children; root keeps unchecked because b differs
  EXPECT_EQ(Checks(), "011100");
  ClickBox(b);  // the last unchecked child checks the root
  EXPECT_EQ(Checks(), "111110");
  QCoreApplication::processEvents();
  ASSERT_EQ(owner.changes.size(), 2u);
  EXPECT_EQ(owner.changes[0], std::make_pair(1, a));
  EXPECT_EQ(owner.changes[1], std::make_pair(1, b));
}

TEST_F(TreeFixture, UncheckingALeafUnchecksOnlyItsParent) {
  SetAll(true);
  ClickBox(a1);
  // a loses its check (a2 still checked differs), the climb stops: root keeps its check.
  EXPECT_EQ(Checks(), "100111");
  // Unchecking a2 too makes a's children agree: a is set unchecked and the climb goes on; b
  // differs, so root is unchecked.
  ClickBox(a2);
  EXPECT_EQ(Checks(), "000011");
}

TEST_F(TreeFixture, SpaceTogglesTheSelectedItemAndALabelClickDoesNothing) {
  // The label: selection only.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(b).center() + QPoint(20, 0));
  EXPECT_EQ(tree->currentItem(), b);
  EXPECT_EQ(Checks(), "000000");
  QCoreApplication::processEvents();
  EXPECT_TRUE(owner.changes.empty());
  QTest::keyClick(tree.get(), Qt::Key_Space);
  EXPECT_EQ(Checks(), "000010");
  QTest::keyClick(tree.get(), Qt::Key_Space);
  EXPECT_EQ(Checks(), "000000");
  QCoreApplication::processEvents();
  ASSERT_EQ(owner.changes.size(), 2u);
  EXPECT_EQ(owner.changes[1].first, 0);
}

TEST_F(TreeFixture, SpaceWithoutSelectionAndTopLevelItemsStayApart) {
  tree->clearSelection();
  QTest::keyClick(tree.get(), Qt::Key_Space);
  EXPECT_EQ(Checks(), "000000");
  ClickBox(other);  // a top-level item: no parent, no sibling changes
  EXPECT_EQ(Checks(), "000001");
}

TEST_F(TreeFixture, WithoutOwnerItPropagatesSilentlyAndTheOwnerHearsOfTheEnd) {
  tree->SetNotifyWindow(nullptr);
  ClickBox(root);
  EXPECT_EQ(Checks(), "111110");
  QCoreApplication::processEvents();
  EXPECT_TRUE(owner.changes.empty());
  tree->SetNotifyWindow(&owner);
  tree.reset();
  EXPECT_EQ(owner.destroyed, 1);
}

TEST_F(TreeFixture, TooltipTextComesFromTheOwner) {
  QHelpEvent help(QEvent::ToolTip, tree->visualItemRect(a1).center(), tree->viewport()->mapToGlobal(tree->visualItemRect(a1).center()));
  QCoreApplication::sendEvent(tree->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), "tip a1");
}

}  // namespace
