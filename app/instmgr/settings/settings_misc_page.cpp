/*
 * Edits the day, evening and night times with their penalties, the sound recording rate and range,
 * and the sound snapshot. The check box, radio buttons and rate list write to the record at once,
 * while the time pickers and number edits wait for CollectPage. Activate brings the page up in a
 * fixed order: UpdatePage loads the controls, ShowPage sets what is visible and enabled, and
 * FillSampleRates rebuilds the rate list and may change the stored rate.
 */
#include "instmgr/settings/settings_misc_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "controls/validated_edit.h"
#include "instmgr/sheet/im_messages.h"
#include "instmgr/settings/settings_page_set.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"

namespace {
using Misc = CIMSettingsMiscellaneousPage;
const platform::StringResource kSettingsMiscPageStrings[] = {
    {Misc::IDS_CAPTION, "Miscellaneous"},
    {Misc::IDS_RATE_CHANGED, "Sound Recording Sample Rate changed to 8 kHz."},
};
const platform::StringTableRegistrar kSettingsMiscPageRegistrar(kSettingsMiscPageStrings,
                                                                std::size(kSettingsMiscPageStrings));

// The position of each text is the rate code kept in the record, from 0 for 48 ksps to 3 for 8
// ksps, so the order must not change.
const char* const kRates[] = {"48 ksps", "24 ksps", "16 ksps", "8 ksps"};

// The record keeps times of day as hours times 100 plus minutes: 19:30 is 1930, and TimeOfHhmm
// splits it back into 19 and 30. A value such as 1275 has no valid minutes and becomes 00:00.
int32_t Hhmm(const QTimeEdit* picker) { return picker->time().hour() * 100 + picker->time().minute(); }
QTime TimeOfHhmm(int32_t v) {
  const QTime t(v / 100, v % 100);
  return t.isValid() ? t : QTime(0, 0);  // not a time of day: shown as midnight
}

}  // namespace

CIMSettingsMiscellaneousPage::CIMSettingsMiscellaneousPage()
    : CIMSettingsSubPage(IMText(IDS_CAPTION), IDD),
      m_edEvening(new CMyEdit(this)),
      m_edNight(new CMyEdit(this)),
      m_grpPeriods(new QGroupBox("Ldn and Lden", this)),
      m_grpRecording(new QGroupBox("Sound Recording", this)),
      m_cbRate(new QComboBox(this)),
      m_lblRange(new QLabel("Sound Record Range:", this)),
      m_rbLow(new QRadioButton("Low", this)),
      m_rbHi(new QRadioButton("Hi", this)),
      m_grpSnapshot(new QGroupBox("Sound Snapshot", this)),
      m_chkSnapshot(new QCheckBox("Enable:", this)),
      m_edSnapshot(new CMyEdit(this)) {
  auto* periods = new QFormLayout(m_grpPeriods);
  const char* labels[] = {"Day:", "Evening:", "Night:"};
  for (int i = 0; i < 3; ++i) {
    m_periods[i] = new QTimeEdit(m_grpPeriods);
    m_periods[i]->setDisplayFormat("HH:mm");
    periods->addRow(labels[i], m_periods[i]);
  }
  periods->addRow("Evening Penalty:", WithUnit(m_edEvening, "dB", m_grpPeriods));
  periods->addRow("Night Penalty:", WithUnit(m_edNight, "dB", m_grpPeriods));
  auto* recording = new QFormLayout(m_grpRecording);
  recording->addRow("Recording Sample Rate:", m_cbRate);
  auto* range = new QHBoxLayout;
  range->addWidget(m_rbLow);
  range->addWidget(m_rbHi);
  // Adding the row moves both radio buttons from the page into the recording box, so they hide and
  // show with it.
  recording->addRow(m_lblRange, range);
  auto* snapshot = new QFormLayout(m_grpSnapshot);
  snapshot->addRow(m_chkSnapshot);
  snapshot->addRow("Time:", WithUnit(m_edSnapshot, "s", m_grpSnapshot));
  auto* note = new QLabel("Sound Snapshot is taken at the beginning of each measurement or Measurement History record.",
                          m_grpSnapshot);
  note->setWordWrap(true);
  snapshot->addRow(note);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_grpPeriods);
  layout->addWidget(m_grpRecording);
  layout->addWidget(m_grpSnapshot);
  layout->addStretch();

  // Calls ShowPage so that the snapshot time edit follows the box at once; UpdatePage would also
  // reload the edits and discard typed values.
  connect(m_chkSnapshot, &QCheckBox::clicked, this, [this](bool on) {
    if (!m_pRecord) return;
    Write(m_pRecord->AudioSnpShtEnable, on ? 1 : 0);
    ShowPage();
  });
  // Qt emits activated only for a user's choice, so FillSampleRates can clear and refill the list
  // without writing to the record. The code comes from the item data because the short list starts
  // at code 2.
  connect(m_cbRate, &QComboBox::activated, this, [this](int index) {
    if (m_pRecord && index >= 0) Write(m_pRecord->AudioSampleRate, m_cbRate->itemData(index).toUInt());
  });
  connect(m_rbLow, &QRadioButton::clicked, this, [this] {
    if (m_pRecord) Write(m_pRecord->SoundRange, 0);
  });
  connect(m_rbHi, &QRadioButton::clicked, this, [this] {
    if (m_pRecord) Write(m_pRecord->SoundRange, 1);
  });
  // Leaving an edit only checks its range, 0 to 99.9 dB for the penalties; the value is stored by
  // CollectPage.
  for (CMyEdit* e : {m_edEvening, m_edNight})
    connect(e, &QLineEdit::editingFinished, this, [this, e] {
      if (m_pRecord) e->ValidateFloatRange(0.0f, 99.9f, true);
    });
  connect(m_edSnapshot, &QLineEdit::editingFinished, this, [this] {
    if (m_pRecord) m_edSnapshot->ValidateIntRange(1, 9999, true);
  });
}

void CIMSettingsMiscellaneousPage::OnInitDialog() {
  m_edSnapshot->SetMask("#");
  m_edEvening->SetMask("##.#");
  m_edNight->SetMask("##.#");
}

// Copies the record into the controls. Setting a check box or radio button in code emits no
// clicked signal, so nothing is written back.
void CIMSettingsMiscellaneousPage::UpdatePage() {
  if (!Ready()) return;
  const CConfigSettings& r = *m_pRecord;
  const int32_t periods[3] = {r.DayTime, r.EveningTime, r.NightTime};
  for (int i = 0; i < 3; ++i) m_periods[i]->setTime(TimeOfHhmm(periods[i]));
  m_chkSnapshot->setChecked(r.AudioSnpShtEnable != 0);
  m_edSnapshot->SetInt(static_cast<int>(r.AudioSnpShtPeriod));
  m_edEvening->SetFloat(r.EveningPenalty);
  m_edNight->SetFloat(r.NightPenalty);
  m_rbLow->setChecked(r.SoundRange == 0);
  m_rbHi->setChecked(r.SoundRange == 1);
  // The list is empty until FillSampleRates first runs, so the count test gives -1 then. Activate
  // calls that method afterwards, and it selects by code.
  m_cbRate->setCurrentIndex(static_cast<int>(r.AudioSampleRate) < m_cbRate->count() ? static_cast<int>(r.AudioSampleRate)
                                                                                   : -1);
}

// Option bit 0x8 shows sound recording, 0x400 the period times, and the snapshot needs both 0x8
// and 0x100. The snapshot controls also need measurement history to be on.
void CIMSettingsMiscellaneousPage::ShowPage() {
  if (!m_pRecord) return;
  const CConfigSettings& r = *m_pRecord;
  const uint32_t mask = r.OptionMask;
  const bool sound = mask & 0x8, snapshot = (mask & 0x8) && (mask & 0x100), periods = mask & 0x400;
  m_grpSnapshot->setVisible(snapshot);
  m_lblRange->setVisible(snapshot);
  m_chkSnapshot->setEnabled(r.MeasHistEnable != 0);
  m_edSnapshot->setEnabled(r.MeasHistEnable != 0);
  m_grpRecording->setVisible(sound);
  m_grpRecording->setEnabled(sound);
  // Narrows the state set above: the time edit also needs the box ticked. This reads the box and
  // not the record, so UpdatePage has to run first.
  if (sound) m_edSnapshot->setEnabled(m_chkSnapshot->isChecked() && r.MeasHistEnable != 0);
  m_grpPeriods->setVisible(periods);
}

// Offers all four rates only when sound recording is not in use and there is no network link;
// otherwise just 16 and 8 ksps. In that case a stored code of 0 or 1 becomes 3: 24 ksps (code 1)
// turns into 8 ksps and the record is marked modified, with a message only if the sound option is
// present. Needs a record attached.
void CIMSettingsMiscellaneousPage::FillSampleRates() {
  CConfigSettings& r = *m_pRecord;
  m_cbRate->clear();
  if (!SoundRecordingInUse(r) && !m_bNetworkLink) {
    for (int i = 0; i < 4; ++i) m_cbRate->addItem(kRates[i], i);
  } else {
    if (r.AudioSampleRate <= 1) {
      // Raised as a change of the record: it differs from what was read or stored.
      r.AudioSampleRate = 3;
      r.Modified = 1;
      if (r.OptionMask & 0x8) IMMessage(this, IDS_RATE_CHANGED, platform::MB_OK);
    }
    m_cbRate->addItem(kRates[2], 2);
    m_cbRate->addItem(kRates[3], 3);
  }
  // In the short list code 3 is found at position 1. A code that is not listed shows the first
  // entry, while the record keeps its value until the user picks.
  const int at = m_cbRate->findData(r.AudioSampleRate);
  m_cbRate->setCurrentIndex(at >= 0 ? at : (m_cbRate->count() ? 0 : -1));
}

void CIMSettingsMiscellaneousPage::Activate() {
  UpdatePage();
  ShowPage();
  FillSampleRates();
}

// Takes only the controls that no handler stores. Hidden ones are read too and return what
// UpdatePage loaded. The cast to unsigned relies on the snapshot time being in the 1 to 9999 range
// that its edit checks.
void CIMSettingsMiscellaneousPage::CollectPage() {
  if (!Ready()) return;
  CConfigSettings& r = *m_pRecord;
  Write(r.DayTime, Hhmm(m_periods[0]));
  Write(r.EveningTime, Hhmm(m_periods[1]));
  Write(r.NightTime, Hhmm(m_periods[2]));
  Write(r.AudioSnpShtPeriod, static_cast<uint32_t>(m_edSnapshot->GetInt()));
  Write(r.EveningPenalty, m_edEvening->GetFloat());
  Write(r.NightPenalty, m_edNight->GetFloat());
}
