#include <gtest/gtest.h>

#include <vector>

#include "records/instrument/preferences_block.h"
#include "records/instrument/settings_block.h"

namespace B = norv::blocks;
namespace S = norv::settings_block;

TEST(BlockFieldTest, IndexedEntriesAreAnEntryApartAndStayInside) {
  std::vector<uint8_t> block(S::kSize, 0);
  for (uint32_t i = 0; i < 2; ++i) B::PutFloat(block, S::DoseCriterionLevel, 80.0f + float(i), i);
  EXPECT_FLOAT_EQ(B::GetFloat(block, S::DoseCriterionLevel, 1), 81.0f);
  EXPECT_FLOAT_EQ(B::GetFloat(block.data() + 0, block.size(), S::DoseCriterionLevel, 0), 80.0f);
  // Element 1 sits 12 bytes behind element 0; a third element does not exist, and writing it
  // leaves the next entry alone.
  EXPECT_EQ(S::DoseCriterionLevel.at(1), 4652u);
  B::PutInt(block, S::DoseCriterionLevel, 7, 2);
  EXPECT_EQ(B::GetInt(block, S::DoseCriterionDuration, 0), 0);
  EXPECT_EQ(B::GetInt(block, S::DoseCriterionLevel, 2), 0);
  // A block shorter than the entry reads as 0 and is not written.
  std::vector<uint8_t> cut(S::THFlags3.offset + 2, 0xFF);
  EXPECT_EQ(B::GetUInt(cut, S::THFlags3), 0u);
  B::PutUInt(cut, S::THFlags3, 1);
  EXPECT_EQ(cut.back(), 0xFF);
}

TEST(BlockFieldTest, TextsEndAtTheirZeroAndKeepTheBytesBehindIt) {
  std::vector<uint8_t> block(norv::preferences_block::kSize, 'x');
  const auto& name = norv::preferences_block::OctaveRefName;
  B::PutText(block, name, "Ref A", 3);
  EXPECT_EQ(B::GetText(block, name, 3), "Ref A");
  EXPECT_EQ(block[name.at(3) + 6], 'x');
  // At most 255 characters and the zero; a text without a zero reads as all 256 bytes.
  B::PutText(block, name, std::string(300, 'y'), 0);
  EXPECT_EQ(B::GetText(block, name, 0), std::string(255, 'y'));
  EXPECT_EQ(B::GetText(block, name, 1).size(), 256u);
  EXPECT_EQ(name.at(3) + name.stride(), norv::preferences_block::ThirdOctaveRefName.offset);
}
