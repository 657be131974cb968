// Nothing the translator reads is lost on its way into the program's record: rich instrument
// files are parsed by the translator as the library does (its own record), and taken through
// the library's section walk into the program's record as the translation manager does; the
// two records must agree field by field and in their archive forms. A second pass takes the
// program's record through an archive and the walk once more (the road of a saved record,
// time-history samples included). Beside it, the bulk items of every kind are the walk's
// sections from their byte 4 on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "comm/translate/tests/translate_test_support.h"
#include "comm/translate/translate_core.h"
#include "fixtures.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "records/histories/channel_table.h"
#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"
#include "records/measlog/run_record.h"
#include "records/measlog/speech_data.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "translator/api/norv_translator.h"
#include "translator/core/binary_container.h"
#include "translator/core/translator_app.h"

namespace {

using fixtures::Bytes;
using translate_test::P;

// ---- The files ----

struct WalkLossFile {
  // Shown by SCOPED_TRACE and in the failure texts, so it should say which content of the file is
  // under test.
  const char* name;
  // Builds the bytes of one stored file, without a container around it. Each test wraps the result
  // in a container of its own, which is why record 1 is the one asked for throughout.
  std::function<Bytes()> make;
};

// The base the files below share. A caller that needs more, such as the 20 seconds of the
// time-history file, changes the returned copy before handing it to a fixture.
fixtures::Measurement WalkLossMeasurement(const char* identifier) {
  fixtures::Measurement m;
  m.realistic = true;
  m.identifier = identifier;
  return m;
}

// The set as a whole has a duty too: the bulk test at the end fails unless these files together
// hold at least one item of each of its six kinds. Dropping or thinning a file can therefore break
// that test although every remaining file still converts correctly.
std::vector<WalkLossFile> WalkLossFiles() {
  std::vector<WalkLossFile> files;
  files.push_back({"sound level with events, statistics and log", [] {
                     return fixtures::SoundLevelDataFile(WalkLossMeasurement("SLM0001"),
                                                         {.events = true, .statistics = true, .log = true});
                   }});
  files.push_back({"time history of every kind of channel", [] {
                     fixtures::TimeHistorySetup th;
                     th.masks[0] = 0x0000FFFF;
                     th.masks[1] = 0x13000F0F;
                     th.masks[2] = 0x5;
                     th.weatherOption = 2;
                     th.logRows = true;
                     fixtures::Measurement m = WalkLossMeasurement("TH00001");
                     m.seconds = 20;
                     return fixtures::TimeHistoryDataFile(m, th);
                   }});
  files.push_back({"events with spectra and time histories", [] {
                     fixtures::EventConfiguration c;
                     c.bandBits = 0x3;
                     c.bandWidth = 3;
                     // The middle event asks for 0 samples between neighbours that ask for 12 and
                     // 30, so the empty case is met in the middle of a list, where leftovers of
                     // the event before it would show.
                     c.events = {{.after = 5, .seconds = 2.5f, .maxAfter = 6, .flags = 0x400, .before = 3, .samples = 12},
                                 {.after = 20, .seconds = 1.f, .maxAfter = 20, .flags = 0x800, .samples = 0},
                                 {.after = 40, .seconds = 4.f, .maxAfter = 42, .before = 10, .samples = 30}};
                     return fixtures::EventConfigurationFile(WalkLossMeasurement("EVT0001"), c);
                   }});
  files.push_back({"measurement history with band statistics", [] {
                     fixtures::MeasurementHistory h;
                     h.spectralLn = true;
                     h.intervalTime = 30;
                     // Two intervals that follow each other without a gap: the starts are
                     // 1700000000 and 1700000030, and 300 tenths of a second fill the interval
                     // time of 30. The energies (1e8, then 2e8) and the first count (3, then 4)
                     // differ, so that swapped intervals are noticed.
                     for (int i = 0; i < 2; ++i) {
                       fixtures::HistoryInterval iv;
                       iv.start = 1700000000 + 30 * uint32_t(i);
                       iv.runTenths = 300;
                       iv.leqEnergy = 1e8f * float(i + 1);
                       iv.maxEnergy = 1e9f;
                       iv.minEnergy = 1e7f;
                       iv.counts = {3 + i, 2, 1, 4, 5};
                       iv.countSeconds = {6.f, 4.f, 0.5f, 0.25f, 0.125f};
                       // 72 rising values, from 40.0 to 75.5 in steps of 0.5. No two are equal, so
                       // a value that lands in a neighbouring place shows as a difference.
                       for (int k = 0; k < 72; ++k) iv.spectralLn.push_back(40.f + 0.5f * float(k));
                       h.intervals.push_back(iv);
                     }
                     return fixtures::MeasurementHistoryDataFile(WalkLossMeasurement("MH00001"), h);
                   }});
  files.push_back({"dose", [] {
                     fixtures::DoseSetup d;
                     d.sets[0].name = "OSHA 1";
                     d.sets[1].name = "NIOSH";
                     d.sets[1].exchangeRate = 3;
                     d.sets[1].thresholdOn = true;
                     d.pauseSeconds = 10;
                     d.total = 600;
                     // The second numbers of the bins add up to the total set above: 100 + 300 +
                     // 200 = 600. Keep the two in step when changing either.
                     d.bins = {{700, 100}, {800, 300}, {900, 200}};
                     return fixtures::DoseDataFile(WalkLossMeasurement("DOSE001"), d);
                   }});
  files.push_back({"spectra with band statistics", [] {
                     fixtures::SpectraSetup s;
                     s.bandHistograms = true;
                     return fixtures::SpectraDataFile(WalkLossMeasurement("OBA0001"), s);
                   }});
  files.push_back({"weather, sensors and calibration history", [] {
                     fixtures::EnvironmentSetup e;
                     e.weatherKind = 1;
                     e.windDirection = 1;
                     e.windUnits = "km/h";
                     e.input1Units = "V";
                     e.input1Name = "Flow";
                     e.input2Units = "mA";
                     e.input2Name = "Level";
                     e.wind[0] = 3.5f, e.wind[1] = 9.25f, e.wind[2] = 0.5f;
                     // Counters run from 10 to 17 and the sensors below from 20 to 25: distinct
                     // values, since equal ones would hide two fields that changed places.
                     for (int i = 0; i < 8; ++i) e.counters[i] = uint32_t(10 + i);
                     e.gustDirection = 225.f;
                     e.temperature[0] = 12.5f, e.humidity[0] = 61.f, e.barometer[0] = 1013.f;
                     e.rain[0] = 1.5f;
                     e.preampCode = 3;
                     e.sensorSerial = 4711;
                     for (int i = 0; i < 6; ++i) e.sensors[i] = 20.f + float(i);
                     // One calibration entry with band values and one without, in different slots,
                     // so that both the filled and the empty band list make the trip.
                     e.history = {{.slot = 0, .preampCode = 3, .time = 1690000000, .value = 0.05f, .bands = {1.f, 2.f}},
                                  {.slot = 11, .preampCode = 1, .time = 1695000000, .value = 0.048f, .bands = {}}};
                     e.checks = {{.slot = 0, .time = 1699990000, .value = 93.9f, .bands = {}}};
                     e.checkReferences[0] = 94.f;
                     return fixtures::EnvironmentDataFile(WalkLossMeasurement("ENV0001"), e);
                   }});
  files.push_back({"room acoustics", [] {
                     fixtures::Rt60Setup s;
                     s.bands = {{.band = 6, .leq = 80, .lmax = 90, .lbk = 30, .t20 = 0.8f, .t30 = 0.9f, .edt = 0.7f,
                                 .nlT20 = 0.01f, .sdT20 = 0.02f, .nlT30 = 0.03f, .sdT30 = 0.04f, .cu = 0.05f}};
                     return fixtures::Rt60ConfigurationFile(WalkLossMeasurement("RT60001"), s);
                   }});
  files.push_back({"FFT with history and tonality", [] {
                     fixtures::FftSetup f;
                     f.spanCode = 4;
                     f.tonality = 1;
                     f.moreTones = {{150, 60.f}};
                     f.history = {{.toneLine = 80, .toneDb = 65.f, .seconds = 10}, {.toneLine = 120, .toneDb = 66.f, .seconds = 10}};
                     return fixtures::FftDataFile(WalkLossMeasurement("FFT0001"), f);
                   }});
  files.push_back({"older firmware: Vyx, first layouts", [] {
                     fixtures::OlderFirmware o;
                     o.model = "Vyx";
                     o.firmware = "1.2";
                     o.settingsVersion = 1;
                     o.preferencesVersion = 1;
                     o.resultsVersion = 1;
                     o.eventVersion = 1;
                     o.valuePairs = 3;
                     return fixtures::OlderFirmwareDataFile(WalkLossMeasurement("OLD0001"), o);
                   }});
  files.push_back({"older firmware: Q47, middle layouts", [] {
                     fixtures::OlderFirmware o;
                     o.settingsVersion = 3;
                     o.preferencesVersion = 2;
                     o.eventVersion = 2;
                     o.logVersion = 2;
                     return fixtures::OlderFirmwareDataFile(WalkLossMeasurement("OLD0002"), o);
                   }});
  files.push_back({"log with sound recordings and voice messages", [] {
                     const fixtures::Measurement m = WalkLossMeasurement("REC0001");
                     fixtures::InstrumentRecording sound, voice;
                     sound.rate = 16000;
                     // The two recordings differ in length (1600 and 800) and in the second
                     // argument, so that a sound recording filed as a voice message, or the
                     // reverse, cannot compare equal.
                     sound.inTime = fixtures::DistinctAudio(1600, 1);
                     sound.wrapped = 400;
                     sound.word4 = 7;
                     voice.voice = true;
                     voice.inTime = fixtures::DistinctAudio(800, 2);
                     fixtures::ByteWriter items;
                     const std::pair<uint16_t, uint32_t> log[] = {{0x102, 0}, {0x110, 3}, {0x120, 5}, {0x101, 30}};
                     // Each log row takes 12 bytes: time (4), code (2), a zero word (2) and a zero
                     // value (4). The four rows lie 0, 3, 5 and 30 seconds after the start of the
                     // measurement.
                     for (auto [code, after] : log) items.u32(m.startTime + after).u16(code).u16(0).u32(0);
                     // The base file gives up its own block 8 first, because the rows written
                     // above take its place. The last argument of Block, 4, is the number of those
                     // rows and has to follow the table.
                     return fixtures::Join({fixtures::WithoutBlocks(fixtures::SoundLevelDataFile(m), 8),
                                            fixtures::Block(8, 1, items.take(), 4), fixtures::InstrumentRecordingBlock(voice),
                                            fixtures::InstrumentRecordingBlock(sound)});
                   }});
  return files;
}

// ---- The two records ----

// The record as the library holds it after parsing stored file 1 of the container.
std::unique_ptr<CNorvRecord> WalkLossLibraryRecord(const std::filesystem::path& container,
                                                   norv::CNorvTranslatorApp& app) {
  // The file is opened in the caller's app and left open there: WalkLossCompareSamples later seeks
  // in it for the samples. The app must therefore live until that comparison is done. Each failure
  // on the way gives null, which the test asserts against.
  if (!app.dataFile.Open(container)) return nullptr;
  norv::ContainerIndex index;
  if (!index.Read(app.dataFile, 1)) return nullptr;
  if (!norv::TranslateStoredFile(app, index, 1) || !app.record) return nullptr;
  // Ownership moves to the caller and app.record is null from here on; the app's data file and its
  // time-history description stay usable.
  return std::move(app.record);
}

// The stored form of an object as plain bytes, so that two objects can be compared without naming
// their fields. The parameter is not const because Serialize is called on it.
Bytes WalkLossArchiveOf(CObject& o) {
  platform::MemFile out;
  {
    // The archive is closed and destroyed before the bytes are taken from the file, so nothing it
    // might still be holding back is absent from the result.
    CArchive ar(out, CArchive::store);
    o.Serialize(ar);
    ar.Close();
  }
  return out.bytes();
}

// The differing fields of two records, by name; `samples` compares the time history's samples
// (the library keeps a container's samples in the file, not in its record).
class WalkLossComparison {
 public:
  // One line for each difference, in the order found; empty means that the records agree. Several
  // compare functions add to the same list, and WalkLossCompareSamples also reads its length to
  // decide when to stop.
  std::vector<std::string> fields;

  // Both sides must have the same type T, which is why callers convert counts to size_t and copy
  // ranges into vectors. Numbers are reported with both values, anything else by name alone, since
  // texts and blocks would need a printing form of their own.
  template <typename T>
  void Same(const std::string& name, const T& a, const T& b) {
    // For floating-point values this is numeric equality: 0.0 equals -0.0, and a NaN differs from
    // itself even when the bits are the same. The archive comparisons look at bytes and so judge
    // both cases the other way round.
    if (a == b) return;
    if constexpr (std::is_arithmetic_v<T>) {
      std::ostringstream s;
      // The unary plus widens small integer types, so that a uint8_t of 65 is printed as 65 and
      // not as the letter A.
      s << name << " (library " << +a << ", program " << +b << ")";
      fields.push_back(s.str());
    } else {
      fields.push_back(name);
    }
  }
  // Catches differences in whatever the class stores but the named comparisons do not list. It can
  // say that something differs, not what, so the named fields are compared beside it.
  void SameArchive(const std::string& name, CObject& a, CObject& b) {
    if (WalkLossArchiveOf(a) != WalkLossArchiveOf(b)) fields.push_back(name + " (archive form)");
  }
  std::string Text() const {
    std::ostringstream s;
    for (const std::string& f : fields) s << "\n  " << f;
    return s.str();
  }
};

// Expects a WalkLossComparison called cmp in the calling scope. The field's own spelling becomes
// the end of its name: prefix "event 0." with field startTime is reported as "event 0.startTime",
// and a nested field such as timeHistory.mask1 works as well.
#define WALK_SAME(prefix, a, b, field) cmp.Same(std::string(prefix) + #field, (a).field, (b).field)


// A measure's base fields, and the room-acoustics or FFT particulars, by name.
void WalkLossCompareMeasure(WalkLossComparison& cmp, const std::string& at, const CMeasure& a, const CMeasure& b) {
  WALK_SAME(at, a, b, version);
  WALK_SAME(at, a, b, kind);
  WALK_SAME(at, a, b, setting1);
  WALK_SAME(at, a, b, setting2);
  WALK_SAME(at, a, b, bandCode);
  WALK_SAME(at, a, b, setting3);
  WALK_SAME(at, a, b, flag);
  WALK_SAME(at, a, b, dataCode);
  WALK_SAME(at, a, b, auxCode);
  WALK_SAME(at, a, b, name);
}

// The prefix must end in a dot: field names are appended to it directly, and the last step cuts
// that one character off again to name the measure as a whole. Used for a record's receiving room
// and for each event.
void WalkLossCompareRt60(WalkLossComparison& cmp, const std::string& at, CMeasureRt60& a, CMeasureRt60& b) {
  WalkLossCompareMeasure(cmp, at, a, b);
  // Reports the first differing byte and stops, because one shifted value would otherwise list
  // nearly the whole block.
  for (size_t i = 0; i < a.dataBlock.size(); ++i)
    if (a.dataBlock[i] != b.dataBlock[i]) {
      cmp.fields.push_back(at + "dataBlock from byte " + std::to_string(i));
      break;
    }
  // The counts are compared first and the loop then covers just the curves both sides have. A lost
  // curve thus gives one line about the count, and no index goes past the shorter list.
  cmp.Same(at + "decayCurves count", a.decayCurves.size(), b.decayCurves.size());
  for (size_t c = 0; c < std::min(a.decayCurves.size(), b.decayCurves.size()); ++c) {
    cmp.Same(at + "decayCurves[" + std::to_string(c) + "].points", a.decayCurves[c].points, b.decayCurves[c].points);
    cmp.Same(at + "decayCurves[" + std::to_string(c) + "].words", a.decayCurves[c].words, b.decayCurves[c].words);
  }
  WALK_SAME(at, a, b, pointCount);
  WALK_SAME(at, a, b, bandCount);
  WALK_SAME(at, a, b, value16);
  // Turns a prefix such as "event 0.rt60." into "event 0.rt60", reported as "event 0.rt60 (archive
  // form)".
  cmp.SameArchive(at.substr(0, at.size() - 1), a, b);
}

void WalkLossCompareFft(WalkLossComparison& cmp, const std::string& at, CMeasureFft& a, CMeasureFft& b) {
  WalkLossCompareMeasure(cmp, at, a, b);
  const FftHeader& ha = a.GetHeader();
  const FftHeader& hb = b.GetHeader();
  // Copied into vectors because vectors compare by content, whereas == on two built-in arrays
  // would compare their addresses.
  cmp.Same(at + "header.words", std::vector<int32_t>(std::begin(ha.words), std::end(ha.words)),
           std::vector<int32_t>(std::begin(hb.words), std::end(hb.words)));
  WALK_SAME(at + "header.", ha, hb, overallCount);
  WALK_SAME(at + "header.", ha, hb, overloads);
  WALK_SAME(at + "header.", ha, hb, overloadDuration);
  WALK_SAME(at + "header.", ha, hb, overallAverage);
  WALK_SAME(at + "header.", ha, hb, overallMax);
  WALK_SAME(at + "header.", ha, hb, lineCount);
  cmp.Same(at + "spectrum length", a.GetSpectrumLength(), b.GetSpectrumLength());
  cmp.SameArchive(at.substr(0, at.size() - 1), a, b);
}

// The named fields come first so that a failure says which value was lost; the archive form of the
// whole interval comes last and covers what has no line here. A new field of the class needs a
// line of its own to be reported by name. The rta part is compared through its archive form alone.
void WalkLossCompareInterval(WalkLossComparison& cmp, const std::string& at, CIntervalInfo& a, CIntervalInfo& b) {
  WALK_SAME(at, a, b, startTime);
  WALK_SAME(at, a, b, time2);
  WALK_SAME(at, a, b, time3);
  WALK_SAME(at, a, b, time4);
  WALK_SAME(at, a, b, time5);
  WALK_SAME(at, a, b, valueBlock);
  WALK_SAME(at, a, b, spectrumLength);
  WALK_SAME(at, a, b, index);
  WALK_SAME(at, a, b, duration);
  WALK_SAME(at, a, b, leq);
  WALK_SAME(at, a, b, value1);
  WALK_SAME(at, a, b, value2);
  WALK_SAME(at, a, b, sel);
  WALK_SAME(at, a, b, value3);
  WALK_SAME(at, a, b, value4);
  WALK_SAME(at, a, b, value5);
  WALK_SAME(at, a, b, value6);
  WALK_SAME(at, a, b, value7);
  WALK_SAME(at, a, b, value8);
  WALK_SAME(at, a, b, value9);
  WALK_SAME(at, a, b, value10);
  WALK_SAME(at, a, b, value11);
  WALK_SAME(at, a, b, blockA1);
  WALK_SAME(at, a, b, blockA2);
  WALK_SAME(at, a, b, blockB);
  WALK_SAME(at, a, b, blockC);
  WALK_SAME(at, a, b, blockD1);
  WALK_SAME(at, a, b, blockD2);
  WALK_SAME(at, a, b, blockE);
  WALK_SAME(at, a, b, blockF);
  WALK_SAME(at, a, b, octaveSet);
  WALK_SAME(at, a, b, thirdSet);
  WALK_SAME(at, a, b, blockG);
  WALK_SAME(at, a, b, analyserWord);
  WALK_SAME(at, a, b, bandArrays);
  cmp.SameArchive(at + "rta", a.rta, b.rta);
  cmp.SameArchive(at.substr(0, at.size() - 1), a, b);
}

// Built like the interval comparison, with two parts handled as objects: the time history through
// its archive form, the room-acoustics measure through the same function that serves the record's
// own. One lost value can therefore appear several times, by name and in the archive form of each
// object around it.
void WalkLossCompareEvent(WalkLossComparison& cmp, const std::string& at, CEventInfo& a, CEventInfo& b) {
  WALK_SAME(at, a, b, startTime);
  WALK_SAME(at, a, b, eventTime2);
  WALK_SAME(at, a, b, eventWord1);
  WALK_SAME(at, a, b, eventWord2);
  WALK_SAME(at, a, b, eventWord3);
  WALK_SAME(at, a, b, eventWord4);
  WALK_SAME(at, a, b, eventWord5);
  WALK_SAME(at, a, b, eventWord6);
  WALK_SAME(at, a, b, eventWord7);
  WALK_SAME(at, a, b, eventWord8);
  WALK_SAME(at, a, b, eventWord9);
  WALK_SAME(at, a, b, eventWord10);
  WALK_SAME(at, a, b, eventWord11);
  WALK_SAME(at, a, b, eventWord12);
  WALK_SAME(at, a, b, eventWord13);
  WALK_SAME(at, a, b, eventWord14);
  WALK_SAME(at, a, b, eventWord15);
  WALK_SAME(at, a, b, eventWord16);
  WALK_SAME(at, a, b, octaveBlockA);
  WALK_SAME(at, a, b, octaveBlockB);
  WALK_SAME(at, a, b, thirdBlockA);
  WALK_SAME(at, a, b, thirdBlockB);
  cmp.SameArchive(at + "timeHistory", a.timeHistory, b.timeHistory);
  WalkLossCompareRt60(cmp, at + "rt60.", a.rt60, b.rt60);
  cmp.SameArchive(at.substr(0, at.size() - 1), a, b);
}

// Compares everything of the two records; `samples`: the time history's samples too.
void WalkLossCompare(WalkLossComparison& cmp, CNorvRecord& a, CNorvRecord& b, bool samples) {
  // Fields of the record itself carry no prefix, so their bare names appear in the failure text.
  const std::string at;
  WALK_SAME(at, a, b, recordType);
  for (size_t i = 0; i < a.headerTexts.size(); ++i)
    cmp.Same("headerTexts[" + std::to_string(i) + "]", a.headerTexts[i], b.headerTexts[i]);
  WALK_SAME(at, a, b, freeTexts);
  WALK_SAME(at, a, b, fourBytes);
  // Words are numbered from 1 in the messages, so settings[0] is reported as "settings word 1".
  // The result, header and RT-60 words below follow the same count, while names with brackets give
  // the index from 0.
  for (size_t i = 0; i < a.settings.size(); ++i)
    cmp.Same("settings word " + std::to_string(i + 1), a.settings[i], b.settings[i]);
  WALK_SAME(at, a, b, statPercentages);
  for (size_t i = 0; i < a.resultWords.size(); ++i)
    cmp.Same("result word " + std::to_string(i + 1), a.resultWords[i], b.resultWords[i]);
  WALK_SAME(at, a, b, bandBlockFlag);
  WALK_SAME(at, a, b, bandBlockCount);
  for (size_t k = 0; k < a.bandBlocks.size(); ++k) {
    // Blocks are held by pointer and may be null. Two nulls agree, two blocks are compared by
    // content, and a block present on one side alone is a difference; the pointers are tested
    // before either is followed.
    const bool same = (!a.bandBlocks[k] && !b.bandBlocks[k]) ||
                      (a.bandBlocks[k] && b.bandBlocks[k] && *a.bandBlocks[k] == *b.bandBlocks[k]);
    if (!same) cmp.fields.push_back("bandBlocks[" + std::to_string(k) + "]");
  }
  for (size_t i = 0; i < a.times.size(); ++i) cmp.Same("times[" + std::to_string(i) + "]", a.times[i], b.times[i]);
  WALK_SAME(at, a, b, calBlock);
  WALK_SAME(at, a, b, overallBlock);
  WALK_SAME(at, a, b, furtherWords);
  // A null position block stands as a default-made one here, which avoids following the null. A
  // null against a block of default values passes this line, and the next one, which compares
  // presence, reports it.
  cmp.Same("positionBlock", a.positionBlock ? *a.positionBlock : CNorvRecord::PositionBlock{},
           b.positionBlock ? *b.positionBlock : CNorvRecord::PositionBlock{});
  cmp.Same("positionBlock present", bool(a.positionBlock), bool(b.positionBlock));
  WALK_SAME(at, a, b, spectralBlocks);
  WALK_SAME(at, a, b, histogram);
  WALK_SAME(at, a, b, histogramBase);
  WALK_SAME(at, a, b, histogramWord);
  WALK_SAME(at, a, b, histogramTotal);
  WALK_SAME(at, a, b, timeHistory.mask1);
  WALK_SAME(at, a, b, timeHistory.mask2);
  WALK_SAME(at, a, b, timeHistory.mask3);
  WALK_SAME(at, a, b, timeHistory.levelCount);
  WALK_SAME(at, a, b, timeHistory.octaveCount);
  WALK_SAME(at, a, b, timeHistory.thirdOctaveCount);
  WALK_SAME(at, a, b, timeHistory.extraValue);
  if (samples) cmp.SameArchive("timeHistory", a.timeHistory, b.timeHistory);
  // The measurement log: its entries, and the descriptions of its recordings (their audio
  // has roads and tests of its own).
  CMeasLog& la = a.measLog;
  CMeasLog& lb = b.measLog;
  cmp.Same("measLog.entries count", la.entries.GetSize(), lb.entries.GetSize());
  // Entries are paired by position up to the shorter list. If one was lost in the middle, every
  // later pair may be reported as well, so read the count line first.
  for (int i = 0; i < std::min(la.entries.GetSize(), lb.entries.GetSize()); ++i) {
    const std::string e = "measLog entry " + std::to_string(i) + ".";
    WALK_SAME(e, *la.GetEntry(i), *lb.GetEntry(i), time);
    WALK_SAME(e, *la.GetEntry(i), *lb.GetEntry(i), kind);
    WALK_SAME(e, *la.GetEntry(i), *lb.GetEntry(i), flags);
    WALK_SAME(e, *la.GetEntry(i), *lb.GetEntry(i), voiceIndex);
    WALK_SAME(e, *la.GetEntry(i), *lb.GetEntry(i), soundIndex);
    WALK_SAME(e, *la.GetEntry(i), *lb.GetEntry(i), value1);
    WALK_SAME(e, *la.GetEntry(i), *lb.GetEntry(i), value2);
  }
  WALK_SAME(at, a, b, measLog.lastVoiceIndex);
  WALK_SAME(at, a, b, measLog.lastSoundIndex);
  // Both lists have the same type, so one loop body serves them through pointers; the name at the
  // front tells them apart in the messages.
  for (auto [name, ra, rb] : {std::tuple{"soundRecordings", &la.soundRecordings, &lb.soundRecordings},
                              std::tuple{"voiceAnnotations", &la.voiceAnnotations, &lb.voiceAnnotations}}) {
    cmp.Same(std::string(name) + " count", ra->GetSize(), rb->GetSize());
    for (int i = 0; i < std::min(ra->GetSize(), rb->GetSize()); ++i) {
      const std::string r = std::string(name) + "[" + std::to_string(i) + "].";
      WALK_SAME(r, *ra->GetAt(i), *rb->GetAt(i), sampleCount);
      WALK_SAME(r, *ra->GetAt(i), *rb->GetAt(i), type);
      WALK_SAME(r, *ra->GetAt(i), *rb->GetAt(i), sampleRate);
      WALK_SAME(r, *ra->GetAt(i), *rb->GetAt(i), bitsPerSample);
      WALK_SAME(r, *ra->GetAt(i), *rb->GetAt(i), channels);
      WALK_SAME(r, *ra->GetAt(i), *rb->GetAt(i), byteSize);
      // In the first pass this relies on WalkLossAsTheProgramKeepsIt having numbered the library's
      // recordings.
      WALK_SAME(r, *ra->GetAt(i), *rb->GetAt(i), itemNumber);
    }
  }
  cmp.Same("intervals count", a.intervals.GetSize(), b.intervals.GetSize());
  for (int i = 0; i < std::min(a.intervals.GetSize(), b.intervals.GetSize()); ++i)
    WalkLossCompareInterval(cmp, "interval " + std::to_string(i) + ".", *static_cast<CIntervalInfo*>(a.intervals.GetAt(i)),
                            *static_cast<CIntervalInfo*>(b.intervals.GetAt(i)));
  cmp.Same("events count", a.events.GetSize(), b.events.GetSize());
  for (int i = 0; i < std::min(a.events.GetSize(), b.events.GetSize()); ++i)
    WalkLossCompareEvent(cmp, "event " + std::to_string(i) + ".", *static_cast<CEventInfo*>(a.events.GetAt(i)),
                         *static_cast<CEventInfo*>(b.events.GetAt(i)));
  // For the info entries and the notes just the counts are compared by name. Their contents are
  // left to the comparison of the whole archive form, so WalkLossCompareArchives has to run as
  // well.
  cmp.Same("infoEntries count", a.infoEntries.GetSize(), b.infoEntries.GetSize());
  for (size_t k = 0; k < a.notes.size(); ++k)
    cmp.Same("notes[" + std::to_string(k) + "] count", a.notes[k].GetSize(), b.notes[k].GetSize());
  for (size_t k = 0; k < a.doseSets.size(); ++k) {
    const std::string d = "doseSets[" + std::to_string(k) + "].";
    WALK_SAME(d, a.doseSets[k], b.doseSets[k], name);
    WALK_SAME(d, a.doseSets[k], b.doseSets[k], word);
    WALK_SAME(d, a.doseSets[k], b.doseSets[k], exchangeCode);
    WALK_SAME(d, a.doseSets[k], b.doseSets[k], threshold);
    WALK_SAME(d, a.doseSets[k], b.doseSets[k], criterionLevel);
    WALK_SAME(d, a.doseSets[k], b.doseSets[k], criterionHours);
  }
  WALK_SAME(at, a, b, doseLevels);
  WALK_SAME(at, a, b, blocks12);
  WALK_SAME(at, a, b, blocks48a);
  WALK_SAME(at, a, b, blocks144a);
  WALK_SAME(at, a, b, blocks48b);
  WALK_SAME(at, a, b, blocks144b);
  WALK_SAME(at, a, b, settingsTexts);
  WALK_SAME(at, a, b, calHistory);
  WALK_SAME(at, a, b, calExtra);
  WALK_SAME(at, a, b, overallExtra);
  WALK_SAME(at, a, b, overallWords);
  for (size_t i = 0; i < a.headerWords.size(); ++i)
    cmp.Same("header word " + std::to_string(i + 1), a.headerWords[i], b.headerWords[i]);
  WALK_SAME(at, a, b, headerTexts2);
  for (size_t i = 0; i < a.rt60Words.size(); ++i)
    cmp.Same("RT-60 word " + std::to_string(i + 1), a.rt60Words[i], b.rt60Words[i]);
  WalkLossCompareRt60(cmp, "partition.receivingRoom.rt60.", a.partition.receivingRoom.rt60, b.partition.receivingRoom.rt60);
  cmp.SameArchive("partition", a.partition, b.partition);
  WALK_SAME(at, a, b, fftWords);
  WalkLossCompareFft(cmp, "fft.", a.fft, b.fft);
  cmp.Same("fftMeasures count", a.fftMeasures.GetSize(), b.fftMeasures.GetSize());
  for (int i = 0; i < std::min(a.fftMeasures.GetSize(), b.fftMeasures.GetSize()); ++i)
    WalkLossCompareFft(cmp, "fftMeasures[" + std::to_string(i) + "].", *static_cast<CMeasureFft*>(a.fftMeasures.GetAt(i)),
                       *static_cast<CMeasureFft*>(b.fftMeasures.GetAt(i)));
  WALK_SAME(at, a, b, tailWords);
  WALK_SAME(at, a, b, section13Word);
}

#undef WALK_SAME

// The whole archive form of both, past what the comparison above names: samples left out when
// the library's record does not hold them, recordings left out (their audio lies in the data
// file on one side and in the side file on the other).
void WalkLossCompareArchives(WalkLossComparison& cmp, CNorvRecord& a, CNorvRecord& b, bool samples) {
  // This changes the program's record for good. WalkLossCompareArchives must therefore be the last
  // comparison made on a pair: after it, WalkLossCompareSamples would find no samples to compare.
  if (!samples) b.timeHistory.samples.RemoveAll();
  // Takes over the recordings of both records and frees them when the function ends. The lists
  // must drop their pointers in RemoveAll without deleting the objects, or each recording would be
  // freed twice.
  std::vector<std::unique_ptr<CObject>> recordings;
  for (CNorvRecord* r : {&a, &b})
    for (CAudioArray* list : {&r->measLog.soundRecordings, &r->measLog.voiceAnnotations}) {
      for (int i = 0; i < list->GetSize(); ++i) recordings.emplace_back(list->GetAt(i));
      list->RemoveAll();
    }
  const Bytes fa = WalkLossArchiveOf(a), fb = WalkLossArchiveOf(b);
  if (fa != fb) {
    // If one form is merely the beginning of the other, the search stops at the shorter length:
    // 100 bytes against 120 give "byte 100 of 100/120".
    size_t at = 0;
    while (at < std::min(fa.size(), fb.size()) && fa[at] == fb[at]) ++at;
    cmp.fields.push_back("record archive form (first difference at byte " + std::to_string(at) + " of " +
                         std::to_string(fa.size()) + "/" + std::to_string(fb.size()) + ")");
  }
}


// The container's time-history samples as the translator reads them from the data file, against
// the program's samples: heads, single values (before and after the band spectra), octave and
// third-octave spectra.
void WalkLossCompareSamples(WalkLossComparison& cmp, norv::CNorvTranslatorApp& app, const CNorvRecord& library,
                            const CNorvRecord& program) {
  const uint32_t count = app.hasTimeHistory ? app.timeHistory.itemCount : 0;
  cmp.Same("time-history sample count", size_t(count), size_t(program.timeHistory.samples.GetSize()));
  // A differing count has been reported by now, and pairing samples by index would say nothing
  // useful after it. With no samples on either side there is nothing to read from the file.
  if (count == 0 || size_t(count) != size_t(program.timeHistory.samples.GetSize())) return;
  const CTimeHistoryManager& m = library.timeHistory;
  const uint32_t masks[3] = {m.mask1, m.mask2, m.mask3};
  // For each of the three mask words, the bits of all table channels that are not auxiliary. The
  // table counts mask words from 1, so a channel with mask word 2 and bit 0x8 sets 0x8 in
  // energy[1]; the range check keeps entries outside 1 to 3 away from the array.
  uint32_t energy[3] = {};
  for (const TimeHistoryChannel& c : TimeHistoryChannelTable)
    if (c.kind != kChannelAuxiliary && c.maskWord >= 1 && c.maskWord <= 3) energy[c.maskWord - 1] |= c.bit;
  const norv::TimeHistoryStretch& th = app.timeHistory;
  // ReadBulkItems reads from the current position, and parsing has left the file elsewhere, so the
  // seek has to come directly before it. Fewer items than asked for counts as a failure, because
  // the loop below uses all of them.
  app.dataFile.Seek(th.firstItemPosition);
  norv::TimeHistoryItems items;
  if (norv::ReadBulkItems(app.dataFile, th.blockVersion, th.headSize, masks, energy, count, &items) != count) {
    cmp.fields.push_back("time-history samples (the file's could not be read)");
    return;
  }
  const norv::TimeHistoryLayout& l = items.layout;
  for (uint32_t k = 0; k < count; ++k) {
    const CTimeHistoryRec& s = *program.timeHistory.samples.GetAt(int(k));
    // Four integers head each item. They do not map in order: the second one is the program's
    // value4, the third and fourth are value1 and value2.
    const int32_t* head = items.Head(k);
    const std::string at = "time-history sample " + std::to_string(k) + " ";
    cmp.Same(at + "time", uint32_t(head[0]), uint32_t(s.time));
    cmp.Same(at + "flag value", head[1], s.value4);
    cmp.Same(at + "value 1", head[2], s.value1);
    cmp.Same(at + "value 2", head[3], s.value2);
    // An item can consist of its head alone; then there are no values to point at and the
    // comparison ends with the four integers.
    if (!items.HasValues(k)) continue;
    const float* v = items.Values(k);
    // The file keeps single values on both sides of the spectra, while the program keeps them
    // together in channels. With 4 singles before, 24 octave values, 36 third-octave values and 2
    // singles after, channels is v[0..3] followed by v[64..65], the octaves are v[4..27] and the
    // thirds v[28..63].
    std::vector<float> singles(v, v + l.singlesBefore);
    singles.insert(singles.end(), v + l.singlesBefore + l.octaveValues + l.thirdValues,
                   v + l.singlesBefore + l.octaveValues + l.thirdValues + l.singlesAfter);
    cmp.Same(at + "channel values", singles, std::vector<float>(s.channels.begin(), s.channels.end()));
    cmp.Same(at + "octave spectra", std::vector<float>(v + l.singlesBefore, v + l.singlesBefore + l.octaveValues),
             std::vector<float>(s.octaves.begin(), s.octaves.end()));
    cmp.Same(at + "third-octave spectra",
             std::vector<float>(v + l.singlesBefore + l.octaveValues, v + l.singlesBefore + l.octaveValues + l.thirdValues),
             std::vector<float>(s.thirds.begin(), s.thirds.end()));
    // The limit counts everything in cmp, including what WalkLossCompare put there earlier. If
    // that already left more than 20 lines, the loop ends after the first sample that has values.
    if (cmp.fields.size() > 20) return;  // one broken sample tells it; the rest would bury it
  }
}

// What the program adds to a record on purpose, applied to the library's record so that only
// losses remain: the room-acoustics measures keep copies of their header words in their block
// (as every archive load refreshes them), the FFT measures take the record's FFT settings (as
// loading an FFT record does), and a recording is numbered by its place in its list.
void WalkLossAsTheProgramKeepsIt(CNorvRecord& r) {
  auto copies = [](CMeasureRt60& m) {
    // Sixteen bytes, written to bytes 4 to 19 of the block. The order matters: the band count
    // stands between the second and the third setting.
    const int32_t words[4] = {m.setting1, m.setting2, m.bandCount, m.setting3};
    std::memcpy(m.dataBlock.data() + 4, words, sizeof words);
  };
  copies(r.Rt60());
  for (int i = 0; i < r.events.GetSize(); ++i) copies(static_cast<CEventInfo*>(r.events.GetAt(i))->rt60);
  // The record's three FFT words are spread over each measure: word 0 is the window code, word 1
  // the band code and word 2 the third setting.
  auto settings = [&r](CMeasureFft& m) {
    m.bandCode = r.fftWords[1];
    m.setting3 = r.fftWords[2];
    m.SetWindowCode(r.fftWords[0]);
  };
  settings(r.fft);
  for (int i = 0; i < r.fftMeasures.GetSize(); ++i) settings(*static_cast<CMeasureFft*>(r.fftMeasures.GetAt(i)));
  // Each list is numbered from 0 on its own, so a sound recording and a voice message can both
  // have number 0.
  for (CAudioArray* list : {&r.measLog.soundRecordings, &r.measLog.voiceAnnotations})
    for (int i = 0; i < list->GetSize(); ++i) list->GetAt(i)->itemNumber = i;
}

TEST(TranslateWalkLoss, EveryFieldTheTranslatorReadsReachesTheProgramsRecord) {
  fixtures::TempDir dir;
  for (const WalkLossFile& f : WalkLossFiles()) {
    SCOPED_TRACE(f.name);
    const auto container = dir / "one.hvbin";
    fixtures::WriteFile(container, fixtures::Container({f.make()}));
    // Declared in the loop so that each file gets a fresh app, and outside the inner block because
    // its open data file is needed until the samples have been compared.
    norv::CNorvTranslatorApp app;
    std::unique_ptr<CNorvRecord> library = WalkLossLibraryRecord(container, app);
    ASSERT_NE(library, nullptr);
    // Has to come before the first comparison, otherwise the program's deliberate additions would
    // be reported as losses.
    WalkLossAsTheProgramKeepsIt(*library);
    auto program = std::make_unique<CNorvRecord>();
    ASSERT_TRUE(translate::TranslateRecord(P(container), 1, *program));
    {
      WalkLossComparison cmp;
      // The order of the three calls is fixed: the archive comparison removes the samples and the
      // recordings, which the two calls before it still need.
      WalkLossCompare(cmp, *library, *program, false);
      WalkLossCompareSamples(cmp, app, *library, *program);
      WalkLossCompareArchives(cmp, *library, *program, false);
      EXPECT_TRUE(cmp.fields.empty()) << f.name << ": the program's record differs from the library's in" << cmp.Text();
    }
    // The program's record saved and walked again: the library's record is the archive's
    // (samples held in memory), the program's the walk's.
    auto kept = std::make_unique<CNorvRecord>();
    // Translated afresh, because the comparison above has emptied the first program record of its
    // samples and recordings.
    ASSERT_TRUE(translate::TranslateRecord(P(container), 1, *kept));
    // Taken now because the record is released into the list below and is no longer reachable
    // through kept.
    const size_t keptSamples = size_t(kept->timeHistory.samples.GetSize());
    CRecordList list;
    kept->recordNumber = 1;
    list.AddRecord(kept.release());
    const auto archive = dir / "one.norvdl";
    SaveRecordArchiveFile(archive, list, 0);
    CRecordList loaded;
    OpenRecordArchiveFile(archive, loaded);
    ASSERT_EQ(loaded.GetCount(), 1);
    CNorvRecord again;
    ASSERT_TRUE(translate::TranslateRecord(P(archive), 1, again));
    // Compared with the count from before saving. Samples lost while writing the archive would be
    // absent from both the loaded and the walked record, so comparing those two could not reveal
    // it.
    EXPECT_EQ(size_t(again.timeHistory.samples.GetSize()), keptSamples);
    WalkLossComparison cmp;
    // Here the samples are compared too: both records hold them in memory, so the time history can
    // be compared in its archive form.
    WalkLossCompare(cmp, *loaded.GetRecordAt(0), again, true);
    WalkLossCompareArchives(cmp, *loaded.GetRecordAt(0), again, true);
    EXPECT_TRUE(cmp.fields.empty()) << f.name << ": a saved record walked again differs in" << cmp.Text();
  }
}

}  // namespace

namespace {

// A delivered section with the contents of its blocks in place of their pointers.
struct WalkLossSection {
  // The type and what follows it, cut to 10152 bytes, with the block pointer set to zero so that
  // addresses do not enter the comparison.
  Bytes bytes;
  Bytes block;
};

// Takes the block at a pointer place out of a section or an item: copies n bytes, frees the block,
// which the caller owns, and clears the place. With n = 0 it just frees, and a null pointer gives
// an empty result. The block must really hold n bytes, since that is how far the copy reads.
Bytes WalkLossTakeBlock(uint8_t* at, size_t n) {
  void* p;
  std::memcpy(&p, at, sizeof p);
  Bytes out;
  if (p) out.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
  std::free(p);
  std::memset(at, 0, sizeof p);
  return out;
}

// The bulk kinds: section type, item size, and where an item's block pointer and its byte
// count lie (in the item; the section has them 4 bytes further on).
struct WalkLossBulkKind {
  // The kind also serves as an index into the arrays of six in the test below, so the kinds have
  // to be the numbers 0 to 5.
  uint32_t kind, section;
  size_t itemSize;
  size_t pointer;  // 0: none
  // Left empty for kinds without a block. Calling an empty std::function throws, so callers test
  // pointer first.
  std::function<size_t(const uint8_t* item)> blockBytes;
};

// Copied byte by byte because the offsets into a section or an item need not be aligned for a
// 32-bit read.
uint32_t WalkLossU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

const std::vector<WalkLossBulkKind>& WalkLossBulkKinds() {
  // Offsets count from the start of the item. An event section has its pointer at 464 and its row
  // count at 472, so the item has them at 460 and 468; three rows of 148 bytes make a block of
  // 444. A recording's pointer moves from 28 to 24 and its byte count from 24 to 20.
  static const std::vector<WalkLossBulkKind> kinds = {
      {NORV_BULK_SAMPLES, NS_TIME_HISTORY, 1816, 0, {}},
      {NORV_BULK_EVENTS, NS_EVENT, 2644, 460, [](const uint8_t* i) { return size_t(WalkLossU32(i + 468)) * 148; }},
      {NORV_BULK_INTERVALS, NS_INTERVAL, 10148, 0, {}},
      {NORV_BULK_LOG, NS_LOG_ENTRY, 28, 0, {}},
      {NORV_BULK_SOUND, NS_SOUND_RECORDING, 32, 24, [](const uint8_t* i) { return size_t(WalkLossU32(i + 20)); }},
      {NORV_BULK_VOICE, NS_VOICE_MESSAGE, 32, 24, [](const uint8_t* i) { return size_t(WalkLossU32(i + 20)); }},
  };
  return kinds;
}

TEST(TranslateWalkLoss, BulkItemsAreTheWalksSectionsFromTheirByte4On) {
  fixtures::TempDir dir;
  size_t compared[6] = {};
  for (const WalkLossFile& f : WalkLossFiles()) {
    SCOPED_TRACE(f.name);
    const auto container = dir / "one.hvbin";
    fixtures::WriteFile(container, fixtures::Container({f.make()}));
    ASSERT_TRUE(StartNorvTranslation(container.string().c_str(), 1));
    std::vector<WalkLossSection> walked;
    std::vector<uint8_t> buf(NORV_SECTION_EX_SIZE, 0);
    while (GetNextNorvRecordEx(buf.data(), NORV_NEXT_SECTION)) {
      WalkLossSection w;
      const uint32_t type = WalkLossU32(buf.data());
      // The block is taken before the section's bytes are copied further down, so that the stored
      // copy already has a zero where the pointer was.
      for (const WalkLossBulkKind& k : WalkLossBulkKinds())
        if (k.section == type && k.pointer) w.block = WalkLossTakeBlock(buf.data() + 4 + k.pointer, k.blockBytes(buf.data() + 4));
      // Measurement and FFT sections have no bulk form to compare with. Their blocks are taken
      // with length 0, which frees them without keeping a copy.
      if (type == NS_MEASUREMENT)
        for (size_t b = 0; b < 36; ++b) WalkLossTakeBlock(buf.data() + 1348 + 8 * b, 0);
      if (type == NS_FFT || type == NS_FFT_ITEM)
        for (size_t off : {44, 52}) WalkLossTakeBlock(buf.data() + off, 0);
      // 4 bytes of type plus 10148, the size of the largest bulk item, an interval. Every smaller
      // item therefore finds all its bytes in the copy.
      w.bytes.assign(buf.begin(), buf.begin() + 4 + 10148);
      walked.push_back(std::move(w));
      // Clears the whole buffer, not just its head: an interval also fills bytes far behind, and
      // what one section leaves there would otherwise be taken for part of the next.
      std::fill(buf.begin(), buf.end(), 0);
    }
    unsigned counts[6] = {};
    GetBulkCountsEx(counts);
    // The library's counts have an order of their own; this puts them in the order of the bulk
    // kinds, so that countOf[k.kind] is the right one.
    const unsigned countOf[6] = {counts[NORV_COUNT_SAMPLES], counts[NORV_COUNT_EVENTS], counts[NORV_COUNT_INTERVALS],
                                 counts[NORV_COUNT_LOG],     counts[NORV_COUNT_SOUND],  counts[NORV_COUNT_VOICE]};
    for (const WalkLossBulkKind& k : WalkLossBulkKinds()) {
      std::vector<const WalkLossSection*> sections;
      for (const WalkLossSection& w : walked)
        if (WalkLossU32(w.bytes.data()) == k.section) sections.push_back(&w);
      // This has to be an assertion that stops the test. The array below has room for as many
      // items as the walk delivered, and a larger count in the library would make it write past
      // the end.
      ASSERT_EQ(countOf[k.kind], sections.size()) << "kind " << k.kind;
      if (sections.empty()) continue;
      std::vector<uint8_t> items(k.itemSize * sections.size(), 0);
      uint8_t request[NORV_BULK_REQUEST_SIZE];
      const uint32_t kind = k.kind;
      uint8_t* array = items.data();
      // The request holds the kind in bytes 0 to 3 and the address of the array in bytes 4 to 11.
      // The address is not aligned to 8 there, hence the copying.
      std::memcpy(request, &kind, 4);
      std::memcpy(request + 4, &array, 8);
      ASSERT_EQ(GetBulkDataEx(request), 1) << "kind " << k.kind;
      compared[k.kind] += sections.size();
      for (size_t i = 0; i < sections.size(); ++i) {
        uint8_t* item = items.data() + k.itemSize * i;
        Bytes block;
        // The walk and the bulk call deliver blocks at different addresses. Clearing the pointer
        // here, as was done in the section, leaves the block's size field in the byte comparison
        // and moves the contents to a comparison of their own.
        if (k.pointer) block = WalkLossTakeBlock(item + k.pointer, k.blockBytes(item));
        const Bytes& s = sections[i]->bytes;
        // Counts the equal bytes from the start, so it ends at the item size when all agree and
        // otherwise names the first differing byte. Item byte 0 is compared with section byte 4,
        // behind the type.
        size_t at = 0;
        while (at < k.itemSize && item[at] == s[4 + at]) ++at;
        EXPECT_EQ(at, k.itemSize) << "kind " << k.kind << " item " << i << " differs from its section at item byte " << at;
        EXPECT_TRUE(block == sections[i]->block) << "kind " << k.kind << " item " << i << ": its block";
      }
    }
    EndNorvTranslation();
  }
  // Files without items of a kind are skipped above, so a kind that no file contains would pass
  // without a single comparison. This check makes that a failure.
  for (uint32_t kind = 0; kind < 6; ++kind) EXPECT_GT(compared[kind], 0u) << "no file has items of kind " << kind;
}

}  // namespace
