// View > Instrument Manager against the simulator through the real server: the six pages in
// their order, the Close button, the remote flag, the "settings are being edited" question
// from the second opening on, a mode change that closes and reopens the sheet, and a network
// link lost under the Status page; and for a sound-level, an RT-60 and an FFT instrument the
// sub-pages of that mode inside the Settings and System pages.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "../../../comm/tests/comm_test_support.h"
#include "comm/wait_window_guard.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "instmgr/manual/manual_control_page.h"
#include "instmgr/preferences/pref_system_page.h"
#include "instmgr/preferences/preferences_page.h"
#include "shell/frame/gen_record_info.h"
#include "platform/registry.h"
#include "platform/ui/ui_test_support.h"
#include "shell/application/corvane_app.h"
#include "shell/frame/main_frame.h"

namespace {

using platform::Profile;

struct SheetSeen {
  QString title;
  QStringList pages;
  QString close;
  bool closeVisible = false, cancelVisible = true, applyVisible = true;
};

SheetSeen Look(CIMPropertySheet* sheet) {
  SheetSeen s;
  s.title = sheet->windowTitle();
  for (int i = 0; i < sheet->GetPageCount(); ++i) {
    auto* page = dynamic_cast<CIMPage*>(sheet->GetPage(i));
    s.pages << QString("%1 %2").arg(page ? page->TemplateId() : -1).arg(sheet->GetPage(i)->Caption());
  }
  auto* box = sheet->findChild<QDialogButtonBox*>();
  s.close = sheet->CloseButton()->text();
  s.closeVisible = sheet->CloseButton()->isVisible();
  s.cancelVisible = box->button(QDialogButtonBox::Cancel)->isVisible();
  s.applyVisible = box->button(QDialogButtonBox::Apply)->isVisible();
  return s;
}

// Runs `act` once the sheet takes input again: over a serial link the Status page reads under
// a wait window, which holds the sheet from input (and a request is pending) until the fill is
// done.
void WhenReady(CIMPropertySheet* sheet, std::function<void(CIMPropertySheet*)> act) {
  QPointer<CIMPropertySheet> guard(sheet);
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [guard, poll, act] {
    if (!guard || !guard->isVisible()) return poll->deleteLater();
    if (QApplication::activeModalWidget() != guard) return;
    poll->deleteLater();
    act(guard);
  });
  poll->start(20);
}
void CloseWhenReady(CIMPropertySheet* sheet) {
  WhenReady(sheet, [](CIMPropertySheet* s) { s->CloseButton()->click(); });
}

// The program's facade on the simulator's network module, a Q47 of serial number 4700123.
void AttachOverNetwork(CCorvaneApp& app, commtest::Instrument& in) {
  in.facade->SetConnectionType(CONNECT_IPSBC);
  g_strInstrumentModel = u"Q47";
  app.m_strProductName = u"Model Q47";
  app.m_nSerialNumber = 4700123;
  app.AttachCommMngr(std::move(in.facade));
}

// A Q47 "AB01234" on COM1, connected through the main window's Connect command.
struct SerialQ47 {
  sim::InstrumentModel model{"Q47", "AB01234"};
  sim::SerialFrontend line{model, sim::SerialFrontend::Options{}};
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install{&dialogs};
  SerialQ47() {
    platform::uitest::TestApp();
    commtest::TheConfig();
    model.SetStatusWords(0x80000, 0x80 | 0x10000000, 0);
    model.SetClockOffset(0);
    EXPECT_TRUE(line.Start());
    commtest::TheConfig().PointCom1At(line.slavePath());
    Profile::WriteInt("RecordDefaults", "Direct Port", 1);
    Profile::WriteInt("RecordDefaults", "Direct BaudRate", 115200);
  }
  ~SerialQ47() {
    CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
    line.Stop();
  }
  void Choose(CMainFrame& frame) {
    frame.SelectConnectionType(2);
    frame.m_runDialog = [](QDialog& d) {
      d.accept();
      return d.result();
    };
  }
};

TEST(InstrumentManager, OpensSixPagesInOrderUnderItsTitleAndClosesBackToCreated) {
  SerialQ47 q;
  CCorvaneApp app;
  CMainFrame frame;
  q.Choose(frame);
  std::vector<SheetSeen> seen;
  frame.m_onSheetShown = [&](CIMPropertySheet* sheet) {
    seen.push_back(Look(sheet));
    CloseWhenReady(sheet);
  };
  frame.OnConnect();
  ASSERT_NE(g_pCommMngr, nullptr) << q.dialogs.MessageTexts().join("|").toStdString();
  // Set after the connection: the first opening asks nothing all the same.
  q.model.SetSettingsEdited(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 1 && frame.m_pInstrumentManager->GetPageCount() == 0; }, 20000));
  EXPECT_EQ(seen[0].title, "Model Q47 Instrument Manager - NORV (0001234)");
  EXPECT_EQ(seen[0].pages, (QStringList{"303 Instrument Status", "265 Settings", "276 Manual Control", "1680 Download",
                                        "0 Calibrate", "273 System"}));
  EXPECT_EQ(seen[0].close, "&Close");
  EXPECT_TRUE(seen[0].closeVisible);
  EXPECT_FALSE(seen[0].cancelVisible);
  EXPECT_FALSE(seen[0].applyVisible);
  // Remote while the sheet was open, and no longer after.
  std::vector<uint8_t> flags = q.model.RemoteFlags();
  ASSERT_GE(flags.size(), 2u);
  EXPECT_EQ(std::vector<uint8_t>(flags.end() - 2, flags.end()), (std::vector<uint8_t>{1, 0}));
  EXPECT_FALSE(app.m_bManagerOpen);
  EXPECT_TRUE(q.dialogs.MessageTexts().filter("settings are being edited").isEmpty());

  // The second opening asks, the settings being edited on the keypad; No builds nothing.
  frame.OnInstrumentManager();
  EXPECT_EQ(q.dialogs.MessageTexts().filter("settings are being edited"),
            QStringList{"Model Q47 settings are being edited.\nAny setup or system changes could be lost.\n\nWould "
                        "you like to continue?"});
  EXPECT_EQ(seen.size(), 1u);
  q.dialogs.AnswerId(CMainFrame::IDS_SETTINGS_EDITED, platform::IDYES);
  frame.OnInstrumentManager();
  EXPECT_EQ(seen.size(), 2u);
  q.model.SetSettingsEdited(false);
  q.dialogs.Clear();
  frame.OnInstrumentManager();
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_TRUE(q.dialogs.MessageTexts().filter("settings are being edited").isEmpty());
  frame.OnDisconnect();
}

// The instrument turns to FFT while the sheet is open: the next page refuses to be shown, the
// sheet closes with message 789 and opens again under the new mode's name.
TEST(InstrumentManager, AModeChangeClosesAndReopensTheSheetInTheNewMode) {
  SerialQ47 q;
  CCorvaneApp app;
  CMainFrame frame;
  q.Choose(frame);
  QStringList titles;
  bool refused = false;
  frame.m_onSheetShown = [&](CIMPropertySheet* sheet) {
    titles << sheet->windowTitle();
    if (titles.size() == 1) {
      WhenReady(sheet, [&](CIMPropertySheet* s) {
        q.model.SetInstrumentMode(2);
        refused = !s->SetActivePage(1);
      });
    } else {
      CloseWhenReady(sheet);
    }
  };
  frame.OnConnect();
  ASSERT_NE(g_pCommMngr, nullptr) << q.dialogs.MessageTexts().join("|").toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return titles.size() == 2 && frame.m_pInstrumentManager->GetPageCount() == 0; }, 20000));
  EXPECT_TRUE(refused);
  EXPECT_EQ(titles, (QStringList{"Model Q47 Instrument Manager - NORV (0001234)",
                                 "Model Q47 Instrument Manager - FFT (0001234)"}));
  EXPECT_EQ(q.dialogs.MessageTexts().filter("mode change").size(), 1);
  EXPECT_EQ(app.m_nInstrumentMode, 2);
  frame.OnDisconnect();
}

// Nothing else watches the network link while the Status page reads: the page's own report
// closes the sheet, and the loss is told once.
TEST(InstrumentManager, ANetworkLinkLostUnderTheStatusPageClosesTheSheetAndIsToldOnce) {
  platform::uitest::TestApp();
  commtest::Instrument in(commtest::Link::kNetwork);
  in.model.SetStatusWords(0x80000, 0x80 | 0x10000000, 0);
  in.model.SetClockOffset(0);
  ASSERT_EQ(in.Connect(), 1);
  CCorvaneApp app;
  CMainFrame frame;
  AttachOverNetwork(app, in);
  frame.CreateInstrumentManager("Model Q47 Instrument Manager - NORV (4700123)");
  bool shown = false;
  frame.m_onSheetShown = [&](CIMPropertySheet*) {
    shown = true;
    in.module->InjectFault(sim::NetFault::kDrop, -1);
  };
  frame.OnInstrumentManager();
  EXPECT_TRUE(shown);
  ASSERT_TRUE(QTest::qWaitFor([&] { return g_pCommMngr == nullptr; }, 20000));
  QTest::qWait(100);
  EXPECT_EQ(in.dialogs.MessageTexts(), QStringList{"Connection to instrument has been lost."});
}

// A loss found while the Instrument Manager was being opened (the device watcher's link test,
// run while the pages were built and before the sheet showed) reaches the frame as
// WM_INSTRUMENT_LOST once the sheet runs; one found between two requests arrives while the next
// one waits behind its window. The link is dropped only when neither the sheet's pages nor a
// waiting request hold the facade any more: the sheet closes first, and the loss is told once.
TEST(InstrumentManager, ALossReportedWhileTheFacadeIsInUseWaitsForTheSheetAndTheRequest) {
  enum Arrives { kAsTheSheetShows, kWhileARequestWaits };
  for (Arrives arrives : {kAsTheSheetShows, kWhileARequestWaits}) {
    SCOPED_TRACE(arrives);
    platform::uitest::TestApp();
    commtest::Instrument in(commtest::Link::kNetwork);
    in.model.SetStatusWords(0x80000, 0x80 | 0x10000000, 0);
    in.model.SetClockOffset(0);
    ASSERT_EQ(in.Connect(), 1);
    CCorvaneApp app;
    CMainFrame frame;
    CNorvCommMngr* facade = in.facade.get();
    AttachOverNetwork(app, in);
    if (arrives == kAsTheSheetShows) {
      frame.CreateInstrumentManager("Model Q47 Instrument Manager - NORV (4700123)");
      bool droppedUnderTheSheet = false;
      QPointer<CIMPropertySheet> shown;
      // Notes a facade dropped while the sheet is still open, and closes that sheet.
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (g_pCommMngr || !shown || !shown->isVisible()) return;
        droppedUnderTheSheet = true;
        shown->done(0);
      });
      watch.start(5);
      frame.m_onSheetShown = [&](CIMPropertySheet* sheet) {
        shown = sheet;
        platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_INSTRUMENT_LOST);
      };
      frame.OnInstrumentManager();
      ASSERT_TRUE(QTest::qWaitFor([&] { return g_pCommMngr == nullptr; }, 20000));
      EXPECT_FALSE(droppedUnderTheSheet);
      EXPECT_FALSE(shown && shown->isVisible());
    } else {
      struct Pump : platform::WaitWindow {
        bool posted = false, dropped = false;
        bool QueryCancel() override {
          if (!std::exchange(posted, true))
            platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_INSTRUMENT_LOST);
          QCoreApplication::processEvents();
          dropped = dropped || g_pCommMngr == nullptr;
          return true;
        }
      } pump;
      {
        comm::WaitWindowRegistration registration(g_pCommMngr, &pump);
        CString model;
        EXPECT_TRUE(facade->GetModelName(&model));
        EXPECT_EQ(model, u"Q47");
      }
      EXPECT_TRUE(pump.posted);
      EXPECT_FALSE(pump.dropped) << "the facade was dropped under its waiting request";
      ASSERT_TRUE(QTest::qWaitFor([&] { return g_pCommMngr == nullptr; }, 20000));
    }
    EXPECT_EQ(in.dialogs.MessageTexts(), QStringList{"Connection to instrument has been lost."});
  }
}

// Clicks the named button of the unsaved-data warning as soon as it is shown.
void AnswerUnsavedWarning(const char* button) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, button] {
    auto* dlg = dynamic_cast<CNorvUnsavedWarnDlg*>(QApplication::activeModalWidget());
    if (!dlg) return;
    poll->deleteLater();
    dlg->findChild<QPushButton*>(button)->click();
  });
  poll->start(10);
}

// A frame that counts the upgrades the pages ask for instead of running them.
struct UpgradeCountingFrame : CMainFrame {
  struct Installed : FirmwareUploader {
    int UploadFirmwareWizardEx(norv::Inorvcomm*, int, int) override { return -1; }
  };
  UpgradeCountingFrame() { m_pUploader = std::make_unique<Installed>(); }
  int upgrades = 0;
  void OnUpgradeFirmware() override { ++upgrades; }
};

// A Q47 on the network link, stopped with a measurement that was never stored, attached to the
// frame as a connect does.
struct NetworkQ47 {
  commtest::Instrument in{commtest::Link::kNetwork};
  CCorvaneApp app;
  UpgradeCountingFrame frame;
  NetworkQ47() {
    platform::uitest::TestApp();
    in.model.SetStatusWords(0x80000, 0x80, 0);
    in.model.SetClockOffset(0);
    EXPECT_EQ(in.Connect(), 1);
    in.facade->SetConnectionType(CONNECT_IPSBC);
    g_strInstrumentModel = u"Q47";
    app.m_strProductName = u"Model Q47";
    app.m_nSerialNumber = 4700123;
    app.AttachCommMngr(std::move(in.facade));
    frame.CreateInstrumentManager("Model Q47 Instrument Manager - NORV (4700123)");
  }
  ~NetworkQ47() { frame.OnDisconnect(); }
};

// The warning as the main frame installs it: on the Manual Control page Cancel stays, Download
// shows the Download page, and neither starts an upgrade.
TEST(InstrumentManager, UnsavedDataAnswersOnTheManualControlPage) {
  NetworkQ47 q;
  std::vector<int> pages;
  q.frame.m_onSheetShown = [&](CIMPropertySheet* sheet) {
    WhenReady(sheet, [&](CIMPropertySheet* s) {
      for (const char* button : {"cancel", "download"}) {
        ASSERT_TRUE(s->SetActivePage(2));
        auto* manual = dynamic_cast<CIMManualControlPage*>(s->GetPage(2));
        ASSERT_NE(manual, nullptr);
        manual->m_pollTimer.stop();
        manual->OnRefresh();
        AnswerUnsavedWarning(button);
        manual->OnUpgradeFirmware();
        pages.push_back(s->GetActiveIndex());
      }
      CloseWhenReady(s);
    });
  };
  q.frame.OnInstrumentManager();
  EXPECT_EQ(pages, (std::vector<int>{2, 3}));
  QTest::qWait(50);
  EXPECT_EQ(q.frame.upgrades, 0);
  EXPECT_NE(g_pCommMngr, nullptr);
}

// On the System page only Proceed goes on: Download and Cancel leave the sheet open.
TEST(InstrumentManager, UnsavedDataAnswersOnTheSystemPage) {
  NetworkQ47 q;
  std::vector<bool> openAfter;
  q.frame.m_onSheetShown = [&](CIMPropertySheet* sheet) {
    WhenReady(sheet, [&](CIMPropertySheet* s) {
      auto* preferences = dynamic_cast<CIMPreferencesPage*>(s->GetPage(5));
      ASSERT_NE(preferences, nullptr);
      for (const char* button : {"cancel", "download", "proceed"}) {
        AnswerUnsavedWarning(button);
        preferences->SystemPage()->OnUpgradeFirmware();
        openAfter.push_back(s->isVisible() && s->result() == 0);
        if (!s->isVisible()) break;
      }
      if (s->isVisible()) CloseWhenReady(s);
    });
  };
  q.frame.OnInstrumentManager();
  EXPECT_EQ(openAfter, (std::vector<bool>{true, true, false}));
  QTest::qWait(50);
  EXPECT_EQ(q.frame.upgrades, 1);
}

// The Instrument Manager of a sound-level, an RT-60 and an FFT instrument on the network
// module: the mode the frame reads reaches the pages, so each inner sheet shows the sub-pages
// of that mode, inside its page.
struct Seen {
  QStringList settings, preferences, setups;
  bool innerInside = false;
  QString title;
  QStringList messages;
};

QStringList Captions(platform::PropertySheet* sheet) {
  QStringList out;
  for (int i = 0; sheet && i < sheet->GetPageCount(); ++i) out << sheet->GetPage(i)->Caption();
  return out;
}

Seen OpenInMode(int mode) {
  platform::uitest::TestApp();
  commtest::Instrument in(commtest::Link::kNetwork);
  in.model.SetStatusWords(0x80000, 0x80 | 0x10000000, 0);
  in.model.SetClockOffset(0);
  in.model.SetOptionMask(0xFFFFFFFF);
  in.model.SetControl(sim::Tag("MSK0"), 0, {0xFF, 0xFF, 0xFF, 0xFF});
  in.model.SetInstrumentMode(static_cast<uint32_t>(mode));
  Seen seen;
  if (in.Connect() != 1) {
    seen.messages << "no connection" << in.dialogs.MessageTexts();
    return seen;
  }
  CCorvaneApp app;
  CMainFrame frame;
  AttachOverNetwork(app, in);
  frame.CreateInstrumentManager("Model Q47 Instrument Manager");
  app.m_bModeStale = 1;  // the opening reads the mode, as after the connection
  bool done = false;
  frame.m_onSheetShown = [&](CIMPropertySheet* sheet) {
    WhenReady(sheet, [&](CIMPropertySheet* s) {
      seen.title = s->windowTitle();
      s->SetActivePage(CIMPropertySheet::kSettingsIndex);
      QCoreApplication::processEvents();
      auto* settings = dynamic_cast<CIMSettingsPage*>(s->GetPage(CIMPropertySheet::kSettingsIndex));
      seen.settings = Captions(s->m_pSettingsSheet);
      seen.innerInside = s->m_pSettingsSheet && !s->m_pSettingsSheet->isWindow() && s->m_pSettingsSheet->isVisible();
      for (int i = 0; settings && i < settings->SetupList()->count(); ++i) seen.setups << settings->SetupList()->itemText(i);
      s->SetActivePage(CIMPropertySheet::kPreferencesIndex);
      QCoreApplication::processEvents();
      seen.preferences = Captions(s->m_pPreferencesSheet);
      seen.innerInside = seen.innerInside && s->m_pPreferencesSheet->isVisible();
      s->CloseButton()->click();
      done = true;
    });
  };
  frame.OnInstrumentManager();
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
  frame.OnDisconnect();
  seen.messages = in.dialogs.MessageTexts();
  return seen;
}

TEST(InstrumentManagerModes, EachModeShowsItsOwnSubPagesInsideThePages) {
  struct Case {
    int mode;
    QString modeName;
    QStringList settings, preferences;
  } cases[] = {
      {0, "NORV",
       {"General", "Measurement", "Dosimeter", "Measurement Control", "Time History", "Exceedences", "Markers",
        "Miscellaneous", "Weather"},
       {"Preferences", "Power/Lock", "System", "Displays", "Reference Spectra", "Other", "Communications"}},
      {1, "RT-60", {"General", "RT-60", "Source"},
       {"Preferences", "Power/Lock", "System", "Reference Spectra", "Other", "Communications"}},
      {2, "FFT", {"General", "FFT"},
       {"Preferences", "Power/Lock", "System", "Reference Spectra", "Other", "Communications"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modeName.toStdString());
    const Seen seen = OpenInMode(c.mode);
    EXPECT_TRUE(seen.title.contains(" - " + c.modeName + " ")) << seen.title.toStdString() << " "
                                                              << seen.messages.join("|").toStdString();
    EXPECT_EQ(seen.settings.join("|").toStdString(), c.settings.join("|").toStdString());
    EXPECT_EQ(seen.preferences.join("|").toStdString(), c.preferences.join("|").toStdString());
    EXPECT_TRUE(seen.innerInside);
    EXPECT_EQ(seen.setups.mid(0, 2).join("|").toStdString(), "<default>|<Instrument Settings>");
  }
}

}  // namespace
