/*
 * Builds the event settings controls and keeps them in step with the settings record. UpdatePage
 * carries record values to the controls. Edits, lists and boxes go back to the record through
 * Write as each is finished or clicked, and CollectPage writes the edits again when the page is
 * left. RefreshEnables derives the enabled state of dependent controls from the record, so
 * handlers store first and refresh afterwards. Changes that affect which samples fit around an
 * event end in CheckSampleConflicts, which may ask the user and correct both record and edits.
 */
#include "instmgr/settings/settings_event_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "controls/validated_edit.h"
#include "instmgr/settings/event_history_rules.h"
#include "instmgr/sheet/im_messages.h"
#include "instmgr/settings/settings_page_set.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "records/levels/level_format.h"

namespace {

// SoundRule shows this text by its id, while the page's other messages pass id 0 together with
// their own text.
const platform::StringResource kSettingsEventPageStrings[] = {
    {CIMSettingsEventHistoryPage::IDS_RATE_CHANGED, "Sound Recording Sample Rate changed to 8 kHz."}};
const platform::StringTableRegistrar kSettingsEventPageRegistrar(kSettingsEventPageStrings,
                                                                 std::size(kSettingsEventPageStrings));

const char* const kPeriodWarning = "Warning: Event Time History Period must be less than the Event Minimum Duration.";
const char* const kConflict =
    "Settings are in conflict. Do you want them automatically fixed?\r\rIf not, you may proceed but there will be "
    "samples missing from the beginning of the event and no pre-trigger samples.";
// The position in this table is the code stored in ExceedTHPeriod, because each item is added with
// its index as data. The entries must also stay in ascending order: OnEventTimeHistory walks
// towards index 0 to find a shorter period.
const char* const kPeriods[] = {"20 ms", "50 ms", "100 ms", "200 ms", "500 ms", "1 s", "2 s", "5 s"};

CMyEdit* Edit(QWidget* parent, const char* mask) {
  auto* e = new CMyEdit(parent);
  e->SetMask(mask);
  return e;
}

// Searching backwards from position 0 makes this a prefix test, so longer model names starting
// with the given text match too. Without a communication manager the version is unknown and the
// answer is false.
bool FirmwareAtLeast(const char16_t* model, float v) {
  return g_strInstrumentModel.rfind(model, 0) == 0 && g_pCommMngr && g_pCommMngr->m_fFirmwareVersion >= v;
}

}  // namespace

// Creates every control once, whatever the instrument supports; OnInitDialog later decides which
// are visible. Controls created on the page itself move to the panel whose layout receives them,
// so hiding or disabling that panel covers them as well.
CIMSettingsEventHistoryPage::CIMSettingsEventHistoryPage()
    : CIMSettingsSubPage("Exceedences", 0),
      m_chkHistory(new QCheckBox("Event History:", this)),
      m_cbMethod(new QComboBox(this)),
      m_cbResponse(new QComboBox(this)),
      m_chkTimeHistory(new QCheckBox("Event Time History:", this)),
      m_cbPeriod(new QComboBox(this)),
      m_chkSpectral(new QCheckBox("Spectral Mode", this)),
      m_grpSnapshot(new QGroupBox("Event Sound Snapshots", this)),
      m_chkSnapshot(new QCheckBox("Save Snapshot:", m_grpSnapshot)),
      m_history(new QWidget(this)),
      m_timeHistory(new QWidget(this)),
      m_dynamic(new QWidget(this)) {
  auto* levels = new QGroupBox("Trigger Levels", this);
  auto* ll = new QGridLayout(levels);
  const char* names[] = {"SPL 1:", "SPL 2:", "Peak 1:", "Peak 2:", "Peak 3:"};
  for (int i = 0; i < 5; ++i) {
    // Each level has its own row widget, so that label, edit and unit of the last two rows, Peak 2
    // and Peak 3, can be hidden as one through m_peak23.
    auto* row = new QWidget(levels);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    m_edLevel[i] = Edit(row, "##.#");
    rl->addWidget(new QLabel(names[i], row));
    rl->addLayout(WithUnit(m_edLevel[i], "dB", row));
    ll->addWidget(row, i, 0);
    if (i >= 3) m_peak23[i - 3] = row;
    // The index is captured by value because the loop variable is gone when the signal fires. A
    // level outside 0 to 200 dB is not written.
    connect(m_edLevel[i], &QLineEdit::editingFinished, this, [this, i] {
      if (Ready() && m_edLevel[i]->ValidateFloatRange(0.0f, 200.0f, true))
        Write(m_pRecord->ExceedenceTriggerLevel[i], m_edLevel[i]->GetFloat());
    });
  }
  m_edMinDur = Edit(m_history, "#.#");
  m_edCont = Edit(m_history, "#");
  auto* hl = new QFormLayout(m_history);
  hl->addRow("Minimum Duration:", WithUnit(m_edMinDur, "s", m_history));
  hl->addRow("Continuation Period", WithUnit(m_edCont, "s", m_history));
  m_cbMethod->addItem("Level", 0);
  m_cbMethod->addItem("Dynamic", 1);
  for (int i = 1; i <= 5; ++i) m_cbResponse->addItem(QString::number(i));
  m_edOffset = Edit(m_dynamic, "##.#");
  auto* dl = new QFormLayout(m_dynamic);
  dl->addRow("Trigger Method", m_cbMethod);
  dl->addRow("Dynamic Trigger Offset:", WithUnit(m_edOffset, "dB", m_dynamic));
  dl->addRow("Dynamic Response:", m_cbResponse);
  for (int i = 0; i < 8; ++i) m_cbPeriod->addItem(kPeriods[i], i);
  m_edPre = Edit(m_timeHistory, "##");
  m_edPost = Edit(m_timeHistory, "##");
  m_edMaxSamples = Edit(m_timeHistory, "##");
  auto* tl = new QFormLayout(m_timeHistory);
  tl->addRow("Event T.H. Period:", m_cbPeriod);
  auto* prePost = new QHBoxLayout;
  prePost->addWidget(m_edPre);
  prePost->addWidget(m_edPost);
  tl->addRow("Pre/Post Trigger:", prePost);
  tl->addRow("Maximum Samples:", m_edMaxSamples);
  tl->addRow(m_chkSpectral);
  m_edSnapTime = Edit(m_grpSnapshot, "#");
  m_edPreTrig = Edit(m_grpSnapshot, "#");
  auto* sl = new QFormLayout(m_grpSnapshot);
  sl->addRow(m_chkSnapshot);
  sl->addRow("Snapshot Time:", WithUnit(m_edSnapTime, "s", m_grpSnapshot));
  sl->addRow("Pre-Trigger Time:", WithUnit(m_edPreTrig, "s", m_grpSnapshot));
  auto* grid = new QGridLayout(this);
  grid->addWidget(levels, 0, 0);
  grid->addWidget(m_grpSnapshot, 1, 0);
  auto* right = new QVBoxLayout;
  right->addWidget(m_chkHistory);
  right->addWidget(m_history);
  right->addWidget(m_dynamic);
  right->addWidget(m_chkTimeHistory);
  right->addWidget(m_timeHistory);
  right->addStretch();
  grid->addLayout(right, 0, 1, 2, 1);

  // The boxes are connected to clicked, which setChecked does not emit, so refreshing the page
  // from the record does not run these handlers.
  connect(m_chkHistory, &QCheckBox::clicked, this, &CIMSettingsEventHistoryPage::OnEventHistory);
  connect(m_chkTimeHistory, &QCheckBox::clicked, this, &CIMSettingsEventHistoryPage::OnEventTimeHistory);
  connect(m_chkSnapshot, &QCheckBox::clicked, this, [this](bool on) {
    if (!Ready()) return;
    Write(m_pRecord->SaveSnpShtEnable, on ? 1 : 0);
    RefreshEnables();
    SoundRule();
  });
  connect(m_chkSpectral, &QCheckBox::clicked, this, [this](bool on) {
    if (!Ready()) return;
    Write(m_pRecord->ExceedSpectraLn, on ? 1 : 0);
    RefreshEnables();
  });
  connect(m_cbMethod, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!Ready() || index < 0) return;
    Write(m_pRecord->TriggerMethod, m_cbMethod->itemData(index).toInt());
    RefreshEnables();
  });
  // The record counts responses from 1 and the list from 0: choosing "3" is index 2 and stores 3.
  // UpdatePage subtracts the 1 again.
  connect(m_cbResponse, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (Ready() && index >= 0) Write(m_pRecord->DynamicResponse, index + 1);
  });
  connect(m_cbPeriod, &QComboBox::currentIndexChanged, this, [this] { OnPeriodChanged(); });
  connect(m_edMinDur, &QLineEdit::editingFinished, this, &CIMSettingsEventHistoryPage::OnMinDurationKillFocus);
  // Connects an integer edit to one record field. The inner lambda copies all its parameters,
  // since they belong to a call that has returned by the time editing finishes. With conflicts
  // set, the sample check runs, but only if Write reports that the field was stored, so leaving an
  // unchanged edit asks nothing.
  auto intEdit = [this](CMyEdit* e, int lo, int hi, int32_t SettingsFields::*field, bool conflicts) {
    connect(e, &QLineEdit::editingFinished, this, [this, e, lo, hi, field, conflicts] {
      if (!Ready() || !e->ValidateIntRange(lo, hi, true)) return;
      if (Write(m_pRecord->*field, e->GetInt()) && conflicts) CheckSampleConflicts();
    });
  };
  intEdit(m_edCont, 0, 9, &SettingsFields::ExceedContPeriod, true);
  intEdit(m_edPre, 0, 99, &SettingsFields::ExceedThPreRecordCnt, true);
  intEdit(m_edPost, 0, 99, &SettingsFields::ExceedThPostRecordCount, false);
  intEdit(m_edMaxSamples, 10, 9999, &SettingsFields::ExceedThMaxCount, false);
  intEdit(m_edSnapTime, 1, 999, &SettingsFields::SnapShotPeriod, false);
  intEdit(m_edPreTrig, 0, 5, &SettingsFields::PreTrigPeriod, false);
  connect(m_edOffset, &QLineEdit::editingFinished, this, [this] {
    if (Ready() && m_edOffset->ValidateFloatRange(3.0f, 99.0f, true)) Write(m_pRecord->DynamicTrigOffset, m_edOffset->GetFloat());
  });
}

// Shows only what the option mask and the instrument's firmware allow: everything optional is
// hidden first, then switched on group by group. The values are filled in last by UpdatePage.
void CIMSettingsEventHistoryPage::OnInitDialog() {
  if (!m_pRecord) return;
  const uint32_t mask = m_pRecord->OptionMask;
  // With no communication manager the instrument is treated like an early Vyx, and the Peak 2 and
  // Peak 3 rows stay hidden. A Vyx at 1.05 hides them, one at 1.1 shows them.
  const bool vyxOld = !g_pCommMngr || (g_strInstrumentModel.rfind(u"Vyx", 0) == 0 && g_pCommMngr->m_fFirmwareVersion < 1.096f);
  for (QWidget* w : m_peak23) w->setVisible(!vyxOld);
  for (QWidget* w : std::initializer_list<QWidget*>{m_chkHistory, m_history, m_dynamic, m_chkTimeHistory, m_timeHistory,
                                                    m_grpSnapshot})
    w->setVisible(false);
  if (mask & 0x10) {
    m_chkHistory->setVisible(true);
    m_history->setVisible(true);
    // The time history needs both mask bits and recent firmware. A Vyx at 1.1 with 0x10 and 0x20
    // set shows the history box and its durations, but neither the time history nor the trigger
    // method.
    if (FirmwareAtLeast(u"Q47", 1.008f) || FirmwareAtLeast(u"Vyx", 1.2f)) {
      if (mask & 0x20) {
        m_chkTimeHistory->setVisible(true);
        m_timeHistory->setVisible(true);
      }
      m_dynamic->setVisible(true);
    }
  }
  if (mask & 0x8) m_grpSnapshot->setVisible(true);
  UpdatePage();
}

// Looks at the general time history, not the event one: it must be enabled and its period code
// must be 21, 22 or 23. RefreshEnables then locks the event history and snapshot boxes.
bool CIMSettingsEventHistoryPage::Fast() const {
  const int32_t p = m_pRecord->TimeHistoryPeriod;
  return m_pRecord->TimeHistoryEnable && (p == 21 || p == 22 || p == 23);
}

// The list takes precedence over the record, so OnPeriodChanged can judge a newly picked period
// before storing it. The record's code serves only while nothing is selected.
double CIMSettingsEventHistoryPage::SelectedPeriodSeconds() const {
  const int code = m_cbPeriod->currentIndex() >= 0 ? m_cbPeriod->currentData().toInt() : m_pRecord->ExceedTHPeriod;
  return PeriodCodeToSeconds(static_cast<unsigned>(code));
}

void CIMSettingsEventHistoryPage::Warn(const QString& text) { IMMessage(this, 0, platform::MB_OK | platform::MB_ICONWARNING, text); }

void CIMSettingsEventHistoryPage::SoundRule() {
  if (LimitSoundSampleRate(*m_pRecord)) IMMessage(this, IDS_RATE_CHANGED, platform::MB_OK);
}

// Loads the edits and lists from the record, then leaves the boxes to RefreshEnables. Text not yet
// stored in the record is overwritten.
void CIMSettingsEventHistoryPage::UpdatePage() {
  if (!Ready()) return;
  CConfigSettings& r = *m_pRecord;
  // The minimum duration is raised to the 0.1 s that its edit accepts as lowest. The record is
  // assigned directly here, not through Write.
  if (r.ExceedMinDur < 0.1f) r.ExceedMinDur = 0.1f;
  for (int i = 0; i < 5; ++i) m_edLevel[i]->SetFloat(r.ExceedenceTriggerLevel[i]);
  m_edMinDur->SetFloat(r.ExceedMinDur);
  m_edCont->SetInt(r.ExceedContPeriod);
  m_edOffset->SetFloat(r.DynamicTrigOffset);
  m_edPre->SetInt(r.ExceedThPreRecordCnt);
  m_edPost->SetInt(r.ExceedThPostRecordCount);
  m_edMaxSamples->SetInt(r.ExceedThMaxCount);
  m_edSnapTime->SetInt(r.SnapShotPeriod);
  m_edPreTrig->SetInt(r.PreTrigPeriod);
  SelectQuietly(m_cbMethod, r.TriggerMethod);
  SelectQuietly(m_cbResponse, r.DynamicResponse - 1);
  SelectQuietly(m_cbPeriod, r.ExceedTHPeriod);
  // Remembering the loaded code lets OnPeriodChanged tell a new choice from the one already shown.
  m_nLastPeriod = r.ExceedTHPeriod;
  RefreshEnables();
}

// Sets the boxes from the record and works from the outer switch inwards, as each level depends on
// the one before: event history, then event time history, then spectral mode. Each box must be set
// before its state is read for the next level.
void CIMSettingsEventHistoryPage::RefreshEnables() {
  if (!Ready()) return;
  const CConfigSettings& r = *m_pRecord;
  const bool fast = Fast();
  SetCheckedQuietly(m_chkSnapshot, r.SaveSnpShtEnable != 0);
  m_chkSnapshot->setEnabled(!fast);
  for (QWidget* w : std::initializer_list<QWidget*>{m_edSnapTime, m_edPreTrig}) w->setEnabled(m_chkSnapshot->isChecked());
  SetCheckedQuietly(m_chkHistory, r.ExceedHistEnable != 0);
  m_chkHistory->setEnabled(!fast);
  // While the fast time history runs, a ticked event history box counts as off for everything
  // below it, though the tick itself remains.
  const bool history = m_chkHistory->isChecked() && !fast;
  m_history->setEnabled(history);
  m_cbMethod->setEnabled(history);
  m_chkTimeHistory->setEnabled(history);
  SetCheckedQuietly(m_chkTimeHistory, r.ExceedTHEnable != 0);
  const bool timeHistory = history && m_chkTimeHistory->isChecked();
  m_timeHistory->setEnabled(timeHistory);
  SetCheckedQuietly(m_chkSpectral, r.ExceedSpectraLn != 0);
  // Spectral mode also needs a nonzero OBABandWidth and at least one of the two lowest option
  // bits.
  m_chkSpectral->setEnabled(timeHistory && r.OBABandWidth != 0 && (r.OptionMask & 0x3));
  const bool dynamic = history && r.TriggerMethod == 1;
  m_edOffset->setEnabled(dynamic);
  m_cbResponse->setEnabled(dynamic);
}

// Only the edits are collected, because lists and boxes write to the record as soon as they
// change.
void CIMSettingsEventHistoryPage::CollectPage() {
  if (!Ready()) return;
  CConfigSettings& r = *m_pRecord;
  for (int i = 0; i < 5; ++i) Write(r.ExceedenceTriggerLevel[i], m_edLevel[i]->GetFloat());
  Write(r.ExceedMinDur, m_edMinDur->GetFloat());
  Write(r.ExceedContPeriod, m_edCont->GetInt());
  Write(r.DynamicTrigOffset, m_edOffset->GetFloat());
  Write(r.ExceedThPreRecordCnt, m_edPre->GetInt());
  Write(r.ExceedThPostRecordCount, m_edPost->GetInt());
  Write(r.ExceedThMaxCount, m_edMaxSamples->GetInt());
  Write(r.SnapShotPeriod, m_edSnapTime->GetInt());
  Write(r.PreTrigPeriod, m_edPreTrig->GetInt());
}

// Validation runs on the record before the edits are collected. If it does not pass, nothing is
// collected and false is returned.
bool CIMSettingsEventHistoryPage::OnKillActive() {
  if (!Ready()) return true;
  if (!ValidatePage()) return false;
  CollectPage();
  return true;
}

// Messages are shown whether or not the validation passes. On failure the page is reloaded, so the
// controls show what the record holds.
BOOL CIMSettingsEventHistoryPage::ValidatePage() {
  if (!Ready()) return TRUE;
  const EventValidation v = ValidateEventHistory(*m_pRecord);
  for (const QString& text : v.messages) Warn(text);
  if (!v.pass) UpdatePage();
  return v.pass ? TRUE : FALSE;
}

// Compares the record's minimum duration with the period and the pre and post counts shown on the
// page, and offers one question for both kinds of conflict. Answering no leaves the conflicting
// values in place.
void CIMSettingsEventHistoryPage::CheckSampleConflicts() {
  // One question at a time: the handlers that run while it is open do not ask again.
  if (m_bChecking || !Ready()) return;
  m_bChecking = true;
  CConfigSettings& r = *m_pRecord;
  if (r.ExceedMinDur < 0.1f) r.ExceedMinDur = 0.1f;
  // The leading :: picks the free function, which this method's own name would otherwise hide.
  const SampleConflicts c = ::CheckSampleConflicts(r, SelectedPeriodSeconds(), m_edPre->GetInt(), m_edPost->GetInt());
  if ((c.a || c.b) && IMMessage(this, 0, platform::MB_YESNO | platform::MB_ICONQUESTION, kConflict) == platform::IDYES) {
    if (c.a) {
      // This assignment bypasses Write, so Modified is raised explicitly below.
      r.ExceedMinDur = c.fixedMinDur;
      m_edMinDur->SetFloat(c.fixedMinDur);
      r.Modified = 1;
    }
    if (c.b) {
      Write(r.ExceedContPeriod, c.fixedCont);
      m_edCont->SetInt(c.fixedCont);
    }
  }
  // Must be reached on every path after the flag is set; an early return above would silence the
  // check for the life of the page.
  m_bChecking = false;
}

// The record is written first because the refresh, the sample rate rule and the conflict check all
// read it. Switching off needs no conflict check.
void CIMSettingsEventHistoryPage::OnEventHistory(bool on) {
  if (!Ready()) return;
  Write(m_pRecord->ExceedHistEnable, on ? 1 : 0);
  RefreshEnables();
  SoundRule();
  if (on) CheckSampleConflicts();
}

// Switching on may shorten the chosen period, since one longer than the minimum duration is not
// accepted.
void CIMSettingsEventHistoryPage::OnEventTimeHistory(bool on) {
  if (!Ready()) return;
  Write(m_pRecord->ExceedTHEnable, on ? 1 : 0);
  RefreshEnables();
  if (!on) return;
  const float minDur = m_edMinDur->GetFloat();
  // With a minimum duration of 0.3 s and "1 s" selected, the search passes over 500 ms and settles
  // on 200 ms. If no shorter period exists the selection stays, and the warning appears either
  // way.
  if (SelectedPeriodSeconds() > minDur) {
    // The longest shorter period before the selected one.
    for (int i = m_cbPeriod->currentIndex() - 1; i >= 0; --i)
      if (PeriodCodeToSeconds(static_cast<unsigned>(m_cbPeriod->itemData(i).toInt())) < minDur) {
        SelectQuietly(m_cbPeriod, i);
        Write(m_pRecord->ExceedTHPeriod, m_cbPeriod->itemData(i).toInt());
        m_nLastPeriod = m_pRecord->ExceedTHPeriod;
        break;
      }
    Warn(kPeriodWarning);
  }
  CheckSampleConflicts();
}

// A period longer than the minimum duration is refused: the list returns to the record's period
// and nothing is stored.
void CIMSettingsEventHistoryPage::OnPeriodChanged() {
  if (!Ready() || m_cbPeriod->currentIndex() < 0) return;
  const int code = m_cbPeriod->currentData().toInt();
  if (SelectedPeriodSeconds() > m_edMinDur->GetFloat()) {
    SelectQuietly(m_cbPeriod, m_pRecord->ExceedTHPeriod);
    Warn(kPeriodWarning);
    return;
  }
  // A new period is checked once, whether it is new to the record or to the page.
  const bool stored = Write(m_pRecord->ExceedTHPeriod, code);
  // True when the code differs from the last one this page handled, even if the record already
  // held it.
  const bool seen = code != m_nLastPeriod;
  m_nLastPeriod = code;
  if (stored || seen) CheckSampleConflicts();
}

// The counterpart of the test in OnPeriodChanged, applied only while the event time history is
// ticked. With a 1 s period, entering 0.5 is refused and the record's duration returns to the
// edit.
void CIMSettingsEventHistoryPage::OnMinDurationKillFocus() {
  if (!Ready() || !m_edMinDur->ValidateFloatRange(0.1f, 9.9f, true)) return;
  const float value = m_edMinDur->GetFloat();
  if (m_chkTimeHistory->isChecked() && SelectedPeriodSeconds() > value) {
    m_edMinDur->SetFloat(m_pRecord->ExceedMinDur);
    Warn(kPeriodWarning);
    return;
  }
  if (Write(m_pRecord->ExceedMinDur, value)) CheckSampleConflicts();
}
