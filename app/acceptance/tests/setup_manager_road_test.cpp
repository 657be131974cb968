// What a user keeps on the computer outlives the program: a setup (a typed name saved under a
// name of its own, and one of the instrument's copied over in the Setup Manager) and a set of
// preferences are saved in one run of the program; the next run, on the same home and with an
// instrument fresh from its factory state, lists them, copies the setup to the instrument in the
// Setup Manager and loads both into the instrument, where the next connection reads them back.
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "config/config_dialogs.h"
#include "harness/program_fixture.h"
#include "instmgr/settings/settings_general_page.h"
#include "instmgr/settings/settings_page.h"
#include "instmgr/preferences/preferences_page.h"
#include "instmgr/sheet/im_property_sheet.h"

namespace acceptance {
namespace {

using SetupManagerRoad = ProgramFixture;

QStringList Names(const QListWidget* list) {
  QStringList names;
  for (int i = 0; list && i < list->count(); ++i) names << list->item(i)->text();
  return names;
}

// Selects the row `name` of a Setup Manager list with a click, as a user does.
bool SelectRow(QListWidget* list, const QString& name) {
  const auto found = list->findItems(name, Qt::MatchExactly);
  if (found.size() != 1) return false;
  list->scrollToItem(found[0]);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
  return found[0]->isSelected();
}

// A save window that refused what the handler typed would wait for a user forever: the step
// fails and the window is cancelled, so the road goes on instead of hanging.
void CloseIfStillOpen(QWidget* dialog) {
  if (!dialog->isVisible()) return;
  ADD_FAILURE() << "\"" << dialog->windowTitle().toStdString() << "\" is still open after OK";
  if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
}

TEST_F(SetupManagerRoad, SavedInOneRunLoadedIntoTheInstrumentInTheNext) {
  // Names a user may give: letters, digits, "_", "." and "-", at most 12 characters.
  const QString typedName = "KEPT01", setupName = "Kept_setup", prefsName = "Kept_prefs";
  answer.Always("Any unsaved changes will be lost", "No");
  answer.Always("There is unsaved data in the", "OK");
  QString chosenPreference;

  // ---- First run: saved on the computer ----
  StartNetworkSimulator();
  StartProgram();
  QStringList pcAfterCopy;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    auto* settings = dynamic_cast<CIMSettingsPage*>(ShowPage(sheet, "Settings"));
    ASSERT_NE(settings, nullptr);
    auto* general = dynamic_cast<CIMSettingsGeneralPage*>(ShowSubPage(settings, "General"));
    ASSERT_NE(general, nullptr);
    ASSERT_NE(general->NameEdit()->text(), typedName);
    EXPECT_TRUE(TypeAndLeave(general->NameEdit(), typedName));
    // A name with a blank is refused and the window stays open for another; the one accepted
    // closes it.
    answer.Answer("Invalid character in filename!", "OK");
    answer.When("Save Setup", [&](QWidget* dialog) {
      EXPECT_TRUE(TypeInto(dialog->findChild<QLineEdit*>(), "Kept setup"));
      ClickButton(dialog, "OK");
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_TRUE(TypeInto(dialog->findChild<QLineEdit*>(), setupName));
      ClickButton(dialog, "OK");
      CloseIfStillOpen(dialog);
    });
    ASSERT_TRUE(ClickButton(settings, "Save"));
    ASSERT_TRUE(WaitFor([&] { return settings->SetupList()->findText(setupName) >= 0; }, 10000));

    // The Setup Manager copies one of the instrument's setups to the computer.
    answer.Answer("Added Workshop to the Configuration database", "OK");
    answer.When("Setup Manager", [&](QWidget* window) {
      auto* manager = dynamic_cast<CConfigManagerDlg*>(window);
      ASSERT_NE(manager, nullptr);
      EXPECT_TRUE(Names(manager->PcList()).contains(setupName));
      ASSERT_TRUE(SelectRow(manager->InstrumentList(), "Workshop")) << Names(manager->InstrumentList()).join(',').toStdString();
      ASSERT_TRUE(ClickButton(manager, ">>"));
      EXPECT_TRUE(WaitFor([&] { return Names(manager->PcList()).contains("Workshop"); }, 20000));
      pcAfterCopy = Names(manager->PcList());
      ClickButton(manager, "Close");
    });
    ASSERT_TRUE(Click(settings->SetupManagerButton()));
    ASSERT_TRUE(WaitFor([&] { return !pcAfterCopy.isEmpty(); }, 30000)) << answer.Seen().join('\n').toStdString();

    // A preference changed and saved under a name.
    auto* system = dynamic_cast<CIMPreferencesPage*>(ShowPage(sheet, "System"));
    ASSERT_NE(system, nullptr);
    QComboBox* preference = FirstChoice(ShowSubPage(system, "Preferences"));
    ASSERT_NE(preference, nullptr);
    chosenPreference = preference->itemText((preference->currentIndex() + 1) % preference->count());
    EXPECT_TRUE(ChooseItem(preference, chosenPreference));
    answer.When("Save Preference", [&](QWidget* dialog) {
      EXPECT_TRUE(TypeInto(dialog->findChild<QLineEdit*>(), prefsName));
      ClickButton(dialog, "OK");
      CloseIfStillOpen(dialog);
    });
    ASSERT_TRUE(ClickButton(system, "Save"));
    ASSERT_TRUE(WaitFor([&] { return system->PreferenceList()->findText(prefsName) >= 0; }, 10000));
  });
  Disconnect();
  EndProgram();
  EXPECT_TRUE(pcAfterCopy.contains("Workshop")) << pcAfterCopy.join(',').toStdString();

  // ---- Second run: the same home, an instrument as it left the factory ----
  netSim.Stop();
  StartNetworkSimulator();
  StartProgram();
  QStringList pcListed, instrumentAfterCopy;
  answer.Answer("Measurement settings loaded into", "OK");
  answer.Answer("Preference data entered into", "OK");
  answer.Answer("All setups successfully transferred.", "OK");
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    auto* settings = dynamic_cast<CIMSettingsPage*>(ShowPage(sheet, "Settings"));
    ASSERT_NE(settings, nullptr);
    answer.When("Setup Manager", [&](QWidget* window) {
      auto* manager = dynamic_cast<CConfigManagerDlg*>(window);
      ASSERT_NE(manager, nullptr);
      pcListed = Names(manager->PcList());
      ASSERT_FALSE(Names(manager->InstrumentList()).contains(setupName));
      ASSERT_TRUE(SelectRow(manager->PcList(), setupName)) << pcListed.join(',').toStdString();
      ASSERT_TRUE(ClickButton(manager, "<<"));
      EXPECT_TRUE(WaitFor([&] { return Names(manager->InstrumentList()).contains(setupName); }, 20000));
      instrumentAfterCopy = Names(manager->InstrumentList());
      ClickButton(manager, "Close");
    });
    ASSERT_TRUE(Click(settings->SetupManagerButton()));
    ASSERT_TRUE(WaitFor([&] { return !instrumentAfterCopy.isEmpty(); }, 30000)) << answer.Seen().join('\n').toStdString();

    // The saved setup chosen and loaded into the instrument.
    EXPECT_TRUE(ChooseItem(settings->SetupList(), setupName));
    auto* general = dynamic_cast<CIMSettingsGeneralPage*>(ShowSubPage(settings, "General"));
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->NameEdit()->text(), typedName);
    ASSERT_TRUE(ClickButton(settings, "Upload Settings"));
    ASSERT_TRUE(WaitFor([&] { return !answer.Pending().contains("Measurement settings loaded into"); }, 30000));

    // The saved preferences chosen and loaded.
    auto* system = dynamic_cast<CIMPreferencesPage*>(ShowPage(sheet, "System"));
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(ChooseItem(system->PreferenceList(), prefsName));
    Settle(200);
    ASSERT_TRUE(ClickButton(system, "Upload Preferences"));
    ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); }, 30000)) << answer.Seen().join('\n').toStdString();
  });
  Disconnect();
  EXPECT_TRUE(pcListed.contains(setupName)) << pcListed.join(',').toStdString();
  EXPECT_TRUE(pcListed.contains("Workshop")) << pcListed.join(',').toStdString();
  EXPECT_TRUE(instrumentAfterCopy.contains(setupName)) << instrumentAfterCopy.join(',').toStdString();

  // The instrument holds both: read on the next connection.
  QString nameRead, preferenceRead;
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    if (auto* general = dynamic_cast<CIMSettingsGeneralPage*>(ShowSubPage(ShowPage(sheet, "Settings"), "General")))
      nameRead = general->NameEdit()->text();
    if (QComboBox* p = FirstChoice(ShowSubPage(ShowPage(sheet, "System"), "Preferences"))) preferenceRead = p->currentText();
  });
  Disconnect();
  EXPECT_EQ(nameRead, typedName);
  EXPECT_FALSE(chosenPreference.isEmpty());
  EXPECT_EQ(preferenceRead, chosenPreference);
}

}  // namespace
}  // namespace acceptance
