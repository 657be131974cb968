/*
 * Checks how a file-list entry is filled from one raw record, and how a mode letter is split off a
 * listed name.
 */
#include "records/instrument/file_info.h"

#include <gtest/gtest.h>

TEST(FileInfo, NewEntryAndListRecordFields) {
  CFileInfo info;
  EXPECT_TRUE(info.name.empty());
  EXPECT_FALSE(info.IsSelected() || info.IsDownloaded() || info.IsMatched() || info.IsRcFile());
  EXPECT_EQ(info.kind, 0);

  uint8_t rec[kFileListRecordSize] = {'S', 'L', 'M', '0', '0', '1', '.', 'R', 'C', '0'};
  // 5220 bytes are a little over 5 kB, so the expected "5 kB" also shows that the fraction is left
  // out of the text.
  const uint32_t size = 5 * 1024 + 100, when = 1709209800;
  // The size lies at offset 16, straight after the name bytes, and the time at 20, both in the
  // host's byte order.
  std::memcpy(rec + 16, &size, 4);
  std::memcpy(rec + 20, &when, 4);
  info.SetListRecord(rec);
  EXPECT_EQ(info.ListName(), "SLM001.RC0");
  EXPECT_EQ(platform::ToUtf8(info.FormatSize()), "5 kB");
  EXPECT_EQ(info.ListTime(), when);

  // A name that fills all 16 bytes is cut there, never read into the size.
  std::memset(rec, 'A', 16);
  info.SetListRecord(rec);
  EXPECT_EQ(info.ListName(), std::string(16, 'A'));
  info.SetRcFile(true);
  EXPECT_TRUE(info.IsRcFile());
}

TEST(FileInfo, ModeEndingGivesTheKindAndLeavesTheName) {
  struct Case {
    const char* listed;
    // -1 means that no ending was recognised, and the name must then stay whole.
    int kind;
    const char* left;
  } const cases[] = {
      {"Noise.s", 0, "Noise"}, {"Noise.r", 1, "Noise"}, {"Noise.f", 2, "Noise"},
      {"Noise.R", 1, "Noise"}, {"Noise.F", 2, "Noise"}, {"SLM001.RC0", -1, "SLM001.RC0"},
      {"Noise.x", -1, "Noise.x"}, {"Noise", -1, "Noise"}, {"s", -1, "s"},
      {".s", 0, ""},           {"", -1, ""},            {"a.bs", -1, "a.bs"},
  };
  for (const Case& c : cases) {
    // TakeModeEnding shortens its argument in place, so each case works on a fresh copy.
    std::string name = c.listed;
    EXPECT_EQ(CFileInfo::TakeModeEnding(name), c.kind) << c.listed;
    EXPECT_EQ(name, c.left) << c.listed;
  }
}
