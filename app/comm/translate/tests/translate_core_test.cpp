// The translation manager's windowless work against the real libNorvTranslator.so and
// containers built byte by byte: records survive container -> record -> archive -> library
// with every section equal, the size table is bounded, failed records get their names, and
// sections whose blocks are missing or oversized convert without reading past anything.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "comm/translate/section_convert.h"
#include "comm/translate/tests/translate_test_support.h"
#include "comm/translate/translate_core.h"
#include "fixtures.h"
#include "platform/text.h"
#include "records/histories/event_info.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "translator/api/norv_translator.h"

namespace {

using fixtures::Bytes;

using translate_test::P;

// One delivered section with copies of the blocks it points to, so that two walks compare
// by content.
struct WalkedSection {
  Bytes bytes;
  std::vector<Bytes> blocks;
};

// The offsets and sizes of the blocks a section carries.
std::vector<std::pair<size_t, size_t>> BlocksOf(const uint8_t* s) {
  uint32_t type;
  std::memcpy(&type, s, 4);
  auto u32 = [&](size_t off) {
    uint32_t v;
    std::memcpy(&v, s + off, 4);
    return v;
  };
  std::vector<std::pair<size_t, size_t>> out;
  switch (type) {
    case NS_MEASUREMENT:
      for (size_t k = 0; k < std::min<uint32_t>(u32(1340), 36); ++k) out.push_back({1348 + 8 * k, 8000});
      break;
    case NS_SOUND_RECORDING:
    case NS_VOICE_MESSAGE: out.push_back({28, u32(24)}); break;
    case NS_EVENT: out.push_back({464, size_t(u32(472)) * 148}); break;
    case NS_FFT:
    case NS_FFT_ITEM:
      if (u32(40) > 0 && u32(40) < 6402) out = {{44, 4 * size_t(u32(40))}, {52, 4 * size_t(u32(40))}};
      break;
    default: break;
  }
  return out;
}

// Every section of record `number` of the file, as the library hands them out.
std::vector<WalkedSection> Walk(const std::filesystem::path& path, int number) {
  std::vector<WalkedSection> out;
  if (!StartNorvTranslation(path.string().c_str(), number)) {
    EndNorvTranslation();
    return out;
  }
  std::vector<uint8_t> buf(NORV_SECTION_EX_SIZE, 0);
  while (GetNextNorvRecordEx(buf.data(), NORV_NEXT_SECTION)) {
    uint32_t type;
    std::memcpy(&type, buf.data(), 4);
    // An interval's exceedance block lies past the cleared head, in the newer walk's buffer.
    const size_t used = type == NS_RT60        ? NORV_SECTION_EX_SIZE
                        : type == NS_INTERVAL ? size_t(10152 + 480)
                                              : NORV_SECTION_CLEARED_BYTES;
    WalkedSection w;
    for (auto [off, n] : BlocksOf(buf.data())) {
      void* p;
      std::memcpy(&p, buf.data() + off, sizeof p);
      w.blocks.push_back(p ? Bytes(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n) : Bytes());
      std::free(p);
      std::memset(buf.data() + off, 0, sizeof p);  // pointers differ between walks
    }
    w.bytes.assign(buf.begin(), buf.begin() + long(used));
    out.push_back(std::move(w));
    std::memset(buf.data(), 0, NORV_SECTION_CLEARED_BYTES);
    if (type == NS_RT60) std::memset(buf.data(), 0, buf.size());
  }
  EndNorvTranslation();
  return out;
}

// The first offset at which two sections differ, for the failure message.
size_t FirstDifference(const Bytes& a, const Bytes& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  return n;
}

TEST(TranslateCore, RecordsSurviveTheArchiveWithEverySectionEqual) {
  fixtures::TempDir dir;
  fixtures::Measurement m;
  m.seconds = 90;
  fixtures::Measurement rt = m, fft = m;
  rt.identifier = "RT60001";
  fft.identifier = "FFT0001";
  const auto container = dir / "three.hvbin";
  fixtures::WriteFile(container, fixtures::Container({fixtures::SoundLevelDataFile(m), fixtures::Rt60DataFile(rt),
                                                      fixtures::FftDataFile(fft)}));
  CRecordList list;
  for (int n = 1; n <= 3; ++n) {
    auto record = std::make_unique<CNorvRecord>();
    ASSERT_TRUE(translate::TranslateRecord(P(container), n, *record)) << n;
    record->recordNumber = n;
    list.AddRecord(record.release());
  }
  EXPECT_EQ(list.GetRecordAt(0)->headerTexts[CNorvRecord::kTextIdentifier], u"SLM0001");
  EXPECT_EQ(list.GetRecordAt(0)->timeHistory.samples.GetSize(), 90);
  EXPECT_EQ(list.GetRecordAt(1)->recordType, CNorvRecord::kRt60);
  EXPECT_EQ(list.GetRecordAt(2)->fft.GetHeader().lineCount, 400);

  const auto archive = dir / "three.norvdl";
  SaveRecordArchiveFile(archive, list, 0);
  for (int n = 1; n <= 3; ++n) {
    const auto fromContainer = Walk(container, n);
    const auto fromArchive = Walk(archive, n);
    ASSERT_FALSE(fromContainer.empty()) << n;
    ASSERT_EQ(fromContainer.size(), fromArchive.size()) << "record " << n;
    for (size_t i = 0; i < fromContainer.size(); ++i) {
      const Bytes& a = fromContainer[i].bytes;
      const Bytes& b = fromArchive[i].bytes;
      uint32_t type;
      std::memcpy(&type, a.data(), 4);
      EXPECT_TRUE(a == b) << "record " << n << " section " << i << " (type " << type << ") differs at offset "
                          << FirstDifference(a, b);
      EXPECT_TRUE(fromContainer[i].blocks == fromArchive[i].blocks) << "record " << n << " section " << i;
    }
  }
}

TEST(TranslateCore, RoomAcousticsRecordsKeepTheirEnsembleRowsAndPositions) {
  fixtures::TempDir dir;
  const auto container = dir / "rt.hvbin";
  // Decays taken at the first positions: the setup block (20-byte head, 1704 bytes, decays
  // per position from 1592) sits in front of the decay block (20 + 288000 bytes).
  Bytes file = fixtures::Rt60DataFile({});
  const size_t positions = file.size() - (20 + 288000) - 1704 + 1592;
  for (size_t p = 0; p < 5; ++p) file[positions + p] = uint8_t(3 + p);
  fixtures::WriteFile(container, fixtures::Container({file}));
  CNorvRecord record;
  ASSERT_TRUE(translate::TranslateRecord(P(container), 1, record));
  // The same values the library's own walk reports in its measurement section.
  const auto walk = Walk(container, 1);
  const Bytes* measurement = nullptr;
  for (const auto& w : walk)
    if (w.bytes[0] == NS_MEASUREMENT) measurement = &w.bytes;
  ASSERT_NE(measurement, nullptr);
  uint32_t bands;
  std::memcpy(&bands, measurement->data() + 3560, 4);
  EXPECT_EQ(uint32_t(record.Rt60().bandCount), bands);
  bool anyRow = false, anyPosition = false;
  for (size_t k = 0; k < 11; ++k)
    for (int band = 0; band < int(bands); ++band) {
      float v;
      std::memcpy(&v, measurement->data() + 3564 + 144 * k + 4 * size_t(band), 4);
      EXPECT_EQ(record.Rt60().Cell(CMeasureRt60::kMeasuredRows[k], band), v) << k << "/" << band;
      anyRow = anyRow || v != 0.0f;
    }
  for (unsigned p = 0; p < 100; ++p) {
    EXPECT_EQ(record.Rt60().GetPositionDecayCount(p), (*measurement)[5148 + p]) << p;
    anyPosition = anyPosition || (*measurement)[5148 + p] != 0;
  }
  EXPECT_TRUE(anyRow);
  EXPECT_TRUE(anyPosition);
  EXPECT_FALSE(record.Rt60().decayCurves.empty());
}

TEST(TranslateCore, SizeTableIsBoundedByTheFile) {
  fixtures::TempDir dir;
  const Bytes a = fixtures::SoundLevelDataFile({});
  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
    size_t entries;
  } cases[] = {
      {"header form", fixtures::Container({a, {}, a}), true, 3},
      {"headerless", fixtures::HeaderlessContainer({a, a}), true, 2},
      {"not a container", Bytes{'h', 'e', 'l', 'l', 'o'}, false, 0},
  };
  // A count of 2^31 - 1 in front of a two-entry table: only what the file holds is read.
  Bytes hostile = fixtures::Container({a, a});
  fixtures::PokeU32(hostile, 12, 0x7FFFFFFF);
  for (const Case& c : cases) {
    const auto path = dir / "c.hvbin";
    fixtures::WriteFile(path, c.bytes);
    std::vector<uint32_t> sizes;
    EXPECT_EQ(translate::ReadRecordTable(P(path), sizes), c.ok) << c.name;
    EXPECT_EQ(sizes.size(), c.entries) << c.name;
  }
  const auto path = dir / "hostile.hvbin";
  fixtures::WriteFile(path, hostile);
  std::vector<uint32_t> sizes;
  translate::ReadRecordTable(P(path), sizes);
  EXPECT_LE(sizes.size(), hostile.size() / 4);
}

TEST(TranslateCore, FailedRecordsAreNamedByAPlainIdentifierOrNA) {
  struct Case {
    const char* narrow;
    std::u16string wide;
    std::u16string name;
  } cases[] = {{"SLM0001", u"SLM0001", u"SLM0001"},
               {"a_b.c9", u"a_b.c9", u"a_b.c9"},
               {"SLM 01", u"SLM 01", u"N/A"},
               {"SLM-01", u"SLM-01", u"N/A"},
               {"", u"", u"N/A"}};
  for (const Case& c : cases) {
    NorvHeaderEx h{};
    std::strncpy(h.identifier, c.narrow, sizeof h.identifier - 1);
    platform::CopyToField(h.wIdentifier, 16, c.wide);
    EXPECT_EQ(translate::FailedRecordName(h), c.name) << c.narrow;
  }
  // A stored file that is no instrument file: the library fails it and the name says why.
  fixtures::TempDir dir;
  const auto container = dir / "bad.hvbin";
  fixtures::WriteFile(container, fixtures::Container({fixtures::Pattern(64, 7)}));
  CNorvRecord record;
  EXPECT_FALSE(translate::TranslateRecord(P(container), 1, record));
  EXPECT_EQ(record.headerTexts[CNorvRecord::kTextIdentifier], u"N/A");

  // A good record whose walk was stopped gave only part of itself: it fails too.
  const auto good = dir / "good.hvbin";
  fixtures::WriteFile(good, fixtures::Container({fixtures::SoundLevelDataFile({})}));
  CNorvRecord whole, part;
  EXPECT_TRUE(translate::TranslateRecord(P(good), 1, whole, [] { return false; }));
  EXPECT_FALSE(translate::TranslateRecord(P(good), 1, part, [] { return true; }));
}

TEST(TranslateCore, NumbersAreReadTheSameUnderACommaLocaleWhichStaysAsItWas) {
  fixtures::TempDir dir;
  const auto container = dir / "one.hvbin";
  fixtures::WriteFile(container, fixtures::Container({fixtures::SoundLevelDataFile({})}));
  CNorvRecord plain;
  ASSERT_TRUE(translate::TranslateRecord(P(container), 1, plain));
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE locale";
  CNorvRecord comma;
  const bool ok = translate::TranslateRecord(P(container), 1, comma);
  const std::string during = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(ok);
  EXPECT_NE(during.find("de_DE"), std::string::npos);  // never switched away
  EXPECT_GT(plain.FirmwareVersion(), 0.0f);
  EXPECT_EQ(comma.FirmwareVersion(), plain.FirmwareVersion());
  EXPECT_EQ(comma.SerialNumber(), plain.SerialNumber());
}

TEST(TranslateCore, FamilyOfModel) {
  const std::pair<std::u16string, int> cases[] = {
      {u"Vyx SE", 2}, {u"Vyx", 1}, {u"Vyx SE2", 1}, {u"Q47", 3}, {u"Q47 NORV", 3}, {u"q47", 0}, {u"", 0}};
  for (const auto& [model, family] : cases) EXPECT_EQ(translate::FamilyOfModel(model), family);
}

using translate_test::HandSection;

TEST(SectionConvert, MissingOrOversizedBlocksAreNeverRead) {
  CNorvRecord record;
  record.headerTexts[CNorvRecord::kTextModel] = u"Q47";
  CSectionConverter convert(record);

  HandSection measurement;  // 40 blocks claimed, only block 3 allocated
  measurement.U32(0, NS_MEASUREMENT);
  measurement.U32(1340, 40);
  std::vector<int32_t> block(2000, 7);
  measurement.Ptr(1348 + 8 * 3, block.data());
  convert.Convert(measurement.b.data(), measurement.b.size());
  EXPECT_EQ(record.bandBlocks[0], nullptr);
  ASSERT_NE(record.bandBlocks[3], nullptr);
  EXPECT_EQ((*record.bandBlocks[3])[1999], 7);

  HandSection fft;  // 6402 lines: more than a spectrum can hold, nothing is copied
  fft.U32(0, NS_FFT);
  fft.U32(40, 6402);
  std::vector<float> spectrum(6402, 1.0f);
  fft.Ptr(44, spectrum.data());
  fft.Ptr(52, spectrum.data());
  convert.Convert(fft.b.data(), fft.b.size());
  EXPECT_EQ(record.fft.GetSpectrumLength(), 0);
  fft.U32(40, 400);
  fft.Ptr(52, nullptr);  // one spectrum missing: none is made
  convert.Convert(fft.b.data(), fft.b.size());
  EXPECT_EQ(record.fft.GetSpectrumLength(), 0);

  HandSection event;  // rows claimed without their block; 99 band values per row claimed
  event.U32(0, NS_EVENT);
  event.U32(472, 1000000);
  event.U32(476, 99);
  convert.Convert(event.b.data(), event.b.size());
  ASSERT_EQ(record.events.GetSize(), 1);
  EXPECT_TRUE(record.EventAt(0)->TimeHist().m_pRows.empty());
  std::vector<uint8_t> rows(2 * 148, 0);
  float key = 88.5f;
  std::memcpy(rows.data() + 148, &key, 4);
  event.U32(472, 2);
  event.Ptr(464, rows.data());
  convert.Convert(event.b.data(), event.b.size());
  const auto& th = record.EventAt(1)->TimeHist();
  ASSERT_EQ(th.m_pRows.size(), 2u);
  EXPECT_EQ(th.m_nColumns, 36);
  EXPECT_EQ(th.m_pRows[1].key, 88.5f);
}

// The samples take the layout the general section names, whatever values they hold: a
// channel whose values are all zero stays a channel, and counts beyond a sample's places are
// cut to them.
TEST(SectionConvert, SamplesTakeTheLayoutOfTheGeneralSection) {
  struct Case {
    uint32_t mask1, mask2;
    int32_t levels, octaves, thirds;
    int channels, octaveSpectra, thirdSpectra;  // as the record keeps them
  };
  const Case cases[] = {
      {0x3, 0, 2, 0, 0, 2, 0, 0},                              // Leq and a silent second level
      {0x1, 0x03000000, 1, 2, 0, 1, 2, 0},                     // Leq and two octave spectra
      {0x1, 0x10000000, 1, 0, 1, 1, 0, 1},                     // Leq and a third-octave spectrum
      {0xFFFFFFFF, 0xFFFFFFFF, 100000, 9, -1, 256, 4, 0},      // damaged counts stay in bounds
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.levels);
    CNorvRecord record;
    CSectionConverter convert(record);
    HandSection general;
    general.U32(0, NS_GENERAL);
    general.U32(NORV_GENERAL_TH_MASK1, k.mask1);
    general.U32(NORV_GENERAL_TH_MASK2, k.mask2);
    general.U32(NORV_GENERAL_TH_MASK3, 0x5);
    general.U32(NORV_GENERAL_TH_LEVELS, uint32_t(k.levels));
    general.U32(NORV_GENERAL_TH_OCTAVES, uint32_t(k.octaves));
    general.U32(NORV_GENERAL_TH_THIRDS, uint32_t(k.thirds));
    general.U32(NORV_GENERAL_TH_EXTRA, 77);
    convert.Convert(general.b.data(), general.b.size());
    HandSection sample;
    sample.U32(0, NS_TIME_HISTORY);
    sample.U32(4, 1700000000);
    const float leq = 65.5f;
    std::memcpy(&sample.b[24], &leq, 4);  // every other value 0
    convert.Convert(sample.b.data(), sample.b.size());
    convert.Finish();
    const CTimeHistoryManager& th = record.timeHistory;
    EXPECT_EQ(th.mask1, k.mask1);
    EXPECT_EQ(th.mask2, k.mask2);
    EXPECT_EQ(th.mask3, 0x5u);
    EXPECT_EQ(th.levelCount, k.channels);
    EXPECT_EQ(th.octaveCount, k.octaveSpectra);
    EXPECT_EQ(th.thirdOctaveCount, k.thirdSpectra);
    EXPECT_EQ(th.extraValue, 77);
    ASSERT_EQ(th.samples.GetSize(), 1);
    const CTimeHistoryRec* s = th.samples.GetAt(0);
    EXPECT_EQ(s->channels.size(), size_t(k.channels));
    EXPECT_EQ(s->octaves.size(), size_t(12 * k.octaveSpectra));
    EXPECT_EQ(s->thirds.size(), size_t(36 * k.thirdSpectra));
    EXPECT_EQ(s->channels[0], 65.5f);
  }
}

TEST(SectionConvert, RecordingsGoToTheirOwnListsAndMissingAudioIsFlagged) {
  CNorvRecord record;
  CSectionConverter convert(record);
  std::vector<uint8_t> audio(200, 0x11);
  auto recording = [&](uint32_t type, void* block, uint32_t bytes) {
    HandSection s;
    s.U32(0, type);
    s.U32(4, bytes / 2);
    s.U32(12, 10240);
    s.U32(16, 16);
    s.U32(20, 1);
    s.U32(24, bytes);
    s.Ptr(28, block);
    convert.Convert(s.b.data(), s.b.size());
  };
  recording(NS_SOUND_RECORDING, audio.data(), 200);
  recording(NS_VOICE_MESSAGE, audio.data(), 100);
  recording(NS_SOUND_RECORDING, audio.data(), 50);
  EXPECT_EQ(record.measLog.soundRecordings.GetSize(), 2);
  EXPECT_EQ(record.measLog.voiceAnnotations.GetSize(), 1);
  EXPECT_EQ(record.measLog.voiceAnnotations.GetAt(0)->byteSize, 100);
  EXPECT_FALSE(convert.RecordingErrors());
  EXPECT_FALSE(translate::HasRecordingErrors(record));

  recording(NS_VOICE_MESSAGE, nullptr, 64);  // its audio could not be had
  EXPECT_TRUE(convert.RecordingErrors());
  EXPECT_TRUE(translate::HasRecordingErrors(record));
  EXPECT_EQ(record.measLog.voiceAnnotations.GetSize(), 2);
  EXPECT_EQ(record.measLog.voiceAnnotations.GetAt(1)->byteSize, 0);  // no silence stands in for it
}

}  // namespace
