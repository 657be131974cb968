// The names the views and exports read, each against the stored word it stands for: a record,
// an event and an interval written as stored bytes (every word distinct) and loaded; and the
// label, weather and day-night helpers called with a record against their record-free forms.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"
#include "records/record/record_helpers.h"
#include "record_archive_fixture.h"
#include "records/tests/stored_form.h"

namespace {

// Loads the record from the fixture's byte layout instead of setting its members, so a name that
// reads the wrong word returns a different number and fails its check.
std::unique_ptr<CNorvRecord> LoadSmallRecord() {
  auto r = std::make_unique<CNorvRecord>();
  stored_form::LoadObject(*r, record_fixture::SmallRecordLayout(32).bytes.bytes());
  return r;
}

// Gives the float that shares its bits with a stored integer word. The words used here are small
// positive integers, which as floats are tiny subnormal numbers, distinct and never NaN, so
// EXPECT_EQ can compare them exactly.
float Bits(int32_t word) { return std::bit_cast<float>(word); }

TEST(RecordFields, RecordNamesReadTheirStoredWords) {
  // The small record stores settings word n as 100 + n, result word n as 1000 + n, RT-60
  // word n as 400 + n, header text n as "hn" and setup text n as "tn".
  const auto r = LoadSmallRecord();
  // Each row pairs a name with the word it must return, so 102 is settings word 2 and 402 is RT-60
  // word 2. Values in the 300s and 500s, and 601, lie outside the number ranges described above.
  // DetectorInLeq and IntegrationMethod both expect 110 because they are two names for settings
  // word 10. WeatherSensorMode returns word 15 as stored, 115, while WeatherUserLabelFlag turns
  // the same word into a yes or no.
  const struct {
    const char* name;
    int32_t value, stored;
  } words[] = {
      {"MeasurementMode", r->MeasurementMode(), 102},  {"FreqWeightingCode", r->FreqWeightingCode(), 103},
      {"DetectorCode", r->DetectorCode(), 104},        {"PeakWeightingCode", r->PeakWeightingCode(), 105},
      {"ThPeriodCode", r->ThPeriodCode(), 106},        {"SpectrumWeightingCode", r->SpectrumWeightingCode(), 109},
      {"DetectorInLeq", r->DetectorInLeq(), 110},      {"StatisticsMode", r->StatisticsMode(), 111},
      {"WeatherUnitSystem", r->WeatherUnitSystem(), 113}, {"WeatherUserLabelFlag", r->WeatherUserLabelFlag(), 0},  // word 15 is not 1
      {"Rt60FirstBand", r->Rt60FirstBand(), 402},      {"Rt60LastBand", r->Rt60LastBand(), 403},
      {"Rt60NoiseSource", r->Rt60NoiseSource(), 404},  {"Rt60Method", r->Rt60Method(), 406},
      {"Rt60TriggerBand", r->Rt60TriggerBand(), 407},  {"Rt60SamplePeriodCode", r->Rt60SamplePeriodCode(), 413},
      {"IntegrationMethod", r->IntegrationMethod(), 110}, {"KeepsIntervalSamples", r->KeepsIntervalSamples(), 114},
      {"WeatherSensorMode", r->WeatherSensorMode(), 115}, {"DateOrder", r->DateOrder(), 302},
      {"WindDirectionMode", r->WindDirectionMode(), 303}, {"ObaRange", r->ObaRange(), 304},
      {"MaxSpectrumMode", r->MaxSpectrumMode(), 305},  {"Gain20dB", r->Gain20dB(), 306},
      {"Tm5Enabled", r->Tm5Enabled(), 307},            {"PreampCode", r->PreampCode(), 308},
      {"MeasurementHistory", r->MeasurementHistory(), 309}, {"FftCount", r->FftCount(), 310},
      {"FftTime", r->FftTime(), 311},                  {"MicrophoneCorrection", r->MicrophoneCorrection(), 601},                  {"FftTonality", r->FftTonality(), 505},
      {"FftToneSeekDelta", r->FftToneSeekDelta(), 506}, {"FftRegressionRange", r->FftRegressionRange(), 507},
  };
  for (const auto& w : words) EXPECT_EQ(w.value, w.stored) << w.name;
  // These names return floats, so they are compared through Bits with the word number added to the
  // base: RunTime is result word 17, stored as 1017. Thresholds start at result word 1, which puts
  // index 4 at word 5.
  EXPECT_EQ(r->Rt60TriggerLevel(), Bits(408));
  EXPECT_EQ(r->RunTime(), Bits(1017));
  EXPECT_EQ(r->PauseTime(), Bits(1018));
  EXPECT_EQ(r->Leq(), Bits(1019));
  EXPECT_EQ(r->ExceedanceThreshold(0), Bits(1001));
  EXPECT_EQ(r->ExceedanceThreshold(4), Bits(1005));
  EXPECT_EQ(r->ExceedanceDuration(4), Bits(1010));
  EXPECT_EQ(r->ExceedanceCount(0), 1011);
  // Result words hold 1000 + n, so 0 cannot be a stored word here; it is the answer for an index
  // past the last count.
  EXPECT_EQ(r->ExceedanceCount(5), 0);
  // The auxiliary inputs are numbered from 1 and their texts come in pairs, unit before name:
  // input 1 reads t2 and t3, input 2 reads t4 and t5.
  const struct {
    const char* name;
    CString value;
    const char16_t* stored;
  } texts[] = {
      {"User", r->User(), u"h2"},       {"Location", r->Location(), u"h3"},
      {"JobDescription", r->JobDescription(), u"h4"}, {"Note", r->Note(), u"h5"},
      {"Model", r->ModelText(), u"h6"}, {"SerialText", r->SerialText(), u"h7"},
      {"FirmwareText", r->FirmwareText(), u"h8"}, {"MeasurementDescription", r->MeasurementDescription(), u"h9"},
      {"WindUnitText", r->WindUnitText(), u"t1"},
      {"AuxInputUnit 1", r->AuxInputUnit(1), u"t2"}, {"AuxInputName 1", r->AuxInputName(1), u"t3"},
      {"AuxInputUnit 2", r->AuxInputUnit(2), u"t4"}, {"AuxInputName 2", r->AuxInputName(2), u"t5"},
  };
  for (const auto& t : texts) EXPECT_EQ(t.value, t.stored) << t.name;
}

// Both numbers come from the leading part of a text: a space before it and letters after it are
// tolerated, so " 2.2b" gives 2.2 and 2. Empty text or text that starts with a letter gives 0.
// "04711" must give 4711, so a leading zero does not mean octal.
TEST(RecordFields, FirmwareAndSerialNumbersFromTheirTexts) {
  CNorvRecord r;
  const struct {
    const char16_t* text;
    float firmware;
    int32_t serial;
  } cases[] = {{u"1.306", 1.306f, 1}, {u" 2.2b", 2.2f, 2}, {u"", 0.0f, 0}, {u"x1", 0.0f, 0}, {u"04711", 4711.0f, 4711}};
  for (const auto& c : cases) {
    // The same text goes into both headers, so each row checks the fractional and the whole-number
    // reading together.
    r.headerTexts[CNorvRecord::kTextFirmware] = c.text;
    r.headerTexts[CNorvRecord::kTextSerial] = c.text;
    EXPECT_FLOAT_EQ(r.FirmwareVersion(), c.firmware);
    EXPECT_EQ(r.SerialNumber(), c.serial);
  }
}

TEST(RecordFields, EventNamesFollowTheOrderTheTablesPrint) {
  CEventInfo e;
  e.startTime = 1700000000;
  e.eventTime2 = 1700000060;
  e.eventWord3 = 33;
  e.eventWord8 = 8.5f;
  e.eventWord9 = 90.0f;
  e.eventWord10 = 100.0f;
  e.eventWord11 = 110.0f;
  e.eventWord12 = 120.0f;
  e.eventWord13 = 1;
  e.eventWord14 = 0;
  // Only one block of each pair is present: octave B and third-octave A. After loading, OctLmax
  // and ThirdLeq must give values while OctLeq and ThirdLmax give null, so a name that reads the
  // wrong block of its pair is caught.
  e.octaveBlockB.emplace();
  e.octaveBlockB->fill(2.5f);
  e.thirdBlockA.emplace();
  e.thirdBlockA->fill(3.5f);
  // A new decay has Included() equal to 1, as the last check of this test shows, so a 0 after
  // loading can only have come from the stored bytes.
  e.rt60.flag = 0;
  e.rt60.value16 = 7;
  // The names are read from a second object loaded from the stored bytes, so the checks cover
  // storing and loading as well as the names.
  CEventInfo back;
  stored_form::LoadObject(back, stored_form::StoreObject(e));

  EXPECT_EQ(back.Start(), 1700000000);
  EXPECT_EQ(back.MaxTime(), 1700000060);
  EXPECT_EQ(back.PreTrigger(), 33);
  EXPECT_EQ(back.Duration(), 8.5f);
  EXPECT_EQ(back.Leq(), 90.0f);
  EXPECT_EQ(back.Lmax(), 100.0f);
  EXPECT_EQ(back.Peak(), 110.0f);
  EXPECT_EQ(back.TrigLevel(), 120.0f);
  EXPECT_EQ(back.Overload(), 1);
  EXPECT_EQ(back.ObaOverload(), 0);
  EXPECT_EQ(back.OctLeq(), nullptr);
  ASSERT_NE(back.OctLmax(), nullptr);
  EXPECT_EQ(back.OctLmax()[11], 2.5f);
  ASSERT_NE(back.ThirdLeq(), nullptr);
  EXPECT_EQ(back.ThirdLeq()[35], 3.5f);
  EXPECT_EQ(back.ThirdLmax(), nullptr);
  EXPECT_EQ(back.rt60.Included(), 0);
  EXPECT_EQ(back.rt60.Position(), 7);
  EXPECT_EQ(CMeasureRt60().Included(), 1);  // a decay counts unless it was excluded
}

// An interval whose stored blocks hold recognisable values at the places the names read.
CIntervalInfo FilledInterval() {
  CIntervalInfo in;
  in.startTime = 1000;
  in.time2 = 1002;
  in.time3 = 1003;
  in.time4 = 1004;
  in.duration = 60.0f;
  in.leq = 70.0f;
  in.value1 = 81.0f;
  in.value2 = 82.0f;
  for (int i = 0; i < 5; ++i) (&in.value3)[i] = 83.0f + float(i);
  // This member is an unsigned word that holds the bits of a float; PauseTime must give 4.5 again.
  in.value8 = std::bit_cast<uint32_t>(4.5f);
  // Both blocks are integer words carrying float bits: levels 50 to 55 in the first, percentages
  // 10 to 60 in the second. Ln(5) therefore reads 55 and LnPercent(0) reads 10.
  for (int i = 0; i < 6; ++i) {
    in.blockA1[size_t(i)] = std::bit_cast<int32_t>(50.0f + float(i));
    in.blockA2[size_t(i)] = std::bit_cast<int32_t>(10.0f * float(i + 1));
  }
  in.blockB = {std::bit_cast<int32_t>(91.0f), std::bit_cast<int32_t>(92.0f)};
  // The block holds five 8-byte pairs, an integer count followed by float seconds. Pair 4 has its
  // count, 14, at byte 32 and its seconds, 5.5, at byte 36.
  for (int k = 0; k < 5; ++k) {
    const int32_t count = 10 + k;
    const float seconds = 1.5f + float(k);
    std::memcpy(in.blockC.data() + 8 * k, &count, 4);
    std::memcpy(in.blockC.data() + 8 * k + 4, &seconds, 4);
  }
  const float twa[2] = {85.5f, 86.5f};
  std::memcpy(in.blockD1.data(), twa, 8);
  // Degrees are integers and minutes are floats, and they alternate in the block: latitude at
  // bytes 0 and 4, longitude at 8 and 12, then altitude at 16. The sign of a position is carried
  // by its degrees.
  const int32_t lat = 47, lon = -8;
  const float latMin = 12.25f, lonMin = 33.5f, altitude = 410.0f;
  std::memcpy(in.blockG.data(), &lat, 4);
  std::memcpy(in.blockG.data() + 4, &latMin, 4);
  std::memcpy(in.blockG.data() + 8, &lon, 4);
  std::memcpy(in.blockG.data() + 12, &lonMin, 4);
  std::memcpy(in.blockG.data() + 16, &altitude, 4);
  // The braces zero the fields that are not set below, so the whole structure can be copied into
  // the block with defined contents.
  CIntervalInfo::Weather w{};
  w.windAverage = 3.0f;
  w.directionCounters[7] = 9;
  w.gustDirection = 270.0f;
  w.hail[2] = 12.0f;
  std::memcpy(in.blockE.data(), &w, sizeof(w));
  // Two pairs of count and seconds: first the overload, then the OBA overload. The seconds are
  // float bits in integer words.
  in.blockF = {4, std::bit_cast<int32_t>(2.5f), 6, std::bit_cast<int32_t>(7.5f)};
  // Each set has 12 leading bytes that this loop leaves alone, then three spectra of 36 floats,
  // 144 bytes each. The value names its own place: spectrum 2, slot 35 holds 235 and starts at
  // byte 12 + 288 + 140 = 440.
  for (int spectrum = 0; spectrum < 3; ++spectrum)
    for (int slot = 0; slot < 36; ++slot) {
      const float v = float(100 * spectrum + slot);
      std::memcpy(in.octaveSet.data() + 12 + 144 * spectrum + 4 * slot, &v, 4);
      std::memcpy(in.thirdSet.data() + 12 + 144 * spectrum + 4 * slot, &v, 4);
    }
  // The length matches the two values given to each band array below; change them together.
  in.spectrumLength = 2;
  for (auto& a : in.bandArrays) a = {40.0f, 41.0f};
  return in;
}

TEST(RecordFields, IntervalNamesReadTheirStoredWords) {
  CIntervalInfo source = FilledInterval();
  CIntervalInfo in;
  stored_form::LoadObject(in, stored_form::StoreObject(source));

  EXPECT_EQ(in.Start(), 1000);
  EXPECT_EQ(in.PeakTime(), 1002);
  EXPECT_EQ(in.MaxTime(), 1003);
  EXPECT_EQ(in.MinTime(), 1004);
  // The tolerance is there for LE, which is calculated: 70 + 10 log10(60) is about 87.78. Ln 6 is
  // one past the last of the six levels and must give the missing level.
  const struct {
    const char* name;
    float value, expected;
  } levels[] = {
      {"RunTime", in.RunTime(), 60.0f},   {"PauseTime", in.PauseTime(), 4.5f},
      {"Leq", in.Leq(), 70.0f},           {"LE", in.LE(), 70.0f + 10.0f * std::log10(60.0f)},
      {"Lmax", in.Lmax(), 81.0f},         {"Lmin", in.Lmin(), 82.0f},
      {"Lpeak", in.Lpeak(), 83.0f},       {"LCeq", in.LCeq(), 84.0f},
      {"LAeq", in.LAeq(), 85.0f},         {"Sea", in.Sea(), 86.0f},
      {"Laftm5", in.Laftm5(), 87.0f},     {"ImpulseLeq", in.ImpulseLeq(), 91.0f},
      {"ImpulsePairedLeq", in.ImpulsePairedLeq(), 92.0f},
      {"Ln 5", in.Ln(5), 55.0f},          {"LnPercent 0", in.LnPercent(0), 10.0f},
      {"Ln 6", in.Ln(6), kMissingLevel},  {"ProjectedTwa 1", in.ProjectedTwa(1), 86.5f},
      {"EventDuration 4", in.EventDuration(4), 5.5f}, {"LatitudeMinutes", in.LatitudeMinutes(), 12.25f},
      {"LongitudeMinutes", in.LongitudeMinutes(), 33.5f}, {"Altitude", in.Altitude(), 410.0f},
      {"OverloadDuration", in.OverloadDuration(), 2.5f}, {"ObaOverloadDuration", in.ObaOverloadDuration(), 7.5f},
  };
  for (const auto& l : levels) EXPECT_NEAR(l.value, l.expected, 1e-4) << l.name;
  EXPECT_EQ(in.EventCount(0), 10);
  EXPECT_EQ(in.EventCount(5), 0);
  EXPECT_EQ(in.LatitudeDegrees(), 47);
  EXPECT_EQ(in.LongitudeDegrees(), -8);
  EXPECT_EQ(in.OverloadCount(), 4);
  EXPECT_EQ(in.ObaOverloadCount(), 6);
  const CIntervalInfo::Weather w = in.GetWeather();
  EXPECT_EQ(w.windAverage, 3.0f);
  EXPECT_EQ(w.directionCounters[7], 9u);
  EXPECT_EQ(w.gustDirection, 270.0f);
  EXPECT_EQ(w.hail[2], 12.0f);

  // Octave band i sits in slot 3i+1 of its spectrum; third-octave band k in slot k.
  EXPECT_EQ(in.OctaveValue(0, 0), 1.0f);
  // Band 11 is slot 3 x 11 + 1 = 34 of spectrum 1, hence 134. Band 12 would need slot 37, beyond
  // the 36 stored, and there is no spectrum 3, so the next two checks expect the missing level.
  EXPECT_EQ(in.OctaveValue(1, 11), 134.0f);
  EXPECT_EQ(in.OctaveValue(2, 12), kMissingLevel);
  EXPECT_EQ(in.OctaveValue(3, 0), kMissingLevel);
  EXPECT_EQ(in.ThirdOctaveValue(2, 35), 235.0f);
  EXPECT_EQ(in.SpectralLnBands(), 2);
  ASSERT_NE(in.SpectralLn(5), nullptr);
  EXPECT_EQ(in.SpectralLn(5)[1], 41.0f);
  EXPECT_EQ(in.SpectralLn(6), nullptr);
}

TEST(RecordFields, LogEntryNames) {
  CMeasLog log;
  // The first argument packs two things: the low byte is the type, 129, and the bits above it are
  // the cause, which keeps its place value, so 0x200 reads as 512 and not 2. The row keeps only
  // its low 16 bits, so 0x12345 reads back as 0x2345.
  log.AddLogEntry(129 | 0x200, 1234, 17, 0x12345);  // a clock correction, cause 512
  log.AddLogEntry(132, 1240, 9400, 77);              // a calibration at 94.00 dB, row 77
  // The entries are reached through a base type, so the cast gives null for an entry of another
  // kind; both are asserted before they are used.
  const auto* sync = dynamic_cast<const CRunRecord*>(log.entries.GetAt(0));
  const auto* cal = dynamic_cast<const CRunRecord*>(log.entries.GetAt(1));
  ASSERT_TRUE(sync && cal);
  EXPECT_EQ(sync->Type(), 129);
  EXPECT_EQ(sync->Cause(), 512);
  EXPECT_EQ(sync->Value(), 17);
  EXPECT_EQ(sync->ThRow(), 0x2345);
  EXPECT_EQ(sync->Time(), 1234);
  EXPECT_EQ(cal->Cause(), 0);
  EXPECT_EQ(cal->Value(), 9400);
  EXPECT_EQ(cal->ThRow(), 77);
}

// Positions count from 0, and a position below zero or at the count gives null, so callers can
// test the pointer instead of checking the range first.
TEST(RecordFields, RecordEventsAndIntervalsByPosition) {
  CNorvRecord r;
  r.events.Add(new CEventInfo());
  r.intervals.Add(new CIntervalInfo());
  r.intervals.Add(new CIntervalInfo());
  EXPECT_EQ(r.EventCount(), 1);
  EXPECT_NE(r.EventAt(0), nullptr);
  EXPECT_EQ(r.EventAt(1), nullptr);
  EXPECT_EQ(r.EventAt(-1), nullptr);
  EXPECT_EQ(r.IntervalCount(), 2);
  EXPECT_NE(r.IntervalAt(1), nullptr);
  EXPECT_EQ(r.IntervalAt(2), nullptr);
}

// The index search returns a value even for an unknown code such as 40, so its result must pass
// IsRt60Grade before it is used as a row. FindRt60Grade gives null for such codes instead.
TEST(RecordFields, NoGradeIsNeverARow) {
  EXPECT_FALSE(CNorvRecord::IsRt60Grade(CNorvRecord::FindRt60GradeIndex(40)));
  EXPECT_TRUE(CNorvRecord::IsRt60Grade(CNorvRecord::FindRt60GradeIndex(11)));
  EXPECT_EQ(CNorvRecord::FindRt60Grade(40), nullptr);
  EXPECT_EQ(CNorvRecord::FindRt60Grade(-1), nullptr);
  const Rt60GradeEntry* survey = CNorvRecord::FindRt60Grade(4);
  ASSERT_NE(survey, nullptr);
  EXPECT_EQ(survey->code, 4);
  EXPECT_EQ(survey->minPositions, 2);
  EXPECT_EQ(survey->octaveLow, 18);
  EXPECT_EQ(CString(survey->label), u"Survey");
}

// The helpers give a record the same texts as the hand-made settings they stood on.
TEST(RecordHelpers, SameTextsWithARecordAsWithItsAdapters) {
  CNorvRecord r;
  r.SettingsWord(3) = 2;   // C
  r.SettingsWord(4) = 2;   // S
  r.SettingsWord(5) = 4;   // peak A
  r.SettingsWord(9) = 1;   // bands C
  r.SettingsWord(10) = 1;  // detector in Leq names
  r.SettingsWord(13) = 1;  // imperial
  r.SettingsWord(15) = 1;  // a weather sensor: the record's own unit texts
  r.headerTexts2[0] = u"knots";
  r.headerTexts2[1] = u"degC";
  r.headerTexts2[3] = u"pct";
  r.headerTexts[CNorvRecord::kTextFirmware] = u"2.10";
  // Result words 36 to 38 hold the starts of day, evening and night as whole seconds after
  // midnight, 25200, 68400 and 79200 here, and are set as integers, not floats.
  r.SetResultI(36, 7 * 3600);
  r.SetResultI(37, 19 * 3600);
  r.SetResultI(38, 22 * 3600);
  // Two bits are set, so there is no channel for position 3, and the check further down expects
  // -1.
  r.timeHistory.mask1 = 0x6;

  // This repeats the record's settings words 3, 4, 5, 9 and 10 in the member order of the
  // record-free form. A change to one side has to be made on the other.
  ChannelLabelSettings labels{2, 2, 1, 4, 1};
  for (const char16_t* tmpl : {u"L$*eq", u"L$#max", u"L@eq", u"L^pk"})
    EXPECT_EQ(FormatChannelLabel(&r, tmpl), FormatChannelLabel(&labels, tmpl)) << platform::ToUtf8(tmpl);
  // The comparisons above would also pass if both forms were wrong in the same way, so one result
  // is fixed as text: $ becomes C from word 3 and * becomes S from word 4.
  EXPECT_EQ(FormatChannelLabel(&r, u"L$*eq"), u"LCSeq");
  for (unsigned i : {0u, 5u, 39u, 80u, 81u})
    EXPECT_EQ(GetTimeHistoryChannelLabel(&r, i), GetTimeHistoryChannelLabel(&labels, i)) << i;

  // The record-free form takes the firmware both as text and as a number, while the record has
  // only the text "2.10" and must derive 2.1 from it.
  WeatherUnitSource units;
  units.unitSystem = 1;
  units.userLabelFlag = 1;
  units.windSpeedLabel = u"knots";
  units.temperatureLabel = u"degC";
  units.humidityLabel = u"pct";
  units.firmwareText = u"2.10";
  units.firmwareNumber = 2.1f;
  for (int q = 0; q <= 10; ++q) {
    EXPECT_EQ(GetWeatherUnitLabel(&r, q), GetWeatherUnitLabel(&units, q)) << q;
    EXPECT_EQ(ConvertWeatherValue(&r, q, 10.0f), ConvertWeatherValue(&units, q, 10.0f)) << q;
  }
  EXPECT_EQ(GetWeatherUnitLabel(&r, 1), u"knots");
  // The text "knots" is still in the record, so getting "mi/h" shows that the record's own unit
  // texts count only while word 15 is exactly 1.
  for (int32_t station : {0, 2}) {  // no sensor, or a full station: the standard units
    r.SettingsWord(15) = station;
    EXPECT_EQ(GetWeatherUnitLabel(&r, 1), u"mi/h");  // firmware 2 and later: m/s shown as mi/h
  }

  DayNightPeriods periods{7 * 3600, 19 * 3600, 22 * 3600};
  CString fromRecord[7], fromPeriods[7];
  FormatDayNightLabels(fromRecord, &r, u' ');
  FormatDayNightLabels(fromPeriods, &periods, u' ');
  for (int i = 0; i < 7; ++i) EXPECT_EQ(fromRecord[i], fromPeriods[i]) << i;

  EXPECT_EQ(GetNthTimeHistoryChannel(&r, 2), GetNthTimeHistoryChannel(&r.timeHistory, 2));
  EXPECT_EQ(GetNthTimeHistoryChannel(&r, 3), -1);

  // The helpers are overloaded on pointer types, so a typed null is needed to select the form that
  // takes a record.
  const CNorvRecord* none = nullptr;
  EXPECT_EQ(GetNthTimeHistoryChannel(none, 1), -1);
  EXPECT_EQ(ConvertWeatherValue(none, 2, 20.0f), kMissingLevel);
  EXPECT_TRUE(GetWeatherUnitLabel(none, 2).empty());
  // The array still holds the labels written earlier, so an empty first entry shows that a call
  // without a record clears old text and does not just return.
  FormatDayNightLabels(fromRecord, none, u' ');
  EXPECT_TRUE(fromRecord[0].empty());
}

// Bit 23 of settings word 1 and a mode of 2 or 3 in word 11 are both required; the last two rows
// each take away one of the conditions.
TEST(RecordHelpers, LnfStatisticsNeedTheFlagAndTheMode) {
  CNorvRecord r;
  const struct {
    int32_t flags, mode;
    bool lnf;
  } cases[] = {{1 << 23, 2, true}, {1 << 23, 3, true}, {1 << 23, 1, false}, {0, 2, false}};
  for (const auto& c : cases) {
    r.SettingsWord(1) = c.flags;
    r.SettingsWord(11) = c.mode;
    EXPECT_EQ(r.UsesLnfStatistics(), c.lnf) << c.flags << " " << c.mode;
  }
}

}  // namespace
