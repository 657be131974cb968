// WAV files: the 44-byte header and the samples byte for byte for one and two channels, the
// empty file of zero samples, and failures that return false and leave no file behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "platform/file.h"
#include "platform/ui/ui_test_support.h"
#include "shell/measlog/wave_file.h"

#include "test_file_size_limit.h"

namespace fs = std::filesystem;

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
std::string Tag(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + long(at), b.begin() + long(at) + 4); }

// Names in the folder (to see that no temporary file stays).
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

TEST(WaveFile, HeaderAndSamplesForOneAndTwoChannels) {
  platform::uitest::TempXdg xdg;
  const struct { int channels, rate; int64_t frames; } cases[] = {{1, 8000, 5}, {2, 44100, 3}, {1, 22050, 0}};
  for (const auto& k : cases) {
    std::vector<int16_t> samples(size_t(k.frames * k.channels));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i % 2 ? -300 * int(i) : 1000 + int(i));
    const fs::path path = xdg.Path("w.wav").toStdString();
    ASSERT_TRUE(shell::WriteWaveFile(path, k.rate, k.channels, k.frames, samples.data()));
    const std::vector<uint8_t> b = platform::ReadWholeFile(path);
    const uint32_t data = uint32_t(k.frames * k.channels * 2);
    ASSERT_EQ(b.size(), 44 + data);
    EXPECT_EQ(Tag(b, 0), "RIFF");
    EXPECT_EQ(U32(b, 4), data + 36);
    EXPECT_EQ(Tag(b, 8), "WAVE");
    EXPECT_EQ(Tag(b, 12), "fmt ");
    EXPECT_EQ(U32(b, 16), 16u);
    EXPECT_EQ(U16(b, 20), 1);
    EXPECT_EQ(U16(b, 22), k.channels);
    EXPECT_EQ(U32(b, 24), uint32_t(k.rate));
    EXPECT_EQ(U32(b, 28), uint32_t(k.rate * k.channels * 2));
    EXPECT_EQ(U16(b, 32), k.channels * 2);
    EXPECT_EQ(U16(b, 34), 16);
    EXPECT_EQ(Tag(b, 36), "data");
    EXPECT_EQ(U32(b, 40), data);
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(int16_t(U16(b, 44 + 2 * i)), samples[i]) << i;
    for (const std::string& name : Entries(path.parent_path())) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST(WaveFile, FailuresReturnFalseAndLeaveNothing) {
  platform::uitest::TempXdg xdg;
  const fs::path dir = xdg.Path("out").toStdString();
  fs::create_directories(dir);
  std::vector<int16_t> samples(4000, 7);

  // A folder that cannot be written.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {
    EXPECT_FALSE(shell::WriteWaveFile(dir / "a.wav", 8000, 1, 4000, samples.data()));
    EXPECT_TRUE(Entries(dir).empty());
  }
  fs::permissions(dir, fs::perms::owner_all);

  // A full place: the file size limit stops the write half-way; the old file stays as it was.
  platform::WriteFileAtomically(dir / "b.wav", "old", 3);
  bool written = true;
  {
    TestFileSizeLimit full(1000);
    ASSERT_TRUE(full.ok());
    written = shell::WriteWaveFile(dir / "b.wav", 8000, 1, 4000, samples.data());
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"b.wav"});
  EXPECT_EQ(platform::ReadWholeFile(dir / "b.wav").size(), 3u);

  // Sizes the 32-bit fields cannot state, and missing samples.
  EXPECT_FALSE(shell::WriteWaveFile(dir / "c.wav", 8000, 2, int64_t(1) << 31, samples.data()));
  EXPECT_FALSE(shell::WriteWaveFile(dir / "c.wav", 8000, 1, 10, nullptr));
  EXPECT_FALSE(shell::WriteWaveFile(dir / "c.wav", 8000, 0, 10, samples.data()));
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"b.wav"});
}

}  // namespace
