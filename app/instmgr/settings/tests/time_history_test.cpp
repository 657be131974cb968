// The time-history channel rules, the Time-history settings sub-page and the extra-channels
// dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include "controls/item_data_combo.h"
#include "instmgr/settings/extra_channels_dlg.h"
#include "instmgr/settings/settings_time_history_page.h"
#include "instmgr/settings/time_history_rules.h"
#include "instmgr/tests/settings_subpage_fixture.h"

namespace {

// Must match the rule code's text exactly, line breaks included, because the rule tests compare
// whole message lists and the page test compares the text the dialog showed.
const std::string kMayChange = "Some options may change\nbecause of the time\nhistory sample period.";

// Builds a Q47 on firmware 2.2, which is above every firmware limit the rules test, so only the
// option mask, the period and the fields a test changes decide the result. The default previous
// period is code 5 (1 s); moving from there to code 0 or 1 therefore raises the "may change"
// message.
ThInstrument Q47(uint32_t mask, int previous = 5) {
  ThInstrument in;
  in.mask = mask;
  in.q47 = true;
  in.firmware = 2.2f;
  in.tactEnable = 1;
  in.previousPeriod = previous;
  in.facade = true;
  return in;
}

// Builds a record with history on and the three mask words given by the caller. The measurement,
// exceedance and recording switches start at 0, so a fast period has nothing to report unless a
// test turns one on. Bandwidth 3 makes both octave columns active, and weighting 1 selects the
// neutral single-weighting bits.
CConfigSettings History(int period, uint32_t w1, uint32_t w2, uint32_t w3) {
  CConfigSettings r;
  r.TimeHistoryEnable = 1;
  r.TimeHistoryPeriod = period;
  r.Integration = r.SpectralLnMode = r.MeasHistEnable = r.ExceedHistEnable = 0;
  r.SaveSnpShtEnable = r.AudioSnpShtEnable = 0;
  r.THACZFlags = w1, r.THMiscFlags = w2, r.THFlags3 = w3;
  r.RMSWeighting = 1;
  r.OBABandWidth = 3;
  return r;
}

constexpr uint32_t kAll = 0xFFFFFFFF;
constexpr uint32_t kMulti = 0x1 | 0x2 | 0x20 | 0x40 | 0x80;  // both octaves, time history, dose, A/C/Z

TEST(TimeHistoryRules, FiftyMillisecondsAfterOneSecondClearsTheSlowOnlyChannels) {
  // The 0x3F0000 Ln bits are left out on purpose: at code 1 they would add the 500 millisecond
  // message, and the check below expects exactly one message. LAFTM5 is set yet stays silent,
  // because the 50 ms branch clears it before the 5 second check looks at the record.
  CConfigSettings r = History(1, kAll, kAll, kAll & ~0x3F0000u);
  const ThView v = ApplyChannelRules(r, Q47(kMulti));
  EXPECT_EQ(v.messages, std::vector<std::string>{kMayChange});
  // Lmax/Lmin of A, C and Z, LAFTM5, LTWA and the neutral Lmax/Lmin are gone; Leq, Peak and
  // SPL stay.
  for (uint32_t gone : {0x2000u, 0x10000u, 0x80000u, 0x4000u, 0x20000u, 0x100000u, 0x1000000u, 0x80000000u, 0x20u,
                        0x40u, 0x80u, 0x8u, 0x10u})
    EXPECT_EQ(r.THACZFlags & gone, 0u) << std::hex << gone;
  for (uint32_t kept : {0x400u, 0x800u, 0x1000u, 0x200000u, 0x400000u, 0x800000u})
    EXPECT_NE(r.THACZFlags & kept, 0u) << std::hex << kept;
  EXPECT_EQ(r.THMiscFlags & 0x100000, 0u);  // LCeq - LAeq
  EXPECT_EQ(r.THMiscFlags & (0x4000000 | 0x8000000 | 0x40000000 | 0x80000000), 0u);  // octave Lmax/Lmin
  EXPECT_EQ(r.THMiscFlags & (0x800 | 0x2000 | 0x10000), 0u);  // battery, temperature, weather
  EXPECT_NE(r.THMiscFlags & 0x2000000, 0u);                   // 1/1 Leq
  EXPECT_NE(r.THFlags3 & 0x800, 0u);                          // Tms
  EXPECT_FALSE(v.multi[kThSlowLmax][0].enabled);
  EXPECT_FALSE(v.laftm5.enabled);
  EXPECT_TRUE(v.multi[kThLeq][2].checked);
  // No message when the previous period was already below 100 ms.
  CConfigSettings again = History(0, kAll, kAll, 0);
  EXPECT_EQ(ApplyChannelRules(again, Q47(kMulti, 1)).messages, std::vector<std::string>{});
}

// Checks both sides of each limit: Ln is refused at code 3 (200 ms) and kept at code 4 (500 ms),
// LAFTM5 is refused at code 6 (2 s) and kept at code 7 (5 s). The last row loses LAFTM5 without a
// message, since there the period is long enough and only TactEnable is missing.
TEST(TimeHistoryRules, PeriodLimitsOfLnAndLaftm5AndTheSingleWeightingColumns) {
  struct Row {
    const char* label;
    int period;
    uint32_t tact;
    uint32_t w1, w3;
    std::vector<std::string> messages;
    uint32_t wantW1, wantW3;
  } rows[] = {
      {"Ln at 200 ms", 3, 1, 0, 0x3F0000, {"500 millisecond minimum interval required for Ln Statistics"}, 0, 0},
      {"Ln at 500 ms", 4, 1, 0, 0x3F0000, {}, 0, 0x3F0000},
      {"LAFTM5 at 2 s", 6, 1, 0x20, 0, {"5 sec minimum interval required for LAFTM5"}, 0, 0},
      {"LAFTM5 at 5 s", 7, 1, 0x20, 0, {}, 0x20, 0},
      {"LAFTM5 at 5 s without TactEnable", 7, 0, 0x20, 0, {}, 0, 0},
  };
  for (const Row& row : rows) {
    CConfigSettings r = History(row.period, row.w1, 0, row.w3);
    // Mask 0x20 without 0x80 gives the level channels in the single-weighting layout.
    ThInstrument in = Q47(0x20, row.period);
    in.tactEnable = row.tact;
    EXPECT_EQ(ApplyChannelRules(r, in).messages, row.messages) << row.label;
    EXPECT_EQ(r.THACZFlags, row.wantW1) << row.label;
    EXPECT_EQ(r.THFlags3, row.wantW3) << row.label;
  }
  // At 50 ms the single-weighting Lmax and Lmin go too, and their boxes show unchecked.
  CConfigSettings fast = History(1, 0x1 | 0x8 | 0x10, 0, 0);
  const ThView fv = ApplyChannelRules(fast, Q47(0x20));
  EXPECT_EQ(fast.THACZFlags, 0x1u);
  EXPECT_FALSE(fv.single[kThsLmax].checked);
  EXPECT_FALSE(fv.single[kThsLmin].enabled);
  // Single weighting: A keeps the neutral bits, C the C entries of the A/C/Z table.
  CConfigSettings a = History(5, 0x1 | 0x200000, 0, 0);
  ApplyChannelRules(a, Q47(0x20));
  EXPECT_EQ(a.THACZFlags, 0x1u);
  CConfigSettings c = History(5, 0x1 | 0x200000, 0, 0);
  c.RMSWeighting = 2;
  const ThView v = ApplyChannelRules(c, Q47(0x20));
  EXPECT_EQ(c.THACZFlags, 0x200000u);
  EXPECT_TRUE(v.single[kThsLeq].checked);
  EXPECT_FALSE(v.multi[kThLeq][1].shown);
}

TEST(TimeHistoryRules, FastPeriodKeepsOneOctaveLeqAndTurnsOffWhatCannotRun) {
  // Code 22 is 5 ms. Every bit is set beforehand, so whatever is left at the end was kept by the
  // fast branch or by the Tms rule.
  CConfigSettings r = History(22, kAll, kAll, kAll);
  r.MeasHistEnable = r.ExceedHistEnable = r.SaveSnpShtEnable = 1;
  const ThView v = ApplyChannelRules(r, Q47(kMulti | 0x4000));
  // The list names only the settings that were on. Spectral Ln and the integration method are 0 in
  // this record, so their lines are absent.
  EXPECT_EQ(v.messages, std::vector<std::string>{"Selecting this time history period will disable the following "
                                                 "settings:\n\n* Measurement History\n* Event History\n* Sound "
                                                 "Recording"});
  EXPECT_EQ(r.MeasHistEnable + r.ExceedHistEnable + r.SaveSnpShtEnable, 0);
  EXPECT_EQ(r.THACZFlags, 0u);
  EXPECT_EQ(r.THMiscFlags, 0x20000000u);  // the 1/3 Leq only
  EXPECT_EQ(r.THFlags3, 0x800u);          // Tms
  EXPECT_FALSE(v.levelGroupShown);

  // 1/1 octave only: the 1/3 bits go at the next refresh.
  CConfigSettings octave = History(5, 0, 0x22000000 | 0x40000000, 0);
  octave.OBABandWidth = 1;
  const ThView ov = ApplyChannelRules(octave, Q47(kMulti));
  EXPECT_EQ(octave.THMiscFlags, 0x2000000u);
  EXPECT_TRUE(ov.oba[1][kThoLeq].shown);
  EXPECT_FALSE(ov.oba[1][kThoLeq].enabled);
}

// Each row turns one condition: code 5 with the preamplifier read drops 0x4000 and 0x8000, but the
// same code unread keeps them. Without a facade the supply and temperature bits go, and weather
// option 0 removes 0x10000 as well.
TEST(TimeHistoryRules, AuxiliaryChannelsAndHistoryOff) {
  const uint32_t misc = 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000;
  struct Row {
    const char* label;
    bool facade, preampRead;
    int preamp, weather;
    uint32_t want;
  } rows[] = {
      {"every channel", true, true, 4, 1, misc},
      {"preamplifier without sensors", true, true, 5, 1, 0x800 | 0x1000 | 0x2000 | 0x10000},
      {"preamplifier code unread", true, false, 5, 1, misc},
      {"no facade, no weather station", false, true, 4, 0, 0},
  };
  for (const Row& row : rows) {
    CConfigSettings r = History(5, 0, misc, 0);
    r.WeatherOption = row.weather;
    ThInstrument in = Q47(0x20);
    in.facade = row.facade, in.preampRead = row.preampRead, in.preampCode = row.preamp;
    ApplyChannelRules(r, in);
    EXPECT_EQ(r.THMiscFlags, row.want) << row.label;
  }
  // Code 1 with every bit set would normally cut channels and raise messages. With history off the
  // rules return early, so the selection survives until history is turned on again. The combined
  // AND equals kAll only if all three words are untouched.
  CConfigSettings off = History(1, kAll, kAll, kAll);
  off.TimeHistoryEnable = 0;
  const ThView v = ApplyChannelRules(off, Q47(kMulti));
  EXPECT_EQ(off.THACZFlags & off.THMiscFlags & off.THFlags3, kAll);
  EXPECT_TRUE(v.messages.empty());
  EXPECT_FALSE(v.periodEnabled);

  // The lists run from shortest to longest period, so the front shows which short ones are
  // offered: 21 (2.5 ms) for a Q47 with 0x4000, 5 (1 s) without options, and 2 (100 ms) with
  // 0x1000.
  EXPECT_EQ(ThOfferedPeriods(true, 0x4000).front(), 21);
  EXPECT_EQ(ThOfferedPeriods(false, 0).front(), 5);
  EXPECT_EQ(ThOfferedPeriods(false, 0x1000).front(), 2);
  // In the A/C/Z layout the neutral Leq bit 0x1 does not count, so Tms alone is treated as no
  // selection. Without 0x80 the same 0x1 is a real channel and the answer turns false.
  CConfigSettings tmsOnly;
  tmsOnly.OptionMask = 0x80;
  tmsOnly.THACZFlags = 0x1, tmsOnly.THFlags3 = 0x800;
  EXPECT_TRUE(ThNothingSelected(tmsOnly));
  tmsOnly.OptionMask = 0;
  EXPECT_FALSE(ThNothingSelected(tmsOnly));
}

// Tests fill the record before calling Show(), so the first drawing already applies the rules to
// their data.
struct Page : instmgrtest::SubPageOn<CIMSettingsTimeHistoryPage> {
  instmgrtest::PageContext ctx;
};

// Follows one record through 1 s, 50 ms and 1 s again, checking that boxes, record and messages
// agree after each step, and ends with an empty selection.
TEST(SettingsTimeHistoryPage, PeriodChangesReachTheBoxesAndTheRecord) {
  Page p;
  p.record = History(5, 0x2000 | 0x400, 0x100000, 0);
  p.record.OptionMask = kMulti;
  p.Show();
  EXPECT_TRUE(p.dialogs.MessageTexts().isEmpty());
  EXPECT_TRUE(p.page->MultiBox(kThSlowLmax, 0)->isChecked());
  EXPECT_TRUE(p.page->MultiBox(kThSlowLmax, 0)->isEnabled());
  EXPECT_FALSE(p.page->Laftm5Box()->isEnabled());  // no facade: TactEnable unknown (0)
  // The list is searched by period code, not by position, because the offered periods depend on
  // the model and options. Setting the index is followed by an explicit OnPeriodChanged() call to
  // run the rules.
  p.page->PeriodList()->setCurrentIndex(p.page->PeriodList()->findData(1));
  p.page->OnPeriodChanged();
  EXPECT_EQ(p.dialogs.MessageTexts(), QStringList{QString::fromStdString(kMayChange)});
  EXPECT_FALSE(p.page->MultiBox(kThSlowLmax, 0)->isEnabled());
  EXPECT_FALSE(p.page->MultiBox(kThSlowLmax, 0)->isChecked());
  EXPECT_EQ(p.record.THACZFlags, 0x400u);
  EXPECT_EQ(p.record.Modified, 1);

  // Going back to 1 s makes Lmax available again but does not tick it: its bit left the record at
  // 50 ms and is not remembered anywhere.
  p.page->PeriodList()->setCurrentIndex(p.page->PeriodList()->findData(5));
  p.page->OnPeriodChanged();
  EXPECT_TRUE(p.page->MultiBox(kThSlowLmax, 0)->isEnabled());
  EXPECT_FALSE(p.page->MultiBox(kThSlowLmax, 0)->isChecked());
  EXPECT_TRUE(p.page->LceqBox()->isEnabled());
  p.page->MultiBox(kThFastLmin, 2)->click();
  EXPECT_EQ(p.record.THMiscFlags & 0x80, 0x80u);

  // Nothing but Leq A off: validation turns the time history off.
  p.page->MultiBox(kThFastLmin, 2)->click();
  // The 50 ms step already removed 0x2000 and 0x100000, so A Leq (0x400) is the last bit. Clicking
  // it off leaves all three words at 0.
  p.page->MultiBox(kThLeq, 0)->click();
  p.dialogs.Clear();
  EXPECT_TRUE(p.page->ValidateSelection());
  EXPECT_EQ(p.record.TimeHistoryEnable, 0);
  EXPECT_EQ(p.dialogs.MessageTexts(), QStringList{"No Time History options selected.\nTime History will be disabled."});
  EXPECT_FALSE(p.page->PeriodList()->isEnabled());
}

TEST(SettingsTimeHistoryPage, EnablingAppliesTheSoundRecordingRuleAndAdvancedOpensTheDialog) {
  Page p;
  p.record.OptionMask = 0x20 | 0x8;
  p.record.TimeHistoryPeriod = 5;
  p.record.AudioSampleRate = 1;
  p.Show();
  EXPECT_FALSE(p.page->PeriodList()->isEnabled());
  // Turning history on with sample rate 1 stored moves the rate to 3 and tells the user. The
  // message check also shows that nothing else is reported.
  p.page->EnableBox()->click();
  EXPECT_EQ(p.record.TimeHistoryEnable, 1);
  EXPECT_EQ(p.record.AudioSampleRate, 3u);
  EXPECT_EQ(p.dialogs.MessageTexts(), QStringList{"Sound Recording Sample Rate changed to 8 kHz."});
  uint32_t handed = 0;
  // Captures what the button passes on. The pointer check matters: the dialog edits the record in
  // place, so it must get the page's own record and not a copy.
  p.page->m_runAdvanced = [&](CConfigSettings* r, uint32_t mask) {
    EXPECT_EQ(r, &p.record);
    handed = mask;
  };
  p.page->AdvancedButton()->click();
  EXPECT_EQ(handed, 0x28u);
}

// Opens the dialog twice on one record, first at 50 ms and then at 1 s on another model, so the
// second part depends on the bits the first one left.
TEST(ExtraChannelsDialog, PeriodAndModelDecideTheBoxes) {
  platform::uitest::TestApp();
  instmgrtest::PageContext ctx;
  CConfigSettings r = History(1, 0, 0x800 | 0x2000 | 0x10000, 0x800);
  r.WeatherOption = 2;
  {
    CNorvMiscTimeHistoryDlg dlg(&r, 0x20 | 0x200 | 0x1000);
    // 50 ms: the supply and temperature channels go at once; Tms stays on newer firmware.
    EXPECT_EQ(r.THMiscFlags, 0x10000u);
    EXPECT_FALSE(dlg.BoxAt(CNorvMiscTimeHistoryDlg::kBattery)->isEnabled());
    EXPECT_TRUE(dlg.BoxAt(CNorvMiscTimeHistoryDlg::kTms)->isEnabled());
    EXPECT_TRUE(dlg.BoxAt(CNorvMiscTimeHistoryDlg::kTms)->isChecked());
    EXPECT_FALSE(dlg.BoxAt(CNorvMiscTimeHistoryDlg::kWindSpeed)->isEnabled());
    EXPECT_FALSE(dlg.BoxAt(CNorvMiscTimeHistoryDlg::kWindSpeed)->isChecked());  // the record keeps its bit
    EXPECT_EQ(dlg.BoxAt(CNorvMiscTimeHistoryDlg::kAdc1Avg)->text(), "Avg Temp");
    EXPECT_FALSE(dlg.BoxAt(CNorvMiscTimeHistoryDlg::kPreampTemp)->isHidden());
  }
  r.TimeHistoryPeriod = 5;
  // Reset so that the last check proves the click on the battery box marked the record as
  // modified.
  r.Modified = 0;
  // Set before the second dialog is built, as its boxes are checked right after construction.
  ctx.model = u"Vyx";
  CNorvMiscTimeHistoryDlg vyx(&r, 0x20 | 0x200);
  EXPECT_TRUE(vyx.BoxAt(CNorvMiscTimeHistoryDlg::kPreampTemp)->isHidden());
  EXPECT_TRUE(vyx.BoxAt(CNorvMiscTimeHistoryDlg::kExtPower)->isHidden());
  EXPECT_TRUE(vyx.BoxAt(CNorvMiscTimeHistoryDlg::kWindSpeed)->isChecked());
  vyx.BoxAt(CNorvMiscTimeHistoryDlg::kBattery)->click();
  EXPECT_EQ(r.THMiscFlags & 0x800, 0x800u);
  EXPECT_EQ(r.Modified, 1);
}

}  // namespace
