// What a user types or pastes into the text fields of the Preferences sub-pages (identification
// texts, modem, wireless and network texts, SMS numbers) reaches the instrument as its own
// 8-bit characters and reads back the same, under the C and a German locale; a pasted text
// with line breaks gives only its first line; a text the page refused is never sent, and the
// SMS numbers change only on an OK that takes them all.
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

#include "config/config_preferences.h"
#include "controls/validated_edit.h"
#include "exchange_test_support.h"
#include "instmgr/preferences/pref_communications_page.h"
#include "instmgr/preferences/pref_system_page.h"
#include "instmgr/preferences/preferences_page.h"

namespace {

using namespace configtest;

enum class PrefTextPage { kSystem, kCommunications, kSms };

// One row per typed or pasted text. `stored` serves twice: as the bytes expected in the
// instrument's block and, turned back into characters by PrefLatin1, as what the field must show.
struct PrefTypedText {
  const char* label;
  PrefTextPage page;
  int edit;              // the page's edit (System 0..2, Communications 1..8, SMS row 0..2)
  const char16_t* text;  // as typed or pasted
  bool pasted;           // through the clipboard, at the end of the field's text
  int block;             // the instrument's block that keeps it (2 preferences, 3 identification)
  uint32_t offset;
  const char* stored;    // the instrument's bytes, written out by hand (Latin-1 / Western page)
};

// Instrument bytes: ü FC, ß DF, € 80, é E9.
const PrefTypedText kPrefTypedTexts[] = {
    {"identification, umlaut and sharp s", PrefTextPage::kSystem, 0, u"M\u00fcller Stra\u00dfe 5", false, 3, 1524,
     "M\xfcller Stra\xdf" "e 5"},
    {"identification, two lines pasted", PrefTextPage::kSystem, 2, u"Halle 3\nTor 4", true, 3, 2052, "Halle 3"},
    {"phone number, a modem command pasted after it", PrefTextPage::kCommunications, 1, u"0301234\r\nATH0", true, 2,
     1276, "0301234"},
    {"modem init, euro sign", PrefTextPage::kCommunications, 3, u"AT&F \u20ac", false, 2, 1816, "AT&F \x80"},
    {"network password, pasted with its line end", PrefTextPage::kCommunications, 8, u"caf\u00e9\n", true, 2, 6388,
     "caf\xe9"},
    {"SMS number 2, two lines pasted", PrefTextPage::kSms, 1, u"+49 170 1234\n567", true, 2, 5500 + 264,
     "+49 170 1234"},
};

// Reads up to the first zero byte, 256 bytes or the end of the block, whichever comes first, so an
// offset past the block gives an empty text rather than a bad read.
std::string PrefStoredText(const Bytes& block, uint32_t offset) {
  std::string out;
  for (uint32_t k = offset; k < block.size() && k < offset + 256 && block[k]; ++k) out.push_back(char(block[k]));
  return out;
}

// Turns each expected byte into the character of the same value, except 80, which becomes the euro
// sign. Other bytes from 81 to 9F would come out as control characters, so a new row using one
// needs its own mapping here.
CString PrefLatin1(const char* bytes) {
  CString out;
  for (const char* p = bytes; *p; ++p) {
    // Plain char may be signed: without this cast FC would widen to FFFC instead of 00FC.
    const auto b = static_cast<uint8_t>(*p);
    out.push_back(b == 0x80 ? u'\u20ac' : char16_t(b));
  }
  return out;
}

void PrefEnter(CMyEdit* edit, const PrefTypedText& t) {
  const QString text = QString::fromStdU16String(t.text);
  if (t.pasted) {
    QGuiApplication::clipboard()->setText(text);
    edit->setCursorPosition(static_cast<int>(edit->text().size()));
    edit->paste();
  } else {
    edit->setText(text);
  }
  // Setting or pasting text does not finish an edit as Enter or leaving the field does, so the
  // signal is raised by hand.
  emit edit->editingFinished();
}

class PrefsTypedText : public ExchangeTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void ReadWorking(CConfigPreferences& r) {
    r.CommMngr = in->facade.get();
    ASSERT_EQ(r.ReadFromInstrument(nullptr), 1);
    r.Modified = 0;
  }
  // The field's window on the record, shown; `body` gets the edit and what the window shows.
  void OnField(const PrefTypedText& t, CConfigPreferences& r, const std::function<void(CMyEdit*)>& body) {
    // Each call builds a new window that dies on return, so `body` must not keep the edit. The two
    // sub-pages hand their texts to the record through Collect, the SMS window through its OK.
    if (t.page == PrefTextPage::kSystem) {
      CIMPrefSystemPage page;
      page.SetRecord(&r, nullptr);
      page.show();
      page.Update();
      body(page.TextEdit(t.edit));
      page.Collect();
    } else if (t.page == PrefTextPage::kCommunications) {
      CIMPrefCommunicationsPage page;
      page.SetOptionMask(0x210000 | 0x8000);
      page.SetRecord(&r, nullptr);
      page.show();
      page.Update();
      body(page.Edit(t.edit));
      page.Collect();
    } else {
      CSmsOptionsDlg dlg(&r);
      dlg.show();
      body(dlg.NumberEdit(t.edit));
      dlg.accept();
    }
  }
};

TEST_P(PrefsTypedText, TextsReachTheInstrumentAsItsCharactersAndReadBackTheSame) {
  // Must come before the locale is set: constructing the application takes the locale from the
  // environment and would undo it.
  platform::uitest::TestApp();
  platform::uitest::ScopedLocale locale(GetParam());
  if (!locale.ok()) GTEST_SKIP() << "no " << GetParam() << " locale on this machine";
  Start(Link::kNetwork, u"Q47", 2.2f);
  MirrorOff();
  for (const PrefTypedText& t : kPrefTypedTexts) {
    SCOPED_TRACE(std::string(t.label) + " (" + GetParam() + ")");
    CConfigPreferences working;
    ReadWorking(working);
    // Drops the messages of earlier rows, so the check after OnField sees only what this text
    // caused.
    Dialogs().Clear();
    OnField(t, working, [&](CMyEdit* edit) {
      // Empties what the instrument already held; a paste goes in at the end and would otherwise
      // be appended to it.
      edit->clear();
      PrefEnter(edit, t);
      EXPECT_EQ(edit->text().toStdU16String(), PrefLatin1(t.stored)) << "the field shows what will be sent";
    });
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();
    ASSERT_EQ(working.SendToInstrument(nullptr), 1) << Messages().join("|").toStdString();
    EXPECT_EQ(PrefStoredText(in->model.Block(t.block), t.offset), t.stored);

    // A second record, filled from the instrument alone, so the check can't pass on text left over
    // in `working`.
    CConfigPreferences back;
    ReadWorking(back);
    OnField(t, back, [&](CMyEdit* edit) { EXPECT_EQ(edit->text().toStdU16String(), PrefLatin1(t.stored)); });
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, PrefsTypedText, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const auto& info) { return platform::uitest::LocaleTestName(info.param); });

class PrefsTypedTextPage : public ExchangeTest {};

TEST_F(PrefsTypedTextPage, SmsNumbersChangeOnlyOnAnOkThatTakesThemAll) {
  platform::uitest::TestApp();
  Start(Link::kNetwork, u"Q47", 2.2f);
  CConfigPreferences r;
  r.Modified = 0;
  // A copy taken before the window opens, to compare the whole list with afterwards.
  const std::vector<CString> before = r.SMSOutNumber;
  {
    CSmsOptionsDlg dlg(&r);
    dlg.NumberEdit(0)->setText("0170 1111");
    // 17 digits, one past the limit of 16. Number 0 is acceptable by itself, which shows that one
    // bad number holds back the good ones too.
    dlg.NumberEdit(2)->setText(QString(17, '5'));
    dlg.accept();
    EXPECT_EQ(Messages(), QStringList{"Value must be 16 characters or less"});
    EXPECT_EQ(dlg.result(), QDialog::Rejected) << "a refused OK keeps the window open";
    dlg.reject();
  }
  EXPECT_EQ(r.SMSOutNumber, before) << "closing after a refused OK drops every edited number";
  EXPECT_EQ(r.Modified, 0);
}

TEST_F(PrefsTypedTextPage, APasteInsideATextGivesItsFirstLineAndKeepsWhatFollowedTheCursor) {
  platform::uitest::TestApp();
  CIMPrefSystemPage page;
  CMyEdit* edit = page.TextEdit(0);
  // Two spaces, with the cursor between them at 5: the pasted "3" lands there, " Nord" stays
  // behind it and the cursor ends at 5 + 1 = 6.
  edit->setText("Hall  Nord");
  edit->setCursorPosition(5);
  QGuiApplication::clipboard()->setText("3\nTor 4\n");
  edit->paste();
  EXPECT_EQ(edit->text(), "Hall 3 Nord");
  EXPECT_EQ(edit->cursorPosition(), 6);
}

TEST_F(PrefsTypedTextPage, ARefusedIdentificationTextHoldsUploadAndSaveBack) {
  platform::uitest::TestApp();
  Start(Link::kNetwork, u"Q47", 2.2f);
  // The leading 4 is the length of "Site". It is set before the page becomes active so that the
  // page reads it.
  in->model.SetControl(sim::Tag("US01"), 0, {4, 'S', 'i', 't', 'e'});
  MirrorOff();
  CIMPreferencesPage page(dir, dir / "old");
  page.AddPreferenceSubPages();
  page.show();
  ASSERT_TRUE(page.OnSetActive());
  int system = -1;
  // The sub-page is looked up by pointer, so the test does not depend on the order of the tabs.
  for (int k = 0; k < page.InnerSheet()->GetPageCount(); ++k)
    if (page.InnerSheet()->GetPage(k) == page.SystemPage()) system = k;
  ASSERT_TRUE(page.InnerSheet()->SetActivePage(system));
  CMyEdit* edit = page.SystemPage()->TextEdit(0);
  ASSERT_TRUE(edit->isVisible());
  ASSERT_EQ(edit->text(), "Site");
  // One character more than the 30 the field takes.
  const QString tooLong(31, 'x');
  const QString refusal = "Value must be 30 characters or less";

  edit->setText(tooLong);
  emit edit->editingFinished();
  EXPECT_EQ(Messages(), QStringList{refusal});
  Dialogs().Clear();
  // Forgets the requests made while the page was read, so Wrote can only report what the Upload
  // click sends.
  in->model.ClearRequests();
  page.UploadButton()->click();
  EXPECT_EQ(Messages(), QStringList{refusal}) << "Upload says the refusal again";
  EXPECT_FALSE(Got().Wrote("US01"));
  EXPECT_EQ(PrefStoredText(in->model.Block(3), 1524), "Site");
  // The edit holds the 31 characters, yet the working record keeps the last accepted text.
  EXPECT_EQ(page.Container().Working().UserText1, u"Site");

  Dialogs().Clear();
  page.OnSave();
  EXPECT_EQ(Messages(), QStringList{refusal}) << "Save says it too and stores nothing";
  EXPECT_EQ(page.Container().Array().GetSize(), 2);
}

}  // namespace
