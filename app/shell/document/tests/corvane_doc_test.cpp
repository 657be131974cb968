// The record document through the application, as File > Open and File > Save reach it:
// archives open and save byte for byte, containers open with their good records and list the
// rest, unknown files, damaged archives and failed saves say why and lose nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTimer>

#include "comm/file_alert_dlg.h"
#include "comm/translate/translate_core.h"
#include "controls/wait_dlg.h"
#include "fixtures.h"
#include "platform/registry.h"
#include "platform/ui/document.h"
#include "platform/ui/recent_files.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "records/record/record_list.h"
#include "shell/application/corvane_app.h"
#include "shell/document/child_frame.h"
#include "shell/document/corvane_doc.h"
#include "shell/tests/headless_app.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"
#include "test_file_size_limit.h"

namespace {

using fixtures::Bytes;
namespace fs = std::filesystem;

CString P(const fs::path& p) { return platform::FromUtf8(p.string()); }
using platform::uitest::QPath;

// Answers the modal file alerts the document shows, keeping what they said.
class AlertAnswerer {
 public:
  AlertAnswerer() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* dlg = dynamic_cast<CFileAlertDlg*>(QApplication::activeModalWidget())) {
        alerts.push_back({dlg->HeaderText(), dlg->Names()});
        dlg->done(CFileAlertDlg::IDOK_);
      }
    });
    timer_.start();
  }
  struct Alert {
    QString header;
    QStringList names;
  };
  std::vector<Alert> alerts;

 private:
  QTimer timer_;
};

std::string DiffContext(const Bytes& a, const Bytes& b, size_t at) {
  std::string out;
  for (const Bytes* x : {&a, &b}) {
    out += "\n";
    for (size_t i = at >= 8 ? at - 8 : 0; i < std::min(x->size(), at + 24); ++i) out += platform::FormatA("%02x ", (*x)[i]);
  }
  return out;
}

class RecordDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::uitest::TestApp();
    ASSERT_TRUE(StartHeadless(app));
  }
  void TearDown() override { app.ExitInstance(); }

  CCorvaneDoc* Open(const fs::path& path) { return OpenRecordDocument(app, QPath(path)); }

  // An archive of two Q47 records as the records library stores them.
  fs::path MakeArchive() {
    const auto container = dir / "src.hvbin";
    fixtures::Measurement second;
    second.identifier = "SLM0002";
    fixtures::WriteFile(container, fixtures::Container({fixtures::SoundLevelDataFile({}), fixtures::SoundLevelDataFile(second)}));
    CRecordList list;
    for (int n = 1; n <= 2; ++n) {
      auto r = std::make_unique<CNorvRecord>();
      EXPECT_TRUE(translate::TranslateRecord(P(container), n, *r));
      list.AddRecord(r.release());
    }
    const auto archive = dir / "two.norvdl";
    SaveRecordArchiveFile(archive, list, 0);
    return archive;
  }

  platform::uitest::TempXdg xdg;
  fixtures::TempDir dir;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  CCorvaneApp app;
};

// An opened archive shows in a record window of its own; the window's record is the one the
// frame's record commands take, and File > Save As writes the archive it came from.
TEST_F(RecordDocument, OpensInARecordWindowAndSaveAsWritesItBack) {
  const auto archive = MakeArchive();
  CCorvaneDoc* doc = Open(archive);
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = app.MainFrame();
  ASSERT_NE(frame, nullptr);
  frame->show();
  const auto windows = frame->WorkArea()->subWindowList();
  ASSERT_EQ(windows.size(), 1);
  auto* child = dynamic_cast<shell::CChildFrame*>(windows[0]);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->windowTitle(), "two.norvdl");
  frame->WorkArea()->setActiveSubWindow(child);
  ASSERT_EQ(frame->ActiveRecordDocument(), doc);
  CNorvRecord* shown = frame->GetActiveRecord();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown == doc->Records().GetRecordAt(0) || shown == doc->Records().GetRecordAt(1));

  // File > Print reaches the window's report view.
  const QString pdf = QPath(dir / "report.pdf");
  dialogs.AnswerPrint(pdf);
  ASSERT_TRUE(frame->Commands().Trigger(shell::CCorvaneView::ID_FILE_PRINT));
  QProcess text;
  text.start("pdftotext", {pdf, "-"});
  ASSERT_TRUE(text.waitForFinished(20000));
  EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains("General Information"));
  // A print into a file that cannot be written says so, and why (a folder holds the name).
  const QString taken = QPath(dir / "taken.pdf");
  ASSERT_TRUE(QDir().mkpath(taken));
  dialogs.AnswerPrint(taken);
  ASSERT_TRUE(frame->Commands().Trigger(shell::CCorvaneView::ID_FILE_PRINT));
  ASSERT_EQ(dialogs.Asked().back().kind, platform::AskedDialog::Message);
  EXPECT_EQ(dialogs.Asked().back().text,
            "The file " + taken + " could not be written:\n" + QString::fromLocal8Bit(std::strerror(EISDIR)));

  const auto copy = dir / "saved as.norvdl";
  dialogs.AnswerFile(QPath(copy));
  ASSERT_TRUE(frame->Commands().Trigger(CMainFrame::ID_FILE_SAVE_AS));
  EXPECT_EQ(fixtures::ReadFile(copy), fixtures::ReadFile(archive));
  EXPECT_EQ(doc->PathName(), QFileInfo(QPath(copy)).absoluteFilePath());
  // The window's caption (and with it the main title of a maximised window) takes the new name.
  EXPECT_EQ(child->windowTitle(), "saved as.norvdl");
  child->showMaximized();
  EXPECT_TRUE(frame->windowTitle().contains("saved as.norvdl")) << frame->windowTitle().toStdString();
}

// Opened before the frame is shown (a file named at start) or while it is, a record window
// takes three quarters of the work area, so its report shows more than a few lines.
TEST_F(RecordDocument, RecordWindowsOpenAtThreeQuartersOfTheWorkArea) {
  const auto archive = MakeArchive();
  ASSERT_NE(Open(archive), nullptr);
  CMainFrame* frame = app.MainFrame();
  frame->show();
  QCoreApplication::processEvents();
  ASSERT_NE(Open(dir / "src.hvbin"), nullptr);
  const QSize area = frame->WorkArea()->viewport()->size();
  const auto windows = frame->WorkArea()->subWindowList();
  ASSERT_EQ(windows.size(), 2);
  for (const QMdiSubWindow* w : windows) {
    EXPECT_GE(w->width(), area.width() * 3 / 4) << w->windowTitle().toStdString();
    EXPECT_GE(w->height(), area.height() * 3 / 4) << w->windowTitle().toStdString();
  }
}

TEST_F(RecordDocument, ArchiveOpensAndSavesByteForByte) {
  const auto archive = MakeArchive();
  const Bytes original = fixtures::ReadFile(archive);
  ASSERT_GE(original.size(), 8u);
  EXPECT_EQ(Bytes(original.begin(), original.begin() + 8), (Bytes{0xD0, 0x07, 0, 0, 3, 0, 0, 0}));

  CCorvaneDoc* doc = Open(archive);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->Records().GetCount(), 2);
  EXPECT_EQ(doc->Records().GetRecordAt(1)->headerTexts[CNorvRecord::kTextIdentifier], u"SLM0002");
  EXPECT_EQ(app.m_nInstrumentFamily, 3);
  EXPECT_FALSE(doc->IsModified());

  const auto copy = dir / "copy.norvdl";
  doc->SetModifiedFlag(true);
  ASSERT_TRUE(doc->DoSave(P(copy), TRUE));
  const Bytes saved = fixtures::ReadFile(copy);
  size_t at = 0;
  while (at < saved.size() && at < original.size() && saved[at] == original[at]) ++at;
  EXPECT_TRUE(saved == original) << "sizes " << saved.size() << " and " << original.size() << ", first difference at "
                                 << at << DiffContext(saved, original, at);
  EXPECT_EQ(doc->PathName(), QFileInfo(QPath(copy)).absoluteFilePath());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(dialogs.Unexpected().empty());
}

// A week's archive loads and saves behind the wait window, which offers no Cancel: Escape or its
// close box meanwhile is no cancel, and nothing says one is being attempted.
TEST_F(RecordDocument, WeekArchiveLoadAndSaveAcknowledgeNoCancel) {
  constexpr uint32_t kSeconds = 7 * 24 * 3600;
  const auto archive = dir / "week.norvdl";
  {
    CRecordList list;
    auto r = std::make_unique<CNorvRecord>();
    r->headerTexts[CNorvRecord::kTextModel] = u"Q47";
    CTimeHistoryManager& th = r->timeHistory;
    th.mask1 = 0x7;  // Leq, Lmax, Lpeak
    th.CountSelectedMeasures();
    for (uint32_t i = 0; i < kSeconds; ++i) {
      CTimeHistoryRec& s = th.samples.AddNew(th.levelCount, th.octaveCount, th.thirdOctaveCount);
      s.time = 1700000000 + i;
      for (size_t k = 0; k < s.channels.size(); ++k) s.channels[k] = 60.0f + static_cast<float>(k);
    }
    list.AddRecord(r.release());
    SaveRecordArchiveFile(archive, list, 0);
  }
  // The user closes every wait window as soon as it shows.
  CWaitDlg::ResetCancelNotice();
  int closed = 0;
  QTimer closer;
  closer.setInterval(0);
  QObject::connect(&closer, &QTimer::timeout, [&closed] {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* wait = dynamic_cast<CWaitDlg*>(w); wait && wait->isVisible()) {
        wait->close();
        ++closed;
      }
  });
  closer.start();
  CCorvaneDoc* doc = Open(archive);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->Records().GetCount(), 1);
  EXPECT_EQ(doc->Records().GetRecordAt(0)->timeHistory.samples.GetSize(), static_cast<int>(kSeconds));
  const auto copy = dir / "copy.norvdl";
  ASSERT_TRUE(doc->DoSave(P(copy), TRUE));
  closer.stop();
  CRecordList back;
  OpenRecordArchiveFile(copy, back);
  ASSERT_EQ(back.GetCount(), 1);
  EXPECT_EQ(back.GetRecordAt(0)->timeHistory.samples.GetSize(), static_cast<int>(kSeconds));
  EXPECT_FALSE(CWaitDlg::CancelNoticeShown()) << closed << " closes";
}

TEST_F(RecordDocument, ContainerOpensWithItsGoodRecordsAndListsTheRest) {
  AlertAnswerer answer;
  const auto container = dir / "mixed.hvbin";
  fixtures::Measurement third;
  third.identifier = "SLM0003";
  fixtures::WriteFile(container, fixtures::Container({fixtures::SoundLevelDataFile({}), fixtures::Pattern(90, 5),
                                                      fixtures::SoundLevelDataFile(third)}));
  CCorvaneDoc* doc = Open(container);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->Records().GetCount(), 2);
  EXPECT_EQ(doc->Records().GetRecordAt(1)->recordNumber, 3);
  ASSERT_EQ(answer.alerts.size(), 1u);
  EXPECT_EQ(answer.alerts[0].header, "The following files could not be parsed and have been skipped.");
  EXPECT_EQ(answer.alerts[0].names, QStringList{"N/A"});
  EXPECT_EQ(app.m_nInstrumentFamily, 3);
}

TEST_F(RecordDocument, FoldersAndDamagedArchivesOpenNoDocument) {
  // A USB download folder is imported, not opened.
  fixtures::WriteFile(dir / "usb" / "Overall", fixtures::UsbFile(Bytes(40, 1)));
  fixtures::WriteFile(dir / "usb" / "Slog", fixtures::UsbFile(Bytes(40, 2)));
  const size_t before = app.Documents().Documents().size();
  EXPECT_EQ(Open(dir / "usb"), nullptr);
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_EQ(dialogs.MessageTexts()[0], "Unknown file format\n\n" + QPath(dir / "usb"));

  // An archive cut short: a message, no document, no records kept from its first part.
  const auto archive = MakeArchive();
  Bytes bytes = fixtures::ReadFile(archive);
  bytes.resize(bytes.size() * 3 / 4);
  const auto cut = dir / "cut.norvdl";
  fixtures::WriteFile(cut, bytes);
  dialogs.Clear();
  EXPECT_EQ(Open(cut), nullptr);
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("The file cut.norvdl could not be opened")) << dialogs.MessageTexts()[0].toStdString();
  EXPECT_EQ(app.Documents().Documents().size(), before);
}

// A record file cut short behind the program's back (a copy that failed, a full disk of
// another program), wherever the cut falls: each open says so and names the file; none is an
// empty or part-read record window, and its entry leaves the recent-file list.
TEST_F(RecordDocument, ArchivesCutShortAnywhereSayWhichAndOpenNoWindow) {
  const Bytes whole = fixtures::ReadFile(MakeArchive());
  ASSERT_GT(whole.size(), 64u);
  const auto cut = dir / "cut.norvdl";
  const QString path = QPath(cut);
  const QString damaged = "The file cut.norvdl could not be opened: the archive ";
  // Under 8 bytes the family word is gone: by its first words the file is a container of no
  // files (nothing at all), or no known kind.
  const struct {
    size_t keep;
    QString said;  // the whole message, or how it starts
  } cases[] = {
      {0, "Failed to open document.\n\n" + path + "\nThe file is empty."},
      {3, "Failed to open document.\n\n" + path},
      {4, "Unknown file format\n\n" + path},
      {8, damaged},
      {12, damaged},
      {whole.size() / 2, damaged},
      {whole.size() - 1, damaged},
  };
  const size_t before = app.Documents().Documents().size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep);
    fixtures::WriteFile(cut, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(c.keep)));
    app.RecentFiles().Add(path);
    dialogs.Clear();
    EXPECT_EQ(Open(cut), nullptr);
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    const QString said = dialogs.MessageTexts()[0];
    if (c.said == damaged) EXPECT_TRUE(said.startsWith(damaged)) << said.toStdString();
    else EXPECT_EQ(said, c.said);
    EXPECT_EQ(app.Documents().Documents().size(), before);
    EXPECT_FALSE(app.RecentFiles().Items().contains(path));
  }
}

// A container cut short (a download copied away that did not finish): the records before the
// cut open, and the files the cut took are named as skipped; a cut inside the first file opens
// nothing, and still says which files were lost.
TEST_F(RecordDocument, ContainersCutShortOpenWhatIsWholeAndNameTheRest) {
  fixtures::Measurement second;
  second.identifier = "SLM0002";
  const Bytes first = fixtures::SoundLevelDataFile({});
  const Bytes whole = fixtures::Container({first, fixtures::SoundLevelDataFile(second)});
  const size_t head = whole.size() - first.size() - fixtures::SoundLevelDataFile(second).size();
  const struct {
    size_t keep;
    int records;  // 0: no document
    int skipped;
  } cases[] = {{whole.size() - 100, 1, 1}, {head + first.size() / 2, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep);
    AlertAnswerer answer;
    const auto cut = dir / "cut.hvbin";
    fixtures::WriteFile(cut, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(c.keep)));
    CCorvaneDoc* doc = Open(cut);
    if (c.records == 0) {
      EXPECT_EQ(doc, nullptr);
    } else {
      ASSERT_NE(doc, nullptr);
      EXPECT_EQ(doc->Records().GetCount(), c.records);
      EXPECT_EQ(QString::fromStdU16String(doc->Records().GetRecordAt(0)->headerTexts[CNorvRecord::kTextIdentifier]),
                "SLM0001");
      app.Documents().CloseDocument(doc);
    }
    ASSERT_EQ(answer.alerts.size(), 1u);
    EXPECT_EQ(answer.alerts[0].header, "The following files could not be parsed and have been skipped.");
    EXPECT_EQ(answer.alerts[0].names.size(), c.skipped);
  }
}

// Makes a folder unwritable, also for root (the immutable flag); false where neither works.
bool MakeUnwritable(const fs::path& folder, bool on) {
  if (on) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
  }
  if (!on) {
    fs::permissions(folder, fs::perms::owner_all);
    return true;
  }
  const fs::path probe = folder / "probe";
  const int p = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
  if (p < 0) return true;
  ::close(p);
  fs::remove(probe);
  return false;
}

TEST_F(RecordDocument, FailedSavesKeepTheOldFileAndTheModifiedFlag) {
  const auto archive = MakeArchive();
  CCorvaneDoc* doc = Open(archive);
  ASSERT_NE(doc, nullptr);
  const auto locked = dir / "locked";
  fs::create_directories(locked);
  const auto target = locked / "old.norvdl";
  fixtures::WriteFile(target, Bytes{'o', 'l', 'd'});
  if (!MakeUnwritable(locked, true)) {
    MakeUnwritable(locked, false);
    GTEST_SKIP() << "this file system lets anyone write";
  }
  doc->SetModifiedFlag(false);
  const bool saved = doc->DoSave(P(target), TRUE);
  MakeUnwritable(locked, false);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(fixtures::ReadFile(target), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);  // no temporary left
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("The file old.norvdl could not be saved"));
  EXPECT_EQ(doc->PathName(), QFileInfo(QPath(archive)).absoluteFilePath());

  // A document without records names no instrument family: the records library refuses it.
  auto* fresh = dynamic_cast<CCorvaneDoc*>(app.Documents().OpenNewDocument(app.m_pRecordTemplate));
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->IsModified());  // new documents count as modified at once
  const auto none = dir / "none.norvdl";
  fixtures::WriteFile(none, Bytes{'k', 'e', 'e', 'p'});
  dialogs.Clear();
  EXPECT_FALSE(fresh->DoSave(P(none), TRUE));
  EXPECT_EQ(fixtures::ReadFile(none), (Bytes{'k', 'e', 'e', 'p'}));
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].contains("There are no records to save."));
  EXPECT_TRUE(fresh->IsModified());
}

// A save onto a disk that fills half-way (or has no room at all) says which file and why, and
// leaves the archive of that name as it was, with no part of the new one beside it.
TEST_F(RecordDocument, SavesOntoAFullDiskKeepTheOldArchive) {
  const auto archive = MakeArchive();
  const uintmax_t whole = fs::file_size(archive);  // a save writes the archive byte for byte
  CCorvaneDoc* doc = Open(archive);
  ASSERT_NE(doc, nullptr);
  const auto folder = dir / "out";
  fs::create_directories(folder);
  const auto target = folder / "old.norvdl";
  const Bytes old{'o', 'l', 'd', '\r', '\n'};
  for (const uintmax_t room : {uintmax_t{0}, whole - 1}) {
    SCOPED_TRACE(room);
    fixtures::WriteFile(target, old);
    dialogs.Clear();
    doc->SetModifiedFlag(true);
    bool saved = true;
    {
      TestFileSizeLimit full(room);
      ASSERT_TRUE(full.ok());
      saved = doc->DoSave(P(target), TRUE);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(fixtures::ReadFile(target), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    const QString said = dialogs.MessageTexts()[0];
    EXPECT_TRUE(said.startsWith("The file old.norvdl could not be saved")) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << said.toStdString();
    EXPECT_EQ(doc->PathName(), QFileInfo(QPath(archive)).absoluteFilePath());
  }
}

TEST_F(RecordDocument, TheImportsContainerIsSavedUnderANewName) {
  AlertAnswerer answer;
  const auto container = dir / "norv.hvbin";
  fixtures::WriteFile(container, fixtures::Container({fixtures::SoundLevelDataFile({})}));
  CCorvaneDoc* doc = Open(container);
  ASSERT_NE(doc, nullptr);
  // The next download or import writes over it: modified until saved, and no recent file.
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(app.RecentFiles().Items().filter("norv.hvbin").isEmpty()) << app.RecentFiles().Items().join('\n').toStdString();
  platform::Profile::WriteString("Settings", "DefaultOpenDirectory", P(dir.path()));
  const auto chosen = dir / "kept.norvdl";
  dialogs.AnswerFile(QPath(chosen));
  ASSERT_TRUE(doc->OnFileSave());
  const auto& asked = dialogs.Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, platform::AskedDialog::SaveFile);
  EXPECT_EQ(asked[0].text, "Save As");
  EXPECT_EQ(asked[0].answerText, QPath(chosen));
  EXPECT_EQ(asked[0].folder, QPath(dir.path()) + "/");
  EXPECT_EQ(doc->PathName(), QFileInfo(QPath(chosen)).absoluteFilePath());
  EXPECT_TRUE(fs::exists(chosen));
  EXPECT_EQ(fixtures::ReadFile(container).size() > 0, true);  // the container is left as it was

  // Cancel in the file dialog saves nothing.
  dialogs.CancelFile();
  EXPECT_FALSE(doc->OnFileSaveAs());

  // Any other container is kept as the instrument wrote it: File > Save asks for a name too.
  const auto other = dir / "site.hvbin";
  fixtures::WriteFile(other, fixtures::Container({fixtures::SoundLevelDataFile({})}));
  const Bytes before = fixtures::ReadFile(other);
  CCorvaneDoc* second = Open(other);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->IsModified());
  EXPECT_EQ(app.RecentFiles().Items().filter("site.hvbin").size(), 1);
  dialogs.Clear();
  dialogs.CancelFile();
  EXPECT_FALSE(second->OnFileSave());
  ASSERT_EQ(dialogs.Asked().size(), 1u);
  EXPECT_TRUE(dialogs.Asked()[0].answerText.isEmpty());
  EXPECT_EQ(fixtures::ReadFile(other), before);
}

}  // namespace
