// What platform::File opens: regular files only, and nothing is ever waited on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "platform/file.h"

namespace fs = std::filesystem;

namespace {

TEST(File, OnlyRegularFilesOpenAndNoneIsWaitedOn) {
  std::string tmpl = (fs::temp_directory_path() / "corvane-file-XXXXXX").string();
  const fs::path dir = mkdtemp(tmpl.data());
  const fs::path regular = dir / "data.bin", fifo = dir / "pipe";
  std::ofstream(regular) << "four";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    fs::path path;
    platform::File::Mode mode;
    bool opens;
  } rows[] = {
      {regular, platform::File::kRead, true},      {regular, platform::File::kReadWrite, true},
      {fifo, platform::File::kRead, false},        {fifo, platform::File::kReadWrite, false},
      {fifo, platform::File::kCreate, false},      {dir, platform::File::kRead, false},
      {"/dev/null", platform::File::kRead, false}, {dir / "missing", platform::File::kRead, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path.string() + " mode " + std::to_string(int(r.mode)));
    auto open = std::async(std::launch::async, [&] {
      platform::File f;
      return f.Open(r.path, r.mode);
    });
    if (open.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the open waits";
      ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // let it go
    }
    EXPECT_EQ(open.get(), r.opens);
  }
  // A regular file reads as usual afterwards (blocking reads, not a non-blocking descriptor).
  platform::File f(regular, platform::File::kRead);
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 4u);
  fs::remove_all(dir);
}

}  // namespace

namespace {

fs::path TempFolder(const char* name) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  return mkdtemp(tmpl.data());
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

void Write(const fs::path& p, const std::string& text) { platform::WriteFileAtomically(p, text.data(), text.size()); }

}  // namespace

// A rewrite keeps the mode the user gave the file; a new file in a folder only the user may
// enter is the user's alone; elsewhere a new file has the usual permissions.
TEST(AtomicFileWriter, KeepsTheReplacedFilesModeAndKeepsPrivateFoldersPrivate) {
  const mode_t savedMask = ::umask(022);
  const fs::path open = TempFolder("corvane-open"), closed = TempFolder("corvane-closed");
  ::chmod(open.c_str(), 0755);
  ::chmod(closed.c_str(), 0700);
  const struct {
    fs::path file;
    mode_t before;  // 0: no file yet
    mode_t after;
  } rows[] = {
      {open / "export.csv", 0, 0644},     {closed / "registry.reg", 0, 0600},
      {open / "kept.reg", 0600, 0600},    {closed / "shared.csv", 0644, 0644},
      {open / "group.norvdl", 0640, 0640},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file.string());
    if (r.before) {
      Write(r.file, "old");
      ASSERT_EQ(::chmod(r.file.c_str(), r.before), 0);
    }
    Write(r.file, "new");
    EXPECT_EQ(ModeOf(r.file), r.after);
  }
  ::umask(savedMask);
  fs::remove_all(open);
  fs::remove_all(closed);
}

// A name as long as a folder allows (255 bytes) is written, in any script: the temporary
// beside it must fit in that length too.
TEST(AtomicFileWriter, TheLongestNamesAreWritten) {
  const fs::path dir = TempFolder("corvane-long");
  auto repeat = [](const std::string& part, size_t bytes) {
    std::string s;
    while (s.size() + part.size() <= bytes) s += part;
    return s + std::string(bytes - s.size(), 'x');
  };
  const std::string names[] = {
      repeat("Messung ", 248) + ".norvdl",              // 255 bytes of ASCII
      repeat("Pr\xC3\xBC" "fstand \xC3\x9F ", 251) + ".csv",  // two-byte characters
      repeat("\xE6\xB8\xAC\xE5\xAE\x9A", 250) + ".xlsx",   // three-byte characters
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    ASSERT_EQ(name.size(), 255u);
    const fs::path target = dir / name;
    Write(target, "old");
    Write(target, "new");
    EXPECT_EQ(platform::ReadWholeFile(target), std::vector<uint8_t>({'n', 'e', 'w'}));
    {
      platform::TemporaryBeside temp(target);  // the print's and the workbook's temporary
      EXPECT_EQ(temp.path().parent_path(), dir);
    }
    EXPECT_EQ(Names(dir), std::vector<std::string>{name});
    fs::remove(target);
  }
  fs::remove_all(dir);
}

// A writer that is killed half-way leaves nothing beside the target, and a temporary that a
// killed writer of an older kind left is removed by the next write; one in use is not.
TEST(AtomicFileWriter, AKilledWriteLeavesNoTemporaryBehind) {
  const fs::path dir = TempFolder("corvane-kill");
  const fs::path target = dir / "a.wav";
  Write(target, "the old recording");

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::AtomicFileWriter w(target);
    const std::string block(1 << 20, 'x');
    w.file().Write(block.data(), block.size());
    ::kill(::getpid(), SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"a.wav"});
  EXPECT_EQ(platform::ReadWholeFile(target).size(), std::string("the old recording").size());

  // Named temporaries: one left by a killed writer, one a live writer holds.
  std::ofstream(dir / "a.wav.tmp123456") << "stale";
  std::ofstream(dir / "a.wav.tmpnot-a-number") << "someone else's";
  {
    platform::TemporaryBeside live(target);
    platform::TemporaryBeside next(target);
    const auto names = Names(dir);
    EXPECT_EQ(std::count(names.begin(), names.end(), "a.wav.tmp123456"), 0);
    EXPECT_TRUE(fs::exists(live.path()));
    EXPECT_TRUE(fs::exists(dir / "a.wav.tmpnot-a-number"));
  }
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.wav", "a.wav.tmpnot-a-number"}));
  fs::remove_all(dir);
}
