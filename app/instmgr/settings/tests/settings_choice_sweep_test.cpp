// What a user picks on the Settings sub-pages (drop-down lists, check boxes, radio buttons)
// reaches the instrument as the settings block codes it, leaves the neighbouring bits of a
// channel word alone, shows the same choice after a fresh read, and survives a setup file. In
// sound-level, room-acoustics and FFT mode, on the pages the earlier numeric sweep left.
#include <bit>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include "config/config_settings.h"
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
#include "instmgr/settings/settings_time_history_page.h"
#include "instmgr/settings/settings_weather_page.h"
#include "instmgr/tests/instmgr_test_bench.h"
#include "platform/ui/property_sheet.h"

namespace {

using namespace configtest;

// Every option a Q47 may have, room acoustics and FFT included.
constexpr uint32_t kChoiceOptions = 0xDFCFFF;

// The order is a contract with ChoicePageText, which uses the value as an index: kGeneral is 0 and
// gives "General", kSource is 11 and gives "Source". A new page needs its name at the same place
// there, a case in MakeChoicePage and an entry in the Values list of the test suite.
enum class ChoicePage {
  kGeneral, kMeasurement, kMeasControl, kDose, kTimeHistory, kEvent, kMarkers, kMisc, kWeather, kFft, kRt60, kSource
};

// Gives a new page on each call, because Sweep shows every choice twice, once to pick it and once
// to find it again, and the second page must know nothing of the first. The caller gets a bare
// pointer; Sweep passes it straight to ShownOn together with the sheet and deletes nothing itself.
CIMSettingsSubPage* MakeChoicePage(ChoicePage p) {
  switch (p) {
    case ChoicePage::kGeneral: return new CIMSettingsGeneralPage;
    case ChoicePage::kMeasurement: return new CIMSettingsMeasurementPage;
    case ChoicePage::kMeasControl: return new CIMSettingsMeasControlPage;
    case ChoicePage::kDose: return new CIMSettingsDosePage;
    case ChoicePage::kTimeHistory: return new CIMSettingsTimeHistoryPage;
    case ChoicePage::kEvent: return new CIMSettingsEventHistoryPage;
    case ChoicePage::kMarkers: return new CIMSettingsMarkersPage;
    case ChoicePage::kMisc: return new CIMSettingsMiscellaneousPage;
    case ChoicePage::kWeather: return new CIMSettingsWeatherPage;
    case ChoicePage::kFft: return new CIMSettingsFftPage;
    case ChoicePage::kRt60: return new CIMSettingsRaRt60Page;
    case ChoicePage::kSource: return new CIMSettingsRaSourcePage;
  }
  // Reached just for a value outside the enumerators. The switch has no default label, so a
  // compiler that warns about switches can point out an enumerator added without a case.
  return nullptr;
}

template <class P>
P* ChoiceAs(CIMSettingsSubPage* p) {
  // The cast is unchecked: the class a row's control function asks for must be the one
  // MakeChoicePage builds for that row's page. A row whose page and class disagree has undefined
  // behaviour instead of a clean test failure.
  return static_cast<P*>(p);
}

// One choice: on which page, in which mode, from which record state, by which control. A list
// takes the item `text`; a button is clicked and then shows `checked`. Where the choice
// disables or hides other fields, `sent` also holds their prepared values: still sent as they
// were.
struct SettingsChoice {
  // Put in the trace of every assertion made for the row, so a failure inside the shared loop
  // names the choice it belongs to.
  const char* label;
  // Serves twice: the parameterised test selects its rows by it, and Sweep builds the page from
  // it.
  ChoicePage page;
  // 0 in the sound-level rows, 1 in the room-acoustics rows and 2 in the FFT rows. Sweep puts it
  // into the test context and into both mode fields of the record before the page is built.
  int mode;
  // Runs on the record just read, before the page exists and before the comparison block is taken.
  // It should put the chosen field on another value than the one picked, otherwise the row would
  // pass without the control doing anything: "20 dB gain" starts from Gain20dB 0 and expects 1.
  std::function<void(CConfigSettings&)> prepare;
  // Called once on the page where the choice is made and again on the page over the fresh record.
  // It must therefore find its control from the page it is given and keep no widget between calls.
  // It may also bring the page into the state that shows the control, as the dosimeter rows do.
  std::function<QWidget*(CIMSettingsSubPage*)> control;
  const char* text;  // the list item, or null for a button
  // For a button, the state wanted after the click, so a row that switches something off has false
  // here. The list rows carry true, and their item text says what is expected.
  bool checked;
  // What the instrument's block must hold after the send: place, mask and value. Sweep hands these
  // to ExpectSentBits together with the block of the prepared record.
  std::vector<SentBits> sent;
};

// With the full mask a row states the whole 32-bit word, so bits that must be kept belong in the
// value too. "C fast Lmax" starts from 0x400 | 0x800 and expects 0x400 | 0x800 | 0x8000000, not
// the new bit alone.
constexpr uint32_t kChoiceAll = 0xFFFFFFFF;
// For rows that can start from the record as the instrument gave it.
auto ChoiceNothing = [](CConfigSettings&) {};
using instmgrtest::LabelledList;
using instmgrtest::TitledButton;
// Recording on its own: time and event history off, no marker on, the sample rate at code 3.
auto ChoiceRecordingAlone = [](CConfigSettings& r) {
  r.TimeHistoryEnable = r.ExceedHistEnable = 0;
  // The loop variable must be a reference, or the zeros would go into copies and the markers would
  // stay as they were read.
  for (int32_t& on : r.MarkerEnable) on = 0;
  // Code 3 differs from both codes the recording rows expect, 2 for 16 ksps and 0 for 48 ksps, so
  // each pick has to change the word.
  r.AudioSampleRate = 3;
};
// The exchange rate list, the second dosimeter chosen.
auto ChoiceSecondDoseRate = [](CIMSettingsSubPage* p) -> QWidget* {
  auto* d = ChoiceAs<CIMSettingsDosePage>(p);
  // Must come before the list is used: the page has one rate list for both dosimeters, and index 1
  // makes it stand for DoseSet[1]. Since the function also runs on the page over the fresh record,
  // the second set is the one looked at there too.
  d->DosimeterList()->setCurrentIndex(1);
  // The rows start from a rate of 3, which is sent as 0. Picking "4 dB" then sends 4 - 3 = 1, and
  // "6 dB" on the Vyx sends 6 - 3 = 3.
  return d->RateList();
};

// The table is built during static initialisation, before any test has called TestApp, so the
// expressions in a row may prepare a search for a control but must not create a widget. The helper
// objects it names have to be defined above it in this file, as initialisation follows the order
// of definition.
const SettingsChoice kChoices[] = {
    // Measurement: codes, not list positions; the block holds the instrument's indexes.
    {"frequency weighting Z", ChoicePage::kMeasurement, 0, ChoiceNothing, LabelledList("Frequency Weighting"), "Z Weight", true,
     {{3888, kChoiceAll, 2}}},
    {"frequency weighting C", ChoicePage::kMeasurement, 0, ChoiceNothing, LabelledList("Frequency Weighting"), "C Weight", true,
     {{3888, kChoiceAll, 1}}},
    {"peak weighting C", ChoicePage::kMeasurement, 0, ChoiceNothing, LabelledList("Peak Weighting"), "C Weight", true,
     {{3900, kChoiceAll, 1}}},
    {"peak weighting Z", ChoicePage::kMeasurement, 0, ChoiceNothing, LabelledList("Peak Weighting"), "Z Weight", true,
     {{3900, kChoiceAll, 2}}},
    {"detector impulse", ChoicePage::kMeasurement, 0, ChoiceNothing, LabelledList("Detector"), "Impulse", true, {{3912, kChoiceAll, 0}}},
    {"detector slow", ChoicePage::kMeasurement, 0, ChoiceNothing, LabelledList("Detector"), "Slow", true, {{3912, kChoiceAll, 2}}},
    {"exponential integration", ChoicePage::kMeasurement, 0, [](CConfigSettings& r) { r.Integration = 0; },
     TitledButton("Exponential"), nullptr, true, {{3936, kChoiceAll, 1}}},
    {"20 dB gain", ChoicePage::kMeasurement, 0, [](CConfigSettings& r) { r.Gain20dB = 0; }, TitledButton("20 dB"), nullptr,
     true, {{3924, kChoiceAll, 1}}},
    {"octave bandwidth 1/3", ChoicePage::kMeasurement, 0, [](CConfigSettings& r) { r.OBABandWidth = 1; },
     LabelledList("OBA Bandwidth"), "1/3 Octave", true, {{4004, kChoiceAll, 2}}},
    {"octave weighting Z", ChoicePage::kMeasurement, 0, [](CConfigSettings& r) { r.OBABandWidth = 3; },
     LabelledList("Freq. Weighting"), "Z Weight", true, {{4028, kChoiceAll, 2}}},
    {"octave range low", ChoicePage::kMeasurement, 0, [](CConfigSettings& r) { r.OBARange = 0; }, TitledButton("Low"),
     nullptr, true, {{3992, kChoiceAll, 1}}},
    {"maximum spectrum by bin", ChoicePage::kMeasurement, 0,
     [](CConfigSettings& r) { r.OBABandWidth = 3, r.OBASpectraMax = 0; }, TitledButton("Bin Max"), nullptr, true,
     {{4016, kChoiceAll, 1}}},
    {"spectral Ln mode", ChoicePage::kMeasurement, 0, [](CConfigSettings& r) { r.OBABandWidth = 3, r.SpectralLnMode = 0; },
     TitledButton("Spectral Ln Mode"), nullptr, true, {{6356, kChoiceAll, 1}}},
    // Measurement control.
    {"run mode daily timer", ChoicePage::kMeasControl, 0, [](CConfigSettings& r) { r.MeasurementControl = 0; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsMeasControlPage>(p)->RunModeList(); },
     "Daily Timer", true, {{300, kChoiceAll, 5}}},
    {"daily store 4 a day", ChoicePage::kMeasControl, 0,
     [](CConfigSettings& r) { r.MeasurementControl = 3, r.DailyStoreEnable = 0; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsMeasControlPage>(p)->AutoStoreList(); }, "4/day",
     true, {{372, kChoiceAll, 3}}},
    {"measurement history", ChoicePage::kMeasControl, 0,
     [](CConfigSettings& r) { r.MeasurementControl = 3, r.MeasHistEnable = 0; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsMeasControlPage>(p)->HistoryBox(); }, nullptr,
     true, {{324, kChoiceAll, 1}}},
    {"daily calibration check", ChoicePage::kMeasControl, 0,
     [](CConfigSettings& r) { r.MeasurementControl = 3, r.DailyAutoCalCheckEnable = 0; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsMeasControlPage>(p)->CalCheckBox(); }, nullptr,
     true, {{396, kChoiceAll, 1}}},
    // Dose, second set: the rate is sent as rate - 3.
    {"second dosimeter, 4 dB", ChoicePage::kDose, 0, [](CConfigSettings& r) { r.DoseSet[1].DoseExchangeRate = 3; },
     ChoiceSecondDoseRate, "4 dB", true, {{4628, kChoiceAll, 1}, {4616, kChoiceAll, 2}}},
    {"second dosimeter, threshold off", ChoicePage::kDose, 0,
     [](CConfigSettings& r) { r.DoseSet[0].DoseThreshEnable = 1, r.DoseSet[1].DoseThreshEnable = 1; },
     [](CIMSettingsSubPage* p) -> QWidget* {
       auto* d = ChoiceAs<CIMSettingsDosePage>(p);
       // Both sets start with the threshold enabled. Choosing index 1 first makes the click clear
       // the second set: its word at 4604 must become 0 while the word of the first set at 4592
       // stays 1. Without this step the click would act on whichever dosimeter the page opened
       // with.
       d->DosimeterList()->setCurrentIndex(1);
       return d->ThresholdBox();
     },
     nullptr, false, {{4604, kChoiceAll, 0}, {4592, kChoiceAll, 1}}},
    // Time history: one bit of a channel word, the others kept.
    {"time history on", ChoicePage::kTimeHistory, 0,
     [](CConfigSettings& r) { r.TimeHistoryEnable = 0, r.TimeHistoryPeriod = 8, r.THACZFlags = 0x400; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsTimeHistoryPage>(p)->EnableBox(); }, nullptr, true,
     {{552, kChoiceAll, 1}, {564, kChoiceAll, 8}, {576, kChoiceAll, 0x400}}},
    {"C fast Lmax", ChoicePage::kTimeHistory, 0,
     [](CConfigSettings& r) { r.TimeHistoryEnable = 1, r.TimeHistoryPeriod = 8, r.THACZFlags = 0x400 | 0x800; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsTimeHistoryPage>(p)->MultiBox(kThFastLmax, 1); },
     nullptr, true, {{576, kChoiceAll, 0x400 | 0x800 | 0x8000000}}},
    {"A Leq off", ChoicePage::kTimeHistory, 0,
     [](CConfigSettings& r) { r.TimeHistoryEnable = 1, r.TimeHistoryPeriod = 8, r.THACZFlags = 0x400 | 0x800; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsTimeHistoryPage>(p)->MultiBox(kThLeq, 0); },
     nullptr, false, {{576, kChoiceAll, 0x800}}},
    {"Z peak", ChoicePage::kTimeHistory, 0,
     [](CConfigSettings& r) {
       // Two bits are already set in the word that takes the choice, so a page that rewrote the
       // word would be noticed: 0x1 | 0x100000 plus the new 0x2 must give 0x100003. THACZFlags has
       // to stay at 0x400, since the Z peak bit does not live in that word.
       r.TimeHistoryEnable = 1, r.TimeHistoryPeriod = 8, r.THACZFlags = 0x400, r.THMiscFlags = 0x1 | 0x100000;
     },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsTimeHistoryPage>(p)->MultiBox(kThPeak, 2); },
     nullptr, true, {{588, kChoiceAll, 0x1 | 0x2 | 0x100000}, {576, kChoiceAll, 0x400}}},
    {"Ln statistics", ChoicePage::kTimeHistory, 0,
     [](CConfigSettings& r) { r.TimeHistoryEnable = 1, r.TimeHistoryPeriod = 8, r.THACZFlags = 0x400, r.THFlags3 = 0x8000; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsTimeHistoryPage>(p)->LnBox(); }, nullptr, true,
     {{6344, kChoiceAll, 0x3F0000 | 0x8000}}},
    {"LCeq - LAeq", ChoicePage::kTimeHistory, 0,
     [](CConfigSettings& r) { r.TimeHistoryEnable = 1, r.TimeHistoryPeriod = 8, r.THACZFlags = 0x400, r.THMiscFlags = 0x1; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsTimeHistoryPage>(p)->LceqBox(); }, nullptr, true,
     {{588, kChoiceAll, 0x1 | 0x100000}}},
    {"1/3 octave Lmax", ChoicePage::kTimeHistory, 0,
     [](CConfigSettings& r) {
       // The band width is set as well, because the choice is a 1/3 octave channel. The starting
       // 0x2000000 must survive next to the new 0x40000000, which makes 0x42000000 in the same
       // word as the peak and LCeq - LAeq bits.
       r.TimeHistoryEnable = 1, r.TimeHistoryPeriod = 8, r.OBABandWidth = 3, r.THACZFlags = 0x400, r.THMiscFlags = 0x2000000;
     },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsTimeHistoryPage>(p)->ObaBox(1, kThoLmax); },
     nullptr, true, {{588, kChoiceAll, 0x2000000 | 0x40000000}}},
    // Event history.
    {"dynamic trigger", ChoicePage::kEvent, 0, [](CConfigSettings& r) { r.ExceedHistEnable = 1, r.TriggerMethod = 0; },
     LabelledList("Trigger Method"), "Dynamic", true, {{672, kChoiceAll, 1}}},
    {"dynamic response 5", ChoicePage::kEvent, 0,
     [](CConfigSettings& r) { r.ExceedHistEnable = 1, r.TriggerMethod = 1, r.DynamicResponse = 1; },
     LabelledList("Dynamic Response:"), "5", true, {{4880, kChoiceAll, 5}}},
    {"event time-history period 2 s", ChoicePage::kEvent, 0,
     [](CConfigSettings& r) {
       // The minimum duration of 5 s leaves room for the 2 s that is picked: the Event-history
       // rules want the period below the minimum duration. A continuation of 0 keeps the other
       // sample rule from having anything to cut down.
       r.ExceedHistEnable = 1, r.ExceedTHEnable = 1, r.ExceedMinDur = 5.0f, r.ExceedTHPeriod = 0, r.ExceedContPeriod = 0;
     },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsEventHistoryPage>(p)->PeriodList(); }, "2 s", true,
     {{696, kChoiceAll, 6}}},
    {"event history on", ChoicePage::kEvent, 0, [](CConfigSettings& r) { r.ExceedHistEnable = 0; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsEventHistoryPage>(p)->EventHistoryBox(); }, nullptr,
     true, {{624, kChoiceAll, 1}}},
    {"event time history on", ChoicePage::kEvent, 0,
     [](CConfigSettings& r) {
       // The click turns the event time history on, and with it the sample rules, which do not
       // apply while it is off. The start values have to suit them beforehand: period code 0 is 20
       // ms, and 2.0 s is the very duration those rules arrive at for that period with a pre-count
       // of 99.
       r.ExceedHistEnable = 1, r.ExceedTHEnable = 0, r.ExceedMinDur = 2.0f, r.ExceedTHPeriod = 0, r.ExceedContPeriod = 0;
     },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsEventHistoryPage>(p)->EventTimeHistoryBox(); },
     nullptr, true, {{636, kChoiceAll, 1}}},
    {"event spectral mode", ChoicePage::kEvent, 0,
     [](CConfigSettings& r) {
       // ExceedSpectraLn starts at 0, so the 1 expected at 648 has to come from the click. The
       // event time history and a band width are switched on beforehand as the setting for a
       // spectral choice.
       r.ExceedHistEnable = 1, r.ExceedTHEnable = 1, r.OBABandWidth = 3, r.ExceedSpectraLn = 0, r.ExceedMinDur = 2.0f;
     },
     TitledButton("Spectral Mode"), nullptr, true, {{648, kChoiceAll, 1}}},
    {"snapshot per event", ChoicePage::kEvent, 0, [](CConfigSettings& r) { r.SaveSnpShtEnable = 0; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsEventHistoryPage>(p)->SnapshotBox(); }, nullptr,
     true, {{3552, kChoiceAll, 1}}},
    // Markers and Miscellaneous.
    {"marker 4 records sound", ChoicePage::kMarkers, 0,
     [](CConfigSettings& r) {
       for (int32_t& on : r.MarkerEnable) on = 0;
       // MarkerEnable and RecordBox both count from 0, so this is marker 3, while the row clicks
       // RecordBox(3), marker 4. The words on either side of the chosen one show that the click
       // hit one marker: 3372 stays 1 and 3396 stays 0.
       r.MarkerEnable[2] = 1;
     },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsMarkersPage>(p)->RecordBox(3); }, nullptr, true,
     {{3384, kChoiceAll, 1}, {3372, kChoiceAll, 1}, {3396, kChoiceAll, 0}}},
    {"recording at 16 ksps", ChoicePage::kMisc, 0, ChoiceRecordingAlone,
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsMiscellaneousPage>(p)->SampleRateList(); },
     "16 ksps", true, {{6332, kChoiceAll, 2}}},
    {"recording at 48 ksps", ChoicePage::kMisc, 0, ChoiceRecordingAlone,
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsMiscellaneousPage>(p)->SampleRateList(); },
     "48 ksps", true, {{6332, kChoiceAll, 0}}},
    {"recording range high", ChoicePage::kMisc, 0, [](CConfigSettings& r) { r.SoundRange = 0; }, TitledButton("Hi"), nullptr,
     true, {{6392, kChoiceAll, 1}}},
    {"sound snapshot on", ChoicePage::kMisc, 0, [](CConfigSettings& r) { r.AudioSnpShtEnable = 0, r.MeasHistEnable = 1; },
     TitledButton("Enable:"), nullptr, true, {{3588, kChoiceAll, 1}}},
    // Weather: the direction is taken when the page is left.
    {"wind direction in degrees", ChoicePage::kWeather, 0,
     [](CConfigSettings& r) { r.WeatherOption = 1, r.WindDirection = 0; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsWeatherPage>(p)->DirectionList(); }, "Degrees",
     true, {{5168, kChoiceAll, 1}, {6428, kChoiceAll, 1}}},
    // General, room acoustics: the band indexes.
    {"lowest band 100 Hz", ChoicePage::kGeneral, 1, [](CConfigSettings& r) { r.RALowestFreq = 12, r.RAHighestFreq = 33; },
     LabelledList("Lowest Filter"), "100 Hz", true, {{6464, kChoiceAll, 14}, {6476, kChoiceAll, 33}}},
    {"highest band 2000 Hz", ChoicePage::kGeneral, 1, [](CConfigSettings& r) { r.RALowestFreq = 12, r.RAHighestFreq = 33; },
     LabelledList("Highest Filter"), "2000 Hz", true, {{6476, kChoiceAll, 27}, {6464, kChoiceAll, 12}}},
    // RT-60 and Source.
    {"RT-60 octave bands", ChoicePage::kRt60, 1, [](CConfigSettings& r) { r.RT60Bandwidth = 2; }, TitledButton("1/1 Octave"),
     nullptr, true, {{6572, kChoiceAll, 1}}},
    {"RT-60 interrupted", ChoicePage::kRt60, 1, [](CConfigSettings& r) { r.RT60Method = 0; }, LabelledList("Method"),
     "Interrupted", true, {{6536, kChoiceAll, 1}}},
    {"RT-60 trigger 1000 Hz", ChoicePage::kRt60, 1,
     [](CConfigSettings& r) { r.RT60Bandwidth = 2, r.RT60TriggerSource = 1, r.RALowestFreq = 12, r.RAHighestFreq = 33; },
     LabelledList("Trigger Source"), "1000 Hz", true, {{6548, kChoiceAll, 24}}},
    {"RT-60 trigger Z", ChoicePage::kRt60, 1, [](CConfigSettings& r) { r.RT60Bandwidth = 1, r.RT60TriggerSource = 1; },
     LabelledList("Trigger Source"), "Z", true, {{6548, kChoiceAll, 0}}},
    {"RT-60 sample period 5 ms", ChoicePage::kRt60, 1,
     [](CConfigSettings& r) { r.RT60SamplePeriod = 3, r.RT60RunTime = 4; }, LabelledList("Sample Period"), "5 ms", true,
     {{6620, kChoiceAll, 1}, {6596, kChoiceAll, 4}}},
    {"RT-60 range low", ChoicePage::kRt60, 1, [](CConfigSettings& r) { r.OBARange = 0; }, TitledButton("Low"), nullptr, true,
     {{3992, kChoiceAll, 1}}},
    {"RT-60 gain", ChoicePage::kRt60, 1, [](CConfigSettings& r) { r.Gain20dB = 0; }, TitledButton("+20dB Gain"), nullptr,
     true, {{3924, kChoiceAll, 1}}},
    {"RT-60 save all", ChoicePage::kRt60, 1, [](CConfigSettings& r) { r.RT60SaveAll = 0, r.RT60SaveAverage = 0; },
     TitledButton("Save All Time Series"), nullptr, true, {{6644, kChoiceAll, 1}, {6632, kChoiceAll, 1}}},
    {"RT-60 pink noise", ChoicePage::kSource, 1, [](CConfigSettings& r) { r.RT60Method = 1, r.RT60NoiseType = 0; },
     TitledButton("Pink"), nullptr, true, {{6500, kChoiceAll, 2}}},
    {"RT-60 white noise", ChoicePage::kSource, 1, [](CConfigSettings& r) { r.RT60Method = 1, r.RT60NoiseType = 2; },
     TitledButton("White"), nullptr, true, {{6500, kChoiceAll, 1}}},
    // FFT.
    {"FFT span 5 kHz", ChoicePage::kFft, 2, [](CConfigSettings& r) { r.FFTBandwidth = 0, r.MeasCounts = 100; },
     LabelledList("Frequency Span"), "5.0kHz", true, {{6668, kChoiceAll, 2}}},
    {"FFT 800 lines", ChoicePage::kFft, 2, [](CConfigSettings& r) { r.FFTNumLines = 0; }, LabelledList("Lines"), "800", true,
     {{6680, kChoiceAll, 3}}},
    {"FFT flat top", ChoicePage::kFft, 2, [](CConfigSettings& r) { r.FFTWindow = 0, r.FFTTonality = 0; }, LabelledList("Window"),
     "Flat Top", true, {{6656, kChoiceAll, 1}}},
    {"FFT timed stop", ChoicePage::kFft, 2, [](CConfigSettings& r) { r.FFTRunMode = 0; }, LabelledList("Run Mode"),
     "Timed Stop", true, {{6692, kChoiceAll, 2}}},
    {"FFT weighting Z", ChoicePage::kFft, 2,
     [](CConfigSettings& r) { r.OBAFreqWeighting = 0, r.RMSWeighting = 1, r.PeakWeighting = 4, r.FFTTonality = 0; },
     TitledButton("Z"), nullptr, true, {{4028, kChoiceAll, 2}, {3888, kChoiceAll, 2}, {3900, kChoiceAll, 2}}},
    {"FFT weighting C", ChoicePage::kFft, 2,
     [](CConfigSettings& r) { r.OBAFreqWeighting = 0, r.RMSWeighting = 1, r.PeakWeighting = 4, r.FFTTonality = 0; },
     TitledButton("C"), nullptr, true, {{4028, kChoiceAll, 1}, {3888, kChoiceAll, 1}, {3900, kChoiceAll, 1}}},
    {"FFT range low", ChoicePage::kFft, 2, [](CConfigSettings& r) { r.OBARange = 0; }, TitledButton("Low"), nullptr, true,
     {{3992, kChoiceAll, 1}}},
    {"FFT gain", ChoicePage::kFft, 2, [](CConfigSettings& r) { r.Gain20dB = 0; }, TitledButton("+20dB Gain"), nullptr, true,
     {{3924, kChoiceAll, 1}}},
    {"FFT measurement history", ChoicePage::kFft, 2, [](CConfigSettings& r) { r.MeasHistEnable = 0; },
     TitledButton("FFT Measurement History"), nullptr, true, {{324, kChoiceAll, 1}}},
    {"FFT tonality", ChoicePage::kFft, 2,
     [](CConfigSettings& r) { r.FFTTonality = 0, r.FFTWindow = 0, r.OBAFreqWeighting = 0; }, TitledButton("ISO 1996-2"),
     nullptr, true, {{6704, kChoiceAll, 1}}},
    {"FFT tone seek 4 dB", ChoicePage::kFft, 2, [](CConfigSettings& r) { r.FFTTonality = 1, r.ToneSeekDelta = 0; },
     LabelledList("Tone Seek Delta"), "4 dB", true, {{6716, kChoiceAll, 3}}},
    {"FFT regression 200 %", ChoicePage::kFft, 2, [](CConfigSettings& r) { r.FFTTonality = 1, r.RegressionRange = 1; },
     LabelledList("Regression Range"), "200 %", true, {{6728, kChoiceAll, 4}}},
    // Choices that disable or hide other fields: those keep their values.
    {"level trigger keeps the dynamic settings", ChoicePage::kEvent, 0,
     [](CConfigSettings& r) {
       // Both dynamic values are other than 0, so a page that reset them on the change to "Level"
       // would be caught. 12.5 has an exact binary form, which lets the row compare the bits of
       // the float; the 2.5, 85.5 and 20.5 of the later rows were usable for the same reason.
       r.ExceedHistEnable = 1, r.TriggerMethod = 1, r.DynamicTrigOffset = 12.5f, r.DynamicResponse = 4;
     },
     LabelledList("Trigger Method"), "Level", true,
     {{672, kChoiceAll, 0}, {4868, kChoiceAll, std::bit_cast<uint32_t>(12.5f)}, {4880, kChoiceAll, 4}}},
    {"event history off keeps its times", ChoicePage::kEvent, 0,
     [](CConfigSettings& r) { r.ExceedHistEnable = 1, r.ExceedMinDur = 2.5f, r.ExceedContPeriod = 4; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsEventHistoryPage>(p)->EventHistoryBox(); }, nullptr,
     false, {{624, kChoiceAll, 0}, {660, kChoiceAll, std::bit_cast<uint32_t>(2.5f)}, {684, kChoiceAll, 4}}},
    {"time history off keeps its channels", ChoicePage::kTimeHistory, 0,
     [](CConfigSettings& r) { r.TimeHistoryEnable = 1, r.TimeHistoryPeriod = 8, r.THACZFlags = 0x400 | 0x8000000; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsTimeHistoryPage>(p)->EnableBox(); }, nullptr, false,
     {{552, kChoiceAll, 0}, {564, kChoiceAll, 8}, {576, kChoiceAll, 0x400 | 0x8000000}}},
    {"sound snapshot off keeps its time", ChoicePage::kMisc, 0,
     [](CConfigSettings& r) { r.AudioSnpShtEnable = 1, r.AudioSnpShtPeriod = 77, r.MeasHistEnable = 1; },
     TitledButton("Enable:"), nullptr, false, {{3588, kChoiceAll, 0}, {3600, kChoiceAll, 77}}},
    {"dose threshold off keeps the threshold", ChoicePage::kDose, 0,
     [](CConfigSettings& r) { r.DoseSet[0].DoseThreshEnable = 1, r.DoseSet[0].DoseThreshold = 85.5f; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsDosePage>(p)->ThresholdBox(); }, nullptr, false,
     {{4592, kChoiceAll, 0}, {4568, kChoiceAll, std::bit_cast<uint32_t>(85.5f)}}},
    {"RT-60 impulse keeps build time and noise", ChoicePage::kRt60, 1,
     [](CConfigSettings& r) {
       // Build time, noise type and attenuation belong to the interrupted method the record starts
       // with. All three differ from 0, so losing any of them on the change to "Impulse" shows in
       // the block.
       r.RT60Method = 1, r.RT60BuildTime = 7, r.RT60NoiseType = 2, r.RT60NoiseAttenuation = 20.5f;
     },
     LabelledList("Method"), "Impulse", true,
     {{6536, kChoiceAll, 0}, {6584, kChoiceAll, 7}, {6500, kChoiceAll, 2}, {6524, kChoiceAll, std::bit_cast<uint32_t>(20.5f)}}},
    {"FFT manual stop keeps count and time", ChoicePage::kFft, 2,
     [](CConfigSettings& r) { r.FFTRunMode = 2, r.MeasCounts = 50, r.MeasurementTime = 3661; }, LabelledList("Run Mode"),
     "Manual Stop", true, {{6692, kChoiceAll, 0}, {336, kChoiceAll, 50}, {288, kChoiceAll, 3661}}},
    {"FFT tonality off keeps its settings", ChoicePage::kFft, 2,
     [](CConfigSettings& r) { r.FFTTonality = 1, r.ToneSeekDelta = 2, r.RegressionRange = 3; }, TitledButton("ISO 1996-2"),
     nullptr, false, {{6704, kChoiceAll, 0}, {6716, kChoiceAll, 2}, {6728, kChoiceAll, 3}}},
};

// Holds the one routine that both tests share; they differ just in model, firmware, options and
// rows. The simulated instrument and the test context come from the base fixture, and the option
// mask is kept here so that each record read in a sweep gets the same one.
class SettingsChoiceSweep : public ExchangeTest {
 protected:
  void TearDown() override {
    // The global is a bare pointer to the facade that the instrument fixture holds, set in Sweep.
    // It is cleared before the base class tears down, so that neither the teardown nor a later
    // test in the same process finds a pointer to an object that is gone.
    g_pCommMngr = nullptr;
    ExchangeTest::TearDown();
  }
  // Each choice on a fresh page over the record read from the instrument.
  void Sweep(const char16_t* model, float firmware, uint32_t options, const std::vector<SettingsChoice>& choices);
  // Fills a record the caller owns instead of returning one, because a function that uses ASSERT
  // must return void. Sweep uses it both for the record to be changed and for the one that checks
  // the result.
  void ReadChoiceRecord(CConfigSettings& r, int mode) {
    r.CommMngr = in->facade.get();
    ASSERT_EQ(r.ReadFromInstrument(nullptr), 1);
    // The options and the mode are set after the read, so they hold whatever the read itself
    // stored in these fields. They must match what the simulated instrument was started with,
    // since both decide what a page offers.
    r.OptionMask = m_options;
    r.InstrumentMode = r.Mode = mode;
    // The record starts as unmodified; Sweep sets the mark again itself before sending.
    r.Modified = 0;
  }
  // Replaced by Sweep with its own argument before the first read, so the initial value counts
  // just for a read made outside a sweep.
  uint32_t m_options = kChoiceOptions;
};

// A Vyx: one weighting column of time-history channels, no gain on the Measurement page.
constexpr uint32_t kChoiceVyxOptions = 0x1 | 0x2 | 0x10 | 0x20 | 0x40 | 0x100 | 0x400;
// The expected bits differ from those of the Q47 table although the word is the same: here Leq
// adds 0x1 to the existing 0x2, and Lmax adds 0x8 to the existing 0x1, whereas on the Q47 the
// A-weighted Leq is 0x400. Rows can therefore not simply be moved between the two tables.
const SettingsChoice kChoiceVyxList[] = {
    {"Vyx frequency weighting C", ChoicePage::kMeasurement, 0, ChoiceNothing, LabelledList("Frequency Weighting"), "C Weight", true,
     {{3888, kChoiceAll, 1}}},
    {"Vyx detector impulse", ChoicePage::kMeasurement, 0, ChoiceNothing, LabelledList("Detector"), "Impulse", true,
     {{3912, kChoiceAll, 0}}},
    {"Vyx time history Leq, weighting A", ChoicePage::kTimeHistory, 0,
     [](CConfigSettings& r) { r.TimeHistoryEnable = 1, r.TimeHistoryPeriod = 8, r.RMSWeighting = 1, r.THACZFlags = 0x2; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsTimeHistoryPage>(p)->SingleBox(kThsLeq); }, nullptr,
     true, {{576, kChoiceAll, 0x1 | 0x2}}},
    {"Vyx time history Lmax, weighting A", ChoicePage::kTimeHistory, 0,
     [](CConfigSettings& r) { r.TimeHistoryEnable = 1, r.TimeHistoryPeriod = 8, r.RMSWeighting = 1, r.THACZFlags = 0x1; },
     [](CIMSettingsSubPage* p) -> QWidget* { return ChoiceAs<CIMSettingsTimeHistoryPage>(p)->SingleBox(kThsLmax); }, nullptr,
     true, {{576, kChoiceAll, 0x1 | 0x8}}},
    {"Vyx trigger dynamic", ChoicePage::kEvent, 0, [](CConfigSettings& r) { r.ExceedHistEnable = 1, r.TriggerMethod = 0; },
     LabelledList("Trigger Method"), "Dynamic", true, {{672, kChoiceAll, 1}}},
    {"Vyx second dosimeter, 6 dB", ChoicePage::kDose, 0, [](CConfigSettings& r) { r.DoseSet[1].DoseExchangeRate = 3; },
     ChoiceSecondDoseRate, "6 dB", true, {{4628, kChoiceAll, 3}}},
};

// The choices of one sub-page in a test of their own: the whole table, each choice read, sent,
// read back and filed, took most of the time a test is given on a loaded machine.
class SettingsChoicePages : public SettingsChoiceSweep, public ::testing::WithParamInterface<ChoicePage> {};

TEST_P(SettingsChoicePages, PickedChoicesReachTheBlockReadBackAndSurviveTheSetupFile) {
  std::vector<SettingsChoice> onPage;
  for (const SettingsChoice& c : kChoices)
    if (c.page == GetParam()) onPage.push_back(c);
  // A page listed in the suite but without rows would otherwise run an empty loop and pass with
  // nothing checked.
  ASSERT_FALSE(onPage.empty());
  // Each page gets its own simulated instrument, so what the rows of one page send cannot
  // influence another page.
  Sweep(u"Q47", 2.2f, kChoiceOptions, onPage);
}

const char* ChoicePageText(ChoicePage p) {
  // In the order of the enumerators. The texts become part of test names, where GoogleTest accepts
  // letters and digits but no hyphen or space, and they must be unique within the suite.
  static const char* const names[] = {"General", "Measurement", "MeasControl", "Dose", "TimeHistory", "Event",
                                      "Markers",  "Misc",        "Weather",     "Fft",  "Rt60",        "Source"};
  // There is no range check, so a value without a text here would read past the end of the array.
  return names[static_cast<int>(p)];
}
// GoogleTest finds this overload through the namespace of ChoicePage and prints the page's name in
// failure messages instead of a number or raw bytes.
void PrintTo(ChoicePage p, std::ostream* os) { *os << ChoicePageText(p); }
std::string ChoicePageName(const ::testing::TestParamInfo<ChoicePage>& info) { return ChoicePageText(info.param); }

// The rows of a page that is left out of this list are run by no test, and nothing reports it. The
// name function at the end makes each page a separate test that can be picked by name.
INSTANTIATE_TEST_SUITE_P(SubPages, SettingsChoicePages,
                         ::testing::Values(ChoicePage::kGeneral, ChoicePage::kMeasurement, ChoicePage::kMeasControl,
                                           ChoicePage::kDose, ChoicePage::kTimeHistory, ChoicePage::kEvent,
                                           ChoicePage::kMarkers, ChoicePage::kMisc, ChoicePage::kWeather, ChoicePage::kFft,
                                           ChoicePage::kRt60, ChoicePage::kSource),
                         ChoicePageName);

TEST_F(SettingsChoiceSweep, OnAVyxTheOneWeightingColumnAndTheListsReachTheBlock) {
  // The braces build a vector from the two ends of the array. A pointer does not convert to a
  // SettingsChoice, so the range constructor is taken and not a list of two elements.
  Sweep(u"Vyx", 1.6f, kChoiceVyxOptions, {std::begin(kChoiceVyxList), std::end(kChoiceVyxList)});
}

// Takes each row through a full round trip: read, prepare, pick on the page, send, compare the
// block, read again, look at a second page, and go through a setup file. The steps pass their
// result on through the instrument, not through the record, so an error in either direction shows.
void SettingsChoiceSweep::Sweep(const char16_t* model, float firmware, uint32_t options,
                                const std::vector<SettingsChoice>& choices) {
  // Qt needs its application object before the first widget is made, so this comes ahead of
  // everything that builds a sheet or a page.
  platform::uitest::TestApp();
  m_options = options;
  // The instrument gets the same mask as the records in ReadChoiceRecord. If the two differed, the
  // pages would offer choices for options the instrument does not have, or the reverse.
  Start(Link::kNetwork, model, firmware, [options](sim::InstrumentModel& m) { m.SetOptionMask(options); });
  MirrorOff();
  g_pCommMngr = in->facade.get();
  // Both answers are given before the first page is shown, since a prompt raised in the middle of
  // a row has no user to close it.
  Dialogs().AnswerText("No changes were made", platform::IDYES, 1000);
  Dialogs().AnswerText("There is unsaved data", platform::IDOK, 1000);
  // The rows of a sweep share one instrument, and each send changes what the next row reads. A row
  // must therefore prepare every value its expectation rests on, unless no earlier row of the same
  // page touches it: the 2 expected at 4616 for the first dosimeter is such an unprepared value.
  for (const SettingsChoice& c : choices) {
    SCOPED_TRACE(c.label);
    // Set ahead of the read and the page, so that both find the mode of this row and not that of
    // the row before.
    ctx.mode = c.mode;
    CConfigSettings working;
    ReadChoiceRecord(working, c.mode);
    c.prepare(working);
    // The words as the prepared record would send them, before the choice.
    CConfigSettings prepared = working;
    // Done on a copy, so that the working record reaches the page and the send without its block
    // having been rebuilt here.
    prepared.FieldsToBlock();
    const Bytes before(prepared.SettingsBlock.bytes.begin(), prepared.SettingsBlock.bytes.end());
    // Drops what earlier rows left, so that the messages printed with a failed send belong to this
    // row.
    Dialogs().Clear();
    {
      // The inner scope ends the sheet before the record is sent. What the send uses is then what
      // the page has stored in the record, with no open page left to add to it.
      platform::PropertySheet sheet{"Settings"};
      CIMSettingsSubPage* page = instmgrtest::ShownOn(sheet, working, MakeChoicePage(c.page));
      // A failed assertion inside PickChoice leaves just that function; the wrapper ends the sweep
      // too, because going on would compare a block in which nothing was chosen.
      ASSERT_NO_FATAL_FAILURE(instmgrtest::PickChoice(c.control(page), c.text, c.checked));
      // Leaving the page belongs to the choice: some fields reach the record at this point and not
      // when the control changes, such as the wind direction. A page that refuses to be left
      // returns false and ends the sweep here.
      ASSERT_TRUE(page->OnKillActive());
    }
    // Set by hand, so that the send does not depend on whether the page marked the record as
    // changed. That keeps a row usable even when the instrument already held the picked value.
    working.Modified = 1;
    ASSERT_EQ(working.SendToInstrument(nullptr), 1) << Messages().join("|").toStdString();
    // Compares the block as it arrived in the simulated instrument, not the one in the record,
    // with the block before the choice and the words the row expects.
    ExpectSentBits(before, in->model.Block(1), c.sent);

    // A fresh read shows the choice.
    CConfigSettings back;
    // A new record filled from the instrument alone: nothing the first page left in the working
    // record can make the choice look right. No preparation is applied to it either.
    ReadChoiceRecord(back, c.mode);
    {
      platform::PropertySheet sheet{"Settings"};
      CIMSettingsSubPage* page = instmgrtest::ShownOn(sheet, back, MakeChoicePage(c.page));
      // Uses the same control function as the pick, so a row that has to choose the second
      // dosimeter first does so here as well before the shown value is compared.
      instmgrtest::ExpectChoiceShown(c.control(page), c.text, c.checked);
    }

    // Saved in a setup file and loaded again: the same block.
    ASSERT_NO_FATAL_FAILURE(ExpectBlockSurvivesTheFile(back));
  }
  // Back to sound-level mode, so the mode of the last row does not remain in the context after the
  // sweep.
  ctx.mode = 0;
}

}  // namespace
