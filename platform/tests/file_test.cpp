// What platform::File opens: regular files only, and nothing is ever waited on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
