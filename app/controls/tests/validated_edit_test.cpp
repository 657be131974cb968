// The numeric edit's masked forms and checks, and the item-data combo box.
#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "controls/item_data_combo.h"
#include "controls/validated_edit.h"
#include "platform/resources.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"

namespace {

struct EditTest : ::testing::Test {
  void SetUp() override { platform::uitest::TestApp(); }
  platform::ScriptedDialogServices script;
  platform::DialogServicesInstall install{&script};
};

// A shown, active window holding the edit under test and a plain line edit beside it, where
// the focus can go.
struct EditBeside {
  explicit EditBeside(const char* mask) {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit = new CMyEdit);
    layout->addWidget(other = new QLineEdit);
    edit->SetMask(mask);
    window.show();
    QApplication::setActiveWindow(&window);
  }
  QWidget window;
  CMyEdit* edit = nullptr;
  QLineEdit* other = nullptr;
};

TEST_F(EditTest, MaskedForms) {
  struct {
    const char* mask;
    float value;
    bool asInt;
    const char* shown;
  } cases[] = {
      {"###.#", 5.4f, false, "005.4"},   {"#####", 42, true, "00042"},  {"<##.#>", 3.25f, false, "03.3"},
      {"####.####", 1.5f, false, "0001.5000"}, {"", 7, true, "7"},        {"", 0.5f, false, "0.500000"},
      {"###", 2.5f, false, "2.500000"},
      // A tie of the shown decimals reads a half away from zero, zeros filling after the sign.
      {"###.#", -0.25f, false, "-00.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    CMyEdit e;
    e.SetMask(c.mask);
    if (c.asInt)
      e.SetInt(static_cast<int>(c.value));
    else
      e.SetFloat(c.value);
    EXPECT_EQ(e.text(), QString(c.shown));
  }
}

TEST_F(EditTest, RangeChecksRedisplayOrRefuseWithFocusBackAndTextSelected) {
  EditBeside f("#####");
  CMyEdit* edit = f.edit;
  QLineEdit* other = f.other;

  edit->setText("2001");
  EXPECT_TRUE(edit->ValidateIntRange(1024, 65535, true));
  EXPECT_EQ(edit->text(), "02001");
  edit->setText("65535");
  EXPECT_TRUE(edit->ValidateIntRange(1024, 65535, true));
  EXPECT_TRUE(script.MessageTexts().isEmpty());

  for (const char* bad : {"999", "", "65536", "abc"}) {
    SCOPED_TRACE(bad);
    script.Clear();
    other->setFocus();
    edit->setText(bad);
    EXPECT_FALSE(edit->ValidateIntRange(1024, 65535, true));
    EXPECT_EQ(script.MessageTexts(), QStringList{"Value must be between 1024 and 65535"});
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(edit->selectedText(), edit->text());
  }
  script.Clear();
  edit->setText("1");
  EXPECT_FALSE(edit->ValidateIntRange(2, 3, false));
  EXPECT_TRUE(script.MessageTexts().isEmpty());

  edit->SetMask("");
  edit->setText("0.25");
  EXPECT_TRUE(edit->ValidateFloatRange(0.25f, 1.0f, true));
  EXPECT_EQ(edit->text(), "0.250000");
  edit->setText("1.5");
  EXPECT_FALSE(edit->ValidateFloatRange(0.25f, 1.0f, true));
  EXPECT_EQ(script.MessageTexts(), QStringList{"Value must be between 0.2500 and 1.0000"});

  script.Clear();
  edit->setText("12345678");
  EXPECT_TRUE(edit->ValidateLength(8, true));
  edit->setText("123456789");
  EXPECT_FALSE(edit->ValidateLength(8, true));
  EXPECT_EQ(script.MessageTexts(), QStringList{"Value must be 8 characters or less"});
  EXPECT_EQ(edit->selectedText(), "123456789");
}

// Two fields that each check their text on losing the focus, both holding a text out of
// range: the first one's refusal takes the focus from the second. The second is marked refused
// without a word and the focus stays with the first, where the two had handed it to each other
// until the stack ran out.
TEST_F(EditTest, TwoRefusedFieldsDoNotHandTheFocusBackAndForth) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  CMyEdit* first = new CMyEdit;
  CMyEdit* second = new CMyEdit;
  layout->addWidget(first);
  layout->addWidget(second);
  struct CheckOnLeaving : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::FocusOut) static_cast<CMyEdit*>(watched)->ValidateIntRange(1, 5, true);
      return false;
    }
  } check;
  window.show();
  QApplication::setActiveWindow(&window);
  first->setText("9");
  second->setText("7");
  second->setFocus();
  first->installEventFilter(&check);
  second->installEventFilter(&check);
  EXPECT_FALSE(first->ValidateIntRange(1, 5, true));
  EXPECT_EQ(script.MessageTexts(), QStringList{"Value must be between 1 and 5"});
  EXPECT_EQ(QApplication::focusWidget(), first);
  EXPECT_TRUE(first->Refused());
  EXPECT_TRUE(second->Refused());
  // Its turn comes when the user leaves it.
  script.Clear();
  first->setText("3");
  second->setFocus();
  EXPECT_TRUE(script.MessageTexts().isEmpty());
  EXPECT_FALSE(first->Refused());
  second->setText("8");
  first->setFocus();
  EXPECT_EQ(script.MessageTexts(), QStringList{"Value must be between 1 and 5"});
  EXPECT_EQ(QApplication::focusWidget(), second);
  first->removeEventFilter(&check);
  second->removeEventFilter(&check);
}

// A field that checks its text on leaving, holding a number out of range, while the user
// clicks a button of its window: Cancel (of a button box, or a plain one) discards it without a
// word and ends the window; any other button hears the refusal and the focus comes back.
TEST_F(EditTest, ClickingCancelPastARefusedFieldSaysNothingAndCancels) {
  enum Button { kBoxCancel, kPlainCancel, kBoxOk };
  for (Button clicked : {kBoxCancel, kPlainCancel, kBoxOk}) {
    SCOPED_TRACE(clicked);
    script.Clear();
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new CMyEdit;
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* plainCancel = new QPushButton("&Cancel");
    layout->addWidget(edit);
    layout->addWidget(box);
    layout->addWidget(plainCancel);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(plainCancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit] { edit->ValidateFloatRange(1.0f, 5.0f, true); });
    edit->SetMask("#.#");
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    edit->setText("9");
    QAbstractButton* button = clicked == kBoxCancel     ? box->button(QDialogButtonBox::Cancel)
                              : clicked == kPlainCancel ? plainCancel
                                                        : box->button(QDialogButtonBox::Ok);
    QTest::mouseClick(button, Qt::LeftButton);
    if (clicked == kBoxOk) {
      EXPECT_EQ(script.MessageTexts(), QStringList{"Value must be between 1.0000 and 5.0000"});
      EXPECT_EQ(QApplication::focusWidget(), edit);
      EXPECT_TRUE(dialog.isVisible());
    } else {
      EXPECT_TRUE(script.MessageTexts().isEmpty()) << script.MessageTexts().join("|").toStdString();
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
      EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_TRUE(edit->Refused());
  }
}

// A number refused by its range check is never what the field reads: an owner that collects
// the field (leaving the page, sending) keeps the value last accepted, until the user types
// again or the owner sets the field; the refusal can be said again with the focus put back.
TEST_F(EditTest, ARefusedNumberReadsAsTheValueLastAccepted) {
  EditBeside f("##.#");
  QWidget& w = f.window;
  CMyEdit* edit = f.edit;
  QLineEdit* other = f.other;

  edit->SetFloat(85.0f);
  other->setText("200.5");  // a plain line edit beside it is never taken for a refused field
  EXPECT_EQ(CMyEdit::FirstRefused(&w), nullptr);
  edit->setText("200.5");
  EXPECT_FALSE(edit->ValidateFloatRange(0.0f, 200.0f, true));
  EXPECT_TRUE(edit->Refused());
  EXPECT_EQ(edit->text(), "200.5");
  EXPECT_FLOAT_EQ(edit->GetFloat(), 85.0f);
  EXPECT_EQ(edit->GetInt(), 85);
  EXPECT_EQ(CMyEdit::FirstRefused(&w), edit);

  script.Clear();
  other->setFocus();
  edit->RepeatRefusal();
  EXPECT_EQ(script.MessageTexts(), QStringList{"Value must be between 0.0000 and 200.0000"});
  EXPECT_EQ(QApplication::focusWidget(), edit);

  // Typed again: the new text is read (and checked when the field is left).
  edit->setText("90.5");
  EXPECT_FALSE(edit->Refused());
  EXPECT_FLOAT_EQ(edit->GetFloat(), 90.5f);
  // Refused again, then set by its owner: no longer refused.
  edit->setText("-1");
  EXPECT_FALSE(edit->ValidateFloatRange(0.0f, 200.0f, true));
  EXPECT_FLOAT_EQ(edit->GetFloat(), 85.0f);
  edit->SetFloat(70.0f);
  EXPECT_FALSE(edit->Refused());
  EXPECT_EQ(CMyEdit::FirstRefused(&w), nullptr);
  // A silent check tells nobody, so it holds nothing back.
  edit->setText("300");
  EXPECT_FALSE(edit->ValidateFloatRange(0.0f, 200.0f, false));
  EXPECT_FALSE(edit->Refused());
  // A text too long, the same way, until it is short enough.
  edit->SetMask("");
  edit->setText("123456789");
  EXPECT_FALSE(edit->ValidateLength(8, true));
  EXPECT_TRUE(edit->Refused());
  edit->setText("1234");
  EXPECT_TRUE(edit->ValidateLength(8, true));
  EXPECT_FALSE(edit->Refused());
}

const platform::StringResource kComboTexts[] = {{93001, "Short"}, {93002, "Medium"}, {93003, "Long"}};
const platform::StringTableRegistrar kComboTextsReg(kComboTexts, 3);

TEST_F(EditTest, ComboFillsFromTableAndSelectsByData) {
  const ComboFillEntry table[] = {{93001, 0}, {93999, 7}, {93002, 1}, {93003, 2}};
  CMyComboBox c;
  c.FillFromTable(table, 4, 1, 0, 0, true);
  ASSERT_EQ(c.count(), 3);  // the missing string adds nothing and shifts no data
  EXPECT_EQ(c.currentText(), "Medium");
  EXPECT_EQ(c.itemData(2).toInt(), 2);
  EXPECT_EQ(c.GetCurSelData(), 1);
  EXPECT_EQ(c.SelectByItemData(2), 2);
  EXPECT_EQ(c.currentText(), "Long");
  EXPECT_EQ(c.SelectByItemData(7), 3);  // none matches: the count
  EXPECT_EQ(c.currentText(), "Long");

  c.FillFromTable(table, 4, 99, 2, 3, true);  // a range; no match selects entry 0
  EXPECT_EQ(c.count(), 2);
  EXPECT_EQ(c.currentText(), "Medium");
  c.FillFromTable(table, 4, 0, 3, 2, true);  // first beyond last fills nothing
  EXPECT_EQ(c.count(), 0);
  EXPECT_EQ(c.GetCurSelData(), -1);
}

}  // namespace

namespace {

// The C locale of a German user for the scope, as the program's start-up sets it.
struct GermanNumbers {
  GermanNumbers() : saved(std::setlocale(LC_ALL, nullptr)) { active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr; }
  ~GermanNumbers() { std::setlocale(LC_ALL, saved.c_str()); }
  std::string saved;
  bool active = false;
};

TEST_F(EditTest, NumbersAreReadWithTheUsersDecimalSymbolAndWhole) {
  GermanNumbers german;
  if (!german.active) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
  CMyEdit edit;
  edit.SetMask("##.##");
  edit.SetFloat(10.0f);
  ASSERT_EQ(edit.text(), "10,00");
  // text typed, accepted, shown afterwards, GetFloat afterwards (refused, also a number out of
  // range: the last good value)
  const struct {
    const char* typed;
    bool accepted;
    const char* shown;
    float value;
  } cases[] = {
      {"12,5", true, "12,50", 12.5f}, {"12.5", false, "12.5", 12.5f}, {"abc", false, "abc", 12.5f},
      {"12,5x", false, "12,5x", 12.5f}, {" 7 ", true, "07,00", 7.0f}, {"", true, "00,00", 0.0f},
      {"nan", false, "nan", 0.0f},    {"101", false, "101", 0.0f},   {"100", true, "100,00", 100.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    script.Clear();
    edit.setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(edit.ValidateFloatRange(0.0f, 100.0f, true), c.accepted);
    EXPECT_EQ(script.MessageTexts().size(), c.accepted ? 0 : 1);
    if (!c.accepted) {
      EXPECT_EQ(script.MessageTexts().value(0), "Value must be between 0,0000 and 100,0000");
    }
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.shown));
    EXPECT_FLOAT_EQ(edit.GetFloat(), c.value);
  }

  // Whole numbers: a fraction is no whole number; refused texts read as the last good value.
  edit.SetMask("");
  edit.SetInt(5);
  for (const char* bad : {"12,5", "12.5", "1e3", "9999999999"}) {
    SCOPED_TRACE(bad);
    edit.setText(bad);
    EXPECT_FALSE(edit.ValidateIntRange(0, 100, false));
    EXPECT_EQ(edit.GetInt(), 5);
  }
  edit.setText("-3");
  EXPECT_TRUE(edit.ValidateIntRange(-5, 5, false));
  EXPECT_EQ(edit.GetInt(), -3);
}

// A number typed as the user's locale writes it: with its thousands grouping (a blank for the
// French narrow no-break space, either apostrophe for the Swiss one, the Indian 12,34,567) and
// in Persian digits. A group of another size is refused, not read as a smaller number. Shown
// afterwards in the field's mask with the locale's decimal symbol, as printf writes it.
TEST_F(EditTest, NumbersTypedWithTheLocalesGroupingAndDigits) {
  const struct {
    const char* locale;
    const char* typed;
    bool asInt;
    const char* shown;  // null: refused
  } cases[] = {
      {"fr_FR.UTF-8", "1 234,5", false, "01234,5"},
      {"fr_FR.UTF-8", "1\u202F234,5", false, "01234,5"},
      {"fr_FR.UTF-8", "65 535", true, "65535"},
      {"fr_FR.UTF-8", "12 34,5", false, nullptr},
      {"de_DE.UTF-8", "1.234,5", false, "01234,5"},
      {"de_DE.UTF-8", "12.5", false, nullptr},
      {"de_CH.UTF-8", "1'234.5", false, "01234.5"},
      {"de_CH.UTF-8", "1\u2019234.5", false, "01234.5"},
      {"de_CH.UTF-8", "8'080", true, "08080"},
      {"de_CH.UTF-8", "1'23.5", false, nullptr},
      {"en_IN", "12,345.5", false, "12345.5"},
      {"en_IN", "12,34", true, nullptr},
      {"en_IN", "123,456", true, nullptr},
      {"fa_IR", "\u06F1\u06F2\u06F3\u06F4\u066B\u06F5", false, "01234.5"},
      {"fa_IR", "\u06F8\u06F0\u06F8\u06F0", true, "08080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed + "\"");
    platform::uitest::ScopedLocale locale(c.locale);
    if (!locale.ok()) {
      ADD_FAILURE() << c.locale << " is not generated (tools/install-deps --test)";
      continue;
    }
    CMyEdit edit;
    edit.SetMask(c.asInt ? "#####" : "#####.#");
    if (c.asInt) edit.SetInt(7);
    else edit.SetFloat(7.0f);
    const QString before = edit.text();
    edit.setText(QString::fromUtf8(c.typed));
    const bool accepted = c.asInt ? edit.ValidateIntRange(0, 99999, false) : edit.ValidateFloatRange(0.0f, 99999.0f, false);
    EXPECT_EQ(accepted, c.shown != nullptr);
    if (c.shown) EXPECT_EQ(edit.text(), QString::fromUtf8(c.shown));
    else if (c.asInt) EXPECT_EQ(edit.GetInt(), 7);
    else EXPECT_FLOAT_EQ(edit.GetFloat(), 7.0f);
  }
}

}  // namespace
