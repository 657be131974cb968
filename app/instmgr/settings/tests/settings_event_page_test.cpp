// The Event-history settings sub-page: the period against the minimum duration, the sample
// conflict question, validation on leaving, and the controls a fast time history disables.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>

#include "controls/validated_edit.h"
#include "instmgr/settings/settings_event_page.h"
#include "instmgr/tests/instmgr_test_bench.h"

namespace {

// Drives the event-history page through its controls and handlers, then checks the record and the
// messages caught by the scripted dialogs. The fixture starts from settings that agree, a 1 s
// period under a 3 s minimum duration, and the tests upset that balance. Record changes come
// before Show so that the page draws them. The model name and the communication manager are
// globals, set on construction and cleared on destruction.
struct EventBench : instmgrtest::SubPageBench<CIMSettingsEventHistoryPage> {
  EventBench() : SubPageBench(2.2f) {
    g_pCommMngr = facade.get();
    g_strInstrumentModel = u"Q47";
    record.OptionMask = 0x10 | 0x20 | 0x8;
    record.ExceedHistEnable = 1;
    record.ExceedTHEnable = 1;
    record.ExceedTHPeriod = 5;  // 1 s
    record.ExceedMinDur = 3.0f;
    record.SnapShotPeriod = 5;
    record.ExceedThPreRecordCnt = 1, record.ExceedThPostRecordCount = 1;
  }
  ~EventBench() {
    g_pCommMngr = nullptr;
    g_strInstrumentModel.clear();
  }
};

const QString kWarning = "Warning: Event Time History Period must be less than the Event Minimum Duration.";

TEST(SettingsEventHistoryPage, AMinimumDurationBelowThePeriodIsRefusedWithTheWarning) {
  EventBench b;
  b.Show();
  b.page->MinDurationEdit()->SetFloat(0.5f);
  b.page->OnMinDurationKillFocus();
  EXPECT_EQ(b.dialogs.MessageTexts(), QStringList{kWarning});
  EXPECT_FLOAT_EQ(b.record.ExceedMinDur, 3.0f);
  EXPECT_FLOAT_EQ(b.page->MinDurationEdit()->GetFloat(), 3.0f);
}

TEST(SettingsEventHistoryPage, TurningTheEventTimeHistoryOnPicksTheLongestShorterPeriod) {
  EventBench b;
  b.record.ExceedTHEnable = 0;
  b.record.ExceedTHPeriod = 7;  // 5 s
  b.Show();
  // With a 3 s minimum duration the stored 5 s is too long, so the click steps down to code 6, 2
  // s.
  b.page->EventTimeHistoryBox()->click();
  EXPECT_EQ(b.record.ExceedTHPeriod, 6);  // 2 s
  EXPECT_EQ(b.page->PeriodList()->currentText(), "2 s");
  EXPECT_EQ(b.dialogs.MessageTexts().first(), kWarning);
}

TEST(SettingsEventHistoryPage, SampleConflictsAskAndYesFixesTheMinimumDuration) {
  EventBench b;
  b.record.ExceedTHPeriod = 0;  // 20 ms
  b.Show();
  b.dialogs.AnswerText("Settings are in conflict", platform::IDYES);
  b.page->PreCountEdit()->SetInt(99);
  // Setting the value from code does not raise editingFinished in Qt, so it is emitted by hand to
  // run the page's handler.
  emit b.page->PreCountEdit()->editingFinished();
  EXPECT_EQ(b.record.ExceedThPreRecordCnt, 99);
  // Yes keeps the typed 99 and lowers the minimum duration from 3 s to 2 s.
  EXPECT_FLOAT_EQ(b.record.ExceedMinDur, 2.0f);
  ASSERT_EQ(b.dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(b.dialogs.MessageTexts()[0].startsWith("Settings are in conflict."));
}

TEST(SettingsEventHistoryPage, LeavingValidatesAndAFastTimeHistoryDisablesTheEvents) {
  EventBench b;
  b.record.ExceedMinDur = 1.0f;  // equal to the 1 s period: accepted by the handlers, refused here
  b.Show();
  EXPECT_FALSE(b.page->OnKillActive());
  EXPECT_EQ(b.dialogs.MessageTexts(), QStringList{kWarning});

  // This bench takes over both globals while b is still alive, so b's page should not be driven
  // after this point.
  EventBench fast;
  fast.record.TimeHistoryEnable = 1;
  fast.record.TimeHistoryPeriod = 22;  // 5 ms
  fast.Show();
  EXPECT_FALSE(fast.page->EventHistoryBox()->isEnabled());
  EXPECT_FALSE(fast.page->SnapshotBox()->isEnabled());
}

}  // namespace
