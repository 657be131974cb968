/*
 * Checks what CBaseComm gives a link that defines only the required operations: neutral defaults,
 * a log that never disturbs the caller, and the creation of the log folder. The log tests that
 * need a regular file put it in the temporary folder under a name with the process id, so that
 * parallel runs do not collide. The folder test changes the process environment and puts it back.
 */
#include "commserver/link/base_comm.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "test_file_size_limit.h"

namespace {

// The smallest link: only the operations every link must define.
class BareLink : public norv::CBaseComm {
 public:
  bool Connect() override { return m_bConnected = true; }
  bool Disconnect() override { m_bConnected = false; return true; }
  bool IsConnected() override { return m_bConnected; }
  int Write(const void*, int, int*, int*) override { return 0; }
  int Read(void*, int, int*, int) override { return 0; }
  void PurgeInput() override {}
};

// regex_match needs the whole string to fit, so the final newline is part of the format and
// nothing may follow it.
const std::regex kLine(R"(\[\d\d:\d\d:\d\d\.\d\d\d\]hello world\n)");

TEST(BaseComm, DefaultsDoNothingAndDoNotFail) {
  BareLink link;
  EXPECT_TRUE(link.Reconnect());
  EXPECT_EQ(link.BeginTransaction(), 0);
  EXPECT_EQ(link.EndTransaction(), 0);
  for (int code : {0, -1, 1, 9, 0x7FFFFFFF}) EXPECT_TRUE(link.GetErrorText(code).empty());
  EXPECT_EQ(link.notifyWindow(), nullptr);
  struct W : WindowTarget {
    intptr_t send(uint32_t, uintptr_t, intptr_t) override { return 1; }
  } w;
  link.SetNotifyWindow(&w);
  EXPECT_EQ(link.notifyWindow(), &w);
  EXPECT_EQ(link.linkState(), norv::kLinkNone);
}

TEST(BaseComm, LogNeverOpenedWritesNothing) {
  BareLink link;
  EXPECT_FALSE(link.log().IsOpen());
  link.PostLogMessage(u"hello world");  // nothing to see, nothing raised
  EXPECT_TRUE(link.log().lastError().empty());
}

TEST(BaseComm, LogLineFormat) {
  EXPECT_TRUE(std::regex_match(norv::LinkLog::FormatLine(u"hello world"), kLine));
  auto path = std::filesystem::temp_directory_path() /
              ("h10-linklog-" + std::to_string(::getpid()) + ".log");
  {
    BareLink link;
    ASSERT_TRUE(link.log().Open(path.string()));
    link.PostLogMessage(u"hello world");
    // The same text twice gives two lines of equal length even if the clock moves between them,
    // since the stamp has a fixed width.
    link.PostLogMessage(u"hello world");
    // Flushed after each line: readable while the link is alive.
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // Each line is 14 bytes of stamp, 11 of text and a newline, so 52 bytes split into halves of
    // 26; an odd size would mean a damaged line.
    ASSERT_EQ(text.size() % 2, 0u);
    EXPECT_TRUE(std::regex_match(text.substr(0, text.size() / 2), kLine)) << text;
  }
  std::filesystem::remove(path);
}

TEST(BaseComm, LogWriteErrorIsSwallowed) {
  BareLink link;
  // On Linux this device opens normally but fails writes with "no space", so the error arises in
  // the post and not in Open.
  if (!link.log().Open("/dev/full")) GTEST_SKIP() << "no /dev/full";
  link.PostLogMessage(u"hello world");
  EXPECT_NE(link.log().lastError().find("PostLogMessage - error writing to log file\n - ["),
            std::string::npos);
}

// A line the disk takes only part of is cut off again: the log keeps every earlier line whole
// and the next line, once there is room, starts a line of its own.
TEST(BaseComm, LogLineCutByAFullDiskLeavesOnlyWholeLines) {
  const auto path = std::filesystem::temp_directory_path() / ("h10-linklog-full-" + std::to_string(::getpid()) + ".log");
  std::filesystem::remove(path);
  {
    BareLink link;
    ASSERT_TRUE(link.log().Open(path.string()));
    link.PostLogMessage(u"first");
    // The first line takes 14 + 5 + 1 = 20 bytes, which puts the limit at 30: the 53-byte second
    // line gets only part of itself onto the disk.
    const auto whole = std::filesystem::file_size(path);
    {
      TestFileSizeLimit full(whole + 10);  // room for the stamp of the next line, not its text
      ASSERT_TRUE(full.ok());
      link.PostLogMessage(u"second line, longer than the room left");
    }
    EXPECT_NE(link.log().lastError().find(std::strerror(EFBIG)), std::string::npos) << link.log().lastError();
    // The limit ended with its scope, so this line has room again.
    link.PostLogMessage(u"third");
  }
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\[\d\d:\d\d:\d\d\.\d\d\d\]first\n\[\d\d:\d\d:\d\d\.\d\d\d\]third\n)")))
      << text;
}

TEST(BaseComm, LogFolderIsCreatedWithTrailingSlash) {
  auto base = std::filesystem::temp_directory_path() /
              ("h10-xdg-" + std::to_string(::getpid()));
  const char* old = getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the text getenv returned; afterwards `old` serves only to
  // tell an unset variable from an empty one.
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", base.c_str(), 1);
  std::string folder = norv::GetLogFolder();
  // Restored before the checks, so a failed expectation cannot leave later tests with the changed
  // variable.
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(folder, (base / "Trevik" / "Corvane").string() + "/");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // Removes the base and not just the returned folder, because the parents were created too.
  std::filesystem::remove_all(base);
}

}  // namespace
