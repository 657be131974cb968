// The Weather settings sub-page: the station list by firmware, the Vaisala layout and its
// heater, a station change that keeps the preferences record consistent (and touches
// nothing of it when the sheet holds none), and what the user typed kept through the page's
// redraws and through leaving it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>

#include "config/config_context.h"
#include "config/config_preferences.h"
#include "controls/time_picker.h"
#include "controls/validated_edit.h"
#include "instmgr/settings/settings_weather_page.h"
#include "instmgr/tests/instmgr_test_bench.h"

namespace {

using instmgrtest::Items;

struct WeatherBench : instmgrtest::SubPageBench<CIMSettingsWeatherPage> {
  CConfigPreferences prefs;
  explicit WeatherBench(float firmware, bool withPreferences = true) : SubPageBench(firmware) {
    g_pCommMngr = facade.get();
    g_strInstrumentModel = u"Q47";
    if (withPreferences) sheet.m_pPreferencesRecord = &prefs;
    prefs.Modified = 0;
    record.OptionMask = 0x200;
  }
  ~WeatherBench() {
    g_pCommMngr = nullptr;
    g_strInstrumentModel.clear();
  }
  void Choose(const QString& station) { page->StationList()->setCurrentIndex(page->StationList()->findText(station)); }
};

TEST(SettingsWeatherPage, VaisalaOnlyFromFirmwareOneSixAndItsDirectionIsCompassOrDegrees) {
  {
    WeatherBench b(1.5f);
    b.record.WeatherOption = 2;
    b.Show();
    EXPECT_EQ(Items(b.page->StationList()), (QStringList{"None", "Weather-INT"}));
    EXPECT_EQ(b.page->StationList()->currentIndex(), -1);
    EXPECT_FALSE(b.page->WindBox()->isHidden());  // the Vaisala controls all the same
  }
  WeatherBench b(2.2f);
  b.record.WeatherOption = 2;
  b.record.WindDirection = 3;
  b.Show();
  EXPECT_EQ(Items(b.page->StationList()), (QStringList{"None", "Weather-INT", "Vaisala"}));
  EXPECT_EQ(Items(b.page->DirectionList()), (QStringList{"Compass", "Degrees"}));
  EXPECT_EQ(b.record.WindDirection, 0);
  EXPECT_EQ(b.record.Modified, 0);
  EXPECT_EQ(b.page->Adc1Box()->title(), "Temperature");
  EXPECT_EQ(b.page->Adc1UnitsEdit()->text(), "°C");
  EXPECT_FALSE(b.page->Adc1Description()->isVisibleTo(b.page));  // the compact layout
  EXPECT_FALSE(b.page->HeaterBox()->isHidden());
  EXPECT_FALSE(b.page->HeaterStart()->isEnabled());
  b.page->OnHeater(2);  // Timer
  EXPECT_EQ(b.record.HeaterState, 2);
  EXPECT_TRUE(b.page->HeaterStart()->isEnabled());
}

TEST(SettingsWeatherPage, ChoosingVaisalaTurnsRs232OffAndTheUsbHostPortOn) {
  WeatherBench b(2.2f);
  b.prefs.RS232Mode = 1;
  b.prefs.USBHostPortOnOff = 0;
  b.Show();
  // No: nothing changes.
  b.Choose("Vaisala");
  EXPECT_EQ(b.record.WeatherOption, 0);
  EXPECT_EQ(b.prefs.RS232Mode, 1);
  EXPECT_EQ(b.page->StationList()->currentText(), "None");
  // Yes: RS-232 off, the USB host port on with a word about it.
  b.dialogs.Clear();
  b.dialogs.AnswerId(CIMSettingsWeatherPage::IDS_RS232_OFF, platform::IDYES);
  b.Choose("Vaisala");
  EXPECT_EQ(b.dialogs.MessageTexts().last(), "The currently disabled USB Host Port will be enabled.");
  EXPECT_EQ(b.record.WeatherOption, 2);
  EXPECT_EQ(b.record.Modified, 1);
  EXPECT_EQ(b.prefs.RS232Mode, 0);
  EXPECT_EQ(b.prefs.USBHostPortOnOff, 1);
  EXPECT_EQ(b.prefs.Modified, 0);
  EXPECT_EQ(g_nLastRs232Mode, 0);
  EXPECT_EQ(g_nLastUsbHostPower, 1);
  EXPECT_EQ(g_nLastWeatherOption, 2);
  // Leaving Vaisala offers to turn the port off again.
  b.dialogs.AnswerId(CIMSettingsWeatherPage::IDS_DISABLE_USB_HOST, platform::IDYES);
  b.Choose("None");
  EXPECT_EQ(b.prefs.USBHostPortOnOff, 0);
  EXPECT_EQ(b.record.WeatherOption, 0);
}

TEST(SettingsWeatherPage, WithoutThePreferencesRecordNothingOfItIsAskedOrTouched) {
  WeatherBench b(2.2f, false);
  b.Show();
  b.Choose("Vaisala");
  EXPECT_TRUE(b.dialogs.MessageTexts().isEmpty());
  EXPECT_EQ(b.record.WeatherOption, 2);
  b.Choose("Weather-INT");
  EXPECT_TRUE(b.dialogs.MessageTexts().isEmpty());
  EXPECT_TRUE(b.page->Adc1Description()->isVisibleTo(b.page));  // the tall layout
}

TEST(SettingsWeatherPage, WhatTheUserTypedOutlivesLeavingThePageAndItsRedraws) {
  WeatherBench b(2.2f);
  b.prefs.RS232Mode = 0;
  b.prefs.USBHostPortOnOff = 1;  // Vaisala asks nothing
  b.record.WeatherOption = 1;
  b.record.WindThreshold = 10.0f;
  b.Show();
  b.sheet.AddPage(new platform::PropertyPage("Another sub-page"));
  CMyEdit* threshold = b.page->ThresholdEdit();
  ASSERT_EQ(threshold->text(), "0010.0");  // the field's mask fills its four places

  // Another sub-page and back: the page is drawn again from the record.
  threshold->setText("0012.5");
  ASSERT_TRUE(b.sheet.SetActivePage(1));
  ASSERT_TRUE(b.sheet.SetActivePage(0));
  EXPECT_EQ(threshold->text(), "0012.5");
  EXPECT_EQ(b.record.WindThreshold, 12.5f);
  EXPECT_EQ(b.record.Modified, 1);

  // A station change draws the page in the new station's layout.
  threshold->setText("0020.0");
  b.Choose("Vaisala");
  ASSERT_EQ(b.record.WeatherOption, 2);
  EXPECT_EQ(threshold->text(), "0020.0");

  // A heater choice draws it again: the typed level and the picked start time stay.
  b.page->HeaterRadio(2)->click();  // Timer
  b.page->HeaterStart()->SetTimeInSeconds(6 * 3600);
  threshold->setText("0030.0");
  b.page->HeaterRadio(1)->click();  // Enabled
  EXPECT_EQ(threshold->text(), "0030.0");
  EXPECT_EQ(b.page->HeaterStart()->GetTimeInSeconds(), 6u * 3600);
  EXPECT_EQ(b.record.HeaterState, 1);
  EXPECT_EQ(b.record.HeaterEnaTime, 6 * 3600);
  EXPECT_EQ(b.record.WindThreshold, 30.0f);
}

TEST(SettingsWeatherPage, LeavingTheVaisalaPageWithoutAHeaterChangesNothing) {
  WeatherBench b(2.1f);  // the heater is shown from 2.2 on
  b.record.WeatherOption = 2;
  b.record.HeaterState = 2;
  b.record.HeaterEnaTime = 3600;
  b.record.HeaterDisTime = 7200;
  b.Show();
  ASSERT_TRUE(b.page->HeaterBox()->isHidden());
  b.sheet.AddPage(new platform::PropertyPage("Another sub-page"));
  ASSERT_TRUE(b.sheet.SetActivePage(1));
  EXPECT_EQ(b.record.Modified, 0);
  EXPECT_EQ(b.record.HeaterEnaTime, 3600);
  EXPECT_EQ(b.record.HeaterDisTime, 7200);
}

}  // namespace
