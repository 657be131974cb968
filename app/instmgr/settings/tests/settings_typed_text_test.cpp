// What a user types into the text fields of the Settings sub-pages (the default data-file name,
// the description, the dose and marker names): an accepted text reaches the instrument as the
// settings block lays it out, in the instrument's character set and with its terminator; a text
// the field refuses (a character a file name may not hold, a name past its length) is said with
// the field's message and never sent, also when the user leaves the sub-page before uploading.
#include <functional>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "config/config_settings.h"
#include "controls/validated_edit.h"
#include "exchange_test_support.h"
#include "instmgr/settings/settings_dose_page.h"
#include "instmgr/settings/settings_general_page.h"
#include "instmgr/settings/settings_markers_page.h"
#include "instmgr/tests/instmgr_test_bench.h"
#include "platform/ui/property_sheet.h"

namespace {

using namespace configtest;

enum class TextPage { kGeneral, kDose, kMarkers };

// One typed text: the field, what is typed, the refusal said (null: accepted) and the block's
// entry of the field with what it holds after the upload (for a refusal: what it held before).
struct TypedText {
  const char* label;
  TextPage page;
  QString typed;
  const char* refusal;
  uint32_t offset;  // of the field's 264-byte entry
  std::string sent;  // the instrument's bytes up to the terminator, when accepted
};

// Types into the field the row names and leaves it as a user does (the field loses the focus).
void TypedTextInto(CIMSettingsSubPage* page, TextPage kind, const QString& text) {
  switch (kind) {
    case TextPage::kGeneral: {
      auto* general = static_cast<CIMSettingsGeneralPage*>(page);
      general->NameEdit()->setText(text);
      emit general->NameEdit()->editingFinished();
      return;
    }
    case TextPage::kDose:
    case TextPage::kMarkers: {
      CMyEdit* edit = kind == TextPage::kDose ? static_cast<CIMSettingsDosePage*>(page)->NameEdit()
                                              : static_cast<CIMSettingsMarkersPage*>(page)->NameEdit(2);
      if (text.contains(u'\n')) {  // a text of several lines comes by the clipboard
        QApplication::clipboard()->setText(text);
        edit->selectAll();
        edit->paste();
      } else {
        edit->setText(text);
      }
      emit edit->editingFinished();
      return;
    }
  }
}

CIMSettingsSubPage* TypedTextPage(TextPage kind) {
  switch (kind) {
    case TextPage::kGeneral: return new CIMSettingsGeneralPage;
    case TextPage::kDose: return new CIMSettingsDosePage;
    case TextPage::kMarkers: return new CIMSettingsMarkersPage;
  }
  return nullptr;
}

const char kBadName[] = "Invalid character in filename!";

const TypedText kTypedTexts[] = {
    // The default data-file name: letters, digits, "_", "." and "-", at most 8 (3624).
    {"file name, accepted", TextPage::kGeneral, "Site_1.a", nullptr, 3624, "Site_1.a"},
    {"file name with a blank", TextPage::kGeneral, "a b", kBadName, 3624, {}},
    {"file name with a tab pasted", TextPage::kGeneral, "ab\tc", kBadName, 3624, {}},
    {"file name with an umlaut", TextPage::kGeneral, QString::fromUtf8("M\u00fcll"), kBadName, 3624, {}},
    {"file name with Arabic-Indic digits", TextPage::kGeneral, QString::fromUtf8("\u0661\u0662"), kBadName, 3624, {}},
    // The first dose set's name, at most 8 characters (4040).
    {"dose name, at its length", TextPage::kDose, "Plant-03", nullptr, 4040, "Plant-03"},
    {"dose name, one past", TextPage::kDose, "Plant-034", "Value must be 8 characters or less", 4040, {}},
    // A name pasted from several lines: its first line, as a one-line field takes a paste.
    {"dose name pasted on two lines", TextPage::kDose, "Plant\nB", nullptr, 4040, "Plant"},
    {"marker name pasted on two lines", TextPage::kMarkers, "Gate\r\nopen", nullptr, 1236, "Gate"},
    // The third marker's name, at most 32 characters (708 + 2 x 264).
    {"marker name, at its length", TextPage::kMarkers, QString(32, 'm'), nullptr, 1236, std::string(32, 'm')},
    {"marker name, one past", TextPage::kMarkers, QString(33, 'm'), "Value must be 32 characters or less", 1236, {}},
};

class SettingsTypedText : public ExchangeTest {
 protected:
  void ReadTypedWorking(CConfigSettings& r) {
    r.CommMngr = in->facade.get();
    ASSERT_EQ(r.ReadFromInstrument(nullptr), 1);
    r.OptionMask = 0xDFCFFF;  // every option a Q47 may have
    r.Modified = 0;
  }
};

TEST_F(SettingsTypedText, AcceptedTextsReachTheBlockAndRefusedOnesNeverDo) {
  platform::uitest::TestApp();
  Start(Link::kNetwork, u"Q47", 2.2f);
  MirrorOff();
  Dialogs().AnswerText("No changes were made", platform::IDYES, 1000);
  for (const TypedText& t : kTypedTexts) {
    SCOPED_TRACE(t.label);
    CConfigSettings working;
    ReadTypedWorking(working);
    ctx.mode = 0;
    const Bytes before = in->model.Block(1);
    Dialogs().Clear();
    {
      platform::PropertySheet sheet{"Settings"};
      CIMSettingsSubPage* page = instmgrtest::ShownOn(sheet, working, TypedTextPage(t.page));
      TypedTextInto(page, t.page, t.typed);
      if (t.refusal) {
        ASSERT_EQ(Messages().size(), 1) << Messages().join("|").toStdString();
        EXPECT_TRUE(Messages()[0].startsWith(t.refusal)) << Messages()[0].toStdString();
      } else {
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();
      }
      // Another sub-page chosen: the page collects what its fields hold.
      page->OnKillActive();
    }
    Dialogs().Clear();
    ASSERT_EQ(working.SendToInstrument(nullptr), 1) << Messages().join("|").toStdString();
    const Bytes after = in->model.Block(1);
    ASSERT_GE(after.size(), t.offset + 264u);
    if (t.refusal) {
      EXPECT_TRUE(std::equal(after.begin() + t.offset, after.begin() + t.offset + 264, before.begin() + t.offset))
          << "a refused text reached the instrument: "
          << std::string(reinterpret_cast<const char*>(after.data() + t.offset));
      continue;
    }
    const std::string held(reinterpret_cast<const char*>(after.data() + t.offset), t.sent.size() + 1);
    EXPECT_EQ(held, t.sent + '\0');
  }
}

// The description holds 63 characters: a longer text pasted in is cut there, never inside a
// character that takes two UTF-16 units.
TEST_F(SettingsTypedText, ALongDescriptionIsCutAtAWholeCharacter) {
  platform::uitest::TestApp();
  Start(Link::kNetwork, u"Q47", 2.2f);
  CConfigSettings working;
  ReadTypedWorking(working);
  ctx.mode = 0;
  platform::PropertySheet sheet{"Settings"};
  auto* page = instmgrtest::ShownOn(sheet, working, new CIMSettingsGeneralPage);
  struct Cut {
    QString pasted, kept;
  };
  const QString clef = QString::fromUtf8("\U0001D11E");  // two UTF-16 units
  const Cut cuts[] = {
      {QString(70, 'x'), QString(63, 'x')},
      {QString(62, 'x') + clef + "yz", QString(62, 'x')},
      {QString(61, 'x') + clef + "yz", QString(61, 'x') + clef},
  };
  for (const Cut& c : cuts) {
    page->TitleEdit()->setPlainText(c.pasted);
    EXPECT_EQ(page->TitleEdit()->toPlainText(), c.kept);
    page->CollectPage();
    EXPECT_EQ(working.OverallTitle, c.kept.toStdU16String());
  }
}

}  // namespace
