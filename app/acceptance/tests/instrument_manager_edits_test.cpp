// What a user types or starts in the Instrument Manager is not lost without a word, through the
// program's start-up against instrument-sim: values typed on the Dosimeter and Measurement
// sub-pages outlive a visit to another tab and reach the instrument; a lost link says when
// changes were not sent; preferences refused over RS-232 say what works, and that works; each
// mode button opens the Instrument Manager again in the new mode; Auto-Calculate trades from
// the criteria the page shows.
#include <cmath>
#include <functional>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "controls/validated_edit.h"
#include "harness/program_fixture.h"
#include "instmgr/preferences/pref_system_page.h"
#include "instmgr/settings/settings_dose_page.h"
#include "instmgr/settings/settings_general_page.h"
#include "instmgr/settings/settings_measurement_page.h"
#include "instmgr/sheet/im_property_sheet.h"

namespace acceptance {
namespace {

// A number as the field shows it, in the user's notation.
double Shown(const QLineEdit* edit) {
  bool ok = false;
  const double v = QLocale().toDouble(edit->text(), &ok);
  return ok ? v : QLocale::c().toDouble(edit->text());
}

// Types into a field as a user who clicked into it: its window active, so that leaving the
// field ends its editing.
bool TypeIntoField(QLineEdit* edit, const QString& text) {
  if (!edit) return false;
  edit->window()->activateWindow();
  Settle(50);
  return TypeInto(edit, text);
}

using InstrumentManagerEdits = ProgramFixture;

struct Dose {
  QString name;
  double threshold, level, hours;
};

void TypeDose(CIMSettingsDosePage* page, const Dose& d) {
  if (!page->ThresholdBox()->isChecked()) Click(page->ThresholdBox());
  EXPECT_TRUE(TypeIntoField(page->NameEdit(), d.name));
  EXPECT_TRUE(TypeIntoField(page->ThresholdEdit(), QString::number(d.threshold, 'f', 1)));
  EXPECT_TRUE(TypeIntoField(page->LevelEdit(), QString::number(d.level, 'f', 1)));
  EXPECT_TRUE(TypeIntoField(page->DurationEdit(), QString::number(d.hours, 'f', 1)));
}

void ExpectDose(CIMSettingsDosePage* page, const Dose& d, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(page->NameEdit()->text(), d.name);
  EXPECT_DOUBLE_EQ(Shown(page->ThresholdEdit()), d.threshold);
  EXPECT_DOUBLE_EQ(Shown(page->LevelEdit()), d.level);
  EXPECT_DOUBLE_EQ(Shown(page->DurationEdit()), d.hours);
}

TEST_F(InstrumentManagerEdits, TypedDoseAndPercentileValuesOutliveAnotherTabAndReachTheInstrument) {
  StartNetworkSimulator();
  StartProgram();
  answer.Always("There is unsaved data in the", "OK");
  answer.Answer("Measurement settings loaded into", "OK");
  const Dose typed{"TYPED1", 77.5, 87.0, 9.5};
  const double percentile = 12.5;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* settings = ShowPage(sheet, "Settings");
    auto* dose = dynamic_cast<CIMSettingsDosePage*>(ShowSubPage(settings, "Dosimeter"));
    ASSERT_NE(dose, nullptr);
    ASSERT_NE(dose->NameEdit()->text(), typed.name);
    TypeDose(dose, typed);
    ShowPage(sheet, "System");
    ShowPage(sheet, "Settings");
    ExpectDose(dose, typed, "back from the System tab");

    auto* measurement = dynamic_cast<CIMSettingsMeasurementPage*>(ShowSubPage(settings, "Measurement"));
    ASSERT_NE(measurement, nullptr);
    ASSERT_NE(Shown(measurement->LnEdit(2)), percentile);
    EXPECT_TRUE(TypeIntoField(measurement->LnEdit(2), QString::number(percentile, 'f', 1)));
    // The System page keeps what is typed there the same way.
    QWidget* system = ShowPage(sheet, "System");
    auto* systemSub = dynamic_cast<CIMPrefSystemPage*>(ShowSubPage(system, "System"));
    ASSERT_NE(systemSub, nullptr);
    EXPECT_TRUE(TypeIntoField(systemSub->TextEdit(0), "Typed here"));
    ShowPage(sheet, "Settings");
    EXPECT_DOUBLE_EQ(Shown(measurement->LnEdit(2)), percentile) << "back from the System tab";
    ShowPage(sheet, "System");
    EXPECT_EQ(systemSub->TextEdit(0)->text(), "Typed here") << "back from the Settings tab";

    ShowPage(sheet, "Settings");
    ASSERT_TRUE(ClickButton(settings, "Upload Settings"));
    EXPECT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); }, 30000)) << "no upload message";
  });
  Disconnect();

  // Read again from the instrument on the next connection.
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* settings = ShowPage(sheet, "Settings");
    auto* dose = dynamic_cast<CIMSettingsDosePage*>(ShowSubPage(settings, "Dosimeter"));
    ASSERT_NE(dose, nullptr);
    ExpectDose(dose, typed, "read back from the instrument");
    auto* measurement = dynamic_cast<CIMSettingsMeasurementPage*>(ShowSubPage(settings, "Measurement"));
    ASSERT_NE(measurement, nullptr);
    EXPECT_DOUBLE_EQ(Shown(measurement->LnEdit(2)), percentile) << "read back from the instrument";
  });
  Disconnect();
}

// The instrument stops answering while the Instrument Manager is open over RS-232: the sheet
// closes, and the lost-link message says whether typed changes went with it.
struct LostLinkCase {
  const char* name;
  bool typeName;      // a name typed on the General sub-page and not sent
  bool onStatusPage;  // the user moved on to the Status page, whose reads find the loss
  const char* told;
};

class LostLink : public ProgramFixture, public ::testing::WithParamInterface<LostLinkCase> {};

TEST_P(LostLink, TheMessageSaysThatChangesNotSentAreLostOnlyWhenThereAreSome) {
  const LostLinkCase& c = GetParam();
  StartSerialSimulator();
  StartProgram();
  QString told;
  answer.When("Connection to instrument has been lost.", [&](QWidget* window) {
    told = MessageText(window);
    ClickButton(window, "OK");
  });
  ConnectRs232([&](CIMPropertySheet* sheet) {
    // Both containers read from the instrument, then the General sub-page as the user left it.
    ShowPage(sheet, "System");
    auto* general = dynamic_cast<CIMSettingsGeneralPage*>(ShowSubPage(ShowPage(sheet, "Settings"), "General"));
    ASSERT_NE(general, nullptr);
    // On the sub-page the keep-alive finds the instrument gone within its minute, whether or
    // not something was typed; the Status page's reads find it at once.
    if (c.typeName) {
      EXPECT_TRUE(TypeIntoField(general->NameEdit(), "Unsent"));
    }
    if (c.onStatusPage) ShowPage(sheet, "Instrument Status");
    sim.Stop();
    EXPECT_TRUE(WaitFor([&] { return !sheet->isVisible(); }, 150000)) << "the sheet stayed open";
  });
  ASSERT_TRUE(WaitFor([&] { return !told.isEmpty(); }, 20000)) << answer.Seen().join('\n').toStdString();
  EXPECT_EQ(told.toStdString(), c.told);
}

void PrintTo(const LostLinkCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Edits, LostLink,
    ::testing::Values(LostLinkCase{"NameTypedAndNotSent", true, false,
                                   "Connection to instrument has been lost.\nChanges that were not sent to the "
                                   "instrument are lost."},
                      LostLinkCase{"NothingChanged", false, true, "Connection to instrument has been lost."},
                      LostLinkCase{"NothingChangedKeepAlive", false, false, "Connection to instrument has been lost."}),
    [](const ::testing::TestParamInfo<LostLinkCase>& info) { return std::string(info.param.name); });

// Over RS-232 to an instrument whose preferences have its RS-232 port off, an upload would cut
// the link: the message names what works on this connection, and doing it sends them.
TEST_F(InstrumentManagerEdits, PreferencesRefusedOverRs232SayWhatWorksAndThatWorks) {
  StartSerialSimulator({"--rs232-off"});
  StartProgram();
  QString refused;
  answer.When("The preferences were not sent", [&](QWidget* window) {
    refused = MessageText(window);
    ClickButton(window, "OK");
  });
  // Choosing the saved set: its changes were saved, and the port of this link is kept on.
  answer.Always("Any unsaved changes will be lost", "No");
  answer.Answer("The stored preferences connection type differs", "OK");
  answer.Answer("Preference data entered into", "OK");
  answer.When("Save Preference", [](QWidget* dialog) {
    EXPECT_TRUE(TypeInto(dialog->findChild<QLineEdit*>(), "Serial1"));
    ClickButton(dialog, "OK");
  });
  QString chosen;
  ConnectRs232([&](CIMPropertySheet* sheet) {
    QWidget* system = ShowPage(sheet, "System");
    auto* page = dynamic_cast<CIMPreferencesPage*>(system);
    ASSERT_NE(page, nullptr);
    QWidget* sub = ShowSubPage(system, "Preferences");
    ASSERT_NE(sub, nullptr);
    QComboBox* list = nullptr;
    for (QComboBox* c : sub->findChildren<QComboBox*>())
      if (!list && c->isVisible() && c->isEnabled() && c->count() >= 2) list = c;
    ASSERT_NE(list, nullptr);
    chosen = list->itemText((list->currentIndex() + 1) % list->count());
    EXPECT_TRUE(ChooseItem(list, chosen));
    ASSERT_TRUE(ClickButton(system, "Upload Preferences"));
    ASSERT_TRUE(WaitFor([&] { return !refused.isEmpty(); }, 20000));
    EXPECT_EQ(refused.toStdString(),
              "The preferences were not sent: they switch off the connection in use. Connect over USB or the network "
              "to change the port settings, or save these preferences under a name and choose that name from the "
              "list: the program then keeps this connection's port on.");

    // As it says: saved under a name, that name chosen, and the upload goes.
    ASSERT_TRUE(ClickButton(system, "Save"));
    ASSERT_TRUE(WaitFor([&] { return page->PreferenceList()->findText("Serial1") >= 0; }, 10000));
    EXPECT_TRUE(ChooseItem(page->PreferenceList(), "Serial1"));
    Settle(200);
    ASSERT_TRUE(ClickButton(system, "Upload Preferences"));
    EXPECT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); }, 30000)) << answer.Seen().join('\n').toStdString();

    // The instrument holds the change.
    EXPECT_TRUE(ChooseItem(page->PreferenceList(), "<Instrument Settings>"));
    Settle(300);
    EXPECT_EQ(list->currentText(), chosen) << "read back from the instrument";
  });
  EXPECT_FALSE(chosen.isEmpty());
  Disconnect();
}

// Manual Control's mode buttons: Yes to the warning closes the sheet, and it opens again by
// itself in the new mode, for each of the three buttons.
TEST_F(InstrumentManagerEdits, EachModeButtonOpensTheManagerAgainInTheNewMode) {
  StartNetworkSimulator();
  StartProgram();
  answer.Always("There is unsaved data in the", "OK");
  const QStringList modes = {"RT-60", "FFT", "NORV"};
  QStringList titles;
  CIMPropertySheet* sheet = nullptr;
  // One opening: its title noted, then the next mode's button, which closes the sheet, and the
  // rule for the opening that follows; in the last opening the sheet is closed with Close. The
  // sheet is one window that opens again: each opening is answered as a new window, by the
  // answerer alone (a second watcher of the same window would race it).
  std::function<void(QWidget*)> step;
  step = [&](QWidget* window) {
    sheet = dynamic_cast<CIMPropertySheet*>(window);
    ASSERT_NE(sheet, nullptr) << window->windowTitle().toStdString();
    titles << sheet->windowTitle();
    const int next = static_cast<int>(titles.size()) - 1;
    if (next >= modes.size()) {
      ClickButton(sheet, "Close");
      return;
    }
    QWidget* manual = ShowPage(sheet, "Manual Control");
    ASSERT_NE(manual, nullptr);
    answer.Answer("Changing the instrument mode will require", "Yes");
    EXPECT_TRUE(ClickButton(manual, modes[next])) << modes[next].toStdString();
    EXPECT_TRUE(WaitFor([&] { return !sheet->isVisible(); }, 30000)) << "the sheet stayed open";
    // Given once the question is answered: its text names the Instrument Manager too.
    answer.When(" Instrument Manager - ", step);
  };
  ConnectNetwork([&](CIMPropertySheet* first) { step(first); });
  EXPECT_TRUE(WaitFor([&] { return titles.size() == modes.size() + 1 && sheet && !sheet->isVisible(); }, 120000))
      << titles.join('\n').toStdString() << "\nseen:\n" << answer.Seen().join('\n').toStdString();
  ASSERT_EQ(titles.size(), modes.size() + 1) << titles.join('\n').toStdString();
  EXPECT_TRUE(titles[0].contains(" - NORV (")) << titles[0].toStdString();
  for (int i = 0; i < modes.size(); ++i)
    EXPECT_TRUE(titles[i + 1].contains(" - " + modes[i] + " (")) << titles[i + 1].toStdString();
  Disconnect();
}

// The standard criteria loaded, Auto-Calculate ticked and a new criterion level typed: the
// duration comes from the criteria shown, not from the set stored before them.
TEST_F(InstrumentManagerEdits, AutoCalculateTradesFromTheCriteriaThePageShows) {
  StartNetworkSimulator();
  StartProgram();
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* settings = ShowPage(sheet, "Settings");
    auto* dose = dynamic_cast<CIMSettingsDosePage*>(ShowSubPage(settings, "Dosimeter"));
    ASSERT_NE(dose, nullptr);
    // A standard row as the chooser shows it: exchange rate, criterion level and duration.
    struct Row {
      double rate = 0, level = 0, hours = 0;
    };
    auto load = [&](const QString& name) {
      Row row;
      bool seen = false;
      answer.When("Standard Dose Criteria", [&](QWidget* dialog) {
        seen = true;
        auto* list = dialog->findChild<QTreeWidget*>();
        ASSERT_NE(list, nullptr);
        const auto found = list->findItems(name, Qt::MatchExactly, 0);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
        row = {found[0]->text(1).toDouble(), found[0]->text(3).toDouble(), found[0]->text(4).toDouble()};
        ClickButton(dialog, "OK");
      });
      EXPECT_TRUE(ClickButton(dose, "Load Std. Criteria"));
      EXPECT_TRUE(WaitFor([&] { return seen; }, 10000));
      Settle(100);
      return row;
    };
    // Stored first: criteria of the 5 dB rate, taken into the set by leaving the sub-page.
    const Row osha = load("OSHA 1");
    ASSERT_EQ(osha.rate, 5);
    ShowSubPage(settings, "General");
    dose = dynamic_cast<CIMSettingsDosePage*>(ShowSubPage(settings, "Dosimeter"));
    ASSERT_NE(dose, nullptr);

    const Row niosh = load("NIOSH");
    ASSERT_EQ(niosh.rate, 3);
    ASSERT_TRUE(Click(dose->AutoCalculateBox()));
    EXPECT_TRUE(TypeIntoField(dose->LevelEdit(), "88.0"));
    QTest::keyClick(dose->LevelEdit(), Qt::Key_Tab);
    Settle(100);
    // The same dose: every rate-many decibels more halve the time.
    const double hours = niosh.hours * std::pow(2.0, -(88.0 - niosh.level) / niosh.rate);
    EXPECT_NEAR(Shown(dose->DurationEdit()), hours, 0.05) << dose->DurationEdit()->text().toStdString();
  });
  Disconnect();
}

}  // namespace
}  // namespace acceptance
