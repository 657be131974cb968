// The sensitivity dialog's fields confirmed without leaving them: Enter in the field (which
// presses Upload, the dialog's default button) or Upload clicked while the field still has the
// focus. A value the field refuses is said with the field's message and nothing at all is
// written to the instrument; a good value confirmed at once is the one written. Typed in the C
// locale and with the decimal comma under de_DE.UTF-8.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include <QPushButton>
#include <QTest>

#include "comm_test_support.h"
#include "controls/validated_edit.h"
#include "instmgr/calibration/mic_sensitivity_dlg.h"
#include "platform/ui/ui_test_support.h"
#include "tools/sim/calibration_sim.h"

namespace {

using commtest::Link;
using sim::Tag;

// The preamplifier's microphone controls (index 26 + code 1) and the sensitivity factor.
constexpr int kIndex = CMicSensitivityDlg::kIndexBase + 1;
struct Written {
  sim::Bytes name, nominal, noise, factor;
  bool operator==(const Written&) const = default;
};
Written Controls(const sim::InstrumentModel& m) {
  return {m.Control(Tag("SMIN"), kIndex), m.Control(Tag("SMS1"), kIndex), m.Control(Tag("SMNF"), kIndex),
          m.Control(Tag("CA01"), 0)};
}
float Real(const sim::Bytes& b) {
  float f = 0;
  if (b.size() >= 4) std::memcpy(&f, b.data(), 4);
  return f;
}

enum class Confirm { kEnter, kUpload };
enum class SensitivityField { kNominal, kSensitivity, kNoiseFloor };

CMyEdit* Edit(CMicSensitivityDlg& dlg, SensitivityField f) {
  return f == SensitivityField::kNominal ? dlg.m_editNominal : f == SensitivityField::kSensitivity ? dlg.m_editSensitivity : dlg.m_editNoiseFloor;
}

// One refused text ('.' is the user's decimal symbol, ',' the other one) and its message.
struct Refused {
  const char* label;
  SensitivityField field;
  const char* text;
  const char* message;
};
const Refused kRefused[] = {
    {"nominal above range", SensitivityField::kNominal, "1000.00", "Value must be between 0.0100 and 999.0000"},
    {"nominal zero", SensitivityField::kNominal, "0", "Value must be between 0.0100 and 999.0000"},
    {"sensitivity, text", SensitivityField::kSensitivity, "12ab", "Value must be between 0.0100 and 9999.0000"},
    {"sensitivity, other decimal symbol", SensitivityField::kSensitivity, "45,5", "Value must be between 0.0100 and 9999.0000"},
    {"noise floor below range", SensitivityField::kNoiseFloor, "-61.5", "Value must be between -60.0000 and 99.9000"},
};

class MicSensitivityConfirm : public ::testing::TestWithParam<const char*> {
 protected:
  QString Typing(const char* text) const {
    const bool comma = QString(GetParam()).startsWith("de_");
    QString t(text);
    for (QChar& c : t)
      if (c == u'.' || c == u',') c = (c == u'.') == comma ? u',' : u'.';
    return t;
  }
};

TEST_P(MicSensitivityConfirm, ARefusedFieldWritesNothingAndAGoodOneIsTakenAtOnce) {
  platform::uitest::TestApp();
  platform::uitest::ScopedLocale locale(GetParam());
  if (!locale.ok()) GTEST_SKIP() << "no " << GetParam() << " locale on this machine";
  commtest::Instrument inst(Link::kNetwork, "Q47", "Q4700123");
  auto cal = sim::CalibrationSim::Install(inst.model);
  ASSERT_TRUE(inst.Connect());
  HRESULT hr = 0;
  inst.facade->AfterConnect(&hr);
  g_pCommMngr = inst.facade.get();
  cal->SetPreampCode(1);
  sim::Bytes factor(4);
  const float f25 = 25.f;  // 40 mV/Pa
  std::memcpy(factor.data(), &f25, 4);
  inst.model.SetControl(Tag("CA01"), 0, factor);

  for (Confirm how : {Confirm::kEnter, Confirm::kUpload})
    for (const Refused& r : kRefused) {
      SCOPED_TRACE(std::string(r.label) + (how == Confirm::kEnter ? ", Enter" : ", Upload"));
      CMicSensitivityDlg dlg;
      ASSERT_TRUE(dlg.ReadFromInstrument(inst.facade.get()));
      dlg.OnInitDialog();
      dlg.show();
      // Another field typed well, so a half-done upload shows.
      dlg.m_editNoiseFloor->setText(r.field == SensitivityField::kNoiseFloor ? dlg.m_editNoiseFloor->text() : Typing("22.5"));
      CMyEdit* edit = Edit(dlg, r.field);
      edit->setFocus();
      edit->setText(Typing(r.text));
      const Written before = Controls(inst.model);
      inst.dialogs.Clear();
      if (how == Confirm::kEnter) QTest::keyClick(edit, Qt::Key_Return);
      else dlg.findChild<QPushButton*>("Upload")->click();
      EXPECT_TRUE(inst.dialogs.MessageTexts().contains(Typing(r.message)))
          << inst.dialogs.MessageTexts().join("|").toStdString();
      EXPECT_FALSE(inst.dialogs.MessageTexts().contains("Sensitivity data has been successfully written to the instrument."));
      EXPECT_TRUE(Controls(inst.model) == before) << "nothing is written while a field is refused";
      EXPECT_NE(dlg.result(), QDialog::Accepted);
    }

  // A good sensitivity confirmed with Enter straight away is the one written: 50 mV/Pa is a
  // factor of 1000 / 50.
  CMicSensitivityDlg dlg;
  ASSERT_TRUE(dlg.ReadFromInstrument(inst.facade.get()));
  dlg.OnInitDialog();
  dlg.show();
  dlg.m_editSensitivity->setFocus();
  dlg.m_editSensitivity->setText(Typing("50.00"));
  inst.dialogs.Clear();
  QTest::keyClick(dlg.m_editSensitivity, Qt::Key_Return);
  EXPECT_TRUE(inst.dialogs.MessageTexts().contains("Sensitivity data has been successfully written to the instrument."))
      << inst.dialogs.MessageTexts().join("|").toStdString();
  EXPECT_NEAR(Real(inst.model.Control(Tag("CA01"), 0)), 1000.f / 50.f, 1e-4f);
  g_pCommMngr = nullptr;
  g_strInstrumentModel.clear();
}

INSTANTIATE_TEST_SUITE_P(Locales, MicSensitivityConfirm, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const auto& info) { return std::string(info.param).starts_with("de") ? "German" : "C"; });

}  // namespace
