// The Status page: what the connected instrument reports about itself (model, serial number,
// firmware, supplies, memory, files, the two clocks, the preamplifier and its sensors) in a
// two-column list that keeps its first row order. The clocks refresh every second and memory
// and files every minute while the page is shown. On its first activation the page offers to
// set the instrument clock to the computer's; Set Time opens the clock dialog.
#pragma once
#include <QString>

#include "instmgr/sheet/im_page.h"
#include "instmgr/status/instrument_clock.h"

class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class CIMStatusPage : public CIMPage {
 public:
  static constexpr int IDD = 303;
  static constexpr int IDC_REFRESH = 1015, IDC_SET_TIME = 319, IDC_STATUS_LIST = 1870;
  static constexpr int kClockTimer = 1, kClockPeriod = 1000, kMemoryTimer = 2, kMemoryPeriod = 60000;
  enum Item {
    kModel = 1, kSerial, kFirmware, kNetworkFirmware, kBattery, kUsbPower, kExternalPower, kFreeMemory,
    kTotalMemory, kRecords, kInstrumentTime, kComputerTime, kPreamp, kPreampSerial, kPreampFirmware,
    kDewPoint, kHumidity, kTemperature, kHeater, kCommError = 21,
  };
  // Texts.
  static constexpr int IDS_TITLE = 1241, IDS_REFRESH = 1223, IDS_SET_TIME = 1224, IDS_READING_SETTINGS = 406;
  static constexpr int IDS_NO_MODEL = 516, IDS_NO_SERIAL = 517, IDS_NO_FIRMWARE = 518, IDS_NO_BATTERY = 1243,
                       IDS_NO_MEMORY = 1245, IDS_NO_FILE_LIST = 1247, IDS_INVALID_TIME = 1253;
  static constexpr int IDS_ASK_UPDATE_TIME = 1250, IDS_BAD_DATE_SET = 1249, IDS_RUNNING_SET_TIME = 1252;

  CIMStatusPage();
  ~CIMStatusPage() override;

  bool OnSetActive() override;
  bool OnKillActive() override;

  void FillStatusList();
  // One item's value (1..11); rows 5 and 8 hand on the values of 6, 7 and 9 as well, row 11
  // the computer time.
  QString GetStatusItemText(int item, QString* second = nullptr, QString* third = nullptr);
  void UpdatePreampRows();
  void CheckInstrumentClock();
  void OnTimer(int id);
  void OnRefresh();
  void OnSetTime();
  // A double click on a row: the instrument-time row toggles the clock details.
  void OnListDoubleClick(QTreeWidgetItem* row);

  // The list's value of an item, and whether it has a row.
  QString RowText(int item) const;
  bool HasRow(int item) const;
  // The items in row order.
  QList<int> RowItems() const;
  bool TimersRunning() const;
  QPushButton* RefreshButton() const { return m_btnRefresh; }
  QPushButton* SetTimeButton() const { return m_btnSetTime; }
  QTreeWidget* StatusList() const { return m_list; }

  // The computer's clock (tests put their own in before the first activation).
  instmgr::ClockSource m_clock = instmgr::ClockSource::System();
  BOOL m_bClockChecked = FALSE;
  BOOL m_bShowClockDetails = FALSE;
  QString m_strClockDetails;
  instmgr::RoundTrips m_reads;
  instmgr::RoundTrips m_sets{120, 1, 120};
  CPreciseTimeSpan m_clockOffset;

 private:
  void SetRow(int item, int labelId, const QString& value);
  void RemoveRow(int item);
  QTreeWidgetItem* Row(int item) const;
  void ClearClockStatistics();
  void StartTimers();
  void StopTimers();
  // After a failed read: a link check; when that fails too the link is gone, the timers stop
  // and, on the network link (which nothing else watches while a page reads), the sheet is
  // told once. True when the link is gone.
  bool LinkGoneAfterFailure();
  // After a failed read: whether it was refused because another request holds the link while
  // the item's row is already shown (the row then keeps its text).
  bool RefusedAsBusy(int shownItem) const;
  void FillClockRows();
  void FillMemoryRows();

  QPushButton* m_btnRefresh;
  QPushButton* m_btnSetTime;
  QTreeWidget* m_list;
  QTimer* m_timer1;
  QTimer* m_timer2;
  bool m_bLinkGone = false;
};
