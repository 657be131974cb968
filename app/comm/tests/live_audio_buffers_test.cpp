// The live stream's ring buffer, WAV writer, automatic gain and stream numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "comm/live_audio_buffers.h"
#include "test_file_size_limit.h"

namespace {

namespace fs = std::filesystem;
using namespace livestream;

std::vector<BYTE> Sequence(size_t n, int start = 0) {
  std::vector<BYTE> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = BYTE(start + int(i));
  return v;
}

TEST(RingBuffer, WrapsInTwoPartsAndKeepsUsedAndFreeApart) {
  CRingBuffer ring;
  ASSERT_TRUE(ring.Create(1000));
  std::vector<BYTE> all(1000);
  for (size_t i = 0; i < all.size(); ++i) all[i] = BYTE(i * 7);
  std::vector<BYTE> out(1000);
  // Bring the indices to read 900 and write 100.
  ASSERT_TRUE(ring.Write(all.data(), 900));
  ASSERT_TRUE(ring.Read(out.data(), 900));
  ASSERT_TRUE(ring.Write(all.data() + 900, 100));
  ASSERT_TRUE(ring.Write(all.data(), 100));
  EXPECT_EQ(ring.ReadIndex(), 900u);
  EXPECT_EQ(ring.WriteIndex(), 100u);
  EXPECT_EQ(ring.GetUsed(), 200u);
  EXPECT_EQ(ring.GetFree(), 800u);
  ASSERT_TRUE(ring.Read(out.data(), 150));
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, all.begin() + 900));
  EXPECT_TRUE(std::equal(out.begin() + 100, out.begin() + 150, all.begin()));
  EXPECT_EQ(ring.ReadIndex(), 50u);

  // More than used or free: nothing moves.
  EXPECT_FALSE(ring.Read(out.data(), 51));
  EXPECT_FALSE(ring.Write(all.data(), 951));
  EXPECT_EQ(ring.GetUsed(), 50u);
  // Writing exactly the free space leaves the ring full, not empty.
  ASSERT_TRUE(ring.Write(all.data(), 950));
  EXPECT_EQ(ring.GetUsed(), 1000u);
  EXPECT_EQ(ring.GetFree(), 0u);
  EXPECT_EQ(ring.ReadIndex(), ring.WriteIndex());
  ASSERT_TRUE(ring.Reset());
  EXPECT_EQ(ring.GetUsed(), 0u);
  ring.Destroy();
  EXPECT_EQ(ring.GetFree(), 0u);
  EXPECT_FALSE(ring.Write(all.data(), 1));
}

struct WaveFixture : ::testing::Test {
  WaveFixture() {
    std::string pattern = (fs::temp_directory_path() / "wave-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
  }
  ~WaveFixture() override { fs::remove_all(dir); }
  static std::vector<uint8_t> Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
  }
  fs::path dir;
};

TEST_F(WaveFixture, HeaderDataAndSizesAfterClose) {
  CWaveManager wave;
  const fs::path file = dir / "LiveStream.wav";
  ASSERT_TRUE(wave.Create(file.string(), 24000));
  const std::vector<BYTE> data = Sequence(48000);
  for (size_t at = 0; at < data.size(); at += 12000)
    ASSERT_TRUE(wave.Write(reinterpret_cast<const char*>(data.data() + at), 12000));
  ASSERT_TRUE(wave.Close());
  const std::vector<uint8_t> b = Read(file);
  ASSERT_EQ(b.size(), 48046u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(U32(b, 4), 48038u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(U32(b, 16), 18u);
  EXPECT_EQ(U32(b, 24), 24000u);
  EXPECT_EQ(U32(b, 28), 48000u);
  EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "data");
  EXPECT_EQ(U32(b, 42), 48000u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), b.begin() + 46));
}

// While the stream is written, a file already at the chosen name keeps what it held and the
// stream goes to a file beside it that reads as a WAV with no samples yet; Close puts the whole
// new file at the name and leaves nothing else behind.
TEST_F(WaveFixture, TheChosenNameHoldsOnlyAWholeFile) {
  const fs::path file = dir / "Open.wav";
  { std::ofstream(file, std::ios::binary) << "earlier"; }
  CWaveManager wave;
  ASSERT_TRUE(wave.Create(file.string(), 8000));
  const std::vector<BYTE> data = Sequence(800);
  ASSERT_TRUE(wave.Write(reinterpret_cast<const char*>(data.data()), 800));
  const std::vector<uint8_t> old = Read(file);
  EXPECT_EQ(std::string(old.begin(), old.end()), "earlier");
  const fs::path temp = wave.TemporaryPath();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.parent_path(), dir);
  const std::vector<uint8_t> open = Read(temp);
  ASSERT_EQ(open.size(), 846u);
  EXPECT_EQ(U32(open, 4), 38u);
  EXPECT_EQ(U32(open, 42), 0u);
  ASSERT_TRUE(wave.Close());
  const std::vector<uint8_t> b = Read(file);
  ASSERT_EQ(b.size(), 846u);
  EXPECT_EQ(U32(b, 4), 838u);
  EXPECT_EQ(U32(b, 42), 800u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), b.begin() + 46));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(WaveFixture, FailuresLeaveNoFileOrAValidOne) {
  CWaveManager failed;
  EXPECT_FALSE(failed.Create((dir / "none" / "x.wav").string(), 8000));
  EXPECT_FALSE(failed.Create((dir / "a.wav").string(), 0));
  EXPECT_FALSE(fs::exists(dir / "a.wav"));
  EXPECT_FALSE(failed.Write("ab", 2));
  EXPECT_FALSE(failed.Close());

  // Past what the sizes can state the writer refuses the block and the file stays whole.
  CWaveManager wave;
  wave.m_nMaxDataBytes = 1000;
  ASSERT_TRUE(wave.Create((dir / "b.wav").string(), 8000));
  const std::vector<BYTE> data = Sequence(600);
  EXPECT_TRUE(wave.Write(reinterpret_cast<const char*>(data.data()), 600));
  EXPECT_FALSE(wave.Write(reinterpret_cast<const char*>(data.data()), 600));
  ASSERT_TRUE(wave.Close());
  const std::vector<uint8_t> b = Read(dir / "b.wav");
  EXPECT_EQ(b.size(), 646u);
  EXPECT_EQ(U32(b, 42), 600u);
  EXPECT_EQ(U32(b, 4), 638u);
}

// A second writer of the same file is refused before it touches it: the first one's samples
// stay whole from byte 46 on.
TEST_F(WaveFixture, ASecondWriterLeavesTheFirstOnesFileWhole) {
  const fs::path file = dir / "Shared.wav";
  const std::vector<BYTE> data = Sequence(4000);
  CWaveManager first;
  ASSERT_TRUE(first.Create(file.string(), 8000));
  ASSERT_TRUE(first.Write(reinterpret_cast<const char*>(data.data()), 2000));
  CWaveManager second;
  EXPECT_FALSE(second.Create(file.string(), 8000));
  ASSERT_TRUE(first.Write(reinterpret_cast<const char*>(data.data() + 2000), 2000));
  ASSERT_TRUE(first.Close());
  const std::vector<uint8_t> b = Read(file);
  ASSERT_EQ(b.size(), 4046u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(U32(b, 4), 4038u);
  EXPECT_EQ(U32(b, 42), 4000u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), b.begin() + 46));
}

// A full disk that takes only part of a block (here an odd part: half a sample): the block
// counts as not written, and the closed file holds exactly the samples its sizes state.
TEST_F(WaveFixture, ABlockTheDiskTookOnlyPartOfIsNotLeftBehindTheData) {
  const fs::path file = dir / "Full.wav";
  const std::vector<BYTE> data = Sequence(2000);
  CWaveManager wave;
  ASSERT_TRUE(wave.Create(file.string(), 8000));
  ASSERT_TRUE(wave.Write(reinterpret_cast<const char*>(data.data()), 1000));
  {
    TestFileSizeLimit full(46 + 1000 + 301);
    ASSERT_TRUE(full.ok());
    EXPECT_FALSE(wave.Write(reinterpret_cast<const char*>(data.data() + 1000), 1000));
  }
  ASSERT_TRUE(wave.Close());
  const std::vector<uint8_t> b = Read(file);
  ASSERT_EQ(b.size(), 1046u);
  EXPECT_EQ(U32(b, 4), 1038u);
  EXPECT_EQ(U32(b, 42), 1000u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1000, b.begin() + 46));
}

std::vector<int16_t> Tone(size_t n, double amplitude, double phase = 0) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = int16_t(std::lround(amplitude * std::sin(phase + 2 * M_PI * 440.0 * double(i) / 8000.0)));
  return s;
}

TEST(AutoGain, FirstBlockScalesFromItsFirstSampleLaterBlocksAtTheCrossing) {
  AutoGainState s;
  std::vector<int16_t> block = Tone(800, 1000);
  const std::vector<int16_t> original = block;
  ApplyAutoGain(s, block.data(), block.size() * 2, 8000);
  // RMS of a sine of 1000 is about -33.3 dBFS: half of the way to -10 dB is about +11.7 dB.
  EXPECT_NEAR(s.currentGain, 11.65f, 0.1f);
  const double f = std::pow(10.0, s.currentGain / 20.0);
  EXPECT_EQ(block[1], int16_t(std::trunc(original[1] * f + 0.5)));
  EXPECT_FLOAT_EQ(s.appliedGain, float(f));

  // A louder block: the gain falls by at most 10 dB per second (1 dB for 800 samples at 8 kHz)
  // and the new factor starts at the first zero crossing.
  std::vector<int16_t> loud = Tone(800, 20000, 2.0);
  const std::vector<int16_t> before = loud;
  const float previous = s.appliedGain;
  ApplyAutoGain(s, loud.data(), loud.size() * 2, 8000);
  EXPECT_NEAR(s.currentGain, 11.65f - 1.0f, 0.1f);
  size_t crossing = 0;
  while (crossing + 1 < before.size() && !((before[crossing] ^ before[crossing + 1]) & 0x8000)) ++crossing;
  ++crossing;
  ASSERT_GT(crossing, 1u);
  EXPECT_EQ(loud[0], int16_t(std::clamp(std::trunc(before[0] * double(previous) + 0.5), -32768.0, 32767.0)));
  // The peak limit: the applied factor never lifts the block's peak past full scale.
  EXPECT_LE(s.appliedGain, 32768.0f / 20000.0f + 1e-3f);
  EXPECT_EQ(loud[crossing], int16_t(std::trunc(before[crossing] * double(s.appliedGain) + 0.5)));
}

TEST(AutoGain, SilenceAndClampsAreSafe) {
  AutoGainState s;
  std::vector<int16_t> silence(400, 0);
  ApplyAutoGain(s, silence.data(), silence.size() * 2, 8000);
  EXPECT_TRUE(s.firstBlock);
  EXPECT_EQ(s.appliedGain, 1.0f);
  EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](int16_t v) { return v == 0; }));
  // A whisper is raised by at most the fixed maximum; full-scale samples stay within range.
  std::vector<int16_t> whisper = Tone(800, 2);
  ApplyAutoGain(s, whisper.data(), whisper.size() * 2, 8000);
  EXPECT_LE(s.currentGain, kMaxGainDb);
  std::vector<int16_t> full(800, 0);
  for (size_t i = 0; i < full.size(); ++i) full[i] = i % 2 ? 32767 : -32768;
  AutoGainState t;
  ApplyAutoGain(t, full.data(), full.size() * 2, 8000);
  EXPECT_LE(t.appliedGain, 1.0f);
}

TEST(LiveStreamNumbers, SizesPausesAndMessages) {
  struct Row { int code; uint32_t rate; const char* label; int pauseMs; uint32_t ring, threshold8; };
  const Row rows[] = {{0, 48000, "48 ksps", 250, 11520000, 768000},
                      {1, 24000, "24 ksps", 250, 5760000, 384000},
                      {2, 16000, "16 ksps", 300, 3840000, 256000},
                      {3, 8000, "8 ksps", 600, 1920000, 128000},
                      {4, 0, "n/a", 250, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(RateOfCode(r.code), r.rate);
    EXPECT_STREQ(RateLabel(r.code), r.label);
    EXPECT_EQ(PauseBetweenReads(r.rate).count(), r.pauseMs);
    EXPECT_EQ(RingBytes(r.rate), r.ring);
    EXPECT_EQ(StartThreshold(r.rate, 8), r.threshold8);
  }
  EXPECT_STREQ(ReportOf(kNoData).text, "No data was read from NORV.");
  EXPECT_TRUE(ReportOf(-2).killTimer);
  EXPECT_FALSE(ReportOf(kWaveWrite).killTimer);
  EXPECT_EQ(ReportOf(0).stringId, 0);
}

}  // namespace
