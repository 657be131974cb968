// What a user types on the numeric fields of the Preferences sub-pages reaches the instrument
// as the preferences block lays it out, reads back the same and survives a preferences file; a
// value past a field's limits is refused with its message and never sent. Typed in the C locale
// and as users of German, French, Swiss German and Indian English write numbers (decimal
// symbol and thousands grouping).
#include <clocale>
#include <functional>
#include <string>

#include <QComboBox>

#include "config/config_preferences.h"
#include "controls/validated_edit.h"
#include "exchange_test_support.h"
#include "instmgr/preferences/pref_communications_page.h"
#include "instmgr/preferences/pref_power_lock_page.h"

namespace {

using namespace configtest;

// The field typed into, and the sub-page it is on.
enum class Field { kCode, kVoltage, kMonitor };

struct PrefTyped {
  const char* label;
  Field field;
  const char* text;     // '.' is the user's decimal symbol
  const char* refusal;  // null: accepted
  uint32_t offset;      // in the preferences block
  bool real;
  double sent;
};

// Unlock code 0..9999 (36), shut-off voltage 10.0..25.0 V (5428), monitor number 0..9999 (1804).
const PrefTyped kPrefTyped[] = {
    {"unlock code, upper limit", Field::kCode, "9999", nullptr, 36, false, 9999},
    {"unlock code, one past", Field::kCode, "10000", "Value must be between 0 and 9999", 36, false, 0},
    {"shut-off voltage, decimal", Field::kVoltage, "11.5", nullptr, 5428, true, 11.5},
    {"shut-off voltage, lower limit", Field::kVoltage, "10.0", nullptr, 5428, true, 10.0},
    {"shut-off voltage, one step past", Field::kVoltage, "25.1", "Value must be between 10.0000 and 25.0000", 5428,
     true, 0},
    {"monitor number, upper limit", Field::kMonitor, "9999", nullptr, 1804, false, 9999},
    {"monitor number, one past", Field::kMonitor, "10000", "Value must be between 0 and 9999", 1804, false, 0},
};

class PreferencesUploadSweep : public ExchangeTest, public ::testing::WithParamInterface<const char*> {
 protected:
  QString Typing(const char* text) const {
    return platform::uitest::TypedInLocale(GetParam(), text);
  }
  // A message's number: the decimal symbol only (printf groups no thousands).
  QString Said(const char* text) const { return QString(text).replace('.', platform::uitest::LocaleDecimal(GetParam())); }
  void ReadWorking(CConfigPreferences& r) {
    r.CommMngr = in->facade.get();
    ASSERT_EQ(r.ReadFromInstrument(nullptr), 1);
    r.Modified = 0;
  }
  // The field's sub-page on the record, shown.
  template <class Body>
  void OnPage(Field which, CConfigPreferences& r, Body body) {
    if (which != Field::kMonitor) {
      CIMPrefPowerLockPage page;
      page.SetRecord(&r, nullptr);
      page.show();
      page.Update();
      if (r.LockMode == 0) {  // the code is typed where the lock makes it reachable
        page.LockList()->setCurrentIndex(1);
        emit page.LockList()->activated(1);
      }
      body(page, which == Field::kVoltage ? page.VoltageEdit() : page.CodeEdit());
    } else {
      CIMPrefCommunicationsPage page;
      page.SetRecord(&r, nullptr);
      page.show();
      page.Update();
      body(page, page.Edit(0));
    }
  }
};

TEST_P(PreferencesUploadSweep, TypedValuesReachTheBlockReadBackAndSurviveTheFile) {
  // The application first: its construction sets the locale from the environment.
  platform::uitest::TestApp();
  platform::uitest::ScopedLocale locale(GetParam());
  if (!locale.ok()) GTEST_SKIP() << "no " << GetParam() << " locale on this machine";
  Start(Link::kNetwork, u"Q47", 2.2f);
  MirrorOff();
  Dialogs().AnswerText("Preferences have not been changed", platform::IDYES, 1000);
  for (const PrefTyped& t : kPrefTyped) {
    SCOPED_TRACE(std::string(t.label) + " (" + GetParam() + ")");
    CConfigPreferences working;
    ReadWorking(working);
    const Bytes before = in->model.Block(2);
    Dialogs().Clear();
    OnPage(t.field, working, [&](CIMPrefSubPage& page, CMyEdit* edit) {
      edit->setText(Typing(t.text));
      emit edit->editingFinished();
      if (t.refusal) EXPECT_EQ(Messages(), QStringList{Said(t.refusal)});
      else EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();
      page.Collect();
    });
    Dialogs().Clear();
    ASSERT_EQ(working.SendToInstrument(nullptr), 1) << Messages().join("|").toStdString();
    const Bytes after = in->model.Block(2);
    if (t.refusal) {
      EXPECT_EQ(U32At(after, t.offset), U32At(before, t.offset)) << "a refused value changes nothing";
      continue;
    }
    if (t.real) EXPECT_FLOAT_EQ(F32At(after, t.offset), static_cast<float>(t.sent));
    else EXPECT_EQ(U32At(after, t.offset), static_cast<uint32_t>(t.sent));

    CConfigPreferences back;
    ReadWorking(back);
    OnPage(t.field, back, [&](CIMPrefSubPage&, CMyEdit* edit) {
      float shown = 0;
      ASSERT_TRUE(edit->ReadFloat(&shown)) << edit->text().toStdString();
      EXPECT_FLOAT_EQ(shown, static_cast<float>(t.sent)) << edit->text().toStdString();
    });

    ASSERT_NO_FATAL_FAILURE(ExpectBlockSurvivesTheFile(back));
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, PreferencesUploadSweep,
                         ::testing::Values("C", "de_DE.UTF-8", "fr_FR.UTF-8", "de_CH.UTF-8", "en_IN"),
                         [](const auto& info) { return platform::uitest::LocaleTestName(info.param); });

}  // namespace
