// What a user types or pastes into the save dialog and the reference-spectrum editor, pressed
// through with the OK button as a user does: a refused name keeps the dialog open and never
// becomes the name handed back; a level typed into the grid is taken when OK is clicked while
// its cell is still being edited.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "comm_test_support.h"
#include "config/config_dialogs.h"
#include "config/config_settings.h"
#include "config/edit_spectrum_dlg.h"
#include "config_test_support.h"
#include "controls/grid/grid_ctrl.h"
#include "exchange_test_support.h"
#include "platform/ui/scripted_dialogs.h"
#include "records/instrument/settings_block.h"

namespace {

class SetupTypedSaveTest : public configtest::ConfigTest {};

const char kSetupTypedCharset[] =
    "Invalid character in filename!\n Valid characters are 'A-Z', 'a-z', '0-9', and period ('.'),\ndash ('-'), and "
    "underscore ('_').";

QPushButton* SetupTypedButton(QWidget* window, const QString& text) {
  for (auto* b : window->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// Shows the dialog as the active window, as it is when a user types into it.
void SetupTypedShow(QDialog& dlg) {
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
}

// The name field emptied and the text pasted into it from the clipboard with Ctrl+V.
void SetupTypedPaste(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QApplication::clipboard()->setText(text);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// Pasted names the charset refuses, the one with a zero character in it included: the
// name check stopped at the zero, so "AB" followed by anything at all was accepted and saved,
// and the name the instrument gets for it ends at the zero.
TEST_F(SetupTypedSaveTest, SaveDialogRefusesAPastedNameWithCharactersOutsideTheSet) {
  platform::uitest::TestApp();
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);
  CConfigArray setups(CConfig::kSettings);
  for (const char16_t* name : {u"<default>", u"<Instrument Settings>", u"AB"}) {
    auto* rec = new CConfigSettings;
    rec->Name = name;
    rec->Id = setups.NextId++;
    setups.Add(rec);
  }
  const QString zero(QChar(0));
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    platform::uitest::ScopedLocale loc(locale);
    ASSERT_TRUE(loc.ok()) << locale << " not generated (tools/install-deps --test)";
    struct Case {
      QString pasted;
      const char* said;
    } cases[] = {
        {"AB" + zero + "<x> y", kSetupTypedCharset},
        {"AB" + zero, kSetupTypedCharset},
        {"Kept\nsetup", kSetupTypedCharset},
        {"Kept\tsetup", kSetupTypedCharset},
        {" Hall", kSetupTypedCharset},
        {QString::fromUtf8("L\xC3\xA4rm"), kSetupTypedCharset},
        {QString::fromUtf8("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                           "\xC3\xA9\xC3\xA9"),
         "The setup name cannot exceed 12 characters."},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + c.pasted.toUtf8().toHex().toStdString());
      dialogs.Clear();
      CConfigSaveDlg dlg(&setups, u"Hall", 3);
      SetupTypedShow(dlg);
      SetupTypedPaste(dlg.NameEdit(), c.pasted);
      ASSERT_EQ(dlg.NameEdit()->text(), c.pasted);
      QTest::mouseClick(SetupTypedButton(&dlg, "OK"), Qt::LeftButton);
      EXPECT_EQ(dialogs.MessageTexts(), QStringList{c.said});
      EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open for another name";
      EXPECT_EQ(dlg.Name(), u"Hall") << "a refused name is not the name handed back";
      EXPECT_EQ(dlg.NameEdit()->selectedText(), c.pasted) << "the refused text is selected for typing over";

      // What the user types next is taken.
      dialogs.Clear();
      QTest::keyClicks(dlg.NameEdit(), "Kept_2.a-b");
      QTest::mouseClick(SetupTypedButton(&dlg, "OK"), Qt::LeftButton);
      EXPECT_EQ(dialogs.MessageTexts(), QStringList{});
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
      EXPECT_EQ(dlg.Name(), u"Kept_2.a-b");
    }
  }
}

// Levels typed into the grid's cell editor in the user's decimal symbol, OK clicked while the
// editor is still open: the refused one keeps the dialog open and the caller's levels as they
// were; the good one is taken to the tenth.
TEST(SetupTypedSpectrum, LevelsTypedIntoTheCellEditorAreTakenWhenOkIsClicked) {
  platform::uitest::TestApp();
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    platform::uitest::ScopedLocale loc(locale);
    ASSERT_TRUE(loc.ok()) << locale << " not generated (tools/install-deps --test)";
    SCOPED_TRACE(locale);
    const QString point = platform::uitest::LocaleDecimal(locale);
    dialogs.Clear();
    float levels[36];
    for (int k = 0; k < 36; ++k) levels[k] = 30.0f + k;
    CEditSpectrumDlg dlg;
    dlg.SetSpectrum(36, u"Hum", levels);
    SetupTypedShow(dlg);
    EXPECT_EQ(dlg.Grid()->GetItemText(36, 1), "65" + point + "0");

    auto typeInto = [&](int row, const QString& text) {
      dlg.Grid()->setFocus();
      dlg.Grid()->SetFocusCell(CCellID(row, 1));
      QTest::keyClicks(dlg.Grid(), text.left(1));
      ASSERT_NE(dlg.Grid()->GetInPlaceEdit(), nullptr) << "a typed character opens the cell's editor";
      QTest::keyClicks(dlg.Grid()->GetInPlaceEdit(), text.mid(1));
    };
    typeInto(36, "369" + point + "05");
    QTest::mouseClick(SetupTypedButton(&dlg, "OK"), Qt::LeftButton);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Not all values are in the range [-999.9...369.0]"});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FLOAT_EQ(dlg.Levels()[35], 65.0f);

    dialogs.Clear();
    typeInto(36, "-999" + point + "9");
    typeInto(1, "12" + point + "5");
    QTest::mouseClick(SetupTypedButton(&dlg, "OK"), Qt::LeftButton);
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{});
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(dlg.Levels()[0], 12.5f);
    EXPECT_FLOAT_EQ(dlg.Levels()[35], -999.9f);
    EXPECT_FLOAT_EQ(dlg.Levels()[1], 31.0f) << "a level not typed into stays";
  }
}

// Two PC setups whose typed names differ only in case ("HALL" and "hall", both allowed by the
// save dialog): the instrument's "hall" copied over after "hall configuration exists.
// Overwrite?" replaces the PC's "hall". It replaced "HALL", the first of the two in the list,
// and renamed it, so the PC held "hall" twice and the setup "HALL" was gone.
class SetupTypedCaseTest : public configtest::ExchangeTest {};

TEST_F(SetupTypedCaseTest, CopyToThePcOverwritesTheSetupOfThatVeryName) {
  namespace SB = norv::settings_block;
  for (const bool extensions : {true, false}) {
    SCOPED_TRACE(extensions ? "with mode extensions" : "without");
    Start(commtest::Link::kNetwork, u"Q47", extensions ? 2.0f : 1.5f);
    configtest::Bytes block(SB::kSize, 0);
    norv::blocks::PutText(block, SB::DefaultName, "Read");
    in->model.AddSetupFile(extensions ? "hall.s" : "hall", block);
    CConfigArray setups(CConfig::kSettings);
    for (const char16_t* name : {u"<default>", u"<Instrument Settings>", u"HALL", u"hall"}) {
      auto* rec = new CConfigSettings;
      rec->Name = name;
      rec->DefaultName = CString(u"Kept_") + name;
      rec->Id = setups.NextId++;
      setups.Add(rec);
    }
    int32_t current = 2;
    CConfigManagerDlg dlg(&setups, &current);
    ASSERT_EQ(dlg.InstrumentList()->count(), 1);
    Dialogs().AnswerText("hall configuration exists. Overwrite?", platform::IDYES);
    dlg.InstrumentList()->item(0)->setSelected(true);
    dlg.OnCopyToPc();
    EXPECT_EQ(Messages(),
              (QStringList{"hall configuration exists. Overwrite?", "Added hall to the Configuration database"}));
    ASSERT_EQ(setups.GetSize(), 4);
    const auto* upper = static_cast<CConfigSettings*>(setups[2]);
    const auto* lower = static_cast<CConfigSettings*>(setups[3]);
    EXPECT_EQ(upper->Name, u"HALL");
    EXPECT_EQ(upper->DefaultName, u"Kept_HALL") << "the setup not asked about stays as it was";
    EXPECT_EQ(lower->Name, u"hall");
    EXPECT_EQ(lower->DefaultName, u"Read");
    EXPECT_EQ(current, 2);
    in.reset();
  }
}

}  // namespace
