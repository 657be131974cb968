/*
 * Runs the combo and list box helpers against an in-memory control, without a window system. The
 * CComboBox and CListBox wrappers send their messages to FakeListControl, whose public items and
 * selection let a test set up a state directly and then check what a helper left behind. The texts
 * for the fill test come from a string table registered during static initialization, before the
 * tests run.
 */
#include "records/support/list_controls.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/resources.h"

namespace {

// A combo or list box that answers the control messages the way the window system does.
class FakeListControl : public WindowTarget {
 public:
  explicit FakeListControl(bool list) : list_(list) {}
  struct Item {
    CString text;
    uintptr_t data = 0;
  };
  std::vector<Item> items;
  // -1 equals both CB_ERR and LB_ERR, so it reads as no selection for either control.
  int cursel = -1;
  int failAdds = 0;  // the next adds that fail with CB_ERR

  intptr_t send(uint32_t msg, uintptr_t w, intptr_t l) override {
    // List box messages are mapped to their combo counterparts so that one switch serves both; an
    // unmapped one becomes 0, matches no case and is answered with 0.
    if (list_) msg = Translate(msg);
    switch (msg) {
      case CB_RESETCONTENT:
        items.clear();
        cursel = -1;
        return 0;
      case CB_ADDSTRING:
        if (failAdds > 0) {
          --failAdds;
          return CB_ERR;
        }
        items.push_back({reinterpret_cast<const char16_t*>(l), 0});
        return static_cast<intptr_t>(items.size() - 1);
      case CB_SETITEMDATA:
        if (w >= items.size()) return CB_ERR;
        items[w].data = static_cast<uintptr_t>(l);
        return 0;
      case CB_GETITEMDATA:
        return w < items.size() ? static_cast<intptr_t>(items[w].data) : CB_ERR;
      case CB_SETCURSEL:
        // An index past the end clears the selection, which is what SelectComboItemByData relies
        // on when it passes count for no match. As w is unsigned, a converted -1 also ends up
        // here.
        if (w >= items.size()) {
          cursel = -1;
          return CB_ERR;
        }
        cursel = static_cast<int>(w);
        return cursel;
      case CB_GETCURSEL:
        return cursel;
      case CB_GETCOUNT:
        return static_cast<intptr_t>(items.size());
    }
    return 0;
  }

 private:
  static uint32_t Translate(uint32_t msg) {
    switch (msg) {
      case LB_GETCURSEL: return CB_GETCURSEL;
      case LB_GETITEMDATA: return CB_GETITEMDATA;
      case LB_SETCURSEL: return CB_SETCURSEL;
      case LB_ADDSTRING: return CB_ADDSTRING;
      case LB_SETITEMDATA: return CB_SETITEMDATA;
    }
    return 0;
  }
  bool list_;
};

const platform::StringResource kTexts[] = {{41001, "Slow"}, {41002, "Fast"}, {41003, "Impulse"}};
const platform::StringTableRegistrar kRegistrar(kTexts, std::size(kTexts));

TEST(ListControls, FillSkipsMissingTextsAndSelectsTheMatchingData) {
  FakeListControl fake(false);
  fake.items.push_back({u"stale", 99});
  CComboBox combo(&fake);
  // The high word of a string id is not part of the id; 41999 has no text.
  const ComboTableEntry table[] = {{41001, 10}, {41999, 20}, {0x10000u | 41002, 30}, {41003, 40}};
  // 7 is no index the fill can produce, so the later check for 1 proves it was overwritten.
  int selected = 7;
  // Row 1 has no text and is skipped, so "Fast" from row 2 becomes item 1 and its data 30 sets the
  // selection.
  FillComboFromTable(combo, 4, table, 30, selected);
  ASSERT_EQ(fake.items.size(), 3u);
  EXPECT_EQ(fake.items[1].text, u"Fast");
  EXPECT_EQ(fake.items[2].data, 40u);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(fake.cursel, 1);

  // No match: the caller's index is kept and selected; a failed add gets neither data nor a match.
  fake.failAdds = 1;
  selected = 0;
  // The failed add drops "Slow" with data 10, the value searched for, which leaves "Fast" as item
  // 0.
  FillComboFromTable(combo, 4, table, 10, selected);
  ASSERT_EQ(fake.items.size(), 2u);
  EXPECT_EQ(fake.items[0].data, 30u);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(fake.cursel, 0);
}

TEST(ListControls, SelectByData) {
  FakeListControl fake(false);
  // Data 6 occurs twice, at 1 and 3, to show that the first match wins.
  for (uintptr_t d : {5u, 6u, 7u, 6u}) fake.items.push_back({u"x", d});
  CComboBox combo(&fake);
  EXPECT_EQ(SelectComboItemByData(combo, 4, 6), 1);
  EXPECT_EQ(fake.cursel, 1);
  EXPECT_EQ(SelectComboItemByData(combo, 4, 8), 4);  // no match: nothing stays selected
  EXPECT_EQ(fake.cursel, -1);
  // Data 7 sits at index 2, outside the two searched. The returned count is still a valid index in
  // this combo of four, so item 2 gets selected.
  EXPECT_EQ(SelectComboItemByData(combo, 2, 7), 2);  // only the first count items are searched
  EXPECT_EQ(fake.cursel, 2);
  EXPECT_EQ(SelectComboItemByData(combo, 0, 5), 0);
  EXPECT_EQ(fake.cursel, 0);
}

TEST(ListControls, SelectedDataOfComboAndListBox) {
  // Both wrappers share one fake, but only the one that fits its message set is used in each pass.
  for (bool list : {false, true}) {
    FakeListControl fake(list);
    fake.items = {{u"a", 11}, {u"b", 22}};
    CComboBox combo(&fake);
    CListBox box(&fake);
    DWORD data = 1234;
    int index = list ? GetListBoxSelectedData(box, data) : GetComboSelectedData(combo, data);
    EXPECT_EQ(index, -1) << list;
    EXPECT_EQ(data, 1234u) << list;
    fake.cursel = 1;
    index = list ? GetListBoxSelectedData(box, data) : GetComboSelectedData(combo, data);
    EXPECT_EQ(index, 1) << list;
    EXPECT_EQ(data, 22u) << list;
  }
}

}  // namespace
