// The typed operations against what the simulator received (and what it answers), as one
// table; then the operations whose steps depend on the instrument's run state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "comm/comm_texts.h"
#include "comm_test_support.h"
#include "platform/ui/ui_test_support.h"
#include "records/support/folders_cal.h"
#include "records/instrument/runeset.h"

namespace {

using namespace commtest;
using namespace comm;
using Bytes = std::vector<uint8_t>;

uint32_t U32(const Bytes& b, size_t off) {
  uint32_t v = 0;
  if (off + 4 <= b.size()) std::memcpy(&v, b.data() + off, 4);
  return v;
}
Bytes Le(std::initializer_list<uint32_t> words) {
  Bytes b;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return b;
}
Bytes F32(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return Le({w});
}

// What the instrument received since a mark: control writes by tag and operations by code.
struct Received {
  std::vector<Bytes> requests;
  // The payload of the last write of `tag` (group byte first), empty when none.
  Bytes Write(const char (&tag)[5]) const {
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
      if (it->size() >= 11 && (*it)[0] == 0x1F && U32(*it, 7) == sim::Tag(tag)) {
        Bytes b{(*it)[1]};
        b.insert(b.end(), it->begin() + 11, it->end());
        return b;
      }
    return {};
  }
  // Operations other than the wake-up query, as code followed by what came after the code.
  std::vector<Bytes> Ops() const {
    std::vector<Bytes> out;
    for (const auto& r : requests) {
      if (r.size() < 5 || r[0] != 0x01) continue;
      if (r.size() == 7 && r[2] == 0 && U32(r, 3) == 262) continue;
      const bool wide = r.size() == 7 && r[2] == 0;
      const uint32_t code = wide ? U32(r, 3) : uint32_t(r[3] | r[4] << 8);
      Bytes b = Le({code});
      b.push_back(r[2]);
      b.insert(b.end(), r.begin() + (wide ? 7 : 5), r.end());
      out.push_back(b);
    }
    return out;
  }
  size_t Count() const { return requests.size(); }
};

struct Ops : ::testing::Test {
  Instrument in{Link::kSerial};
  void SetUp() override {
    // Stopped with its data already reset: setters that stop and reset first have nothing to do.
    in.model.SetStatusWords(0x80000, 0x80 | 0x10000000, 0);
    ASSERT_EQ(in.Connect(), 1);
    // The server answers most reads from its copy of the setting blocks; here the controls are
    // read from the instrument itself, where the tests put their values.
    ASSERT_TRUE(in.facade->DirectCall([](norv::Inorvcomm* c) {
      VARIANT off;
      VariantInit(&off);
      off.vt = VT_I4;
      return c->SetControl(norv::kCtlMirrorMode, off, 0);
    }));
  }
  template <typename F>
  Received Run(F call, BOOL* result) {
    in.model.ClearRequests();
    *result = call(*in.facade);
    return Received{in.model.requests()};
  }
};

TEST_F(Ops, SettersSendTheirTagsIndicesAndTypes) {
  const CString longName = u"ABCDEFGHIJKLMNOPQRSTU";
  const float ln[6] = {1, 5, 10, 50, 90, 99};
  struct Row {
    const char* label;
    std::function<BOOL(CNorvCommMngr&)> call;
    BOOL result;
    std::function<void(const Received&)> check;
  } rows[] = {
      {"rms weighting C", [](auto& m) { return m.SetRmsWeighting(2, FALSE); }, TRUE,
       [](const Received& r) { EXPECT_EQ(r.Write("FW01"), (Bytes{3, 1, 0, 0, 0})); }},  // the third phase
      {"rms weighting 7", [](auto& m) { return m.SetRmsWeighting(7, FALSE); }, FALSE,
       [](const Received& r) { EXPECT_TRUE(r.Write("FW01").empty()); }},
      {"peak weighting 3", [](auto& m) { return m.SetPeakWeighting(3); }, FALSE,
       [](const Received& r) { EXPECT_EQ(r.Count(), 0u); }},
      {"peak weighting 5", [](auto& m) { return m.SetPeakWeighting(5); }, TRUE,
       [](const Received& r) { EXPECT_EQ(U32(r.Write("PW10"), 1), 2u); }},
      {"detector 3", [](auto& m) { return m.SetDetector(3, TRUE); }, TRUE,
       [](const Received& r) { EXPECT_EQ(r.Write("DW01"), (Bytes{3, 0, 0, 0, 0})); }},  // the third phase
      {"exchange rate 5 dB, dose 2", [](auto& m) { return m.SetDoseExchangeRate(1, 5); }, TRUE,
       [](const Received& r) { EXPECT_EQ(U32(r.Write("DS03"), 1), 2u); }},
      {"threshold 250 dB", [](auto& m) { return m.SetDoseThreshold(0, 250.f); }, FALSE,
       [](const Received& r) { EXPECT_TRUE(r.Write("DS02").empty()); }},
      {"criterion duration 0.1 h", [](auto& m) { return m.SetDoseCriterionDuration(1, 0.1f); }, TRUE,
       [](const Received& r) {
         Bytes w = r.Write("DS05");
         EXPECT_EQ(Bytes(w.begin() + 1, w.end()), F32(0.1f));
       }},
      {"display option 8", [](auto& m) { return m.SetDisplayOption(8, 1); }, FALSE,
       [](const Received& r) { EXPECT_EQ(r.Count(), 0u); }},
      {"display option 3", [](auto& m) { return m.SetDisplayOption(2, 1); }, TRUE,
       [](const Received& r) { EXPECT_EQ(U32(r.Write("DSP3"), 1), 1u); }},
      {"Ln percentages", [&](auto& m) { return m.SetLnPercentages(ln); }, TRUE,
       [&](const Received& r) {
         Bytes w = r.Write("LN02");
         ASSERT_EQ(w.size(), 25u);
         EXPECT_EQ(std::memcmp(w.data() + 1, ln, 24), 0);
       }},
      {"default name in the instrument's characters", [](auto& m) { return m.SetDefaultName(u"Müller"); }, TRUE,
       [](const Received& r) {
         Bytes w = r.Write("FN01");
         ASSERT_GE(w.size(), 8u);
         EXPECT_EQ(w[1], 6);  // the text's length
         EXPECT_EQ(w[3], CharToInstrument(u'ü'));
       }},
      {"latch preferences", [](auto& m) { return m.LatchSettings(1); }, TRUE,
       [](const Received& r) {
         ASSERT_EQ(r.Ops().size(), 1u);
         EXPECT_EQ(r.Ops()[0], (Bytes{0x14, 0x91, 0, 0, 1}));  // 37140 with the tag as selector
       }},
      {"delete file", [](auto& m) { return m.DeleteInstrumentFile(u"SLM0001.B00"); }, TRUE,
       [](const Received& r) {
         ASSERT_EQ(r.Ops().size(), 1u);
         Bytes expect{0x12, 0x91, 0, 0, 0};  // 37138
         for (char c : std::string("SLM0001.B00")) expect.push_back(static_cast<uint8_t>(c));
         expect.push_back(0);
         EXPECT_EQ(r.Ops()[0], expect);
       }},
      {"delete file, long name cut to 15", [&](auto& m) { return m.DeleteInstrumentFile(longName); }, TRUE,
       [](const Received& r) {
         const auto ops = r.Ops();
         ASSERT_EQ(ops.size(), 1u);
         EXPECT_EQ(std::string(ops[0].begin() + 5, ops[0].end() - 1), "ABCDEFGHIJKLMNO");
       }},
      {"rename file", [](auto& m) { return m.RenameInstrumentFile(u"OLD.B00", u"NEW.B00"); }, TRUE,
       [](const Received& r) {
         const auto ops = r.Ops();
         ASSERT_EQ(ops.size(), 1u);
         const Bytes& o = ops[0];
         EXPECT_EQ(U32(o, 0), 37139u);
         EXPECT_EQ(std::string(o.begin() + 5, o.end()), std::string("NEW.B00\0OLD.B00\0", 16));
       }},
      {"clock with milliseconds (firmware 2.2)", [](auto& m) { return m.SetInstrumentTimeMs(2, 3, 2024, 4, 5, 6, 789, 0); },
       TRUE,
       [](const Received& r) {
         Bytes w = r.Write("DT02");
         ASSERT_EQ(w.size(), 9u);
         // The fields counted as if they were UTC: 2024-03-02 04:05:06.
         EXPECT_EQ(U32(w, 1), 1709352306u);
         EXPECT_EQ(U32(w, 5), 789u);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    BOOL result = -1;
    Received r = Run(row.call, &result);
    EXPECT_EQ(result, row.result);
    row.check(r);
  }
}

TEST_F(Ops, GettersConvertWhatTheInstrumentHolds) {
  auto control = [&](const char (&tag)[5], int group, Bytes value) { in.model.SetControl(sim::Tag(tag), group, value); };
  control("PW10", 2, Le({7}));
  control("DS02", 8, F32(151.f));  // the setters accept up to 200 dB
  control("DS02", 9, F32(250.f));
  control("DS05", 8, F32(0.5f));
  control("DS03", 9, Le({1}));
  control("DN02", 0, Le({19 * 3600 + 30 * 60}));
  control("RM10", 0, Le({0x80000000u}));

  WORD peak = 0;
  EXPECT_TRUE(in.facade->GetPeakWeighting(&peak));
  EXPECT_EQ(peak, 2);  // an unknown value reads as 2
  float f = -1;
  EXPECT_TRUE(in.facade->GetDoseThreshold(0, &f));
  EXPECT_EQ(f, 151.f);
  EXPECT_FALSE(in.facade->GetDoseThreshold(1, &f));
  EXPECT_EQ(f, 0.f);
  EXPECT_FALSE(in.facade->GetDoseThreshold(2, &f));
  EXPECT_TRUE(in.facade->GetDoseCriterionDuration(0, &f));
  EXPECT_EQ(f, 0.5f);
  BYTE rate = 0;
  EXPECT_TRUE(in.facade->GetDoseExchangeRate(1, &rate));
  EXPECT_EQ(rate, 4);
  DWORD hhmm = 0;
  EXPECT_TRUE(in.facade->GetEveningTime(&hhmm));
  EXPECT_EQ(hhmm, 1930u);

  // A clock value the instrument cannot hold reads as 1109574000 seconds.
  int64_t start = 0;
  EXPECT_TRUE(in.facade->GetStartDate(&start));
  EXPECT_EQ(start + GetUtcOffsetSeconds(start), 1109574000);
  in.model.SetClock(0x90000000u, 5);
  InstrumentTime t;
  EXPECT_TRUE(in.facade->GetInstrumentTimeEx(&t));
  EXPECT_EQ(t.year, 2005);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 28);

  DWORD free = 0, total = 0, count = 0;
  EXPECT_TRUE(in.facade->GetMemoryStatus(&free, &total));
  EXPECT_TRUE(in.facade->GetFileCount(&count, 0));
  EXPECT_EQ(free, 51200u);
  EXPECT_EQ(total, 65536u);
  EXPECT_EQ(count, 3u);
}

TEST_F(Ops, FirmwareGates) {
  struct Row {
    float firmware;
    size_t languages;
    bool hiResClock;
  } rows[] = {{1.4f, 8, false}, {1.5f, 9, false}, {1.6f, 10, true}, {2.2f, 11, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.firmware);
    in.facade->m_fFirmwareVersion = r.firmware;
    std::vector<CString> names;
    EXPECT_TRUE(in.facade->GetLanguageNames(&names));
    EXPECT_EQ(names.size(), r.languages);
    BOOL result;
    Received got = Run([](auto& m) { return m.SetInstrumentTime(1, 1, 2024, 0, 0, 0); }, &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(!got.Write("DT02").empty(), r.hiResClock);
    EXPECT_EQ(!got.Write("DT01").empty(), !r.hiResClock);
  }
}

// The instrument's clock takes the fields the user set, whatever the computer's zone does at
// that time: 02:30 on the night Berlin's clocks go forward (an hour Berlin skips), the hour
// that comes twice when they go back, and a plain summer time.
TEST_F(Ops, ClockFieldsReachTheInstrumentAsSetInAnyZone) {
  struct Row {
    int day, month, year, hour, minute;
    uint32_t clock;  // the fields counted as if they were UTC
  } rows[] = {{29, 3, 2026, 2, 30, 1774751400u}, {25, 10, 2026, 2, 30, 1792895400u}, {1, 7, 2026, 12, 0, 1782907200u}};
  in.facade->m_fFirmwareVersion = 1.4f;  // the one-word clock
  for (const char* zone : {"Europe/Berlin", "America/New_York", "UTC"}) {
    platform::uitest::ScopedTimeZone tz(zone);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(zone) + " " + std::to_string(row.day) + "." + std::to_string(row.month));
      BOOL result;
      Received got = Run([&](auto& m) { return m.SetInstrumentTime(row.day, row.month, row.year, row.hour, row.minute, 0); },
                         &result);
      EXPECT_TRUE(result);
      const Bytes w = got.Write("DT01");
      ASSERT_GE(w.size(), 5u);
      EXPECT_EQ(U32(w, 1), row.clock);
    }
  }
}

// Formatting: the instrument is asked to format, enters its boot loader, and is then told to
// go on; a running instrument is refused with a message.
TEST_F(Ops, FormatDataFileSystem) {
  BOOL result;
  Received r = Run([](auto& m) { return m.FormatDataFileSystem(); }, &result);
  EXPECT_TRUE(result);
  auto ops = r.Ops();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(U32(ops[0], 0), 33699u);
  EXPECT_EQ(U32(ops[1], 0), 37136u);

  in.model.SetStatusWords(0x80000, 0x80 | 0x1, 0);
  r = Run([](auto& m) { return m.FormatDataFileSystem(); }, &result);
  EXPECT_FALSE(result);
  EXPECT_TRUE(r.Ops().empty());
  EXPECT_EQ(in.dialogs.MessageTexts(), QStringList{"Must stop Q47 before formatting Q47 data file system."});
}

// A reset that does not happen reports failure, so that setters that reset first change
// nothing and no file is deleted after the user chose to keep the data.
TEST_F(Ops, ResetDataReportsWhatHappened) {
  struct Row {
    const char* label;
    uint32_t word2;
    int answer;
    BOOL result;
    bool reset;
  } rows[] = {
      {"running", 0x80 | 0x1, platform::IDOK, FALSE, false},
      {"unsaved data, Cancel", 0x80, platform::IDCANCEL, FALSE, false},
      {"unsaved data, OK", 0x80, platform::IDOK, TRUE, true},
  };
  in.model.SetControl(sim::Tag("RP01"), 0, Le({1}));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    in.model.SetStatusWords(0x80000, row.word2, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));  // the run state is read once a second
    in.dialogs.Clear();
    if (!(row.word2 & 1)) in.dialogs.AnswerId(IDS_COMM_UNSAVED_DATA, row.answer);
    in.facade->m_bDataReset = TRUE;
    BOOL result;
    // The instrument never reports its reset here, so a reset waits its 5 s out.
    Received r = Run([](auto& m) { return m.ResetData(TRUE, TRUE, 0); }, &result);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(in.facade->m_bDataReset, row.reset ? TRUE : FALSE);
    size_t resets = 0, deletes = 0;
    for (const auto& o : r.Ops()) resets += U32(o, 0) == 1, deletes += U32(o, 0) == 37138;
    EXPECT_EQ(resets, row.reset ? 1u : 0u);
    EXPECT_EQ(deletes, row.reset ? 3u : 0u);
    ASSERT_EQ(in.dialogs.Asked().size(), 1u);  // the running message or the unsaved-data question
    EXPECT_EQ(in.dialogs.Asked()[0].stringId, row.word2 & 1 ? IDS_COMM_RUNNING_RESET : IDS_COMM_UNSAVED_DATA);
  }
}

}  // namespace
