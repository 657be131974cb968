// The room-acoustics sub-pages: trigger sources by bandwidth and band range, the run time's
// limit by sample period, the save-average rule, and the Source page's noise controls.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QRadioButton>

#include "controls/validated_edit.h"
#include "instmgr/settings/settings_rt60_pages.h"
#include "instmgr/tests/instmgr_test_bench.h"

namespace {

using instmgrtest::Items;

// Drives the room-acoustics sub-pages through a bench that holds a page, its record and the
// captured dialogs. A test fills the record, calls Show, works the controls, then checks lists,
// messages and record fields. Some edits reach the record at once, others only with CollectPage,
// so where a check stands relative to that call matters. The values set here are the starting
// point of the RT-60 tests, whose expected results depend on them.
struct Rt60 : instmgrtest::SubPageBench<CIMSettingsRaRt60Page> {
  Rt60() : SubPageBench(2.2f) {
    record.RT60Bandwidth = 1;
    record.RALowestFreq = 12, record.RAHighestFreq = 33;
    record.RT60TriggerSource = 1;
    record.RT60SamplePeriod = 2;  // 10 ms
    record.RT60RunTime = 15;
    record.RT60RunCount = 3, record.RT60BuildTime = 2;
  }
};

TEST(SettingsRt60Page, TriggerSourcesFollowBandwidthAndBandRange) {
  Rt60 b;
  b.Show();
  EXPECT_EQ(Items(b.page->TriggerSourceList()), (QStringList{"Z", "Mid Band", "63.0 Hz", "125 Hz", "250 Hz", "500 Hz",
                                                              "1000 Hz", "2000 Hz", "4000 Hz", "8000 Hz"}));
  b.page->ThirdRadio()->click();
  EXPECT_EQ(b.record.RT60Bandwidth, 2);
  const QStringList third = Items(b.page->TriggerSourceList());
  // "Z" and "Mid Band" come first, then one entry per 1/3-octave band from 12 to 33 inclusive: 33
  // - 12 + 1 = 22.
  EXPECT_EQ(third.size(), 2 + 22);
  EXPECT_EQ(third[2], "63.0 Hz");
  EXPECT_EQ(third.last(), "8000 Hz");
  // A 1/3-octave source after switching to 1/1 shows "Mid Band" and stays until collected.
  b.record.RT60TriggerSource = 13;  // 80 Hz
  b.page->OctaveRadio()->click();
  EXPECT_EQ(b.page->TriggerSourceList()->currentText(), "Mid Band");
  EXPECT_EQ(b.record.RT60TriggerSource, 13);
  b.page->CollectPage();
  // "Mid Band" is entry 1 of the list, so collecting replaces the 13.
  EXPECT_EQ(b.record.RT60TriggerSource, 1);
  EXPECT_EQ(b.record.RT60SaveAverage, 1);
}

TEST(SettingsRt60Page, RunTimeIsClampedToTheSamplePeriodsMaximum) {
  // The argument is the sample period's list index, not milliseconds: 0 is 2.5 ms, 3 is 20 ms.
  EXPECT_EQ(Rt60MaxRunTime(0), 4);
  EXPECT_EQ(Rt60MaxRunTime(3), 19);
  Rt60 b;
  b.Show();
  // The fixture's 15 s exceeds this period's 4 s, which brings the notice.
  b.page->SamplePeriodList()->setCurrentIndex(0);  // 2.5 ms
  EXPECT_EQ(b.dialogs.MessageTexts(),
            QStringList{"Notice: The Run Time has been changed to the max value allowed for this Sample Period."});
  EXPECT_EQ(b.page->RunTimeEdit()->GetInt(), 4);
  b.page->CollectPage();
  EXPECT_EQ(b.record.RT60RunTime, 4);

  b.dialogs.Clear();
  b.page->SamplePeriodList()->setCurrentIndex(3);  // 20 ms
  b.page->RunTimeEdit()->SetInt(20);
  b.page->OnRunTimeKillFocus();
  EXPECT_EQ(b.dialogs.MessageTexts(), QStringList{"Value must be between 2 and 19 when Sample Period is set at 20 ms."});
  EXPECT_EQ(b.page->RunTimeEdit()->GetInt(), 19);
  // Written on leaving the field, with no CollectPage in between.
  EXPECT_EQ(b.record.RT60RunTime, 19);
}

TEST(SettingsRaSourcePage, ImpulseHidesTheNoiseControlsAndTheRtaFieldsRideAlong) {
  instmgrtest::SubPageBench<CIMSettingsRaSourcePage> b(2.2f);
  b.record.RT60Method = 0;
  // Distinct nonzero values, so a collect that cleared or swapped them would show.
  b.record.Reserved808 = 2;
  b.record.Reserved812 = 12;
  b.record.RT60NoiseType = 1;
  b.Show();
  EXPECT_FALSE(b.page->NoiseControls()->isVisibleTo(b.page));
  b.page->CollectPage();
  EXPECT_EQ(b.record.Reserved808, 2);
  EXPECT_EQ(b.record.Reserved812, 12);
  // Collecting an untouched page must not mark the record as changed.
  EXPECT_EQ(b.record.Modified, 0);

  instmgrtest::SubPageBench<CIMSettingsRaSourcePage> i(2.2f);
  i.record.RT60Method = 1;
  i.record.RT60NoiseType = 2;
  i.Show();
  EXPECT_TRUE(i.page->NoiseControls()->isVisibleTo(i.page));
  EXPECT_TRUE(i.page->NoiseRadio(2)->isChecked());
  i.page->NoiseRadio(1)->click();
  EXPECT_EQ(i.record.RT60NoiseType, 1);
}

}  // namespace
