// Exports onto a disk that fills half-way, or has no room at all: for a CSV file, a text file
// and a workbook the user is told which file failed and why, the earlier file of that name is
// left byte for byte, and nothing of the new one is left in the folder.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "export/export_data.h"
#include "export_test_support.h"
#include "platform/ui/scripted_dialogs.h"
#include "test_file_size_limit.h"

namespace {

using platform::FromUtf8;
using platform::ToUtf8;

std::string EdfRead(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t EdfEntries(const std::filesystem::path& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(ExportDiskFull, EveryFormatKeepsTheEarlierFileAndSaysWhy) {
  QTemporaryDir tmp;
  const std::filesystem::path dir = tmp.path().toStdString();
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  auto record = export_test::SoundLevelRecord(u"SL001.dat");

  struct {
    int format;
    const char* name;
  } formats[] = {{kExportCsv, "SL001_dat.csv"}, {kExportTab, "SL001_dat.txt"}, {kExportExcel, "SL001_dat.xlsx"}};
  for (const auto& f : formats) {
    const std::filesystem::path target = dir / f.name;
    auto exportOnce = [&] {
      CExportDataContext c;
      c.m_strDefaultDirectory = FromUtf8(dir.string());
      c.m_nExportFormat = f.format;
      c.m_bLaunchViewer = 0;
      c.m_options.summary = 1;
      c.SetExportRecord(record.get());
      c.m_strOutputPath = c.WithExtension(c.MakeOutputName());
      return c.ExportRecord(1);
    };
    // The size the whole file takes, written once where there is room.
    std::filesystem::remove(target);
    dialogs.Clear();
    ASSERT_EQ(exportOnce(), 1) << f.name;
    const uintmax_t whole = std::filesystem::file_size(target);
    ASSERT_GT(whole, 0u);

    for (const uintmax_t room : {uintmax_t{0}, whole - 1}) {
      SCOPED_TRACE(std::string(f.name) + " room " + std::to_string(room));
      const std::string earlier = "an earlier export\r\n";
      std::ofstream(target, std::ios::binary | std::ios::trunc) << earlier;
      const size_t entries = EdfEntries(dir);
      dialogs.Clear();
      dialogs.AnswerText("already exists", platform::IDYES);
      int result = -1;
      {
        TestFileSizeLimit full(room);
        ASSERT_TRUE(full.ok());
        result = exportOnce();
      }
      EXPECT_EQ(result, 0);
      const QStringList said = dialogs.MessageTexts();
      ASSERT_EQ(said.size(), 2) << said.join("|").toStdString();  // the overwrite question, then the failure
      EXPECT_TRUE(said[1].contains(QString::fromStdString(target.filename().string()))) << said[1].toStdString();
      EXPECT_TRUE(said[1].contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << said[1].toStdString();
      EXPECT_EQ(EdfRead(target), earlier);
      EXPECT_EQ(EdfEntries(dir), entries);
    }
  }
}

}  // namespace
