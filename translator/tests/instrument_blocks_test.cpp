// The settings and preferences blocks of a data file, built here by hand at the places the
// instrument uses (not through the library's own description of them), translated and read
// back as an outside caller reads the record. Every byte the test does not set holds 0x7F, so a
// value taken from a wrong place cannot look right.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fixtures.h"
#include "norv_translator_api.h"

using fixtures::Block;
using fixtures::Bytes;
using fixtures::ByteWriter;
using fixtures::Join;

namespace {

void Text(Bytes& b, size_t at, const char* s) { std::memcpy(&b[at], s, std::strlen(s) + 1); }
void I32(Bytes& b, size_t at, int32_t v) { fixtures::PokeU32(b, at, uint32_t(v)); }
void F32(Bytes& b, size_t at, float v) { fixtures::PokeF32(b, at, v); }

Bytes HandMadeSettings() {
  Bytes s(6788, 0x7F);
  Text(s, 12, "Harbour north");                      // overall title
  I32(s, 576, 0x1);                                  // channel mask: Leq
  I32(s, 588, 0x0);                                  // channel mask
  I32(s, 6344, 0x1);                                 // third channel mask: gust speed
  for (int i = 0; i < 10; ++i) Text(s, 708 + 264 * size_t(i), ("Marker " + std::to_string(i + 1)).c_str());
  I32(s, 3492, 25200);                               // day start, s of day
  I32(s, 3504, 68400);
  I32(s, 3516, 82800);
  F32(s, 3528, 5.0f);                                // evening penalty
  F32(s, 3540, 10.5f);                               // night penalty
  I32(s, 3612, 1);                                   // save distribution table
  I32(s, 3888, 1);                                   // frequency weighting index: C
  I32(s, 3900, 0);                                   // peak weighting index: A
  I32(s, 3912, 2);                                   // detector index: S
  I32(s, 3936, 1);                                   // integration
  for (int i = 0; i < 6; ++i) F32(s, 3960 + 4 * size_t(i), 1.0f + float(i) * 11.0f);
  I32(s, 4004, 1);                                   // spectrum bandwidth: octaves
  I32(s, 4028, 2);                                   // spectrum weighting
  Text(s, 4040, "Plant");                            // dose set names
  Text(s, 4304, "Office");
  F32(s, 4568, 80.0f), F32(s, 4580, 75.0f);          // thresholds
  I32(s, 4616, 0), I32(s, 4628, 2);                  // exchange rate minus 3
  F32(s, 4640, 85.0f), F32(s, 4652, 90.0f);          // criterion levels
  F32(s, 4664, 8.0f), F32(s, 4676, 4.0f);            // criterion durations, h
  I32(s, 6356, 2);                                   // spectral statistics mode
  I32(s, 6440, 2);                                   // instrument mode
  I32(s, 6572, 2);                                   // room-acoustics bandwidth
  return s;
}

Bytes HandMadePreferences() {
  Bytes p(6652, 0x7F);
  for (int k = 0; k < 4; ++k) {
    for (int band = 0; band < 12; ++band) F32(p, 264 + 56 * size_t(k) + 4 * size_t(band), float(100 * k + band));
    for (int band = 0; band < 36; ++band) F32(p, 488 + 152 * size_t(k) + 4 * size_t(band), float(1000 + 100 * k + band));
    Text(p, 3280 + 264 * size_t(k), ("Oct " + std::to_string(k)).c_str());
    Text(p, 4336 + 264 * size_t(k), ("Third " + std::to_string(k)).c_str());
  }
  I32(p, 6292, 0x402);  // option mask: octave bands, day-night accumulators
  return p;
}

// Three samples: Leq energy 10^(5 + 0.1 t), and gust speed 3.5 + t when the third mask selects it.
Bytes Samples(bool gust) {
  ByteWriter w;
  for (int t = 0; t < 3; ++t) {
    w.i32(100 + t).i32(0).i32(0).f32(std::pow(10.f, 5.f + 0.1f * float(t)));
    if (gust) w.f32(3.5f + float(t));
  }
  return Block(15, 2, w.take(), 3);
}

Bytes DataFile(const Bytes& settings, int settingsVersion, bool gust) {
  fixtures::InfoHeader h;
  h.modelText = "Q47";
  h.firmware = "1.2.0";
  return Join({fixtures::InfoHeaderBytes(h), Block(1, 4, HandMadePreferences()),
               Block(2, settingsVersion, Join({settings, Bytes(16, 0)})), Samples(gust)});
}

class InstrumentBlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(api.Complete()) << ::dlerror();
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    api.EndNorvTranslation();
  }
  void TearDown() override { api.EndNorvTranslation(); }

  TranslatorApi& api = TranslatorApi::Get();
  fixtures::TempDir dir;
};

}  // namespace

TEST_F(InstrumentBlocksTest, TranslatedRecordCarriesEverySettingAndPreference) {
  // The current layout, and the 4892-byte layout of block version 3, which holds everything
  // but the entries the current layout added at the same places.
  const struct {
    int version;
    size_t size;
    bool current;  // the entries behind layout 3 (third mask, statistics and instrument mode) present
  } cases[] = {{4, 6788, true}, {3, 4892, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const Bytes settings = HandMadeSettings();
    fixtures::WriteFile(dir / "c.hvbin", fixtures::Container({DataFile(Bytes(settings.begin(), settings.begin() + long(c.size)), c.version, c.current)}));
    ASSERT_EQ(api.StartNorvTranslation((dir / "c.hvbin").c_str(), 1), 1);

    SectionBuffer g;
    ASSERT_EQ(api.GetNextNorvRecordEx(g.data(), NS_GENERAL), 1);
    EXPECT_EQ(g.I32(96), 0x402);  // flag word from the option mask
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(g.F32(72 + 4 * size_t(i)), 1.0f + float(i) * 11.0f) << i;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g.Text(108 + 33 * size_t(i)), "Marker " + std::to_string(i + 1));
    EXPECT_EQ(g.I32(440), 25200);
    EXPECT_EQ(g.I32(444), 68400);
    EXPECT_EQ(g.I32(448), 82800);
    EXPECT_FLOAT_EQ(g.F32(452), 5.0f);
    EXPECT_FLOAT_EQ(g.F32(456), 10.5f);
    EXPECT_EQ(g.I32(460), 2);  // C weighting code
    EXPECT_EQ(g.I32(464), 2);  // S detector code
    EXPECT_EQ(g.I32(468), 4);  // A peak weighting code
    EXPECT_EQ(g.I32(472), 1);  // spectrum mode
    EXPECT_EQ(g.Text(8), "Plant");
    EXPECT_EQ(g.Text(964), "Office");
    EXPECT_EQ(g.I32(484), 3);
    EXPECT_FLOAT_EQ(g.F32(488), 85.0f);
    EXPECT_FLOAT_EQ(g.F32(492), 80.0f);
    EXPECT_FLOAT_EQ(g.F32(496), 8.0f);
    EXPECT_EQ(g.I32(500), 5);
    EXPECT_FLOAT_EQ(g.F32(504), 90.0f);
    EXPECT_FLOAT_EQ(g.F32(508), 75.0f);
    EXPECT_FLOAT_EQ(g.F32(576), 4.0f);
    EXPECT_EQ(g.Text(512), "Harbour north");
    EXPECT_EQ(g.I32(4), c.current ? 2 : 0);  // measurement mode
    EXPECT_EQ(g.I32(832), 1);  // distribution table per interval
    EXPECT_EQ(g.I32(836), c.current ? 2 : 0);  // spectral statistics (band blocks)
    EXPECT_EQ(g.I32(952), 2);  // spectrum weighting
    EXPECT_EQ(g.I32(956), 1);  // integration
    EXPECT_EQ(g.I32(960), c.current ? 2 : 0);  // statistics mode (the spectral statistics mode)

    SectionBuffer m;  // a sound-level record: no room-acoustics bands, whatever the bandwidth setting
    ASSERT_EQ(api.GetNextNorvRecordEx(m.data(), NS_MEASUREMENT), 1);
    EXPECT_EQ(m.U32(3560), 0u);
    m.Release();

    SectionBuffer s;
    ASSERT_EQ(api.GetNextNorvRecordEx(s.data(), NS_SPECTRA), 1);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(s.F32(28 + 48 * k + 4 * 11), float(100 * k + 11)) << k;
      EXPECT_FLOAT_EQ(s.F32(220 + 144 * k + 4 * 35), float(1000 + 100 * k + 35)) << k;
      EXPECT_EQ(s.Text(796 + 13 * k), "Oct " + std::to_string(k));
      EXPECT_EQ(s.Text(796 + 13 * (4 + k)), "Third " + std::to_string(k));
    }

    unsigned counts[6] = {};
    api.GetBulkCounts(counts);
    EXPECT_EQ(counts[NORV_COUNT_SAMPLES], 3u);
    std::vector<uint8_t> items(3 * 1816);
    uint8_t request[NORV_BULK_REQUEST_SIZE];
    const uint32_t kind = NORV_BULK_SAMPLES;
    uint8_t* itemsPtr = items.data();
    std::memcpy(request, &kind, 4);
    std::memcpy(request + 4, &itemsPtr, 8);
    ASSERT_EQ(api.GetBulkDataEx(request), 1);
    for (size_t t = 0; t < 3; ++t) {
      float leq, gust;
      std::memcpy(&leq, &items[1816 * t + 20], 4);
      std::memcpy(&gust, &items[1816 * t + 24], 4);
      EXPECT_NEAR(leq, 50.f + float(t), 1e-3) << t;
      if (c.current) {
        EXPECT_FLOAT_EQ(gust, 3.5f + float(t)) << t;
      }
    }
    api.EndNorvTranslation();
  }
}
