// Text conversions, archive time text, the numeric locale, XDG folders, the user-interface
// hook, dynamic loading and the process heap.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "platform/dynload.h"
#include "platform/folders.h"
#include "platform/heap.h"
#include "platform/locale.h"
#include "platform/text.h"
#include "platform/time.h"
#include "platform/uihook.h"

namespace fs = std::filesystem;

namespace {

TEST(Text, Utf8AndUtf16) {
  const std::u16string text = u"a\u00E9\u20AC\U0001F600z";
  EXPECT_EQ(platform::ToUtf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(text)), text);
  EXPECT_EQ(platform::ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // a lone surrogate

  // Byte sequences that are no characters each become one U+FFFD per bad lead byte.
  struct Case { const char* bytes; const char16_t* text; } cases[] = {
      {"\xC0\x80", u"\uFFFD\uFFFD"},              // overlong NUL
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},    // overlong '/'
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // a surrogate code point
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"ab\xE2\x82", u"ab\uFFFD\uFFFD"},          // cut short
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::FromUtf8(c.bytes), c.text) << c.bytes;
}

TEST(Text, Windows1252KeepsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::u16string wide = platform::FromCp1252(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(wide[0x80], u'\u20AC');
  EXPECT_EQ(wide[0x9F], u'\u0178');
  EXPECT_EQ(platform::ToCp1252(wide), all);
  EXPECT_EQ(platform::ToCp1252(u"\u0394\u4E2D"), "??");  // characters the page lacks
}

// Names and protocol words change case alike in every session: under a Turkish locale the C
// library would upper "i" to a dotted capital and lower "I" to a dotless i.
TEST(Text, CaseOfNamesIsTheSameInEveryLocale) {
  const struct {
    const char16_t* text;
    const char16_t* upper;
    const char16_t* lower;
  } cases[] = {
      {u"file", u"FILE", u"file"},
      {u"GetSystemInfo", u"GETSYSTEMINFO", u"getsysteminfo"},
      {u"\u00E9t\u00E9 \u00D6l\u00E7\u00FCm", u"\u00C9T\u00C9 \u00D6L\u00C7\u00DCM",
       u"\u00E9t\u00E9 \u00F6l\u00E7\u00FCm"},
      {u"\u0131\u0130", u"I\u0130", u"\u0131i"},  // the Turkish letters keep their own pairs
      {u"\U0001F600x", u"\U0001F600X", u"\U0001F600x"},
  };
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "tr_TR.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(std::setlocale(LC_ALL, locale)) << "not generated (tools/install-deps --test)";
    for (const auto& c : cases) {
      EXPECT_EQ(platform::ToUpper(c.text), c.upper) << platform::ToUtf8(c.text);
      EXPECT_EQ(platform::ToLower(c.text), c.lower) << platform::ToUtf8(c.text);
      EXPECT_TRUE(platform::EqualsNoCase(c.text, c.lower)) << platform::ToUtf8(c.text);
    }
    EXPECT_TRUE(platform::EqualsNoCase(u"GETSYSTEMINFO", u"GetSystemInfo"));
    EXPECT_FALSE(platform::EqualsNoCase(u"I", u"\u0131"));
    EXPECT_FALSE(platform::EqualsNoCase(u"file", u"files"));
  }
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(Time, CompactUtcTextAndItsRangeRule) {
  EXPECT_EQ(platform::FormatCompactUtc(1709209800), "20240229123000");
  EXPECT_EQ(platform::FormatCompactUtc(0), "19700101000000");
  struct Case { const char* text; platform::Time64 time; } cases[] = {
      {"20240229123000", 1709209800},
      {"19700101000000", 0},
      {"30001231235959", 32535215999},
      {"19691231235959", 0},  // year before 1970
      {"30010101000000", 0},  // year after 3000
      {"20240001000000", 0},  // month 0
      {"20241301000000", 0},  // month 13
      {"20240100000000", 0},  // day 0
      {"20240132000000", 0},  // day 32
      {"2024022912300", 0},   // 13 characters
      {"2024-2-9123000", 0},  // not digits
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ParseCompactUtc(c.text), c.time) << c.text;
}

// The compact text is made and read without the C library; it must give what gmtime/strftime
// and timegm give for every time, including the edges of the four-digit years where the C
// library takes over again.
std::string CLibraryCompactUtc(platform::Time64 t) { return platform::FormatTime(t, "%Y%m%d%H%M%S", true); }

platform::Time64 CLibraryParse(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1970 || year > 3000 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<platform::Time64>(timegm(&tm));
}

TEST(Time, CompactUtcTextMatchesTheCLibrary) {
  const platform::Time64 cases[] = {
      0, -1, 1709209800, 951782400, 951868799,  // 2000-02-29, the leap day of a century year
      4107542399, 4107542400,                   // 2100-02-28 23:59:59, 2100-03-01
      -2203891200, -2208988800,                 // 1900-03-01, 1900-01-01
      32535215999, 32535216000,                 // the last second of 3000, the first of 3001
      -30610224000, -30610224001,               // 1000-01-01 and the second before it
      253402300799, 253402300800,               // 9999-12-31 23:59:59 and the year 10000
      -62167219200, INT64_MAX, INT64_MIN,       // year 0 and times gmtime cannot take
  };
  for (platform::Time64 t : cases) EXPECT_EQ(platform::FormatCompactUtc(t), CLibraryCompactUtc(t)) << t;

  std::mt19937_64 rng(20240229);
  std::uniform_int_distribution<platform::Time64> wide(-40000000000, 260000000000);
  std::uniform_int_distribution<platform::Time64> archived(-86400, 32535216000);
  for (int i = 0; i < 200000; ++i) {
    const platform::Time64 t = (i % 2 ? wide : archived)(rng);
    char digits[14];
    const bool fast = platform::FormatCompactUtc(t, digits);
    const std::string expected = CLibraryCompactUtc(t);
    ASSERT_EQ(platform::FormatCompactUtc(t), expected) << t;
    if (fast) {
      ASSERT_EQ(std::string(digits, 14), expected) << t;
    }
    // Read back: the same instant within 1970..3000, time 0 outside.
    const platform::Time64 back = t >= 0 && t <= 32535215999 ? t : 0;
    if (expected.size() == 14) {
      ASSERT_EQ(platform::ParseCompactUtc(expected), back) << expected;
    }
  }
}

TEST(Time, DayCacheGivesWhatTheFreeFunctionsGive) {
  // Steps within a day, across midnight, backwards, and jumps out of the four-digit years and
  // out of 1970..3000, through one cache.
  platform::CompactUtcDayCache cache;
  std::mt19937_64 rng(99);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<platform::Time64> step(-3, 90000), far(-40000000000, 260000000000);
  platform::Time64 t = 1700000000;
  for (int i = 0; i < 100000; ++i) {
    t = kind(rng) == 0 ? far(rng) : t + step(rng);
    uint8_t wide[28];
    char direct[14];
    const bool ok = cache.FormatUtf16(t, wide);
    ASSERT_EQ(ok, platform::FormatCompactUtc(t, direct)) << t;
    if (!ok) continue;
    std::string text;
    for (int k = 0; k < 14; ++k) {
      ASSERT_EQ(wide[2 * k + 1], 0) << t;
      text += static_cast<char>(wide[2 * k]);
    }
    ASSERT_EQ(text, std::string(direct, 14)) << t;
    // Reading back, also with a time-of-day digit pushed past its range or made a non-digit.
    const int change = kind(rng);
    if (change == 0) wide[16 + 4 * (i % 3)] = '9';
    if (change == 1) wide[2 * (i % 14) + 1] = 0x06;  // a character outside ASCII
    std::string changed;
    for (int k = 0; k < 14; ++k) changed += static_cast<char>(wide[2 * k]);
    platform::Time64 back = -7;
    const bool digits = cache.ParseUtf16(wide, back);
    ASSERT_EQ(digits, change != 1) << text;
    if (digits) {
      ASSERT_EQ(back, platform::ParseCompactUtc(changed)) << changed;
    }
  }
}

TEST(Time, CompactUtcParseMatchesTimegmForEveryFieldValue) {
  // Days past the month's end and hours, minutes or seconds up to 99 run on as timegm has them.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> year(1960, 3010), month(0, 13), day(0, 32), field(0, 99);
  for (int i = 0; i < 200000; ++i) {
    const int y = year(rng), mo = month(rng), d = day(rng), h = field(rng), mi = field(rng), s = field(rng);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", y, mo, d, h, mi, s);
    ASSERT_EQ(platform::ParseCompactUtc(text), CLibraryParse(y, mo, d, h, mi, s)) << text;
  }
}

// Restores the numeric locale whatever the test does.
class NumericLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* now = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = now ? now : "C";
  }
  void TearDown() override { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  std::string saved_;
};

TEST_F(NumericLocale, ListSeparatorFollowsTheDecimalSeparator) {
  ASSERT_TRUE(std::setlocale(LC_NUMERIC, "C"));
  EXPECT_EQ(platform::DecimalSeparator(), '.');
  EXPECT_EQ(platform::ListSeparator(), ',');
  EXPECT_EQ(platform::ToUtf8(platform::Format("%.1f", 1.5)), "1.5");

  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not generated";
  EXPECT_EQ(platform::DecimalSeparator(), ',');
  EXPECT_EQ(platform::ListSeparator(), ';');
  EXPECT_EQ(platform::ToUtf8(platform::Format("%.1f", 1.5)), "1,5");
  // Formats that are not the user's own texts are parsed with "." whatever the locale.
  double v = 0;
  EXPECT_TRUE(platform::ParseFloatC("1.5", &v));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(platform::ParseFloatC("1,5", &v));
  EXPECT_FALSE(platform::ParseFloatC("", &v));
}

// The locale the program takes at start-up from the environment: its decimal symbol, the list
// separator that goes with it and what printf writes agree, so a file written with them can be
// read back. A decimal symbol of more than one byte (Pashto's U+066B) would be cut to its first
// byte where the program carries it as one character ("12\xD9" in a text export): numbers keep
// the C forms there, and what the user types in the locale's own form is still read.
TEST_F(NumericLocale, UserLocaleAtStartUp) {
  const struct {
    const char* locale;
    char point, list;
    const char* printed;
  } cases[] = {{"fr_FR.UTF-8", ',', ';', "1234,50"}, {"de_CH.UTF-8", '.', ',', "1234.50"},
               {"en_IN", '.', ',', "1234.50"},        {"fa_IR", '.', ',', "1234.50"},
               {"ps_AF.UTF-8", '.', ',', "1234.50"}};
  const std::string savedLocale = std::setlocale(LC_ALL, nullptr);
  const char* env = std::getenv("LC_ALL");
  const std::optional<std::string> savedEnv = env ? std::optional<std::string>(env) : std::nullopt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    ::setenv("LC_ALL", c.locale, 1);
    const std::string before = platform::SetUserLocale();
    EXPECT_NE(std::string(std::setlocale(LC_CTYPE, nullptr)), "C") << "not generated (tools/install-deps --test)";
    EXPECT_EQ(platform::DecimalSeparator(), c.point);
    EXPECT_EQ(platform::ListSeparator(), c.list);
    EXPECT_EQ(platform::ToUtf8(platform::Format("%.2f", 1234.5)), c.printed);
    platform::RestoreLocale(before);
  }
  if (savedEnv) ::setenv("LC_ALL", savedEnv->c_str(), 1);
  else ::unsetenv("LC_ALL");
  ASSERT_TRUE(std::setlocale(LC_ALL, "ps_AF.UTF-8")) << "not generated (tools/install-deps --test)";
  EXPECT_EQ(platform::UserNumberToC("12\u066B5"), "12.5");
  std::setlocale(LC_ALL, savedLocale.c_str());
}

// A number typed in the user's locale, as the C form strtod reads ("" where it is refused):
// the locale's decimal symbol and thousands grouping (where a group of another size makes
// no number rather than a different one), blanks or apostrophes of either kind where the
// locale groups with one, and digits that are not ASCII.
TEST_F(NumericLocale, TypedNumbersInTheUsersLocale) {
  const struct {
    const char* locale;
    const char* typed;
    const char* c;
  } cases[] = {
      {"C", "1234.5", "1234.5"},
      {"C", " -7 ", "-7"},
      {"C", "1e3", "1e3"},
      {"C", "1,234.5", ""},
      {"C", "1 234", ""},
      {"C", "12.5x", ""},
      {"C", ".", ""},
      {"C", "", ""},
      {"C", "1e", ""},
      {"de_DE.UTF-8", "1.234,5", "1234.5"},
      {"de_DE.UTF-8", "1.234.567", "1234567"},
      {"de_DE.UTF-8", "12,5", "12.5"},
      {"de_DE.UTF-8", "12.5", ""},
      {"de_DE.UTF-8", "1.23,4", ""},
      {"de_DE.UTF-8", ".234", ""},
      {"fr_FR.UTF-8", "1 234,5", "1234.5"},
      {"fr_FR.UTF-8", "1\u202F234,5", "1234.5"},
      {"fr_FR.UTF-8", "-1\u00A0234\u00A0567,25", "-1234567.25"},
      {"fr_FR.UTF-8", "1234,5", "1234.5"},
      {"fr_FR.UTF-8", "12 34,5", ""},
      {"fr_FR.UTF-8", "1  234", ""},
      {"fr_FR.UTF-8", "1 234.5", ""},
      {"de_CH.UTF-8", "1'234.5", "1234.5"},
      {"de_CH.UTF-8", "1\u2019234\u2019567", "1234567"},
      {"de_CH.UTF-8", "1'23.5", ""},
      {"de_CH.UTF-8", "1,5", ""},
      {"en_IN", "12,34,567", "1234567"},
      {"en_IN", "12,345.75", "12345.75"},
      {"en_IN", "1,234,567", ""},
      {"en_IN", "123,456", ""},
      {"fa_IR", "\u06F1\u06F2\u066B\u06F5", "12.5"},
      {"fa_IR", "\u06F1\u066C\u06F2\u06F3\u06F4", "1234"},
      {"fa_IR", "\u0661\u0662.\u0665", "12.5"},
      {"fa_IR", "-3.25", "-3.25"},
      {"ps_AF.UTF-8", "12\u066B5", "12.5"},
      {"ps_AF.UTF-8", "1\u066C234", "1234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed + "\"");
    if (!std::setlocale(LC_NUMERIC, c.locale)) {
      ADD_FAILURE() << c.locale << " is not generated (tools/install-deps --test)";
      continue;
    }
    EXPECT_EQ(platform::UserNumberToC(c.typed), c.c);
  }
}

class XdgFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("corvane-xdg-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    Keep("XDG_DATA_HOME", dataSaved_);
    Keep("XDG_CONFIG_HOME", configSaved_);
    Keep("HOME", homeSaved_);
    Keep("XDG_DOCUMENTS_DIR", documentsSaved_);
  }
  void TearDown() override {
    Restore("XDG_DATA_HOME", dataSaved_);
    Restore("XDG_CONFIG_HOME", configSaved_);
    Restore("HOME", homeSaved_);
    Restore("XDG_DOCUMENTS_DIR", documentsSaved_);
    fs::remove_all(root_);
  }
  static void Keep(const char* name, std::optional<std::string>& saved) {
    const char* v = std::getenv(name);
    if (v) saved = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& saved) {
    if (saved) setenv(name, saved->c_str(), 1);
    else unsetenv(name);
  }
  fs::path root_;
  std::optional<std::string> dataSaved_, configSaved_, homeSaved_, documentsSaved_;
};

TEST_F(XdgFolders, MappedOntoXdgAndCreatedOnDemand) {
  setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  EXPECT_EQ(platform::CommonDataFolder(), root_ / "data" / "Trevik" / "Corvane");
  EXPECT_TRUE(fs::is_directory(root_ / "data" / "Trevik" / "Corvane"));
  EXPECT_EQ(platform::ConfigFolder(), root_ / "config" / "Trevik");
  EXPECT_TRUE(fs::is_directory(root_ / "config" / "Trevik"));

  // A relative XDG path is ignored, as the XDG rules say: the home default is used.
  setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_EQ(platform::CommonDataFolder().parent_path().parent_path(), platform::HomeFolder() / ".local" / "share");

  // A folder that cannot be made gives an empty path, not a path to nothing.
  fs::create_directories(root_);
  std::ofstream(root_ / "file") << "x";
  setenv("XDG_DATA_HOME", (root_ / "file").c_str(), 1);
  EXPECT_TRUE(platform::CommonDataFolder().empty());
  EXPECT_FALSE(platform::ProgramFolder().empty());
}

// Without a usable $HOME the account's own home is the home: the shared /tmp would put the
// profile (with its passwords) and the data folders where another user can make them first.
TEST_F(XdgFolders, HomeWithoutTheVariableIsTheAccountsHome) {
  const struct passwd* account = ::getpwuid(::getuid());
  if (!account || !account->pw_dir || account->pw_dir[0] != '/') GTEST_SKIP() << "this account has no home of its own";
  const fs::path accountHome = account->pw_dir;
  struct Case {
    const char* what;
    std::optional<std::string> home;  // the variable; none: unset
    fs::path expected;
  };
  const Case cases[] = {
      {"unset", std::nullopt, accountHome},
      {"empty", std::string(), accountHome},
      {"relative", std::string("relative/home"), accountHome},
      {"absolute", (root_ / "home").string(), root_ / "home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.home) setenv("HOME", c.home->c_str(), 1);
    else unsetenv("HOME");
    EXPECT_EQ(platform::HomeFolder(), c.expected);
  }
}

// The documents folder as a desktop keeps it: user-dirs.dirs (translated names, $HOME written
// out), then the variable, then ~/Documents, then the home folder.
TEST_F(XdgFolders, DocumentsFolderComesFromUserDirsFile) {
  const fs::path home = root_ / "home", config = root_ / "config";
  fs::create_directories(home / "Dokumente");
  fs::create_directories(config);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  const fs::path file = config / "user-dirs.dirs";
  struct Case {
    const char* what;
    std::string text;  // the file's contents
    fs::path expected;
  };
  const Case cases[] = {
      {"written by the desktop",
       "# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       home / "Dokumente"},
      {"CR LF and blanks", "  XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"  \r\n", home / "Dokumente"},
      {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/papers\"\n", "/srv/papers"},
      {"escaped quote", "XDG_DOCUMENTS_DIR=\"$HOME/say \\\"hi\\\"\"\n", home / "say \"hi\""},
      {"the last line counts", "XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home / "Dokumente"},
      {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", home},
      {"commented out", "#XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home},
      {"relative: not a folder", "XDG_DOCUMENTS_DIR=\"Dokumente\"\n", home},
      {"$HOMEBODY is not $HOME", "XDG_DOCUMENTS_DIR=\"$HOMEBODY/x\"\n", home},
      {"unclosed quote", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\n", home},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    EXPECT_EQ(platform::DocumentsFolder(), c.expected);
  }

  // Without the file: the variable, then ~/Documents, then home.
  fs::remove(file);
  setenv("XDG_DOCUMENTS_DIR", (root_ / "env-docs").c_str(), 1);
  EXPECT_EQ(platform::DocumentsFolder(), root_ / "env-docs");
  unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(platform::DocumentsFolder(), home);
  fs::create_directories(home / "Documents");
  EXPECT_EQ(platform::DocumentsFolder(), home / "Documents");

  // A pipe or a folder in the file's place is passed over at once, never waited on.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(platform::DocumentsFolder(), home / "Documents");
  fs::remove(file);
  fs::create_directories(file);
  EXPECT_EQ(platform::DocumentsFolder(), home / "Documents");
}

struct AnsweringHook : platform::UiHook {
  std::u16string lastText;
  int MessageBox(std::u16string_view text, std::u16string_view, unsigned) override {
    lastText = text;
    return platform::IDYES;
  }
  std::unique_ptr<platform::ProgressUi> CreateProgress(std::u16string_view) override { return nullptr; }
};

TEST(UiHook, WithoutAHookMessagesGoToStandardErrorWithTheHarmlessAnswer) {
  ASSERT_EQ(platform::GetUiHook(), nullptr);
  struct Case { unsigned type; int answer; } cases[] = {
      {platform::MB_OK | platform::MB_ICONWARNING, platform::IDOK},
      {platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDNO},
      {platform::MB_OKCANCEL, platform::IDCANCEL},
      {platform::MB_YESNOCANCEL, platform::IDCANCEL},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(platform::ShowMessage(u"Disk full", u"Corvane", c.type), c.answer) << c.type;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Corvane: Disk full\n");
  }
  EXPECT_EQ(platform::CreateProgress(u"Loading"), nullptr);

  AnsweringHook hook;
  platform::SetUiHook(&hook);
  EXPECT_EQ(platform::ShowMessage(u"Go on?", u"Corvane", platform::MB_YESNO), platform::IDYES);
  EXPECT_EQ(hook.lastText, u"Go on?");
  platform::SetUiHook(nullptr);
}

TEST(DynLoad, LoadsSymbolsAndReportsFailures) {
  platform::Library missing;
  EXPECT_FALSE(missing.Load("/nonexistent/libnothing.so"));
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_FALSE(missing.Error().empty());
  EXPECT_EQ(missing.Symbol("anything"), nullptr);

  platform::Library libc("libc.so.6");
  ASSERT_TRUE(libc.IsLoaded()) << libc.Error();
  auto len = libc.Get<size_t (*)(const char*)>("strlen");
  ASSERT_NE(len, nullptr);
  EXPECT_EQ(len("four"), 4u);
  EXPECT_EQ(libc.Symbol("no_such_symbol_here"), nullptr);
}

TEST(Heap, BlocksAreZeroFilledAndFreedByAnyone) {
  auto* p = static_cast<unsigned char*>(platform::HeapAllocZero(64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;
  std::free(p);  // what a caller in another module does
  void* empty = platform::HeapAllocZero(0);
  EXPECT_NE(empty, nullptr);
  platform::HeapFree(empty);
}

}  // namespace
