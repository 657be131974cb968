// Shared pieces of the configuration tests: an injected application context, a writer of
// hand-built archive bytes, and the round trip of a record through the archive.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <filesystem>
#include <string>
#include <vector>

#include "config/block_binding.h"
#include "config/config.h"
#include "config/config_context.h"
#include "platform/file.h"
#include "platform/ui/ui_test_support.h"

namespace configtest {

using Bytes = std::vector<uint8_t>;

// The connected instrument as a test sets it; messages are collected.
class TestContext : public ConfigContext {
 public:
  CString model = u"Vyx";
  int family = 1;
  int mode = 0;
  float firmware = 0.f;
  CNorvCommMngr* mngr = nullptr;
  bool connected = false;
  std::vector<CString> messages;

  CString InstrumentModel() const override { return model; }
  int InstrumentFamily() const override { return family; }
  int InstrumentMode() const override { return mode; }
  float FirmwareVersion() const override { return firmware; }
  CNorvCommMngr* CommMngr() const override { return mngr; }
  bool IsConnected() const override { return connected; }
  void ShowMessage(const CString& text) override { messages.push_back(text); }

  void Q47(float fw) { model = u"Q47", family = 3, firmware = fw; }
};

// Installs a fresh context for each test and a temporary folder for its files.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigContext(&ctx);
    dir = std::filesystem::temp_directory_path() /
          ("corvane_config_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    SetConfigContext(nullptr);
    std::filesystem::remove_all(dir);
  }
  TestContext ctx;
  std::filesystem::path dir;
};

// Little-endian bytes as the archive lays them out, written by hand.
struct Hand {
  Bytes b;
  Hand& i32(int32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    return *this;
  }
  Hand& i64(int64_t v) {
    for (int k = 0; k < 8; ++k) b.push_back(uint8_t(uint64_t(v) >> (8 * k)));
    return *this;
  }
  Hand& f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return i32(int32_t(u));
  }
  Hand& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // Marked UTF-16 string (texts below 255 characters).
  Hand& str(std::u16string_view s) {
    b.insert(b.end(), {0xFF, 0xFE, 0xFF, uint8_t(s.size())});
    for (char16_t c : s) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
    return *this;
  }
  // Unmarked 8-bit string of the earlier program.
  Hand& narrow(std::string_view s) {
    b.push_back(uint8_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // A fixed field of UTF-16 units, zero-padded.
  Hand& units(std::u16string_view s, size_t count) {
    for (size_t k = 0; k < count; ++k) {
      const char16_t c = k < s.size() ? s[k] : 0;
      b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
    }
    return *this;
  }
  Hand& bytes(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// A record's stored bytes (current form, schema of the setup files).
inline Bytes Stored(CConfig& rec) {
  platform::MemFile mem;
  {
    CArchive ar(mem, CArchive::store);
    ar.SetObjectSchema(kSetupFileVersion);
    rec.Serialize(ar);
    ar.Close();
  }
  return mem.bytes();
}

// Loads a record from bytes under the given schema (2000: current form, 0: earlier form);
// returns the bytes it left unread.
inline uint64_t LoadInto(CConfig& rec, const Bytes& bytes, UINT schema = kSetupFileVersion) {
  platform::MemFile mem(bytes);
  CArchive ar(mem, CArchive::load);
  ar.SetObjectSchema(schema);
  rec.Serialize(ar);
  return ar.Remaining();
}

inline Bytes ReadFile(const std::filesystem::path& p) { return platform::ReadWholeFile(p); }
inline void WriteFile(const std::filesystem::path& p, const Bytes& b) { platform::WriteFileAtomically(p, b.data(), b.size()); }

// Runs the body under a time zone and restores the previous one.
template <class F>
void InZone(const char* tz, F body) {
  platform::uitest::ScopedTimeZone zone(tz);
  body();
}

// Random bytes in every tail, every unmapped stretch and behind every text's terminator: what
// an instrument may send there and the records must keep.
inline void AddNoise(Bytes& b, const norv::blocks::BlockLayout& layout, unsigned seed) {
  namespace B = norv::blocks;
  std::mt19937 rng(seed);
  auto fill = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) b[k] = uint8_t(rng());
  };
  for (const B::BlockField& f : layout)
    for (uint32_t i = 0; i < f.count; ++i) {
      if (f.type == B::FieldType::Unused) fill(f.at(i), f.at(i) + f.stride());
      if (f.type == B::FieldType::Text) fill(f.at(i) + B::GetText(b, f, i).size() + 1, f.at(i) + f.size);
      fill(f.at(i) + f.size, f.at(i) + f.stride());
    }
}

// Every entry of a block's description but the unmapped ones has exactly one place in the
// record's table, of a type that fits the entry.
template <class R>
void ExpectEveryEntryBoundOnce(const norv::blocks::BlockLayout& layout, const config_blocks::Binding<R>* table,
                               size_t count, R& record) {
  for (const norv::blocks::BlockField& f : layout) {
    int bound = 0;
    for (size_t k = 0; k < count; ++k) {
      if (std::strcmp(table[k].field->name, f.name) != 0) continue;
      ++bound;
      EXPECT_TRUE(config_blocks::SlotFits(f, table[k].at(record, 0), table[k].conv)) << f.name;
    }
    EXPECT_EQ(bound, f.type == norv::blocks::FieldType::Unused ? 0 : 1) << f.name;
  }
}

}  // namespace configtest
