// The Weather settings sub-page: the station type, the wind sensor, two analog inputs and the
// heater of the Vaisala sensor. Choosing or leaving the Vaisala station also changes the
// preferences working record that the sheet holds (that station needs the USB host port and
// excludes the RS-232 port); without that record nothing of it is touched or asked. What the
// user typed is kept in the record when the page is left and before the page redraws itself
// for a heater or station choice: a redraw shows the record, and would otherwise put back the
// values the user had just changed.
#pragma once
#include "instmgr/settings/settings_subpage.h"

class CConfigPreferences;
class CMyDateTimeCtrl;
class CMyEdit;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QWidget;

class CIMSettingsWeatherPage : public CIMSettingsSubPage {
 public:
  static constexpr int IDD = 1802, IDS_CAPTION = 1368;
  static constexpr int IDS_DISABLE_USB_HOST = 1125, IDS_RS232_OFF = 1095, IDS_USB_HOST_ON = 1094;

  CIMSettingsWeatherPage();

  bool OnSetActive() override;
  void UpdatePage() override;
  void ShowPage() override;
  void CollectPage() override;
  void OnStationChanged();
  void OnHeater(int state);

  // The preferences working record (through the sheet), or null.
  CConfigPreferences* Preferences() const;

  QComboBox* StationList() const { return m_cbStation; }
  QComboBox* DirectionList() const { return m_cbDirection; }
  CMyEdit* WindUnitsEdit() const { return m_edWindUnits; }
  CMyEdit* ThresholdEdit() const { return m_edThreshold; }
  CMyEdit* Adc1UnitsEdit() const { return m_adc[0].units; }
  QGroupBox* Adc1Box() const { return m_adc[0].box; }
  QWidget* Adc1Description() const;
  QGroupBox* HeaterBox() const { return m_grpHeater; }
  QGroupBox* WindBox() const { return m_grpWind; }
  CMyDateTimeCtrl* HeaterStart() const { return m_heaterStart; }
  QRadioButton* HeaterRadio(int state) const { return m_rbHeater[state]; }

  int32_t m_nDisplayUnits = 0;
  CString m_strWindUnits, m_strAdcUnits[2];
  int32_t m_nHeaterState = 0, m_nHeaterStart = 0, m_nHeaterStop = 0;

 private:
  struct Analog {
    QGroupBox* box;
    QLabel* descriptionLabel;
    CMyEdit* description;
    QLabel* scaleLabel;
    CMyEdit* scale;
    QLabel* offsetLabel;
    CMyEdit* offset;
    CMyEdit* units;
  };
  bool Q47AtLeast(float v) const;
  // Everything collect takes but the station: the fields of the layout on screen.
  void CollectShownFields();
  QComboBox* m_cbStation;
  QGroupBox* m_grpWind;
  CMyEdit* m_edWindScale;
  QLabel* m_lblWindScale;
  CMyEdit* m_edWindUnits;
  QComboBox* m_cbDirection;
  CMyEdit* m_edThreshold;
  QComboBox* m_cbPause;
  CMyEdit* m_edExcdLevel;
  CMyEdit* m_edHysteresis;
  Analog m_adc[2];
  QGroupBox* m_grpHeater;
  QRadioButton* m_rbHeater[3];  // Off, Enabled, Timer by state 0, 1, 2
  CMyDateTimeCtrl* m_heaterStart;
  CMyDateTimeCtrl* m_heaterStop;
  QWidget* m_heaterTimes;
};
