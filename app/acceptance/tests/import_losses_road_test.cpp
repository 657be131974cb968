// File > Import as a user meets it, the program started as main() starts it: the instrument's
// download folders copied from its card into the home folder and chosen in the import browser.
// Several folders at once (names with blanks and non-ASCII letters) each arrive once as a record
// with the levels, times and general information they should have, worked out here from the
// bytes the folders hold, under UTC and C and under Europe/Berlin and de_DE.UTF-8; the same folder
// imported again opens a window of its own and leaves the first whole. What a disk spoils (a copy
// cut short, empty files, a file that is no file, a file whose reading fails, a folder gone after
// it was chosen, a sound recording cut short) is named and the rest arrives whole; nothing on the
// card is changed and nothing is left half written. The browser walks, switches views and
// remembers where it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <clocale>
#include <ctime>
#include <filesystem>
#include <map>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeWidget>

#include "comm/file_alert_dlg.h"
#include "comm/import_dlg.h"
#include "controls/command_button.h"
#include "fixtures.h"
#include "harness/program_fixture.h"
#include "harness/read_back.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "records/record/norv_record.h"
#include "records/measlog/speech_data.h"
#include "records/record/record_list.h"
#include "records/support/folders_cal.h"
#include "shell/document/corvane_doc.h"
#include "shell/frame/gen_record_info.h"
#include "shell/frame/main_frame.h"

namespace acceptance {
namespace {

namespace fs = std::filesystem;

// A measurement folder as the instrument leaves it on its card: its data file behind the 32-byte
// heads of "OVERALL" (the first part) and "SLOG" (the rest).
void ImportLossesWriteFolder(const fs::path& folder, const fixtures::Bytes& data, size_t split) {
  fs::create_directories(folder);
  fixtures::WriteFile(folder / "OVERALL", fixtures::UsbFile(fixtures::Bytes(data.begin(), data.begin() + long(split))));
  fixtures::WriteFile(folder / "SLOG", fixtures::UsbFile(fixtures::Bytes(data.begin() + long(split), data.end())));
}

fixtures::Measurement ImportLossesMeasurement(const char* id, uint32_t start, uint32_t seconds) {
  fixtures::Measurement m;
  m.identifier = id;
  m.startTime = start;
  m.seconds = seconds;
  return m;
}

// The instrument's clock as the report writes it, in the names and digits of the user's
// locale (the strftime of the process, which the program set from the environment).
QString ImportLossesLongTime(int64_t t) { return Calendar(t, "%A, %Y %B %d %H:%M:%S"); }
QString ImportLossesShortTime(int64_t t) { return Calendar(t, "%Y %b %d %H:%M:%S"); }

// What the report of a sound-level measurement of the fixtures shows, worked out from the
// energies its time history holds (second t: 1e7 (1 + t mod 10)) rather than by the program.
struct ImportLossesExpected {
  QString id, start, stop, leq, lmax, lmaxAt, lae;
};
ImportLossesExpected ImportLossesExpect(const fixtures::Measurement& m) {
  double sum = 0, max = 0;
  uint32_t maxAt = 0;
  for (uint32_t t = 0; t < m.seconds; ++t) {
    const double e = 1e7 * (1 + t % 10);
    sum += e;
    if (e > max) max = e, maxAt = t;
  }
  const bool comma = QString::fromLocal8Bit(std::localeconv()->decimal_point) == ",";
  auto db = [comma](double e) {
    QString v = QString::asprintf("%.1f", 10 * std::log10(e));
    return comma ? v.replace('.', ',') : v;
  };
  return {QString::fromStdString(m.identifier), ImportLossesLongTime(m.startTime),
          ImportLossesLongTime(int64_t(m.startTime) + m.seconds), db(sum / m.seconds), db(max),
          ImportLossesShortTime(int64_t(m.startTime) + maxAt), db(sum)};
}

// Every file below a folder with its bytes and its modification time: what the card holds.
std::map<std::string, std::pair<fixtures::Bytes, int64_t>> ImportLossesCardState(const fs::path& root) {
  std::map<std::string, std::pair<fixtures::Bytes, int64_t>> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    const int64_t mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    fixtures::Bytes bytes;
    if (e.is_symlink()) {
      const std::string to = fs::read_symlink(e.path()).string();
      bytes.assign(to.begin(), to.end());
    } else if (e.is_regular_file()) {
      bytes = fixtures::ReadFile(e.path());
    }
    out[e.path().string()] = {bytes, mtime};
  }
  return out;
}

// What an import leaves in the program's data folder besides the container it opens.
QStringList ImportLossesLeftovers() {
  QStringList left;
  const QDir data(QString::fromStdU16String(GetCommonDataFolder(false)));
  for (const QString& name : data.entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (name != "norv.hvbin" && (name.contains("hvbin") || name.contains(".part") || name.startsWith('.'))) left << name;
  return left;
}

class ImportLossesBase : public ProgramFixture {
 protected:
  // File > Import: the browser opened on `folder` through its "Look in" path, `pick` chooses
  // (all when empty), `before` runs just before Open. The new document (null: none came).
  CCorvaneDoc* Import(const fs::path& folder, const QStringList& pick, bool generalInfo,
                      const std::function<void()>& before = {}, int waitMs = 5000) {
    answer.When("Look in", [&](QWidget* window) {
      auto* dialog = dynamic_cast<CImportDataDlg*>(window);
      ASSERT_NE(dialog, nullptr);
      dialog->OnLookInSelect(QString::fromStdString(folder.string()));
      QListWidget* records = dialog->RecordList();
      for (int i = 0; i < records->count(); ++i) {
        offered << records->item(i)->text();
        if (pick.isEmpty() || pick.contains(records->item(i)->text())) records->item(i)->setSelected(true);
      }
      if (auto* box = Find<QCheckBox>(window, "Add General Record Information")) box->setChecked(generalInfo);
      if (before) before();
      ClickButton(window, "Open");
    });
    const size_t docs = Documents().size();
    EXPECT_TRUE(ChooseMenu(Frame(), {"File", "Import..."}));
    WaitFor([&] { return Documents().size() > docs; }, waitMs);
    Settle(200);
    return Documents().size() > docs ? Documents().back() : nullptr;
  }
  QStringList offered;
};

class ImportLossesValues : public ImportLossesBase, public ::testing::WithParamInterface<ZoneAndLocale> {
 protected:
  ImportLossesValues() : env_(GetParam()) {}

 private:
  ScopedZoneAndLocale env_;
};

// Three download folders and an ordinary one on the card; all three chosen at once with
// "Add General Record Information": the first question answered with a user, the second
// cancelled, the third with a user for all that follow. One window with three records in the
// browser's order, each with its own levels, times and user; the card untouched; the document
// unsaved. The second folder imported once more opens a window of its own, and the first
// window keeps its three records with their values.
TEST_P(ImportLossesValues, EveryChosenFolderArrivesOnceWithItsValues) {
  const fs::path card = (home.Path() + "/CARD").toStdString();
  // Folder names sort as the browser lists them: a blank before a digit, "SLM0" before "Str".
  struct Folder {
    const char* name;
    fixtures::Measurement m;
  } folders[] = {
      {"SLM 0001", ImportLossesMeasurement("SLM0001", 1700000000u, 60)},
      {"SLM0003", ImportLossesMeasurement("SLM0003", 1711846790u, 15)},  // 2024-03-31, the clocks go forward in Berlin
      {"Straße Süd", ImportLossesMeasurement("SLM0002", 1729990795u, 7)},  // 2024-10-27, they go back
  };
  for (const Folder& f : folders) {
    const fixtures::Bytes data = fixtures::SoundLevelDataFile(f.m);
    ImportLossesWriteFolder(card / f.name, data, data.size() / 3);
  }
  fs::create_directories(card / "DCIM");
  const auto cardBefore = ImportLossesCardState(card);

  StartProgram();
  // One rule for each question, in the order they come.
  int asked = 0;
  answer.When("General Record Information", [&](QWidget* window) {
    ++asked;
    TypeInto(dynamic_cast<CGenRecordInfo*>(window)->UserEdit(), "Ana");
    ClickButton(window, "OK");
  });
  answer.When("General Record Information", [&](QWidget* window) {
    ++asked;
    ClickButton(window, "Cancel");
  });
  answer.When("General Record Information", [&](QWidget* window) {
    ++asked;
    auto* dlg = dynamic_cast<CGenRecordInfo*>(window);
    TypeInto(dlg->UserEdit(), "Ben");
    dlg->UseForAll()->setChecked(true);
    ClickButton(window, "OK");
  });
  CCorvaneDoc* doc = Import(card, {}, true);
  ASSERT_NE(doc, nullptr) << answer.Seen().join('\n').toStdString();
  EXPECT_EQ(offered, (QStringList{"SLM 0001", "SLM0003", "Straße Süd"}));
  EXPECT_EQ(asked, 3);
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_EQ(doc->Records().GetCount(), 3);
  EXPECT_TRUE(doc->IsModified());
  const char* users[] = {"Ana", "", "Ben"};
  auto checkRecords = [&](QMdiSubWindow* window, CCorvaneDoc* d, const std::vector<int>& which) {
    // The report of every record, one after another, each from its "General Information".
    const QStringList reports = ReportText(window, true).split("General Information\n", Qt::SkipEmptyParts);
    ASSERT_EQ(reports.size(), int(which.size()));
    ASSERT_EQ(d->Records().GetCount(), int(which.size()));
    for (size_t i = 0; i < which.size(); ++i) {
      const ImportLossesExpected x = ImportLossesExpect(folders[which[i]].m);
      SCOPED_TRACE(x.id.toStdString());
      EXPECT_EQ(QString::fromStdU16String(d->Records().GetRecordAt(int(i))->headerTexts[CNorvRecord::kTextIdentifier]), x.id);
      auto row = [&](const QString& label) { return Row(reports[int(i)], Kind::kReport, false, label); };
      EXPECT_EQ(row("Filename").value(1), x.id);
      EXPECT_EQ(row("Start Time").value(1), x.start);
      EXPECT_EQ(row("Stop Time").value(1), x.stop);
      EXPECT_EQ(row("LAIeq").value(1), x.leq);
      EXPECT_EQ(row("LAImax").mid(1, 2), (QStringList{x.lmaxAt, x.lmax}));
      EXPECT_EQ(row("LAE").value(1), x.lae);
    }
  };
  checkRecords(Windows()[0], doc, {0, 1, 2});
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(QString::fromStdU16String(doc->Records().GetRecordAt(i)->User()), users[i]) << i;

  // The same folder once more, without the question: a window of its own.
  offered.clear();
  CCorvaneDoc* again = Import(card, {"SLM0003"}, false);
  ASSERT_NE(again, nullptr) << answer.Seen().join('\n').toStdString();
  EXPECT_EQ(asked, 3);
  ASSERT_EQ(Windows().size(), 2u);
  checkRecords(Windows()[1], again, {1});
  checkRecords(Windows()[0], doc, {0, 1, 2});

  EXPECT_EQ(ImportLossesCardState(card), cardBefore);
  EXPECT_TRUE(ImportLossesLeftovers().isEmpty()) << ImportLossesLeftovers().join('|').toStdString();
}

class ImportLossesRoad : public ImportLossesBase {};

// A data file with a few stray bytes after its first block (a card's damaged spot): the
// blocks of the file are walked by their length words here, not by the program.
fixtures::Bytes ImportLossesWithStrayBytes(const fixtures::Bytes& data) {
  const uint32_t header = fixtures::PeekU32(data, 0);
  const uint32_t first = fixtures::PeekU32(data, header + 4);
  fixtures::Bytes out(data.begin(), data.begin() + long(header + first));
  out.insert(out.end(), 6, 0xEE);
  out.insert(out.end(), data.begin() + long(header + first), data.end());
  return out;
}

// A regular file whose reading fails with an input/output error, as a damaged spot of a card
// gives it: a power attribute of the kernel that runtime power management leaves unset. Empty
// where the machine has none.
fs::path ImportLossesUnreadableFile() {
  std::error_code ec;
  for (const fs::path root : {"/sys/devices/platform", "/sys/devices/software", "/sys/devices"}) {
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path p = it->path().filename() == "power" ? it->path() / "autosuspend_delay_ms"
                                                           : it->path() / "power" / "autosuspend_delay_ms";
      struct stat st {};
      if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 32) continue;
      const int fd = ::open(p.c_str(), O_RDONLY);
      if (fd < 0) continue;
      char buf[64];
      const ssize_t got = ::read(fd, buf, sizeof buf);
      const int why = errno;
      ::close(fd);
      if (got < 0 && why == EIO) return p;
    }
  }
  return {};
}

// Reads the alert that lists names, and closes it.
void ImportLossesReadAlert(QWidget* window, QStringList* into) {
  if (auto* alert = dynamic_cast<CFileAlertDlg*>(window))
    *into << alert->Names();
  else
    *into << MessageText(window);
  ClickButton(window, "OK");
}

// What a disk spoils, all chosen at once beside a whole folder: a copy cut short in SLOG, two
// empty files, a SLOG that is a named pipe, stray bytes between two blocks, a SLOG whose reading
// fails (a damaged spot), and a folder taken away after it was chosen. The program stays
// responsive; the records it could read arrive with their values; the records it could not
// parse are named by the alert, the folders that gave nothing by a message; the card is left
// as it was and nothing is left half written.
TEST_F(ImportLossesRoad, WhatADiskSpoilsIsNamedAndTheRestArrivesWhole) {
  const fs::path card = (home.Path() + "/CARD").toStdString();
  const fixtures::Measurement good = ImportLossesMeasurement("SLM0011", 1700000000u, 60);
  const fixtures::Measurement stray = ImportLossesMeasurement("SLM0016", 1700003600u, 30);
  const fixtures::Bytes goodData = fixtures::SoundLevelDataFile(good);
  ImportLossesWriteFolder(card / "A GOOD", goodData, goodData.size() / 2);
  const fixtures::Bytes cutData = fixtures::SoundLevelDataFile(ImportLossesMeasurement("SLM0012", 1700007200u, 60));
  ImportLossesWriteFolder(card / "B CUT", cutData, cutData.size() / 2);
  fs::resize_file(card / "B CUT" / "SLOG", fs::file_size(card / "B CUT" / "SLOG") / 2);
  fs::create_directories(card / "C EMPTY");
  fixtures::WriteFile(card / "C EMPTY" / "OVERALL", {});
  fixtures::WriteFile(card / "C EMPTY" / "SLOG", {});
  const fixtures::Bytes pipeData = fixtures::SoundLevelDataFile(ImportLossesMeasurement("SLM0014", 1700010800u, 60));
  ImportLossesWriteFolder(card / "D PIPE", pipeData, pipeData.size() / 2);
  fixtures::MakeSpecialFile(card / "D PIPE" / "SLOG", fixtures::SpecialKind::kFifo);
  const fixtures::Bytes strayData = ImportLossesWithStrayBytes(fixtures::SoundLevelDataFile(stray));
  ImportLossesWriteFolder(card / "E STRAY", strayData, strayData.size() / 2);
  ImportLossesWriteFolder(card / "F GONE", goodData, goodData.size() / 2);
  const fs::path damaged = ImportLossesUnreadableFile();
  if (!damaged.empty()) {
    const fixtures::Bytes data = fixtures::SoundLevelDataFile(ImportLossesMeasurement("SLM0017", 1700014400u, 60));
    ImportLossesWriteFolder(card / "G DAMAGED", data, data.size() / 2);
    fs::remove(card / "G DAMAGED" / "SLOG");
    fs::create_symlink(damaged, card / "G DAMAGED" / "SLOG");
  }
  const auto cardBefore = ImportLossesCardState(card);
  StartProgram();

  QStringList unparsed, nothing;
  answer.When("could not be parsed", [&](QWidget* w) { ImportLossesReadAlert(w, &unparsed); });
  answer.When("hold no data", [&](QWidget* w) { ImportLossesReadAlert(w, &nothing); });
  CCorvaneDoc* doc = Import(card, {}, false, [&] { fs::remove_all(card / "F GONE"); });
  ASSERT_NE(doc, nullptr) << answer.Seen().join('\n').toStdString();
  ASSERT_EQ(Windows().size(), 1u);
  EXPECT_EQ(unparsed, (QStringList{"SLM0012", "SLM0014"}));
  const QString noData = "The following folders hold no data that could be read and have been skipped:\n";
  EXPECT_EQ(nothing, (QStringList{noData + (damaged.empty() ? "C EMPTY\nF GONE" : "C EMPTY\nF GONE\nG DAMAGED")}));

  // The records that were read, whole.
  const QStringList reports = ReportText(Windows()[0], true).split("General Information\n", Qt::SkipEmptyParts);
  ASSERT_EQ(doc->Records().GetCount(), 2);
  ASSERT_EQ(reports.size(), 2);
  const fixtures::Measurement* read[] = {&good, &stray};
  for (int i = 0; i < 2; ++i) {
    const ImportLossesExpected x = ImportLossesExpect(*read[i]);
    SCOPED_TRACE(x.id.toStdString());
    EXPECT_EQ(Row(reports[i], Kind::kReport, false, "Filename").value(1), x.id);
    EXPECT_EQ(Row(reports[i], Kind::kReport, false, "Start Time").value(1), x.start);
    EXPECT_EQ(Row(reports[i], Kind::kReport, false, "LAIeq").value(1), x.leq);
    EXPECT_EQ(Row(reports[i], Kind::kReport, false, "LAE").value(1), x.lae);
  }
  EXPECT_TRUE(doc->IsModified());

  auto cardAfter = ImportLossesCardState(card);
  auto expected = cardBefore;
  for (auto it = expected.begin(); it != expected.end();)
    it = it->first.find("F GONE") != std::string::npos ? expected.erase(it) : std::next(it);
  EXPECT_EQ(cardAfter, expected);
  EXPECT_TRUE(ImportLossesLeftovers().isEmpty()) << ImportLossesLeftovers().join('|').toStdString();
}

// Only folders that give nothing: the message names them, no window opens and no container is
// left. Open with no folder chosen does nothing and says nothing.
TEST_F(ImportLossesRoad, NothingReadableIsNamedAndNothingChosenIsNoFailure) {
  const fs::path card = (home.Path() + "/CARD").toStdString();
  fs::create_directories(card / "EMPTY 1");
  fixtures::WriteFile(card / "EMPTY 1" / "Overall", fixtures::UsbFile({}));
  fixtures::WriteFile(card / "EMPTY 1" / "Slog", {});
  const fixtures::Bytes data = fixtures::SoundLevelDataFile(ImportLossesMeasurement("SLM0021", 1700000000u, 60));
  ImportLossesWriteFolder(card / "GONE 2", data, data.size() / 2);
  StartProgram();

  QStringList nothing;
  answer.When("hold no data", [&](QWidget* w) { ImportLossesReadAlert(w, &nothing); });
  EXPECT_EQ(Import(card, {}, false, [&] { fs::remove_all(card / "GONE 2"); }, 300), nullptr);
  EXPECT_EQ(nothing,
            QStringList{"The following folders hold no data that could be read and have been skipped:\nEMPTY 1\nGONE 2"});
  EXPECT_FALSE(fs::exists(fs::path(platform::ToUtf8(GetCommonDataFolder(false))) / "norv.hvbin"));
  EXPECT_TRUE(ImportLossesLeftovers().isEmpty()) << ImportLossesLeftovers().join('|').toStdString();

  ImportLossesWriteFolder(card / "GONE 2", data, data.size() / 2);
  EXPECT_EQ(Import(card, {"none of them"}, false, {}, 300), nullptr);
  EXPECT_TRUE(Windows().empty());
}

// The browser as a user walks it over two runs of the program: it opens on the home folder,
// a double click goes into the card, the details view shows each folder's modification time,
// clicking a record puts its name into "File Name", and a path typed there with no record
// chosen imports nothing and says nothing. Choosing the record imports it. The next run opens
// where the last one left, Up goes to the home folder, and "Look in" goes to the top.
TEST_F(ImportLossesRoad, TheBrowserWalksShowsAndRemembersWhereItWas) {
  const fs::path card = (home.Path() + "/CARD").toStdString();
  const fixtures::Measurement m = ImportLossesMeasurement("SLM0031", 1700000000u, 60);
  const fixtures::Bytes data = fixtures::SoundLevelDataFile(m);
  ImportLossesWriteFolder(card / "SLM 0031", data, data.size() / 2);
  fs::create_directories(card / "Übrige Ordner");
  const std::time_t stamp = 1700000000 - 1700000000 % 86400 + 13 * 3600 + 7 * 60;  // 13:07 UTC
  const struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (card / "Übrige Ordner").c_str(), times, 0), 0);
  // The details view's time, worked out here: local month/day/two-digit year, 12-hour clock.
  struct tm local {};
  localtime_r(&stamp, &local);
  const QString modified = QString("%1/%2/%3 %4:%5 %6")
                               .arg(local.tm_mon + 1)
                               .arg(local.tm_mday)
                               .arg(local.tm_year % 100)
                               .arg(local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12)
                               .arg(local.tm_min, 2, 10, QChar('0'))
                               .arg(local.tm_hour >= 12 ? "PM" : "AM");
  StartProgram();

  auto items = [](QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
    return out;
  };
  auto doubleClick = [](CImportDataDlg* dialog, const QString& name) {
    CFileListCtrl* folders = dialog->FolderList();
    const QList<QTreeWidgetItem*> found = folders->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    const QPoint at = folders->viewport()->mapTo(dialog, folders->visualItemRect(found[0]).center());
    QTest::mouseDClick(dialog->windowHandle(), Qt::LeftButton, {}, at);
    Settle();
  };
  answer.When("Look in", [&](QWidget* window) {
    auto* dialog = dynamic_cast<CImportDataDlg*>(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetSelectedFolder(), home.Path());
    doubleClick(dialog, "CARD");
    EXPECT_EQ(dialog->GetSelectedFolder(), home.Path() + "/CARD");
    EXPECT_EQ(dialog->LookIn()->currentText().trimmed(), "CARD");
    EXPECT_EQ(items(dialog->FolderList()), QStringList{"Übrige Ordner"});
    ASSERT_EQ(dialog->RecordList()->count(), 1);
    EXPECT_EQ(dialog->RecordList()->item(0)->text(), "SLM 0031");

    auto button = [dialog](int id) -> CCommandButton* {
      for (CCommandButton* b : dialog->findChildren<CCommandButton*>())
        if (b->Id() == id) return b;
      return nullptr;
    };
    ASSERT_TRUE(Click(button(CImportDataDlg::IDC_DETAILS_VIEW)));
    ASSERT_EQ(dialog->FolderList()->columnCount(), 4);
    EXPECT_EQ(dialog->FolderList()->topLevelItem(0)->text(0), "Übrige Ordner");
    EXPECT_EQ(dialog->FolderList()->topLevelItem(0)->text(2), "File Folder");
    EXPECT_EQ(dialog->FolderList()->topLevelItem(0)->text(3), modified);
    ASSERT_TRUE(Click(button(CImportDataDlg::IDC_LIST_VIEW)));
    EXPECT_EQ(dialog->FolderList()->columnCount(), 1);

    // A path typed into "File Name" with no record chosen: Enter ends the dialog with nothing.
    auto* name = Find<QLineEdit>(window, "");
    ASSERT_NE(name, nullptr);
    TypeInto(name, "/no/such/folder");
    QTest::keyClick(name, Qt::Key_Return);
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Import..."}));
  Settle(200);
  EXPECT_TRUE(Windows().empty());

  answer.When("Look in", [&](QWidget* window) {
    auto* dialog = dynamic_cast<CImportDataDlg*>(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetSelectedFolder(), home.Path() + "/CARD");
    QListWidget* records = dialog->RecordList();
    const QRect r = records->visualItemRect(records->item(0));
    QTest::mouseClick(records->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(Find<QLineEdit>(window, "")->text(), "SLM 0031");
    ClickButton(window, "Open");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Import..."}));
  ASSERT_TRUE(WaitFor([&] { return Windows().size() == 1; }, 5000)) << answer.Seen().join('\n').toStdString();
  ASSERT_EQ(Documents().size(), 1u);
  ASSERT_EQ(Documents()[0]->Records().GetCount(), 1);
  EXPECT_EQ(QString::fromStdU16String(Documents()[0]->Records().GetRecordAt(0)->headerTexts[CNorvRecord::kTextIdentifier]),
            "SLM0031");

  // The imported record is not saved yet: closing its window asks, and No lets it go. The next
  // run's browser opens in the card.
  answer.Answer("Save changes to norv.hvbin?", "No");
  Windows()[0]->close();
  ASSERT_TRUE(WaitFor([&] { return Windows().empty(); }));
  EndProgram();
  StartProgram();
  answer.When("Look in", [&](QWidget* window) {
    auto* dialog = dynamic_cast<CImportDataDlg*>(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetSelectedFolder(), home.Path() + "/CARD");
    EXPECT_EQ(dialog->RecordList()->count(), 1);
    ASSERT_TRUE(Click(dialog->UpButton()));
    EXPECT_EQ(dialog->GetSelectedFolder(), home.Path());
    EXPECT_TRUE(items(dialog->FolderList()).contains("CARD"));
    ASSERT_TRUE(ChooseItem(dialog->LookIn(), "Desktop"));
    EXPECT_EQ(dialog->CurrentFolder(), QString());
    EXPECT_FALSE(dialog->UpButton()->isEnabled());
    ClickButton(window, "Cancel");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Import..."}));
  Settle(100);
  EXPECT_TRUE(Windows().empty());
}

// A measurement with three sound recordings in its "SRec" folder, the last cut short by the
// copy: the record arrives with its levels and its first two recordings whole, and the card
// keeps its bytes (the record index is mended in the program's own copy, never on the card).
TEST_F(ImportLossesRoad, ARecordingCutShortKeepsTheRecordAndTheRecordingsBeforeIt) {
  const fs::path card = (home.Path() + "/CARD").toStdString();
  const fixtures::Measurement m = ImportLossesMeasurement("SLM0041", 1700000000u, 60);
  const fixtures::Bytes data = fixtures::SoundLevelDataFile(m);
  ImportLossesWriteFolder(card / "REC", data, data.size() / 2);
  fixtures::WriteFile(card / "REC" / "SRec" / "SRec1", fixtures::UsbFile(fixtures::SoundRecordingBlock(100, 0, 0, 0, 0.f, 7)));
  fixtures::WriteFile(card / "REC" / "SRec" / "SRec2", fixtures::UsbFile(fixtures::SoundRecordingBlock(150, 0, 0, 0, 0.f, 8)));
  fixtures::Bytes third = fixtures::UsbFile(fixtures::SoundRecordingBlock(300, 0, 0, 0, 0.f, 9));
  third.resize(third.size() - 200);
  fixtures::WriteFile(card / "REC" / "SRec" / "SRec3", third);
  const auto cardBefore = ImportLossesCardState(card);
  StartProgram();

  answer.Always("errors in the sound or voice recordings", "OK");
  CCorvaneDoc* doc = Import(card, {}, false);
  ASSERT_NE(doc, nullptr) << answer.Seen().join('\n').toStdString();
  ASSERT_EQ(doc->Records().GetCount(), 1);
  // The user is told the recordings may be incomplete, naming the record.
  EXPECT_TRUE(answer.Seen().join('\n').contains("errors in the sound or voice recordings")) << answer.Seen().join('\n').toStdString();
  const QStringList reports = ReportText(Windows()[0], true).split("General Information\n", Qt::SkipEmptyParts);
  const ImportLossesExpected x = ImportLossesExpect(m);
  EXPECT_EQ(Row(reports.value(0), Kind::kReport, false, "Filename").value(1), x.id);
  EXPECT_EQ(Row(reports.value(0), Kind::kReport, false, "LAIeq").value(1), x.leq);
  const CAudioArray& recordings = doc->Records().GetRecordAt(0)->measLog.soundRecordings;
  ASSERT_GE(recordings.GetSize(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(recordings.GetAt(i)->sampleCount, i == 0 ? 100 : 150) << i;
    EXPECT_EQ(recordings.GetAt(i)->byteSize, i == 0 ? 200 : 300) << i;
    EXPECT_FALSE(recordings.GetAt(i)->IsAudioMissing()) << i;
  }
  EXPECT_EQ(ImportLossesCardState(card), cardBefore);
}

INSTANTIATE_TEST_SUITE_P(Zones, ImportLossesValues,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
