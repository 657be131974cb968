// Setup files: byte layout of a store, the loader's numbering, dropping, old form, damaged
// files and the standard records.


#include "config/config_preferences.h"
#include "config/config_settings.h"
#include "config_test_support.h"

#include "test_file_size_limit.h"

namespace {

using namespace configtest;

// The stored form of a default preferences record, written from the record's documented
// layout and defaults.
Bytes DefaultPreferencesBytes(int32_t id, std::u16string_view name, int32_t type = 14) {
  Hand h;
  h.i32(1).i32(type).i32(id).i32(0).i32(2).str(name).str(u"Empty Preferences");
  h.str(u"").str(u"").str(u"");
  for (int32_t v : {4, 4, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9106}) h.i32(v);
  for (int k = 0; k < 8; ++k) h.i32(-1);
  h.i32(0).i32(1).i32(0).i32(0);
  h.i32(48);
  for (int k = 0; k < 48; ++k) h.f32(0);
  h.i32(144);
  for (int k = 0; k < 144; ++k) h.f32(0);
  for (auto s : {u"1", u"2", u"3", u"4", u"1", u"2", u"3", u"4"}) h.str(s);
  h.i32(0).i32(0).i32(0).i32(0).i32(1);
  h.str(u"").str(u"52960374").str(u"KBLHP0");
  h.i32(0);
  h.str(u"52960374").str(u"").str(u"").str(u"TROMBELK4");
  h.i32(0).i32(3).i32(0).i32(0x412CCCCD);  // 10.8f, bit for bit
  h.i32(3);
  for (int n = 0; n < 3; ++n) h.i32(0).str(u"8909318163");
  // Older layouts (a stored 3..10 reads as 1) lack the later words and keep four edit flags.
  const int32_t layout = type >= 3 && type <= 10 ? 1 : type;
  h.i32(-1);
  if (layout >= 12) h.i32(0);
  if (layout >= 13) h.i32(1);
  if (layout >= 14) {
    h.str(u"");
  } else {
    h.i32(1).i32(1).i32(1).i32(1);
  }
  return h.b;
}

Bytes FileHead(int32_t kind, int32_t nextId, int32_t count) {
  return Hand().i32(2000).i32(1).i32(kind).i32(nextId).i32(count).b;
}

CConfigPreferences* Named(int32_t id, const char16_t* name) {
  auto* p = new CConfigPreferences;
  p->Id = id;
  p->Name = name;
  return p;
}

using SetupFile = ConfigTest;

// Ids 0, 1, 7, 3 are written as 0, 1, 2, 3 in that order behind the next id as it stood;
// the bytes are those of the documented layout (marked strings, float pattern of 10.8).
TEST_F(SetupFile, StoreWritesDocumentedBytesInIdOrder) {
  CConfigArray a(2);
  a.NextId = 9;
  a.Add(Named(7, u"Seven"));
  a.Add(Named(1, u"<Instrument Settings>"));
  a.Add(Named(0, u"<default>"));
  a.Add(Named(3, u"Three"));
  const auto path = dir / "VyxPreferences.dat";
  ASSERT_TRUE(a.SaveFile(path));

  Hand want;
  want.bytes(FileHead(2, 9, 4));
  want.bytes(DefaultPreferencesBytes(0, u"<default>"));
  want.bytes(DefaultPreferencesBytes(1, u"<Instrument Settings>"));
  want.bytes(DefaultPreferencesBytes(2, u"Seven"));
  want.bytes(DefaultPreferencesBytes(3, u"Three"));
  EXPECT_EQ(ReadFile(path), want.b);
  EXPECT_EQ(a.NextId, 4);
  EXPECT_EQ(a[0]->Id, 2);  // "Seven" renumbered in place
}

// A load numbers records by file position (dropped ones counted), drops empty names and
// refreshes "<default>" from the current defaults.
TEST_F(SetupFile, LoadNumbersByPositionDropsEmptyNamesRefreshesDefault) {
  CConfigPreferences odd;
  odd.Name = u"<default>";
  odd.PwrAutoOffTime = 77;
  Hand file;
  file.bytes(FileHead(2, 5, 5))
      .bytes(Stored(odd))
      .bytes(DefaultPreferencesBytes(1, u"<Instrument Settings>"))
      .bytes(DefaultPreferencesBytes(2, u""))
      .bytes(DefaultPreferencesBytes(3, u"Kept"))
      .bytes(DefaultPreferencesBytes(9, u"Last", 5));
  const auto path = dir / "p.dat";
  WriteFile(path, file.b);

  CConfigArray a(2);
  ASSERT_TRUE(a.LoadFile(path));
  ASSERT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a.NextId, 5);
  EXPECT_EQ(a[0]->Name, u"<default>");
  EXPECT_EQ(static_cast<CConfigPreferences*>(a[0])->PwrAutoOffTime, 4);
  EXPECT_EQ(a[2]->Name, u"Kept");
  EXPECT_EQ(a[2]->Id, 3);
  EXPECT_EQ(a[3]->Id, 4);
  EXPECT_EQ(a[3]->Type, 14);  // stored 5 read as 1, stored back as the current layout
  EXPECT_TRUE(ctx.messages.empty());
}

// A file whose first record has no name keeps no "<default>": both standard records are put
// back in their places (a plain reading would refresh a record that is not there).
TEST_F(SetupFile, MissingStandardRecordsAreInserted) {
  Hand file;
  file.bytes(FileHead(2, 3, 2)).bytes(DefaultPreferencesBytes(0, u"")).bytes(DefaultPreferencesBytes(5, u"Mine"));
  WriteFile(dir / "p.dat", file.b);
  CConfigArray a(2);
  ASSERT_TRUE(a.LoadFile(dir / "p.dat"));
  ASSERT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a[0]->Name, u"<default>");
  EXPECT_EQ(a[0]->Id, 0);
  EXPECT_EQ(a[1]->Name, u"Mine");  // position 1 in the file: id 1
  EXPECT_EQ(a[1]->Id, 1);
}

TEST_F(SetupFile, MissingFileGivesTheTwoStandardRecords) {
  CConfigArray a(4);
  ASSERT_TRUE(a.LoadFile(dir / "none.dat"));
  ASSERT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a[0]->Name, u"<default>");
  EXPECT_EQ(a[1]->Name, u"<Instrument Settings>");
  EXPECT_EQ(a[1]->Id, 1);
  EXPECT_EQ(a.NextId, 2);
  EXPECT_NE(dynamic_cast<CConfigSettings*>(a[1]), nullptr);

  CConfigArray b(4);
  EXPECT_FALSE(b.LoadFile(dir / "none.dat", TRUE));
  EXPECT_EQ(b.GetSize(), 0);
}

// Damaged files take the failure path: the message, a ".bak" copy beside them and exactly the
// two standard records. Counts are checked before they size anything.
TEST_F(SetupFile, DamagedFilesAreReportedBackedUpAndReplaced) {
  const Bytes good = Hand().bytes(FileHead(2, 2, 1)).bytes(DefaultPreferencesBytes(0, u"<default>")).b;
  auto patchWord = [&](Bytes b, size_t at, int32_t v) {
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  const size_t recordStart = 20;
  // The octave byte count follows the record head, three empty texts and 38 words.
  const size_t headBytes = 4 * 5 + (4 + 2 * 9) + (4 + 2 * 17);  // words, "<default>", "Empty Preferences"
  const size_t octaveCount = recordStart + headBytes + 3 * 4 + 38 * 4;
  const size_t thirdCount = octaveCount + 4 + 4 * 48;
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"truncated", Bytes(good.begin(), good.end() - 7)},
      {"octave count 47", patchWord(good, octaveCount, 47)},
      {"third-octave count 288", patchWord(good, thirdCount, 288)},
      {"record count past the end", patchWord(good, 16, 1000000)},
      {"negative record count", patchWord(good, 16, -1)},
      {"kind that makes no records", patchWord(good, 8, 7)},
      {"settings kind", patchWord(good, 8, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ctx.messages.clear();
    const auto path = dir / "VyxPreferences.dat";
    WriteFile(path, c.bytes);
    CConfigArray a(2);
    EXPECT_TRUE(a.LoadFile(path));
    EXPECT_EQ(a.GetSize(), 2);
    ASSERT_EQ(ctx.messages.size(), 1u);
    EXPECT_EQ(ctx.messages[0],
              u"Error occurred in trying to load your settings or preferences.  A backup has been made. ");
    EXPECT_EQ(ReadFile(dir / "VyxPreferences.bak"), c.bytes);
    EXPECT_EQ(ReadFile(path), c.bytes);  // the damaged file stays until it is written back
  }
}

// A failed store returns the reason and leaves the previous file as it was.
TEST_F(SetupFile, FailedStoreKeepsThePreviousFile) {
  CConfigArray a(2);
  a.LoadFile(dir / "none.dat");
  CString error;
  EXPECT_FALSE(a.SaveFile(dir / "missing-folder" / "p.dat", &error));
  EXPECT_FALSE(error.empty());

  // The target is a folder: the rename over it fails and it stays.
  std::filesystem::create_directories(dir / "busy.dat" / "inside");
  EXPECT_FALSE(a.SaveFile(dir / "busy.dat", &error));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "busy.dat" / "inside"));
  for (auto& e : std::filesystem::directory_iterator(dir)) EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A backup that cannot be finished (here a file-size limit, which binds root as well) is
// said, and the backup made before stays whole rather than being cut short.
TEST_F(SetupFile, BackupThatCannotFinishKeepsTheEarlierBackup) {
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  WriteFile(dir / "VyxPreferences.bak", earlier);
  Bytes damaged = Hand().bytes(FileHead(2, 2, 1)).bytes(DefaultPreferencesBytes(0, u"<default>")).b;
  damaged.resize(damaged.size() - 7);
  WriteFile(dir / "VyxPreferences.dat", damaged);
  CConfigArray a(2);
  BOOL loaded = FALSE;
  {
    TestFileSizeLimit full(damaged.size() / 2);
    loaded = a.LoadFile(dir / "VyxPreferences.dat");
  }
  EXPECT_TRUE(loaded);
  // No word of a backup made: the load's failure, then the backup's.
  EXPECT_EQ(ctx.messages, (std::vector<CString>{u"Error occurred in trying to load your settings or preferences. ",
                                                u"Failed to copy your settings/preferences"}));
  EXPECT_EQ(ReadFile(dir / "VyxPreferences.bak"), earlier);
  for (auto& e : std::filesystem::directory_iterator(dir)) EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// The earlier form: the first word (below 2000) is the next id, records keep the ids they
// read, narrow strings are widened and every record gets mode 0.
TEST_F(SetupFile, OldFormFileKeepsItsIds) {
  auto oldPrefs = [](int32_t id, std::string_view name) {
    Hand h;
    h.i32(1).i32(id).narrow(name);
    h.narrow("u1").narrow("").narrow("");
    for (int k = 0; k < 16; ++k) h.i32(k);  // AutoStore .. JackFunction
    for (int k = 0; k < 7; ++k) h.i32(100 + k);  // TactEnable .. Reserved3 (no GPS mode in type 1)
    h.narrow("old description");
    return h.b;
  };
  Hand file;
  file.i32(1999).i32(3).bytes(oldPrefs(0, "<default>")).bytes(oldPrefs(6, "Hall")).bytes(oldPrefs(8, ""));
  WriteFile(dir / "p.dat", file.b);
  CConfigArray a(2);
  ASSERT_TRUE(a.LoadFile(dir / "p.dat", TRUE));
  EXPECT_EQ(a.NextId, 1999);
  EXPECT_EQ(a.Version, 2000);
  ASSERT_EQ(a.GetSize(), 2);
  auto* hall = static_cast<CConfigPreferences*>(a[1]);
  EXPECT_EQ(hall->Id, 6);
  EXPECT_EQ(hall->Mode, 0);
  EXPECT_EQ(hall->Name, u"Hall");
  EXPECT_EQ(hall->UserText1, u"u1");
  EXPECT_EQ(hall->JackFunction, 15);
  EXPECT_EQ(hall->LockCombination, 105);
  EXPECT_EQ(hall->Description, u"old description");
}

TEST_F(SetupFile, ArrayLookupsAndNames) {
  CConfigArray a(2);
  a.LoadFile(dir / "none.dat");
  a.Add(Named(2, u"Hall A"));
  a[2]->Mode = 1;
  EXPECT_FALSE(a.DeleteById(0));
  EXPECT_FALSE(a.DeleteById(1));
  EXPECT_TRUE(a.ContainsName(u"Hall A", 1));
  EXPECT_FALSE(a.ContainsName(u"hall a", 1));
  EXPECT_FALSE(a.ContainsName(u"Hall A", 0));
  EXPECT_EQ(a.FindIdByName(u"Hall A", 1), 2);
  EXPECT_EQ(a.FindIdByName(u"Nope", 1), -1);
  EXPECT_TRUE(a.DeleteById(2));
  EXPECT_EQ(a.GetSize(), 2);

  struct {
    const char16_t* name;
    int32_t mode;
    const char16_t* full;
  } cases[] = {{u"Hall A", 1, u"Hall A.r"}, {u"Hall A", 0, u"Hall A.s"}, {u"Hall A", 2, u"Hall A.f"},
               {u"Hall A", 7, u"Hall A"},   {u"", 1, u"previous"}};
  for (auto& c : cases) {
    CConfig r;
    r.FullName = u"previous";
    r.Name = c.name;
    r.Mode = c.mode;
    r.UpdateFullName();
    EXPECT_EQ(r.FullName, c.full);
  }

  EXPECT_EQ(SetupFileName(1, 4), u"VyxSettings.dat");
  EXPECT_EQ(SetupFileName(2, 2), u"VyxPreferences.dat");
  EXPECT_EQ(SetupFileName(3, 4), u"Q47Settings.dat");
  EXPECT_EQ(SetupFileName(3, 2), u"Q47Preferences.dat");
}

// Record construction shows nothing, takes the facade only while connected and marks the
// three shared values unread.
TEST_F(SetupFile, ConstructionMarksSharedValuesUnread) {
  g_nLastRs232Mode = g_nLastUsbHostPower = g_nLastWeatherOption = 1;
  CConfigArray a(4);
  a.LoadFile(dir / "none.dat");
  EXPECT_EQ(g_nLastRs232Mode, 99);
  EXPECT_EQ(g_nLastUsbHostPower, 99);
  EXPECT_EQ(g_nLastWeatherOption, 99);
  EXPECT_TRUE(ctx.messages.empty());
  EXPECT_EQ(a[0]->CommMngr, nullptr);
}

}  // namespace
