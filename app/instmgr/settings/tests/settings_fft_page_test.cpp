// The FFT settings sub-page: the weighting sets RMS and peak codes, the count's minimum by
// span (Yes fixes the count, No keeps the span), the tonality question and the run modes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include "controls/field_edit.h"
#include "controls/validated_edit.h"
#include "instmgr/settings/settings_fft_page.h"
#include "instmgr/tests/instmgr_test_bench.h"

namespace {

struct FftBench : instmgrtest::SubPageBench<CIMSettingsFftPage> {
  FftBench() : SubPageBench(2.2f) {
    record.FFTBandwidth = 4;  // 1.0 kHz
    record.MeasCounts = 5;
    record.FFTRunMode = 1;
    record.FFTWindow = 1;       // Flat Top
    record.OBAFreqWeighting = 1;  // C
  }
};

TEST(SettingsFftPage, WeightingSetsRmsAndPeakCodes) {
  FftBench b;
  b.Show();
  b.page->WeightingRadio(2)->click();
  EXPECT_EQ(b.record.OBAFreqWeighting, 2);
  EXPECT_EQ(b.record.RMSWeighting, 3);
  EXPECT_EQ(b.record.PeakWeighting, 5);
  b.page->WeightingRadio(1)->click();
  EXPECT_EQ(b.record.RMSWeighting, 2);
  EXPECT_EQ(b.record.PeakWeighting, 2);
}

TEST(SettingsFftPage, ASpanNeedsItsMinimumCount) {
  EXPECT_EQ(FftMinimumCount(0), 20);
  EXPECT_EQ(FftMinimumCount(3), 2);
  EXPECT_EQ(FftMinimumCount(7), 1);
  FftBench b;
  b.Show();
  // No: the span stays.
  b.page->SpanList()->setCurrentIndex(1);
  EXPECT_EQ(b.dialogs.MessageTexts(),
            QStringList{"Settings conflict!\nCount must be a minimum of 10 for this Frequency Span.\nFix automatically?"});
  EXPECT_EQ(b.record.FFTBandwidth, 4);
  EXPECT_EQ(b.page->SpanList()->currentText(), "1.0kHz");
  // Yes: the count follows.
  b.dialogs.AnswerText("Count must be a minimum of 10", platform::IDYES);
  b.page->SpanList()->setCurrentIndex(1);
  EXPECT_EQ(b.record.FFTBandwidth, 1);
  EXPECT_EQ(b.record.MeasCounts, 10);
  EXPECT_EQ(b.page->CountEdit()->text(), "10");  // shown as "%d"
  // Under the minimum when typed: refused, the last accepted count comes back.
  b.page->CountEdit()->setText("3");
  b.page->OnCountKillFocus();
  EXPECT_EQ(b.dialogs.MessageTexts().last(), "Value must be between 10 and 99999");
  EXPECT_EQ(b.page->CountEdit()->GetInt(), 10);
}

TEST(SettingsFftPage, TonalityAsksOnceAndRunModesEnableCountAndTime) {
  FftBench b;
  b.Show();
  b.page->TonalityBox()->click();
  EXPECT_EQ(b.dialogs.MessageTexts(), QStringList{"Settings differ from the tonality standard.\nFix automatically?"});
  EXPECT_EQ(b.record.FFTWindow, 1);  // No leaves both
  EXPECT_EQ(b.record.OBAFreqWeighting, 1);
  EXPECT_EQ(b.record.FFTTonality, 1);
  EXPECT_TRUE(b.page->ToneSeekList()->isEnabled());
  b.page->TonalityBox()->click();  // off
  b.dialogs.AnswerText("tonality standard", platform::IDYES);
  b.page->TonalityBox()->click();
  EXPECT_EQ(b.record.FFTWindow, 0);
  EXPECT_EQ(b.record.OBAFreqWeighting, 0);
  EXPECT_EQ(b.record.RMSWeighting, 1);
  EXPECT_EQ(b.record.PeakWeighting, 4);

  b.page->RunModeList()->setCurrentIndex(2);
  EXPECT_TRUE(b.page->CountEdit()->isEnabled());
  EXPECT_TRUE(b.page->TimeCtrl()->isEnabled());
  b.page->RunModeList()->setCurrentIndex(0);
  EXPECT_FALSE(b.page->CountEdit()->isEnabled());
  EXPECT_FALSE(b.page->TimeCtrl()->isEnabled());
  EXPECT_EQ(b.record.FFTRunMode, 0);
}

}  // namespace
