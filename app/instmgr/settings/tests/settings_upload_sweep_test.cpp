// What a user types on the numeric fields of the Settings sub-pages reaches the instrument as
// the settings block lays it out, reads back the same after a fresh read, and survives a setup
// file; a value past a field's limits is refused with the field's message and never sent,
// also when the user leaves the sub-page before uploading. Typed in the C locale and as users
// of German, French, Swiss German and Indian English write numbers (decimal symbol and
// thousands grouping).
#include <clocale>
#include <functional>
#include <string>

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTimeEdit>

#include "config/config_settings.h"
#include "controls/time_picker.h"
#include "controls/validated_edit.h"
#include "exchange_test_support.h"
#include "instmgr/settings/settings_dose_page.h"
#include "instmgr/settings/settings_event_page.h"
#include "instmgr/settings/settings_fft_page.h"
#include "instmgr/settings/settings_general_page.h"
#include "instmgr/settings/settings_markers_page.h"
#include "instmgr/settings/settings_meas_control_page.h"
#include "instmgr/settings/settings_measurement_page.h"
#include "instmgr/settings/settings_misc_page.h"
#include "instmgr/settings/settings_rt60_pages.h"
#include "instmgr/settings/settings_weather_page.h"
#include "instmgr/tests/instmgr_test_bench.h"
#include "platform/ui/property_sheet.h"

namespace {

using namespace configtest;

// Every option a Q47 may have.
constexpr uint32_t kAllOptions = 0xDFCFFF;

enum class SweepPage { kMarkers, kMisc, kMeasurement, kDose, kMeasControl, kWeather, kGeneral, kEvent, kFft, kRt60, kSource };

// The instrument mode a page is shown in: room acoustics for the RT-60 pages (and the General
// page's exit time), FFT for the FFT page.
int SweepModeOf(SweepPage p) {
  switch (p) {
    case SweepPage::kGeneral:
    case SweepPage::kRt60:
    case SweepPage::kSource: return 1;
    case SweepPage::kFft: return 2;
    default: return 0;
  }
}

// One typed value: on which page and field, what is typed ('.' is the user's decimal symbol),
// and what reaches the block (or the refusal, when `refusal` is set).
struct Typed {
  const char* label;
  SweepPage page;
  std::function<CMyEdit*(CIMSettingsSubPage*)> field;
  const char* text;
  const char* refusal;  // null: accepted
  uint32_t offset;      // of the value in the settings block
  bool real;            // a float entry, else a 32-bit integer
  double sent;          // what the block holds after the upload when accepted
  bool clamped = false;  // with `refusal`: said, and `sent` reaches the block in its place
};

// The edit a form row of the page labels (for fields the page offers no accessor of).
auto SweepLabelled(const char* label) {
  return [label](CIMSettingsSubPage* p) { return instmgrtest::FormField<CMyEdit>(p, label); };
}

// The edit beside a label that is no form row's (the trigger levels).
CMyEdit* SweepBeside(CIMSettingsSubPage* page, const QString& label) {
  for (QLabel* name : page->findChildren<QLabel*>())
    if (name->text() == label && name->parentWidget())
      for (QLineEdit* line : name->parentWidget()->findChildren<QLineEdit*>())
        if (auto* e = dynamic_cast<CMyEdit*>(line)) return e;
  return nullptr;
}

// The edit in row `row` of an analog input's box on the Weather page (scale 1, offset 2).
CMyEdit* Analog(CIMSettingsSubPage* page, int row) {
  auto* grid = qobject_cast<QGridLayout*>(static_cast<CIMSettingsWeatherPage*>(page)->Adc1Box()->layout());
  QLayoutItem* item = grid ? grid->itemAtPosition(row, 1) : nullptr;
  return item ? dynamic_cast<CMyEdit*>(item->widget()) : nullptr;
}

// The edit a page's accessor gives.
template <class P>
auto SweepEditOf(CMyEdit* (P::*getter)() const) {
  return [getter](CIMSettingsSubPage* p) { return (static_cast<P*>(p)->*getter)(); };
}

CIMSettingsSubPage* SweepMake(SweepPage p) {
  switch (p) {
    case SweepPage::kMarkers:
      return new CIMSettingsMarkersPage;
    case SweepPage::kMisc:
      return new CIMSettingsMiscellaneousPage;
    case SweepPage::kMeasurement:
      return new CIMSettingsMeasurementPage;
    case SweepPage::kDose:
      return new CIMSettingsDosePage;
    case SweepPage::kMeasControl:
      return new CIMSettingsMeasControlPage;
    case SweepPage::kWeather:
      return new CIMSettingsWeatherPage;
    case SweepPage::kGeneral:
      return new CIMSettingsGeneralPage;
    case SweepPage::kEvent:
      return new CIMSettingsEventHistoryPage;
    case SweepPage::kFft:
      return new CIMSettingsFftPage;
    case SweepPage::kRt60:
      return new CIMSettingsRaRt60Page;
    case SweepPage::kSource:
      return new CIMSettingsRaSourcePage;
  }
  return nullptr;
}

const Typed kTyped[] = {
    // Markers: recording time 1..9999 s (3468), pre-trigger 0..9 s (3480). A refusal follows an
    // accepted value, so a refused field that collected as 0 shows.
    {"marker recording time, upper limit", SweepPage::kMarkers, SweepEditOf(&CIMSettingsMarkersPage::RecordingTimeEdit),
     "9999", nullptr, 3468, false, 9999},
    {"marker recording time, lower limit", SweepPage::kMarkers, SweepEditOf(&CIMSettingsMarkersPage::RecordingTimeEdit), "1",
     nullptr, 3468, false, 1},
    {"marker recording time, one past", SweepPage::kMarkers, SweepEditOf(&CIMSettingsMarkersPage::RecordingTimeEdit),
     "10000", "Value must be between 1 and 9999", 3468, false, 0},
    {"marker recording time, zero", SweepPage::kMarkers, SweepEditOf(&CIMSettingsMarkersPage::RecordingTimeEdit), "0",
     "Value must be between 1 and 9999", 3468, false, 0},
    {"marker pre-trigger, upper limit", SweepPage::kMarkers, SweepEditOf(&CIMSettingsMarkersPage::PreTriggerEdit), "9",
     nullptr, 3480, false, 9},
    {"marker pre-trigger, one past", SweepPage::kMarkers, SweepEditOf(&CIMSettingsMarkersPage::PreTriggerEdit), "10",
     "Value must be between 0 and 9", 3480, false, 0},
    // Miscellaneous: penalties 0.0..99.9 dB (3528, 3540), snapshot 1..9999 s (3600).
    {"evening penalty, decimal", SweepPage::kMisc, SweepLabelled("Evening Penalty:"), "7.5", nullptr, 3528, true, 7.5},
    {"night penalty, upper limit", SweepPage::kMisc, SweepLabelled("Night Penalty:"), "99.9", nullptr, 3540, true, 99.9f},
    {"night penalty, one step past", SweepPage::kMisc, SweepLabelled("Night Penalty:"), "100.0",
     "Value must be between 0.0000 and 99.9000", 3540, true, 0},
    {"sound snapshot, upper limit", SweepPage::kMisc, SweepEditOf(&CIMSettingsMiscellaneousPage::SnapshotTimeEdit), "9999",
     nullptr, 3600, false, 9999},
    {"sound snapshot, one past", SweepPage::kMisc, SweepEditOf(&CIMSettingsMiscellaneousPage::SnapshotTimeEdit), "10000",
     "Value must be between 1 and 9999", 3600, false, 0},
    // Measurement: the third percentage 0..100 (3960 + 8).
    {"percentage in hundredths", SweepPage::kMeasurement,
     [](CIMSettingsSubPage* p) { return static_cast<CIMSettingsMeasurementPage*>(p)->LnEdit(2); }, "12.34", nullptr,
     3968, true, 12.34f},
    {"percentage, one past", SweepPage::kMeasurement,
     [](CIMSettingsSubPage* p) { return static_cast<CIMSettingsMeasurementPage*>(p)->LnEdit(2); }, "100.01",
     "Value must be between 0.0000 and 100.0000", 3968, true, 0},
    // Dose, first set: threshold 20..200 dB (4568), criterion level (4640), duration 1..24 h (4664).
    {"dose threshold, decimal", SweepPage::kDose, SweepEditOf(&CIMSettingsDosePage::ThresholdEdit), "77.5", nullptr, 4568,
     true, 77.5},
    {"dose criterion level, upper limit", SweepPage::kDose, SweepEditOf(&CIMSettingsDosePage::LevelEdit), "200.0", nullptr,
     4640, true, 200},
    {"dose duration, decimal", SweepPage::kDose, SweepEditOf(&CIMSettingsDosePage::DurationEdit), "9.5", nullptr, 4664, true,
     9.5},
    {"dose duration, one step past", SweepPage::kDose, SweepEditOf(&CIMSettingsDosePage::DurationEdit), "24.1",
     "Value must be between 1.0000 and 24.0000", 4664, true, 0},
    // Measurement control, stop when stable: the level window 0.0..5.0 dB (312).
    {"stability window, decimal", SweepPage::kMeasControl, SweepEditOf(&CIMSettingsMeasControlPage::DeltaEdit), "0.7",
     nullptr, 312, true, 0.7f},
    {"stability window, one step past", SweepPage::kMeasControl, SweepEditOf(&CIMSettingsMeasControlPage::DeltaEdit), "5.1",
     "Value must be between 0.0000 and 5.0000", 312, true, 0},
    // Weather-INT: wind threshold 0..1000 (5180), input 1 scale and offset -9999.99..9999.99
    // (5228, 5240), negative values included.
    {"wind threshold, decimal", SweepPage::kWeather, SweepEditOf(&CIMSettingsWeatherPage::ThresholdEdit), "12.5", nullptr,
     5180, true, 12.5},
    {"wind threshold, one step past", SweepPage::kWeather, SweepEditOf(&CIMSettingsWeatherPage::ThresholdEdit), "1000.1",
     "Value must be between 0.0000 and 1000.0000", 5180, true, 0},
    {"input offset, negative", SweepPage::kWeather, [](CIMSettingsSubPage* p) { return Analog(p, 2); }, "-40.25", nullptr,
     5240, true, -40.25},
    {"input scale, lower limit", SweepPage::kWeather, [](CIMSettingsSubPage* p) { return Analog(p, 1); }, "-9999.99",
     nullptr, 5228, true, -9999.99f},
    {"input scale, one step past", SweepPage::kWeather, [](CIMSettingsSubPage* p) { return Analog(p, 1); }, "-10000.00",
     "Value must be between -9999.9902 and 9999.9902", 5228, true, 0},
    // General, room acoustics: exit time 0..99 s (6452).
    {"exit time, upper limit", SweepPage::kGeneral, SweepLabelled("Exit Time"), "99", nullptr, 6452, false, 99},
    {"exit time, one past", SweepPage::kGeneral, SweepLabelled("Exit Time"), "100", "Value must be between 0 and 99", 6452,
     false, 0},
    // Event history: trigger levels 0..200 dB (4808 + 12 k), minimum duration 0.1..9.9 s (660),
    // continuation 0..9 s (684), dynamic offset 3..99 dB (4868), samples 10..9999 (6368),
    // pre-count 0..99 (6380), snapshot 1..999 s (3564), pre-trigger 0..5 s (3576).
    {"trigger level, upper limit", SweepPage::kEvent, [](CIMSettingsSubPage* p) { return SweepBeside(p, "Peak 3:"); },
     "200.0", nullptr, 4856, true, 200},
    {"trigger level, one step past", SweepPage::kEvent, [](CIMSettingsSubPage* p) { return SweepBeside(p, "SPL 1:"); },
     "200.1", "Value must be between 0.0000 and 200.0000", 4808, true, 0},
    {"minimum duration, lower limit", SweepPage::kEvent, SweepEditOf(&CIMSettingsEventHistoryPage::MinDurationEdit), "0.1",
     nullptr, 660, true, 0.1f},
    {"minimum duration, one step past", SweepPage::kEvent, SweepEditOf(&CIMSettingsEventHistoryPage::MinDurationEdit),
     "10.0", "Value must be between 0.1000 and 9.9000", 660, true, 0},
    {"continuation, upper limit", SweepPage::kEvent, SweepEditOf(&CIMSettingsEventHistoryPage::ContinuationEdit), "9",
     nullptr, 684, false, 9},
    {"continuation, one past", SweepPage::kEvent, SweepEditOf(&CIMSettingsEventHistoryPage::ContinuationEdit), "10",
     "Value must be between 0 and 9", 684, false, 0},
    {"dynamic offset, decimal", SweepPage::kEvent, SweepLabelled("Dynamic Trigger Offset:"), "3.5", nullptr, 4868, true,
     3.5},
    {"dynamic offset, one step below", SweepPage::kEvent, SweepLabelled("Dynamic Trigger Offset:"), "2.9",
     "Value must be between 3.0000 and 99.0000", 4868, true, 0},
    {"maximum samples, upper limit", SweepPage::kEvent, SweepLabelled("Maximum Samples:"), "9999", nullptr, 6368, false,
     9999},
    {"maximum samples, one below", SweepPage::kEvent, SweepLabelled("Maximum Samples:"), "9",
     "Value must be between 10 and 9999", 6368, false, 0},
    {"pre-count, upper limit", SweepPage::kEvent, SweepEditOf(&CIMSettingsEventHistoryPage::PreCountEdit), "99", nullptr,
     6380, false, 99},
    {"pre-count, one past", SweepPage::kEvent, SweepEditOf(&CIMSettingsEventHistoryPage::PreCountEdit), "100",
     "Value must be between 0 and 99", 6380, false, 0},
    {"snapshot time, upper limit", SweepPage::kEvent, SweepLabelled("Snapshot Time:"), "999", nullptr, 3564, false, 999},
    {"snapshot time, one past", SweepPage::kEvent, SweepLabelled("Snapshot Time:"), "1000",
     "Value must be between 1 and 999", 3564, false, 0},
    {"pre-trigger time, one past", SweepPage::kEvent, SweepLabelled("Pre-Trigger Time:"), "6",
     "Value must be between 0 and 5", 3576, false, 0},
    // FFT: the count from the span's minimum (20 at 20 kHz) to 99999 (336).
    {"FFT count, upper limit", SweepPage::kFft, SweepEditOf(&CIMSettingsFftPage::CountEdit), "99999", nullptr, 336, false,
     99999},
    {"FFT count, span minimum", SweepPage::kFft, SweepEditOf(&CIMSettingsFftPage::CountEdit), "20", nullptr, 336, false, 20},
    {"FFT count, one below the span minimum", SweepPage::kFft, SweepEditOf(&CIMSettingsFftPage::CountEdit), "19",
     "Value must be between 20 and 99999", 336, false, 0},
    {"FFT count, one past", SweepPage::kFft, SweepEditOf(&CIMSettingsFftPage::CountEdit), "100000",
     "Value must be between 20 and 99999", 336, false, 0},
    // RT-60: trigger level 0.0..99.9 dB (6560), decays 1..99 (6608), build time 1..9 s (6584),
    // run time 2 s up to the sample period's maximum (19 s at 20 ms; 6596), clamped rather than
    // refused; noise attenuation 0.0..50.0 dB (6524).
    {"RT-60 trigger level, upper limit", SweepPage::kRt60, SweepLabelled("Trigger Level"), "99.9", nullptr, 6560, true,
     99.9f},
    {"RT-60 trigger level, one step past", SweepPage::kRt60, SweepLabelled("Trigger Level"), "100.0",
     "Value must be between 0.0000 and 99.9000", 6560, true, 0},
    {"RT-60 decays, upper limit", SweepPage::kRt60, SweepLabelled("Decays"), "99", nullptr, 6608, false, 99},
    {"RT-60 decays, zero", SweepPage::kRt60, SweepLabelled("Decays"), "0", "Value must be between 1 and 99", 6608, false, 0},
    {"RT-60 build time, upper limit", SweepPage::kRt60, SweepEditOf(&CIMSettingsRaRt60Page::BuildTimeEdit), "9", nullptr,
     6584, false, 9},
    {"RT-60 build time, one past", SweepPage::kRt60, SweepEditOf(&CIMSettingsRaRt60Page::BuildTimeEdit), "10",
     "Value must be between 1 and 9", 6584, false, 0},
    {"RT-60 run time, the period's maximum", SweepPage::kRt60, SweepEditOf(&CIMSettingsRaRt60Page::RunTimeEdit), "19",
     nullptr, 6596, false, 19},
    {"RT-60 run time, one past: the maximum", SweepPage::kRt60, SweepEditOf(&CIMSettingsRaRt60Page::RunTimeEdit), "20",
     "Value must be between 2 and 19 when Sample Period is set at 20 ms.", 6596, false, 19, true},
    {"RT-60 run time, lower limit", SweepPage::kRt60, SweepEditOf(&CIMSettingsRaRt60Page::RunTimeEdit), "2", nullptr, 6596,
     false, 2},
    {"noise attenuation, upper limit", SweepPage::kSource, SweepEditOf(&CIMSettingsRaSourcePage::AttenuationEdit), "50.0",
     nullptr, 6524, true, 50},
    {"noise attenuation, one step past", SweepPage::kSource, SweepEditOf(&CIMSettingsRaSourcePage::AttenuationEdit), "50.1",
     "Value must be between 0.0000 and 50.0000", 6524, true, 0},
};

class SettingsUploadSweep : public ExchangeTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The decimal symbol of the test's locale.
  QString Typing(const char* text) const {
    return platform::uitest::TypedInLocale(GetParam(), text);
  }
  // A message's number: the decimal symbol only (printf groups no thousands).
  QString Said(const char* text) const { return QString(text).replace('.', platform::uitest::LocaleDecimal(GetParam())); }
  // The instrument's current setup, as the Settings page starts from it.
  void ReadWorking(CConfigSettings& r) {
    r.CommMngr = in->facade.get();
    ASSERT_EQ(r.ReadFromInstrument(nullptr), 1);
    r.OptionMask = kAllOptions;
    r.Modified = 0;
  }
};

TEST_P(SettingsUploadSweep, TypedValuesReachTheBlockReadBackAndSurviveTheSetupFile) {
  // The application first: its construction sets the locale from the environment.
  platform::uitest::TestApp();
  platform::uitest::ScopedLocale locale(GetParam());
  if (!locale.ok()) GTEST_SKIP() << "no " << GetParam() << " locale on this machine";
  Start(Link::kNetwork, u"Q47", 2.2f);
  MirrorOff();
  Dialogs().AnswerText("No changes were made", platform::IDYES, 1000);
  Dialogs().AnswerText("There is unsaved data", platform::IDOK, 1000);
  for (const Typed& t : kTyped) {
    SCOPED_TRACE(std::string(t.label) + " (" + GetParam() + ")");
    CConfigSettings working;
    ReadWorking(working);
    if (t.page == SweepPage::kMeasControl) working.MeasurementControl = 2;
    if (t.page == SweepPage::kWeather) working.WeatherOption = 1;
    if (t.page == SweepPage::kFft) working.FFTBandwidth = 0, working.FFTRunMode = 1;  // 20 kHz, count stop
    if (t.page == SweepPage::kRt60) working.RT60SamplePeriod = 3, working.RT60Method = 1;  // 20 ms, interrupted
    if (t.page == SweepPage::kSource) working.RT60Method = 1;
    ctx.mode = SweepModeOf(t.page);
    const Bytes before = in->model.Block(1);
    Dialogs().Clear();

    // Typed and left as a user does: the field loses the focus, then another sub-page is chosen.
    {
      platform::PropertySheet sheet{"Settings"};
      CIMSettingsSubPage* page = instmgrtest::ShownOn(sheet, working, SweepMake(t.page));
      CMyEdit* edit = t.field(page);
      edit->setText(Typing(t.text));
      emit edit->editingFinished();
      // The run time's message carries no decimals: its full stop is no decimal symbol.
      if (t.refusal)
        EXPECT_TRUE(Messages().contains(t.clamped ? QString(t.refusal) : Said(t.refusal)))
            << Messages().join("|").toStdString();
      else EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();
      page->OnKillActive();
    }
    Dialogs().Clear();
    ASSERT_EQ(working.SendToInstrument(nullptr), 1) << Messages().join("|").toStdString();
    const Bytes after = in->model.Block(1);
    if (t.refusal && !t.clamped) {
      EXPECT_EQ(U32At(after, t.offset), U32At(before, t.offset)) << "a refused value changes nothing";
      continue;
    }
    if (t.real) EXPECT_FLOAT_EQ(F32At(after, t.offset), static_cast<float>(t.sent));
    else EXPECT_EQ(U32At(after, t.offset), static_cast<uint32_t>(t.sent));

    // A fresh read shows what was typed.
    CConfigSettings back;
    ReadWorking(back);
    {
      platform::PropertySheet sheet{"Settings"};
      CIMSettingsSubPage* page = instmgrtest::ShownOn(sheet, back, SweepMake(t.page));
      float shown = 0;
      ASSERT_TRUE(t.field(page)->ReadFloat(&shown)) << t.field(page)->text().toStdString();
      EXPECT_FLOAT_EQ(shown, static_cast<float>(t.sent)) << t.field(page)->text().toStdString();
    }

    // Saved in a setup file and loaded again: the same block, byte for byte.
    ASSERT_NO_FATAL_FAILURE(ExpectBlockSurvivesTheFile(back));
  }
}

// Times picked on the pages reach the block as seconds of the day and come back as picked:
// the Ldn/Lden periods (hhmm in the record), the daily store and calibration times and the
// timer blocks (seconds in the record).
struct Picked {
  const char* label;
  SweepPage page;
  int runMode;  // Measurement control only
  std::function<QTimeEdit*(CIMSettingsSubPage*)> picker;
  QTime time;
  uint32_t offset;
};

QTimeEdit* Period(CIMSettingsSubPage* p, int i) { return static_cast<CIMSettingsMiscellaneousPage*>(p)->PeriodPicker(i); }
QTimeEdit* Block(CIMSettingsSubPage* p, int block, bool end) {
  return static_cast<CIMSettingsMeasControlPage*>(p)->BlockTime(block, end);
}

const Picked kPicked[] = {
    {"day start", SweepPage::kMisc, 0, [](CIMSettingsSubPage* p) { return Period(p, 0); }, QTime(6, 30), 3492},
    {"evening start", SweepPage::kMisc, 0, [](CIMSettingsSubPage* p) { return Period(p, 1); }, QTime(18, 45), 3504},
    {"night start, last minute of the day", SweepPage::kMisc, 0, [](CIMSettingsSubPage* p) { return Period(p, 2); },
     QTime(23, 59), 3516},
    {"daily store time", SweepPage::kMeasControl, 3,
     [](CIMSettingsSubPage* p) { return static_cast<CIMSettingsMeasControlPage*>(p)->StoreTime(); }, QTime(23, 59, 0),
     384},
    {"daily calibration time", SweepPage::kMeasControl, 3,
     [](CIMSettingsSubPage* p) { return static_cast<CIMSettingsMeasControlPage*>(p)->CalTime(); }, QTime(1, 2, 0), 408},
    {"timer 1 start", SweepPage::kMeasControl, 5, [](CIMSettingsSubPage* p) { return Block(p, 0, false); }, QTime(7, 15),
     444},
    {"timer 2 end", SweepPage::kMeasControl, 5, [](CIMSettingsSubPage* p) { return Block(p, 1, true); }, QTime(12, 5), 492},
    {"timer 3 start", SweepPage::kMeasControl, 5, [](CIMSettingsSubPage* p) { return Block(p, 2, false); }, QTime(20, 0),
     516},
};

class SettingsPickedTimes : public ExchangeTest {
 protected:
  // The pages ask the program's facade for the firmware.
  void TearDown() override {
    g_pCommMngr = nullptr;
    ExchangeTest::TearDown();
  }
};

TEST_F(SettingsPickedTimes, ReachTheBlockAsSecondsOfTheDayAndReadBackAsPicked) {
  platform::uitest::TestApp();
  Start(Link::kNetwork, u"Q47", 2.2f);
  MirrorOff();
  Dialogs().AnswerText("No changes were made", platform::IDYES, 1000);
  Dialogs().AnswerText("There is unsaved data", platform::IDOK, 1000);
  g_pCommMngr = in->facade.get();
  for (const Picked& t : kPicked) {
    SCOPED_TRACE(t.label);
    CConfigSettings working;
    working.CommMngr = in->facade.get();
    ASSERT_EQ(working.ReadFromInstrument(nullptr), 1);
    working.OptionMask = kAllOptions;
    if (t.page == SweepPage::kMeasControl) {
      working.MeasurementControl = t.runMode;
      working.DailyStoreEnable = 1, working.DailyAutoCalCheckEnable = 1, working.NumTimers = 2;
    }
    working.Modified = 0;
    {
      platform::PropertySheet sheet{"Settings"};
      CIMSettingsSubPage* page = instmgrtest::ShownOn(sheet, working, SweepMake(t.page));
      QTimeEdit* picker = t.picker(page);
      ASSERT_TRUE(picker->isVisible() && picker->isEnabled());
      picker->setTime(t.time);
      page->OnKillActive();
    }
    ASSERT_EQ(working.SendToInstrument(nullptr), 1) << Messages().join("|").toStdString();
    const uint32_t seconds = uint32_t((t.time.hour() * 60 + t.time.minute()) * 60 + t.time.second());
    EXPECT_EQ(U32At(in->model.Block(1), t.offset), seconds);

    CConfigSettings back;
    back.CommMngr = in->facade.get();
    ASSERT_EQ(back.ReadFromInstrument(nullptr), 1);
    back.OptionMask = kAllOptions;
    platform::PropertySheet sheet{"Settings"};
    CIMSettingsSubPage* page = instmgrtest::ShownOn(sheet, back, SweepMake(t.page));
    EXPECT_EQ(t.picker(page)->time().toString("HH:mm:ss"), t.time.toString("HH:mm:ss"));
  }
}

// The timer dates picked on the Measurement Control page reach the instrument as the local
// date's midnight counted as if it were UTC (the instrument's clock), in zones on either side
// of Greenwich, and read back as picked.
TEST_F(SettingsPickedTimes, TimerDatesReachTheInstrumentAsTheLocalDateInAnyZone) {
  platform::uitest::TestApp();
  const QDate start(2027, 1, 10), end(2027, 7, 20);  // winter and summer time
  auto instrumentDay = [](const QDate& d) { return uint32_t(QDate(1970, 1, 1).daysTo(d) * 86400); };
  for (const char* zone : {"UTC", "Europe/Berlin", "Asia/Tokyo", "America/New_York"}) {
    SCOPED_TRACE(zone);
    InZone(zone, [&] {
      Start(Link::kNetwork, u"Q47", 2.2f);
      MirrorOff();
      Dialogs().AnswerText("No changes were made", platform::IDYES, 1000);
      Dialogs().AnswerText("There is unsaved data", platform::IDOK, 1000);
      g_pCommMngr = in->facade.get();
      CConfigSettings working;
      working.CommMngr = in->facade.get();
      ASSERT_EQ(working.ReadFromInstrument(nullptr), 1);
      working.OptionMask = kAllOptions;
      working.MeasurementControl = 4;
      {
        platform::PropertySheet sheet{"Settings"};
        auto* page = instmgrtest::ShownOn(sheet, working, new CIMSettingsMeasControlPage);
        page->StartDate()->setDate(start);
        page->EndDate()->setDate(end);
        page->OnKillActive();
      }
      ASSERT_EQ(working.SendToInstrument(nullptr), 1) << Messages().join("|").toStdString();
      EXPECT_EQ(U32At(in->model.Block(1), 420), instrumentDay(start));
      EXPECT_EQ(U32At(in->model.Block(1), 432), instrumentDay(end));

      CConfigSettings back;
      back.CommMngr = in->facade.get();
      ASSERT_EQ(back.ReadFromInstrument(nullptr), 1);
      back.OptionMask = kAllOptions;
      platform::PropertySheet sheet{"Settings"};
      auto* page = instmgrtest::ShownOn(sheet, back, new CIMSettingsMeasControlPage);
      EXPECT_EQ(page->StartDate()->date().toString(Qt::ISODate).toStdString(), start.toString(Qt::ISODate).toStdString());
      EXPECT_EQ(page->EndDate()->date().toString(Qt::ISODate).toStdString(), end.toString(Qt::ISODate).toStdString());
      g_pCommMngr = nullptr;
      in.reset();
    });
  }
}

// An instrument read control by control (a Q47 before firmware 1.2) holds its timer dates as
// its clock counts them: the local date's midnight as if it were UTC. Whatever the season of
// the computer's clock, the page shows that date, the record holds that local midnight (each
// date by its own offset, written here by hand), and the block a setup transfer writes and the
// upload give the instrument the same midnight again. The block times are seconds of the day
// and pass unchanged, also 02:30 on the day the clocks skip it and 02:45 on the day they show
// it twice: the instrument's own clock decides when it reaches them.
TEST_F(SettingsPickedTimes, TimerDatesReadControlByControlShowAndGoBackAsTheInstrumentHoldsThem) {
  platform::uitest::TestApp();
  auto instrumentDay = [](const QDate& d) { return uint32_t(QDate(1970, 1, 1).daysTo(d) * 86400); };
  struct Row {
    const char* zone;
    QDate start, end;
    int64_t startOffset, endOffset;  // local minus UTC at each date's midnight
  } rows[] = {
      {"Europe/Berlin", QDate(2027, 1, 10), QDate(2027, 7, 20), 3600, 7200},
      {"Europe/Berlin", QDate(2027, 3, 28), QDate(2027, 10, 31), 3600, 7200},  // the change days
      {"America/New_York", QDate(2027, 1, 10), QDate(2027, 7, 20), -18000, -14400},
      {"America/New_York", QDate(2027, 3, 14), QDate(2027, 11, 7), -18000, -14400},  // the change days
  };
  const uint32_t startSeconds = 9000, endSeconds = 9900;  // 02:30 and 02:45
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.zone) + " " + r.start.toString(Qt::ISODate).toStdString());
    InZone(r.zone, [&] {
      Start(Link::kNetwork, u"Q47", 1.1f);
      MirrorOff();
      Dialogs().AnswerText("No changes were made", platform::IDYES, 1000);
      Dialogs().AnswerText("There is unsaved data", platform::IDOK, 1000);
      g_pCommMngr = in->facade.get();
      auto hold = [&](const char (&tag)[5], uint32_t v) {
        in->model.SetControl(sim::Tag(tag), 0, instmgrtest::Le32(int32_t(v)));
      };
      hold("RM01", 4);
      hold("RM10", instrumentDay(r.start));
      hold("RM11", instrumentDay(r.end));
      hold("RM12", startSeconds);
      hold("RM15", endSeconds);

      CConfigSettings working;
      working.CommMngr = in->facade.get();
      ASSERT_EQ(working.ReadFromInstrument(nullptr), 1);
      EXPECT_EQ(working.StartDate, int64_t(instrumentDay(r.start)) - r.startOffset);
      EXPECT_EQ(working.EndDate, int64_t(instrumentDay(r.end)) - r.endOffset);
      working.FieldsToBlock();
      const Bytes setup(working.SettingsBlock.bytes.begin(), working.SettingsBlock.bytes.end());
      EXPECT_EQ(U32At(setup, 420), instrumentDay(r.start));
      EXPECT_EQ(U32At(setup, 432), instrumentDay(r.end));

      working.OptionMask = kAllOptions;
      hold("RM10", 0);  // the upload must bring them back
      hold("RM11", 0);
      {
        platform::PropertySheet sheet{"Settings"};
        auto* page = instmgrtest::ShownOn(sheet, working, new CIMSettingsMeasControlPage);
        auto shown = [](QDateEdit* picker) { return picker->date().toString(Qt::ISODate).toStdString(); };
        EXPECT_EQ(shown(page->StartDate()), r.start.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(shown(page->EndDate()), r.end.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(page->BlockTime(0, false)->time().toString("HH:mm:ss").toStdString(), "02:30:00");
        EXPECT_EQ(page->BlockTime(0, true)->time().toString("HH:mm:ss").toStdString(), "02:45:00");
        page->OnKillActive();
      }
      ASSERT_EQ(working.SendToInstrument(nullptr), 1) << Messages().join("|").toStdString();
      const Bytes sent = in->model.Block(1);
      EXPECT_EQ(U32At(sent, 420), instrumentDay(r.start));
      EXPECT_EQ(U32At(sent, 432), instrumentDay(r.end));
      EXPECT_EQ(U32At(sent, 444), startSeconds);
      EXPECT_EQ(U32At(sent, 456), endSeconds);
      g_pCommMngr = nullptr;
      in.reset();
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, SettingsUploadSweep,
                         ::testing::Values("C", "de_DE.UTF-8", "fr_FR.UTF-8", "de_CH.UTF-8", "en_IN"),
                         [](const auto& info) { return platform::uitest::LocaleTestName(info.param); });

}  // namespace
