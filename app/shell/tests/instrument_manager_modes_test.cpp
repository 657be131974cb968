// The Instrument Manager of a sound-level, an RT-60 and an FFT instrument, opened by the main
// frame's View > Instrument Manager against the simulator on its network module: the mode the
// frame reads reaches the pages, so each inner sheet shows the sub-pages of that mode, inside
// its page.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "../../comm/tests/comm_test_support.h"
#include "instmgr/im_property_sheet.h"
#include "platform/ui/ui_test_support.h"
#include "shell/corvane_app.h"
#include "shell/main_frame.h"

namespace {

// What one opening of the window showed, copied out as plain values because the sheet is closed
// before the test compares them. innerInside starts false, so a run that never reaches the pages
// fails on it.
struct Seen {
  QStringList settings, preferences, setups;
  bool innerInside = false;
  QString title;
  QStringList messages;
};

// A null sheet gives an empty list, so an inner sheet that was not built shows up as a failed
// comparison, not a crash.
QStringList Captions(platform::PropertySheet* sheet) {
  QStringList out;
  for (int i = 0; sheet && i < sheet->GetPageCount(); ++i) out << sheet->GetPage(i)->Caption();
  return out;
}

// Runs `act` once no wait window holds the sheet.
void WhenReady(CIMPropertySheet* sheet, std::function<void(CIMPropertySheet*)> act) {
  // The guard turns null when the sheet is destroyed, so a later tick can tell without touching
  // freed memory.
  QPointer<CIMPropertySheet> guard(sheet);
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [guard, poll, act] {
    // With the sheet gone or hidden the polling ends without running act; in OpenInMode done then
    // stays false and the wait runs to its limit.
    if (!guard || !guard->isVisible()) return poll->deleteLater();
    // While another modal widget, or none, is active the timer keeps running and asks again at the
    // next tick.
    if (QApplication::activeModalWidget() != guard) return;
    poll->deleteLater();
    act(guard);
  });
  poll->start(20);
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
  // Without a connection the lists stay empty, so the test's comparisons fail and its title check
  // prints these messages.
  if (in.Connect() != 1) {
    seen.messages << "no connection" << in.dialogs.MessageTexts();
    return seen;
  }
  in.facade->SetConnectionType(CONNECT_IPSBC);
  CCorvaneApp app;
  CMainFrame frame;
  g_strInstrumentModel = u"Q47";
  app.m_strProductName = u"Model Q47";
  app.m_nSerialNumber = 4700123;
  // The facade moves into the app here, so whatever is set through in.facade, such as the
  // connection type, has to come first.
  app.AttachCommMngr(std::move(in.facade));
  frame.CreateInstrumentManager("Model Q47 Instrument Manager");
  app.m_bModeStale = 1;  // the opening reads the mode, as after the connection
  bool done = false;
  // Has to be in place before OnInstrumentManager, because the sheet is read and closed, and done
  // set, only through this callback.
  frame.m_onSheetShown = [&](CIMPropertySheet* sheet) {
    WhenReady(sheet, [&](CIMPropertySheet* s) {
      seen.title = s->windowTitle();
      s->SetActivePage(CIMPropertySheet::kSettingsIndex);
      QCoreApplication::processEvents();
      auto* settings = dynamic_cast<CIMSettingsPage*>(s->GetPage(CIMPropertySheet::kSettingsIndex));
      seen.settings = Captions(s->m_pSettingsSheet);
      // isVisible needs every parent shown as well, so each inner sheet is tested while its own
      // page is the active one.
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
  // The messages are read after the disconnect, so that any it raises are included.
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
    // Joined, the lists must match in order and count, and a failure prints them whole: mode 2 has
    // to give exactly "General|FFT".
    EXPECT_EQ(seen.settings.join("|").toStdString(), c.settings.join("|").toStdString());
    EXPECT_EQ(seen.preferences.join("|").toStdString(), c.preferences.join("|").toStdString());
    EXPECT_TRUE(seen.innerInside);
    EXPECT_EQ(seen.setups.mid(0, 2).join("|").toStdString(), "<default>|<Instrument Settings>");
  }
}

}  // namespace
