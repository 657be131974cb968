// The extra time-history channels dialog ("Advanced Time History"): supply and temperature
// readings, the millisecond time stamp and the weather-station channels. Every click writes
// the record at once; the time-history page applies its own rules at its next refresh.
#pragma once
#include <cstdint>

#include <QDialog>

class CConfigSettings;
class QCheckBox;
class QGroupBox;

class CNorvMiscTimeHistoryDlg : public QDialog {
 public:
  enum Box { kBattery, kIntTemp, kExtPower, kPreampTemp, kPreampHum, kTms, kWindSpeed, kGustDir, kGustSpeed,
             kAdc1Avg, kAdc1Max, kAdc1Min, kAdc2Avg, kAdc2Max, kAdc2Min, kBoxes };

  CNorvMiscTimeHistoryDlg(CConfigSettings* record, uint32_t optionMask, QWidget* parent = nullptr);

  void RefreshControls();
  void ShowChecks();
  void OnBox(int box);

  QCheckBox* BoxAt(int box) const { return m_box[box]; }
  QGroupBox* WeatherGroup() const { return m_grpWeather; }

 private:
  bool SlowEnough() const;
  CConfigSettings* m_pRecord;
  uint32_t m_dwOptionMask;
  QCheckBox* m_box[kBoxes];
  QGroupBox* m_grpMisc;
  QGroupBox* m_grpWeather;
};
