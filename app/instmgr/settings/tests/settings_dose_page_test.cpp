// The Dose settings sub-page: the equal-dose trade, the two sets, the standard criteria and
// the threshold enable.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>

#include "controls/validated_edit.h"
#include "instmgr/settings/settings_dose_page.h"
#include "instmgr/tests/instmgr_test_bench.h"

namespace {

TEST(DoseTrade, EqualDoseArithmetic) {
  const float k = EqualDoseConstant(85.0f, 8.0f, 3);
  EXPECT_NEAR(DoseDurationFor(k, 88.0f, 3), 4.0f, 0.01f);
  EXPECT_NEAR(DoseLevelFor(k, 4.0f, 3), 88.0f, 0.05f);
  // 5 dB: five more dB halve the duration.
  const float k5 = EqualDoseConstant(90.0f, 8.0f, 5);
  EXPECT_NEAR(DoseDurationFor(k5, 95.0f, 5), 4.0f, 0.01f);
  EXPECT_FLOAT_EQ(DoseDivisor(4), 13.29f);
  EXPECT_FLOAT_EQ(DoseDivisor(6), 20.0f);
  EXPECT_FLOAT_EQ(DoseDivisor(9), 10.0f);
}

struct DoseBench : instmgrtest::SubPageBench<CIMSettingsDosePage> {
  DoseBench() : SubPageBench(2.2f) {
    record.DoseSet[0] = {u"OSHA", 1, 5, 90.f, 90.f, 8.f};
    record.DoseSet[1] = {u"NIOSH", 1, 3, 80.f, 85.f, 8.f};
  }
};

TEST(SettingsDosePage, AutoCalculateTradesLevelForDurationWithoutModified) {
  DoseBench b;
  b.record.DoseSet[0] = {u"D1", 1, 3, 80.f, 85.f, 8.f};
  b.Show();
  b.page->AutoCalculateBox()->click();
  b.page->LevelEdit()->SetFloat(88.0f);
  b.page->OnLevelKillFocus();
  EXPECT_EQ(b.page->DurationEdit()->text(), "04.0");
  EXPECT_NEAR(b.record.DoseSet[0].DoseCriterionDuration, 4.0f, 0.01f);
  EXPECT_EQ(b.record.Modified, 0);
  // A new rate fixes a new K: 6 dB (q = 20) from 88 dB and about 4 h.
  b.page->RateList()->setCurrentIndex(3);
  EXPECT_EQ(b.record.DoseSet[0].DoseExchangeRate, 6);
  EXPECT_EQ(b.record.Modified, 1);
  b.page->LevelEdit()->SetFloat(94.0f);
  b.page->OnLevelKillFocus();
  EXPECT_NEAR(b.record.DoseSet[0].DoseCriterionDuration, 2.0f, 0.02f);
}

TEST(SettingsDosePage, AutoCalculateFollowsCriteriaLoadedButNotYetCollected) {
  DoseBench b;  // set 0 stored: 5 dB, 90 dB over 8 h
  b.Show();
  b.page->m_chooseStandard = [](QWidget*) { return CString(u"NIOSH"); };
  b.page->OnLoadStandard();
  b.page->AutoCalculateBox()->click();
  b.page->LevelEdit()->SetFloat(88.0f);
  b.page->OnLevelKillFocus();
  // 3 dB over 85 dB for 8 h: three decibels more halve the time (not 10.6 h at 5 dB).
  EXPECT_EQ(b.page->DurationEdit()->text(), "04.0");
  b.page->CollectPage();
  EXPECT_EQ(b.record.DoseSet[0].DoseExchangeRate, 3);
  EXPECT_NEAR(b.record.DoseSet[0].DoseCriterionDuration, 4.0f, 0.05f);
}

TEST(SettingsDosePage, SetsSwitchAfterStoringTheShownOneAndComeBackAsLeft) {
  DoseBench b;
  b.Show();
  b.page->NameEdit()->setText("Mine");
  b.page->DosimeterList()->setCurrentIndex(1);
  EXPECT_EQ(b.record.DoseSet[0].DoseName, u"Mine");
  EXPECT_EQ(b.page->NameEdit()->text(), "NIOSH");
  b.page->OnKillActive();
  b.page->OnSetActive();
  EXPECT_EQ(b.page->DosimeterList()->currentIndex(), 1);  // the set last selected
  b.page->UpdatePage();
  EXPECT_EQ(b.page->DosimeterList()->currentIndex(), 0);  // the container's update shows "Dosimeter 1"
}

TEST(SettingsDosePage, StandardCriteriaFillTheControlsAndTheRecordOnCollect) {
  DoseBench b;
  b.record.DoseSet[0] = {u"Old", 0, 5, 50.f, 90.f, 8.f};
  b.Show();
  EXPECT_FALSE(b.page->ThresholdEdit()->isEnabled());
  b.page->m_chooseStandard = [](QWidget*) { return CString(u"NIOSH"); };
  b.page->OnLoadStandard();
  EXPECT_EQ(b.record.Modified, 1);
  EXPECT_EQ(b.page->NameEdit()->text(), "NIOSH");
  EXPECT_EQ(b.page->RateList()->currentText(), "3 dB");
  EXPECT_TRUE(b.page->ThresholdEdit()->isEnabled());
  EXPECT_EQ(b.record.DoseSet[0].DoseName, u"Old");  // the record changes on collect
  b.page->CollectPage();
  const ConfigDoseSet& s = b.record.DoseSet[0];
  EXPECT_EQ(s.DoseName, u"NIOSH");
  EXPECT_EQ(s.DoseExchangeRate, 3);
  EXPECT_EQ(s.DoseThreshEnable, 1);
  EXPECT_FLOAT_EQ(s.DoseThreshold, 80.f);
  EXPECT_FLOAT_EQ(s.DoseCriterionLevel, 85.f);

  // Unchecking the threshold disables its edit and keeps its value.
  b.page->ThresholdBox()->click();
  EXPECT_FALSE(b.page->ThresholdEdit()->isEnabled());
  EXPECT_EQ(s.DoseThreshEnable, 0);
  EXPECT_FLOAT_EQ(s.DoseThreshold, 80.f);
}

TEST(SettingsDosePage, TheChooserListsTheStandardsAndReturnsTheSelectedName) {
  platform::uitest::TestApp();
  CNorvDoseDlg dlg;
  ASSERT_EQ(dlg.List()->topLevelItemCount(), 5);
  EXPECT_EQ(dlg.List()->headerItem()->text(3), "Criterion Level");
  EXPECT_EQ(dlg.List()->topLevelItem(2)->text(0), "NIOSH");
  dlg.OnOK();
  EXPECT_TRUE(dlg.m_strResult.empty());  // no row selected
  dlg.List()->setCurrentItem(dlg.List()->topLevelItem(4));
  dlg.OnOK();
  EXPECT_EQ(dlg.m_strResult, u"IEC");
}

}  // namespace
