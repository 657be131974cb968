// Conditional-format rules as the workbook export queues, fills in and deletes them.
#include <gtest/gtest.h>

#include <type_traits>

#include "controls/cond_format.h"
#include "platform/obarray.h"

namespace {

TEST(CondFormat, QueuedFilledAndDeletedThroughTheQueue) {
  static_assert(std::has_virtual_destructor_v<CMyCondFormat> && std::is_base_of_v<CObject, CMyCondFormat>);
  const CMyCondFormat empty;
  for (const CString* s : {&empty.m_strFirstCell, &empty.m_strLastCell, &empty.m_strText1, &empty.m_strText2,
                           &empty.m_strNumberFormat, &empty.m_strText4})
    EXPECT_TRUE(s->empty());
  for (int n : {empty.m_nFirstColumn, empty.m_nLastColumn, empty.m_nFirstRow, empty.m_nLastRow, empty.m_nKind})
    EXPECT_EQ(n, 0);
  EXPECT_EQ(empty.m_fThreshold1, 0.0f);
  EXPECT_EQ(empty.m_fThreshold2, 0.0f);

  // A level rule for one column, a room-acoustics metric rule with its number format, and a
  // spectral Ln rule with its rows fixed by the builder.
  CTypedPtrArray<CObArray, CMyCondFormat*> queue;
  auto* level = new CMyCondFormat;
  level->m_nFirstColumn = level->m_nLastColumn = 4;
  level->m_fThreshold1 = 16.0f;
  queue.Add(level);
  auto* metric = new CMyCondFormat;
  metric->m_nFirstColumn = metric->m_nLastColumn = 2;
  metric->m_nKind = 14;
  metric->m_strNumberFormat = u"0.00";
  metric->m_fThreshold1 = 5.0f;
  metric->m_fThreshold2 = 10.0f;
  queue.Add(metric);
  auto* ln = new CMyCondFormat;
  ln->m_nFirstColumn = 2;
  ln->m_nLastColumn = 13;
  ln->m_nFirstRow = 7;
  ln->m_nLastRow = 9;
  ln->m_nKind = CMyCondFormat::kSpectralLnKind;
  queue.Add(ln);

  ASSERT_EQ(queue.GetSize(), 3);
  EXPECT_EQ(queue[0]->m_fThreshold1, 16.0f);
  EXPECT_EQ(queue[1]->m_strNumberFormat, u"0.00");
  EXPECT_EQ(queue[1]->m_fThreshold2, 10.0f);
  EXPECT_EQ(queue[2]->m_nLastRow, 9);
  EXPECT_EQ(queue[2]->m_nKind, 99);
  queue[2]->m_strFirstCell = u"B7";
  queue[2]->m_strLastCell = u"M9";
  EXPECT_EQ(queue[2]->m_strLastCell, u"M9");

  // The queue's owner deletes the rules through the base class.
  for (CObject* o : queue) delete o;
  queue.RemoveAll();
}

}  // namespace
