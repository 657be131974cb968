// The Markers settings sub-page: the sound-recording controls by option, and the sample rate
// limited once a marker records sound.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "controls/validated_edit.h"
#include "instmgr/settings/settings_markers_page.h"
#include "instmgr/settings/settings_page_set.h"
#include "instmgr/tests/instmgr_test_bench.h"

namespace {

// Checks how the markers page treats sound recording with and without option bit 0x8, and then the
// sample-rate rule directly on a bare record. The fixture takes the option mask as its argument
// because the page's controls depend on it. Page tests change the record before Show, act on the
// controls, and compare the record with the dialog messages.
struct MarkersBench : instmgrtest::SubPageBench<CIMSettingsMarkersPage> {
  explicit MarkersBench(uint32_t mask) : SubPageBench(2.2f) {
    record.OptionMask = mask;
    record.MarkerText[0] = u"Truck";
    record.MarkerEnable[5] = 1;
    record.MarkerAudioTime = 30;
    record.MarkerPrePeriod = 2;
    record.AudioSampleRate = 0;  // 48 ksps
  }
};

TEST(SettingsMarkersPage, WithoutTheSoundOptionOnlyNamesShowAndNothingElseIsWritten) {
  MarkersBench b(0x20);
  b.Show();
  EXPECT_FALSE(b.page->NameEdit(0)->isHidden());
  EXPECT_EQ(b.page->NameEdit(0)->text(), "Truck");
  EXPECT_TRUE(b.page->RecordBox(0)->isHidden());
  EXPECT_FALSE(b.page->RecordingTimeEdit()->isVisibleTo(b.page));
  b.page->CollectPage();
  EXPECT_EQ(b.record.Modified, 0);
  // The sound controls are hidden here, so collecting must leave the stored flag and recording
  // time as they were.
  EXPECT_EQ(b.record.MarkerEnable[5], 1);
  EXPECT_EQ(b.record.MarkerAudioTime, 30u);
  b.page->NameEdit(1)->setText("Siren");
  b.page->CollectPage();
  EXPECT_EQ(b.record.MarkerText[1], u"Siren");
  EXPECT_EQ(b.record.Modified, 1);
}

TEST(SettingsMarkersPage, RecordingSoundLimitsTheSampleRateOnce) {
  MarkersBench b(0x28);
  // No marker may record sound at the start, so that the click on marker 2 is what brings the
  // limit in.
  b.record.MarkerEnable[5] = 0;
  b.Show();
  b.page->RecordBox(2)->click();
  EXPECT_EQ(b.record.MarkerEnable[2], 1);
  EXPECT_EQ(b.record.AudioSampleRate, 3u);
  EXPECT_EQ(b.dialogs.MessageTexts(), QStringList{"Sound Recording Sample Rate changed to 8 kHz."});
  b.page->RecordBox(2)->click();  // off again: the rate stays
  EXPECT_EQ(b.record.MarkerEnable[2], 0);
  EXPECT_EQ(b.record.AudioSampleRate, 3u);
  // A click that matches the record changes nothing and says nothing.
  b.record.AudioSampleRate = 1;
  // Drops the message left by the first click, so the empty check below covers this call alone.
  b.dialogs.Clear();
  b.page->OnRecordSound(4, false);
  EXPECT_EQ(b.record.AudioSampleRate, 1u);
  EXPECT_TRUE(b.dialogs.MessageTexts().isEmpty());
}

// The return value tells whether the rate was changed: 1 becomes 3 once events are on, while 2 is
// left alone.
TEST(SoundRecordingRule, InUseAndLimitedOnlyWithTheOption) {
  CConfigSettings r;
  r.OptionMask = 0x8;
  r.AudioSampleRate = 1;
  EXPECT_FALSE(LimitSoundSampleRate(r));  // nothing records sound
  r.ExceedHistEnable = 1;
  EXPECT_TRUE(LimitSoundSampleRate(r));
  EXPECT_EQ(r.AudioSampleRate, 3u);
  r.AudioSampleRate = 2;
  EXPECT_FALSE(LimitSoundSampleRate(r));  // 16 ksps may stay
  r.AudioSampleRate = 0;
  r.OptionMask = 0;
  EXPECT_FALSE(LimitSoundSampleRate(r));
  r.ExceedHistEnable = 0;
  r.TimeHistoryEnable = 1;
  // The mask is still 0, so the in-use answer does not depend on the option; only the limit does.
  EXPECT_TRUE(SoundRecordingInUse(r));
}

}  // namespace
