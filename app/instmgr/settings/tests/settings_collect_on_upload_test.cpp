// What the Settings page sends is the working record as the user last saw it: a sub-page that
// is not on screen holds nothing the user has not already given (leaving a sub-page collects
// it), so its controls, drawn from an earlier record, must not overwrite what another setup
// or another sub-page put into the working record since.
#include <cstring>
#include <functional>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "config/config_settings.h"
#include "exchange_test_support.h"
#include "instmgr/settings/settings_general_page.h"
#include "instmgr/settings/settings_meas_control_page.h"
#include "instmgr/settings/settings_page.h"
#include "instmgr/settings/settings_time_history_page.h"
#include "platform/registry.h"

namespace {

using namespace configtest;

std::string CollectText(const Bytes& block, uint32_t offset) {
  return std::string(reinterpret_cast<const char*>(block.data() + offset), strnlen(reinterpret_cast<const char*>(block.data() + offset), 256));
}

class SettingsCollectOnUpload : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    platform::uitest::TestApp();
    // The old setup file is looked for in the program folder: not taken over here.
    platform::Profile::WriteInt("Conversions", "Q47 Settings", 1);
    Start(Link::kNetwork, u"Q47", 2.2f, [](sim::InstrumentModel& m) {
      m.SetOptionMask(0xFFFFFF);
      m.SetControl(sim::Tag("MSK0"), 0, {0xFF, 0xFF, 0xFF, 0xFF});
    });
    MirrorOff();
    g_pCommMngr = in->facade.get();
    Dialogs().AnswerText("No changes were made", platform::IDYES, 1000);
    Dialogs().AnswerText("There is unsaved data", platform::IDOK, 1000);
  }
  void TearDown() override {
    g_pCommMngr = nullptr;
    ExchangeTest::TearDown();
  }
  CConfigSettings* Add(CIMSettingsPage& page, const char16_t* name, const char16_t* file) {
    auto* r = new CConfigSettings;
    r->Id = page.m_setups.NextId++;
    r->Name = name;
    r->DefaultName = file;
    r->OverallTitle = CString(name) + u" survey";
    r->MeasurementControl = 3;  // continuous: the measurement history box is offered
    r->OptionMask = 0xFFFFFF;
    page.m_setups.Add(r);
    return r;
  }
  static bool Show(CIMSettingsPage& page, CIMSettingsSubPage* sub) {
    platform::PropertySheet* inner = page.InnerSheet();
    for (int i = 0; i < inner->GetPageCount(); ++i)
      if (inner->GetPage(i) == sub) return inner->SetActivePage(i);
    return false;
  }
  static void Choose(CIMSettingsPage& page, const char* setup) {
    page.SetupList()->setCurrentIndex(page.SetupList()->findText(setup));
    page.OnSelectSetup();
  }
};

TEST_F(SettingsCollectOnUpload, SubPagesOffScreenDoNotOverwriteTheWorkingRecord) {
  struct Case {
    const char* label;
    // Edits the two setups before they are listed.
    std::function<void(CConfigSettings& street, CConfigSettings& room)> stored;
    // What the user does once "Street" is shown, before Upload.
    std::function<void(CIMSettingsPage&)> user;
    // The block as the instrument holds it after the upload.
    std::function<void(const Bytes&)> check;
  };
  auto sub = [](CIMSettingsPage& page, SettingsSubPage kind) { return page.SubPage(kind); };
  const Case cases[] = {
      {"another setup chosen after the General page was shown",
       [](CConfigSettings&, CConfigSettings&) {},
       [&](CIMSettingsPage& page) {
         ASSERT_TRUE(Show(page, sub(page, SettingsSubPage::kGeneral)));
         ASSERT_TRUE(Show(page, sub(page, SettingsSubPage::kMeasurement)));
         Choose(page, "Room");
       },
       [](const Bytes& block) {
         EXPECT_EQ(CollectText(block, 3624), "ROOM");
         EXPECT_EQ(CollectText(block, 12), "Room survey");
       }},
      {"another setup chosen after the Measurement Control page was shown",
       [](CConfigSettings& street, CConfigSettings& room) {
         street.MeasHistEnable = 1;
         room.MeasHistEnable = 0;
       },
       [&](CIMSettingsPage& page) {
         ASSERT_TRUE(Show(page, sub(page, SettingsSubPage::kMeasurementControl)));
         ASSERT_TRUE(static_cast<CIMSettingsMeasControlPage*>(sub(page, SettingsSubPage::kMeasurementControl))
                         ->HistoryBox()
                         ->isChecked());
         ASSERT_TRUE(Show(page, sub(page, SettingsSubPage::kGeneral)));
         Choose(page, "Room");
       },
       [](const Bytes& block) { EXPECT_EQ(U32At(block, 324), 0u) << "measurement history"; }},
      {"a 5 ms time history turns the measurement history off",
       [](CConfigSettings& street, CConfigSettings&) {
         street.MeasHistEnable = 1;
         street.TimeHistoryEnable = 1;
         street.TimeHistoryPeriod = 8;  // 10 s
         street.THACZFlags = 0x400;
       },
       [&](CIMSettingsPage& page) {
         ASSERT_TRUE(Show(page, sub(page, SettingsSubPage::kMeasurementControl)));
         auto* history = sub(page, SettingsSubPage::kTimeHistory);
         ASSERT_TRUE(Show(page, history));
         auto* period = history->findChild<QComboBox*>();
         ASSERT_NE(period, nullptr);
         const int at = period->findData(22);
         ASSERT_GE(at, 0) << "5 ms offered";
         period->setCurrentIndex(at);
         emit period->activated(at);
         ASSERT_EQ(page.m_config.MeasHistEnable, 0);
       },
       [](const Bytes& block) {
         EXPECT_EQ(U32At(block, 564), 22u) << "period";
         EXPECT_EQ(U32At(block, 324), 0u) << "measurement history";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CIMSettingsPage page;
    page.AddSettingsSubPages();
    CConfigSettings* street = Add(page, u"Street", u"STREET");
    CConfigSettings* room = Add(page, u"Room", u"ROOM");
    c.stored(*street, *room);
    page.m_nCurrentSetupId = street->Id;
    page.FillSetupList();
    page.show();
    c.user(page);
    Dialogs().Clear();
    page.OnUpload();
    ASSERT_TRUE(Messages().join("|").contains("Measurement settings loaded")) << Messages().join("|").toStdString();
    c.check(in->model.Block(1));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
