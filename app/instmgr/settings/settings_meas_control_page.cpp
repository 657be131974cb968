/*
 * Edits how a measurement runs and stops: the run mode, measuring and interval times, daily
 * storing and calibration checks, and the timer dates and blocks. UpdatePage loads the record into
 * working copies, ShowPage draws the controls of the current run mode from them, and the handlers
 * carry changes back. Because a redraw starts from the copies, picked times must first be gathered
 * with CollectPickedTimes. Collect writes the current mode's controls to the record, and
 * ValidatePage decides whether the values may stand. OnInitDialog must run before the lists are
 * filled, because it settles m_bVyx115.
 */
#include "instmgr/settings/settings_meas_control_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "config/config_context.h"
#include "controls/field_edit.h"
#include "controls/time_picker.h"
#include "controls/validated_edit.h"
#include "instmgr/sheet/im_messages.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "records/support/folders_cal.h"

namespace {

using C = CIMSettingsMeasControlPage;
const platform::StringResource kSettingsMeasControlPageStrings[] = {
    {C::IDS_CAPTION, "Measurement Control"},
    {C::IDS_BAD_DATES, "Invalid start/stop dates.\nYou may wish to review the dates in Measurement Control."},
    {C::IDS_STABLE_MINIMUM, "Minimum run time for Stop When Stable is 20 seconds."},
    {C::IDS_TIME_SET_TO_ONE, "Invalid interval time.\nTime must be greater than 1 second. Value is set to 1 second."},
    {C::IDS_INTERVAL_MINIMUM, "Please select an interval time of at least 1 minute."},
    {C::IDS_TIME_ZERO, "Measurement time must be greater than 0 seconds"},
    {IDS_TIMER_OVERLAP, "One or more timers overlap.\nYou may wish to review them in Measurement Control."},
    {IDS_TIMER_INVALID, "Invalid start/stop times.\nYou may wish to review the times in Measurement Control."},
    {IDS_TIMER_EXPIRED, "The date/time has expired.\nYou may wish to review the times in Measurement Control."},
};
const platform::StringTableRegistrar kSettingsMeasControlPageRegistrar(kSettingsMeasControlPageStrings,
                                                                       std::size(kSettingsMeasControlPageStrings));

// The position is the value kept in MeasurementControl and tested as the run mode throughout the
// page, so the order is fixed; ListPass offers the first three or all six.
const char* const kRunModes[] = {"Manual Stop",        "Timed Stop",  "Stop When Stable", "Continuous",
                                 "Single Block Timer", "Daily Timer"};
// The position is the value stored in DailyStoreEnable, 0 meaning Never; AutoStoreCount decides
// how many entries from the start are offered.
const char* const kAutoStores[] = {"Never",  "1/day",  "2/day",  "4/day",   "6/day",  "8/day",
                                   "12/day", "24/day", "48/day", "96/day", "144/day"};

void FillList(QComboBox* list, const char* const* texts, int count, int select) {
  list->blockSignals(true);
  list->clear();
  for (int i = 0; i < count; ++i) list->addItem(texts[i], i);
  // A value missing from the list leaves no selection rather than the first entry: a stored run
  // mode 4 on an instrument offered three modes stays in the record, since Collect skips an index
  // below 0.
  list->setCurrentIndex(list->findData(select));
  list->blockSignals(false);
}

// A local date's midnight counted as if local time were UTC: the instrument's clock value of
// the date, and the timer check's seconds.
int64_t WallClock(const QDate& d) { return QDateTime(d, QTime(0, 0), Qt::UTC).toSecsSinceEpoch(); }
// The record's timer dates are UTC times; the pickers show the local date of each, turned with
// that date's own offset both ways (the same pair that reads, packs and uploads the dates).
QDate DateOf(int64_t t) { return QDateTime::fromSecsSinceEpoch(t + GetUtcOffsetSeconds(t), Qt::UTC).date(); }
// Inverse of DateOf. With a local offset of +3600 s, a midnight counted as 86400 is stored as
// 82800, and DateOf adds the 3600 back to reach the same date.
int64_t TimeOf(const QDate& d) { return LocalClockToUtc(WallClock(d)); }

// 86399 is 23:59:59; anything above becomes midnight, so 86400 gives 0 and a large unsigned value
// cannot turn negative in the cast.
int32_t TimeOfDay(const CMyDateTimeCtrl* picker) {
  const UINT s = picker->GetTimeInSeconds();
  return s > 86399 ? 0 : static_cast<int32_t>(s);
}

}  // namespace

CIMSettingsMeasControlPage::CIMSettingsMeasControlPage()
    : CIMSettingsSubPage(Res(IDS_CAPTION), IDD),
      m_cbRunMode(new QComboBox(this)),
      m_chkHistory(new QCheckBox("Enable Measurement History", this)),
      m_lblTime(new QLabel(this)),
      m_lblInterval(new QLabel("Interval Time:  hh:mm", this)),
      m_interval(new CGCHrMinCtrl(this)),
      m_chkSync(new QCheckBox("Interval Time Sync.", this)),
      m_time(new CGCTimeCtrl(this)),
      m_lblCounter(new QLabel("Measurement Counter:", this)),
      m_edCounter(new CMyEdit(this)),
      m_lblDelta(new QLabel("Delta:", this)),
      m_edDelta(new CMyEdit(this)),
      m_lblDb(new QLabel("dB", this)),
      m_lblAutoStore(new QLabel("Daily Auto-Store", this)),
      m_cbAutoStore(new QComboBox(this)),
      m_lblStoreTime(new QLabel("Time:", this)),
      m_storeTime(new CMyDateTimeCtrl(this)),
      m_chkCal(new QCheckBox("Daily Cal. Check", this)),
      m_lblCalTime(new QLabel("Time:", this)),
      m_calTime(new CMyDateTimeCtrl(this)),
      m_grpBlocks(new QGroupBox("Timed Blocks", this)),
      m_lblStartDate(new QLabel("Start Date:", this)),
      m_lblEndDate(new QLabel("End Date:", this)),
      m_dateStart(new QDateEdit(this)),
      m_dateEnd(new QDateEdit(this)) {
  // Local time counted as if it were UTC, the scale WallClock uses, so that ValidatePage compares
  // the timers with the present time without an offset between them.
  m_now = [] {
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), now.time(), Qt::UTC).toSecsSinceEpoch();
  };
  static const char* const kBlocks[] = {"One Time Block", "Two Timed Blocks", "Three Timed Blocks"};
  auto* blocks = new QVBoxLayout(m_grpBlocks);
  for (int i = 0; i < 3; ++i) {
    m_rbBlocks[i] = new QRadioButton(kBlocks[i], m_grpBlocks);
    blocks->addWidget(m_rbBlocks[i]);
    connect(m_rbBlocks[i], &QRadioButton::clicked, this, [this, i] {
      // m_nNumTimers is one less than the number of blocks, 0 standing for one block. Choosing the
      // current count again changes nothing.
      if (!Ready() || m_nNumTimers == i) return;
      // Must come before the new count and the redraw: ShowPage sets the pickers from the copies
      // and would drop times just picked.
      CollectPickedTimes();
      m_nNumTimers = i;
      Write(m_pRecord->NumTimers, i);
      ShowPage();
    });
    m_lblStart[i] = new QLabel(QString("Start Time %1:").arg(i + 1), this);
    m_lblEnd[i] = new QLabel(QString("End Time %1:").arg(i + 1), this);
    m_start[i] = new CMyDateTimeCtrl(this);
    m_end[i] = new CMyDateTimeCtrl(this);
  }
  auto* grid = new QGridLayout(this);
  int row = 0;
  grid->addWidget(new QLabel("Select Run Mode:", this), row, 0);
  grid->addWidget(m_cbRunMode, row++, 1);
  grid->addWidget(m_chkHistory, row++, 0, 1, 2);
  grid->addWidget(m_lblInterval, row, 0);
  grid->addWidget(m_interval, row, 1);
  grid->addWidget(m_chkSync, row++, 2);
  grid->addWidget(m_lblTime, row, 0);
  grid->addWidget(m_time, row++, 1);
  grid->addWidget(m_lblCounter, row, 0);
  grid->addWidget(m_edCounter, row++, 1);
  grid->addWidget(m_lblDelta, row, 0);
  grid->addWidget(m_edDelta, row, 1);
  grid->addWidget(m_lblDb, row++, 2);
  grid->addWidget(m_lblAutoStore, row, 0);
  grid->addWidget(m_cbAutoStore, row++, 1);
  grid->addWidget(m_lblStoreTime, row, 0);
  grid->addWidget(m_storeTime, row++, 1);
  grid->addWidget(m_chkCal, row++, 0);
  grid->addWidget(m_lblCalTime, row, 0);
  grid->addWidget(m_calTime, row++, 1);
  grid->addWidget(m_grpBlocks, row++, 0, 1, 2);
  grid->addWidget(m_lblStartDate, row, 0);
  grid->addWidget(m_dateStart, row++, 1);
  grid->addWidget(m_lblEndDate, row, 0);
  grid->addWidget(m_dateEnd, row++, 1);
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(m_lblStart[i], row, 0);
    grid->addWidget(m_start[i], row, 1);
    grid->addWidget(m_lblEnd[i], row, 2);
    grid->addWidget(m_end[i], row++, 3);
  }
  grid->setRowStretch(row, 1);

  connect(m_cbRunMode, &QComboBox::currentIndexChanged, this, [this] { OnRunModeChanged(); });
  connect(m_cbAutoStore, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!Ready() || index < 0) return;
    CollectPickedTimes();
    m_nDailyStore = m_cbAutoStore->itemData(index).toInt();
    Write(m_pRecord->DailyStoreEnable, m_nDailyStore);
    ShowPage();
  });
  connect(m_chkHistory, &QCheckBox::clicked, this, [this](bool on) {
    if (!Ready()) return;
    CollectPickedTimes();
    m_nMeasHist = on ? 1 : 0;
    Write(m_pRecord->MeasHistEnable, m_nMeasHist);
    ShowPage();
  });
  connect(m_chkSync, &QCheckBox::clicked, this, [this](bool on) {
    if (!Ready()) return;
    m_nClockSynch = on ? 1 : 0;
    Write(m_pRecord->ClockSynchEnable, m_nClockSynch);
  });
  connect(m_chkCal, &QCheckBox::clicked, this, [this](bool on) {
    if (!Ready()) return;
    CollectPickedTimes();
    m_nDailyCal = on ? 1 : 0;
    Write(m_pRecord->DailyAutoCalCheckEnable, m_nDailyCal);
    ShowPage();
  });
  connect(m_time, &QLineEdit::editingFinished, this, &CIMSettingsMeasControlPage::OnTimeKillFocus);
  connect(m_interval, &QLineEdit::editingFinished, this, &CIMSettingsMeasControlPage::OnIntervalKillFocus);
  connect(m_edDelta, &QLineEdit::editingFinished, this, &CIMSettingsMeasControlPage::OnDeltaKillFocus);
  connect(m_edCounter, &QLineEdit::editingFinished, this, &CIMSettingsMeasControlPage::OnCounterKillFocus);
  connect(m_dateStart, &QDateEdit::editingFinished, this, &CIMSettingsMeasControlPage::OnDatesKillFocus);
  connect(m_dateEnd, &QDateEdit::editingFinished, this, &CIMSettingsMeasControlPage::OnDatesKillFocus);
}

void CIMSettingsMeasControlPage::Tell(int id, unsigned type) { IMMessage(this, id, type); }

// Holds for models whose name starts with Q47. Without a g_pCommMngr there is no version to
// compare and the answer is false; a version equal to the limit passes.
bool CIMSettingsMeasControlPage::Q47FirmwareAtLeast(float v) const {
  return g_strInstrumentModel.rfind(u"Q47", 0) == 0 && g_pCommMngr && g_pCommMngr->m_fFirmwareVersion >= v;
}

// Needs a record, which ShowPage has checked with Ready(). A true result makes ShowPage disable
// the history box and hide the interval controls, whatever the option mask says.
bool CIMSettingsMeasControlPage::FastTimeHistory() const {
  const int32_t p = m_pRecord->TimeHistoryPeriod;
  return m_pRecord->TimeHistoryEnable && (p == 21 || p == 22 || p == 23);
}

void CIMSettingsMeasControlPage::OnInitDialog() {
  if (!m_pRecord) return;
  m_edDelta->SetMask("#.#");
  m_edCounter->SetMask("#####");
  for (CMyDateTimeCtrl* p : {m_storeTime, m_calTime, m_start[0], m_start[1], m_start[2], m_end[0], m_end[1], m_end[2]})
    p->setDisplayFormat("HH:mm:ss");
  // Settled once here, whereas the Q47 tests read the globals at each call; ListPass relies on it
  // for the six run modes and ShowPage for the interval controls.
  m_bVyx115 = g_strInstrumentModel.rfind(u"Vyx", 0) == 0 && g_pCommMngr && g_pCommMngr->m_fFirmwareVersion >= 1.115f;
}

void CIMSettingsMeasControlPage::UpdatePage() {
  if (!Ready()) return;
  const CConfigSettings& r = *m_pRecord;
  m_nRunMode = r.MeasurementControl;
  m_nMeasHist = r.MeasHistEnable;
  m_nInterval = r.IntervalTime;
  m_nClockSynch = r.ClockSynchEnable;
  m_nMeasTime = r.MeasurementTime;
  m_nStableTime = r.StableTime;
  m_nCounts = r.MeasCounts;
  m_fDelta = r.DeltadB;
  m_nDailyStore = r.DailyStoreEnable;
  m_nDailyStoreTime = r.DailyStoreTime;
  m_nDailyCal = r.DailyAutoCalCheckEnable;
  m_nDailyCalTime = r.DailyAutoCalTime;
  m_nNumTimers = r.NumTimers;
  m_startDate = r.StartDate;
  m_endDate = r.EndDate;
  const int32_t starts[3] = {r.StartTime1, r.StartTime2, r.StartTime3}, ends[3] = {r.EndTime1, r.EndTime2, r.EndTime3};
  std::copy(starts, starts + 3, m_startTime);
  std::copy(ends, ends + 3, m_endTime);
  // The floors apply to the copies only: a stored stable time of 5 is shown as 20, and the record
  // keeps 5 until Collect or a handler writes the field.
  if (m_nStableTime < 20) m_nStableTime = 20;
  if (m_nMeasTime == 0) m_nMeasTime = 60;
  if (m_nInterval < 60) m_nInterval = 60;
  ListPass();
}

void CIMSettingsMeasControlPage::ListPass() {
  const float firmware = g_pCommMngr ? g_pCommMngr->m_fFirmwareVersion : 0.0f;
  // The condition reads as (Q47 or m_bVyx115) ? 6 : 3, so other instruments are offered only the
  // manual, timed and stable stops.
  const int modes = g_strInstrumentModel.rfind(u"Q47", 0) == 0 || m_bVyx115 ? 6 : 3;
  FillList(m_cbRunMode, kRunModes, modes, m_nRunMode);
  FillList(m_cbAutoStore, kAutoStores, AutoStoreCount(g_strInstrumentModel, firmware), m_nDailyStore);
  m_dateStart->setDate(DateOf(m_startDate));
  m_dateEnd->setDate(DateOf(m_endDate));
  m_interval->SetTimeInSeconds(static_cast<UINT>(m_nInterval));
}

// Draws the page for m_nRunMode: shared controls first, then everything specific to a mode is
// hidden and the switch brings back what this mode needs. Visibility and enabling are also input
// for CollectPickedTimes, so a change here alters which pickers are stored.
void CIMSettingsMeasControlPage::ShowPage() {
  if (!Ready()) return;
  const int mode = m_nRunMode;
  const bool A = GetConfigContext().InstrumentFamily() == 3 || m_bVyx115;
  const bool B = A && mode > 2;
  // The interval and history controls need option bit 0x100 and no fast time history. This local
  // hides the file's alias C within the function.
  const bool C = (m_pRecord->OptionMask & 0x100) && !FastTimeHistory();
  m_cbRunMode->blockSignals(true);
  m_cbRunMode->setCurrentIndex(m_cbRunMode->findData(mode));
  m_cbRunMode->blockSignals(false);
  m_chkHistory->setVisible(true);
  m_chkHistory->setEnabled(A && C);
  m_chkHistory->setChecked(m_nMeasHist != 0);
  m_lblTime->setText("Interval Time:  hh:mm");
  // In run modes 1 and 2 the one label of the time rows reads "Measurement Time:" or "Time:"
  // (m_lblTime, shown below): an interval label there would stand over a field that is hidden.
  m_lblInterval->setVisible(mode >= 3 && C);
  m_interval->SetTimeInSeconds(static_cast<UINT>(m_nInterval));
  m_interval->setVisible(B && C);
  m_chkSync->setChecked(m_nClockSynch != 0);
  m_chkSync->setVisible(B && C);
  // A control used by only some modes has to be in this list, or it would stay on view after the
  // mode changes. The radio buttons go with their group box.
  for (QWidget* w : std::initializer_list<QWidget*>{
           m_edDelta, m_edCounter, m_dateStart, m_dateEnd, m_storeTime, m_calTime, m_time, m_chkCal, m_lblStoreTime,
           m_lblCalTime, m_lblCounter, m_lblStartDate, m_lblEndDate, m_lblDelta, m_lblDb, m_lblAutoStore, m_grpBlocks,
           m_cbAutoStore, m_lblTime})
    w->setVisible(false);
  for (int i = 0; i < 3; ++i) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_lblStart[i], m_lblEnd[i], m_start[i], m_end[i]})
      w->setVisible(false);
  }
  switch (mode) {
    case 1: {
      m_lblTime->setText("Measurement Time:");
      m_lblTime->setVisible(true);
      m_time->SetTimeInSeconds(static_cast<UINT>(m_nMeasTime));
      m_time->setVisible(true);
      if (GetConfigContext().InstrumentFamily() == 3) {
        m_edCounter->SetInt(m_nCounts);
        // m_time holds the copy set just above. Under a minute the counter is locked, matching the
        // count of 1 that OnTimeKillFocus stores: 59 s locks it, 60 s opens it.
        const bool counting = m_time->GetTimeInSeconds() >= 60;
        m_lblCounter->setVisible(true);
        m_edCounter->setVisible(true);
        m_lblCounter->setEnabled(counting);
        m_edCounter->setEnabled(counting);
      }
      break;
    }
    case 2:
      m_lblDelta->setVisible(true);
      m_edDelta->SetFloat(m_fDelta);
      m_edDelta->setVisible(true);
      m_lblDb->setVisible(true);
      // m_time serves modes 1 and 2; the mode decides whether it stands for m_nMeasTime or
      // m_nStableTime, here and in Collect.
      m_time->SetTimeInSeconds(static_cast<UINT>(m_nStableTime));
      m_time->setVisible(true);
      m_lblTime->setText("Time:");
      m_lblTime->setVisible(true);
      break;
    case 3: {
      m_cbAutoStore->blockSignals(true);
      m_cbAutoStore->setCurrentIndex(m_cbAutoStore->findData(m_nDailyStore));
      m_cbAutoStore->blockSignals(false);
      m_cbAutoStore->setVisible(true);
      m_lblAutoStore->setVisible(true);
      m_storeTime->SetTimeInSeconds(static_cast<UINT>(m_nDailyStoreTime));
      m_lblStoreTime->setVisible(true);
      m_storeTime->setVisible(true);
      m_lblStoreTime->setEnabled(m_nDailyStore > 0);
      m_storeTime->setEnabled(m_nDailyStore > 0);
      // Filled even if the row stays hidden, because Collect writes both calibration values in
      // mode 3 without looking at visibility.
      m_calTime->SetTimeInSeconds(static_cast<UINT>(m_nDailyCalTime));
      m_chkCal->setChecked(m_nDailyCal != 0);
      if (Q47FirmwareAtLeast(1.2f)) {
        m_chkCal->setVisible(true);
        m_lblCalTime->setVisible(true);
        m_calTime->setVisible(true);
        m_lblCalTime->setEnabled(m_nDailyCal != 0);
        m_calTime->setEnabled(m_nDailyCal != 0);
      }
      break;
    }
    case 4:
    case 5: {
      const int blocks = mode == 4 ? 1 : 3;
      // A count outside 0 to 2 would index past the three buttons, so it leaves them as they are.
      if (mode == 5 && m_nNumTimers >= 0 && m_nNumTimers <= 2) m_rbBlocks[m_nNumTimers]->setChecked(true);
      m_grpBlocks->setVisible(true);
      for (QRadioButton* r : m_rbBlocks) r->setVisible(mode == 5);
      m_lblStartDate->setVisible(true);
      m_lblEndDate->setVisible(true);
      m_dateStart->setDate(DateOf(m_startDate));
      m_dateEnd->setDate(DateOf(m_endDate));
      m_dateStart->setVisible(true);
      m_dateEnd->setVisible(true);
      for (int i = 0; i < blocks; ++i) {
        m_start[i]->SetTimeInSeconds(static_cast<UINT>(m_startTime[i]));
        m_end[i]->SetTimeInSeconds(static_cast<UINT>(m_endTime[i]));
        // Mode 5 shows all three rows but enables only the chosen count: with m_nNumTimers at 1,
        // rows 0 and 1 are on and row 2 is greyed.
        const bool on = mode == 4 || i == 0 || m_nNumTimers >= i;
        for (QWidget* w : std::initializer_list<QWidget*>{m_lblStart[i], m_lblEnd[i], m_start[i], m_end[i]}) {
          w->setVisible(true);
          w->setEnabled(on);
        }
      }
      break;
    }
    default:
      break;
  }
  // Up to mode 2 this has no visible effect, as the interval controls are hidden there; from mode
  // 3 on they follow the history box.
  const bool intervalOn = m_nMeasHist != 0 || mode <= 2;
  m_lblInterval->setEnabled(intervalOn);
  m_interval->setEnabled(intervalOn);
  m_chkSync->setEnabled(intervalOn);
}

// Besides the history flag, writes only the fields of the current run mode, so the settings of the
// other modes survive. With readRunMode false the list is ignored, as OnRunModeChanged needs: the
// list already shows the new mode while the controls still belong to the old one.
void CIMSettingsMeasControlPage::Collect(bool readRunMode) {
  if (!Ready()) return;
  CConfigSettings& r = *m_pRecord;
  if (readRunMode && m_cbRunMode->currentIndex() >= 0) {
    m_nRunMode = m_cbRunMode->currentData().toInt();
    Write(r.MeasurementControl, m_nRunMode);
  }
  m_nMeasHist = m_chkHistory->isChecked() ? 1 : 0;
  Write(r.MeasHistEnable, m_nMeasHist);
  switch (m_nRunMode) {
    case 1:
      m_nMeasTime = static_cast<int32_t>(m_time->GetTimeInSeconds());
      Write(r.MeasurementTime, m_nMeasTime);
      if (g_strInstrumentModel.rfind(u"Q47", 0) == 0) {
        m_nCounts = m_nMeasTime < 60 ? 1 : m_edCounter->GetInt();
        Write(r.MeasCounts, m_nCounts);
      }
      break;
    case 2: {
      m_nStableTime = static_cast<int32_t>(m_time->GetTimeInSeconds());
      Write(r.StableTime, m_nStableTime);
      const float typed = m_edDelta->GetFloat();
      // Compared through DeltaTenths and not as floats, so a difference lost in that conversion
      // neither replaces the stored value nor sets Modified.
      if (DeltaTenths(typed) != DeltaTenths(r.DeltadB)) {
        m_fDelta = typed;
        r.DeltadB = typed;
        r.Modified = 1;
      }
      break;
    }
    // From this case on, the values go to the record without passing through the copies, so a
    // caller that redraws afterwards must also run CollectPickedTimes.
    case 3:
      Write(r.ClockSynchEnable, m_chkSync->isChecked() ? 1 : 0);
      Write(r.IntervalTime, m_interval->GetTimeInSeconds());
      if (m_cbAutoStore->currentIndex() >= 0) Write(r.DailyStoreEnable, m_cbAutoStore->currentData().toInt());
      Write(r.DailyStoreTime, TimeOfDay(m_storeTime));
      Write(r.DailyAutoCalCheckEnable, m_chkCal->isChecked() ? 1 : 0);
      Write(r.DailyAutoCalTime, TimeOfDay(m_calTime));
      break;
    case 4:
    case 5: {
      Write(r.ClockSynchEnable, m_chkSync->isChecked() ? 1 : 0);
      Write(r.IntervalTime, m_interval->GetTimeInSeconds());
      // The dates enter the record here, not in OnDatesKillFocus, and TimeOf turns them from local
      // midnight to UTC.
      Write(r.StartDate, TimeOf(m_dateStart->date()));
      Write(r.EndDate, TimeOf(m_dateEnd->date()));
      Write(r.StartTime1, m_start[0]->GetTimeInSeconds());
      Write(r.EndTime1, m_end[0]->GetTimeInSeconds());
      // Mode 4 uses the first block alone and leaves the stored second and third blocks and the
      // block count untouched.
      if (m_nRunMode == 5) {
        Write(r.NumTimers, m_nNumTimers);
        Write(r.StartTime2, m_start[1]->GetTimeInSeconds());
        Write(r.EndTime2, m_end[1]->GetTimeInSeconds());
        Write(r.StartTime3, m_start[2]->GetTimeInSeconds());
        Write(r.EndTime3, m_end[2]->GetTimeInSeconds());
      }
      break;
    }
    default:
      break;
  }
}

// The time pickers are connected to no handler, so this is how their values reach the copies
// before a redraw.
void CIMSettingsMeasControlPage::CollectPickedTimes() {
  if (!Ready()) return;
  CConfigSettings& r = *m_pRecord;
  // Only a picker shown and enabled: one the user cannot reach holds the copy it was drawn from,
  // or nothing at all, and must not replace the record's value.
  auto picked = [](const CMyDateTimeCtrl* p) { return !p->isHidden() && p->isEnabled(); };
  // isHidden looks at the picker's own state, so a picker still counts when only the page around
  // it is out of sight.
  if (picked(m_storeTime)) {
    m_nDailyStoreTime = TimeOfDay(m_storeTime);
    Write(r.DailyStoreTime, m_nDailyStoreTime);
  }
  if (picked(m_calTime)) {
    m_nDailyCalTime = TimeOfDay(m_calTime);
    Write(r.DailyAutoCalTime, m_nDailyCalTime);
  }
  int32_t* starts[3] = {&r.StartTime1, &r.StartTime2, &r.StartTime3};
  int32_t* ends[3] = {&r.EndTime1, &r.EndTime2, &r.EndTime3};
  for (int i = 0; i < 3; ++i) {
    if (picked(m_start[i])) {
      m_startTime[i] = static_cast<int32_t>(m_start[i]->GetTimeInSeconds());
      Write(*starts[i], m_startTime[i]);
    }
    if (picked(m_end[i])) {
      m_endTime[i] = static_cast<int32_t>(m_end[i]->GetTimeInSeconds());
      Write(*ends[i], m_endTime[i]);
    }
  }
}

void CIMSettingsMeasControlPage::OnRunModeChanged() {
  if (!Ready() || m_cbRunMode->currentIndex() < 0) return;
  const int mode = m_cbRunMode->currentData().toInt();
  if (mode == m_pRecord->MeasurementControl) return;
  CollectPickedTimes();  // the copies too: the mode chosen again is drawn from them
  Collect(false);        // the old mode's controls first
  // The switch must wait until both collections are done: Collect picks its fields by m_nRunMode,
  // and the picker test depends on what the old mode left visible. Going from mode 4 to 1, the
  // first start time is saved in m_startTime[0] and drawn again when mode 4 returns.
  m_nRunMode = mode;
  m_pRecord->MeasurementControl = mode;
  m_pRecord->Modified = 1;
  ShowPage();
}

void CIMSettingsMeasControlPage::OnTimeKillFocus() {
  if (!Ready()) return;
  const int32_t seconds = static_cast<int32_t>(m_time->GetTimeInSeconds());
  if (m_nRunMode == 1) {
    m_nMeasTime = seconds;
    // For 0 s the count becomes 1, the user is told, the copy becomes 1 s, the record gets that 1,
    // and ShowPage puts it in the field.
    if (seconds < 60) {
      m_nCounts = 1;
      Write(m_pRecord->MeasCounts, 1);
      m_edCounter->SetInt(1);
    }
    if (seconds == 0) {
      Tell(IDS_TIME_SET_TO_ONE, platform::MB_OK);
      m_nMeasTime = 1;
    }
    Write(m_pRecord->MeasurementTime, m_nMeasTime);
    ShowPage();
  } else if (m_nRunMode == 2) {
    const bool minimum = Q47FirmwareAtLeast(1.51f) || (g_strInstrumentModel.rfind(u"Vyx", 0) == 0 && g_pCommMngr &&
                                                        g_pCommMngr->m_fFirmwareVersion >= 1.51f);
    // The refusal leaves the record alone: 20 goes into the copy and the field, and is written
    // when the field is left again or Collect runs. If the model and version test fails, shorter
    // times pass.
    if (seconds < 20 && minimum) {
      Tell(IDS_STABLE_MINIMUM, platform::MB_OK);
      m_nStableTime = 20;
      m_time->SetTimeInSeconds(20);
      m_time->setFocus();
      m_time->selectAll();
      return;
    }
    m_nStableTime = seconds;
    Write(m_pRecord->StableTime, seconds);
    ShowPage();
  }
}

void CIMSettingsMeasControlPage::OnIntervalKillFocus() {
  if (!Ready()) return;
  const int32_t seconds = static_cast<int32_t>(m_interval->GetTimeInSeconds());
  // The minimum goes into the copy and the field but not yet into the record; the next time the
  // field is left, it is written.
  if (seconds < 60) {
    Tell(IDS_INTERVAL_MINIMUM, platform::MB_OK);
    m_nInterval = 60;
    m_interval->SetTimeInSeconds(60);
    m_interval->setFocus();
    return;
  }
  m_nInterval = seconds;
  Write(m_pRecord->IntervalTime, seconds);
}

void CIMSettingsMeasControlPage::OnDeltaKillFocus() {
  if (!Ready() || !m_edDelta->ValidateFloatRange(0.0f, 5.0f, true)) return;
  const float value = m_edDelta->GetFloat();
  m_fDelta = value;
  Write(m_pRecord->DeltadB, value);
  ShowPage();
}

void CIMSettingsMeasControlPage::OnCounterKillFocus() {
  if (!Ready() || !m_edCounter->ValidateIntRange(1, 99999, true)) return;
  m_nCounts = m_edCounter->GetInt();
  Write(m_pRecord->MeasCounts, m_nCounts);
  ShowPage();
}

// Changes only the copies. A start after the end is reported but kept; equal dates raise no
// message.
void CIMSettingsMeasControlPage::OnDatesKillFocus() {
  if (!Ready()) return;
  m_startDate = TimeOf(m_dateStart->date());
  m_endDate = TimeOf(m_dateEnd->date());
  if (m_startDate > m_endDate) Tell(IDS_BAD_DATES, platform::MB_OK);
}

// Reads the dates and times from the controls, not the copies, so the check sees what is on the
// page now. Dates use WallClock instead of TimeOf to lie on the same scale as m_now.
TimerSetting CIMSettingsMeasControlPage::Timers() const {
  TimerSetting t;
  t.runMode = m_nRunMode;
  t.numTimers = m_nNumTimers;
  t.startDate = WallClock(m_dateStart->date());
  t.endDate = WallClock(m_dateEnd->date());
  for (int i = 0; i < 3; ++i) {
    t.start[i] = static_cast<int32_t>(m_start[i]->GetTimeInSeconds());
    t.end[i] = static_cast<int32_t>(m_end[i]->GetTimeInSeconds());
  }
  return t;
}

// FALSE comes from two cases only: an interval under 60 s from mode 3 on, and a measuring time of
// 0 in mode 1. Timer messages are given first and do not affect the result.
BOOL CIMSettingsMeasControlPage::ValidatePage() {
  if (!Ready() || m_nRunMode < 0) return TRUE;
  // The timer warnings never stop Save or Upload.
  for (int id : CheckTimers(Timers(), m_now())) Tell(id, platform::MB_OK | platform::MB_ICONINFORMATION);
  if (m_nRunMode >= 3 && m_interval->GetTimeInSeconds() < 60) {
    Tell(IDS_INTERVAL_MINIMUM, platform::MB_OK);
    return FALSE;
  }
  if (m_nRunMode == 1 && m_time->GetTimeInSeconds() == 0) {
    Tell(IDS_TIME_ZERO, platform::MB_OK);
    return FALSE;
  }
  return TRUE;
}
