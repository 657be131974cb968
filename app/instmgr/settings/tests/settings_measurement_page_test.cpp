// The Measurement settings sub-page on a record: lists shown by position without touching
// unknown codes, the bandwidth list pruned by the options, the bandwidth rules on the time
// history's metric bits, and Ln percentiles compared in hundredths.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>

#include "instmgr/tests/instmgr_test_bench.h"
#include "controls/validated_edit.h"
#include "instmgr/settings/settings_measurement_page.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"

namespace {

using instmgrtest::Items;

// Sets up the measurement page on a record whose codes the page knows, so a test overrides only
// the fields it is about. Those overrides go in before Show(), because the page fills its controls
// from the record then. With the default mask 0x3 both octave bandwidths are on offer: 0x1 brings
// 1/3 octave and 0x2 brings 1/1.
struct MeasurementBench : instmgrtest::SubPageBench<CIMSettingsMeasurementPage> {
  explicit MeasurementBench(float firmware = 2.2f, uint32_t mask = 0x3) : SubPageBench(firmware) {
    facade->m_nInstrumentFamily = 3;
    record.OptionMask = mask;
    record.RMSWeighting = 1, record.PeakWeighting = 4, record.Detector = 1;
    // Six distinct percentiles, 10 to 60 in steps of ten.
    for (int i = 0; i < 6; ++i) record.LNPercentage[i] = 10.0f * static_cast<float>(i + 1);
  }
};

TEST(SettingsMeasurementPage, UnknownCodesShowByPositionAndStayUntilTheUserPicks) {
  MeasurementBench b;
  b.record.RMSWeighting = 7;
  b.record.PeakWeighting = 3;
  b.record.Detector = 9;
  b.Show();
  EXPECT_EQ(b.page->WeightingList()->currentText(), "A Weight");
  EXPECT_EQ(b.page->PeakList()->currentText(), "Z Weight");
  EXPECT_EQ(b.page->DetectorList()->currentIndex(), -1);
  // Collecting right after showing must not write the displayed choice back. Otherwise just
  // opening the page would turn the unknown 7 into the code for "A Weight" and mark the record
  // modified.
  b.page->CollectPage();
  EXPECT_EQ(b.record.RMSWeighting, 7);
  EXPECT_EQ(b.record.PeakWeighting, 3);
  EXPECT_EQ(b.record.Modified, 0);
  // Changing the index fires the combo's signal, so the record is updated at once without
  // CollectPage(). The row is not the code: row 1 stores 2.
  b.page->PeakList()->setCurrentIndex(1);
  EXPECT_EQ(b.record.PeakWeighting, 2);  // "C Weight" carries code 2
  EXPECT_EQ(b.record.Modified, 1);
  EXPECT_FALSE(b.page->GainBox()->isHidden());  // a Q47
}

TEST(SettingsMeasurementPage, BandwidthListFollowsTheOptionsAndFirmware) {
  {
    MeasurementBench b(2.2f, 0x1);
    // Code 2 sits in row 1 once the 1/1 entry is pruned, so the selection has to go by the item's
    // code and not by its row.
    b.record.OBABandWidth = 2;
    b.Show();
    EXPECT_EQ(Items(b.page->BandwidthList()), (QStringList{"Off", "1/3 Octave"}));
    EXPECT_EQ(b.page->BandwidthList()->currentText(), "1/3 Octave");
  }
  {
    MeasurementBench b(2.2f, 0x2);
    b.Show();
    EXPECT_EQ(Items(b.page->BandwidthList()), (QStringList{"Off", "1/1 Octave"}));
  }
  {
    MeasurementBench b(2.2f, 0x0);
    b.Show();
    EXPECT_TRUE(b.page->ObaBox()->isHidden());
    EXPECT_TRUE(b.page->SpectralLnBox()->isHidden());
  }
  // The two values straddle the limit: the group is still hidden at 1.09 and appears at 1.1
  // itself.
  for (auto [firmware, hidden] : {std::pair{1.09f, true}, std::pair{1.1f, false}}) {
    MeasurementBench b(firmware, 0x3);
    b.Show();
    EXPECT_EQ(b.page->MaxSpectrumBox()->isHidden(), hidden) << firmware;
  }
}

TEST(SettingsMeasurementPage, BandwidthChangesClearTheTimeHistoryMetricBits) {
  {
    SCOPED_TRACE("Off with time history on and Spectral Ln checked: one box, both lines");
    MeasurementBench b;
    b.record.OBABandWidth = 3;
    b.record.TimeHistoryEnable = 1;
    // One bit in the top byte and one at the bottom. Switching to Off must clear the first and
    // leave the second, giving 0x00000001.
    b.record.THMiscFlags = 0x01000001u;
    b.record.SpectralLnMode = 1;
    b.Show();
    // Looking the row up by its code keeps the test independent of which entries were pruned. The
    // start value has to differ from the target, since the combo signals only a real change of
    // index.
    b.page->BandwidthList()->setCurrentIndex(b.page->BandwidthList()->findData(0));
    EXPECT_EQ(b.dialogs.MessageTexts(), QStringList{"All Time History OBA metrics will be turned off.\nSpectral Ln "
                                                    "Mode will be turned off.\n"});
    EXPECT_EQ(b.record.THMiscFlags, 0x00000001u);
    EXPECT_EQ(b.record.SpectralLnMode, 1);  // the field keeps its value
    EXPECT_FALSE(b.page->SpectralLnBox()->isChecked());
    EXPECT_EQ(b.record.Modified, 1);
  }
  {
    SCOPED_TRACE("time history off: cleared silently");
    MeasurementBench b;
    b.record.OBABandWidth = 1;
    // The whole top byte is set, and all eight bits must go even though no message is shown.
    b.record.THMiscFlags = 0xFF000000u;
    b.Show();
    b.page->BandwidthList()->setCurrentIndex(b.page->BandwidthList()->findData(0));
    EXPECT_TRUE(b.dialogs.MessageTexts().isEmpty());
    EXPECT_EQ(b.record.THMiscFlags, 0u);
  }
  {
    SCOPED_TRACE("1/1 and 1/3 to 1/1: the 1/3 bits go");
    MeasurementBench b;
    b.record.OBABandWidth = 3;
    b.record.TimeHistoryEnable = 1;
    b.record.THMiscFlags = 0xFF000000u;
    b.Show();
    b.page->BandwidthList()->setCurrentIndex(b.page->BandwidthList()->findData(1));
    // Only the upper four bits, 28 to 31, belong to 1/3 octave. The 1/1 bits 24 to 27 stay, so
    // 0xFF000000 becomes 0x0F000000.
    EXPECT_EQ(b.record.THMiscFlags, 0x0F000000u);
    EXPECT_EQ(b.dialogs.MessageTexts(), QStringList{"1/3 Time History OBA metrics will be turned off.\n"});
  }
}

TEST(SettingsMeasurementPage, LnPercentilesComparedInHundredthsAndFastPeriodsDisableExponential) {
  // 33.333 and 33.33 both come to 3333 hundredths, while 33.34 comes to 3334 and counts as a
  // change.
  EXPECT_EQ(LnHundredths(33.333f), LnHundredths(33.33f));
  EXPECT_NE(LnHundredths(33.34f), LnHundredths(33.33f));
  MeasurementBench b;
  b.record.LNPercentage[0] = 33.33f;
  b.record.TimeHistoryEnable = 1;
  b.record.TimeHistoryPeriod = 22;
  b.Show();
  EXPECT_FALSE(b.page->ExponentialRadio()->isEnabled());
  EXPECT_FALSE(b.page->SpectralLnBox()->isEnabled());
  // A difference below one hundredth is no edit: the record keeps its exact 33.33 and stays
  // unmodified.
  b.page->LnEdit(0)->setText("33.333");
  b.page->CollectPage();
  EXPECT_EQ(b.record.Modified, 0);
  EXPECT_FLOAT_EQ(b.record.LNPercentage[0], 33.33f);
  b.page->LnEdit(0)->setText("33.34");
  b.page->CollectPage();
  EXPECT_EQ(b.record.Modified, 1);
  EXPECT_FLOAT_EQ(b.record.LNPercentage[0], 33.34f);
  b.page->LnEdit(1)->setText("100.5");
  // The handler is called directly because setText() moves no focus. Comparing the whole message
  // list also proves that the two collects above raised no box.
  b.page->OnLnKillFocus(1);
  EXPECT_EQ(b.dialogs.MessageTexts(), QStringList{"Value must be between 0.0000 and 100.0000"});
}

}  // namespace
