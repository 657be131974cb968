// The Miscellaneous settings sub-page: periods as hhmm, the sample-rate list while sound is
// recorded or over the network link, and the option-dependent groups.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>

#include "controls/validated_edit.h"
#include "instmgr/settings/settings_misc_page.h"
#include "instmgr/tests/instmgr_test_bench.h"

namespace {

using instmgrtest::Items;

// Sets up the miscellaneous page with firmware 2.2. The mask has no default, because each test
// picks the options that decide which groups and rates it sees.
struct MiscBench : instmgrtest::SubPageBench<CIMSettingsMiscellaneousPage> {
  explicit MiscBench(uint32_t mask) : SubPageBench(2.2f) {
    record.OptionMask = mask;
    // Times are stored as hour * 100 + minute, so 700 is 07:00 and 1900 is 19:00. They are not
    // counts of minutes.
    record.DayTime = 700, record.EveningTime = 1900, record.NightTime = 2200;
    record.EveningPenalty = 5.0f, record.NightPenalty = 10.0f;
    record.AudioSnpShtPeriod = 5;
  }
};

TEST(SettingsMiscellaneousPage, PeriodsShowAsTimesAndCollectBackUnchanged) {
  MiscBench b(0x408);
  b.Show();
  EXPECT_EQ(b.page->PeriodPicker(0)->text(), "07:00");
  EXPECT_EQ(b.page->PeriodPicker(1)->text(), "19:00");
  EXPECT_EQ(b.page->PeriodPicker(2)->text(), "22:00");
  EXPECT_EQ(Items(b.page->SampleRateList()), (QStringList{"48 ksps", "24 ksps", "16 ksps", "8 ksps"}));
  b.page->CollectPage();
  EXPECT_EQ(b.record.Modified, 0);
  // 06:30 must come back as 6 * 100 + 30 = 630.
  b.page->PeriodPicker(0)->setTime(QTime(6, 30));
  b.page->CollectPage();
  EXPECT_EQ(b.record.DayTime, 630);
  EXPECT_EQ(b.record.Modified, 1);
}

TEST(SettingsMiscellaneousPage, RecordingOrTheNetworkLinkOfferOnlySixteenAndEight) {
  {
    SCOPED_TRACE("network link, nothing recorded: the rate changes without a word when 0x8 is off");
    MiscBench b(0x400);
    // Set before Show(), which is when the list is filled and the stored rate is checked against
    // it.
    b.page->m_bNetworkLink = TRUE;
    b.record.AudioSampleRate = 0;
    b.Show();
    EXPECT_EQ(Items(b.page->SampleRateList()), (QStringList{"16 ksps", "8 ksps"}));
    // The code follows the full list of four rates, where 8 ksps is 3, although it sits in row 1
    // of this shortened list. Showing the page is enough to change the record and mark it
    // modified.
    EXPECT_EQ(b.record.AudioSampleRate, 3u);
    EXPECT_EQ(b.record.Modified, 1);
    EXPECT_TRUE(b.dialogs.MessageTexts().isEmpty());
  }
  {
    SCOPED_TRACE("time history on at 24 ksps with the sound option");
    MiscBench b(0x8);
    b.record.TimeHistoryEnable = 1;
    // Code 1 is 24 ksps, which is not offered while sound is recorded, so the page falls back to 8
    // ksps, code 3.
    b.record.AudioSampleRate = 1;
    b.Show();
    EXPECT_EQ(b.record.AudioSampleRate, 3u);
    EXPECT_EQ(b.page->SampleRateList()->currentText(), "8 ksps");
    EXPECT_EQ(b.dialogs.MessageTexts(), QStringList{"Sound Recording Sample Rate changed to 8 kHz."});
    // Leaves the page and comes back to it. The message list keeps growing until cleared, so a
    // size of 1 means the second visit added nothing.
    b.page->OnKillActive();
    b.page->OnSetActive();
    EXPECT_EQ(b.dialogs.MessageTexts().size(), 1);  // 8 ksps now: nothing more to say
  }
}

TEST(SettingsMiscellaneousPage, GroupsFollowTheOptions) {
  MiscBench b(0x8);
  b.Show();
  EXPECT_TRUE(b.page->SnapshotBox()->isHidden());
  EXPECT_TRUE(b.page->PeriodsBox()->isHidden());
  // isVisibleTo() asks whether the control would show along with the page, so the result does not
  // depend on the surrounding windows.
  EXPECT_TRUE(b.page->HiRadio()->isVisibleTo(b.page));
  EXPECT_FALSE(b.page->RangeLabel()->isVisibleTo(b.page));
  // Adds 0x400 and 0x100 to the 0x8 used above.
  MiscBench all(0x508);
  // The mask decides whether the snapshot group is shown, while this record field decides whether
  // its time can be edited.
  all.record.MeasHistEnable = 0;
  all.Show();
  EXPECT_FALSE(all.page->SnapshotBox()->isHidden());
  EXPECT_FALSE(all.page->SnapshotTimeEdit()->isEnabled());  // no measurement history
}

}  // namespace
