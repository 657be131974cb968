// Exchanges with the simulated instrument through the real server: a connected facade on the
// chosen link, the records' context pointing at it, scripted answers, a wait window the test
// can cancel, and what the instrument received, by control and operation.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <thread>
#include <functional>
#include <string_view>
#include <vector>

#include "comm_test_support.h"
#include "config/config_context.h"
#include "config/instrument_exchange.h"
#include "config_test_support.h"

namespace configtest {

using commtest::Link;

inline uint32_t TagOf(std::string_view t) {
  return t.size() == 4 ? (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
                             (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]))
                       : 0;
}

inline uint32_t U32At(const Bytes& b, size_t off) {
  uint32_t v = 0;
  if (off + 4 <= b.size()) std::memcpy(&v, b.data() + off, 4);
  return v;
}
// A float entry of a block: the word's bits.
inline float F32At(const Bytes& b, size_t off) { return std::bit_cast<float>(U32At(b, off)); }

// Bits of one word of a block after an upload: those of `mask` hold `value`.
struct SentBits {
  uint32_t offset, mask, value;
};
// Each word holds its sent bits, and its other bits are as they were `before`.
inline void ExpectSentBits(const Bytes& before, const Bytes& after, const std::vector<SentBits>& sent) {
  for (const SentBits& s : sent) {
    EXPECT_EQ(U32At(after, s.offset) & s.mask, s.value) << "at " << s.offset;
    EXPECT_EQ(U32At(after, s.offset) & ~s.mask, U32At(before, s.offset) & ~s.mask) << "at " << s.offset;
  }
}

// The instrument block a record codes its fields into (setup or preferences).
template <class Record>
auto& BlockOf(Record& r) {
  if constexpr (requires { r.SettingsBlock.bytes; }) return r.SettingsBlock.bytes;
  else return r.PreferencesBlock;
}
// Saved in a file and loaded again, the record codes the same block, byte for byte: both blocks
// are cleared first, so only what the fields hold is compared.
template <class Record>
void ExpectBlockSurvivesTheFile(Record& back) {
  Record loaded;
  ASSERT_EQ(LoadInto(loaded, Stored(back)), 0u);
  std::fill(BlockOf(back).begin(), BlockOf(back).end(), 0);
  std::fill(BlockOf(loaded).begin(), BlockOf(loaded).end(), 0);
  back.FieldsToBlock();
  loaded.FieldsToBlock();
  EXPECT_EQ(BlockOf(loaded), BlockOf(back));
}

// The requests the instrument received, read as the protocol lays them out.
struct Received {
  std::vector<Bytes> requests;
  static bool IsWrite(const Bytes& r) { return r.size() >= 11 && r[0] == 0x1F; }
  // Control writes in order, as tags (the three phases of a weighting write count once).
  std::vector<uint32_t> WriteTags() const {
    std::vector<uint32_t> out;
    for (const auto& r : requests)
      if (IsWrite(r) && (out.empty() || out.back() != U32At(r, 7) || r[1] <= 1)) out.push_back(U32At(r, 7));
    return out;
  }
  bool Wrote(std::string_view tag) const {
    for (const auto& r : requests)
      if (IsWrite(r) && U32At(r, 7) == TagOf(tag)) return true;
    return false;
  }
  // Position of the first request equal to `bytes`, or -1.
  int Find(const Bytes& bytes) const {
    for (size_t i = 0; i < requests.size(); ++i)
      if (requests[i] == bytes) return static_cast<int>(i);
    return -1;
  }
  // Position of operation `code` (the 16-bit form) with this selector byte, or -1.
  int FindOperation(uint16_t code, int selector = -1) const {
    for (size_t i = 0; i < requests.size(); ++i) {
      const Bytes& r = requests[i];
      if (r.size() < 5 || r[0] != 0x01) continue;
      const bool wide = r.size() == 7 && r[2] == 0;
      const uint32_t c = wide ? U32At(r, 3) : uint32_t(r[3] | r[4] << 8);
      if (c == code && (selector < 0 || r[2] == selector)) return static_cast<int>(i);
    }
    return -1;
  }
  // A control read of `tag` (any group), or of the block "CO01"/"CO02".
  bool Read(std::string_view tag) const {
    for (const auto& r : requests)
      if (r.size() >= 7 && r[0] == 0x9F && U32At(r, 3) == TagOf(tag)) return true;
    return false;
  }
};

// A wait window that a test cancels at its n-th poll.
struct TestWait : platform::WaitWindow {
  int cancelAtPoll = -1;
  int polls = 0;
  std::vector<CString> texts;
  bool QueryCancel() override { return cancelAtPoll < 0 || ++polls < cancelAtPoll; }
};

class ExchangeTest : public ConfigTest {
 protected:
  // `prepare` sets the simulated instrument up before the connection is made.
  void Start(Link link, const char16_t* model, float firmware,
             const std::function<void(sim::InstrumentModel&)>& prepare = {}) {
    in = std::make_unique<commtest::Instrument>(link);
    if (prepare) prepare(in->model);
    // Stopped, with the data of the last run reset: no questions unless a test asks for them.
    in->model.SetStatusWords(0x80000, 0x80 | 0x10000000, 0);
    ASSERT_EQ(in->Connect(), 1);
    in->facade->m_fFirmwareVersion = firmware;
    ctx.model = model;
    ctx.family = CString(model).compare(0, 3, u"Q47") == 0 ? 3 : 1;
    ctx.firmware = firmware;
    ctx.mngr = in->facade.get();
    ctx.connected = true;
    g_strInstrumentModel = model;
    SetWaitWindowFactory([this](QWidget*, const CString& text) {
      wait.texts.push_back(text);
      struct Forward : platform::WaitWindow {
        TestWait* w;
        bool QueryCancel() override { return w->QueryCancel(); }
      };
      auto f = std::make_unique<Forward>();
      f->w = &wait;
      return std::unique_ptr<platform::WaitWindow>(std::move(f));
    });
    in->model.ClearRequests();
  }
  void TearDown() override {
    SetWaitWindowFactory({});
    in.reset();
    g_strInstrumentModel.clear();
    ConfigTest::TearDown();
  }
  // Reads reach the instrument itself, not the server's copy of its blocks.
  void MirrorOff() {
    ASSERT_TRUE(in->facade->DirectCall([](norv::Inorvcomm* comm) {
      VARIANT off;
      VariantInit(&off);
      off.vt = VT_I4;
      return comm->SetControl(norv::kCtlMirrorMode, off, 0);
    }));
  }
  Received Got() const { return Received{in->model.requests()}; }
  // The requests once `bytes` has arrived (a request the host only writes may still be on
  // its way when the call returns), at most 2 s later.
  Received GotWith(const Bytes& bytes) const {
    for (int k = 0; k < 200; ++k) {
      Received r = Got();
      if (r.Find(bytes) >= 0) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Got();
  }
  platform::ScriptedDialogServices& Dialogs() { return in->dialogs; }
  QStringList Messages() const { return in->dialogs.MessageTexts(); }

  std::unique_ptr<commtest::Instrument> in;
  TestWait wait;
};

}  // namespace configtest
