// The calibration-log migration in a temporary tree: each step with its flag, the Q47 log kept
// beside its ".backup", no line of the merged Vyx log lost, failed steps retried.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/registry.h"
#include "platform/ui/ui_test_support.h"
#include "records/support/folders_cal.h"
#include "shell/application/cal_migration.h"

namespace {

QString Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
}

void Write(const QString& path, const char* text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

int Flag(const char* section, const char* entry) { return platform::Profile::GetInt(section, entry, 0); }

struct Migration : ::testing::Test {
  platform::uitest::TempXdg xdg;
  QString program = xdg.Path("program") + "/";
  QString q47 = QString::fromStdU16String(GetCalHistoryLogPath(true));
  QString vyx = QString::fromStdU16String(GetCalHistoryLogPath(false));
  void SetUp() override { QDir().mkpath(program); }
  void Run() { MigrateCalHistoryLogs(program.toStdU16String()); }
};

TEST_F(Migration, EveryStepRunsOnceAndKeepsEveryLine) {
  Write(program + "Q47CalHistory.log", "old q47 1\nshared q47\n");
  Write(q47, "shared q47\nnew q47 2\n");
  Write(program + "VyxCalHistory.log", "old vyx 1\nshared vyx\n");
  Write(vyx, "shared vyx\nnew vyx only here\n");
  ASSERT_TRUE(q47.startsWith(xdg.Path("data")));
  Run();

  // Step 1 merged, step 2 kept the log in place and copied it to ".backup".
  // The merged logs end their lines in CR LF, as the logs' writers do.
  EXPECT_EQ(Read(q47), "shared q47\r\nnew q47 2\r\nold q47 1\r\n");
  EXPECT_EQ(Read(q47 + ".backup"), Read(q47));
  // Steps 3 and 4: the merged log holds the lines of both; the old log never replaces it.
  EXPECT_EQ(Read(vyx), "shared vyx\r\nnew vyx only here\r\nold vyx 1\r\n");
  for (const char* section : {"CalMigration", "CalBackupMove"})
    for (const char* entry : {"Q47Performed", "VyxPerformed"}) EXPECT_EQ(Flag(section, entry), 1) << section << entry;

  // Done once: a changed old log is not merged again.
  Write(program + "VyxCalHistory.log", "later line\n");
  Run();
  EXPECT_EQ(Read(vyx), "shared vyx\r\nnew vyx only here\r\nold vyx 1\r\n");
}

TEST_F(Migration, MissingSourcesCountAsDoneAndFailuresRunAgain) {
  // Nothing in the program folder, no data-folder logs: every step is done, nothing made.
  Run();
  EXPECT_EQ(Flag("CalMigration", "Q47Performed"), 1);
  EXPECT_EQ(Flag("CalBackupMove", "Q47Performed"), 1);
  EXPECT_FALSE(QFile::exists(q47 + ".backup"));

  // A Vyx merge that fails (a folder stands where the merged log goes) leaves its flag and the
  // step after it at 0; the next start runs them again and succeeds.
  platform::Profile::WriteInt("CalMigration", "VyxPerformed", 0);
  platform::Profile::WriteInt("CalBackupMove", "VyxPerformed", 0);
  Write(program + "VyxCalHistory.log", "from the old log\n");
  QDir().mkpath(vyx);
  Run();
  EXPECT_EQ(Flag("CalMigration", "VyxPerformed"), 0);
  EXPECT_EQ(Flag("CalBackupMove", "VyxPerformed"), 0);
  EXPECT_TRUE(QFile::exists(program + "VyxCalHistory.log"));
  QDir().rmdir(vyx);
  Write(vyx, "kept\n");
  Run();
  EXPECT_EQ(Flag("CalMigration", "VyxPerformed"), 1);
  EXPECT_EQ(Flag("CalBackupMove", "VyxPerformed"), 1);
  EXPECT_EQ(Read(vyx), "kept\r\nfrom the old log\r\n");
}

}  // namespace
