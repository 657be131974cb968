/*
 * Checks the stored rows of an event's time history against hand-written bytes. The current form
 * is a version word, the row and column counts, then each row's key followed by its values; the
 * form under older schemas lacks the version word. Damaged counts must end in an archive
 * exception.
 */
#include "records/histories/event_time_history.h"

#include <gtest/gtest.h>

#include "hand_bytes.h"

namespace {

using handbytes::Bytes;
using handbytes::Load;
using handbytes::Store;

TEST(EventTimeHistory, RowsWithoutColumnsStoreOnlyTheirKeys) {
  CEventTimeHistManager m;
  m.SetSize(3, 0);
  for (int i = 0; i < 3; ++i) m.m_pRows[i].key = 70.0f + i;
  Bytes expected;
  expected.I32(1).I32(3).I32(0).F32(70.0f).F32(71.0f).F32(72.0f);
  EXPECT_EQ(Store([&](CArchive& ar) { m.Serialize(ar); }), expected.b);
}

TEST(EventTimeHistory, RoundTripAndTheVersionlessOlderForm) {
  Bytes body;
  // Two rows of two columns: key 80 with 1 and 2, then key 81 with 3 and 4. The same bytes serve
  // both forms, as only the version word in front differs.
  body.I32(2).I32(2).F32(80.f).F32(1.f).F32(2.f).F32(81.f).F32(3.f).F32(4.f);
  Bytes current;
  current.I32(1);
  current.b.insert(current.b.end(), body.b.begin(), body.b.end());

  CEventTimeHistManager m;
  EXPECT_EQ(Load(current.b, 2000, [&](CArchive& ar) { m.Serialize(ar); }), 0u);
  ASSERT_EQ(m.m_nRows, 2);
  ASSERT_EQ(m.m_nColumns, 2);
  EXPECT_EQ(m.m_pRows[1].key, 81.f);
  EXPECT_EQ(m.m_pRows[1].values, (std::vector<float>{3.f, 4.f}));
  EXPECT_EQ(Store([&](CArchive& ar) { m.Serialize(ar); }), current.b);

  CEventTimeHistManager old;
  EXPECT_EQ(Load(body.b, 1999, [&](CArchive& ar) { old.Serialize(ar); }), 0u);
  EXPECT_EQ(old.m_pRows[0].values, (std::vector<float>{1.f, 2.f}));

  CETHMngr legacy;
  EXPECT_EQ(Load(body.b, 1, [&](CArchive& ar) { legacy.Serialize(ar); }), 0u);
  // The older class can only load, so its rows reach the current class through this conversion.
  CEventTimeHistManager converted(legacy);
  EXPECT_EQ(converted.m_nRows, 2);
  EXPECT_EQ(converted.m_nColumns, 2);
  EXPECT_EQ(converted.m_pRows[0].key, 80.f);
  EXPECT_EQ(converted.m_pRows[1].values, (std::vector<float>{3.f, 4.f}));
}

TEST(EventTimeHistory, ZeroRowsReadNothingMore) {
  Bytes b;
  b.I32(1).I32(0).I32(36).I32(12345);
  CEventTimeHistManager m;
  m.SetSize(4, 12);
  // The column count 36 is still read, but the last word is not, which leaves 4 bytes. The rows
  // set beforehand must be gone.
  EXPECT_EQ(Load(b.b, 2000, [&](CArchive& ar) { m.Serialize(ar); }), 4u);
  EXPECT_EQ(m.m_nRows, 0);
  EXPECT_TRUE(m.m_pRows.empty());
}

TEST(EventTimeHistory, ImpossibleCountsAndShortInputAreArchiveErrors) {
  // The two huge counts have just 4 bytes behind them, so the loader must fail with the archive's
  // exception and not with one from a failed allocation.
  const Bytes cases[] = {
      Bytes().I32(1).I32(-1).I32(0),                          // negative rows
      Bytes().I32(1).I32(1).I32(-5),                          // negative columns
      Bytes().I32(1).I32(0x7FFFFFFF).I32(36).F32(1.f),        // rows the bytes cannot hold
      Bytes().I32(1).I32(1).I32(0x40000000).F32(1.f),         // columns the bytes cannot hold
      Bytes().I32(1).I32(1).I32(2).F32(1.f).F32(2.f),         // one value short
  };
  for (const auto& c : cases) {
    CEventTimeHistManager m;
    EXPECT_THROW(Load(c.b, 2000, [&](CArchive& ar) { m.Serialize(ar); }), CArchiveException);
  }
}

TEST(EventTimeHistory, TheOlderLayoutIsNeverWritten) {
  CETHMngr legacy;
  EXPECT_THROW(Store([&](CArchive& ar) { legacy.Serialize(ar); }), CArchiveException);
}

}  // namespace
