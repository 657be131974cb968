// The Setup Manager offscreen against the simulator's stored setups through the real server,
// with scripted answers; the save dialog's naming rules.
#include <QLineEdit>
#include <QListWidget>

#include "config/config_dialogs.h"
#include "config/config_settings.h"
#include "exchange_test_support.h"
#include "records/instrument/settings_block.h"

namespace {

using namespace configtest;
namespace S = norv::settings_block;

// A settings block with a default name and a byte of its own in an unmapped stretch.
Bytes SetupBlock(const char* defaultName, uint8_t unmapped = 0) {
  Bytes b(S::kSize, 0);
  norv::blocks::PutText(b, S::DefaultName, defaultName);
  b[S::Unused540.offset] = unmapped;
  return b;
}

class SetupManagerTest : public ExchangeTest {
 protected:
  // A Q47 2.0 holding its current setup and three more; the PC array with the two standard
  // records, the "<Instrument Settings>" one with the given option mask, and two user setups.
  void Open(float firmware, uint32_t mask, bool extensions = true) {
    Start(Link::kNetwork, u"Q47", firmware);
    in->model.AddSetupFile(extensions ? "ACTIVE.s" : "ACTIVE", SetupBlock("Current", 0xA5));
    for (const char* name : {"prev1.s", "Active2.s", "ABC.s", "Hall.r"})
      in->model.AddSetupFile(extensions ? name : std::string(name).substr(0, std::string(name).size() - 2),
                             SetupBlock(name));
    setups.Kind = CConfig::kSettings;
    for (const char16_t* name : {u"<default>", u"<Instrument Settings>", u"ABC", u"Night"}) {
      auto* rec = new CConfigSettings;
      rec->Name = name;
      rec->Id = setups.NextId++;
      setups.Add(rec);
    }
    static_cast<CConfigSettings*>(setups[1])->OptionMask = mask;
  }
  QStringList Items(QListWidget* list) {
    QStringList out;
    for (int r = 0; r < list->count(); ++r) out << list->item(r)->text();
    return out;
  }
  void Select(QListWidget* list, const QString& text) {
    for (int r = 0; r < list->count(); ++r)
      if (list->item(r)->text() == text) list->item(r)->setSelected(true);
  }
  const sim::StoredFile* Stored(const std::string& name) {
    files = in->model.setupFiles();
    for (const auto& f : files)
      if (f.name == name) return &f;
    return nullptr;
  }

  CConfigArray setups;
  int32_t current = 3;
  std::vector<sim::StoredFile> files;
};

TEST_F(SetupManagerTest, ListsWithoutTheInstrumentsOwnAndByMode) {
  Open(2.0f, 0x80000);
  CConfigManagerDlg dlg(&setups, &current);
  EXPECT_EQ(dlg.windowTitle(), "Setup Manager");
  EXPECT_EQ(Items(dlg.InstrumentList()), (QStringList{"Active2", "ABC", "Hall"}));
  EXPECT_EQ(Items(dlg.PcList()), (QStringList{"ABC", "Night"}));
  EXPECT_EQ(wait.texts.front(), u"Loading setups");

  // Without bit 19 the RT-60 setups are hidden on both sides.
  static_cast<CConfigSettings*>(setups[1])->OptionMask = 0;
  static_cast<CConfig*>(setups[3])->Mode = 1;
  CConfigManagerDlg again(&setups, &current);
  EXPECT_EQ(Items(again.InstrumentList()), (QStringList{"Active2", "ABC"}));
  EXPECT_EQ(Items(again.PcList()), (QStringList{"ABC"}));
}

// The instrument's current setup is never listed, in whatever case its name comes and whatever
// the session's language: under a Turkish locale the C library lowers "I" to a dotless i, and
// "Active" was offered as a setup of its own.
TEST_F(SetupManagerTest, TheCurrentSetupIsHiddenInAnyCaseInEveryLocale) {
  platform::uitest::TestApp();
  Open(2.0f, 0x80000);
  in->model.AddSetupFile("Active.s", SetupBlock("Current"));
  for (const char* locale : {"C", "tr_TR.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    platform::uitest::ScopedLocale loc(locale);
    ASSERT_TRUE(loc.ok()) << "not generated (tools/install-deps --test)";
    CConfigManagerDlg dlg(&setups, &current);
    EXPECT_EQ(Items(dlg.InstrumentList()), (QStringList{"Active2", "ABC", "Hall"}));
  }
}

TEST_F(SetupManagerTest, ARt60SetupGoesOutUnderItsOwnExtensionIntoTheCurrentSetup) {
  Open(2.0f, 0x80000);
  auto* abc = static_cast<CConfigSettings*>(setups[2]);
  abc->Mode = abc->InstrumentMode = 1;
  abc->DefaultName = u"Room_1";
  CConfigManagerDlg dlg(&setups, &current);
  Select(dlg.PcList(), "ABC");
  dlg.OnCopyToInstrument();
  EXPECT_EQ(Messages(), QStringList{"All setups successfully transferred."}) << "no overwrite question for ABC.s";
  const sim::StoredFile* written = Stored("ABC.r");
  ASSERT_NE(written, nullptr);
  ASSERT_EQ(written->data.size(), kSetupFileSize);
  const Bytes block(written->data.begin() + kSetupFileHeader, written->data.end());
  EXPECT_EQ(norv::blocks::GetText(block, S::DefaultName), "Room_1");
  EXPECT_EQ(block[S::Unused540.offset], 0xA5) << "unmapped bytes stay the instrument's";
  EXPECT_NE(Stored("ABC.s"), nullptr);
  EXPECT_TRUE(Items(dlg.InstrumentList()).contains("ABC")) << "the list is reloaded";
}

TEST_F(SetupManagerTest, WithoutExtensionsTheSameNameIsOverwrittenAfterAsking) {
  Open(1.5f, 0, false);
  CConfigManagerDlg dlg(&setups, &current);
  EXPECT_EQ(Items(dlg.InstrumentList()), (QStringList{"Active2", "ABC", "Hall"}));
  Dialogs().AnswerText("ABC configuration exists. Overwrite?", platform::IDYES);
  Select(dlg.PcList(), "ABC");
  dlg.OnCopyToInstrument();
  EXPECT_EQ(Messages(), (QStringList{"ABC configuration exists. Overwrite?", "All setups successfully transferred."}));
  EXPECT_EQ(in->model.setupFiles().size(), 5u) << "ABC replaced, nothing added";
  EXPECT_NE(Stored("ABC"), nullptr);
}

TEST_F(SetupManagerTest, CopiesToThePcAndRefusesAFileOfTheWrongSize) {
  Open(2.0f, 0);
  in->model.AddSetupFile("Short.s", Bytes(100, 0));
  CConfigManagerDlg dlg(&setups, &current);
  Select(dlg.InstrumentList(), "Active2");
  Select(dlg.InstrumentList(), "Short");
  dlg.OnCopyToPc();
  EXPECT_EQ(Messages(), (QStringList{"Added Active2 to the Configuration database",
                                     "Failed to add Short to the Configuration database"}));
  EXPECT_EQ(Items(dlg.PcList()), (QStringList{"ABC", "Night", "Active2"}));
  const auto* added = static_cast<CConfigSettings*>(setups[4]);
  EXPECT_EQ(added->DefaultName, u"Active2.s");
  EXPECT_EQ(added->Id, 4);
  EXPECT_EQ(added->FullName, u"Active2.s");

  // Copying the same setup again asks first; No keeps the PC's.
  Dialogs().Clear();
  dlg.InstrumentList()->clearSelection();
  Select(dlg.InstrumentList(), "Active2");
  dlg.OnCopyToPc();
  EXPECT_EQ(Messages(), QStringList{"Active2 configuration exists. Overwrite?"});
  EXPECT_EQ(setups.GetSize(), 5);

  // Nothing selected.
  Dialogs().Clear();
  dlg.InstrumentList()->clearSelection();
  dlg.OnCopyToPc();
  EXPECT_EQ(Messages(), QStringList{"Please select at least one file to download."});
}

TEST_F(SetupManagerTest, DeletingOnThePcRenumbersAndTheCurrentSetupBecomesTheInstruments) {
  Open(2.0f, 0);
  auto* extra = new CConfigSettings;
  extra->Name = u"Third";
  extra->Id = 9;
  setups.Add(extra);
  current = 2;  // "ABC"
  CConfigManagerDlg dlg(&setups, &current);
  Dialogs().AnswerText("Are you sure you want to delete these files?", platform::IDYES);
  Select(dlg.PcList(), "ABC");
  dlg.OnDeletePcSetups();
  EXPECT_EQ(current, 1);
  EXPECT_EQ(Items(dlg.PcList()), (QStringList{"Night", "Third"}));
  EXPECT_EQ(setups[2]->Id, 2);
  EXPECT_EQ(setups[3]->Id, 3);
  EXPECT_EQ(Messages().last(), "The selected settings files have been deleted.");
}

TEST_F(SetupManagerTest, DeletesOnTheInstrumentAfterAsking) {
  Open(2.0f, 0);
  CConfigManagerDlg dlg(&setups, &current);
  Select(dlg.InstrumentList(), "Active2");
  dlg.OnDeleteInstrumentSetups();  // not answered: nothing deleted
  EXPECT_NE(Stored("Active2.s"), nullptr);
  Dialogs().AnswerText("Are you sure you want to delete these files?", platform::IDYES);
  Select(dlg.InstrumentList(), "Active2");
  dlg.OnDeleteInstrumentSetups();
  EXPECT_EQ(Stored("Active2.s"), nullptr);
  EXPECT_EQ(Items(dlg.InstrumentList()), (QStringList{"ABC"}));
}

// Setups the instrument names with bytes of its own character set (its delta, omega, <=, >= and
// almost-equal signs sit where the Western code page has no character; the euro sign and the
// umlaut where it has them): a PC setup of that name is written over only after asking, and
// Delete removes the file of that name and no other.
TEST_F(SetupManagerTest, SetupsNamedWithTheInstrumentsOwnCharactersAreOverwrittenOnlyAfterAskingAndDeleted) {
  Open(2.0f, 0);
  for (const fixtures::InstrumentSpelledName& c : fixtures::kInstrumentSpelledNames) {
    in->model.AddSetupFile(c.raw, SetupBlock(c.raw, 0x5A));
    auto* rec = new CConfigSettings;
    rec->Name = c.shown;
    rec->Id = setups.NextId++;
    setups.Add(rec);
  }
  size_t stored = in->model.setupFiles().size();
  CConfigManagerDlg dlg(&setups, &current);
  for (const fixtures::InstrumentSpelledName& c : fixtures::kInstrumentSpelledNames) {
    const QString shown = QString::fromStdU16String(c.shown);
    SCOPED_TRACE(shown.toStdString());
    ASSERT_TRUE(Items(dlg.InstrumentList()).contains(shown));
    const Bytes before = Stored(c.raw)->data;

    // The same setup on the PC: "No" leaves the instrument's file as it was.
    Dialogs().Clear();
    Dialogs().AnswerText(shown + " configuration exists. Overwrite?", platform::IDNO);
    dlg.PcList()->clearSelection();
    Select(dlg.PcList(), shown);
    dlg.OnCopyToInstrument();
    EXPECT_EQ(Messages().join("|").toStdString(), (shown + " configuration exists. Overwrite?").toStdString());
    ASSERT_NE(Stored(c.raw), nullptr);
    EXPECT_EQ(Stored(c.raw)->data, before);
    EXPECT_EQ(in->model.setupFiles().size(), stored);

    // "Yes" writes over that very file, not a new one beside it.
    Dialogs().Clear();
    Dialogs().AnswerText(shown + " configuration exists. Overwrite?", platform::IDYES);
    dlg.OnCopyToInstrument();
    ASSERT_NE(Stored(c.raw), nullptr);
    EXPECT_NE(Stored(c.raw)->data, before);
    EXPECT_EQ(in->model.setupFiles().size(), stored);
    Select(dlg.InstrumentList(), shown);  // the list was read again

    // Delete: that file goes, the others stay.
    Dialogs().Clear();
    Dialogs().AnswerText("Are you sure you want to delete these files?", platform::IDYES);
    dlg.InstrumentList()->clearSelection();
    Select(dlg.InstrumentList(), shown);
    dlg.OnDeleteInstrumentSetups();
    EXPECT_EQ(Messages().join("|").toStdString(),
              "Are you sure you want to delete these files?|The selected settings files have been deleted.");
    EXPECT_EQ(Stored(c.raw), nullptr);
    EXPECT_EQ(in->model.setupFiles().size(), --stored);
    EXPECT_FALSE(Items(dlg.InstrumentList()).contains(shown));
    EXPECT_TRUE(Items(dlg.InstrumentList()).contains("Active2"));
  }
}

// Advice to reset the instrument is for one that answers and still refuses its list of
// setups; after a dead line the Setup Manager says the connection was lost.
TEST_F(SetupManagerTest, ARefusedListAdvisesAResetADeadLineSaysTheConnectionWasLost) {
  Open(2.0f, 0x80000);
  struct Case {
    bool refuse;
    const char* said;
  };
  for (const Case& c : {Case{true, "Could not read the File names. May need to reset to factory defaults."},
                        Case{false, "Connection to instrument has been lost."}}) {
    SCOPED_TRACE(c.said);
    Dialogs().Clear();
    in->model.AddBehaviour(std::make_shared<commtest::FailsAfterTheCount>(164, c.refuse));
    CConfigManagerDlg dlg(&setups, &current);
    EXPECT_EQ(Messages(), QStringList{c.said});
    EXPECT_EQ(Items(dlg.InstrumentList()), QStringList{});
  }
}

TEST_F(ConfigTest, SaveNameRules) {
  CConfigArray setups(CConfig::kSettings);
  for (const char16_t* name : {u"<default>", u"<Instrument Settings>", u"Mine", u"Other"}) {
    auto* rec = new CConfigSettings;
    rec->Name = name;
    rec->Id = setups.NextId++;
    setups.Add(rec);
  }
  struct Case {
    const char16_t* name;
    const char16_t* refusal;
    bool confirm;
  } cases[] = {
      {u"", u"Please enter a name.", false},
      {u"ABCDEFGHIJKL", u"", false},
      {u"ABCDEFGHIJKLM", u"The setup name cannot exceed 12 characters.", false},
      {u"<default>", u"You cannot overwrite the <default> or <Instrument Settings> configurations.", false},
      {u"two words", u"Invalid character in filename!\n Valid characters are 'A-Z', 'a-z', '0-9', and period ('.'),\ndash "
                     u"('-'), and underscore ('_').",
       false},
      {u"a.b-c_9", u"", false},
      {u"Mine", u"", false},  // the setup being saved
      {u"Other", u"Other configuration exists. Overwrite?", true},
  };
  for (const Case& c : cases) {
    const SaveNameCheck got = CheckSaveName(setups, c.name, 0, 2);
    EXPECT_EQ(got.text, c.refusal) << platform::ToUtf8(c.name);
    EXPECT_EQ(got.confirm, c.confirm) << platform::ToUtf8(c.name);
  }
}

TEST_F(ConfigTest, SaveDialogTitleNameAndRefusal) {
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);
  commtest::App();
  CConfigArray setups(CConfig::kPreferences);
  CConfigSaveDlg prefs(&setups, u"<Instrument Settings>", 1, CConfig::kPreferences);
  EXPECT_EQ(prefs.windowTitle(), "Save Preference");
  EXPECT_EQ(prefs.NameEdit()->text(), "");
  prefs.accept();
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Please enter a name."});
  EXPECT_EQ(prefs.result(), QDialog::Rejected);
  prefs.NameEdit()->setText("Site_2");
  prefs.accept();
  EXPECT_EQ(prefs.result(), QDialog::Accepted);
  EXPECT_EQ(prefs.Name(), u"Site_2");
  CConfigSaveDlg settings(&setups, u"Hall", 2);
  EXPECT_EQ(settings.windowTitle(), "Save Setup");
  EXPECT_EQ(settings.NameEdit()->text(), "Hall");
}

}  // namespace
