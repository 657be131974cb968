// The Download page end to end: the main window connects to the simulator through the real
// server, the Instrument Manager's Download page lists the instrument's files, downloads them,
// opens the record document, and deletes from the instrument only what was downloaded and
// translated.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMdiArea>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include "../../../comm/tests/comm_test_support.h"
#include "../../../../commserver/tests/zmodem_peer.h"
#include "comm/connect_dlgs.h"
#include "comm/file_alert_dlg.h"
#include "comm/import_dlg.h"
#include "comm/translate_mngr.h"
#include <QListWidget>
#include "controls/session_log.h"
#include "controls/wait_dlg.h"
#include "records/support/folders_cal.h"
#include "instmgr/download/download_page.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "instmgr/status/status_page.h"
#include "platform/registry.h"
#include "platform/ui/fonts.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/report_canvas.h"
#include "platform/ui/ui_click.h"
#include "platform/ui/ui_test_support.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/application/corvane_app.h"
#include "shell/document/corvane_doc.h"
#include "shell/tests/headless_app.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"
#include "test_file_size_limit.h"

namespace {
using commtest::Instrument;
using commtest::Link;
using platform::Profile;
namespace fs = std::filesystem;

// The record documents the program holds.
std::vector<CCorvaneDoc*> RecordDocuments(CCorvaneApp& app) {
  std::vector<CCorvaneDoc*> out;
  for (platform::Document* d : app.Documents().Documents())
    if (auto* doc = dynamic_cast<CCorvaneDoc*>(d)) out.push_back(doc);
  return out;
}

fixtures::Measurement Meas(const char* id, const char* title) {
  fixtures::Measurement m;
  m.identifier = id;
  m.title = title;
  return m;
}

std::vector<std::string> FileNames(const sim::InstrumentModel& model) {
  std::vector<std::string> out;
  for (const auto& f : model.files()) out.push_back(f.name);
  return out;
}

QStringList Rows(QTreeWidget* list) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
  return out;
}

void Select(QTreeWidget* list, const QStringList& names) {
  list->clearSelection();
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    list->topLevelItem(i)->setSelected(names.contains(list->topLevelItem(i)->text(0)));
}

// The report lines of a document's record window.
QStringList ReportOf(CCorvaneDoc* doc, int record) {
  for (QWidget* v : doc->Views()) {
    auto* view = dynamic_cast<shell::CCorvaneView*>(v);
    if (auto* child = dynamic_cast<shell::CChildFrame*>(v)) view = child->View();
    if (auto* child = dynamic_cast<shell::CChildFrame*>(v ? v->window() : nullptr); !view && child) view = child->View();
    if (!view) continue;
    view->SelectRecord(record);
    QImage image(1200, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    platform::ReportCanvas canvas(painter);
    canvas.SetFont(platform::ReportFont(9));
    view->DrawReport(canvas, shell::ReportColumns::ForScreen(1200), {}, false);
    return canvas.Lines();
  }
  return {};
}

// Connects from the Connection menu and runs `body` on the Download page of the open sheet,
// then closes the sheet.
void OnDownloadPageOf(CMainFrame* frame, Instrument& in,
                      const std::function<void(CIMPropertySheet*, CIMDownloadPage*)>& body) {
  bool ran = false;
  frame->m_onSheetShown = [&](CIMPropertySheet* sheet) {
    auto* page = dynamic_cast<CIMDownloadPage*>(sheet->GetPage(3));
    ran = true;
    EXPECT_NE(page, nullptr);
    const bool shown = page && sheet->SetActivePage(3);
    EXPECT_TRUE(shown);
    if (shown) body(sheet, page);
    sheet->reject();
  };
  frame->OnConnect();
  ASSERT_NE(g_pCommMngr, nullptr) << in.dialogs.MessageTexts().join("|").toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 20000));
}

// A simulated Q47 with sound-level files (one damaged, one recovery file) and an FFT file, the
// program started, and RS-232 on COM1 chosen.
class DownloadFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::uitest::TestApp();
    in.model.ClearFiles();
    in.model.AddFile({"SLM0001.s", fixtures::SoundLevelDataFile(Meas("SLM0001", "Street level")), 1700000000});
    in.model.AddFile({"BAD0003.s", fixtures::Bytes(3000, 0x5A), 1700000100});
    in.model.AddFile({"SLM0002.S", fixtures::SoundLevelDataFile(Meas("SLM0002", "Back yard")), 1700000200});
    in.model.AddFile({"FFT0001.f", fixtures::FftDataFile(Meas("FFT0001", "Pump tone")), 1700000300});
    in.model.AddFile({"SLM0004.RC0", fixtures::SoundLevelDataFile(Meas("SLM0004", "Recovered")), 0});
    ASSERT_TRUE(StartHeadless(app));
    frame = app.MainFrame();
    Profile::WriteInt("RecordDefaults", "Direct Port", 1);
    Profile::WriteInt("RecordDefaults", "Direct BaudRate", 115200);
    Profile::WriteInt("Download", "Use ZModem", 1);
    frame->SelectConnectionType(2);
    frame->m_runDialog = [](QDialog& d) {
      d.accept();
      return d.result();
    };
    // The document's notes on skipped files are acknowledged as they come.
    alerts.setInterval(20);
    QObject::connect(&alerts, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* a = dynamic_cast<CFileAlertDlg*>(w); a && a->isVisible()) {
          alertTexts << a->HeaderText();
          alertNames << a->Names();
          a->done(CFileAlertDlg::IDOK_);
        }
    });
    alerts.start();
  }
  void TearDown() override {
    alerts.stop();
    frame->OnDisconnect();
    app.ExitInstance();
    CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
  }

  // Connects from the Connection menu and runs `body` on the Download page of the open sheet.
  void OnDownloadPage(const std::function<void(CIMDownloadPage*)>& body) {
    OnDownloadPageOf(frame, in, [&](CIMPropertySheet*, CIMDownloadPage* page) { body(page); });
  }

  std::vector<CCorvaneDoc*> Documents() { return RecordDocuments(app); }

  Instrument in{Link::kSerial};
  CCorvaneApp app;
  CMainFrame* frame = nullptr;
  QTimer alerts;
  QStringList alertTexts, alertNames;
};

// The main road: the list of the instrument's mode (kind endings cut in any case, the recovery
// file marked and warned of, dates), a binary download of three files of which one is damaged,
// the document of the two that translated with their reports, and Yes to delete: only the two
// translated files leave the instrument.
TEST_F(DownloadFlow, BinaryDownloadOpensTheRecordsAndDeletesOnlyWhatTranslated) {
  std::vector<CString> askedToDelete;
  OnDownloadPage([&](CIMDownloadPage* page) {
    EXPECT_EQ(Rows(page->List()), (QStringList{"SLM0001", "BAD0003", "SLM0002", "SLM0004.RC0"}));
    EXPECT_EQ(page->List()->columnCount(), 3);
    EXPECT_EQ(page->List()->topLevelItem(0)->text(1), "18 kB");
    EXPECT_EQ(page->List()->topLevelItem(3)->text(2), "Unknown");
    EXPECT_TRUE(in.dialogs.MessageTexts().join("|").contains("A Recovery (.RC0) file was detected"));

    // Select All takes the mode's files and its recovery file; the FFT file shows only with
    // "Show All Files", and two kinds together are refused.
    page->OnSelectAll();
    EXPECT_EQ(page->List()->selectedItems().size(), 4);
    EXPECT_EQ(page->SelectAllButton()->text(), "Deselect All");
    page->ShowAllBox()->setChecked(true);
    page->OnShowAllFiles();
    EXPECT_EQ(page->List()->topLevelItemCount(), 5);
    Select(page->List(), {"SLM0001", "FFT0001"});
    in.dialogs.Clear();
    page->OnDownloadFiles();
    EXPECT_EQ(in.dialogs.MessageTexts(), QStringList{"Multiple file types selected for download.\nOnly files of the "
                                                     "same type may be selected when downloading multiple files."});
    page->ShowAllBox()->setChecked(false);
    page->OnShowAllFiles();

    Select(page->List(), {"SLM0001", "BAD0003", "SLM0002"});
    page->m_askDeleteNamed = [&](const std::vector<CString>& names) {
      askedToDelete = names;
      return platform::IDYES;
    };
    in.dialogs.AnswerText("save the downloaded file(s)", platform::IDNO);
    page->OnDownloadFiles();
    EXPECT_EQ(Rows(page->List()), (QStringList{"BAD0003", "SLM0004.RC0"}));
  });
  EXPECT_EQ(askedToDelete, (std::vector<CString>{u"SLM0001", u"SLM0002"}));
  EXPECT_EQ(FileNames(in.model), (std::vector<std::string>{"BAD0003.s", "FFT0001.f", "SLM0004.RC0"}));

  const auto docs = Documents();
  ASSERT_EQ(docs.size(), 1u);
  CRecordList& records = docs[0]->Records();
  ASSERT_EQ(records.GetCount(), 2);
  EXPECT_EQ(records.GetRecordAt(0)->headerTexts[CNorvRecord::kTextIdentifier], u"SLM0001");
  EXPECT_EQ(records.GetRecordAt(1)->headerTexts[CNorvRecord::kTextIdentifier], u"SLM0002");
  const QStringList report = ReportOf(docs[0], records.GetRecordAt(1)->recordNumber);
  EXPECT_TRUE(report.join("\n").contains("Back yard")) << report.join("\n").toStdString();
  // Its Leq: the mean of its seconds' energies, 1e7 x 5.5 (77.4 dB).
  EXPECT_TRUE(report.join("\n").contains(QString::number(10.0 * std::log10(5.5e7), 'f', 1))) << report.join("\n").toStdString();
  QStringList log;
  QTreeWidgetItem* root = frame->SessionLog()->Tree()->topLevelItem(0);
  for (int i = 0; root && i < root->childCount(); ++i)
    for (int j = 0; j < root->child(i)->childCount(); ++j) log << root->child(i)->child(j)->text(0).section(' ', 0, 0);
  EXPECT_TRUE(log.contains("Downloaded")) << log.join("|").toStdString();
}

// Cancel in the progress window ends with the cancel message and no document; nothing is
// deleted.
TEST_F(DownloadFlow, CancelInTheProgressWindowOpensNothing) {
  OnDownloadPage([&](CIMDownloadPage* page) {
    in.model.SetAnswerDelay(40);
    QTimer canceller;
    canceller.setInterval(10);
    QObject::connect(&canceller, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<CProgDlg*>(w); p && p->isVisible()) p->OnCancel();
    });
    canceller.start();
    Select(page->List(), {"SLM0001"});
    in.dialogs.Clear();
    page->OnDownloadFiles();
    canceller.stop();
    in.model.SetAnswerDelay(0);
  });
  EXPECT_EQ(in.dialogs.MessageTexts().value(0), "The download has been canceled.");
  EXPECT_TRUE(Documents().empty());
  EXPECT_EQ(FileNames(in.model).size(), 5u);
}

// Yes to delete with Yes to saving first, and the save dialog cancelled: nothing is deleted.
TEST_F(DownloadFlow, CancelledSaveBeforeDeletingDeletesNothing) {
  OnDownloadPage([&](CIMDownloadPage* page) {
    Select(page->List(), {"SLM0001"});
    page->m_askDeleteNamed = [](const std::vector<CString>&) { return platform::IDYES; };
    in.dialogs.AnswerText("save the downloaded file(s)", platform::IDYES);
    in.dialogs.CancelFile();
    page->OnDownloadFiles();
  });
  EXPECT_EQ(Documents().size(), 1u) << in.dialogs.MessageTexts().join("|").toStdString();
  EXPECT_EQ(FileNames(in.model).size(), 5u);
}

// A line that drops in the middle of a transfer ends it with the cause; nothing is deleted and
// the old container survives.
TEST_F(DownloadFlow, DroppedLineEndsTheTransferWithItsCause) {
  const fs::path container = fs::path(platform::ToUtf8(GetCommonDataFolder(true))) / "norv.hvbin";
  fixtures::WriteFile(container, fixtures::Bytes(10, 1));
  OnDownloadPage([&](CIMDownloadPage* page) {
    Select(page->List(), {"SLM0001", "SLM0002"});
    in.dialogs.Clear();
    in.model.InjectFault(sim::Fault::kDropLine);
    page->OnDownloadFiles();
  });
  const QStringList texts = in.dialogs.MessageTexts();
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_TRUE(texts[0].startsWith("Failed to download file SLM0001.\n\nCause: ")) << texts.join("|").toStdString();
  EXPECT_TRUE(Documents().empty());
  EXPECT_EQ(FileNames(in.model).size(), 5u);
  EXPECT_EQ(fs::file_size(container), 10u);
}

// A block answer spoiled once in the middle of the first of two files, the line alive: nothing
// but "OO" (the instrument had nothing to say), a length word past any reply, or noise. The
// server asks for the block again, and both files arrive byte for byte as the instrument holds
// them, with nothing said to the user; a spoiled block never becomes record data.
TEST_F(DownloadFlow, ABlockAnswerSpoiledOnceIsAskedAgainAndTheFilesArriveWhole) {
  const fs::path container = fs::path(platform::ToUtf8(GetCommonDataFolder(true))) / "norv.hvbin";
  std::vector<std::vector<uint8_t>> served;
  for (const char* name : {"SLM0001.s", "SLM0002.S"})
    for (const sim::StoredFile& f : in.model.files())
      if (f.name == name) served.push_back(f.data);
  ASSERT_EQ(served.size(), 2u);
  size_t made = 0;
  OnDownloadPage([&](CIMDownloadPage* page) {
    page->m_askDeleteNamed = [](const std::vector<CString>&) { return platform::IDNO; };
    for (sim::Fault fault : {sim::Fault::kNoData, sim::Fault::kHugeLength, sim::Fault::kGarbage}) {
      SCOPED_TRACE(static_cast<int>(fault));
      bool injected = false;
      QTimer spoiler;
      spoiler.setInterval(2);
      QObject::connect(&spoiler, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* p = dynamic_cast<CProgDlg*>(w); p && p->isVisible() && !injected && p->m_nPos > 0 &&
                                                    p->StatusText().contains("[file 1 of 2]")) {
            in.model.InjectFault(fault, 1);
            injected = true;
          }
      });
      in.model.SetAnswerDelay(30);
      spoiler.start();
      Select(page->List(), {"SLM0001", "SLM0002"});
      in.dialogs.Clear();
      page->OnDownloadFiles();
      spoiler.stop();
      in.model.SetAnswerDelay(0);
      EXPECT_TRUE(injected);
      EXPECT_TRUE(in.dialogs.MessageTexts().isEmpty()) << in.dialogs.MessageTexts().join("|").toStdString();
      ASSERT_EQ(Documents().size(), ++made);
      EXPECT_EQ(Documents().back()->Records().GetCount(), 2);
      std::ifstream f(container, std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      ASSERT_EQ(bytes.size(), 16u + 8u + served[0].size() + served[1].size());
      EXPECT_TRUE(std::equal(served[0].begin(), served[0].end(), bytes.begin() + 24));
      EXPECT_TRUE(std::equal(served[1].begin(), served[1].end(), bytes.begin() + 24 + served[0].size()));
    }
  });
  EXPECT_EQ(FileNames(in.model).size(), 5u);
}

// A binary download onto a disk with no room (the container cannot be begun), room for half the
// file (the transfer stops at a block) or for all but the container's last byte (a header of
// 16 bytes and one size word, then the file): the user is
// told the file and the system's reason besides the cause, the earlier container stays, nothing
// leaves the instrument, and the link stays up: with room again the same sheet downloads.
TEST_F(DownloadFlow, FullDiskNamesTheReasonAndKeepsTheLink) {
  const fs::path container = fs::path(platform::ToUtf8(GetCommonDataFolder(true))) / "norv.hvbin";
  const size_t size = fixtures::SoundLevelDataFile(Meas("SLM0001", "Street level")).size();
  const QString wrote = QString("\nThe file %1 could not be written:\n%2")
                            .arg(QString::fromStdString(container.string()), QString::fromLocal8Bit(std::strerror(EFBIG)));
  const QString inUse =
      "\n\nFile 'norv.hvbin' is being used by another person or program.\nClose any programs that might be using the "
      "file and try again.";
  struct {
    rlim_t room;
    QString cause;
  } cases[] = {{0, "E_FAILEDOPENFILE1" + wrote + inUse},
               {rlim_t(size / 2), "E_FAILEDDOWNLOAD" + wrote},
               {rlim_t(20 + size - 1), "E_FAILEDDOWNLOAD" + wrote}};
  size_t documents = 1;
  OnDownloadPage([&](CIMDownloadPage* page) {
    page->m_askDeleteNamed = [](const std::vector<CString>&) { return platform::IDNO; };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.room);
      fixtures::WriteFile(container, fixtures::Bytes(10, 1));
      Select(page->List(), {"SLM0001"});
      in.dialogs.Clear();
      {
        TestFileSizeLimit full(c.room);
        ASSERT_TRUE(full.ok());
        page->OnDownloadFiles();
      }
      EXPECT_EQ(in.dialogs.MessageTexts().join("|").toStdString(),
                ("Failed to download file SLM0001.\n\nCause: " + c.cause +
                 "\n\nThe file may be in use on the meter or connection to the meter was interrupted.  Please try again.")
                    .toStdString());
      EXPECT_EQ(fs::file_size(container), 10u);
      EXPECT_TRUE(Documents().empty());
      ASSERT_EQ(Rows(page->List()).join("|").toStdString(), "SLM0001|BAD0003|SLM0002|SLM0004.RC0");
    }
    Select(page->List(), {"SLM0001"});
    in.dialogs.Clear();
    page->OnDownloadFiles();
    documents = Documents().size();
    EXPECT_EQ(fs::file_size(container), 20 + size) << in.dialogs.MessageTexts().join("|").toStdString();
  });
  EXPECT_EQ(documents, 1u);
  EXPECT_EQ(FileNames(in.model).size(), 5u);
}

// ZMODEM on a Q47 whose information text allows it: `sz` on the instrument's side sends each
// file's download folder; the folders are converted and opened, then removed. Cancel in the
// save dialog that follows the transfer gives the cancel message, removes the folders and
// deletes nothing.
TEST_F(DownloadFlow, ZModemFoldersAreConvertedOpenedAndRemoved) {
  zpeer::TempDir src, root;
  const std::vector<std::pair<std::string, fixtures::Bytes>> sent = {
      {"a", fixtures::SoundLevelDataFile(Meas("SLM0001", "Street level"))},
      {"b", fixtures::SoundLevelDataFile(Meas("SLM0002", "Back yard"))}};
  for (const auto& [name, data] : sent) {
    const size_t half = data.size() / 2;
    fs::create_directories(src.path / name);
    fixtures::WriteFile(src.path / name / "Overall", fixtures::UsbFile(fixtures::Bytes(data.begin(), data.begin() + long(half))));
    fixtures::WriteFile(src.path / name / "Slog", fixtures::UsbFile(fixtures::Bytes(data.begin() + long(half), data.end())));
  }
  std::atomic<int> transfers{0};
  sim::SerialFrontend::Options o;
  o.zmodemSender = [&](int fd) {
    const std::string folder = sent[size_t(transfers++) % sent.size()].first;
    zpeer::Sender sz({"Overall", "Slog"}, fd, src.path / folder);
    sz.Wait(60000);
  };
  in.line->Stop();
  in.line = std::make_unique<sim::SerialFrontend>(in.model, o);
  ASSERT_TRUE(in.line->Start());
  commtest::TheConfig().PointCom1At(in.line->slavePath());
  in.model.SetInfoText("0.5");
  in.model.SetZModemFileCount(0);  // no recordings: one pass per file

  std::vector<CString> askedToDelete;
  OnDownloadPage([&](CIMDownloadPage* page) {
    ASSERT_TRUE(app.CanUseZModem());
    page->Engine().zmodemRoot = root.path;
    Select(page->List(), {"SLM0001", "SLM0002"});
    page->m_askDeleteNamed = [&](const std::vector<CString>& names) {
      askedToDelete = names;
      return platform::IDYES;
    };
    in.dialogs.AnswerText("save the downloaded file(s)", platform::IDNO);
    page->OnDownloadFiles();
    EXPECT_EQ(transfers.load(), 2) << std::hex << g_pCommMngr->LastResult();
    EXPECT_TRUE(fs::is_empty(root.path));

    // Cancel in the save dialog after the transfer.
    page->SaveContainerBox()->setChecked(true);
    in.dialogs.CancelFile();
    Select(page->List(), {"BAD0003"});
    in.dialogs.Clear();
    page->OnDownloadFiles();
    EXPECT_EQ(transfers.load(), 3);
    EXPECT_EQ(in.dialogs.MessageTexts(), QStringList{"The download has been canceled."});
    EXPECT_TRUE(fs::is_empty(root.path));
  });
  EXPECT_EQ(askedToDelete, (std::vector<CString>{u"SLM0001", u"SLM0002"}));
  EXPECT_EQ(FileNames(in.model), (std::vector<std::string>{"BAD0003.s", "FFT0001.f", "SLM0004.RC0"}));
  const auto docs = Documents();
  ASSERT_EQ(docs.size(), 1u) << in.dialogs.MessageTexts().join("|").toStdString();
  ASSERT_EQ(docs[0]->Records().GetCount(), 2);
  EXPECT_EQ(docs[0]->Records().GetRecordAt(1)->headerTexts[CNorvRecord::kTextIdentifier], u"SLM0002");
}

// The import window, when it opens, looks in `folder`, chooses the one download folder it
// lists there and is closed with OK.
void ImportChoosesTheOneFolderIn(CMainFrame* frame, const fs::path& folder) {
  frame->m_runDialog = [folder](QDialog& d) {
    if (auto* dlg = dynamic_cast<CImportDataDlg*>(&d)) {
      dlg->OnLookInSelect(QString::fromStdString(folder.string()));
      if (dlg->RecordList()->count() == 1) dlg->RecordList()->item(0)->setSelected(true);
      dlg->accept();
    }
    return d.result();
  };
}

// File > Import through the folder browser: the chosen download folder becomes a document.
TEST_F(DownloadFlow, FileImportOpensTheChosenDownloadFolder) {
  fixtures::TempDir media;
  const fixtures::Bytes data = fixtures::SoundLevelDataFile(Meas("SLM0007", "From a card"));
  const size_t half = data.size() / 2;
  fs::create_directories(media / "SLM0007");
  fixtures::WriteFile(media / "SLM0007" / "OVERALL", fixtures::UsbFile(fixtures::Bytes(data.begin(), data.begin() + long(half))));
  fixtures::WriteFile(media / "SLM0007" / "slog", fixtures::UsbFile(fixtures::Bytes(data.begin() + long(half), data.end())));
  ImportChoosesTheOneFolderIn(frame, media.path());
  frame->OnFileImport();
  const auto docs = Documents();
  ASSERT_EQ(docs.size(), 1u) << in.dialogs.MessageTexts().join("|").toStdString();
  ASSERT_EQ(docs[0]->Records().GetCount(), 1);
  EXPECT_EQ(docs[0]->Records().GetRecordAt(0)->headerTexts[CNorvRecord::kTextIdentifier], u"SLM0007");
}

// The same import onto a disk with room for all but the container's last byte: it says why it
// could not convert, opens nothing and leaves no container; with room again it imports.
TEST_F(DownloadFlow, FileImportOntoAFullDiskSaysWhy) {
  fixtures::TempDir media;
  const fixtures::Bytes data = fixtures::SoundLevelDataFile(Meas("SLM0008", "Full card"));
  const size_t half = data.size() / 2;
  fs::create_directories(media / "SLM0008");
  const fixtures::Bytes overall = fixtures::UsbFile(fixtures::Bytes(data.begin(), data.begin() + long(half)));
  const fixtures::Bytes slog = fixtures::UsbFile(fixtures::Bytes(data.begin() + long(half), data.end()));
  fixtures::WriteFile(media / "SLM0008" / "OVERALL", overall);
  fixtures::WriteFile(media / "SLM0008" / "slog", slog);
  // Header (magic, "BIN", version, count), one size word, then each file without its 32-byte head.
  const size_t containerSize = 16 + 4 + (overall.size() - 32) + (slog.size() - 32);
  const fs::path container = fs::path(platform::ToUtf8(GetCommonDataFolder(true))) / "norv.hvbin";
  ImportChoosesTheOneFolderIn(frame, media.path());
  {
    TestFileSizeLimit full(containerSize - 1);
    ASSERT_TRUE(full.ok());
    frame->OnFileImport();
  }
  EXPECT_EQ(in.dialogs.MessageTexts().join("|").toStdString(),
            ("Unable to convert the imported files into " + QString::fromStdString(container.string()) + ".\n" +
             QString::fromLocal8Bit(std::strerror(EFBIG)))
                .toStdString());
  EXPECT_TRUE(Documents().empty());
  EXPECT_FALSE(fs::exists(container));
  for (const auto& entry : fs::directory_iterator(container.parent_path()))
    EXPECT_EQ(entry.path().filename().string().find("norv.hvbin"), std::string::npos) << "left beside: " << entry.path();

  in.dialogs.Clear();
  frame->OnFileImport();
  EXPECT_TRUE(in.dialogs.MessageTexts().isEmpty()) << in.dialogs.MessageTexts().join("|").toStdString();
  ASSERT_EQ(Documents().size(), 1u);
  EXPECT_EQ(fs::file_size(container), containerSize);
}

}  // namespace

// ---- what an instrument may hold ----

namespace edges {

// Seconds since 1970 of a wall-clock date and time (days from the civil date, proleptic
// Gregorian), worked out here rather than by the program.
int64_t WallClock(int y, int m, int d, int hh, int mm, int ss) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return (era * 146097 + doe - 719468) * 86400 + hh * 3600 + mm * 60 + ss;
}

fixtures::Measurement At(const char* id, int64_t start) {
  fixtures::Measurement m = Meas(id, "Edge");
  m.startTime = static_cast<uint32_t>(start);
  return m;
}

// TZ set for the test's life (the zone whose clock changes the program must not apply).
struct ScopedZone {
  std::string saved;
  bool had;
  explicit ScopedZone(const char* zone) {
    const char* s = std::getenv("TZ");
    had = s != nullptr;
    if (had) saved = s;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedZone() {
    if (had) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
};

}  // namespace edges

// An instrument with no stored file: an empty list, nothing to select, no message; Download
// asks for a selection.
TEST_F(DownloadFlow, EmptyInstrumentListsNothing) {
  in.model.ClearFiles();
  OnDownloadPage([&](CIMDownloadPage* page) {
    EXPECT_EQ(page->List()->topLevelItemCount(), 0);
    EXPECT_FALSE(page->SelectAllButton()->isEnabled());
    EXPECT_TRUE(in.dialogs.MessageTexts().isEmpty()) << in.dialogs.MessageTexts().join("|").toStdString();
    page->OnDownloadFiles();
    EXPECT_EQ(in.dialogs.MessageTexts(), QStringList{"Please select at least one file to download."});
  });
  EXPECT_TRUE(Documents().empty());
}

// A file of no bytes beside a whole one: the whole one opens, the empty one is named and stays
// on the instrument.
TEST_F(DownloadFlow, EmptyFileIsNamedAndTheOtherOpens) {
  in.model.ClearFiles();
  in.model.AddFile({"EMPTY01.s", {}, 1700000000});
  in.model.AddFile({"SLM0001.s", fixtures::SoundLevelDataFile(Meas("SLM0001", "Street level")), 1700000200});
  std::vector<CString> askedToDelete;
  OnDownloadPage([&](CIMDownloadPage* page) {
    EXPECT_EQ(Rows(page->List()), (QStringList{"EMPTY01", "SLM0001"}));
    EXPECT_EQ(page->List()->topLevelItem(0)->text(1), "0 kB");
    page->OnSelectAll();
    page->m_askDeleteNamed = [&](const std::vector<CString>& names) {
      askedToDelete = names;
      return platform::IDYES;
    };
    in.dialogs.Clear();
    in.dialogs.AnswerText("save the downloaded file(s)", platform::IDNO);
    page->OnDownloadFiles();
  });
  EXPECT_EQ(in.dialogs.MessageTexts().value(0),
            "The following files hold no data on the instrument and have been skipped:\nEMPTY01");
  const auto docs = Documents();
  ASSERT_EQ(docs.size(), 1u) << in.dialogs.MessageTexts().join("|").toStdString();
  ASSERT_EQ(docs[0]->Records().GetCount(), 1);
  EXPECT_EQ(docs[0]->Records().GetRecordAt(0)->headerTexts[CNorvRecord::kTextIdentifier], u"SLM0001");
  EXPECT_EQ(askedToDelete, (std::vector<CString>{u"SLM0001"}));
  EXPECT_EQ(FileNames(in.model), (std::vector<std::string>{"EMPTY01.s"}));
}

// Measurements of each kind cut short at points through their blocks, beside a whole one: the
// whole one opens, and every cut one is named as skipped; nothing hangs.
TEST_F(DownloadFlow, CutShortFilesOfEveryKindAreNamed) {
  struct Kind {
    const char* ending;
    std::function<fixtures::Bytes(const fixtures::Measurement&)> make;
  };
  const Kind kinds[] = {{"s", [](const fixtures::Measurement& m) { return fixtures::SoundLevelDataFile(m); }},
                        {"r", [](const fixtures::Measurement& m) { return fixtures::Rt60DataFile(m); }},
                        {"f", [](const fixtures::Measurement& m) { return fixtures::FftDataFile(m); }}};
  const double cuts[] = {0.05, 0.3, 0.6, 0.95};
  in.model.ClearFiles();
  std::map<std::string, QStringList> cutNames;
  for (const Kind& k : kinds) {
    const std::string whole = std::string("WHOLE") + k.ending;
    in.model.AddFile({whole + "." + k.ending, k.make(Meas(whole.c_str(), "Whole")), 1700000000});
    for (size_t c = 0; c < std::size(cuts); ++c) {
      const std::string name = "CUT" + std::to_string(c) + k.ending;
      fixtures::Bytes data = k.make(Meas(name.c_str(), "Cut"));
      data.resize(size_t(double(data.size()) * cuts[c]));
      in.model.AddFile({name + "." + k.ending, data, 1700000100});
      cutNames[k.ending] << QString::fromStdString(name);
    }
  }
  OnDownloadPage([&](CIMDownloadPage* page) {
    page->ShowAllBox()->setChecked(true);
    page->OnShowAllFiles();
    page->m_askDeleteNamed = [](const std::vector<CString>&) { return platform::IDNO; };
    for (const Kind& k : kinds) {
      const QString whole = QString("WHOLE") + k.ending;
      Select(page->List(), QStringList{whole} + cutNames[k.ending]);
      alertNames.clear();
      const size_t before = Documents().size();
      page->OnDownloadFiles();
      const auto docs = Documents();
      ASSERT_EQ(docs.size(), before + 1) << k.ending << " " << in.dialogs.MessageTexts().join("|").toStdString();
      CRecordList& records = docs.back()->Records();
      ASSERT_EQ(records.GetCount(), 1) << k.ending;
      EXPECT_EQ(Q(records.GetRecordAt(0)->headerTexts[CNorvRecord::kTextIdentifier]), whole);
      EXPECT_EQ(alertNames, cutNames[k.ending]);
    }
  });
}

// Hundreds of files with names of the longest length the list carries, the memory full: every
// one listed, and the last of them downloads as itself.
TEST_F(DownloadFlow, HundredsOfLongNamedFilesAreListedAndTheLastDownloads) {
  constexpr int kFiles = 400;
  in.model.ClearFiles();
  in.model.SetMemory(0, 65536);  // and its memory full
  QStringList expected;
  const fixtures::Bytes data = fixtures::SoundLevelDataFile(Meas("SLM0001", "Street level"));
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "LONGNAME%05d.s", i);  // 15 characters
    in.model.AddFile({name, i == kFiles - 1 ? fixtures::SoundLevelDataFile(Meas("LAST001", "Last one")) : data,
                      1700000000 + i});
    expected << QString(name).chopped(2);
  }
  OnDownloadPage([&](CIMDownloadPage* page) {
    EXPECT_EQ(Rows(page->List()), expected);
    Select(page->List(), {expected.back()});
    page->m_askDeleteNamed = [](const std::vector<CString>&) { return platform::IDNO; };
    in.dialogs.Clear();
    page->OnDownloadFiles();
  });
  const auto docs = Documents();
  ASSERT_EQ(docs.size(), 1u) << in.dialogs.MessageTexts().join("|").toStdString();
  ASSERT_EQ(docs[0]->Records().GetCount(), 1);
  EXPECT_EQ(docs[0]->Records().GetRecordAt(0)->headerTexts[CNorvRecord::kTextIdentifier], u"LAST001");
}

// Two files of one start time, and a sound-level and an RT-60 file of the same name: each row is
// its own file.
TEST_F(DownloadFlow, SameNameAndSameStartKeepTheirOwnFiles) {
  in.model.ClearFiles();
  in.model.AddFile({"SLM0001.s", fixtures::SoundLevelDataFile(Meas("SLM0001", "One")), 1700000000});
  in.model.AddFile({"SLM0001.r", fixtures::Rt60DataFile(Meas("SLM0001", "Room")), 1700000000});
  in.model.AddFile({"SLM0002.s", fixtures::SoundLevelDataFile(Meas("SLM0002", "Two")), 1700000000});
  OnDownloadPage([&](CIMDownloadPage* page) {
    EXPECT_EQ(Rows(page->List()), (QStringList{"SLM0001", "SLM0002"}));
    Select(page->List(), {"SLM0001", "SLM0002"});
    in.dialogs.AnswerText("delete all files", platform::IDYES);
    in.dialogs.AnswerText("save the downloaded file(s)", platform::IDNO);
    page->OnDownloadFiles();
  });
  EXPECT_EQ(FileNames(in.model), (std::vector<std::string>{"SLM0001.r"}));
  const auto docs = Documents();
  ASSERT_EQ(docs.size(), 1u);
  ASSERT_EQ(docs[0]->Records().GetCount(), 2);
  EXPECT_EQ(docs[0]->Records().GetRecordAt(0)->headerTexts[CNorvRecord::kTextIdentifier], u"SLM0001");
  EXPECT_EQ(docs[0]->Records().GetRecordAt(1)->headerTexts[CNorvRecord::kTextIdentifier], u"SLM0002");
}

// Files of the instrument's wall clock over a day change into 29 February, over the night
// Europe/Berlin's clock goes forward, over a month change, and at and past the 32-bit second
// count; each runs the fixture's 60 seconds, so its samples cross the change.
struct DatedFile {
  const char* name;
  int64_t start;
  const char* listed;  // as the list shows it: the calendar fields, no zone applied
};
const std::vector<DatedFile>& DatedFiles() {
  using edges::WallClock;
  static const std::vector<DatedFile> files = {
      {"LEAP001", WallClock(2024, 2, 28, 23, 59, 30), "28 Feb 2024 23:59:30"},
      {"DST0001", WallClock(2024, 3, 31, 1, 59, 30), "31 Mar 2024 01:59:30"},
      {"MONTH01", WallClock(2024, 2, 29, 23, 59, 30), "29 Feb 2024 23:59:30"},
      {"Y2038A1", WallClock(2038, 1, 19, 3, 14, 8), "19 Jan 2038 03:14:08"},
      {"Y2040A1", WallClock(2040, 12, 31, 23, 59, 30), "31 Dec 2040 23:59:30"},
  };
  return files;
}

// In a zone whose clock changes, the Date column shows the instrument's own date and time.
TEST_F(DownloadFlow, ListDatesAreTheInstrumentsWallClock) {
  edges::ScopedZone zone("Europe/Berlin");
  in.model.ClearFiles();
  for (const DatedFile& f : DatedFiles())
    in.model.AddFile({std::string(f.name) + ".s", fixtures::SoundLevelDataFile(edges::At(f.name, f.start)), f.start});
  OnDownloadPage([&](CIMDownloadPage* page) {
    ASSERT_EQ(page->List()->topLevelItemCount(), int(DatedFiles().size()));
    for (size_t i = 0; i < DatedFiles().size(); ++i) {
      const DatedFile& f = DatedFiles()[i];
      EXPECT_EQ(page->List()->topLevelItem(int(i))->text(2).toStdString(), f.listed) << f.name;
    }
  });
}

// The downloaded records keep the instrument's times: the start and every second of the time
// history, also past the 32-bit second count.
TEST_F(DownloadFlow, RecordTimesAreTheInstrumentsWallClock) {
  edges::ScopedZone zone("Europe/Berlin");
  in.model.ClearFiles();
  QStringList names;
  for (const DatedFile& f : DatedFiles()) {
    in.model.AddFile({std::string(f.name) + ".s", fixtures::SoundLevelDataFile(edges::At(f.name, f.start)), f.start});
    names << f.name;
  }
  OnDownloadPage([&](CIMDownloadPage* page) {
    Select(page->List(), names);
    in.dialogs.AnswerText("delete all files", platform::IDNO);
    page->OnDownloadFiles();
  });
  const auto docs = Documents();
  ASSERT_EQ(docs.size(), 1u) << in.dialogs.MessageTexts().join("|").toStdString();
  CRecordList& records = docs[0]->Records();
  ASSERT_EQ(records.GetCount(), int(DatedFiles().size()));
  for (size_t i = 0; i < DatedFiles().size(); ++i) {
    const DatedFile& f = DatedFiles()[i];
    const CNorvRecord* r = records.GetRecordAt(int(i));
    EXPECT_EQ(r->StartTime(), f.start) << f.name;
    const auto& samples = r->timeHistory.samples;
    ASSERT_EQ(samples.GetSize(), 60) << f.name;
    for (int t = 0; t < samples.GetSize(); ++t)
      ASSERT_EQ(samples.GetAt(t)->time, f.start + t) << f.name << " second " << t;
  }
}

namespace {

// The simulated Q47 behind its network module (with a password), the network link chosen.
class NetworkDownloadFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::uitest::TestApp();
    ASSERT_TRUE(StartHeadless(app));
    frame = app.MainFrame();
    Profile::WriteString("RecordDefaults", "SBC Host Address", u"127.0.0.1");
    Profile::WriteInt("RecordDefaults", "SBC IP Address", 0x7F000001);
    Profile::WriteInt("RecordDefaults", "SBC Port", in.module->port());
    // The middle class (30 s, two tries): these tests look at what the module answers, and the
    // shortest class's one try of 10 s ran out on a machine loaded well past its cores, which
    // turned the module's refusal into a read failure.
    Profile::WriteInt("RecordDefaults", "SBC Timeout", 1);
    frame->SelectConnectionType(6);
    frame->m_runDialog = [](QDialog& d) {
      if (auto* net = dynamic_cast<comm::CConnectInternetDlg*>(&d)) net->m_edPassword->setText("secret");
      d.accept();
      return d.result();
    };
  }
  void TearDown() override {
    frame->OnDisconnect();
    app.ExitInstance();
    CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
  }
  std::vector<CCorvaneDoc*> Documents() { return RecordDocuments(app); }

  Instrument in{Link::kNetwork};
  CCorvaneApp app;
  CMainFrame* frame = nullptr;
};

fixtures::Bytes ReadAll(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return fixtures::Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A file the network link refuses (the module announces a length of 0) between two whole
// ones: that file alone fails, the user goes on, and the file after it arrives whole over the
// same link; the container holds exactly the two files and the document both records.
TEST_F(NetworkDownloadFlow, RefusedFileLeavesTheLinkToTheFilesAfterIt) {
  const fixtures::Bytes one = fixtures::SoundLevelDataFile(Meas("SLM0001", "Street level"));
  const fixtures::Bytes two = fixtures::SoundLevelDataFile(Meas("SLM0002", "Back yard"));
  in.model.ClearFiles();
  in.model.AddFile({"SLM0001.s", one, 1700000000});
  in.model.AddFile({"EMPTY02.s", {}, 1700000100});
  in.model.AddFile({"SLM0002.s", two, 1700000200});
  CString container;
  OnDownloadPageOf(frame, in, [&](CIMPropertySheet* sheet, CIMDownloadPage* page) {
    // The sheet's own first page is not shown behind Download while Download reads: its
    // timers would ask the instrument between the files.
    auto* status = dynamic_cast<CIMStatusPage*>(sheet->GetPage(0));
    ASSERT_NE(status, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(sheet->GetActiveIndex(), 3);
    EXPECT_FALSE(status->TimersRunning());
    EXPECT_EQ(Rows(page->List()), (QStringList{"SLM0001", "EMPTY02", "SLM0002"}));
    page->OnSelectAll();
    page->m_askDeleteNamed = [](const std::vector<CString>&) { return platform::IDNO; };
    in.dialogs.Clear();
    in.dialogs.AnswerText("Download remaining files?", platform::IDYES);
    page->OnDownloadFiles();
    container = page->Engine().Container();
  });

  // The one question is whether to go on; no message says the link or the transfer ended.
  const QStringList messages = in.dialogs.MessageTexts();
  EXPECT_EQ(messages.join("|").toStdString(),
            "Failed to download file EMPTY02\n\nCause: E_FAILEDDOWNLOAD\n\nDownload remaining files?");
  // Header, the three size words (the refused file's stays 0), then the two files' bytes.
  fixtures::Bytes expected;
  for (uint32_t w : {0x4856u, 0x42494Eu, 1u, 3u, uint32_t(one.size()), 0u, uint32_t(two.size())})
    for (int i = 0; i < 4; ++i) expected.push_back(uint8_t(w >> (8 * i)));
  expected.insert(expected.end(), one.begin(), one.end());
  expected.insert(expected.end(), two.begin(), two.end());
  ASSERT_FALSE(container.empty()) << messages.join("|").toStdString();
  const fixtures::Bytes got = ReadAll(platform::ToUtf8(container));
  EXPECT_TRUE(got == expected) << got.size() << " bytes, expected " << expected.size();
  const auto docs = Documents();
  ASSERT_EQ(docs.size(), 1u) << messages.join("|").toStdString();
  ASSERT_EQ(docs[0]->Records().GetCount(), 2);
  EXPECT_EQ(docs[0]->Records().GetRecordAt(0)->headerTexts[CNorvRecord::kTextIdentifier], u"SLM0001");
  EXPECT_EQ(docs[0]->Records().GetRecordAt(1)->headerTexts[CNorvRecord::kTextIdentifier], u"SLM0002");
}

// Runs `act` at the first event that the translation window's wait pumps once it is shown.
struct WhenTranslationShows : QObject {
  std::function<void()> act;
  bool done = false;
  explicit WhenTranslationShows(std::function<void()> a) : act(std::move(a)) { qApp->installEventFilter(this); }
  ~WhenTranslationShows() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!done && e->type() == QEvent::Show && dynamic_cast<CTranslatorProgDlg*>(watched)) {
      done = true;
      QTimer::singleShot(0, this, [this] { act(); });
    }
    return false;
  }
};

// After the transfer the container opens as a document behind its translation window, which
// pumps events while the records are read. It holds the Instrument Manager as the transfer's own
// window did: a second Download, another tab or Close clicked meanwhile is not taken. A second
// download there ran inside the first one's translation, rewrote the container it was reading
// (its file was then reported as unreadable) and reset which files the first one's delete
// question offers.
TEST_F(NetworkDownloadFlow, TheContainersTranslationHoldsTheSheet) {
  in.model.ClearFiles();
  in.model.AddFile({"SLM0001.s", fixtures::SoundLevelDataFile(Meas("SLM0001", "Street level")), 1700000000});
  // A button of the page, scrolled into the sheet's view first as a user does.
  auto press = [](CIMPropertySheet* sheet, QAbstractButton* button) {
    sheet->PageArea()->ensureWidgetVisible(button);
    return platform::uitest::ClickThroughWindow(button);
  };
  struct Row {
    const char* what;
    std::function<bool(CIMPropertySheet*, CIMDownloadPage*)> click;  // true: taken
  } rows[] = {
      {"Download again", [&](CIMPropertySheet* s, CIMDownloadPage* p) { return press(s, p->DownloadButton()); }},
      {"the Status tab", [](CIMPropertySheet* s, CIMDownloadPage*) {
         auto* bar = s->findChild<QTabBar*>();
         s->PageArea()->ensureWidgetVisible(bar);
         QWidget* top = bar->window();
         QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, bar->mapTo(top, bar->tabRect(0).center()));
         return s->GetActiveIndex() != 3;
       }},
      {"Close", [](CIMPropertySheet* s, CIMDownloadPage*) { return platform::uitest::ClickThroughWindow(s->CloseButton()); }},
  };
  // Notes, and acknowledges, any note on files that could not be read.
  QStringList alerts;
  QTimer alertAnswer;
  QObject::connect(&alertAnswer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* a = dynamic_cast<CFileAlertDlg*>(w); a && a->isVisible()) {
        alerts << a->HeaderText();
        a->done(CFileAlertDlg::IDOK_);
      }
  });
  alertAnswer.start(20);
  bool connected = false;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    bool ran = false;
    std::optional<bool> taken;
    frame->m_onSheetShown = [&](CIMPropertySheet* sheet) {
      auto* page = dynamic_cast<CIMDownloadPage*>(sheet->GetPage(3));
      ran = true;
      ASSERT_NE(page, nullptr);
      ASSERT_TRUE(sheet->SetActivePage(3));
      page->OnSelectAll();
      WhenTranslationShows user([&] { taken = row.click(sheet, page); });
      EXPECT_TRUE(press(sheet, page->DownloadButton()));
      if (sheet->isVisible()) sheet->reject();
    };
    if (!connected) frame->OnConnect();
    else frame->OnInstrumentManager();
    connected = true;
    ASSERT_NE(g_pCommMngr, nullptr) << in.dialogs.MessageTexts().join("|").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 20000));
    ASSERT_TRUE(taken.has_value()) << "the translation window never pumped";
    EXPECT_FALSE(*taken);
    // The one download's document: no second transfer ran inside the first one.
    EXPECT_EQ(Documents().size(), 1u);
    for (CCorvaneDoc* doc : Documents()) {
      doc->SetModifiedFlag(false);
      app.Documents().CloseDocument(doc);
    }
  }
  EXPECT_EQ(FileNames(in.model), std::vector<std::string>{"SLM0001.s"});  // the delete question said No
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join("|").toStdString();
}

// Over the network link the file streams into its part file: a disk that fills half-way there
// is named with the system's reason as well.
TEST_F(NetworkDownloadFlow, FullDiskNamesTheReason) {
  const fixtures::Bytes one = fixtures::SoundLevelDataFile(Meas("SLM0001", "Street level"));
  in.model.ClearFiles();
  in.model.AddFile({"SLM0001.s", one, 1700000000});
  const fs::path container = fs::path(platform::ToUtf8(GetCommonDataFolder(true))) / "norv.hvbin";
  OnDownloadPageOf(frame, in, [&](CIMPropertySheet*, CIMDownloadPage* page) {
    page->OnSelectAll();
    in.dialogs.Clear();
    TestFileSizeLimit full(one.size() / 2);
    ASSERT_TRUE(full.ok());
    page->OnDownloadFiles();
  });
  EXPECT_EQ(in.dialogs.MessageTexts().join("|").toStdString(),
            ("Failed to download file SLM0001.\n\nCause: E_FAILEDDOWNLOAD\nThe file " +
             QString::fromStdString(container.string()) + " could not be written:\n" +
             QString::fromLocal8Bit(std::strerror(EFBIG)) +
             "\n\nThe file may be in use on the meter or connection to the meter was interrupted.  Please try again.")
                .toStdString());
  EXPECT_TRUE(Documents().empty());
}

}  // namespace
