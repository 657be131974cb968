#include "platform/registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "fixtures.h"
#include "platform/com.h"
#include "platform/profile.h"
#include "bounded_run.h"
#include "platform/text.h"
#include "platform/uihook.h"
#include "test_file_size_limit.h"

namespace fs = std::filesystem;
using platform::Hive;
using platform::Registry;
using platform::RegType;

namespace {
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("corvane-reg-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};
}  // namespace

TEST_F(RegistryTest, ValuesRoundTripWithNamesWithoutCase) {
  EXPECT_FALSE(Registry::GetString(Hive::CurrentUser, "Software\\Trevik\\Corvane\\Settings", "Unit").has_value());
  ASSERT_TRUE(Registry::SetString(Hive::CurrentUser, "Software\\Trevik\\Corvane\\Settings", "Unit", u"dB \"A\"\n\u00B5"));
  ASSERT_TRUE(Registry::SetDword(Hive::CurrentUser, "Software\\Trevik\\Corvane\\Settings", "Count", 0xFFFFFFFEu));
  const uint8_t blob[] = {0, 1, 0xFE, 0xFF};
  ASSERT_TRUE(Registry::SetBinary(Hive::CurrentUser, "software\\TREVIK\\corvane\\settings", "Blob", blob, 4));
  EXPECT_EQ(*Registry::GetString(Hive::CurrentUser, "SOFTWARE\\Trevik\\Corvane\\Settings", "unit"), u"dB \"A\"\n\u00B5");
  EXPECT_EQ(*Registry::GetDword(Hive::CurrentUser, "Software\\Trevik\\Corvane\\Settings", "COUNT"), 0xFFFFFFFEu);
  EXPECT_EQ(*Registry::GetBinary(Hive::CurrentUser, "Software\\Trevik\\Corvane\\Settings", "blob"),
            std::vector<uint8_t>(blob, blob + 4));
  EXPECT_FALSE(Registry::GetDword(Hive::CurrentUser, "Software\\Trevik\\Corvane\\Settings", "Unit").has_value());
  EXPECT_EQ(Registry::ValueNames(Hive::CurrentUser, "Software\\Trevik\\Corvane\\Settings").size(), 3u);

  EXPECT_EQ(platform::Profile::GetInt("Options", "Missing", 42), 42);
  EXPECT_TRUE(platform::Profile::WriteInt("Options", "Value", -5));
  EXPECT_EQ(platform::Profile::GetInt("options", "value", 42), -5);
}

// Names match in any case whatever the session's language: under a Turkish locale the C
// library keeps "I" apart from "i", so "SETTINGS" would be another key than "Settings".
TEST_F(RegistryTest, NamesMatchInAnyCaseInEveryLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "tr_TR.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(std::setlocale(LC_ALL, locale)) << "not generated (tools/install-deps --test)";
    ASSERT_TRUE(Registry::SetDword(Hive::CurrentUser, "Software\\Trevik\\Corvane\\Settings\\Link", "Link Timeout", 30));
    EXPECT_EQ(Registry::GetDword(Hive::CurrentUser, "SOFTWARE\\TREVIK\\CORVANE\\SETTINGS\\LINK", "LINK TIMEOUT"), 30u);
    ASSERT_TRUE(Registry::SetDword(Hive::CurrentUser, "software\\trevik\\corvane\\settings\\link", "link timeout", 31));
    EXPECT_EQ(Registry::ValueNames(Hive::CurrentUser, "Software\\Trevik\\Corvane\\Settings\\Link"),
              std::vector<std::string>{"Link Timeout"});  // one value, the first spelling kept
    EXPECT_TRUE(Registry::DeleteKey(Hive::CurrentUser, "SOFTWARE\\TREVIK\\CORVANE\\SETTINGS"));
    EXPECT_FALSE(Registry::KeyExists(Hive::CurrentUser, "Software\\Trevik\\Corvane\\Settings\\Link"));

    ASSERT_TRUE(platform::Profile::WriteInt("Communication", "Direct Port", 7));
    EXPECT_EQ(platform::Profile::GetInt("COMMUNICATION", "DIRECT PORT", 0), 7);
    // A hand-written INI file in capitals.
    ASSERT_TRUE(platform::WritePrivateProfileStringA("TAPI0", "DEVICE", "/dev/ttyIN", "QUENLINK.INI"));
    EXPECT_EQ(platform::GetPrivateProfileStringA("Tapi0", "Device", "", "QUENLINK.INI"), "/dev/ttyIN");
  }
  std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(RegistryTest, KeysAndClassesRoot) {
  ASSERT_TRUE(Registry::SetString(Hive::ClassesRoot, "CLSID\\{X}\\InprocServer32", "", u"/lib/x.so"));
  EXPECT_TRUE(Registry::KeyExists(Hive::CurrentUser, "Software\\Classes\\CLSID\\{X}"));
  EXPECT_EQ(Registry::SubKeys(Hive::ClassesRoot, "CLSID"), std::vector<std::string>{"{X}"});
  EXPECT_TRUE(Registry::DeleteKey(Hive::ClassesRoot, "clsid\\{x}"));
  EXPECT_FALSE(Registry::KeyExists(Hive::ClassesRoot, "CLSID\\{X}\\InprocServer32"));
  EXPECT_TRUE(Registry::KeyExists(Hive::ClassesRoot, "CLSID"));
  EXPECT_FALSE(Registry::DeleteValue(Hive::ClassesRoot, "CLSID", "none"));
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kEach = 40;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  const char* who = child == 0 ? "child" : "parent";
  for (int i = 0; i < kEach; ++i)
    Registry::SetDword(Hive::CurrentUser, "Software\\Race", std::string(who) + std::to_string(i), i);
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(Registry::ValueNames(Hive::CurrentUser, "Software\\Race").size(), 2u * kEach);
}

TEST_F(RegistryTest, DamagedFileLinesAreSkipped) {
  Registry::SetDword(Hive::CurrentUser, "Software\\A", "Good", 1);
  {
    FILE* f = std::fopen(Registry::FilePath().c_str(), "a");
    std::fputs("\"broken=\n[Software\nnot a value line\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(*Registry::GetDword(Hive::CurrentUser, "Software\\A", "Good"), 1u);
}

TEST_F(RegistryTest, CoCreateInstanceFindsTheRegisteredServer) {
  const CLSID clsid = {0x11112222, 0x3333, 0x4444, {1, 2, 3, 4, 5, 6, 7, 8}};
  IUnknown* obj = nullptr;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&obj)),
            REGDB_E_CLASSNOTREG);
  std::string lib = std::string(CORVANE_BIN_DIR) + "/libtest_com_server.so";
  Registry::SetString(Hive::ClassesRoot, "CLSID\\" + GuidToString(clsid) + "\\InprocServer32", "",
                      platform::FromUtf8(lib));
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&obj)), S_OK);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->Release(), 0u);
  const CLSID other = {0x99, 0, 0, {0}};
  Registry::SetString(Hive::ClassesRoot, "CLSID\\" + GuidToString(other) + "\\InprocServer32", "", u"/no/such.so");
  EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&obj)),
            REGDB_E_CLASSNOTREG);
}

TEST(ComValues, BstrVariantAndSafeArrayLayouts) {
  BSTR s = SysAllocString(u"abc");
  ASSERT_NE(s, nullptr);
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<uint8_t*>(s) - 4, 4);
  EXPECT_EQ(bytes, 6u);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(s[3], u'\0');
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = s;
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
  EXPECT_NE(copy.bstrVal, s);
  EXPECT_EQ(std::u16string(copy.bstrVal), u"abc");
  VariantClear(&copy);
  VariantClear(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);

  SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, 10);
  ASSERT_NE(sa, nullptr);
  EXPECT_EQ(sa->cDims, 1);
  EXPECT_EQ(sa->cbElements, 1u);
  int32_t ub = 0;
  SafeArrayGetUBound(sa, 1, &ub);
  EXPECT_EQ(ub, 9);
  VARTYPE vt = 0;
  SafeArrayGetVartype(sa, &vt);
  EXPECT_EQ(vt, VT_UI1);
  SafeArrayDestroy(sa);
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);

  GUID g{};
  ASSERT_TRUE(GuidFromString("{11112222-3333-4444-0102-030405060708}", &g));
  EXPECT_EQ(GuidToString(g), "{11112222-3333-4444-0102-030405060708}");
  EXPECT_FALSE(GuidFromString("{1111}", &g));
}

// Whatever lies where the profile should be, a read ends at once with nothing found, within
// bounded memory and without an exception; a write leaves the thing alone (it may still hold
// something) except where it holds a readable text, whose lines are all kept.
TEST_F(RegistryTest, WhateverLiesInPlaceOfTheProfileNothingHangsOrIsLost) {
  const std::string path = Registry::FilePath();
  fixtures::ForEachSpecialFile(
      {path},
      [] {
        const bool found = Registry::GetDword(Hive::CurrentUser, "Software\\A", "Good").has_value();
        const bool written = Registry::SetDword(Hive::CurrentUser, "Software\\A", "Good", 1);
        const bool back = Registry::GetDword(Hive::CurrentUser, "Software\\A", "Good") == 1u;
        return (found ? 100 : 0) + (written ? 10 : 0) + (back ? 1 : 0);
      },
      [&](const fixtures::SpecialFile& k, const fixtures::BoundedRun& run) {
        SCOPED_TRACE(k.what);
        const bool readable = k.kind == fixtures::SpecialKind::kEmpty || k.kind == fixtures::SpecialKind::kNoLineEnd;
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.result, readable ? 11 : 0);
        EXPECT_LT(run.peakBytes, uint64_t(64) << 20);
        if (k.kind == fixtures::SpecialKind::kFolder) {
          EXPECT_TRUE(fs::is_directory(path));
        }
        if (k.kind == fixtures::SpecialKind::kHuge) {
          EXPECT_EQ(fs::file_size(path), uintmax_t(256) << 20);
        }
        if (k.kind == fixtures::SpecialKind::kNoLineEnd) {
          EXPECT_GT(fs::file_size(path), uintmax_t(8) << 20);
        }
      });
}

// Lines the profile cannot read (hand edits, a damaged tail, bytes of anything) are written
// back as they stood when a setting changes; only the values the program knows are rewritten.
namespace {
// Keeps what the profile told the user.
struct RegistryToldHook : platform::UiHook {
  std::vector<std::u16string> texts;
  int MessageBox(std::u16string_view text, std::u16string_view, unsigned) override {
    texts.emplace_back(text);
    return platform::IDOK;
  }
  std::unique_ptr<platform::ProgressUi> CreateProgress(std::u16string_view) override { return nullptr; }
};

std::string RegistryFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// Settings, recent files and passwords written where the disk fills half-way, or is full: the
// profile stays byte for byte, the value reads back as it was, no temporary is left, and the
// user is told once which file and why (not again at every setting that follows).
TEST_F(RegistryTest, WritesOntoAFullDiskKeepTheProfileAndAreToldOnce) {
  ASSERT_TRUE(platform::Profile::WriteString("Recent File List", "File1", u"/home/a/first.norvdl"));
  ASSERT_TRUE(platform::Profile::WriteInt("Connection", "AnalogPassword", 1234));
  const std::string path = Registry::FilePath();
  const std::string before = RegistryFileText(path);
  RegistryToldHook hook;
  platform::SetUiHook(&hook);
  struct {
    const char* what;
    std::function<bool()> write;
    std::function<bool()> unchanged;
  } writes[] = {
      {"setting", [] { return platform::Profile::WriteInt("Options", "SGFullScreen", 1); },
       [] { return platform::Profile::GetInt("Options", "SGFullScreen", -1) == -1; }},
      {"recent file", [] { return platform::Profile::WriteString("Recent File List", "File1", u"/home/a/second.norvdl"); },
       [] { return platform::Profile::GetString("Recent File List", "File1", u"") == u"/home/a/first.norvdl"; }},
      {"password", [] { return platform::Profile::WriteInt("Connection", "AnalogPassword", 98765432); },
       [] { return platform::Profile::GetInt("Connection", "AnalogPassword", 0) == 1234; }},
  };
  for (const size_t room : {size_t{0}, before.size() - 1}) {
    for (const auto& w : writes) {
      SCOPED_TRACE(std::string(w.what) + " room " + std::to_string(room));
      bool written = true;
      {
        TestFileSizeLimit full(room);
        ASSERT_TRUE(full.ok());
        written = w.write();
      }
      EXPECT_FALSE(written);
      EXPECT_TRUE(w.unchanged());
      EXPECT_EQ(RegistryFileText(path), before);
      EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), {}), 1);
    }
    // Told once for the three writes: the file and the system's reason.
    ASSERT_EQ(hook.texts.size(), 1u) << room;
    const std::string told = platform::ToUtf8(hook.texts[0]);
    EXPECT_NE(told.find(path), std::string::npos) << told;
    EXPECT_NE(told.find(std::strerror(EFBIG)), std::string::npos) << told;
    hook.texts.clear();
    // A write with room again (the same value: the file stays as it was) ends the silence, so
    // the next failure is told anew.
    ASSERT_TRUE(platform::Profile::WriteInt("Connection", "AnalogPassword", 1234));
    ASSERT_EQ(RegistryFileText(path), before);
    EXPECT_TRUE(hook.texts.empty());
  }
  platform::SetUiHook(nullptr);
}

TEST_F(RegistryTest, DamagedLinesAreKeptVerbatimAtTheNextWrite) {
  const std::string damaged[] = {"some words before any key", "\"broken=", "[unclosed key",
                                 std::string("\x01\xFE\xFF binary \x7F", 13), "\"Name\"=unknown:type"};
  {
    std::ofstream out(Registry::FilePath(), std::ios::binary);
    out << "Corvane Registry 1\n" << damaged[0] << "\n\n[HKEY_CURRENT_USER\\Software\\A]\n\"Good\"=dword:00000005\n";
    for (size_t i = 1; i < std::size(damaged); ++i) out << damaged[i] << "\r\n";
  }
  EXPECT_EQ(*Registry::GetDword(Hive::CurrentUser, "Software\\A", "Good"), 5u);
  ASSERT_TRUE(Registry::SetDword(Hive::CurrentUser, "Software\\B", "Other", 2));
  std::ifstream in(Registry::FilePath(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& line : damaged) EXPECT_NE(text.find(line + "\n"), std::string::npos) << line;
  EXPECT_EQ(*Registry::GetDword(Hive::CurrentUser, "Software\\A", "Good"), 5u);
  EXPECT_EQ(*Registry::GetDword(Hive::CurrentUser, "Software\\B", "Other"), 2u);
}

// Value lines the profile can only half read (a text that is no UTF-8 or holds an escape the
// profile never writes, a number with stray letters or beyond its width, hex bytes with stray
// characters) read as absent, so the default counts, and stand as they were at the next write.
TEST_F(RegistryTest, HalfReadableValuesReadAsAbsentAndAreKeptVerbatim) {
  struct Case {
    const char* name;
    std::string line;
    RegType type;
  };
  const Case cases[] = {
      {"latin-1 text", std::string("\"V\"=\"/home/u/caf\xE9.norvdl\""), RegType::String},
      {"unknown escape", R"("V"="C:\temp\x.norvdl")", RegType::String},
      {"text then more", R"("V"="abc" and more)", RegType::String},
      {"dword with letters", "\"V\"=dword:6x", RegType::Dword},
      {"dword too wide", "\"V\"=dword:1234567890", RegType::Dword},
      {"dword empty", "\"V\"=dword:", RegType::Dword},
      {"qword too wide", "\"V\"=qword:12345678901234567", RegType::Qword},
      {"hex with letters", "\"V\"=hex:2c,00,zz,00", RegType::Binary},
      {"hex byte too wide", "\"V\"=hex:2c,100", RegType::Binary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(Registry::FilePath(), std::ios::binary | std::ios::trunc);
      out << "Corvane Registry 1\n\n[HKEY_CURRENT_USER\\Software\\A]\n" << c.line << "\n";
    }
    switch (c.type) {
      case RegType::String: EXPECT_FALSE(Registry::GetString(Hive::CurrentUser, "Software\\A", "V")); break;
      case RegType::Dword: EXPECT_FALSE(Registry::GetDword(Hive::CurrentUser, "Software\\A", "V")); break;
      default: EXPECT_FALSE(Registry::GetValue(Hive::CurrentUser, "Software\\A", "V")); break;
    }
    ASSERT_TRUE(Registry::SetDword(Hive::CurrentUser, "Software\\A", "Other", 2));
    std::ifstream in(Registry::FilePath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\n" + c.line + "\n"), std::string::npos) << text;
  }
  // What the profile writes itself still reads back, the widest values included.
  const uint8_t bytes[] = {0x00, 0x2c, 0xff};
  ASSERT_TRUE(Registry::SetString(Hive::CurrentUser, "Software\\A", "T", u"a\\b \"q\"\n\u00e9\U0001F600"));
  ASSERT_TRUE(Registry::SetDword(Hive::CurrentUser, "Software\\A", "D", 0xffffffffu));
  ASSERT_TRUE(Registry::SetBinary(Hive::CurrentUser, "Software\\A", "B", bytes, sizeof bytes));
  platform::RegValue q;
  q.type = RegType::Qword;
  q.number = ~uint64_t(0);
  ASSERT_TRUE(Registry::SetValue(Hive::CurrentUser, "Software\\A", "Q", q));
  ASSERT_TRUE(Registry::SetDword(Hive::CurrentUser, "Software\\A", "Other", 3));  // one more rewrite
  EXPECT_EQ(Registry::GetString(Hive::CurrentUser, "Software\\A", "T"), u"a\\b \"q\"\n\u00e9\U0001F600");
  EXPECT_EQ(Registry::GetDword(Hive::CurrentUser, "Software\\A", "D"), 0xffffffffu);
  EXPECT_EQ(Registry::GetBinary(Hive::CurrentUser, "Software\\A", "B"), std::vector<uint8_t>(bytes, bytes + 3));
  EXPECT_EQ(Registry::GetValue(Hive::CurrentUser, "Software\\A", "Q")->number, ~uint64_t(0));
}

// The profile is read again whenever another process has changed it, also at the same size,
// and a clean exit leaves no lock file beside it.
TEST_F(RegistryTest, ChangesOfAnotherProcessAreSeenAndNoLockFileStays) {
  ASSERT_TRUE(Registry::SetDword(Hive::CurrentUser, "Software\\A", "V", 1));
  EXPECT_EQ(*Registry::GetDword(Hive::CurrentUser, "Software\\A", "V"), 1u);
  const fixtures::BoundedRun other = fixtures::RunBounded(
      [] { return Registry::SetDword(Hive::CurrentUser, "Software\\A", "V", 2) ? 1 : 0; }, std::chrono::seconds(20));
  ASSERT_EQ(other.result, 1);
  EXPECT_EQ(*Registry::GetDword(Hive::CurrentUser, "Software\\A", "V"), 2u);  // same size, new value
  EXPECT_FALSE(fs::exists(Registry::FilePath() + ".lock"));
  ASSERT_TRUE(platform::WritePrivateProfileStringA("COM1", "Device", "/dev/x", "QUENLINK.INI"));
  EXPECT_FALSE(fs::exists(platform::ResolveProfilePath("QUENLINK.INI") + ".lock"));
}

// QUENLINK.INI and every INI file read through the profile functions: the same kinds read as
// empty (defaults), and a write never replaces what cannot be read.
TEST_F(RegistryTest, IniFilesOfEveryKindReadAsEmptyAndAreNotReplaced) {
  fixtures::ForEachSpecialFile(
      {platform::ResolveProfilePath("QUENLINK.INI")},
      [] {
        const std::string device = platform::GetPrivateProfileStringA("COM1", "Device", "none", "QUENLINK.INI");
        const bool written = platform::WritePrivateProfileStringA("COM1", "Device", "/dev/x", "QUENLINK.INI");
        return (device == "none" ? 1 : 0) + (written ? 10 : 0);
      },
      [](const fixtures::SpecialFile& k, const fixtures::BoundedRun& run) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.result, k.kind == fixtures::SpecialKind::kEmpty ? 11 : 1);  // 8 MiB is no INI line
        EXPECT_LT(run.peakBytes, uint64_t(64) << 20);
      });
}
