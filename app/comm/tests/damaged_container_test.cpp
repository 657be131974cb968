// Containers whose stored files, or whose own table, were cut short or damaged, opened as the
// program opens them (the translation manager over the real libNorvTranslator.so): the records
// before and beside the damage arrive whole, with the levels the instrument wrote; the damaged
// one is named once (no wall of names); nothing stands in for what the file did not hold.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "comm/translate/tests/translate_test_support.h"
#include "comm/translate_mngr.h"
#include "fixtures.h"
#include "platform/ui/ui_test_support.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"

namespace {

using fixtures::Bytes;
using translate_test::P;

// Where the blocks of an instrument data file begin (the information header's length word,
// then each block's length word), and its end.
std::vector<size_t> BlockStarts(const Bytes& file) {
  std::vector<size_t> starts;
  for (const fixtures::BlockAt& b : fixtures::BlocksOf(file)) starts.push_back(b.at);
  starts.push_back(file.size());
  return starts;
}

// The Leq the fixture's second t holds, in dB, from its energy.
double SecondLevel(uint32_t t) { return 10.0 * std::log10(double(fixtures::SoundLevelSampleEnergy(t))); }

class DamagedContainer : public ::testing::Test {
 protected:
  void SetUp() override { platform::uitest::TestApp(); }
  platform::uitest::TempXdg xdg;
  fixtures::TempDir dir;
};

TEST_F(DamagedContainer, GivesTheWholeRecordsAndNamesTheDamagedOnceWithNothingInvented) {
  fixtures::Measurement ma, mb, mc;
  mb.identifier = "SLM0002";
  mc.identifier = "SLM0003";
  const Bytes a = fixtures::SoundLevelDataFile(ma), b = fixtures::SoundLevelDataFile(mb),
              c = fixtures::SoundLevelDataFile(mc);
  const std::vector<size_t> starts = BlockStarts(b);  // preferences, settings, results, time history, end
  ASSERT_EQ(starts.size(), 5u);
  const size_t history = starts[3];
  auto cut = [](const Bytes& f, size_t n) { return Bytes(f.begin(), f.begin() + long(n)); };

  struct Case {
    std::string name;
    Bytes container;
    std::vector<std::u16string> records;  // identifiers of the records the user gets
    std::vector<std::u16string> named;    // the names the warning lists (at most one)
  };
  std::vector<Case> cases;
  const std::vector<std::u16string> aAndC{u"SLM0001", u"SLM0003"}, aAndB{u"SLM0001", u"SLM0002"};
  // The middle data file cut as a full card or a lost link leaves it.
  cases.push_back({"data file cut inside its header", fixtures::Container({a, cut(b, 50), c}), aAndC, {u"N/A"}});
  for (size_t k = 0; k + 1 < starts.size(); ++k)
    cases.push_back({"data file cut one byte into block " + std::to_string(k),
                     fixtures::Container({a, cut(b, starts[k] + 1), c}), aAndC, {u"SLM0002"}});
  cases.push_back({"data file cut in the middle of its time history",
                   fixtures::Container({a, cut(b, history + 20 + 30 * 20 + 7), c}), aAndC, {u"SLM0002"}});
  cases.push_back({"data file missing its last byte", fixtures::Container({a, cut(b, b.size() - 1), c}), aAndC,
                   {u"SLM0002"}});
  // The time history block's length word damaged.
  {
    Bytes damaged = b;
    fixtures::PokeU32(damaged, history + 4, 0x7FFFFFFF);
    cases.push_back({"time history length damaged", fixtures::Container({a, damaged, c}), aAndC, {u"SLM0002"}});
  }
  // The container itself cut inside its last stored file.
  const Bytes whole = fixtures::Container({a, b, c});
  cases.push_back({"container cut inside its last file", cut(whole, whole.size() - c.size() / 2), aAndB, {u"N/A"}});
  cases.push_back({"container missing its last byte", cut(whole, whole.size() - 1), aAndB, {u"N/A"}});
  // A count whose table cannot be in the file: no stored file can be found from it, and the
  // user is told once that the file could not be opened (no name per table word).
  {
    Bytes hostile = whole;
    fixtures::PokeU32(hostile, 12, 0x7FFFFFFF);
    cases.push_back({"count damaged", hostile, {}, {}});
    cases.push_back({"container cut inside its table", cut(whole, 12 + 4 + 4), {}, {}});
  }

  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    const auto path = dir / "damaged.hvbin";
    fixtures::WriteFile(path, cs.container);
    CTranslateMngr mngr;
    CRecordList list;
    std::vector<CString> failed;
    const int added = mngr.TranslateFile(P(path), &list, FALSE, 0, &failed);
    EXPECT_EQ(failed, std::vector<CString>(cs.named.begin(), cs.named.end()));
    ASSERT_EQ(added, int(cs.records.size()));
    ASSERT_EQ(list.GetCount(), added);
    for (int i = 0; i < added; ++i) {
      const CNorvRecord& r = *list.GetRecordAt(i);
      EXPECT_EQ(r.headerTexts[CNorvRecord::kTextIdentifier], cs.records[size_t(i)]);
      // Every second the file holds, with its own level and time, and none after them.
      const auto& samples = r.timeHistory.samples;
      ASSERT_EQ(samples.GetSize(), int(ma.seconds));
      for (uint32_t t = 0; t < ma.seconds; ++t) {
        EXPECT_EQ(samples.GetAt(int(t))->time, int64_t(ma.startTime + t)) << t;
        EXPECT_NEAR(samples.GetAt(int(t))->GetValue(0), SecondLevel(t), 0.01) << t;
      }
      // 1e7 x mean(1..10) over whole ten-second cycles: 77.4 dB.
      EXPECT_NEAR(r.Leq(), 10.0 * std::log10(5.5e7), 0.01);
    }
  }
}

}  // namespace
