// The record window: toolbar buttons by record type and content, rebuilt when another record
// is shown; the combo lists every record with its text and item data.
#include <gtest/gtest.h>

#include <QMdiArea>

#include "controls/od_combo.h"
#include "platform/ui/ui_test_support.h"
#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"
#include "shell/document/child_frame.h"
#include "shell/report/report_view.h"

using shell::CChildFrame;
using shell::CCorvaneView;

namespace {

// Returns a bare pointer that nothing here deletes: the caller hands it to CRecordList::AddRecord.
CNorvRecord* Make(int number, int type, const char16_t* name) {
  auto* r = new CNorvRecord();
  r->recordNumber = number;
  r->recordType = type;
  r->headerTexts[CNorvRecord::kTextIdentifier] = name;
  // 1700000000 is 14 Nov 2023 22:13:20 in UTC, the start time expected in the combo texts.
  r->times[0] = 1700000000;
  r->SetResultF(17, 60);
  return r;
}

TEST(ChildFrame, ToolbarFollowsTheShownRecordAndComboListsRecords) {
  platform::uitest::TempXdg xdg;
  platform::uitest::TestApp();
  ::setenv("TZ", "UTC", 1);
  // Makes the C library read TZ again; otherwise the expected start times could depend on the
  // machine's zone.
  tzset();
  CRecordList list;
  list.AddRecord(Make(1, CNorvRecord::kSoundLevel, u"PLAIN"));
  CNorvRecord* rich = Make(2, CNorvRecord::kSoundLevel, u"A_VERY_LONG_NAME");
  // Record 2 shares its type with record 1, so only what is set here can give it five buttons
  // instead of a lone separator.
  rich->SettingsWord(1) = 0x40;
  rich->timeHistory.levelCount = 2;
  rich->events.Add(new CEventInfo());
  rich->intervals.Add(new CIntervalInfo());
  list.AddRecord(rich);
  list.AddRecord(Make(3, CNorvRecord::kRt60, u"ROOM"));
  list.AddRecord(Make(4, CNorvRecord::kFft, u"SPECTRUM"));

  // Declared after the list, so the area and the frame it owns are destroyed while the list the
  // frame points to still exists.
  QMdiArea area;
  auto* frame = new CChildFrame(&list);
  area.addSubWindow(frame);
  area.show();

  controls::CODCombo* combo = frame->Combo();
  ASSERT_EQ(combo->count(), 4);
  EXPECT_EQ(combo->itemText(0), "  1)        PLAIN  Start: 14 Nov 2023 22:13:20");
  // The name field is 12 characters wide: PLAIN is padded on the left, a longer name loses its
  // end.
  EXPECT_EQ(combo->itemText(1), "  2) A_VERY_LONG_  Start: 14 Nov 2023 22:13:20");
  const uint32_t bitmaps[] = {390, 390, 391, 398};
  // The bitmap number sits in the high 16 bits and the record number in the low ones: the first
  // item is 390 * 65536 + 1 = 25559041.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(combo->ItemData(i), bitmaps[i] << 16 | uint32_t(i + 1));
  EXPECT_EQ(combo->currentIndex(), 0);

  using V = CCorvaneView;
  struct Row {
    int comboIndex;
    std::vector<int> buttons;
  };
  // Ends on the first record again, so buttons left over from the FFT record would show up.
  const Row rows[] = {
      {0, {0}},  // nothing to show: a single separator
      {1, {V::ID_SHOW_DOSE1, V::ID_SHOW_DOSE2, V::ID_TIME_HISTORY, V::ID_EVENTS, V::ID_INTERVALS}},
      {2, {V::ID_ROOM_ACOUSTICS, V::ID_T20, V::ID_T30}},
      {3, {V::ID_FFT, V::ID_FFT_GRAPH}},
      {0, {0}},
  };
  for (const Row& r : rows) {
    combo->setCurrentIndex(r.comboIndex);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // itself.
    emit combo->activated(r.comboIndex);
    EXPECT_EQ(frame->View()->ShownRecord(), r.comboIndex + 1);
    EXPECT_EQ(frame->ToolBarButtons(), r.buttons) << r.comboIndex;
  }
  // RA stays disabled; T20 is checked at the start.
  frame->Commands().UpdateAll();
  EXPECT_FALSE(frame->Commands().Action(V::ID_ROOM_ACOUSTICS)->isEnabled());
  EXPECT_FALSE(frame->Commands().Trigger(V::ID_ROOM_ACOUSTICS));
  EXPECT_TRUE(frame->Commands().Action(V::ID_T20)->isChecked());
}

// Needs no frame or records, as only the view's state is read. Each step starts from the state the
// previous one left.
TEST(ChildFrame, TableSwitchesClearTheOthers) {
  platform::uitest::TempXdg xdg;
  platform::uitest::TestApp();
  CCorvaneView view;
  auto& s = view.State();
  view.ToggleTable(CCorvaneView::ID_EVENTS);
  EXPECT_TRUE(s.eventTable);
  EXPECT_EQ(s.showDose[0], 0);  // the dose columns go off with the first table
  view.ToggleTable(CCorvaneView::ID_TIME_HISTORY);
  EXPECT_TRUE(s.historyTable);
  EXPECT_FALSE(s.eventTable);
  view.ToggleTable(CCorvaneView::ID_TIME_HISTORY);  // alone and on: back to the full report
  EXPECT_FALSE(s.historyTable || s.eventTable || s.intervalTable);
  view.ToggleDose(1);
  EXPECT_EQ(s.showDose[1], 1);
}

}  // namespace
