// The C interface of libNorvTranslator.so, loaded with dlopen: containers, record archives and
// USB folders written from their layouts, walked through the header, the sections and the
// bulk getters, with a test window receiving the notifications.
#include <gtest/gtest.h>

#include <bit>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <set>

#include "fixtures.h"
#include "norv_translator_api.h"
#include "notify_recorder.h"
#include "../../records/record/tests/old_record_form.h"
#include "records/levels/power_level.h"
#include "records/histories/event_info.h"
#include "records/histories/interval_info.h"
#include "records/record/record_list.h"
#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"
#include "translator/core/data_file_layout.h"
#include "translator/core/layout_upgrade.h"

using fixtures::Block;
using fixtures::Bytes;
using fixtures::ByteWriter;
using fixtures::F32s;
using fixtures::Join;
namespace fs = std::filesystem;

namespace {

Bytes Header(const char* serial, const char* identifier, const char* model = "Q47", const char* firmware = "1.2.0") {
  fixtures::InfoHeader h;
  h.serial = serial;
  h.headerText = identifier;
  h.modelText = model;
  h.firmware = firmware;
  return fixtures::InfoHeaderBytes(h);
}

// Settings logging Leq and Lpeak per second.
Bytes Settings() {
  fixtures::Setup setup;
  setup.optionMask = 2;  // octave band results
  setup.thaczMask = 0x3;
  return fixtures::SetupBlocks(setup);
}

// Two log entries of kind 32 (sounds) and a run entry.
Bytes LogBlock() {
  ByteWriter w;
  w.u32(100).u16(0x0020).u16(1).u32(2);
  w.u32(101).u16(0x0020).u16(1).u32(2);
  w.u32(103).u16(0x0002).u16(0).u32(0);
  return Block(8, 1, w.take());
}

// n one-second samples of two energies (10^(t+5)... kept small: level 50 + t dB) and the third
// sample a log-entry marker.
Bytes TimeHistory(uint32_t n) {
  ByteWriter w;
  for (uint32_t t = 0; t < n; ++t) {
    w.i32(t == 2 ? -1 : int32_t(1000 + t)).i32(int32_t(t)).i32(7);
    w.f32(std::pow(10.f, 5.f + 0.1f * float(t))).f32(1e6f);
  }
  return Block(15, 2, w.take(), int32_t(n));
}

Bytes EventBlocks() {
  namespace E = norv::layout::event;
  Bytes head(56, 0);
  fixtures::PokeU32(head, E::kStartTime, 5000);
  fixtures::PokeU32(head, E::kWord1, 0x800);
  fixtures::PokeF32(head, E::kLeqEnergy, 1e6f);
  fixtures::PokeU32(head, E::kHistoryOffset, 0);
  fixtures::PokeU32(head, E::kHistorySamples, 2);
  return Join({Block(17, 3, Join({head, Bytes(96, 0)})),
               Block(14, 1, Join({F32s({100.f}), Bytes(48), F32s({1000.f}), Bytes(48)}))});
}

Bytes FftBlocks() {
  Bytes head(40, 0);
  fixtures::PokeU32(head, 36, 2);
  Bytes item(40, 0);
  fixtures::PokeU32(item, 36, 6402);  // too many lines: header only
  return Join({Block(37, 1, Join({head, F32s({1.f, 2.f, 3.f, 4.f})})), Block(38, 1, item)});
}

// The stored file most tests translate: every kind of block a container record carries.
Bytes FullStoredFile() {
  return Join({Header("4711X", "Site A"), Settings(), LogBlock(), fixtures::SoundRecordingBlock(4, 2, 8000, 0, 10.f, 0x0102),
               fixtures::SoundRecordingBlock(3, 0, 8000, 0, 10.f, 0x0304), TimeHistory(5), EventBlocks(), FftBlocks()});
}

class InterfaceTest : public TranslatorInterfaceTest {
 protected:
  int Start(const fs::path& p, int n) { return api.StartNorvTranslation(p.c_str(), n); }
  // Saves the record as the only one of an archive and starts translating it.
  int StartArchiveOf(CNorvRecord* r) {
    CRecordList list;
    list.AddRecord(r);
    const fs::path a = dir / "single.norvdl";
    SaveRecordArchiveFile(a, list, 1);
    return Start(a, 1);
  }
  // The first voice message's size and audio block (the caller frees it) through one bulk
  // request of the voice messages; false when the request failed.
  bool FirstVoiceMessage(int32_t* bytes, void** audio) {
    std::vector<uint8_t> voice(32, 0);
    std::vector<uint8_t> req(NORV_BULK_REQUEST_SIZE);
    const uint32_t kind = 5;
    void* items = voice.data();
    std::memcpy(req.data(), &kind, 4);
    std::memcpy(req.data() + 4, &items, sizeof items);
    if (api.GetBulkDataEx(req.data()) != 1) return false;
    std::memcpy(bytes, voice.data() + 20, 4);
    std::memcpy(audio, voice.data() + 24, sizeof *audio);
    return true;
  }
  // Walks with the cursor until the walk ends; the types delivered.
  std::vector<uint32_t> WalkTypes(bool older = false) {
    std::vector<uint32_t> types;
    SectionBuffer buf(older ? NORV_SECTION_SIZE : NORV_SECTION_EX_SIZE);
    for (int guard = 0; guard < 1000; ++guard) {
      const int got = older ? api.GetNextNorvRecord(buf.data(), kNext) : api.GetNextNorvRecordEx(buf.data(), kNext);
      if (!got) break;
      types.push_back(buf.type());
      buf.Release();
    }
    return types;
  }
  NorvHeaderEx HeaderEx() {
    NorvHeaderEx h;
    std::memset(&h, 0x5A, sizeof h);
    EXPECT_EQ(api.GetNorvHeaderEx(&h), 1);
    return h;
  }
};

}  // namespace

TEST_F(InterfaceTest, ExportsExactlyTheInterfaceNames) {
  const std::string cmd = std::string("nm -D --defined-only ") + CORVANE_BIN_DIR + "/libNorvTranslator.so";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    s.erase(s.find_last_not_of("\n") + 1);
    names.insert(s.substr(s.rfind(' ') + 1));
  }
  ::pclose(p);
  const std::set<std::string> expected = {
      "StartNorvTranslation", "GetNorvHeader", "GetNorvHeaderEx", "GetNextNorvRecord", "GetNextNorvRecordEx",
      "EndNorvTranslation", "GetBulkCounts", "GetBulkCountsEx", "GetBulkData", "GetBulkDataEx", "GetHVFileType",
      "ConvertUsbFileToBinFile", "SetNotifyWnd", "GetTotalRecords", "GetBinaryValue", "GetStringValue",
      "GetIntValue", "GetFloatValue", "GetInstrumentMode"};
  EXPECT_EQ(names, expected);
  static_assert(sizeof(NorvHeaderEx) == NORV_HEADER_SIZE && sizeof(NorvHeader) == NORV_HEADER_SIZE);
  static_assert(offsetof(NorvHeaderEx, wSerialText) == 980 && offsetof(NorvHeaderEx, wPreamplifier) == 2900);
}

TEST_F(InterfaceTest, ContainerFileIsChosenByNumberAndNamedByItsHeader) {
  const fs::path c = Write("c.hvbin", fixtures::Container({Join({Header("1", "First"), Settings()}), FullStoredFile(),
                                                          Join({Header("3", "Third"), Settings()})}));
  unsigned version = 99;
  EXPECT_EQ(api.GetHVFileType(c.c_str(), &version), 2);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(api.GetTotalRecords(c.c_str()), 3);

  ASSERT_EQ(Start(c, 2), 1);
  // Parse begin with the stored file's length, progress, done; nothing else.
  ASSERT_FALSE(window.calls.empty());
  EXPECT_EQ(window.calls.front().code, 1u);
  EXPECT_EQ(window.calls.back().code, 5u);
  EXPECT_EQ(window.calls.front().msg, 0x83FFu);
  EXPECT_EQ(api.GetInstrumentMode(), 2u);  // the FFT blocks make it an FFT record
  NorvHeaderEx h = HeaderEx();
  EXPECT_EQ(h.serialNumber, 4711);
  EXPECT_STREQ(h.serialText, "4711X");
  EXPECT_STREQ(h.identifier, "Site A");
  EXPECT_STREQ(h.model, "Q47");
  EXPECT_STREQ(h.firmware, "1.2.0");
  EXPECT_EQ(std::u16string(h.wIdentifier), u"Site A");
  EXPECT_STREQ(h.user, "");  // user texts come only from archives
  NorvHeader old;
  EXPECT_EQ(api.GetNorvHeader(&old), 1);
  EXPECT_STREQ(old.serialText, "4711X");
  EXPECT_EQ(old.serialNumber, 4711);
  EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(&old) + 20, reinterpret_cast<char*>(&h) + 20, NORV_HEADER_SIZE - 20), 0);

  char16_t text[4];
  EXPECT_EQ(api.GetStringValue(1004, text, 4), 0);
  EXPECT_EQ(std::u16string(text), u"Q47");
  std::fill(std::begin(text), std::end(text), u'x');
  EXPECT_EQ(api.GetStringValue(1001, text, 4), 0);
  EXPECT_EQ(std::u16string(text), u"471");
  EXPECT_EQ(api.GetStringValue(1007, text, 4), 0);
  EXPECT_EQ(std::u16string(text), u"471");  // unknown id: untouched

  // File numbers below 1 take the first file; one past the count loads an empty record.
  for (int n : {0, -5}) {
    ASSERT_EQ(Start(c, n), 1) << n;
    EXPECT_STREQ(HeaderEx().identifier, "First");
  }
  window.calls.clear();
  EXPECT_EQ(Start(c, 4), 0);
  EXPECT_TRUE(window.calls.empty());
  h = HeaderEx();
  EXPECT_EQ(h.serialNumber, 0);
  EXPECT_STREQ(h.serialText, "");
  EXPECT_STREQ(h.identifier, "");
  EXPECT_STREQ(h.model, "");
  EXPECT_EQ(h.wModel[0], 0);
  EXPECT_EQ(api.GetInstrumentMode(), 0u);

  // After the end there is no record: the header call leaves the buffer as it was.
  window.calls.clear();
  api.EndNorvTranslation();
  EXPECT_EQ(window.Codes(), (std::vector<uintptr_t>{7}));
  EXPECT_EQ(api.GetInstrumentMode(), 0xFFFFFFFFu);
  h = HeaderEx();
  EXPECT_EQ(h.serialNumber, 0x5A5A5A5A);
}

TEST_F(InterfaceTest, SerialNumbersAndTextCuts) {
  struct Case {
    const char* serial;
    int32_t number;
  } cases[] = {{"00012345", 12345}, {"12AB", 12}, {"A123", 0}, {"", 0}};
  for (const Case& k : cases) {
    const fs::path c = Write("s.hvbin", fixtures::Container({Join({Header(k.serial, "x"), Settings()})}));
    ASSERT_EQ(Start(c, 1), 1);
    EXPECT_EQ(HeaderEx().serialNumber, k.number) << k.serial;
  }
}

TEST_F(InterfaceTest, CursorWalkDeliversEverySectionInOrder) {
  const fs::path c = Write("c.hvbin", fixtures::Container({FullStoredFile()}));
  ASSERT_EQ(Start(c, 1), 1);
  window.calls.clear();
  const std::vector<uint32_t> walk = WalkTypes();
  // Log entries, then sound recordings, 5 samples, the event, then the fixed sections.
  const std::vector<uint32_t> expected = {0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 6, 6, 6, 6, 9, 10, 11, 12, 14, 15, 16};
  EXPECT_EQ(walk, expected);
  EXPECT_EQ(window.ValuesOf(6).size(), expected.size() + 1);  // one more at the end of the walk
  // A second walk repeats 0-3, skips what the log delivered, and goes on from 6.
  const std::vector<uint32_t> again = WalkTypes();
  EXPECT_EQ(again, (std::vector<uint32_t>{0, 1, 2, 3, 6, 6, 6, 6, 6, 9, 10, 11, 12, 14, 15, 16}));
  // The older walk: no RT-60 and FFT sections, the repair flag last.
  ASSERT_EQ(Start(c, 1), 1);
  window.calls.clear();
  const std::vector<uint32_t> older = WalkTypes(true);
  EXPECT_EQ(older, (std::vector<uint32_t>{0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 6, 6, 6, 6, 9, 10, 11, 12, 13}));
  EXPECT_EQ(window.ValuesOf(6).size(), older.size());  // 13 sends none, the end sends one
}

TEST_F(InterfaceTest, SectionsCarryTheContainerRecord) {
  const fs::path c = Write("c.hvbin", fixtures::Container({FullStoredFile()}));
  ASSERT_EQ(Start(c, 1), 1);
  SectionBuffer b;
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_GENERAL), 1);
  EXPECT_EQ(b.type(), uint32_t(NS_GENERAL));
  EXPECT_EQ(b.Text(8), "OSHA 1");
  EXPECT_EQ(b.WText(976), u"OSHA 1");
  EXPECT_EQ(b.I32(96), 2);  // flag word
  // The time history's layout, ahead of the samples it sizes: Leq and Lmax, one value each.
  EXPECT_EQ(b.U32(NORV_GENERAL_TH_MASK1), 0x3u);
  EXPECT_EQ(b.U32(NORV_GENERAL_TH_MASK2), 0u);
  EXPECT_EQ(b.U32(NORV_GENERAL_TH_MASK3), 0u);
  EXPECT_EQ(b.I32(NORV_GENERAL_TH_LEVELS), 2);
  EXPECT_EQ(b.I32(NORV_GENERAL_TH_OCTAVES), 0);
  EXPECT_EQ(b.I32(NORV_GENERAL_TH_THIRDS), 0);
  b.Release();

  // Log entries, then the recordings with their audio from the data file.
  // Each entry's members in their order: kind, flags, time, the index of its recording,
  // value 1, value 2.
  struct Entry {
    int32_t kind, flags;
    int64_t time;
    int32_t index, value1, value2;
    bool operator==(const Entry&) const = default;
  };
  for (const Entry& e : {Entry{32, 0, 100, 0, 1, 2}, Entry{32, 0, 101, 1, 1, 2}, Entry{2, 0, 103, -1, 0, 0}}) {
    ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_LOG_ENTRY), 1);
    EXPECT_EQ((Entry{b.I32(4), b.I32(8), b.I64(12), b.I32(20), b.I32(24), b.I32(28)}), e) << e.time;
    b.Release();
  }
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_LOG_ENTRY), 1);
  EXPECT_EQ(b.type(), uint32_t(NS_SOUND_RECORDING));
  EXPECT_EQ(b.I32(4), 6);     // samples
  EXPECT_EQ(b.I32(24), 12);   // bytes
  ASSERT_NE(b.Ptr(28), nullptr);
  EXPECT_EQ(b.Ptr(28)[0], 0x02);
  EXPECT_EQ(b.Ptr(28)[1], 0x01);
  b.Release();
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_LOG_ENTRY), 1);
  EXPECT_EQ(b.I32(24), 6);
  EXPECT_EQ(b.Ptr(28)[0], 0x04);
  b.Release();
  // Nothing left of the group: 0, and the cursor stands at the samples.
  window.calls.clear();
  EXPECT_EQ(api.GetNextNorvRecordEx(b.data(), NS_LOG_ENTRY), 0);
  EXPECT_TRUE(window.calls.empty());
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), kNext), 1);
  EXPECT_EQ(b.type(), uint32_t(NS_TIME_HISTORY));
  EXPECT_EQ(b.I32(4), 1000);
  EXPECT_EQ(b.I32(8), 0);
  EXPECT_NEAR(b.F32(24), 50.f, 1e-3);  // energies become levels
  EXPECT_NEAR(b.F32(28), 60.f, 1e-3);
  b.Release();

  // The event: its scalars and its time history in a heap block of 148-byte rows.
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_EVENT), 1);
  EXPECT_EQ(b.I64(12), 5000);
  EXPECT_NEAR(b.F32(24), 60.f, 1e-3);
  EXPECT_EQ(b.U32(472), 2u);
  EXPECT_EQ(b.U32(476), 12u);
  ASSERT_NE(b.Ptr<float>(464), nullptr);
  EXPECT_NEAR(b.Ptr<float>(464)[37], 30.f, 1e-3);  // second row's level
  b.Release();

  // FFT: two lines in two blocks; the further measure with too many lines has no blocks.
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_FFT), 1);
  EXPECT_EQ(b.I32(40), 2);
  ASSERT_NE(b.Ptr<float>(52), nullptr);
  EXPECT_FLOAT_EQ(b.Ptr<float>(52)[1], 4.f);
  b.Release();
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_FFT_ITEM), 1);
  EXPECT_EQ(b.I32(40), 6402);
  EXPECT_EQ(b.Ptr(44), nullptr);
  EXPECT_EQ(b.Ptr(52), nullptr);
  b.Release();

  // Asking for a recording directly ends the walk: one notification, the cursor back at 0.
  window.calls.clear();
  EXPECT_EQ(api.GetNextNorvRecordEx(b.data(), 7), 0);
  EXPECT_EQ(window.Codes(), (std::vector<uintptr_t>{6}));
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), kNext), 1);
  EXPECT_EQ(b.type(), uint32_t(NS_SPECTRA));
}

TEST_F(InterfaceTest, WindowStopsTheWalkAndTheCallerKeepsTheBlocks) {
  // Band blocks make section 2 carry heap blocks.
  namespace S = norv::settings_block;
  Bytes s(norv::kSettingsSize, 0);
  norv::blocks::PutInt(s, S::OBABandWidth, 1);
  norv::blocks::PutInt(s, S::SpectralLnMode, 1);
  ByteWriter bands;
  for (int k = 0; k < 12; ++k)
    for (int v = 0; v < 2000; ++v) bands.i32(k * 10000 + v);
  const Bytes stored = Join({Header("1", "B"), Block(2, 4, Join({s, Bytes(16, 0)})), Block(22, 1, bands.take())});
  const fs::path c = Write("c.hvbin", fixtures::Container({stored}));
  ASSERT_EQ(Start(c, 1), 1);
  window.answer = [](uintptr_t code, intptr_t) { return code == 6 ? 0 : 1; };
  SectionBuffer b;
  EXPECT_EQ(api.GetNextNorvRecordEx(b.data(), NS_MEASUREMENT), 0);
  EXPECT_EQ(b.type(), uint32_t(NS_MEASUREMENT));  // delivered all the same
  const uint32_t delivered = b.U32(1340);
  for (uint32_t k = 0; k < delivered; ++k) ASSERT_NE(b.Ptr(1348 + 8 * k), nullptr) << k;
  if (delivered) {
    int32_t v;
    std::memcpy(&v, b.Ptr(1348 + 8 * (delivered - 1)) + 4 * 5, 4);
    EXPECT_EQ(v, int32_t(delivered - 1) * 10000 + 5);
  }
  EXPECT_EQ(b.Ptr(1348 + 8 * delivered), nullptr);
  // b's destructor frees the blocks, as the caller must.
}

TEST_F(InterfaceTest, BulkDataMatchesTheWalk) {
  const fs::path c = Write("c.hvbin", fixtures::Container({FullStoredFile()}));
  ASSERT_EQ(Start(c, 1), 1);
  unsigned counts[6], countsEx[6];
  api.GetBulkCounts(counts);
  api.GetBulkCountsEx(countsEx);
  EXPECT_EQ(std::vector<unsigned>(counts, counts + 6), (std::vector<unsigned>{1, 5, 0, 2, 0, 3}));
  // The header's index names follow that order (not the bulk kinds' numbering).
  EXPECT_EQ(counts[NORV_COUNT_SAMPLES], 5u);
  EXPECT_EQ(counts[NORV_COUNT_EVENTS], 1u);
  EXPECT_EQ(counts[NORV_COUNT_LOG], 3u);
  EXPECT_EQ(std::memcmp(counts, countsEx, sizeof counts), 0);
  int n = -1;
  EXPECT_EQ(api.GetIntValue(1013, &n), 1);
  EXPECT_EQ(n, 5);  // counted in the file

  auto request = [](uint32_t kind, void* items) {
    std::vector<uint8_t> r(NORV_BULK_REQUEST_SIZE);
    std::memcpy(r.data(), &kind, 4);
    std::memcpy(r.data() + 4, &items, sizeof items);
    return r;
  };
  // Kind 0: each item is the walk's section 6 from its byte 4.
  std::vector<uint8_t> samples(5 * 1816, 0);
  EXPECT_EQ(api.GetBulkDataEx(request(0, samples.data()).data()), 1);
  SectionBuffer b;
  for (int k = 0; k < 5; ++k) {
    ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_TIME_HISTORY), 1);
    EXPECT_EQ(std::memcmp(b.data() + 4, samples.data() + 1816 * k, 1816), 0) << k;
    b.Release();
  }
  // The log-entry marker sample carries its time only.
  int32_t t;
  std::memcpy(&t, samples.data() + 2 * 1816, 4);
  EXPECT_EQ(t, -1);

  // Recordings: one heap block each; the caller frees them.
  std::vector<uint8_t> sounds(2 * 32, 0);
  EXPECT_EQ(api.GetBulkDataEx(request(4, sounds.data()).data()), 1);
  for (int k = 0; k < 2; ++k) {
    void* p;
    std::memcpy(&p, sounds.data() + 32 * k + 24, sizeof p);
    ASSERT_NE(p, nullptr);
    std::free(p);
  }
  // Kinds without items, kinds beyond 5 and missing arrays write nothing.
  std::vector<uint8_t> untouched(64, 0xEE);
  EXPECT_EQ(api.GetBulkDataEx(request(5, untouched.data()).data()), 0);
  EXPECT_EQ(api.GetBulkDataEx(request(6, untouched.data()).data()), 0);
  EXPECT_EQ(api.GetBulkDataEx(request(1, nullptr).data()), 0);
  EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xEE));
  // Events through both layouts: the time-history pointer at 460, the count at 468.
  for (bool older : {false, true}) {
    std::vector<uint8_t> events(2644, 0);
    EXPECT_EQ(older ? api.GetBulkData(request(1, events.data()).data()) : api.GetBulkDataEx(request(1, events.data()).data()), 1);
    uint32_t rows;
    std::memcpy(&rows, events.data() + 468, 4);
    EXPECT_EQ(rows, 2u);
    void* p;
    std::memcpy(&p, events.data() + 460, sizeof p);
    EXPECT_NE(p, nullptr);
    std::free(p);
    if (older) {
      EXPECT_EQ(events[488], 0);  // nothing beyond the older item
    }
  }
}

TEST_F(InterfaceTest, PackedValuesAndTheSampleCursor) {
  const fs::path c = Write("c.hvbin", fixtures::Container({FullStoredFile()}));
  ASSERT_EQ(Start(c, 1), 1);
  int size = 0;
  struct Sizes {
    int sizeId, valueId, size;
  } sizes[] = {{1007, 1008, 5752}, {1009, 1010, 1576}, {1011, 1012, 996}, {1014, 1015, 1812}};
  for (const Sizes& s : sizes) {
    ASSERT_EQ(api.GetIntValue(s.sizeId, &size), 1);
    EXPECT_EQ(size, s.size);
    std::vector<uint8_t> buf(size_t(s.size) + 8, 0xCD);
    EXPECT_EQ(api.GetBinaryValue(s.valueId, buf.data(), s.size, 0), 1) << s.valueId;
    EXPECT_EQ(buf[size_t(s.size)], 0xCD) << "nothing beyond the packed size";
    EXPECT_EQ(api.GetBinaryValue(s.valueId, buf.data(), 0, 0), 1);  // fits nothing, writes nothing
  }
  EXPECT_EQ(api.GetIntValue(1, &size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(api.GetFloatValue(), 0);

  // Sample 3 packed: time, flag, two values, final value, then the channel values.
  std::vector<uint8_t> v(1812, 0);
  ASSERT_EQ(api.GetBinaryValue(1015, v.data(), 1812, 3), 1);
  int32_t time;
  float first;
  std::memcpy(&time, v.data(), 4);
  std::memcpy(&first, v.data() + 20, 4);
  EXPECT_EQ(time, 1003);
  EXPECT_NEAR(first, 53.f, 1e-3);
  // A walk goes on with the sample behind it, read from its own place in the file.
  SectionBuffer b;
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_TIME_HISTORY), 1);
  EXPECT_EQ(b.I32(4), 1004);
  // Then back to an earlier sample: the file is not read on from where it stood.
  ASSERT_EQ(api.GetBinaryValue(1015, v.data(), 1812, 1), 1);
  std::memcpy(&time, v.data(), 4);
  EXPECT_EQ(time, 1001);
  // A sample that does not exist gives 0 and leaves the buffer alone.
  std::vector<uint8_t> none(1812, 0xAB);
  EXPECT_EQ(api.GetBinaryValue(1015, none.data(), 1812, 5), 0);
  EXPECT_EQ(none, std::vector<uint8_t>(1812, 0xAB));
  EXPECT_EQ(api.GetBinaryValue(999, none.data(), 1812, 0), 0);
  EXPECT_EQ(api.GetBinaryValue(1008, nullptr, 1812, 0), 0);
}

namespace {

// A record as the program stores it, with the parts only archives carry.
CNorvRecord* ArchiveRecord(int k) {
  auto* r = new CNorvRecord();
  r->headerTexts[CNorvRecord::kTextIdentifier] = u"Rec" + std::u16string(1, char16_t(u'0' + k));
  r->headerTexts[CNorvRecord::kTextSerial] = u"900";
  r->headerTexts[CNorvRecord::kTextModel] = u"Vyx";
  r->headerTexts[CNorvRecord::kTextFirmware] = u"1.1";
  r->headerTexts[CNorvRecord::kTextUser] = std::u16string(70, u'u');
  r->headerTexts[CNorvRecord::kTextNote] = u"caf\u00e9";
  r->freeTexts[0] = u"free";
  r->timeHistory.mask1 = 0x3;
  r->timeHistory.CountSelectedMeasures();
  for (int i = 0; i < 3; ++i) {
    CTimeHistoryRec& s = r->timeHistory.samples.AddNew(2, 0, 0);
    s.time = 2000 + i;
    s.channels = {40.f + float(i), 41.f};
  }
  auto* in = new CIntervalInfo();
  in->startTime = 77;
  in->leq = 66.f;
  in->valueBlock.assign(CIntervalInfo::kValueCount, 9);
  in->spectrumLength = 2;
  in->bandArrays[0] = {1.f, 2.f};
  r->intervals.Add(in);
  const int16_t audio[4] = {1, 2, 3, 4};
  r->measLog.AddTypedRecording(r->audioSide, 4, 9, 8000, 8, audio, 16, 1);
  return r;
}

}  // namespace

// A recording whose samples can no longer be read (its temporary audio file removed behind the
// record's back) comes without audio, so the caller can say it is missing; never as silence.
TEST_F(InterfaceTest, ARecordingWhoseSamplesCannotBeReadComesWithoutAudio) {
  const fs::path temp = dir / "temp";
  fs::create_directories(temp);
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  ::setenv("TMPDIR", temp.c_str(), 1);
  ASSERT_EQ(StartArchiveOf(ArchiveRecord(1)), 1);
  if (before) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
  int removed = 0;
  for (const auto& e : fs::directory_iterator(temp)) removed += fs::remove(e.path()) ? 1 : 0;
  ASSERT_EQ(removed, 1);  // the one temporary audio file of the loaded record
  int32_t bytes = 0;
  void* p = nullptr;
  ASSERT_TRUE(FirstVoiceMessage(&bytes, &p));
  EXPECT_EQ(bytes, 8);  // the description is kept
  EXPECT_EQ(p, nullptr);
  std::free(p);
}

TEST_F(InterfaceTest, ArchiveRecordIsChosenByNumber) {
  CRecordList list;
  for (int k = 1; k <= 5; ++k) list.AddRecord(ArchiveRecord(k));
  const fs::path a = dir / "a.norvdl";
  SaveRecordArchiveFile(a, list, 1);
  unsigned version = 7;
  EXPECT_EQ(api.GetHVFileType(a.c_str(), &version), 1);
  EXPECT_EQ(version, 7u);
  EXPECT_EQ(api.GetTotalRecords(a.c_str()), 5);

  ASSERT_EQ(Start(a, 3), 1);
  EXPECT_EQ(window.Codes(), (std::vector<uintptr_t>{5}));
  EXPECT_EQ(window.ValuesOf(5), (std::vector<intptr_t>{0}));
  NorvHeaderEx h = HeaderEx();
  EXPECT_STREQ(h.identifier, "Rec3");
  EXPECT_EQ(std::string(h.user), std::string(63, 'u'));
  EXPECT_EQ(std::u16string(h.wUser), std::u16string(63, u'u'));
  EXPECT_STREQ(h.note, "caf\xe9");             // the narrow fields are Windows-1252
  EXPECT_EQ(std::u16string(h.wNote), u"caf\u00e9");

  unsigned counts[6];
  api.GetBulkCounts(counts);
  EXPECT_EQ(std::vector<unsigned>(counts, counts + 6), (std::vector<unsigned>{0, 3, 1, 0, 1, 0}));
  EXPECT_EQ(WalkTypes(), (std::vector<uint32_t>{0, 1, 2, 3, 7, 6, 6, 6, 8, 10, 11, 12, 14, 15}));
  SectionBuffer b;
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_GENERAL), 1);
  EXPECT_EQ(b.Text(108), "free");  // a Vyx from firmware 1.0 carries the free texts
  b.Release();
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_INTERVAL), 1);
  EXPECT_EQ(b.I64(4), 77);
  EXPECT_FLOAT_EQ(b.F32(16), 66.f);
  EXPECT_EQ(b.U32(88 + 4 * 1999), 9u);
  EXPECT_FLOAT_EQ(b.F32(8108 + 4), 2.f);
  EXPECT_FLOAT_EQ(b.F32(8108 + 8), 0.f);
  b.Release();
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_TIME_HISTORY), 1);
  EXPECT_EQ(b.I32(4), 2000);
  EXPECT_FLOAT_EQ(b.F32(24), 40.f);
  b.Release();
  // The voice message's audio from the record's side file.
  int32_t bytes = 0;
  void* p = nullptr;
  ASSERT_TRUE(FirstVoiceMessage(&bytes, &p));
  EXPECT_EQ(bytes, 8);
  ASSERT_NE(p, nullptr);
  std::free(p);

  // One record: loaded whatever the number asks.
  CRecordList one;
  one.AddRecord(ArchiveRecord(1));
  const fs::path a1 = dir / "one.norvdl";
  SaveRecordArchiveFile(a1, one, 3);
  ASSERT_EQ(Start(a1, 9), 1);
  EXPECT_STREQ(HeaderEx().identifier, "Rec1");
  // A number beyond the count of a larger archive loads nothing.
  EXPECT_EQ(Start(a, 6), 0);
  EXPECT_EQ(api.GetInstrumentMode(), 0xFFFFFFFFu);
}

// An archive older than schema 2000 is read with the loaders of its own layout, the records
// passed over as well as the one asked for.
TEST_F(InterfaceTest, OlderArchiveIsReadInItsOwnLayout) {
  stored_form::Bytes file;
  file.i32(1500).i32(1).i32(2);
  for (int k = 0; k < 2; ++k) file.append(old_record_form::OldRecord(25).bytes());
  const fs::path a = Write("old.norvdl", file.bytes());
  EXPECT_EQ(api.GetTotalRecords(a.c_str()), 2);
  ASSERT_EQ(Start(a, 2), 1);
  const NorvHeaderEx h = HeaderEx();
  EXPECT_STREQ(h.identifier, "h1");
  EXPECT_STREQ(h.user, "h2");
}

TEST_F(InterfaceTest, ArchiveCountsNeverOverrunTheCallersSlots) {
  CNorvRecord* r = ArchiveRecord(1);
  r->SettingsWord(7) = 2;  // a dose set beyond the two the record stores
  r->blocks48a[0][0] = 1;
  auto* ev = new CEventInfo();
  ev->timeHistory.SetSize(3, 50);  // more band values than a 148-byte row holds
  for (auto& row : ev->timeHistory.m_pRows) {
    row.key = 70.f;
    std::fill(row.values.begin(), row.values.end(), 1.5f);
  }
  r->events.Add(ev);
  ASSERT_EQ(StartArchiveOf(r), 1);
  SectionBuffer b;
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_MEASUREMENT), 1);
  for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(b.F32(1324 + 4 * i), -99.94f) << i;
  b.Release();
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_EVENT), 1);
  EXPECT_EQ(b.U32(472), 3u);
  EXPECT_EQ(b.U32(476), 36u);
  const float* rows = b.Ptr<float>(464);
  ASSERT_NE(rows, nullptr);
  EXPECT_FLOAT_EQ(rows[37], 70.f);  // the second row starts 148 bytes on
  EXPECT_FLOAT_EQ(rows[36], 1.5f);
}

// The selected dose set's four levels are the level function's own floats, the overload mark
// and non-positive energies included.
TEST_F(InterfaceTest, DoseSetLevelsAreTheLevelFunctions) {
  CNorvRecord* r = ArchiveRecord(1);
  r->SettingsWord(7) = 1;
  const float energies[4] = {3.16227766e8f, 9.9e36f, 0.0f, 1.2345e-3f};
  std::memcpy(r->blocks48a[1].data(), energies, sizeof energies);
  ASSERT_EQ(StartArchiveOf(r), 1);
  SectionBuffer b;
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_MEASUREMENT), 1);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(std::bit_cast<uint32_t>(b.F32(1324 + 4 * i)), std::bit_cast<uint32_t>(PowerToLevel(energies[i]))) << i;
  EXPECT_EQ(b.F32(1328), kMissingLevel);
  b.Release();
}

TEST_F(InterfaceTest, DamagedFilesFailWithoutARecord) {
  CRecordList list;
  for (int k = 1; k <= 2; ++k) list.AddRecord(ArchiveRecord(k));
  const fs::path a = dir / "a.norvdl";
  SaveRecordArchiveFile(a, list, 1);
  Bytes whole = fixtures::ReadFile(a);
  struct Case {
    const char* what;
    Bytes bytes;
    int fileNumber;
  } cases[] = {
      {"archive cut short", Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)), 2},
      {"archive announcing a huge count", [&] { Bytes b = whole; fixtures::PokeU32(b, 8, 0x7FFFFFFF); return b; }(), 1},
      {"container with a negative count", [] { ByteWriter w; w.i32(0x4856).i32(0x42494E).i32(1).i32(-4); return w.take(); }(), 1},
      {"container with a count beyond the file", [] { ByteWriter w; w.i32(0x4856).i32(0x42494E).i32(1).i32(1000000); return w.take(); }(), 1},
      {"garbage", Bytes(100, 0xFF), 1},
      {"empty", Bytes(), 1},
  };
  for (const Case& k : cases) {
    const fs::path f = Write("bad", k.bytes);
    EXPECT_EQ(Start(f, k.fileNumber), 0) << k.what;
    if (std::string(k.what).rfind("archive", 0) == 0) {
      EXPECT_EQ(api.GetInstrumentMode(), 0xFFFFFFFFu) << k.what;
    }
    EXPECT_EQ(api.GetTotalRecords(f.c_str()), std::string(k.what) == "archive cut short" ? 2 : 0) << k.what;
    api.EndNorvTranslation();
  }
  EXPECT_EQ(api.StartNorvTranslation(nullptr, 1), 0);
  EXPECT_EQ(api.StartNorvTranslation((dir / "missing").c_str(), 1), 0);
  EXPECT_EQ(api.GetTotalRecords(nullptr), 0);
  EXPECT_EQ(api.GetHVFileType(nullptr, nullptr), 0);
  // No record: the walk, the counts and the values answer "nothing".
  ExpectNothingAnswered();
  EXPECT_EQ(api.GetIntValue(1007, nullptr), 0);
}

TEST_F(InterfaceTest, UsbFolderIsTranslatedThroughTheTemporaryContainer) {
  const fs::path m = dir / "m";
  fixtures::WriteFile(m / "OverAll", fixtures::UsbFile(Join({Header("55", "Usb"), Settings()})));
  fixtures::WriteFile(m / "SLog", fixtures::UsbFile(LogBlock()));
  EXPECT_EQ(api.GetTotalRecords(m.c_str()), 1);
  unsigned version = 0;
  EXPECT_EQ(api.GetHVFileType(m.c_str(), &version), 3);
  ASSERT_EQ(Start(m, 1), 1);
  EXPECT_EQ(window.calls.front().code, 3u);  // the conversion comes first
  EXPECT_STREQ(HeaderEx().identifier, "Usb");
  const fs::path temporary = dir / "data" / "Trevik" / "Corvane" / "norvtrans.hvbin";
  EXPECT_TRUE(fs::exists(temporary));
  unsigned counts[6];
  api.GetBulkCounts(counts);
  EXPECT_EQ(counts[5], 3u);
  api.EndNorvTranslation();
  EXPECT_FALSE(fs::exists(temporary));

  // While another process holds the common name, the conversion uses a name of its own.
  fs::path lockPath = temporary;
  lockPath += ".lock";
  const int other = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(Start(m, 1), 1);
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_TRUE(fs::exists(temporary.parent_path() / ("norvtrans-" + std::to_string(::getpid()) + ".hvbin")));
  api.EndNorvTranslation();
  ::close(other);

  // A cancelled conversion translates nothing.
  window.answer = [](uintptr_t code, intptr_t) { return code == 4 ? 0 : 1; };
  EXPECT_EQ(Start(m, 1), 0);
  EXPECT_EQ(api.GetInstrumentMode(), 0xFFFFFFFFu);
  EXPECT_FALSE(fs::exists(temporary));

  // The export of the conversion itself.
  window.answer = nullptr;
  const std::string folder = m.string();
  const char* folders[] = {folder.c_str()};
  EXPECT_EQ(api.ConvertUsbFileToBinFile(folders, 1, (dir / "out.hvbin").c_str()), 1);
  EXPECT_EQ(api.GetTotalRecords((dir / "out.hvbin").c_str()), 1);
  EXPECT_EQ(api.ConvertUsbFileToBinFile(nullptr, 1, (dir / "x.hvbin").c_str()), 0);
  EXPECT_EQ(api.ConvertUsbFileToBinFile(folders, 0, (dir / "x.hvbin").c_str()), 0);
}

// A volume mounted with upper-case short names shows the instrument's files as "OVERALL",
// "SLOG", "THIST": each is found whatever the session's language (under a Turkish locale the C
// library keeps "I" apart from "i").
TEST_F(InterfaceTest, UsbFileNamesInCapitalsAreFoundInEveryLocale) {
  const fs::path m = dir / "m";
  const Bytes overall = fixtures::Pattern(10, 1), slog = fixtures::Pattern(20, 2), thist = fixtures::Pattern(30, 3);
  fixtures::WriteFile(m / "OVERALL", fixtures::UsbFile(overall));
  fixtures::WriteFile(m / "SLOG", fixtures::UsbFile(slog));
  fixtures::WriteFile(m / "THIST", fixtures::UsbFile(thist));
  const std::string folder = m.string();
  const char* folders[] = {folder.c_str()};
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "tr_TR.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(std::setlocale(LC_ALL, locale)) << "not generated (tools/install-deps --test)";
    const fs::path out = dir / (std::string("out-") + locale + ".hvbin");
    ASSERT_EQ(api.ConvertUsbFileToBinFile(folders, 1, out.c_str()), 1);
    EXPECT_EQ(fixtures::ReadFile(out), fixtures::Container({Join({overall, slog, thist})}));
  }
  std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(InterfaceTest, CallsFromTheWindowDuringACallDoNothing) {
  const fs::path c = Write("c.hvbin", fixtures::Container({FullStoredFile()}));
  int nestedStart = -1, nestedWalk = -1;
  unsigned nestedMode = 0;
  window.answer = [&](uintptr_t code, intptr_t) {
    if (code == 2 && nestedStart == -1) {
      nestedStart = api.StartNorvTranslation(c.c_str(), 1);
      SectionBuffer b;
      nestedWalk = api.GetNextNorvRecordEx(b.data(), kNext);
      nestedMode = api.GetInstrumentMode();
      api.EndNorvTranslation();
    }
    return intptr_t(1);
  };
  ASSERT_EQ(Start(c, 1), 1);
  EXPECT_EQ(nestedStart, 0);
  EXPECT_EQ(nestedWalk, 0);
  EXPECT_EQ(nestedMode, 0xFFFFFFFFu);
  EXPECT_STREQ(HeaderEx().identifier, "Site A");  // the outer translation is whole
}

TEST_F(InterfaceTest, ManyTranslationsReplaceEachOther) {
  const fs::path c = Write("c.hvbin", fixtures::Container({FullStoredFile()}));
  CRecordList list;
  list.AddRecord(ArchiveRecord(1));
  const fs::path a = dir / "a.norvdl";
  SaveRecordArchiveFile(a, list, 1);
  api.SetNotifyWnd(nullptr, 0);  // no window: every question is answered "go on"
  for (int i = 0; i < 20; ++i) {
    // A start without an end replaces the record and the open file.
    ASSERT_EQ(Start(i % 2 ? a : c, 1), 1) << i;
    ASSERT_FALSE(WalkTypes().empty());
    if (i % 3 == 0) api.EndNorvTranslation();
  }
}

namespace {

// A room-acoustics measurement of model variant 1: the setup with its measured rows, the
// decays taken at each position and the measurement's counts, and one decay (an event) with rows 1 to 15 of its table.
// Row r, band b of either table holds r + b / 100.
Bytes Rt60StoredFile() {
  namespace R = norv::layout::room;
  fixtures::InfoHeader h;
  h.modelTag = 0x51343752;  // Q47R
  h.modelText = "Q47";
  Bytes setup(1704, 0);
  fixtures::PokeU32(setup, R::kSetupBandCount, 36);
  for (size_t k = 0; k < std::size(CMeasureRt60::kMeasuredRows); ++k)
    for (int b = 0; b < 36; ++b)
      fixtures::PokeF32(setup, R::kSetupRows + k * R::kRowBytes + 4 * size_t(b), float(CMeasureRt60::kMeasuredRows[k]) + float(b) / 100);
  for (int p = 0; p < 100; ++p) setup[R::kSetupPositions + size_t(p)] = uint8_t(p % 7 + 1);
  fixtures::PokeU32(setup, R::kSetupDecaysPerPosition, 7);
  fixtures::PokeU32(setup, R::kSetupEnsemble, 400);
  fixtures::PokeU32(setup, R::kSetupPositionCount, 100);
  Bytes head(56, 0), decay(2164, 0);
  fixtures::PokeU32(head, norv::layout::event::kStartTime, 7000);
  fixtures::PokeU32(decay, R::kEventBandCount, 36);
  for (int row = 1; row <= 15; ++row)
    for (int b = 0; b < 36; ++b)
      fixtures::PokeF32(decay, R::kEventRows + size_t(row - 1) * R::kRowBytes + 4 * size_t(b), float(row) + float(b) / 100);
  return Join({fixtures::InfoHeaderBytes(h), Block(2, 4, Join({Bytes(norv::kSettingsSize, 0), Bytes(16, 0)})),
               Block(34, 1, setup), Block(17, 3, Join({head, decay}))});
}

}  // namespace

TEST_F(InterfaceTest, Rt60RecordCarriesItsTablesPositionsAndCounts) {
  const fs::path c = Write("rt60.hvbin", fixtures::Container({Rt60StoredFile()}));
  ASSERT_EQ(Start(c, 1), 1);
  SectionBuffer b;
  auto expectRows = [&](size_t at, std::initializer_list<int> rows, const char* what) {
    size_t k = 0;
    for (int row : rows) {
      for (int band : {0, 17, 35})
        EXPECT_NEAR(b.F32(at + 144 * k + 4 * size_t(band)), float(row) + float(band) / 100, 1e-5)
            << what << " row " << row << " band " << band;
      ++k;
    }
  };

  // The general section: the measurement's counts.
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_GENERAL), 1);
  EXPECT_EQ(b.I32(NORV_GENERAL_RT60_DECAYS_PER_POSITION), 7);
  EXPECT_EQ(b.I32(NORV_GENERAL_RT60_ENSEMBLE), 400);
  EXPECT_EQ(b.I32(NORV_GENERAL_RT60_POSITIONS), 100);
  b.Release();

  // The measurement section: the ensemble's eleven measured rows and the 100 position bytes
  // behind every earlier field.
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_MEASUREMENT), 1);
  EXPECT_EQ(b.U32(3560), 36u);
  expectRows(3564, {1, 2, 3, 4, 7, 8, 9, 12, 13, 14, 15}, "ensemble");
  for (int p : {0, 6, 7, 99}) EXPECT_EQ(b.data()[5148 + p], p % 7 + 1) << p;
  EXPECT_EQ(b.data()[5248], 0);
  b.Release();

  // The decay: rows 1 to 11 from 488 and rows 12 to 15 in the 576 bytes behind them.
  ASSERT_EQ(api.GetNextNorvRecordEx(b.data(), NS_EVENT), 1);
  EXPECT_EQ(b.I64(12), 7000);
  expectRows(488, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "decay");
  expectRows(2072, {12, 13, 14, 15}, "decay");
  b.Release();

  // The bulk event item is laid out as the section from its byte 4.
  unsigned counts[6] = {};
  api.GetBulkCountsEx(counts);
  ASSERT_EQ(counts[0], 1u);
  std::vector<uint8_t> items(2644, 0);
  uint8_t request[NORV_BULK_REQUEST_SIZE] = {};
  const uint32_t kind = NORV_BULK_EVENTS;
  void* array = items.data();
  std::memcpy(request, &kind, 4);
  std::memcpy(request + 4, &array, sizeof array);
  ASSERT_NE(api.GetBulkDataEx(request), 0);
  float last;
  std::memcpy(&last, &items[2640], 4);  // row 15, band 35
  EXPECT_NEAR(last, 15.35f, 1e-5);
  void* history;
  std::memcpy(&history, &items[460], sizeof history);
  std::free(history);

  // The older layout has no room acoustics in its measurement section.
  SectionBuffer older(NORV_SECTION_SIZE);
  ASSERT_EQ(api.GetNextNorvRecord(older.data(), NS_MEASUREMENT), 1);
  for (size_t at : {3560u, 3564u, 5148u}) EXPECT_EQ(older.U32(at), 0u) << at;
}
