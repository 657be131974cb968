/*
 * Runs whole stored instrument files through the translator and checks the record that comes out.
 * Each test builds its blocks from fixture bytes, and Translate() writes them into a container in
 * a temporary folder, opens and indexes it, and translates the stored file with the given number.
 * The results are then read from app.record, while the notifications sent on the way are kept in
 * Translated::notes, so a test can check both the parsed values and the order of parsing and
 * repair. The container stays open in app.dataFile after Translate() returns.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "notify_recorder.h"
#include "records/histories/event_info.h"
#include "records/levels/level_format.h"
#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"
#include "translator/core/data_file_layout.h"
#include "translator/core/record_builder.h"
#include "translator/core/translator_app.h"

using fixtures::Block;
using fixtures::Bytes;
using fixtures::ByteWriter;
using fixtures::F32s;
using fixtures::Join;

namespace {

// The serial "1234" and the text "Site A" are what the first test expects back in kTextSerial and
// kTextIdentifier, so changing them here breaks that test.
Bytes Header(const char* model = "Q47", const char* firmware = "1.2.0") {
  fixtures::InfoHeader h;
  h.modelText = model;
  h.firmware = firmware;
  h.serial = "1234";
  h.headerText = "Site A";
  return fixtures::InfoHeaderBytes(h);
}

// Preferences with octave band results (option bit 1) and settings with octave spectra, two
// time-history channels and a first dose set.
Bytes Settings() {
  fixtures::Setup setup;
  setup.optionMask = 2;  // octave band results
  setup.thaczMask = 0x3;
  return fixtures::SetupBlocks(setup);
}

// Four entries of 12 bytes, three of them of kind 0x20 = 32. The tests rely on both numbers: 4 log
// entries in all, and 3 sound entries, which is also the value the repair notification carries.
Bytes LogBlock() {
  ByteWriter w;
  w.u32(100).u16(0x0020).u16(1).u32(2);  // kind 32: a sound
  w.u32(101).u16(0x0020).u16(1).u32(2);
  w.u32(102).u16(0x0020).u16(1).u32(2);
  w.u32(103).u16(0x0002).u16(0).u32(0);  // run
  return Block(8, 1, w.take());
}

struct Translated {
  int result = 0;
  NotifyRecorder notes;
};

// File numbers count from 1. The checks inside are EXPECT and not ASSERT because ASSERT needs a
// function returning void; a failed open or index read is therefore reported, but the translation
// still runs.
Translated Translate(norv::CNorvTranslatorApp& app, const fixtures::TempDir& dir, const std::vector<Bytes>& stored,
                     int fileNumber) {
  Translated t;
  fixtures::WriteFile(dir / "c.hvbin", fixtures::Container(stored));
  EXPECT_TRUE(app.dataFile.Open(dir / "c.hvbin"));
  app.notifyWindow = &t.notes;
  app.notifyMessage = 0x83FF;
  norv::ContainerIndex index;
  EXPECT_TRUE(index.Read(app.dataFile, 1));
  t.result = norv::TranslateStoredFile(app, index, fileNumber);
  // The recorder lives in the local t, so the app must drop its pointer before t is returned and
  // possibly moved.
  app.notifyWindow = nullptr;
  return t;
}

}  // namespace

TEST(TranslateTest, StoredFileBecomesARecord) {
  fixtures::TempDir dir;
  const Bytes first = Join({Header("Vyx"), Block(6, 1, F32s({1.f}))});
  // Block 6 carries one energy per dose set, 32 bytes apart: 1e8 at byte 0 and 1e7 at byte 4 + 28
  // = 32. As levels they are 10·log10(1e8) = 80 and 10·log10(1e7) = 70, the two doseLevels checked
  // below.
  const Bytes second = Join({Header(), Settings(), LogBlock(), Block(6, 1, Join({F32s({1e8f}), Bytes(28), F32s({1e7f})})),
                             fixtures::SoundRecordingBlock(4, 2, 8000, 0, 10.f), Block(20, 1, Bytes(236, 7))});
  norv::CNorvTranslatorApp app;
  // The first stored file has model "Vyx" and the second "Q47", so the model text shows which of
  // the two was read.
  Translated t = Translate(app, dir, {first, second}, 2);
  ASSERT_EQ(t.result, 1);
  ASSERT_TRUE(app.record);
  CNorvRecord& r = *app.record;
  EXPECT_EQ(r.ModelText(), u"Q47");
  EXPECT_EQ(r.headerTexts[CNorvRecord::kTextSerial], u"1234");
  EXPECT_EQ(r.headerTexts[CNorvRecord::kTextIdentifier], u"Site A");
  EXPECT_EQ(r.SettingsWord(8), 1);
  EXPECT_EQ(r.doseSets[0].name, u"OSHA 1");
  EXPECT_EQ(r.doseSets[0].exchangeCode, 5);
  EXPECT_FLOAT_EQ(r.doseSets[0].criterionLevel, 90.f);
  // The two bits set in thaczMask 0x3 give two levels.
  EXPECT_EQ(r.timeHistory.levelCount, 2);
  EXPECT_NEAR(r.doseLevels[0], 80.f, 1e-3);
  EXPECT_NEAR(r.doseLevels[1], 70.f, 1e-3);
  EXPECT_EQ(r.measLog.entries.GetSize(), 4);
  EXPECT_EQ(r.measLog.CountLogEntriesOfKind32(), 3);
  EXPECT_EQ(r.measLog.soundRecordings.GetSize(), 1);
  EXPECT_EQ(r.overallBlock[0], 7);
  EXPECT_EQ(r.section13Word, 0);
  // The first stored file was not read into this record.
  EXPECT_EQ(app.info.modelText, "Q47");
}

TEST(TranslateTest, FileNumberOutOfRangeLeavesAnEmptyRecord) {
  fixtures::TempDir dir;
  const Bytes f = Join({Header(), Block(6, 1, F32s({1.f}))});
  for (int n : {0, -3}) {
    norv::CNorvTranslatorApp app;
    EXPECT_EQ(Translate(app, dir, {f, f, f}, n).result, 1) << n;  // below 1 means file 1
    // Translate() leaves the container open, and the next pass writes c.hvbin again.
    app.dataFile.Close();
  }
  // With three stored files, 4 is one past the last. The result is 0 and no notification is sent,
  // yet app.record still exists, only empty.
  norv::CNorvTranslatorApp app;
  Translated t = Translate(app, dir, {f, f, f}, 4);
  EXPECT_EQ(t.result, 0);
  ASSERT_TRUE(app.record);
  EXPECT_TRUE(app.record->ModelText().empty());
  EXPECT_TRUE(t.notes.calls.empty());
}

TEST(TranslateTest, BrokenRecordingRunIsRepairedOnceAndParsedAgain) {
  fixtures::TempDir dir;
  const Bytes head = Join({Header(), Block(18, 1, Bytes(16, 1)), LogBlock()});
  // The length field sits at byte 4 of the block, after the type. Only the last recording is
  // spoiled, so the two before it can still be walked normally.
  Bytes r3 = fixtures::SoundRecordingBlock(3, 1);
  fixtures::PokeU32(r3, 4, 0xFFFF);  // the instrument left a wrong length behind the last one
  const Bytes stored = Join({head, fixtures::SoundRecordingBlock(4, 2), fixtures::SoundRecordingBlock(5, 0), r3});
  norv::CNorvTranslatorApp app;
  // File 1 is just 12 zero bytes. Choosing file 2 must not depend on file 1 holding readable
  // blocks.
  Translated t = Translate(app, dir, {Bytes(12, 0), stored}, 2);
  EXPECT_EQ(t.result, 1);
  ASSERT_TRUE(app.record);
  // All three recordings survive, including the one with the wrong length, and section13Word stays
  // 0.
  EXPECT_EQ(app.record->measLog.soundRecordings.GetSize(), 3);
  EXPECT_EQ(app.record->section13Word, 0);
  // Two parses, one repair between them; the repair is told the number of sound entries.
  std::vector<uintptr_t> begins;
  // Only the codes that mark a parse (1) or the repair (8, 9) are kept, so other notifications
  // cannot disturb the comparison of their order.
  for (auto& c : t.notes.calls)
    if (c.code == 1 || c.code == 8 || c.code == 9) begins.push_back(c.code);
  EXPECT_EQ(begins, (std::vector<uintptr_t>{1, 8, 9, 1}));
  EXPECT_EQ(t.notes.ValuesOf(8), (std::vector<intptr_t>{3}));
  // The container on disk is untouched.
  EXPECT_EQ(fixtures::ReadFile(dir / "c.hvbin"), fixtures::Container({Bytes(12, 0), stored}));
}

// Here the last recording really lacks 20 bytes, so the repair cannot restore it. The second parse
// meets the problem again and must finish with what it has: two whole recordings and section13Word
// set to 1. One notification 8 and two of code 1 prove that no second repair or third parse took
// place.
TEST(TranslateTest, SecondParseNeverRepairsAgain) {
  fixtures::TempDir dir;
  Bytes cut = fixtures::SoundRecordingBlock(30, 0);
  cut.resize(cut.size() - 20);  // the instrument stopped writing in the middle of its samples
  const Bytes stored = Join({Header(), Block(18, 1, Bytes(16, 1)), fixtures::SoundRecordingBlock(4, 2),
                             fixtures::SoundRecordingBlock(4, 2), cut});
  norv::CNorvTranslatorApp app;
  Translated t = Translate(app, dir, {stored}, 1);
  EXPECT_EQ(t.result, 1);
  EXPECT_EQ(app.record->section13Word, 1);
  EXPECT_EQ(app.record->measLog.soundRecordings.GetSize(), 2);
  EXPECT_EQ(t.notes.ValuesOf(8).size(), 1u);
  EXPECT_EQ(t.notes.ValuesOf(1).size(), 2u);
}

TEST(TranslateTest, EventsWithTimeHistoryAndFft) {
  fixtures::TempDir dir;
  namespace E = norv::layout::event;
  // The event's fixed part is 56 bytes. Its history offset 0 and sample count 2 select the two
  // rows stored in block 14, and the energy 1e6 becomes the level 60 expected in eventWord9.
  Bytes head(56, 0);
  fixtures::PokeU32(head, E::kStartTime, 5000);
  fixtures::PokeU32(head, E::kWord1, 0x800);
  fixtures::PokeF32(head, E::kLeqEnergy, 1e6f);
  fixtures::PokeU32(head, E::kHistoryOffset, 0);
  fixtures::PokeU32(head, E::kHistorySamples, 2);
  // The word at byte 36 is the number of FFT lines. With 2 lines, the four floats after the head
  // form two spectra: {1, 2} and then the maximum {3, 4}, whose element 1 is the 4 checked at the
  // end.
  Bytes fftHead(40, 0);
  fixtures::PokeU32(fftHead, 36, 2);
  const Bytes stored = Join({Header("Vyx"), Settings(), Block(17, 3, Join({head, Bytes(96, 0)})),
                             Block(14, 1, Join({F32s({100.f}), Bytes(48), F32s({1000.f}), Bytes(48)})),
                             Block(37, 1, Join({fftHead, F32s({1.f, 2.f, 3.f, 4.f})}))});
  norv::CNorvTranslatorApp app;
  ASSERT_EQ(Translate(app, dir, {stored}, 1).result, 1);
  CNorvRecord& r = *app.record;
  ASSERT_EQ(r.events.GetSize(), 1);
  auto* ev = dynamic_cast<CEventInfo*>(r.events.GetAt(0));
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->startTime, 5000);
  EXPECT_EQ(ev->Overload(), 0);
  EXPECT_EQ(ev->ObaOverload(), 1);  // bit 0x800, as in the time-history rows
  EXPECT_NEAR(ev->eventWord9, 60.f, 1e-3);
  ASSERT_TRUE(ev->octaveBlockA.has_value());
  // Each row is 52 bytes: one float energy and 48 bytes holding 12 band values. The second row's
  // energy of 1000 gives the key 10·log10(1000) = 30.
  ASSERT_EQ(ev->timeHistory.m_pRows.size(), 2u);
  EXPECT_NEAR(ev->timeHistory.m_pRows[1].key, 30.f, 1e-3);
  EXPECT_EQ(ev->timeHistory.m_pRows[1].values.size(), 12u);
  EXPECT_EQ(r.recordType, CNorvRecord::kFft);
  EXPECT_EQ(r.fft.GetLineCount(), 2);
  ASSERT_TRUE(r.fft.GetMaxSpectrum());
  EXPECT_FLOAT_EQ(r.fft.GetMaxSpectrum()[1], 4.f);
}

// Every value the record's named reads give comes from its own field of the settings and
// preferences blocks: the fixture's blocks hold a distinct value in every field, so a read
// from the wrong word or a builder filling the wrong word fails here.
TEST(TranslateTest, NamedReadsGiveTheFieldsOfTheInstrumentBlocks) {
  namespace S = norv::settings_block;
  namespace P = norv::preferences_block;
  namespace B = norv::blocks;
  Bytes prefs = fixtures::DistinctPreferences();
  // 0x402 is 0x400 plus the octave bit 0x2. Together with the OBABandWidth of 2 set below, the
  // record must report third-octave bands and no octave bands.
  B::PutInt(prefs, P::OptionMask, 0x402);
  Bytes settings = fixtures::DistinctSettings();
  B::PutInt(settings, S::SpectralLnMode, 3);
  B::PutInt(settings, S::OBABandWidth, 2);
  // The record does not return these three words as stored: weighting 1 reads as 2, detector 0 as
  // 3 and peak weighting 2 as 5. They get known values here so that the table can expect fixed
  // codes.
  B::PutInt(settings, S::RMSWeighting, 1);  // C
  B::PutInt(settings, S::Detector, 0);      // I
  B::PutInt(settings, S::PeakWeighting, 2);  // Z
  Bytes info(428, 0);
  fixtures::PokeU32(info, 0, 4);  // preamplifier type 4
  // The blocks are copied here, so any change to prefs or settings must come before this line; a
  // later one would alter the expected values but not the record.
  const Bytes stored = Join({Header(), fixtures::PreferencesDataBlock(prefs), fixtures::SettingsDataBlock(settings),
                             Block(23, 1, info)});
  fixtures::TempDir dir;
  norv::CNorvTranslatorApp app;
  ASSERT_EQ(Translate(app, dir, {stored}, 1).result, 1);
  const CNorvRecord& r = *app.record;
  // Expected values are read from the same buffers that went into the container, so they follow
  // the fixture if its numbers change.
  auto s = [&](const norv::blocks::BlockField& f) { return B::GetInt(settings, f); };
  auto p = [&](const norv::blocks::BlockField& f) { return B::GetInt(prefs, f); };
  // Some reads share one field, such as ObaRange and FftRangeFlag, or MeasurementHistory and
  // FftHistoryFlag, so the distinct values cannot tell those pairs apart.
  const struct {
    const char* name;
    int32_t value, expected;
  } reads[] = {
      {"MeasurementMode", r.MeasurementMode(), s(S::InstrumentMode)},
      {"FreqWeightingCode", r.FreqWeightingCode(), 2},
      {"DetectorCode", r.DetectorCode(), 3},
      {"PeakWeightingCode", r.PeakWeightingCode(), 5},
      {"ThPeriodCode", r.ThPeriodCode(), s(S::TimeHistoryPeriod)},
      {"SpectrumWeightingCode", r.SpectrumWeightingCode(), s(S::OBAFreqWeighting)},
      {"DetectorInLeq", r.DetectorInLeq(), s(S::Integration)},
      {"IntegrationMethod", r.IntegrationMethod(), s(S::Integration)},
      {"StatisticsMode", r.StatisticsMode(), 3},
      {"WeatherUnitSystem", r.WeatherUnitSystem(), p(P::UnitConv)},
      {"WeatherSensorMode", r.WeatherSensorMode(), s(S::WeatherOption)},
      {"HasThirdOctaveBands", r.HasThirdOctaveBands(), 1},
      {"HasOctaveBands", r.HasOctaveBands(), 0},
      {"DateOrder", r.DateOrder(), p(P::DateFormat)},
      {"Tm5Enabled", r.Tm5Enabled(), p(P::TactEnable)},
      {"MicrophoneCorrection", r.MicrophoneCorrection(), p(P::RandomCorrection)},
      {"WindDirectionMode", r.WindDirectionMode(), s(S::WindDirection)},
      {"ObaRange", r.ObaRange(), s(S::OBARange)},
      {"FftRangeFlag", r.FftRangeFlag(), s(S::OBARange)},
      {"MaxSpectrumMode", r.MaxSpectrumMode(), s(S::OBASpectraMax)},
      {"Gain20dB", r.Gain20dB(), s(S::Gain20dB)},
      {"PreampCode", r.PreampCode(), 4},
      {"MeasurementHistory", r.MeasurementHistory(), s(S::MeasHistEnable)},
      {"FftHistoryFlag", r.FftHistoryFlag(), s(S::MeasHistEnable)},
      {"FftCount", r.FftCount(), s(S::MeasCounts)},
      {"FftTime", r.FftTime(), s(S::MeasurementTime)},
      {"Rt60FirstBand", r.Rt60FirstBand(), s(S::RALowestFreq)},
      {"Rt60LastBand", r.Rt60LastBand(), s(S::RAHighestFreq)},
      {"Rt60NoiseSource", r.Rt60NoiseSource(), s(S::RT60NoiseType)},
      {"Rt60Method", r.Rt60Method(), s(S::RT60Method)},
      {"Rt60TriggerBand", r.Rt60TriggerBand(), s(S::RT60TriggerSource)},
      {"Rt60SamplePeriodCode", r.Rt60SamplePeriodCode(), s(S::RT60SamplePeriod)},
      {"GetRt60Bandwidth", r.GetRt60Bandwidth(), s(S::RT60Bandwidth)},
      {"GetFftStopMode", r.GetFftStopMode(), s(S::FFTRunMode)},
      {"FftTonality", r.FftTonality(), s(S::FFTTonality)},
      {"FftToneSeekDelta", r.FftToneSeekDelta(), s(S::ToneSeekDelta)},
      {"FftRegressionRange", r.FftRegressionRange(), s(S::RegressionRange)},
      {"KeepsIntervalSamples", r.KeepsIntervalSamples(), 0},  // steers interval reading: the fixture keeps it 0
  };
  for (const auto& read : reads) EXPECT_EQ(read.value, read.expected) << read.name;
  // Floats are kept out of the integer table and compared exactly, since the stored value must
  // arrive without any conversion.
  EXPECT_EQ(r.Rt60TriggerLevel(), B::GetFloat(settings, S::RT60TriggerLevel));
  for (uint32_t i = 0; i < 5; ++i)
    EXPECT_EQ(r.ExceedanceThreshold(int(i)), B::GetFloat(settings, S::ExceedenceTriggerLevel, i)) << i;
  EXPECT_EQ(r.fftWords[0], s(S::FFTWindow));
  EXPECT_EQ(r.fftWords[1], s(S::FFTBandwidth));
  EXPECT_EQ(r.fftWords[2], s(S::FFTNumLines));
  // The raw text goes through InstrumentText, so both sides are compared in decoded form.
  auto text = [&](const norv::blocks::BlockField& f, uint32_t i = 0) { return norv::InstrumentText(B::GetText(settings, f, i)); };
  EXPECT_EQ(r.WindUnitText(), text(S::WindUnits));
  // Auxiliary inputs are numbered from 1, while marker names and exceedance thresholds are indexed
  // from 0.
  EXPECT_EQ(r.AuxInputUnit(1), text(S::ADC1Units));
  EXPECT_EQ(r.AuxInputName(1), text(S::ADC1Description));
  EXPECT_EQ(r.AuxInputUnit(2), text(S::ADC2Units));
  EXPECT_EQ(r.AuxInputName(2), text(S::ADC2Description));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r.MarkerName(i), text(S::MarkerText, uint32_t(i))) << i;
  // Index 10 is one past the last marker and must give an empty text.
  EXPECT_TRUE(r.MarkerName(10).empty());
}
