// The summary of sound-level records as a text section and as the "Summary" worksheet, read
// back from the files the export driver writes.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <filesystem>
#include <fstream>

#include "export/export_data.h"
#include "platform/registry.h"
#include "platform/ui/scripted_dialogs.h"
#include "sound_level_records.h"

namespace {

using platform::FromUtf8;
using platform::ToUtf8;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

QJsonObject Dump(const std::string& path) {
  QProcess p;
  p.start("/usr/bin/python3", {QStringLiteral(CORVANE_TEST_DATA_DIR "/xlsx_dump.py"), QString::fromStdString(path)});
  EXPECT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, old_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

struct Summary : ::testing::Test {
  QTemporaryDir dir;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};

  // Exports the record's summary sections alone through the driver; returns the file's path.
  std::string Export(CNorvRecord* r, int format, const CString& delimiter = {}) {
    CExportDataContext c;
    c.m_strDefaultDirectory = FromUtf8(dir.path().toStdString());
    c.m_nExportFormat = format;
    c.m_strDelimiter = delimiter;
    c.m_bLaunchViewer = 0;
    c.m_bAskOverwrite = 0;
    c.m_options.summary = 1;
    c.m_options.statistics = 1;
    c.SetExportRecord(r);
    c.m_writers.textSessionLog = nullptr;
    c.m_writers.excelSessionLog = nullptr;
    c.m_strOutputPath = c.WithExtension(c.MakeOutputName());
    EXPECT_EQ(c.ExportRecord(1), 1) << dialogs.MessageTexts().join("|").toStdString();
    return ToUtf8(c.m_strOutputPath);
  }
  std::string Text(CNorvRecord* r, int format, const CString& delimiter = {}) {
    return ReadAll(Export(r, format, delimiter));
  }
};

TEST_F(Summary, DebugText) {
  auto r = export_test::FullQ47();
  std::cout << Text(r.get(), kExportCsv);
  auto v = export_test::MinimalVyx();
  std::cout << Text(v.get(), kExportCsv);
}

TEST_F(Summary, DebugSheet) {
  auto r = export_test::FullQ47();
  std::filesystem::copy_file(Export(r.get(), kExportExcel), "/tmp/x02/full.xlsx", std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
