/*
 * Checks how a data file is told apart by its first words, and how the files stored in a container
 * are found and written. The type tests put real files in a temporary folder because GetHVFileType
 * takes a path, while the index and writer tests work in memory. The container version picks the
 * layout, so ContainerIndex::Read needs it before Locate can answer. The writer test follows the
 * order Begin, file bytes, SetSize, and compares the result with the fixture's container.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "translator/core/binary_container.h"

using fixtures::Bytes;
using fixtures::ByteWriter;

namespace {

struct TypeCase {
  const char* name;
  Bytes bytes;
  int type;
  unsigned version;  // expected when type is 2; else the sentinel stays
};

std::vector<TypeCase> TypeCases() {
  std::vector<TypeCase> c;
  c.push_back({"empty file", {}, 2, 0});
  c.push_back({"three bytes", {1, 0, 0}, 2, 0});
  // A whole first word of 5 would need five table words after it; cut to three bytes, the file is
  // still type 2, unlike the short table in the last row.
  c.push_back({"three bytes, a count no whole word holds", {5, 0, 0}, 2, 0});
  c.push_back({"six bytes: the cut second word stays 0", {0, 0, 0, 0, 2, 0}, 2, 0});
  c.push_back({"archive family 1", ByteWriter().i32(2000).i32(1).i32(5).take(), 1, 77});
  c.push_back({"archive negative first word", ByteWriter().i32(-4).i32(3).take(), 1, 77});
  c.push_back({"header form v1", fixtures::Container({Bytes(5, 1)}), 2, 1});
  c.push_back({"header form v7 reported", ByteWriter().i32(0x4856).i32(0x42494E).i32(7).i32(0).take(), 2, 7});
  // Version 0 falls to the headerless walk with the magic as the count: 0x4856 words.
  {
    ByteWriter w;
    // The headerless table starts right after the first word and needs 4 * 0x4856 = 74,072 bytes;
    // the two words already written count towards it.
    w.i32(0x4856).i32(0x42494E).i32(0).zeros(4 * 0x4856);
    c.push_back({"header form v0, table readable", w.take(), 2, 0});
  }
  c.push_back({"header form v0, table missing", ByteWriter().i32(0x4856).i32(0x42494E).i32(0).i32(0).take(), 0, 77});
  c.push_back({"headerless", fixtures::HeaderlessContainer({Bytes(7, 9), Bytes(3, 8), Bytes(4, 4)}), 2, 0});
  c.push_back({"headerless count 2 reads nothing more", ByteWriter().i32(2).i32(0).i32(0).take(), 2, 0});
  c.push_back({"headerless sum passes 2 GiB", ByteWriter().i32(2).u32(0x80000000u).u32(1).take(), 0, 77});
  // The type depends on the table, not on the data behind it: 100 bytes are claimed, 10 follow,
  // and the answer is still 2.
  c.push_back({"headerless sizes past end (reader refuses)", ByteWriter().i32(1).u32(100).zeros(10).take(), 2, 0});
  c.push_back({"first word 65535", ByteWriter().i32(65535).i32(0).i32(0).take(), 0, 77});
  {
    ByteWriter w;
    w.i32(65534).zeros(4 * 65534);
    c.push_back({"first word 65534 walked", w.take(), 2, 0});
  }
  c.push_back({"headerless table cut short", ByteWriter().i32(4).i32(0).i32(0).take(), 0, 77});
  return c;
}

}  // namespace

TEST(ContainerTypeTest, ClassifiesFilesByTheirFirstWords) {
  fixtures::TempDir dir;
  for (const TypeCase& tc : TypeCases()) {
    auto p = dir / "f.bin";
    fixtures::WriteFile(p, tc.bytes);
    // Set afresh for each row, to a value no type 2 row expects, so an output left unwritten
    // shows.
    unsigned version = 77;
    EXPECT_EQ(norv::GetHVFileType(p, &version), tc.type) << tc.name;
    EXPECT_EQ(version, tc.type == 2 ? tc.version : 77u) << tc.name;
  }
}

TEST(ContainerTypeTest, MissingFileNullArgumentsAndUsbFolder) {
  fixtures::TempDir dir;
  unsigned version = 5;
  EXPECT_EQ(norv::GetHVFileType(dir / "nope", &version), 0);
  EXPECT_EQ(norv::GetHVFileType("", &version), 0);
  fixtures::WriteFile(dir / "x", Bytes(4, 0));
  EXPECT_EQ(norv::GetHVFileType(dir / "x", nullptr), 0);
  EXPECT_EQ(norv::GetHVFileType(dir.path(), &version), 0);  // a plain directory
  // Other letter case than OverAll and SLog, so on a case-sensitive file system type 3 needs a
  // match that ignores case.
  fixtures::WriteFile(dir / "m" / "OVERALL", Bytes(40, 1));
  fixtures::WriteFile(dir / "m" / "slog", Bytes(40, 1));
  EXPECT_EQ(norv::GetHVFileType(dir / "m", &version), 3);
  // Still the 5 from the top: results 0 and 3 leave the version alone.
  EXPECT_EQ(version, 5u);
}

TEST(ContainerIndexTest, LocatesStoredFilesInBothForms) {
  const std::vector<Bytes> files = {Bytes(10, 1), Bytes(0), Bytes(33, 3)};
  for (unsigned version : {1u, 0u}) {
    Bytes b = version ? fixtures::Container(files) : fixtures::HeaderlessContainer(files);
    platform::SpanFile s(b.data(), b.size());
    norv::ContainerIndex index;
    ASSERT_TRUE(index.Read(s, version));
    EXPECT_EQ(index.count(), 3);
    // Three sizes take 12 bytes, after four header words (16 + 12 = 28) or after the count alone
    // (4 + 12 = 16).
    const uint64_t data = version ? 28 : 16;
    EXPECT_EQ(index.dataStart(), data);
    uint64_t start;
    uint32_t size;
    ASSERT_TRUE(index.Locate(s, 3, &start, &size));
    EXPECT_EQ(start, data + 10);
    EXPECT_EQ(size, 33u);
    ASSERT_TRUE(index.Locate(s, 2, &start, &size));
    EXPECT_EQ(size, 0u);
    // File numbers run from 1 to count(), so 0 and 4 are both outside.
    EXPECT_FALSE(index.Locate(s, 0, &start, &size));
    EXPECT_FALSE(index.Locate(s, 4, &start, &size));
  }
}

TEST(ContainerIndexTest, RefusesHostileCountsAndSizes) {
  // Count larger than the table the file can hold.
  Bytes huge = ByteWriter().i32(0x4856).i32(0x42494E).i32(1).i32(0x7FFFFFFF).i32(4).take();
  platform::SpanFile s1(huge.data(), huge.size());
  // Reused for each Read below, so the refusals must not spoil the later good one.
  norv::ContainerIndex index;
  EXPECT_FALSE(index.Read(s1, 1));
  EXPECT_EQ(norv::ContainerCount(s1, 1), 0);
  // Negative and zero counts.
  for (int32_t count : {-1, 0}) {
    Bytes b = ByteWriter().i32(0x4856).i32(0x42494E).i32(1).i32(count).take();
    platform::SpanFile s(b.data(), b.size());
    EXPECT_FALSE(index.Read(s, 1)) << count;
  }
  // Unknown versions have no layout.
  Bytes v2 = fixtures::Container({Bytes(4, 0)}, 2);
  platform::SpanFile s2(v2.data(), v2.size());
  EXPECT_FALSE(index.Read(s2, 2));
  // The second file runs past the end: the first stays readable, the second is refused.
  Bytes cut = fixtures::Container({Bytes(8, 1), Bytes(100, 2)});
  // 132 bytes become 82: the second file starts at 32 and keeps 50 of its 100 bytes, while the
  // size table stays whole.
  cut.resize(cut.size() - 50);
  platform::SpanFile s3(cut.data(), cut.size());
  ASSERT_TRUE(index.Read(s3, 1));
  uint64_t start;
  uint32_t size;
  EXPECT_TRUE(index.Locate(s3, 1, &start, &size));
  EXPECT_FALSE(index.Locate(s3, 2, &start, &size));
}

TEST(ContainerWriterTest, PatchesSizesAfterTheFiles) {
  platform::MemFile m;
  norv::ContainerWriter w(m);
  w.Begin(2);
  Bytes a(5, 0xAA), b(3, 0xBB);
  m.Write(a.data(), a.size());
  // Sizes are indexed from 0 here, unlike Locate. The write position must be back at the end
  // afterwards, or the next file would land in the table.
  w.SetSize(0, 5);
  m.Write(b.data(), b.size());
  w.SetSize(1, 3);
  EXPECT_EQ(m.bytes(), fixtures::Container({a, b}));
}
