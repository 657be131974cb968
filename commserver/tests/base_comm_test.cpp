#include "commserver/link/base_comm.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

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
    link.PostLogMessage(u"hello world");
    // Flushed after each line: readable while the link is alive.
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    ASSERT_EQ(text.size() % 2, 0u);
    EXPECT_TRUE(std::regex_match(text.substr(0, text.size() / 2), kLine)) << text;
  }
  std::filesystem::remove(path);
}

TEST(BaseComm, LogWriteErrorIsSwallowed) {
  BareLink link;
  if (!link.log().Open("/dev/full")) GTEST_SKIP() << "no /dev/full";
  link.PostLogMessage(u"hello world");
  EXPECT_NE(link.log().lastError().find("PostLogMessage - error writing to log file\n - ["),
            std::string::npos);
}

TEST(BaseComm, LogFolderIsCreatedWithTrailingSlash) {
  auto base = std::filesystem::temp_directory_path() /
              ("h10-xdg-" + std::to_string(::getpid()));
  const char* old = getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", base.c_str(), 1);
  std::string folder = norv::GetLogFolder();
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(folder, (base / "Trevik" / "Corvane").string() + "/");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  std::filesystem::remove_all(base);
}

}  // namespace
