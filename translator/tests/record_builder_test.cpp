#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fixtures.h"
#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"
#include "records/instrument/block_field.h"
#include "records/instrument/preferences_block.h"
#include "records/record/norv_record.h"
#include "records/record/record_results.h"
#include "translator/core/block_parser.h"
#include "translator/core/data_file_layout.h"
#include "translator/core/record_builder.h"

using fixtures::Block;
using fixtures::Bytes;
using fixtures::Join;

namespace {

namespace R = norv::layout::room;

// Parses one stored file straight into a record.
int ParseInto(CNorvRecord& record, const Bytes& stored) {
  norv::CBinaryFile f;
  f.Attach(std::make_unique<platform::MemFile>(stored));
  norv::RecordBuilder builder(record, f);
  norv::ParserState state;
  return norv::ParseBinaryRecord(state, f, stored.size(), &builder, {});
}

Bytes Header() {
  fixtures::InfoHeader h;
  h.modelText = "Q47";
  return fixtures::InfoHeaderBytes(h);
}

}  // namespace

TEST(RecordBuilderTest, RoomAcousticsBlocksFillTheRt60Measure) {
  Bytes setup(1704, 0);
  fixtures::PokeU32(setup, R::kSetupBandCount, 36);
  fixtures::PokeU32(setup, R::kSetupFlags, 0x10005);
  fixtures::PokeF32(setup, R::kSetupRows + 3 * R::kRowBytes + 4 * 35, 1.25f);  // T20 of band 35
  fixtures::PokeF32(setup, R::kSetupRows + 10 * R::kRowBytes, 0.5f);           // EDT of band 0
  setup[R::kSetupPositions + 99] = 7;
  fixtures::PokeU32(setup, R::kSetupDecaysPerPosition, 7);
  fixtures::PokeU32(setup, R::kSetupEnsemble, 693);
  fixtures::PokeU32(setup, R::kSetupPositionCount, 120);  // more than the position bytes

  Bytes decays(288000, 0);
  fixtures::PokeU32(decays, R::kDecayPointCount, 3);
  fixtures::PokeU32(decays, R::kDecayBandCount, 36);
  fixtures::PokeF32(decays, 35 * R::kDecayCurveBytes + 8, 1e4f);  // curve 35, point 2
  fixtures::PokeU32(decays, R::kDecayCurveWords + 16 * 35 + 12, 99);

  CNorvRecord record;
  ASSERT_EQ(ParseInto(record, Join({Header(), Block(34, 1, setup), Block(36, 1, decays)})), 1);
  const CMeasureRt60& m = record.Rt60();
  EXPECT_EQ(record.recordType, CNorvRecord::kRt60);
  EXPECT_EQ(record.GetRt60Bandwidth(), 2);
  EXPECT_EQ(m.bandCode, CMeasure::kBandsThirdOctave);
  EXPECT_EQ(m.value16, 5);
  EXPECT_FLOAT_EQ(m.Cell(CMeasureRt60::kRowT20, 35), 1.25f);
  EXPECT_FLOAT_EQ(m.Cell(CMeasureRt60::kRowEdt, 0), 0.5f);
  EXPECT_EQ(m.GetPositionDecayCount(99), 7);
  EXPECT_EQ(record.GetRt60DecayCount(), 7);
  EXPECT_EQ(record.GetRt60EnsembleCount(), 693);
  EXPECT_EQ(record.GetRt60PositionCount(), 120);
  ASSERT_EQ(m.decayCurves.size(), 36u);
  EXPECT_EQ(m.pointCount, 3);
  EXPECT_NEAR(m.GetDecayLevel(2, 35), 40.f, 1e-3);
  EXPECT_EQ(m.decayCurves[35].words[3], 99);
}

TEST(RecordBuilderTest, HostileDecayCountsAreClamped) {
  struct Case {
    uint32_t points, bands;
    int32_t wantPoints;
    size_t wantCurves;
  } cases[] = {
      {0xFFFFFFFFu, 12, 0, 0},      // negative: no curves
      {0x7FFFFFFFu, 12, 1995, 12},  // far too many: the block's room
      {10, 1000, 10, 12},           // an impossible band count keeps the measure's
  };
  for (const Case& c : cases) {
    Bytes decays(288000, 0);
    fixtures::PokeU32(decays, R::kDecayPointCount, c.points);
    fixtures::PokeU32(decays, R::kDecayBandCount, c.bands);
    CNorvRecord record;
    ASSERT_EQ(ParseInto(record, Join({Header(), Block(36, 1, decays)})), 1);
    EXPECT_EQ(record.Rt60().pointCount, c.wantPoints) << c.points;
    EXPECT_EQ(record.Rt60().decayCurves.size(), c.wantCurves) << c.points;
  }
}

TEST(RecordBuilderTest, EventOfModelVariantOneKeepsItsDecayRecord) {
  Bytes settings(norv::kSettingsSize, 0);
  fixtures::InfoHeader h;
  h.modelTag = 0x51343752;  // Q47R: model variant 1
  Bytes head(56, 0), room(2164, 0);
  fixtures::PokeU32(room, R::kEventBandCount, 12);
  fixtures::PokeF32(room, R::kEventRows + 3 * R::kRowBytes + 4, 0.75f);  // row 4 (T20), band 1
  CNorvRecord record;
  ASSERT_EQ(ParseInto(record, Join({fixtures::InfoHeaderBytes(h), Block(2, 4, Join({settings, Bytes(16, 0)})),
                                    Block(17, 3, Join({head, room}))})),
            1);
  ASSERT_EQ(record.events.GetSize(), 1);
  auto* ev = dynamic_cast<CEventInfo*>(record.events.GetAt(0));
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->rt60.bandCode, CMeasure::kBandsOctave);
  EXPECT_FLOAT_EQ(ev->rt60.Cell(CMeasureRt60::kRowT20, 1), 0.75f);
}

TEST(RecordBuilderTest, OctaveBandsLandUnderTheMiddleThirdOfTheirOctave) {
  namespace S = norv::layout::results;
  CNorvRecord record;
  record.SettingsWord(1) = 3;  // octave and third-octave results
  norv::CBinaryFile f;
  norv::RecordBuilder builder(record, f);
  norv::ResultsBlock block{};
  // Band b carries three energies of 10·(b mod 9 + 1), 10 and 20 dB more.
  auto energies = [&](size_t at, int bands) {
    for (int band = 0; band < bands; ++band)
      for (int k = 0; k < 3; ++k) {
        const float energy = float(std::pow(10.0, band % 9 + k + 1));
        std::memcpy(&block[at + 4 * size_t(3 * band + k)], &energy, 4);
      }
  };
  energies(S::kOctaveBands, 12);
  energies(S::kThirdBands, 36);
  builder.OnOverallResults(block, 1, 0.0f);
  auto level = [](const CNorvRecord::SpectralBlock& b, int array, int slot) {
    float v;
    std::memcpy(&v, &b[12 + 144 * size_t(array) + 4 * size_t(slot)], 4);
    return v;
  };
  for (int band = 0; band < 12; ++band)
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(level(record.spectralBlocks[0], k, 3 * band + 1), 10.0f * float(band % 9 + k + 1), 1e-3) << band;
      EXPECT_EQ(level(record.spectralBlocks[0], k, 3 * band), 0.0f) << band;
      EXPECT_EQ(level(record.spectralBlocks[0], k, 3 * band + 2), 0.0f) << band;
    }
  for (int band = 0; band < 36; ++band)
    EXPECT_NEAR(level(record.spectralBlocks[1], 2, band), 10.0f * float(band % 9 + 3), 1e-3) << band;
  EXPECT_NEAR(record.OctaveValue(1, 11), 10.0f * float(11 % 9 + 2), 1e-3);
  EXPECT_NEAR(record.ThirdOctaveValue(0, 35), 10.0f * float(35 % 9 + 1), 1e-3);
}

// The overload counters come in the first twelve-word block (type 29), before or after the
// overall results; a file with results (or a room-acoustics setup) but no such block gives no
// counters, and the record marks their durations missing instead of holding 0 overloads of 0 s.
TEST(RecordBuilderTest, OverloadCountersOnlyFromTheirBlock) {
  fixtures::ByteWriter words;
  words.i32(3).f32(2.5f).i32(1).f32(0.5f).f32(1e14f).i32(0);
  const Bytes overloads = Block(29, 1, words.take());
  const Bytes results = Block(4, 2, Bytes(4228, 0));
  const struct {
    const char* name;
    Bytes file;
    bool kept;
  } cases[] = {{"results, then the block", Join({Header(), results, overloads}), true},
               {"the block, then results", Join({Header(), overloads, results}), true},
               {"results alone", Join({Header(), results}), false},
               {"a room-acoustics setup alone", Join({Header(), Block(34, 1, Bytes(1704, 0))}), false},
               {"a room-acoustics setup, then the block", Join({Header(), Block(34, 1, Bytes(1704, 0)), overloads}), true}};
  for (const auto& c : cases) {
    CNorvRecord record;
    ASSERT_EQ(ParseInto(record, c.file), 1) << c.name;
    EXPECT_EQ(recordresults::OverloadsKept(record), c.kept) << c.name;
    EXPECT_EQ(recordresults::ObaOverloadsKept(record), c.kept) << c.name;
    if (!c.kept) continue;
    EXPECT_EQ(recordresults::OverloadCount(record), 3) << c.name;
    EXPECT_EQ(recordresults::OverloadSeconds(record), 2.5f) << c.name;
    EXPECT_EQ(recordresults::ObaOverloadCount(record), 1) << c.name;
    EXPECT_EQ(recordresults::ObaOverloadSeconds(record), 0.5f) << c.name;
  }
}

// The event head's flag word uses the bits of the time-history rows: 0x400 overload, 0x800
// band overload; other bits leave both flags alone.
TEST(RecordBuilderTest, EventOverloadFlagsFollowTheRowBits) {
  namespace E = norv::layout::event;
  const struct {
    uint32_t word1;
    int32_t overload, band;
  } cases[] = {{0x400, 1, 0}, {0x800, 0, 1}, {0xC00, 1, 1}, {0x3FF, 0, 0}};
  for (const auto& c : cases) {
    Bytes head(56, 0);
    fixtures::PokeU32(head, E::kWord1, c.word1);
    fixtures::PokeU32(head, E::kHistoryOffset, 0xFFFFFFFF);
    CNorvRecord record;
    ParseInto(record, Join({Header(), Block(17, 3, head)}));
    const CEventInfo* ev = record.EventAt(0);
    ASSERT_NE(ev, nullptr) << c.word1;
    EXPECT_EQ(ev->Overload(), c.overload) << std::hex << c.word1;
    EXPECT_EQ(ev->ObaOverload(), c.band) << std::hex << c.word1;
  }
}

// An interval keeps what its stored item gives, its position included; what the item has no
// place for reads as missing, never as a level of 0 dB, and the Ln columns take the
// measurement's own percentages.
TEST(RecordBuilderTest, IntervalKeepsItsPositionAndMarksWhatItDoesNotCarry) {
  namespace I = norv::layout::interval;
  fixtures::Setup setup;
  setup.optionMask = 0x802;  // octave results, position data
  setup.preferences = [](Bytes& p) { norv::blocks::PutInt(p, norv::preferences_block::GPSMode, 1); };
  Bytes item(92 + 192, 0);  // the head and the octave values behind it
  fixtures::PokeU32(item, I::kStartTime, 1700000000);
  fixtures::PokeF32(item, I::kDurationTenths, 600.f);
  fixtures::PokeF32(item, I::kLeqEnergy, 1e7f);  // 70 dB
  fixtures::PokeF32(item, I::kEnergy1, 1e8f);
  fixtures::PokeF32(item, I::kEnergy2, 1e6f);
  fixtures::ByteWriter w;
  w.bytes(item).zeros(120 + 16 + 24 + 24 + 480).u32(0).u32(0);
  // The position as the record's position block lays it out: 52° 31.250' N, 13° 24.500' E, 34 m.
  w.u32(52).f32(31.25f).u32(13).f32(24.5f).f32(34.f).zeros(12);
  CNorvRecord record;
  ParseInto(record, Join({Header(), fixtures::SetupBlocks(setup), Block(25, 1, w.take())}));
  ASSERT_EQ(record.IntervalCount(), 1);
  const CIntervalInfo& in = *record.IntervalAt(0);
  EXPECT_EQ(in.LatitudeDegrees(), 52);
  EXPECT_FLOAT_EQ(in.LatitudeMinutes(), 31.25f);
  EXPECT_EQ(in.LongitudeDegrees(), 13);
  EXPECT_FLOAT_EQ(in.LongitudeMinutes(), 24.5f);
  EXPECT_FLOAT_EQ(in.Altitude(), 34.f);
  EXPECT_NEAR(in.Leq(), 70.f, 1e-4);
  EXPECT_NEAR(in.Lmax(), 80.f, 1e-4);
  EXPECT_NEAR(in.Lmin(), 60.f, 1e-4);
  EXPECT_NEAR(in.LE(), 70.f + 10.f * std::log10(60.f), 1e-4);
  for (float missing : {in.Lpeak(), in.LCeq(), in.Sea(), in.Laftm5(), in.ImpulseLeq(), in.ProjectedTwa(0), in.ProjectedTwa(1),
                        in.Ln(0), in.Ln(5), in.OctaveValue(0, 7), in.OctaveValue(2, 0), in.ThirdOctaveValue(1, 35)})
    EXPECT_EQ(missing, kMissingLevel);
  // A-weighted measurement: its LAeq, and the Leq beside the impulse Leq, are the interval's Leq.
  EXPECT_EQ(in.LAeq(), in.Leq());
  EXPECT_EQ(in.ImpulsePairedLeq(), in.Leq());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(in.LnPercent(i), record.statPercentages[size_t(i)]) << i;
  EXPECT_EQ(in.PeakTime(), 0);
  EXPECT_EQ(in.MaxTime(), 0);
}
