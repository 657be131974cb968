// The application in one process, as a user meets it: start-up without a document, files of
// the command line routed to their templates, the open command's file dialog, a later start
// handing files over, the mode check. Temporary XDG folders and scripted dialog services.
// Later windows extend this walk.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <functional>

#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

#include "controls/session_log.h"
#include "instmgr/sheet/im_page.h"
#include "platform/registry.h"
#include "platform/ui/command_registry.h"
#include "platform/ui/document.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/recent_files.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window_roles_qt.h"
#include "records/support/folders_cal.h"
#include "scripted_link.h"
#include "comm/comm_mngr.h"
#include "shell/application/corvane_app.h"
#include "shell/frame/main_frame.h"

using platform::AskedDialog;

namespace {

// Notes the role messages that reach a window.
struct RoleSpy : QObject {
  std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> got;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() >= QEvent::User && e->type() < QEvent::User + 0x2000)
      if (auto* m = dynamic_cast<platform::RoleMessageEvent*>(e)) got.emplace_back(m->message(), m->wParam(), m->lParam());
    return false;
  }
};

struct AppSession : ::testing::Test {
  void SetUp() override { platform::uitest::TestApp(); }
  platform::uitest::TempXdg xdg;
  platform::ScriptedDialogServices script;
  platform::DialogServicesInstall install{&script};
  CCorvaneApp app;

  QString File(const QString& name, const char* text = "x") {
    QString path = xdg.Path(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text);
    return path;
  }
  void Start(const QStringList& files = {}) {
    CCorvaneApp::StartOptions o;
    o.files = files;
    o.singleInstance = false;
    o.programFolder = xdg.Path("program");
    ASSERT_TRUE(app.InitInstance(o));
  }
  std::vector<int> OpenTemplates() {
    std::vector<int> ids;
    for (auto* d : app.Documents().Documents()) ids.push_back(d->Template()->ResourceId());
    return ids;
  }
};

TEST_F(AppSession, StartsWithNoDocumentAndTheSessionLogInADock) {
  Start();
  CMainFrame* frame = app.MainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->windowTitle(), "Corvane");
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(app.Documents().Documents().empty());
  EXPECT_TRUE(frame->SessionLogBar()->isVisible());
  EXPECT_EQ(frame->SessionLog()->Tree()->topLevelItem(0)->text(0), "Session Log");
  // Templates in registration order; the FFT template has no file type.
  const auto& t = app.Documents().Templates();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0]->ResourceId(), 109);
  EXPECT_EQ(t[1]->ResourceId(), 110);
  EXPECT_EQ(t[2]->ResourceId(), 839);
  EXPECT_EQ(app.m_pRecordTemplate, t[0].get());
  EXPECT_EQ(app.m_pFftTemplate, t[2].get());
  EXPECT_FALSE(t[2]->HasFileType());
  EXPECT_TRUE(script.Asked().empty());
  // The data folder exists and the migration ran.
  EXPECT_EQ(platform::Profile::GetInt("CalMigration", "Q47Performed", 0), 1);
  EXPECT_EQ(app.ExitInstance(), 0);
}

TEST_F(AppSession, CommandLineFilesGoToTheirTemplates) {
  QString a = File("day1.norvdl"), b = File("DOWNLOAD.HVBIN");
  Start({a, b, xdg.Path("gone.norvdl")});
  EXPECT_EQ(OpenTemplates(), (std::vector<int>{109, 110}));
  // The unreadable one: the framework's message (with the file and why) and no document.
  EXPECT_EQ(script.MessageTexts(), QStringList{"Failed to open document.\n\n" + xdg.Path("gone.norvdl") + "\n" +
                                               QString::fromLocal8Bit(std::strerror(ENOENT))});
  EXPECT_EQ(app.RecentFiles().Items(), (QStringList{b, a}));
}

TEST_F(AppSession, OpenCommandAsksInTheRightFolderAndRemembersIt) {
  Start();
  QDir().mkpath(xdg.Path("picked"));
  QString picked = File("picked/site.hvbin");
  script.AnswerFile(picked);
  ASSERT_TRUE(app.MainFrame()->Commands().Trigger(CCorvaneApp::ID_FILE_OPEN));
  ASSERT_EQ(script.Asked().size(), 1u);
  const AskedDialog& asked = script.Asked()[0];
  EXPECT_EQ(asked.kind, AskedDialog::OpenFile);
  EXPECT_EQ(asked.text, "Open");
  EXPECT_EQ(asked.folder, xdg.Path("documents") + "/");
  EXPECT_EQ(asked.filters,
            (QStringList{"Halvard Norv Files (*.norvdl)", "Halvard binary files (*.hvbin)", "All Files (*.*)"}));
  EXPECT_EQ(OpenTemplates(), std::vector<int>{110});
  EXPECT_EQ(platform::Profile::GetString("Settings", "DefaultOpenDirectory", u""), xdg.Path("picked").toStdU16String());

  // The next dialog starts there; Cancel opens nothing and keeps the folder.
  script.CancelFile();
  app.MainFrame()->Commands().Trigger(CCorvaneApp::ID_FILE_OPEN);
  EXPECT_EQ(script.Asked()[1].folder, xdg.Path("picked") + "/");
  EXPECT_EQ(app.Documents().Documents().size(), 1u);
}

// A profile the program cannot keep (its folder taken by a file, the file itself a folder) does
// not stop the start: the user is told once, by name, that the defaults are used and changes are
// not kept, and what lies there stays as it was. A profile with damaged lines is still one the
// program keeps: no message, and the lines stay.
TEST_F(AppSession, AProfileThatCannotBeKeptIsSaidAtStartAndLeftAlone) {
  const QString folder = xdg.Path("config/Trevik");
  const QString profile = folder + "/registry.reg";
  struct Case {
    const char* name;
    std::function<void()> damage;
    QString named;     // what the message names ("" no message)
    bool folderThere;  // the profile (or its folder) is a folder afterwards
  };
  const Case cases[] = {
      {"a file in place of the settings folder", [&] { File("config/Trevik", "keep me"); }, folder, false},
      {"a folder in place of the settings file", [&] { QDir().mkpath(profile + "/inside"); }, profile, true},
      {"damaged lines", [&] { QDir().mkpath(folder), File("config/Trevik/registry.reg", "\x01\xFE garbage\n[x\n"); },
       QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(xdg.Path("config")).removeRecursively();
    QDir().mkpath(xdg.Path("config"));
    c.damage();
    script.Clear();
    {
      CCorvaneApp started;
      CCorvaneApp::StartOptions o;
      o.singleInstance = false;
      o.showFrame = false;
      o.programFolder = xdg.Path("program");
      ASSERT_TRUE(started.InitInstance(o));
      ASSERT_NE(started.MainFrame(), nullptr);
      const QStringList said = script.MessageTexts();
      if (c.named.isEmpty()) {
        EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
      } else {
        EXPECT_EQ(said.size(), 1) << said.join('\n').toStdString();
        EXPECT_TRUE(said.join('\n').contains(c.named)) << said.join('\n').toStdString();
        EXPECT_TRUE(said.join('\n').contains("default settings"));
      }
      started.ExitInstance();
    }
    if (c.named == folder) {
      QFile kept(folder);
      ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
      EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    }
    if (c.folderThere) {
      EXPECT_TRUE(QFileInfo(profile + "/inside").isDir());
    }
    if (c.named.isEmpty()) {
      QFile kept(profile);
      ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
      EXPECT_TRUE(kept.readAll().contains("\x01\xFE garbage\n[x\n"));
    }
  }
}

TEST_F(AppSession, HandedOverFilesOpenAndTheFrameComesForward) {
  Start();
  app.MainFrame()->showMinimized();
  QString a = File("handed.norvdl");
  app.OnActivationRequest({a});
  EXPECT_FALSE(app.MainFrame()->isMinimized());
  EXPECT_TRUE(app.MainFrame()->isVisible());
  EXPECT_EQ(OpenTemplates(), std::vector<int>{109});
  app.OnActivationRequest({a});  // already open: brought forward, not opened twice
  EXPECT_EQ(app.Documents().Documents().size(), 1u);
}

TEST_F(AppSession, ModeCheckReportsAChangeOnce) {
  Start();
  RoleSpy spy;
  app.MainFrame()->installEventFilter(&spy);
  app.MainFrame()->SessionLog()->m_strSessionTitle = u"Q47 - 1234";
  app.m_now = [] { return time_t(1700000000); };

  struct Case {
    const char* name;
    const char16_t* model;
    float firmware;
    bool expectRead;
  };
  // Others never take part, and nothing is read from them.
  for (const Case& c : {Case{"Vyx 2.5", u"Vyx", 2.5f, false}, Case{"Q47 1.9", u"Q47", 1.9f, false}}) {
    SCOPED_TRACE(c.name);
    auto link = std::make_unique<ScriptedLink>();
    link->firmware = c.firmware;
    link->status[3] = 2;
    ScriptedLink* raw = link.get();
    g_strInstrumentModel = c.model;
    app.SetInstrumentLink(std::move(link));
    EXPECT_FALSE(app.CheckInstrumentModeChanged());
    EXPECT_EQ(raw->statusReads, 0);
  }

  auto link = std::make_unique<ScriptedLink>();
  ScriptedLink* q47 = link.get();
  q47->firmware = 2.0f;
  q47->status[3] = 0;
  g_strInstrumentModel = u"Q47 NORV";
  app.m_nInstrumentMode = 0;
  app.SetInstrumentLink(std::move(link));
  // The held status is old (time word 0): it is read again; same mode, nothing happens.
  EXPECT_FALSE(app.CheckInstrumentModeChanged());
  EXPECT_EQ(q47->statusReads, 1);

  // The instrument went to FFT mode by itself; its status is fresh (2 s old, local clock).
  q47->status[3] = 2;
  const int64_t local = 1700000000 - 2 + GetUtcOffsetSeconds(1700000000);
  q47->status[4] = static_cast<DWORD>(local);
  EXPECT_TRUE(app.CheckInstrumentModeChanged());  // re-read (the held one was old) and changed
  EXPECT_EQ(q47->statusReads, 2);
  EXPECT_TRUE(app.CheckInstrumentModeChanged());  // still changed, reported once
  EXPECT_EQ(q47->statusReads, 2);                 // fresh: not read again
  EXPECT_TRUE(CIMPage::InstrumentModeChanged());  // the Instrument Manager's pages ask the same check
  EXPECT_TRUE(app.m_bModeStale);
  EXPECT_TRUE(app.m_bReopenManager);
  QCoreApplication::processEvents();
  ASSERT_EQ(spy.got.size(), 1u);
  EXPECT_EQ(spy.got[0], std::make_tuple(uint32_t(0x1832), uintptr_t(0), intptr_t(2)));
  QTreeWidgetItem* session = app.MainFrame()->SessionLog()->Tree()->topLevelItem(0)->child(0);
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(session->childCount(), 1);
  EXPECT_TRUE(session->child(0)->text(0).startsWith("Mode Changed "));
}

// The status's time word is the instrument's local clock: its age counts from the UTC time of
// that clock reading by its own offset, also in the hours when the clocks change (read by the
// offset of the same count taken as UTC, a 10 s old status looked an hour younger and was kept).
TEST_F(AppSession, ModeCheckAgesTheStatusByItsOwnClockOffset) {
  Start();
  auto link = std::make_unique<ScriptedLink>();
  ScriptedLink* q47 = link.get();
  q47->firmware = 2.0f;
  g_strInstrumentModel = u"Q47";
  app.m_nInstrumentMode = 0;
  app.SetInstrumentLink(std::move(link));
  auto utc = [](int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(2027, month, day), QTime(hour, minute, second), Qt::UTC).toSecsSinceEpoch();
  };
  struct Row {
    const char* label;
    const char* zone;
    int64_t now;         // UTC
    int64_t statusWall;  // the instrument's local clock, counted as if UTC
    bool read;
  } rows[] = {
      {"Berlin, 01:30 summer time before the clocks go back: 10 s old", "Europe/Berlin", utc(10, 30, 23, 30, 0),
       utc(10, 31, 1, 29, 50), true},
      {"Berlin, the same night: 2 s old", "Europe/Berlin", utc(10, 30, 23, 30, 0), utc(10, 31, 1, 29, 58), false},
      {"New York, 04:00 summer time after the clocks went forward: 10 s old", "America/New_York",
       utc(3, 14, 8, 0, 0), utc(3, 14, 3, 59, 50), true},
      {"New York, the same morning: 2 s old", "America/New_York", utc(3, 14, 8, 0, 0), utc(3, 14, 3, 59, 58), false},
      // The computer's clock was stepped back an hour after the read (NTP, the user): the held
      // status now lies ahead of it. Kept, it went unread, and a mode change unseen, for the hour.
      {"Berlin, the computer's clock stepped back an hour since the read", "Europe/Berlin", utc(6, 1, 10, 0, 0),
       utc(6, 1, 13, 0, 0), true},
      {"Berlin, an instrument clock 3 s ahead of the computer's", "Europe/Berlin", utc(6, 1, 10, 0, 0),
       utc(6, 1, 12, 0, 3), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    platform::uitest::ScopedTimeZone zone(r.zone);
    const int64_t now = r.now;
    app.m_now = [now] { return time_t(now); };
    q47->status[4] = static_cast<DWORD>(r.statusWall);
    g_InstrumentStatus[4] = static_cast<DWORD>(r.statusWall);
    const int before = q47->statusReads;
    EXPECT_FALSE(app.CheckInstrumentModeChanged());
    EXPECT_EQ(q47->statusReads - before, r.read ? 1 : 0);
  }
  g_strInstrumentModel.clear();
}

}  // namespace

namespace {

TEST(InstrumentManager, EndsTheOuterSheetFromAnInnerPage) {
  platform::uitest::TestApp();
  platform::PropertySheet sheet("Instrument Manager");
  auto* settings = new platform::PropertyPage("Settings");
  sheet.AddPage(settings);
  auto* inner = new platform::PropertySheet("", settings, true);
  auto* general = new platform::PropertyPage("General");
  inner->AddPage(general);
  sheet.show();
  sheet.setResult(5);
  CCorvaneApp::EndInstrumentManager(general);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), 0);
}

}  // namespace
