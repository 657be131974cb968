// The Event-history rules: sample conflicts and the checks before Save and Upload.
#include <gtest/gtest.h>

#include "config/config_settings.h"
#include "instmgr/settings/event_history_rules.h"

namespace {

CConfigSettings EventRecord() {
  CConfigSettings r;
  r.ExceedHistEnable = 1;
  r.ExceedTHEnable = 1;
  r.ExceedMinDur = 3.0f;
  r.ExceedContPeriod = 2;
  r.ExceedTHPeriod = 0;  // 20 ms
  r.SnapShotPeriod = 5;
  r.PreTrigPeriod = 2;
  return r;
}

TEST(EventHistoryRules, SampleConflictsFixMinimumDurationAndContinuation) {
  CConfigSettings r = EventRecord();
  // Pre-count 99 at 20 ms: D = trunc((100 x 0.02) x 10) x 0.1 = 2.0 s.
  SampleConflicts c = CheckSampleConflicts(r, 0.02, 99, 0);
  EXPECT_TRUE(c.a);
  EXPECT_FLOAT_EQ(c.fixedMinDur, 2.0f);
  EXPECT_FALSE(c.b);
  // A minimum duration not above P becomes P + 0.1.
  r.ExceedMinDur = 0.5f;
  c = CheckSampleConflicts(r, 1.0, 0, 0);
  EXPECT_TRUE(c.a);
  EXPECT_FLOAT_EQ(c.fixedMinDur, 1.1f);
  // C = trunc((199 - post) x P): 0.02 s and post 99 give 2; a continuation of 3 conflicts.
  r.ExceedMinDur = 1.0f;
  r.ExceedContPeriod = 3;
  c = CheckSampleConflicts(r, 0.02, 0, 99);
  EXPECT_TRUE(c.b);
  EXPECT_EQ(c.fixedCont, 2);
  // D is capped at 9.9; nothing conflicts with the event time history off.
  r.ExceedMinDur = 9.9f;
  r.ExceedContPeriod = 0;
  EXPECT_FALSE(CheckSampleConflicts(r, 1.0, 0, 0).a);
  r.ExceedTHEnable = 0;
  r.ExceedMinDur = 0.01f;
  EXPECT_FALSE(CheckSampleConflicts(r, 5.0, 0, 0).a);
}

TEST(EventHistoryRules, ValidationFixesOneTriggerLevelPerRunAndRefusesAPeriodAtTheMinimum) {
  CConfigSettings r = EventRecord();
  r.ExceedenceTriggerLevel[1] = 260.f;
  r.ExceedenceTriggerLevel[3] = 255.f;
  EventValidation v = ValidateEventHistory(r);
  EXPECT_FALSE(v.pass);
  EXPECT_EQ(r.ExceedenceTriggerLevel[1], 250.f);
  EXPECT_EQ(r.ExceedenceTriggerLevel[3], 255.f);
  v = ValidateEventHistory(r);
  EXPECT_EQ(r.ExceedenceTriggerLevel[3], 250.f);
  v = ValidateEventHistory(r);
  EXPECT_TRUE(v.pass);

  r.ExceedTHPeriod = 5;  // 1 s
  r.ExceedMinDur = 1.0f;
  v = ValidateEventHistory(r);
  EXPECT_FALSE(v.pass);
  EXPECT_EQ(v.messages,
            std::vector<QString>{"Warning: Event Time History Period must be less than the Event Minimum Duration."});

  CConfigSettings s = EventRecord();
  s.SaveSnpShtEnable = 1;
  s.ExceedMinDur = 8.5f;
  s.SnapShotPeriod = 5;
  s.PreTrigPeriod = 3;
  s.Modified = 0;
  v = ValidateEventHistory(s);
  EXPECT_FALSE(v.pass);
  EXPECT_EQ(s.SnapShotPeriod, 9);
  EXPECT_EQ(s.PreTrigPeriod, 1);
  EXPECT_EQ(s.Modified, 1);
  EXPECT_EQ(v.messages.size(), 2u);
  s.ExceedContPeriod = 12;
  v = ValidateEventHistory(s);
  EXPECT_EQ(s.ExceedContPeriod, 9);
  EXPECT_EQ(v.messages.back(), "Continuation Period must be less than 10 seconds");
}

}  // namespace
