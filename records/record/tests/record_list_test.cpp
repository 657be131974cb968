// The record list and the ".norvdl" record archive around it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file.h"
#include "records/record/record_list.h"
#include "record_archive_fixture.h"

namespace {

using stored_form::Bytes;

TEST(RecordList, NumbersAndFindsItsRecords) {
  CRecordList list;
  EXPECT_FALSE(list.AddRecord(nullptr));
  EXPECT_EQ(list.GetRecordAt(0), nullptr);
  auto* a = new CNorvRecord;
  auto* b = new CNorvRecord;
  ASSERT_TRUE(list.AddRecord(a));
  ASSERT_TRUE(list.AddRecord(b));
  EXPECT_EQ(a->recordNumber, 1);
  EXPECT_EQ(b->recordNumber, 2);
  EXPECT_EQ(list.GetRecordAt(1), b);
  EXPECT_EQ(list.GetRecordAt(2), nullptr);
  EXPECT_EQ(list.GetRecordAt(-1), nullptr);
  EXPECT_EQ(list.FindRecordByNumber(2), b);
  EXPECT_EQ(list.FindRecordByNumber(3), nullptr);
}

std::vector<uint8_t> StoreArchive(CRecordList& list, int32_t family) {
  return stored_form::Store([&](CArchive& ar) { StoreRecordArchive(ar, list, family); });
}

TEST(RecordList, ArchiveBeginsWithSchemaAndFamilyAndReadsBack) {
  CRecordList list;
  for (int i = 0; i < 2; ++i) {
    auto* r = new CNorvRecord;
    record_fixture::FillSmallRecord(*r);
    r->histogramWord = 70 + i;
    list.AddRecord(r);
  }
  auto bytes = StoreArchive(list, 3);
  Bytes head;
  head.i32(2000).i32(3).i32(2);
  auto body = record_fixture::SmallRecordLayout(32).bytes.bytes();
  ASSERT_EQ(bytes.size(), head.size() + 2 * body.size());
  EXPECT_TRUE(std::equal(head.bytes().begin(), head.bytes().end(), bytes.begin()));

  CRecordList back;
  int32_t family = 0;
  EXPECT_EQ(stored_form::Load(bytes, [&](CArchive& ar) { family = LoadRecordArchive(ar, back); }, 0), 0u);
  EXPECT_EQ(family, 3);
  EXPECT_EQ(back.familyWord, 3);
  EXPECT_EQ(back.archiveSchema, 2000);
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.GetRecordAt(1)->histogramWord, 71);
  EXPECT_EQ(back.GetRecordAt(1)->recordNumber, 2);
}

// A new document or an unknown model holds family 0, which no reader takes for a record
// archive: the archive carries the family of the first record that names a model instead.
TEST(RecordList, FamilyZeroStoresTheFamilyOfTheFirstKnownRecord) {
  CRecordList list;
  list.AddRecord(new CNorvRecord);  // no model text
  auto* q47 = new CNorvRecord;
  q47->headerTexts[CNorvRecord::kTextModel] = u"Q47 Pro";
  list.AddRecord(q47);
  auto bytes = StoreArchive(list, 0);
  Bytes head;
  head.i32(2000).i32(3).i32(2);
  EXPECT_TRUE(std::equal(head.bytes().begin(), head.bytes().end(), bytes.begin()));
  EXPECT_EQ(list.familyWord, 3);
  CRecordList back;
  int32_t family = 0;
  EXPECT_EQ(stored_form::Load(bytes, [&](CArchive& ar) { family = LoadRecordArchive(ar, back); }, 0), 0u);
  EXPECT_EQ(family, 3);
  EXPECT_EQ(back.GetCount(), 2);

  // With no family to give it, the save is refused before anything is written.
  CRecordList unknown;
  unknown.AddRecord(new CNorvRecord);
  CRecordList empty;
  for (CRecordList* l : {&unknown, &empty}) {
    platform::MemFile out;
    {
      CArchive ar(out, CArchive::store);
      EXPECT_THROW(StoreRecordArchive(ar, *l, 0), CArchiveException);
    }
    EXPECT_EQ(out.Length(), 0u);
  }
}

// Archives that earlier versions saved with family 0 still open with their records.
TEST(RecordList, FamilyZeroArchiveKeepsItsRecords) {
  Bytes file;
  file.i32(2000).i32(0).i32(1).append(record_fixture::SmallRecordLayout(32).bytes.bytes());
  CRecordList back;
  EXPECT_EQ(stored_form::Load(file.bytes(), [&](CArchive& ar) { LoadRecordArchive(ar, back); }, 0), 0u);
  ASSERT_EQ(back.GetCount(), 1);
  EXPECT_EQ(back.GetRecordAt(0)->PreampName(), u"h10");
}

TEST(RecordList, UnknownFamilyReadsOnlyTheCount) {
  Bytes b;
  b.i32(2000).i32(7).i32(5).fill(16, 0xEE);
  CRecordList back;
  EXPECT_EQ(stored_form::Load(b.bytes(), [&](CArchive& ar) { LoadRecordArchive(ar, back); }, 0), 16u);
  EXPECT_EQ(back.GetCount(), 0);
}

TEST(RecordList, DamageKeepsTheRecordsReadBeforeIt) {
  CRecordList list;
  list.AddRecord(new CNorvRecord);
  list.AddRecord(new CNorvRecord);
  auto bytes = StoreArchive(list, 1);
  bytes.resize(bytes.size() - 10);
  CRecordList back;
  EXPECT_THROW(stored_form::Load(bytes, [&](CArchive& ar) { LoadRecordArchive(ar, back); }, 0), CArchiveException);
  EXPECT_EQ(back.GetCount(), 1);

  struct Case {
    const char* name;
    int32_t count;
  } cases[] = {{"negative", -1}, {"beyond the file", 1000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b;
    b.i32(2000).i32(1).i32(c.count);
    CRecordList l;
    EXPECT_THROW(stored_form::Load(b.bytes(), [&](CArchive& ar) { LoadRecordArchive(ar, l); }, 0), CArchiveException);
    EXPECT_EQ(l.GetCount(), 0);
  }
}

TEST(RecordList, FileSaveReplacesTheTargetOnlyWhenComplete) {
  auto dir = std::filesystem::temp_directory_path() / ("corvane-list-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = dir / "survey.norvdl";
  CRecordList list;
  list.AddRecord(new CNorvRecord);
  SaveRecordArchiveFile(path, list, 2);
  auto first = platform::ReadWholeFile(path);

  // A save that fails part-way (a record holding an empty element) leaves the file as it was.
  auto* broken = new CNorvRecord;
  broken->infoEntries.Add(nullptr);
  list.AddRecord(broken);
  EXPECT_THROW(SaveRecordArchiveFile(path, list, 2), CArchiveException);
  EXPECT_EQ(platform::ReadWholeFile(path), first);
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);

  CRecordList back;
  EXPECT_EQ(OpenRecordArchiveFile(path, back), 2);
  EXPECT_EQ(back.GetCount(), 1);
  std::filesystem::remove_all(dir);
}

// A folder of its own for a save test, removed with the object.
struct SaveFolderForLinks {
  SaveFolderForLinks() {
    std::string name = (std::filesystem::temp_directory_path() / "corvane-save-XXXXXX").string();
    path = ::mkdtemp(name.data());
  }
  ~SaveFolderForLinks() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

void WriteTextForLinks(const std::filesystem::path& p, const std::string& text) {
  platform::WriteFileAtomically(p, text.data(), text.size());
}

// A save onto a link writes the archive into the file the link names and leaves the link in
// place, through a chain of links and a relative one too; a link whose file is gone gets that
// file made.
TEST(RecordList, ASaveThroughALinkWritesTheFileItNames) {
  SaveFolderForLinks folder;
  const auto& dir = folder.path;
  std::filesystem::create_directories(dir / "real");
  WriteTextForLinks(dir / "real" / "a.norvdl", "old a");
  WriteTextForLinks(dir / "real" / "b.norvdl", "old b");
  std::filesystem::create_symlink(dir / "real" / "a.norvdl", dir / "absolute.norvdl");
  std::filesystem::create_symlink(std::filesystem::path("real") / "b.norvdl", dir / "relative.norvdl");
  std::filesystem::create_symlink(dir / "relative.norvdl", dir / "chain.norvdl");
  std::filesystem::create_symlink(std::filesystem::path("real") / "c.norvdl", dir / "dangling.norvdl");
  const struct {
    const char* link;
    const char* file;  // in real/: what the link names in the end
  } rows[] = {
      {"absolute.norvdl", "a.norvdl"},
      {"relative.norvdl", "b.norvdl"},
      {"chain.norvdl", "b.norvdl"},
      {"dangling.norvdl", "c.norvdl"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.link);
    CRecordList list;
    list.AddRecord(new CNorvRecord);
    ASSERT_NO_THROW(SaveRecordArchiveFile(dir / r.link, list, 2));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / r.link));
    CRecordList back;
    EXPECT_EQ(OpenRecordArchiveFile(dir / "real" / r.file, back), 2);
    EXPECT_EQ(back.GetCount(), 1);
    std::filesystem::remove(dir / "real" / r.file);
    WriteTextForLinks(dir / "real" / r.file, "old");
  }
  size_t inReal = 0;
  for (auto& e : std::filesystem::directory_iterator(dir / "real")) inReal += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(inReal, 3u);  // nothing beside the three files
}

// A save over a file the user may not write fails and leaves the file as it was, even where the
// folder would let a new file take its name: another user's file, and the user's own made
// read-only. The save runs as a user without privileges, since the superuser may write anything.
TEST(RecordList, ASaveLeavesAFileTheUserMayNotWriteAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to run the save as another user";
  SaveFolderForLinks folder;
  const auto& dir = folder.path;
  ::chmod(dir.c_str(), 0777);  // anyone may add and rename files here
  constexpr uid_t kUser = 65534;
  const struct {
    const char* name;
    uid_t owner;
    mode_t mode;
    bool replaced;
  } rows[] = {
      {"others.norvdl", 0, 0644, false},
      {"readonly.norvdl", kUser, 0444, false},
      {"own.norvdl", kUser, 0644, true},
      {"othersShared.norvdl", 0, 0666, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto file = dir / r.name;
    WriteTextForLinks(file, "old");
    ASSERT_EQ(::chown(file.c_str(), r.owner, r.owner), 0);
    ASSERT_EQ(::chmod(file.c_str(), r.mode), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Entered first: the folders above it may be closed to that user.
      if (::chdir(dir.c_str()) != 0 || ::setresgid(kUser, kUser, kUser) != 0 || ::setresuid(kUser, kUser, kUser) != 0)
        ::_exit(3);
      try {
        CRecordList list;
        list.AddRecord(new CNorvRecord);
        SaveRecordArchiveFile(r.name, list, 2);
      } catch (const std::exception&) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3);
    EXPECT_EQ(WEXITSTATUS(status) == 0, r.replaced);
    const auto bytes = platform::ReadWholeFile(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()) == "old", !r.replaced);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, r.replaced ? kUser : r.owner);
  }
  const auto files = std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
  EXPECT_EQ(size_t(files), std::size(rows));  // no temporary left beside them
}

}  // namespace
