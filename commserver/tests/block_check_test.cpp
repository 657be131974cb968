// The block check must be the standard CRC-16/ARC: the simulator computes it from its own
// copy of the table, so only a known check value catches a wrong table on both sides.
#include <gtest/gtest.h>

#include <cstring>

#include "commserver/server/block_check.h"
#include "tools/sim/instrument_model.h"

TEST(BlockCheck, StandardCheckValues) {
  const char* digits = "123456789";
  const auto* p = reinterpret_cast<const uint8_t*>(digits);
  EXPECT_EQ(norv::BlockCrc16(p, 9), 0xBB3D);
  EXPECT_EQ(norv::BlockCrc16(p, 0), 0x0000);
  const uint8_t single[] = {0x01};
  EXPECT_EQ(norv::BlockCrc16(single, 1), 0xC0C1);
}

TEST(BlockCheck, SimulatorAgreesOnLongBlocks) {
  std::vector<uint8_t> block(5120);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
  EXPECT_EQ(norv::BlockCrc16(block.data(), block.size()), sim::Crc16(block));
}
