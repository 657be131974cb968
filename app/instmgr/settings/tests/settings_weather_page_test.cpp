// The Weather settings sub-page: the station list by firmware, the Vaisala layout and its
// heater, and a station change that keeps the preferences record consistent (and touches
// nothing of it when the sheet holds none).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>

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

}  // namespace
