/*
 * Checks how folders downloaded from the instrument over USB are recognised, listed and joined
 * into one container. Each test lays out small files in a temporary folder, usually wrapped by
 * fixtures::UsbFile in a header that must not reach the output, then compares the container byte
 * for byte with one built by fixtures::Container. Every folder becomes one stored file, made of
 * its files' contents in a fixed order. A NotifyRecorder captures totals and progress, and can
 * also answer a notification to cancel the work.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "notify_recorder.h"
#include "translator/core/binary_container.h"
#include "translator/core/usb_folder.h"

using fixtures::Bytes;
namespace fs = std::filesystem;

namespace {

// The target holds the recorder's address, so the recorder must outlive the conversion it is
// passed to.
norv::NotifyTarget To(NotifyRecorder& r) { return {&r, 0x83FF}; }

}  // namespace

// Both names are required, whatever their case. A path to a file or to nothing gives false and
// does not throw.
TEST(UsbFolderTest, FolderTestNeedsOverallAndSlogInAnyCase) {
  fixtures::TempDir dir;
  fixtures::WriteFile(dir / "a" / "OverAll", Bytes(40));
  EXPECT_FALSE(norv::IsUsbDownloadFolder(dir / "a"));
  fixtures::WriteFile(dir / "a" / "SLOG", Bytes(1));
  EXPECT_TRUE(norv::IsUsbDownloadFolder(dir / "a"));
  EXPECT_FALSE(norv::IsUsbDownloadFolder(dir / "a" / "SLOG"));
  EXPECT_FALSE(norv::IsUsbDownloadFolder(dir / "missing"));
}

TEST(UsbFolderTest, OverallAndSlogBecomeOneStoredFile) {
  fixtures::TempDir dir;
  // 70000 bytes are one block of 65536 and a rest of 4464, so the log is reported twice. Progress
  // is cumulative: 100, then 100 + 65536 = 65636, then 65636 + 4464 = 70100.
  const Bytes overall = fixtures::Pattern(100, 1), slog = fixtures::Pattern(70000, 2);
  fixtures::WriteFile(dir / "m" / "Overall", fixtures::UsbFile(overall));
  fixtures::WriteFile(dir / "m" / "Slog", fixtures::UsbFile(slog));
  NotifyRecorder rec;
  ASSERT_EQ(norv::ConvertUsbFoldersToContainer({dir / "m"}, dir / "out.hvbin", To(rec)), 1);
  EXPECT_EQ(fixtures::ReadFile(dir / "out.hvbin"), fixtures::Container({fixtures::Join({overall, slog})}));
  // Begin with the total, the recording count, then one progress per 64 KiB block.
  EXPECT_EQ(rec.Codes(), (std::vector<uintptr_t>{3, 11, 4, 4, 4}));
  EXPECT_EQ(rec.ValuesOf(3), (std::vector<intptr_t>{70100}));
  EXPECT_EQ(rec.ValuesOf(11), (std::vector<intptr_t>{1}));  // the walk ends at SRec2
  EXPECT_EQ(rec.ValuesOf(4), (std::vector<intptr_t>{100, 65636, 70100}));
}

TEST(UsbFolderTest, CollectionOrderAndSoundRecordingNumbers) {
  fixtures::TempDir dir;
  const fs::path m = dir / "m";
  // Written out of order on purpose; each file carries its own byte so the order shows.
  const char* names[] = {"SRec", "ExcdTH", "Meas", "Excd", "THist", "VMsg", "SLog", "OverAll", "FFT_MH"};
  for (int i = 0; i < 9; ++i) fixtures::WriteFile(m / names[i], fixtures::UsbFile(Bytes(2, uint8_t('a' + i))));
  norv::UsbFolderListing l = norv::ListUsbFiles(m);
  std::vector<std::string> got;
  for (auto& e : l.files) got.push_back(e.path.filename().string());
  EXPECT_EQ(got, (std::vector<std::string>{"OverAll", "SLog", "VMsg", "THist", "Excd", "Meas", "ExcdTH", "SRec"}));
  // Eight listed files with 2 bytes of content each; headers do not count. The ninth file, FFT_MH,
  // is not listed.
  EXPECT_EQ(l.total, 16);
}

// The walk over SRec1, SRec2 and so on forgives a missing SRec1 but stops at the next gap, and the
// count is the number before that stop. With {2, 3} it stops at 4, giving a count of 3 for 2
// files; with {3} it stops at 2, giving a count of 1 and no file.
TEST(UsbFolderTest, NumberedRecordingsSkipOneMissingFirst) {
  struct Case {
    std::vector<int> present;
    int count;
    size_t collected;
  } cases[] = {{{1, 2}, 2, 2}, {{2, 3}, 3, 2}, {{3}, 1, 0}, {{}, 1, 0}, {{1, 3}, 1, 1}};
  for (const Case& c : cases) {
    fixtures::TempDir dir;
    fixtures::WriteFile(dir / "OverAll", fixtures::UsbFile(Bytes(4)));
    fixtures::WriteFile(dir / "SLog", fixtures::UsbFile(Bytes(4)));
    for (int n : c.present) fixtures::WriteFile(dir / "SRec" / ("SRec" + std::to_string(n)), fixtures::UsbFile(Bytes(6)));
    norv::UsbFolderListing l = norv::ListUsbFiles(dir.path());
    EXPECT_EQ(l.soundRecordingCount, c.count);
    // The 2 stands for OverAll and SLog, which are present in every case.
    EXPECT_EQ(l.files.size(), 2 + c.collected);
  }
}

// The folder has both required names but no content, so its size is 0 and the conversion must not
// even create the output file.
TEST(UsbFolderTest, HeaderOnlyFileAddsNothing) {
  fixtures::TempDir dir;
  fixtures::WriteFile(dir / "m" / "OverAll", fixtures::UsbFile({}));
  fixtures::WriteFile(dir / "m" / "SLog", Bytes(10));
  EXPECT_EQ(norv::UsbFolderSize(dir / "m"), 0);
  // No folder with data: nothing written, result 0.
  EXPECT_EQ(norv::ConvertUsbFoldersToContainer({dir / "m"}, dir / "out", {}), 0);
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(UsbFolderTest, ChunkedFileKeepsOnlyType14ChunksAndTheTableMatches) {
  fixtures::TempDir dir;
  const Bytes c1 = fixtures::UsbChunk(14, fixtures::Pattern(30, 3));
  // The 20-byte header and 48 data bytes make 68, a multiple of 4, so a search that starts right
  // after c1 steps exactly onto the header of c2.
  const Bytes other = fixtures::UsbChunk(7, fixtures::Pattern(48, 4));  // the search steps 4 bytes
  const Bytes c2 = fixtures::UsbChunk(14, fixtures::Pattern(8, 5));
  const Bytes area = fixtures::Join({c1, other, c2});
  fixtures::WriteFile(dir / "a" / "OverAll", fixtures::UsbFile(Bytes(4, 0x11)));
  fixtures::WriteFile(dir / "a" / "SLog", fixtures::UsbFile(Bytes(3, 0x22)));
  fixtures::WriteFile(dir / "a" / "ExcdTH", fixtures::UsbFile(area, true));
  fixtures::WriteFile(dir / "b" / "OverAll", fixtures::UsbFile(Bytes(5, 0x33)));
  fixtures::WriteFile(dir / "b" / "SLog", fixtures::UsbFile(Bytes(2, 0x44)));
  NotifyRecorder rec;
  ASSERT_EQ(norv::ConvertUsbFoldersToContainer({dir / "a", dir / "b"}, dir / "out", To(rec)), 1);
  // The size entry of the first folder counts what was written, so the second folder's
  // stored file starts where the table says.
  const Bytes first = fixtures::Join({Bytes(4, 0x11), Bytes(3, 0x22), c1, c2});
  const Bytes second = fixtures::Join({Bytes(5, 0x33), Bytes(2, 0x44)});
  EXPECT_EQ(fixtures::ReadFile(dir / "out"), fixtures::Container({first, second}));
  // Progress keeps counting across folders.
  auto progress = rec.ValuesOf(4);
  // back() needs at least one value. The stored files hold 85 and 7 bytes; less two chunk headers
  // of 20 bytes, the last progress is 92 - 40 = 52.
  ASSERT_FALSE(progress.empty());
  // (chunk headers are written but only data blocks are reported)
  EXPECT_EQ(progress.back(), intptr_t(first.size() + second.size() - 40));
}

// Damaged chunks are left out without failing the conversion, which still returns 1 with the rest
// of the folder stored. After a bad length the search goes on in 4-byte steps, so the good chunk
// 20 bytes later is still found.
TEST(UsbFolderTest, DamagedChunksAreNotCopied) {
  fixtures::TempDir dir;
  const Bytes good = fixtures::UsbChunk(14, Bytes(12, 0x5A));
  struct Case {
    const char* name;
    Bytes area;
    Bytes expect;
  };
  // A type-14 header whose length is below 20, one that runs past the chunk area, and an
  // area that ends in the middle of a header.
  Bytes shortLen = fixtures::Join({fixtures::ByteWriter().i32(14).u32(8).zeros(12).take(), good});
  // The header claims 5000 bytes while only 16 follow it. Not even those 16 are copied.
  Bytes tooLong = fixtures::ByteWriter().i32(14).u32(5000).zeros(12).bytes(Bytes(16, 1)).take();
  Bytes cutHeader = fixtures::Join({good, Bytes(10, 0)});
  Case cases[] = {{"length below 20", shortLen, good}, {"past the area", tooLong, {}}, {"cut header", cutHeader, good}};
  for (const Case& c : cases) {
    fixtures::TempDir d;
    fixtures::WriteFile(d / "m" / "OverAll", fixtures::UsbFile(Bytes(1, 7)));
    fixtures::WriteFile(d / "m" / "SLog", fixtures::UsbFile(c.area, true));
    ASSERT_EQ(norv::ConvertUsbFoldersToContainer({d / "m"}, d / "out", {}), 1) << c.name;
    EXPECT_EQ(fixtures::ReadFile(d / "out"), fixtures::Container({fixtures::Join({Bytes(1, 7), c.expect})})) << c.name;
  }
}

TEST(UsbFolderTest, CancelLeavesNoContainer) {
  fixtures::TempDir dir;
  // 200000 bytes need four blocks of 64 KiB, so refusing the first progress notification stops the
  // copy in the middle of this file.
  fixtures::WriteFile(dir / "m" / "OverAll", fixtures::UsbFile(Bytes(200000, 1)));
  fixtures::WriteFile(dir / "m" / "SLog", fixtures::UsbFile(Bytes(10, 2)));
  fixtures::WriteFile(dir / "out", Bytes(3, 9));  // an earlier container stays intact
  NotifyRecorder rec;
  rec.answer = [](uintptr_t code, intptr_t) { return code == 4 ? 0 : 1; };
  EXPECT_EQ(norv::ConvertUsbFoldersToContainer({dir / "m", dir / "m"}, dir / "out", To(rec)), 0);
  EXPECT_EQ(rec.ValuesOf(4).size(), 1u);  // nothing copied after the cancel
  EXPECT_EQ(fixtures::ReadFile(dir / "out"), Bytes(3, 9));
}

TEST(UsbFolderTest, BadArguments) {
  fixtures::TempDir dir;
  EXPECT_EQ(norv::ConvertUsbFoldersToContainer({}, dir / "out", {}), 0);
  EXPECT_EQ(norv::ConvertUsbFoldersToContainer({fs::path()}, dir / "out", {}), 0);
  // From here on the source folder is valid, so the two failures below come from the output path
  // alone: an empty one, and one whose parent folder does not exist.
  fixtures::WriteFile(dir / "m" / "OverAll", fixtures::UsbFile(Bytes(5)));
  fixtures::WriteFile(dir / "m" / "SLog", fixtures::UsbFile(Bytes(5)));
  EXPECT_EQ(norv::ConvertUsbFoldersToContainer({dir / "m"}, fs::path(), {}), 0);
  EXPECT_EQ(norv::ConvertUsbFoldersToContainer({dir / "m"}, dir / "no" / "such" / "out", {}), 0);
}

TEST(UsbFolderTest, FindChunkOfTypeStepsFourBytes) {
  Bytes b = fixtures::Join({Bytes(8, 0), fixtures::UsbChunk(14, Bytes(4, 1))});
  platform::SpanFile s(b.data(), b.size());
  ASSERT_TRUE(norv::FindChunkOfType(s, 14));
  // 8 bytes skipped plus the 20-byte header: after a match the file stands at the chunk's first
  // data byte.
  EXPECT_EQ(s.Position(), 28u);
  // The steps land on 4 and 8 and miss the header at 6.
  Bytes odd = fixtures::Join({Bytes(6, 0), fixtures::UsbChunk(14, Bytes(4, 1))});  // not on a 4-byte step
  platform::SpanFile s2(odd.data(), odd.size());
  EXPECT_FALSE(norv::FindChunkOfType(s2, 14));
  // The type matches, but a length of 0 cannot even cover the header, so it is no chunk.
  Bytes zeroLen = fixtures::ByteWriter().i32(14).u32(0).zeros(12).take();
  platform::SpanFile s3(zeroLen.data(), zeroLen.size());
  EXPECT_FALSE(norv::FindChunkOfType(s3, 14));
}
