// The Measurement-control rules (run modes, auto-store entries, the timer check) and the
// sub-page's run-mode dependent controls, minimum times and validation.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include "instmgr/tests/instmgr_test_bench.h"
#include "config/config_context.h"
#include "controls/field_edit.h"
#include "controls/time_picker.h"
#include "controls/validated_edit.h"
#include "instmgr/settings/meas_control_rules.h"
#include "instmgr/settings/settings_meas_control_page.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"

namespace {

// Tests the measurement-control rules as plain functions first, then the page that applies them.
// Times of day are seconds since midnight, so H(6, 30) is 23400, and dates are whole days added to
// a fixed first of January, which keeps the timer checks independent of the real clock. The page
// tests build a bench that publishes a model, a firmware version and a configuration context
// through globals, change the record, call Show, and then act on controls. Setting a picker from
// code only changes what it shows; the tests call the focus handler, click something or collect to
// make the page act on it.
constexpr int32_t H(int hours, int minutes = 0) { return (hours * 60 + minutes) * 60; }
constexpr int64_t kDay = 86400;
constexpr int64_t kJan1 = 1767225600;  // 2026-01-01 as wall-clock seconds

TEST(MeasControlRules, RunModesAutoStoreAndDelta) {
  EXPECT_EQ(RunModeCount(u"Q47", 1.0f), 6);
  EXPECT_EQ(RunModeCount(u"Vyx", 1.1f), 3);
  EXPECT_EQ(RunModeCount(u"Vyx", 1.115f), 6);
  EXPECT_EQ(AutoStoreCount(u"Q47", 1.19f), 2);
  EXPECT_EQ(AutoStoreCount(u"Q47", 1.2f), 11);
  EXPECT_EQ(AutoStoreCount(u"Vyx", 1.49f), 2);
  EXPECT_EQ(AutoStoreCount(u"Vyx", 1.5f), 11);
  // 1.54 counts as 1.5 but 1.56 does not, so versions are compared to the nearest tenth. Cutting
  // off the digits would make all three equal.
  EXPECT_EQ(DeltaTenths(1.54f), DeltaTenths(1.5f));
  EXPECT_NE(DeltaTenths(1.56f), DeltaTenths(1.5f));
}

TEST(MeasControlRules, TimerCheckWarnings) {
  // Builds a daily-timer setting (run mode 5) valid for 30 days. The timers argument is one less
  // than the number of blocks: 0 goes with one block, 2 with three.
  auto daily = [](int timers, std::initializer_list<std::pair<int32_t, int32_t>> blocks) {
    TimerSetting t;
    t.runMode = 5;
    t.numTimers = timers;
    t.startDate = kJan1;
    t.endDate = kJan1 + 30 * kDay;
    int i = 0;
    for (auto [s, e] : blocks) t.start[i] = s, t.end[i] = e, ++i;
    return t;
  };
  // The first moment lies one day into the 30-day range, the second ten days past its end.
  const int64_t before = kJan1 + kDay, after = kJan1 + 40 * kDay;
  // Expected message numbers: 220 for overlapping blocks, 267 for a block whose start equals its
  // end, 221 for an end already passed. A block over midnight is valid by itself, but 22:00 to
  // 06:00 overlaps one starting at 05:00.
  struct Row {
    const char* label;
    TimerSetting t;
    int64_t now;
    std::vector<int> messages;
  } rows[] = {
      {"one block over midnight: only the expiry test", daily(0, {{H(22), H(6)}}), before, {}},
      {"over midnight, overlapping the next block", daily(1, {{H(22), H(6)}, {H(5), H(7)}}), before, {220}},
      {"touching blocks overlap", daily(1, {{H(8), H(10)}, {H(10), H(12)}}), before, {220}},
      {"apart", daily(1, {{H(8), H(10)}, {H(11), H(12)}}), before, {}},
      {"an empty third block", daily(2, {{H(8), H(10)}, {H(11), H(12)}, {H(14), H(14)}}), before, {267}},
      {"overlap and an empty third block", daily(2, {{H(8), H(10)}, {H(9), H(12)}, {H(14), H(14)}}), before,
       {220, 267}},
      {"an empty first block", daily(1, {{H(8), H(8)}, {H(9), H(10)}}), before, {267}},
      {"an empty second block", daily(1, {{H(8), H(9)}, {H(10), H(10)}}), before, {267}},
      {"expired", daily(0, {{H(8), H(10)}}), after, {221}},
  };
  // Comparing whole vectors fixes the order and the number of messages as well: 220 comes before
  // 267, and a problem is reported once.
  for (const Row& r : rows) EXPECT_EQ(CheckTimers(r.t, r.now), r.messages) << r.label;

  TimerSetting reversed = daily(0, {{H(8), H(10)}});
  // The range now runs from 31 January back to 1 January. With the clock on 2 January, the
  // reversed dates and the passed end are both reported.
  std::swap(reversed.startDate, reversed.endDate);
  EXPECT_EQ(CheckTimers(reversed, before), (std::vector<int>{267, 221}));  // and the end has passed
  TimerSetting single;
  single.runMode = 4;
  single.endDate = kJan1;
  // In run mode 4 the deadline is the end date plus the first end time, here 10:00 on 1 January.
  // One second earlier gives no message.
  single.end[0] = H(10);
  EXPECT_EQ(CheckTimers(single, kJan1 + H(10) - 1), (std::vector<int>{}));
  EXPECT_EQ(CheckTimers(single, kJan1 + H(10)), (std::vector<int>{221}));  // bounds included
  single.runMode = 3;
  // This moment is past the deadline that gave 221 in mode 4, so the empty result comes from the
  // run mode alone.
  EXPECT_TRUE(CheckTimers(single, kJan1 + kDay).empty());  // no timers in continuous mode
}

// Registers itself as the configuration context for as long as it lives. Model and firmware are
// read from the globals at each call, so the bench can set them after this object is built; with
// no communication manager the version is 0. Only one should exist at a time, since the destructor
// clears the registration whoever made it.
struct Context : ConfigContext {
  int family = 3;
  Context() { SetConfigContext(this); }
  ~Context() override { SetConfigContext(nullptr); }
  CString InstrumentModel() const override { return g_strInstrumentModel; }
  int InstrumentFamily() const override { return family; }
  int InstrumentMode() const override { return 0; }
  float FirmwareVersion() const override { return g_pCommMngr ? g_pCommMngr->m_fFirmwareVersion : 0.f; }
  CNorvCommMngr* CommMngr() const override { return g_pCommMngr; }
  bool IsConnected() const override { return false; }
  void ShowMessage(const CString&) override {}
};

// The context member is built after the base bench and before the constructor body fills the
// globals. On the way out the globals are cleared first, then the context unregisters, and the
// base goes last, so neither the globals nor the registration outlives what it points to.
struct MeasControlBench : instmgrtest::SubPageBench<CIMSettingsMeasControlPage> {
  Context ctx;
  explicit MeasControlBench(const char16_t* model = u"Q47", float firmware = 2.2f) : SubPageBench(firmware) {
    g_pCommMngr = facade.get();
    g_strInstrumentModel = model;
    // A prefix test: model names that begin with Q47 get family 3, others get 1.
    ctx.family = CString(model).rfind(u"Q47", 0) == 0 ? 3 : 1;
    record.OptionMask = 0x100;
    record.MeasCounts = 5;
  }
  ~MeasControlBench() {
    g_pCommMngr = nullptr;
    g_strInstrumentModel.clear();
  }
};

TEST(SettingsMeasControlPage, StopWhenStableShowsAtLeastTwentySeconds) {
  MeasControlBench b;
  b.record.MeasurementControl = 2;
  b.record.StableTime = 5;
  b.Show();
  EXPECT_EQ(b.page->TimeLabel()->text(), "Time:");
  EXPECT_EQ(b.page->TimeCtrl()->GetTimeInSeconds(), 20u);
  // Nothing has been typed, yet collecting writes the displayed 20 over the stored 5 and the
  // record ends up marked as modified.
  b.page->CollectPage();
  EXPECT_EQ(b.record.StableTime, 20);
  EXPECT_EQ(b.record.Modified, 1);
  // Typed below 20 s on firmware from 1.51: refused with 744, nothing written.
  b.record.Modified = 0;
  b.page->TimeCtrl()->SetTimeInSeconds(10);
  b.page->OnTimeKillFocus();
  EXPECT_EQ(b.dialogs.MessageTexts(), QStringList{"Minimum run time for Stop When Stable is 20 seconds."});
  EXPECT_EQ(b.page->TimeCtrl()->GetTimeInSeconds(), 20u);
  EXPECT_EQ(b.record.Modified, 0);
}

TEST(SettingsMeasControlPage, TimedStopForcesTheCounterBelowAMinuteAndZeroBecomesOneSecond) {
  MeasControlBench b;
  b.record.MeasurementControl = 1;
  b.record.MeasurementTime = 120;
  b.Show();
  EXPECT_EQ(b.page->TimeLabel()->text(), "Measurement Time:");
  // The interval field is hidden in this run mode, and so is its label.
  for (QLabel* label : b.page->findChildren<QLabel*>())
    EXPECT_TRUE(label->isHidden() || !label->text().startsWith("Interval Time")) << label->text().toStdString();
  EXPECT_TRUE(b.page->CounterEdit()->isEnabled());
  // 30 s is under a minute, so the count drops from 5 to 1 and its edit is locked.
  b.page->TimeCtrl()->SetTimeInSeconds(30);
  b.page->OnTimeKillFocus();
  EXPECT_EQ(b.record.MeasurementTime, 30);
  EXPECT_EQ(b.record.MeasCounts, 1);
  EXPECT_FALSE(b.page->CounterEdit()->isEnabled());
  b.page->TimeCtrl()->SetTimeInSeconds(0);
  b.page->OnTimeKillFocus();
  EXPECT_EQ(b.dialogs.MessageTexts(),
            QStringList{"Invalid interval time.\nTime must be greater than 1 second. Value is set to 1 second."});
  EXPECT_EQ(b.record.MeasurementTime, 1);
  // A zero time refuses Save and Upload.
  b.page->TimeCtrl()->SetTimeInSeconds(0);
  // The focus handler is deliberately not run after this zero, because it would turn it into 1 s
  // before validation could see it.
  EXPECT_FALSE(b.page->ValidatePage());
  EXPECT_EQ(b.dialogs.MessageTexts().last(), "Measurement time must be greater than 0 seconds");
}

// Each bench has its own scope because the globals and the registered context are shared; the
// previous one must be gone before the next is built.
TEST(SettingsMeasControlPage, RunModesByModelAndIntervalControlsByOption) {
  {
    MeasControlBench b(u"Vyx", 1.1f);
    b.Show();
    EXPECT_EQ(b.page->RunModeList()->count(), 3);
  }
  {
    MeasControlBench b(u"Vyx", 1.115f);
    b.Show();
    EXPECT_EQ(b.page->RunModeList()->count(), 6);
  }
  {
    MeasControlBench b(u"Q47", 1.1f);
    b.record.MeasurementControl = 3;
    // Removes the 0x100 bit that the bench sets, which hides the interval and disables the history
    // box. The short auto-store list comes from firmware 1.1, below the 1.2 that Q47 needs for
    // eleven entries.
    b.record.OptionMask = 0;
    b.Show();
    EXPECT_EQ(b.page->AutoStoreList()->count(), 2);
    EXPECT_TRUE(b.page->IntervalCtrl()->isHidden());
    EXPECT_FALSE(b.page->HistoryBox()->isEnabled());
  }
  {
    MeasControlBench b;
    b.record.MeasurementControl = 3;
    b.Show();
    EXPECT_EQ(b.page->AutoStoreList()->count(), 11);
    EXPECT_FALSE(b.page->IntervalCtrl()->isHidden());
    // Under a minute: 1943 refuses the value and Save and Upload.
    b.page->IntervalCtrl()->SetTimeInSeconds(0);
    b.page->OnIntervalKillFocus();
    EXPECT_EQ(b.page->IntervalCtrl()->GetTimeInSeconds(), 60u);
    b.page->IntervalCtrl()->SetTimeInSeconds(0);
    EXPECT_FALSE(b.page->ValidatePage());
    // The same text appears twice: once from the focus handler, which restores 60 s, and once from
    // validation, which finds the second zero.
    EXPECT_EQ(b.dialogs.MessageTexts(), (QStringList{"Please select an interval time of at least 1 minute.",
                                                     "Please select an interval time of at least 1 minute."}));
  }
}

TEST(SettingsMeasControlPage, TimerWarningsDoNotStopTheUpload) {
  MeasControlBench b;
  b.record.MeasurementControl = 5;
  b.record.NumTimers = 1;
  // The first block ends at 10:00, exactly when the second starts, and touching blocks count as
  // overlapping.
  b.record.StartTime1 = H(8), b.record.EndTime1 = H(10), b.record.StartTime2 = H(10), b.record.EndTime2 = H(12);
  b.record.StartDate = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
  b.record.EndDate = QDateTime(QDate(2026, 2, 1), QTime(0, 0)).toSecsSinceEpoch();
  b.record.IntervalTime = 600;
  b.Show();
  // Puts the clock on 10 February, nine days after the end date. The dates above are built in
  // local time, and this margin keeps the time zone from affecting the result.
  b.page->m_now = [] { return kJan1 + 40 * kDay; };
  // Both timer messages are warnings only, so validation still succeeds, unlike a zero measurement
  // time or interval.
  EXPECT_TRUE(b.page->ValidatePage());
  EXPECT_EQ(b.dialogs.MessageTexts(),
            (QStringList{"One or more timers overlap.\nYou may wish to review them in Measurement Control.",
                         "The date/time has expired.\nYou may wish to review the times in Measurement Control."}));
  EXPECT_FALSE(b.page->BlockTime(2, false)->isEnabled());  // two blocks: the third is off
  EXPECT_TRUE(b.page->BlockTime(1, false)->isEnabled());
}

TEST(SettingsMeasControlPage, PickedTimesOutliveThePagesRedraws) {
  // Selects by the stored code, not by position. A code missing from the list gives index -1,
  // which clears the selection.
  auto choose = [](QComboBox* list, int data) { list->setCurrentIndex(list->findData(data)); };
  auto shown = [](CMyDateTimeCtrl* picker) { return static_cast<int32_t>(picker->GetTimeInSeconds()); };
  {
    // Continuous: the auto-store and cal-check times, through a box and a list that redraw.
    MeasControlBench b;  // Q47 2.2 shows the cal check
    b.record.MeasurementControl = 3;
    b.record.IntervalTime = 600;
    b.record.DailyStoreEnable = 1, b.record.DailyStoreTime = H(1);
    b.record.DailyAutoCalCheckEnable = 1, b.record.DailyAutoCalTime = H(2);
    b.Show();
    ASSERT_EQ(shown(b.page->StoreTime()), H(1));
    // These picks exist only in the controls until the next click. The page has to take them into
    // the record before it redraws, or the old 01:00 and 02:00 would come back.
    b.page->StoreTime()->SetTimeInSeconds(H(5));
    b.page->CalTime()->SetTimeInSeconds(H(6, 30));
    b.page->HistoryBox()->click();
    EXPECT_EQ(shown(b.page->StoreTime()), H(5));
    EXPECT_EQ(shown(b.page->CalTime()), H(6, 30));
    choose(b.page->AutoStoreList(), 3);  // "4/day"
    b.page->CalCheckBox()->click();      // off: the time stays, greyed
    EXPECT_EQ(shown(b.page->StoreTime()), H(5));
    EXPECT_EQ(shown(b.page->CalTime()), H(6, 30));
    // CollectPage was not called in this block, so the clicks and the list change themselves
    // stored the picked times.
    EXPECT_EQ(b.record.DailyStoreTime, H(5));
    EXPECT_EQ(b.record.DailyAutoCalTime, H(6, 30));
    EXPECT_EQ(b.record.DailyStoreEnable, 3);
    // Switching the check off clears only its flag; the time of 06:30 stays in the record for when
    // it is switched on again.
    EXPECT_EQ(b.record.DailyAutoCalCheckEnable, 0);
  }
  {
    // Daily timer: the block times, through the block radios and the history box.
    MeasControlBench b;
    b.record.MeasurementControl = 5;
    b.record.IntervalTime = 600;
    b.record.NumTimers = 0;
    b.record.StartTime1 = H(8), b.record.EndTime1 = H(10), b.record.StartTime2 = H(12), b.record.EndTime2 = H(13);
    b.Show();
    b.page->BlockTime(0, false)->SetTimeInSeconds(H(9));
    b.page->BlockTime(0, true)->SetTimeInSeconds(H(11));
    b.page->BlocksRadio(1)->click();
    EXPECT_EQ(shown(b.page->BlockTime(0, false)), H(9));
    EXPECT_EQ(shown(b.page->BlockTime(0, true)), H(11));
    ASSERT_TRUE(b.page->BlockTime(1, false)->isEnabled());
    // The second block was not edited, so enabling it must show its stored 12:00 and not a copy of
    // the first block.
    EXPECT_EQ(shown(b.page->BlockTime(1, false)), H(12));
    b.page->BlockTime(1, false)->SetTimeInSeconds(H(14));
    b.page->BlockTime(1, true)->SetTimeInSeconds(H(15));
    b.page->HistoryBox()->click();
    EXPECT_EQ(shown(b.page->BlockTime(1, false)), H(14));
    EXPECT_EQ(shown(b.page->BlockTime(1, true)), H(15));
    EXPECT_EQ(shown(b.page->BlockTime(0, false)), H(9));
    // Two blocks are stored as 1, the same count-less-one that the timer check uses.
    EXPECT_EQ(b.record.NumTimers, 1);
    EXPECT_EQ(b.record.StartTime1, H(9));
    EXPECT_EQ(b.record.EndTime1, H(11));
    EXPECT_EQ(b.record.StartTime2, H(14));
    EXPECT_EQ(b.record.EndTime2, H(15));
  }
  {
    // A run mode left and chosen again shows what was picked in it.
    MeasControlBench b;
    b.record.MeasurementControl = 3;
    b.record.IntervalTime = 600;
    b.record.DailyStoreEnable = 1, b.record.DailyStoreTime = H(1);
    b.record.StartTime1 = H(8);
    b.Show();
    b.page->StoreTime()->SetTimeInSeconds(H(5));
    // Leaving continuous mode must store the picked 05:00 first, since the page now shows the
    // controls of another run mode.
    choose(b.page->RunModeList(), 4);
    ASSERT_EQ(shown(b.page->BlockTime(0, false)), H(8));
    b.page->BlockTime(0, false)->SetTimeInSeconds(H(7));
    choose(b.page->RunModeList(), 3);
    // Shows the picked 05:00, not the 01:00 the record started with, so the time survived the
    // visit to mode 4.
    EXPECT_EQ(shown(b.page->StoreTime()), H(5));
    choose(b.page->RunModeList(), 4);
    EXPECT_EQ(shown(b.page->BlockTime(0, false)), H(7));
    b.page->CollectPage();  // leaving keeps them
    EXPECT_EQ(b.record.DailyStoreTime, H(5));
    EXPECT_EQ(b.record.StartTime1, H(7));
  }
}

}  // namespace
