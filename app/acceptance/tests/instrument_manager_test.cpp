// The Instrument Manager as a user meets it, through the program's start-up against
// instrument-sim on its network module: for a sound-level, an RT-60 and an FFT instrument the
// Settings and System pages show the sub-pages of that mode inside them, the sound-level ones
// the trigger levels, Ln percentages and day / evening / night starts the instrument keeps and
// its preferences (unlocked keypad, power times, reference spectra), and what is changed on
// each sub-page is uploaded and read back from the instrument; a calibration runs to its
// question and Yes writes the new microphone factor and logs it; a clock an hour off is set to
// the computer's time on connect; the windows that the sheet's pages open take the user's
// clicks while the sheet is open.
#include <cmath>
#include <cstdlib>
#include <functional>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "comm/comm_mngr.h"
#include "comm/comm_request.h"
#include "controls/session_log.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "instmgr/status/instrument_clock.h"
#include "platform/ui/ui_click.h"
#include "shell/application/corvane_app.h"

namespace acceptance {
namespace {

QStringList TabTexts(QTabWidget* tabs) {
  QStringList out;
  for (int i = 0; tabs && i < tabs->count(); ++i) out << Plain(tabs->tabText(i));
  return out;
}

// The lists a user can change on a sub-page, in their order.
std::vector<QComboBox*> Lists(QWidget* subPage) {
  std::vector<QComboBox*> out;
  for (QComboBox* c : subPage->findChildren<QComboBox*>())
    if (c->isVisible() && c->isEnabled() && c->count() >= 2) out.push_back(c);
  return out;
}

// One change on a sub-page: the list (by its place among the page's lists) and the text chosen.
struct Change {
  int tab;
  QString page;
  int list;
  QString chosen;
};

// On every sub-page but those in `skip`, the first list takes another entry.
std::vector<Change> ChangeEverySubPage(QTabWidget* tabs, const QStringList& skip) {
  std::vector<Change> changes;
  for (int i = 0; i < tabs->count(); ++i) {
    const QString name = Plain(tabs->tabText(i));
    if (skip.contains(name)) continue;
    if (!ProgramFixture::OpenSubPage(tabs, i)) {
      ADD_FAILURE() << "the " << name.toStdString() << " sub-page did not open";
      continue;
    }
    const auto lists = Lists(tabs->widget(i));
    // The Dosimeter page's first list picks which of the two dose sets it shows.
    const int which = name == "Dosimeter" ? 1 : 0;
    if (static_cast<int>(lists.size()) <= which) continue;
    QComboBox* list = lists[static_cast<size_t>(which)];
    const QString next = list->itemText((list->currentIndex() + 1) % list->count());
    EXPECT_TRUE(ChooseItem(list, next)) << name.toStdString();
    changes.push_back({i, name, which, next});
  }
  // Back to the first sub-page: leaving a sub-page takes its controls into the record.
  ProgramFixture::OpenSubPage(tabs, 0);
  return changes;
}

// Each change as the sub-page shows it after the values were read from the instrument again.
void ExpectReadBack(QTabWidget* tabs, const std::vector<Change>& changes) {
  for (const Change& c : changes) {
    ASSERT_TRUE(ProgramFixture::OpenSubPage(tabs, c.tab)) << c.page.toStdString();
    const auto lists = Lists(tabs->widget(c.tab));
    ASSERT_GT(lists.size(), static_cast<size_t>(c.list)) << c.page.toStdString();
    EXPECT_EQ(lists[c.list]->currentText(), c.chosen) << "on " << c.page.toStdString();
  }
}

QStringList LogTexts(CCorvaneApp& app) {
  QStringList out;
  CSessionLogDlg* log = app.SessionLog();
  if (!log) return out;
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
    out << item->text(0);
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
  };
  for (int i = 0; i < log->Tree()->topLevelItemCount(); ++i) walk(log->Tree()->topLevelItem(i));
  return out;
}

float MicrophoneFactor() {
  float factor = 0.f;
  if (g_pCommMngr) g_pCommMngr->GetControlFloat(&factor, comm::Tag("CA01"), 0);
  return factor;
}

struct ModeCase {
  const char* mode;  // as instrument-sim takes it
  const char* title;
  QStringList settings, system;
};

class ByMode : public ProgramFixture, public ::testing::WithParamInterface<ModeCase> {
 protected:
  // On a container page: a change on every sub-page but those in `skip`, the upload, then
  // "<Instrument Settings>" chosen, which reads the instrument again, and each change looked
  // for. The sub-pages' captions go to `subPages`; the changes made are returned.
  std::vector<Change> ChangeUploadAndReadBack(CIMPropertySheet* sheet, const QString& title, const QString& upload,
                                              const std::function<QComboBox*(QWidget*)>& storedList,
                                              const QStringList& skip, QStringList* subPages) {
    QWidget* page = ShowPage(sheet, title);
    QTabWidget* tabs = SubPageTabs(page);
    if (!tabs) {
      ADD_FAILURE() << "no sub-pages on " << title.toStdString();
      return {};
    }
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(tabs->window(), sheet) << "the sub-pages are a window of their own";
    *subPages = TabTexts(tabs);
    const std::vector<Change> changes = ChangeEverySubPage(tabs, skip);
    EXPECT_TRUE(ClickButton(page, upload));
    Settle(300);
    EXPECT_TRUE(ChooseItem(storedList(page), "<Instrument Settings>"));
    Settle(300);
    ExpectReadBack(tabs, changes);
    return changes;
  }

  // What the sound-level sub-pages show of the settings the instrument keeps, each as the
  // number or time its field's text reads: the five trigger levels (Exceedences), the six Ln
  // percentages (Measurement) and the day, evening and night starts (Miscellaneous).
  static QStringList ShownKeptSettings(CIMPropertySheet* sheet) {
    QStringList out;
    const auto shown = [&out](QWidget* field, const QString& name, bool number) {
      if (!field || !field->isVisible()) {
        out << "<no " + name + ">";
        return;
      }
      auto* edit = qobject_cast<QLineEdit*>(field);
      const QString text = edit ? edit->text() : qobject_cast<QAbstractSpinBox*>(field)->text();
      out << (number ? QString::number(text.toDouble()) : text);
    };
    QWidget* page = ShowPage(sheet, "Settings");
    if (QWidget* sub = page ? ShowSubPage(page, "Exceedences") : nullptr)
      for (const QString name : {"SPL 1:", "SPL 2:", "Peak 1:", "Peak 2:", "Peak 3:"}) {
        // The level's field stands in the row of its label.
        auto* label = Find<QLabel>(sub, name);
        shown(label ? label->parentWidget()->findChild<QLineEdit*>() : nullptr, name, true);
      }
    if (QWidget* sub = page ? ShowSubPage(page, "Measurement") : nullptr)
      for (int i = 1; i <= 6; ++i) shown(Find<QLineEdit>(sub, QString("Ln%1").arg(i)), QString("Ln%1").arg(i), true);
    if (QWidget* sub = page ? ShowSubPage(page, "Miscellaneous") : nullptr)
      for (const QString name : {"Day:", "Evening:", "Night:"}) shown(FieldLabelled(sub, name), name, false);
    return out;
  }

  // What the System sub-pages show of the preferences the instrument keeps: the lock mode and
  // the auto-off, power-save and backlight times (Power/Lock), the reset prompt, the date
  // format and the microphone correction (Preferences), and the reference spectra's list.
  static QStringList ShownKeptPreferences(CIMPropertySheet* sheet) {
    QStringList out;
    const auto list = [&out](QWidget* sub, const QString& label) {
      auto* combo = qobject_cast<QComboBox*>(FieldLabelled(sub, label));
      out << (combo && combo->isVisible() ? combo->currentText() : "<no " + label + ">");
    };
    const auto check = [&out](QWidget* sub, const QString& text) {
      auto* box = Find<QAbstractButton>(sub, text);
      out << (box && box->isVisible() ? text + (box->isChecked() ? " on" : " off") : "<no " + text + ">");
    };
    QWidget* page = ShowPage(sheet, "System");
    if (QWidget* sub = page ? ShowSubPage(page, "Power/Lock") : nullptr)
      for (const QString name : {"Lock Mode:", "Auto-Off Time:", "Power-Save Time:", "Backlight Time:"}) list(sub, name);
    if (QWidget* sub = page ? ShowSubPage(page, "Preferences") : nullptr) {
      check(sub, "Reset Prompt:");
      check(sub, "dd mmm yyyy");
      list(sub, "Microphone Correction");
    }
    if (QWidget* sub = page ? ShowSubPage(page, "Reference Spectra") : nullptr)
      if (auto* spectra = sub->findChild<QListWidget*>())
        for (int i = 0; i < spectra->count(); ++i) out << spectra->item(i)->text();
    return out;
  }
};

TEST_P(ByMode, EachPageShowsItsModesSubPagesAndWhatIsChangedIsUploadedAndReadBack) {
  const ModeCase& c = GetParam();
  StartNetworkSimulator({"--mode", c.mode});
  StartProgram();
  // Leaving a changed record: the changes are kept unsaved, on purpose.
  answer.Always("Any unsaved changes will be lost", "No");
  // What the changes bring up on the way, as the program tells it.
  answer.Always("Fix automatically?", "Yes");
  answer.Always("Sound Recording Sample Rate changed", "OK");
  answer.Always("The date/time has expired", "OK");
  answer.Always("There is unsaved data in the", "OK");
  // Every row uploads: each upload ends in its success message, and a list of rows that
  // failed to upload is a window nobody expects.
  answer.Answer("Measurement settings loaded into", "OK");
  answer.Answer("Preference data entered into", "OK");
  QString title;
  QStringList settings, system;
  std::vector<Change> settingChanges, systemChanges;
  QStringList kept, keptPreferences;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    title = sheet->windowTitle();
    if (std::string(c.mode) == "sl") {
      kept = ShownKeptSettings(sheet);
      keptPreferences = ShownKeptPreferences(sheet);
    }
    settingChanges = ChangeUploadAndReadBack(
        sheet, "Settings", "Upload Settings",
        [](QWidget* page) { return dynamic_cast<CIMSettingsPage*>(page)->SetupList(); }, {}, &settings);
    // The Communications sub-page holds the link's own settings: changed, it would cut it.
    systemChanges = ChangeUploadAndReadBack(
        sheet, "System", "Upload Preferences",
        [](QWidget* page) { return dynamic_cast<CIMPreferencesPage*>(page)->PreferenceList(); }, {"Communications"},
        &system);
  });
  EXPECT_TRUE(title.contains(QString(" - ") + c.title + " ")) << title.toStdString();
  EXPECT_EQ(settings.join(" | ").toStdString(), c.settings.join(" | ").toStdString());
  EXPECT_EQ(system.join(" | ").toStdString(), c.system.join(" | ").toStdString());
  // The settings the instrument's stored files were measured with, as it keeps them: trigger
  // levels 85 to 105 dB in steps of 5, Ln 1, 5, 10, 50, 90 and 99 %, day, evening and night
  // from 07:00, 19:00 and 22:00.
  if (std::string(c.mode) == "sl") {
    EXPECT_EQ(kept.join(" ").toStdString(), "85 90 95 100 105 1 5 10 50 90 99 07:00 19:00 22:00");
    // The preferences as a reset instrument holds them, with those its files were made with:
    // the keypad unlocked (lock mode 0); auto-off and power-save at choice 4 and the backlight
    // at choice 1 of the lists "5 m", "10 m", "30 m", "60 m", "Never" and "5 s", "10 s", ...;
    // asking before a reset; dates day first; the random-incidence correction of a free-field
    // microphone; the four octave and four third-octave spectra under their headings, named
    // "1" to "4".
    EXPECT_EQ(keptPreferences.join(" | ").toStdString(),
              "Unlocked | Never | Never | 10 s | Reset Prompt: on | dd mmm yyyy on | RI:FF | "
              "1/1 Octave | 1 | 2 | 3 | 4 | 1/3 Octave | 1 | 2 | 3 | 4");
  }
  EXPECT_FALSE(settingChanges.empty());
  EXPECT_FALSE(systemChanges.empty());
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
  Disconnect();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ByMode,
    ::testing::Values(
        ModeCase{"sl", "NORV",
                 {"General", "Measurement", "Dosimeter", "Measurement Control", "Time History", "Exceedences", "Markers",
                  "Miscellaneous", "Weather"},
                 {"Preferences", "Power/Lock", "System", "Displays", "Reference Spectra", "Other", "Communications"}},
        ModeCase{"rt60", "RT-60",
                 {"General", "RT-60", "Source"},
                 {"Preferences", "Power/Lock", "System", "Reference Spectra", "Other", "Communications"}},
        ModeCase{"fft", "FFT",
                 {"General", "FFT"},
                 {"Preferences", "Power/Lock", "System", "Reference Spectra", "Other", "Communications"}}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.mode); });

using InstrumentManager = ProgramFixture;

TEST_F(InstrumentManager, ACalibrationOverTheNetworkIsAcceptedWrittenAndLogged) {
  StartNetworkSimulator();
  StartProgram();
  float before = 0.f, after = 0.f;
  bool results = false;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* page = ShowPage(sheet, "Calibrate");
    ASSERT_NE(page, nullptr);
    before = MicrophoneFactor();
    answer.Answer("microphone", "OK");
    // The results window is modal to the sheet; the user answers it with Yes.
    answer.When("Accept Calibration ?", [&](QWidget* window) {
      results = true;
      EXPECT_EQ(window->parentWidget(), sheet);
      // The sheet behind it takes no click meanwhile.
      EXPECT_FALSE(platform::uitest::ClickThroughWindow(sheet->CloseButton()));
      ClickButton(window, "Yes");
    });
    ASSERT_TRUE(ClickButton(page, "Calibrate"));
    ASSERT_TRUE(WaitFor([&] { return results && QApplication::activeModalWidget() == sheet; }, 60000))
        << answer.Seen().join('\n').toStdString();
    after = MicrophoneFactor();
  });
  EXPECT_TRUE(results) << answer.Seen().join('\n').toStdString();
  ASSERT_GT(before, 0.f);
  // The source plays half a decibel under the calibrator: the factor follows.
  EXPECT_NEAR(20.0 * std::log10(after / before), 0.5, 0.1) << before << " " << after;
  EXPECT_TRUE(LogTexts(App()).filter("Calibrated").size() == 1) << LogTexts(App()).join('\n').toStdString();
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
  Disconnect();
}

// Closes a window with the first of its closing buttons, clicked through the window.
void CloseWithItsButton(QWidget* window) {
  for (const char* text : {"Cancel", "Close", "OK"})
    if (QAbstractButton* b = FindButton(window, text); b && b->isVisible()) {
      Click(b);
      return;
    }
  ADD_FAILURE() << "no closing button in " << window->windowTitle().toStdString();
}

// An instrument whose clock is an hour behind: connecting asks whether to update it, and Yes
// sets it to the computer's local time (the computer's own clock, nothing replaced).
TEST_F(InstrumentManager, AClockAnHourBehindIsSetToTheComputersTimeOnConnect) {
  StartNetworkSimulator({"--clock-offset", "-3600"});
  StartProgram();
  bool asked = false;
  answer.When("Update Instrument Time?", [&](QWidget* window) {
    asked = true;
    EXPECT_TRUE(VisibleText(window).contains("1.0 hours different")) << VisibleText(window).toStdString();
    ClickButton(window, "Yes");
  });
  ConnectNetwork([&](CIMPropertySheet*) {
    ASSERT_TRUE(WaitFor([&] { return asked; }, 20000)) << answer.Seen().join('\n').toStdString();
  });
  // The clock is read once the manager's window is done with: the question may have opened
  // before the manager's own handler ran, and a wait nested inside that handler would then hold
  // the answered question open above it, so that the clock could only be set after the wait.
  int64_t difference = 0;
  ASSERT_TRUE(WaitFor([&] {
    instmgr::ClockReading r;
    if (!g_pCommMngr || !g_pCommMngr->GetInstrumentTimeEx(&r.instrument) || r.instrument.failed) return false;
    const CPreciseDateTime instrument = r.InstrumentDateTime();
    if (instrument.GetStatus() != kPreciseValid) return false;
    difference = (instrument - CPreciseDateTime::GetCurrentTime()).GetTotalSeconds();
    return std::llabs(difference) <= 5;
  }, 60000)) << "the instrument's clock was not set to the computer's time: it is " << difference << " s off";
  Disconnect();
}

TEST_F(InstrumentManager, EveryWindowOpenedFromTheSheetTakesTheUsersClicks) {
  StartNetworkSimulator();
  StartProgram();
  struct Opening {
    const char* page;
    const char* button;
    const char* window;  // its title
    std::function<void(QWidget*)> answer = CloseWithItsButton;
  };
  // The keypad locked: the session log says so.
  auto lock = [](QWidget* window) {
    ChooseItem(window->findChild<QComboBox*>(), "Locked with Auto Store");
    ClickButton(window, "OK");
  };
  const Opening openings[] = {
      {"Instrument Status", "Set Time", "Instrument Date and Time"},
      {"Settings", "Setup Manager", "Setup Manager"},
      {"Settings", "Save", "Save Setup"},
      {"Manual Control", "Lock", "Set Unlock Code", lock},
      {"Manual Control", "Browse Files", "Files"},
      {"Calibrate", "Edit Calibrators", "Calibrators"},
      {"Calibrate", "Sensitivity", "Sensitivity"},
      {"Calibrate", "Calibration History", "Calibration History"},
      {"System", "Save", "Save Preference"},
  };
  QStringList taken;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    for (const Opening& o : openings) {
      SCOPED_TRACE(o.button);
      QWidget* page = ShowPage(sheet, o.page);
      ASSERT_NE(page, nullptr);
      bool seen = false;
      answer.When(o.window, [&](QWidget* window) {
        seen = true;
        // Over the sheet, which takes no click while it is up.
        EXPECT_TRUE(sheet->isAncestorOf(window) || window->parentWidget()->window() == sheet)
            << window->windowTitle().toStdString();
        EXPECT_FALSE(platform::uitest::ClickThroughWindow(sheet->CloseButton()));
        o.answer(window);
      });
      // The page's own buttons: the first visible one with that text (the page's, not a sub-page's).
      QAbstractButton* button = nullptr;
      for (QAbstractButton* b : FindAll<QAbstractButton>(page, o.button))
        if (b->isVisible() && !button) button = b;
      ASSERT_TRUE(Click(button));
      if (WaitFor([&] { return seen && QApplication::activeModalWidget() == sheet; }, 20000)) taken << o.window;
      else ADD_FAILURE() << o.window << " did not open and close; seen:\n" << answer.Seen().join('\n').toStdString();
    }
    // Windows of the sub-pages: the extra time-history channels and the spectrum editor.
    struct SubOpening {
      const char* page;
      const char* subPage;
      const char* button;
      const char* window;
    };
    const SubOpening subOpenings[] = {
        {"Settings", "Time History", "Advanced", "Advanced Time History"},
        {"System", "Reference Spectra", "Edit", "Edit Reference Spectrum"},
    };
    for (const SubOpening& o : subOpenings) {
      SCOPED_TRACE(o.window);
      QTabWidget* tabs = SubPageTabs(ShowPage(sheet, o.page));
      ASSERT_NE(tabs, nullptr);
      const int at = static_cast<int>(TabTexts(tabs).indexOf(o.subPage));
      ASSERT_TRUE(at >= 0 && OpenSubPage(tabs, at));
      QWidget* subPage = tabs->widget(at);
      // A spectrum is edited once one is chosen; the extra channels once a time history is on.
      if (auto* spectra = subPage->findChild<QListWidget*>(); spectra && spectra->count() > 1) spectra->setCurrentRow(1);
      if (auto* enable = Find<QAbstractButton>(subPage, "Enable Time History:"); enable && !enable->isChecked()) {
        answer.Answer("Sound Recording Sample Rate changed", "OK");
        Click(enable);
      }
      Settle(100);
      bool seen = false;
      answer.When(o.window, [&](QWidget* window) {
        seen = true;
        EXPECT_FALSE(platform::uitest::ClickThroughWindow(sheet->CloseButton()));
        CloseWithItsButton(window);
      });
      ASSERT_TRUE(ClickButton(subPage, o.button));
      if (WaitFor([&] { return seen && QApplication::activeModalWidget() == sheet; }, 20000)) taken << o.window;
      else ADD_FAILURE() << o.window << " did not open and close; seen:\n" << answer.Seen().join('\n').toStdString();
    }
    // The Screen Viewer and Live Stream run over the sheet, which stays in sight behind them.
    QWidget* manual = ShowPage(sheet, "Manual Control");
    bool viewer = false;
    answer.When("Screen Viewer", [&](QWidget* window) {
      viewer = true;
      EXPECT_EQ(window->parentWidget(), sheet);
      EXPECT_TRUE(sheet->isVisible());
      window->close();
    });
    ASSERT_TRUE(ClickButton(manual, "ScreenGrabber"));
    EXPECT_TRUE(WaitFor([&] { return viewer && QApplication::activeModalWidget() == sheet; }, 20000));
    bool stream = false;
    answer.When("Live Stream", [&](QWidget* window) {
      stream = true;
      EXPECT_EQ(window->parentWidget(), sheet);
      EXPECT_TRUE(sheet->isVisible());
      ClickButton(window, "Close");
    });
    ASSERT_TRUE(ClickButton(manual, "Start Live Stream"));
    EXPECT_TRUE(WaitFor([&] { return stream && QApplication::activeModalWidget() == sheet; }, 20000));
  });
  EXPECT_EQ(taken.size(), static_cast<int>(std::size(openings)) + 2) << taken.join(", ").toStdString();
  // Locking from the sheet is in the session log.
  EXPECT_FALSE(LogTexts(App()).filter("Locked").isEmpty()) << LogTexts(App()).join('\n').toStdString();
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
  Disconnect();
}

}  // namespace
}  // namespace acceptance
