#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fixtures.h"
#include "notify_recorder.h"
#include "translator/core/binary_file.h"

using fixtures::Bytes;

namespace {

std::unique_ptr<platform::ByteStream> Mem(const Bytes& b) { return std::make_unique<platform::MemFile>(b); }

uint32_t WordAt(norv::CBinaryFile& f, uint64_t pos) {
  uint8_t b[4];
  f.Seek(pos);
  EXPECT_EQ(f.Read(b, 4), 4u);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// A stored file: an information header, one settings-like block, then three sound
// recordings. Returns the positions of the recordings in *starts.
Bytes StoredFileWithRecordings(std::vector<size_t>* starts) {
  fixtures::InfoHeader h;
  Bytes head = fixtures::InfoHeaderBytes(h);
  Bytes other = fixtures::Block(18, 1, Bytes(16, 1));
  Bytes r1 = fixtures::SoundRecordingBlock(10, 5), r2 = fixtures::SoundRecordingBlock(3, 0),
        r3 = fixtures::SoundRecordingBlock(7, 7);
  starts->clear();
  size_t at = head.size() + other.size();
  for (const Bytes* r : {&r1, &r2, &r3}) {
    starts->push_back(at);
    at += r->size();
  }
  return fixtures::Join({head, other, r1, r2, r3});
}

}  // namespace

TEST(BinaryFileTest, ReadWithinLimitRefusesToCrossTheLimit) {
  norv::CBinaryFile f;
  f.Attach(Mem(fixtures::Pattern(100, 1)));
  uint8_t buf[10];
  f.Seek(90);
  EXPECT_TRUE(f.ReadWithinLimit(buf, 10, 100));
  f.Seek(91);
  EXPECT_FALSE(f.ReadWithinLimit(buf, 10, 100));
  EXPECT_EQ(f.Position(), 91u);  // refused without reading
  EXPECT_FALSE(f.ReadWithinLimit(nullptr, 10, 100));
  EXPECT_FALSE(f.ReadWithinLimit(buf, 0, 100));
  EXPECT_FALSE(f.ReadWithinLimit(buf, 4, 0));
  f.Seek(200);
  EXPECT_FALSE(f.ReadWithinLimit(buf, 4, 100));
  // Within the limit but past the end of the file: not exactly count bytes.
  f.Seek(98);
  EXPECT_FALSE(f.ReadWithinLimit(buf, 4, 1000));
}

TEST(BinaryFileTest, RepairMendsBrokenLengthsAndKeepsGoodOnes) {
  std::vector<size_t> s;
  const Bytes good = StoredFileWithRecordings(&s);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"already linked", [](Bytes&) {}},
      {"length past the next start", [&](Bytes& b) { fixtures::PokeU32(b, s[0] + 4, 9999); }},
      {"length short of the next start", [&](Bytes& b) { fixtures::PokeU32(b, s[1] + 4, 21); }},
      {"zero length", [&](Bytes& b) { fixtures::PokeU32(b, s[0] + 4, 0); }},
      {"last one too long", [&](Bytes& b) { fixtures::PokeU32(b, s[2] + 4, 0xFFFFFFF0u); }},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.damage(b);
    norv::CBinaryFile f;
    f.Attach(Mem(b));
    NotifyRecorder rec;
    f.notifyWindow = &rec;
    f.notifyMessage = 0x83FF;
    EXPECT_EQ(f.RepairRecordIndex(0, b.size(), 4), 1) << c.name;
    EXPECT_EQ(f.RepairedWordCount(), 3u) << c.name;
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(WordAt(f, s[i] + 4), (i + 1 < 3 ? s[i + 1] : b.size()) - s[i]) << c.name << " recording " << i;
    const auto codes = rec.Codes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes.front(), 8u);
    EXPECT_EQ(rec.calls.front().value, 4);
    EXPECT_EQ(codes.back(), 9u);
  }
}

TEST(BinaryFileTest, RepairWithoutRecordingsWritesNothing) {
  Bytes b = fixtures::Join({fixtures::InfoHeaderBytes({}), fixtures::Block(6, 1, Bytes(64, 0))});
  norv::CBinaryFile f;
  f.Attach(Mem(b));
  NotifyRecorder rec;
  f.notifyWindow = &rec;
  EXPECT_EQ(f.RepairRecordIndex(0, b.size(), 0), 1);
  EXPECT_EQ(f.RepairedWordCount(), 0u);
  EXPECT_EQ(rec.Codes(), (std::vector<uintptr_t>{8, 9}));
}

TEST(BinaryFileTest, CancelledRepairChangesNothing) {
  std::vector<size_t> s;
  Bytes b = StoredFileWithRecordings(&s);
  fixtures::PokeU32(b, s[0] + 4, 9999);
  norv::CBinaryFile f;
  f.Attach(Mem(b));
  NotifyRecorder rec;
  rec.answer = [](uintptr_t code, intptr_t) { return code == 8 ? 0 : 1; };
  f.notifyWindow = &rec;
  EXPECT_EQ(f.RepairRecordIndex(0, b.size(), 2), 0);
  EXPECT_EQ(f.RepairedWordCount(), 0u);
  EXPECT_EQ(WordAt(f, s[0] + 4), 9999u);
  EXPECT_EQ(rec.Codes(), (std::vector<uintptr_t>{8, 9}));
}

TEST(BinaryFileTest, RepairStaysInsideItsStoredFile) {
  // Two measurements in one container: a wrong length in the first must not make the repair
  // touch the recordings of the second.
  std::vector<size_t> s;
  Bytes one = StoredFileWithRecordings(&s);
  fixtures::PokeU32(one, s[2] + 4, uint32_t(one.size()));  // the last one points far ahead
  Bytes two = StoredFileWithRecordings(&s);
  fixtures::PokeU32(two, s[1] + 4, 12345);  // damage that belongs to the second measurement
  Bytes c = fixtures::Container({one, two});
  const size_t oneStart = 24, twoStart = oneStart + one.size();
  norv::CBinaryFile f;
  f.Attach(Mem(c));
  ASSERT_EQ(f.RepairRecordIndex(oneStart, twoStart, 0), 1);
  EXPECT_EQ(f.RepairedWordCount(), 3u);
  EXPECT_EQ(WordAt(f, twoStart + s[1] + 4), 12345u);
  EXPECT_EQ(WordAt(f, oneStart + s[2] + 4), one.size() - s[2]);
}

TEST(BinaryFileTest, FindNextRecordBlockScansAcrossWindows) {
  // A recording header far behind a long stretch of other bytes, beyond the 2048-byte window.
  Bytes b = fixtures::Join({fixtures::SoundRecordingBlock(1, 0), Bytes(5000, 0x11), fixtures::SoundRecordingBlock(1, 0)});
  fixtures::PokeU32(b, 4, 7);  // the first length points nowhere useful
  norv::CBinaryFile f;
  f.Attach(Mem(b));
  EXPECT_EQ(f.FindNextRecordBlock(0, b.size()), 42u + 5000u);
  EXPECT_EQ(f.FindNextRecordBlock(42 + 5000, b.size()), norv::kNoPosition);
  // An end that leaves no room for the header finds nothing.
  EXPECT_EQ(f.FindNextRecordBlock(0, 42 + 5000 + 19), 7u);  // only the (in-range) fallback
}

TEST(BinaryFileTest, TheFileOnDiskIsNeverWritten) {
  fixtures::TempDir dir;
  std::vector<size_t> s;
  Bytes b = StoredFileWithRecordings(&s);
  fixtures::PokeU32(b, s[0] + 4, 9999);
  fixtures::WriteFile(dir / "c.hvbin", b);
  ::chmod((dir / "c.hvbin").c_str(), 0444);  // read-only media or permissions
  norv::CBinaryFile f;
  ASSERT_TRUE(f.Open(dir / "c.hvbin"));
  EXPECT_EQ(f.RepairRecordIndex(0, b.size(), 0), 1);
  EXPECT_EQ(WordAt(f, s[0] + 4), s[1] - s[0]);
  EXPECT_EQ(fixtures::ReadFile(dir / "c.hvbin"), b);
  uint8_t x = 0;
  EXPECT_THROW(f.Write(&x, 1), platform::FileError);
  EXPECT_THROW(f.SetFilePath(nullptr), std::invalid_argument);
}
