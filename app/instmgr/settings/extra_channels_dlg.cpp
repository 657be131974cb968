/*
 * Builds a dialog whose check boxes switch single bits in two flag words of the settings record.
 * The constructor creates the boxes, then RefreshControls decides from the option mask, the period
 * code, the model and the firmware which are shown and enabled, and ShowChecks ticks them from the
 * record. A click goes to OnBox, which changes that box's bit. The dialog keeps the record's
 * pointer, not a copy, so the record has to outlive it.
 */
#include "instmgr/settings/extra_channels_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "config/config_context.h"
#include "config/config_settings.h"

namespace {

struct BoxBits {
  const char* text;
  int word;  // 1 THMiscFlags, 2 THFlags3
  uint32_t bit;
};
// Indexed by the Box enum, so a new box needs its row at the same position here as in the enum.
const BoxBits kBoxBits[CNorvMiscTimeHistoryDlg::kBoxes] = {
    {"Battery Voltage", 1, 0x800},       {"Internal Temperature", 1, 0x2000},
    {"External Power Voltage", 1, 0x1000}, {"Preamp Temperature", 1, 0x4000},
    {"Preamp Humidity", 1, 0x8000},      {"Tms (millisecond accuracy)", 2, 0x800},
    {"Wind Speed", 1, 0x10000},          {"Gust Direction", 1, 0x20000},
    {"Gust Speed", 2, 0x1},              {"ADC1 Avg.", 1, 0x40000},
    {"ADC1 Max", 2, 0x2},                {"ADC1 Min", 2, 0x4},
    {"ADC2 Avg.", 1, 0x80000},           {"ADC2 Max", 2, 0x8},
    {"ADC2 Min", 2, 0x10},
};
const char* const kVaisalaTexts[6] = {"Avg Temp", "Max Temp", "Min Temp", "Avg Humidity", "Max Humidity", "Min Humidity"};

uint32_t& Word(CConfigSettings& r, int word) { return word == 1 ? r.THMiscFlags : r.THFlags3; }
bool Fast(int code) { return code >= 21 && code <= 23; }

}  // namespace

CNorvMiscTimeHistoryDlg::CNorvMiscTimeHistoryDlg(CConfigSettings* record, uint32_t optionMask, QWidget* parent)
    : QDialog(parent),
      m_pRecord(record),
      m_dwOptionMask(optionMask),
      m_grpMisc(new QGroupBox("Miscellaneous", this)),
      m_grpWeather(new QGroupBox("Weather", this)) {
  setWindowTitle("Advanced Time History");
  auto* misc = new QVBoxLayout(m_grpMisc);
  auto* weather = new QVBoxLayout(m_grpWeather);
  for (int i = 0; i < kBoxes; ++i) {
    // The enum order also splits the groups: boxes up to kTms go under Miscellaneous, the rest
    // under Weather.
    m_box[i] = new QCheckBox(kBoxBits[i].text, i <= kTms ? m_grpMisc : m_grpWeather);
    (i <= kTms ? misc : weather)->addWidget(m_box[i]);
    // clicked comes from the user and not from setChecked, so the refresh code can tick and untick
    // boxes without writing to the record through OnBox.
    connect(m_box[i], &QCheckBox::clicked, this, [this, i] { OnBox(i); });
  }
  // Weather option 2 only renames the six ADC boxes; their positions and record bits stay the
  // same.
  if (m_pRecord && m_pRecord->WeatherOption == 2)
    for (int i = 0; i < 6; ++i) m_box[kAdc1Avg + i]->setText(kVaisalaTexts[i]);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* columns = new QHBoxLayout;
  columns->addWidget(m_grpMisc);
  columns->addWidget(m_grpWeather);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(buttons);
  // This order matters: RefreshControls may clear bits in the record, and ShowChecks must read
  // them afterwards.
  RefreshControls();
  ShowChecks();
}

// True when time history is on and the period code is none of 0, 1 and 21 to 23. It reads the
// record without a null test, so callers test m_pRecord first.
bool CNorvMiscTimeHistoryDlg::SlowEnough() const {
  const int code = m_pRecord->TimeHistoryPeriod;
  return m_pRecord->TimeHistoryEnable && code != 0 && code != 1 && !Fast(code);
}

void CNorvMiscTimeHistoryDlg::RefreshControls() {
  if (!m_pRecord) return;
  CConfigSettings& r = *m_pRecord;
  // Everything starts hidden, so a box left over from an earlier refresh cannot stay visible when
  // its conditions no longer hold.
  for (QCheckBox* b : m_box) b->hide();
  m_grpMisc->hide();
  m_grpWeather->hide();
  const bool slow = SlowEnough();
  const bool weather = slow && r.WeatherOption >= 1;
  m_grpWeather->setEnabled(weather);
  for (int i = kWindSpeed; i < kBoxes; ++i) {
    m_box[i]->setEnabled(weather);
    if (!weather) m_box[i]->setChecked(false);
    if (m_dwOptionMask & 0x200) m_box[i]->show();
  }
  if (m_dwOptionMask & 0x200) m_grpWeather->show();
  m_grpMisc->show();
  const ConfigContext& ctx = GetConfigContext();
  const bool q47 = ctx.IsQ47();
  if (m_dwOptionMask & 0x20) {
    for (int i : {kBattery, kIntTemp}) {
      m_box[i]->show();
      m_box[i]->setEnabled(slow);
    }
    if (q47) {
      m_box[kPreampTemp]->show();
      m_box[kPreampHum]->show();
      DWORD code = 0;
      if (g_pCommMngr && g_pCommMngr->GetMiscTimeHistoryFlags(&code)) {
        const bool offered = slow && (code == 4 || code == 11);
        m_box[kPreampTemp]->setEnabled(offered);
        m_box[kPreampHum]->setEnabled(offered);
      }
      m_box[kExtPower]->show();
      m_box[kExtPower]->setEnabled(slow);
    }
  }
  const int code = r.TimeHistoryPeriod;
  const bool newer = (q47 && ctx.FirmwareVersion() >= 1.2f) || (!q47 && ctx.FirmwareVersion() >= 1.3f);
  // From the newer firmware on, codes below 5 offer the time stamp as well as the fast codes. Code
  // 3 on a Q47 shows the box at firmware 1.2 but not at 1.1.
  const bool tms = newer ? code < 5 || Fast(code) : Fast(code);
  m_box[kTms]->setVisible(tms);
  m_box[kTms]->setEnabled(tms && r.TimeHistoryEnable);
  // Unlike the weather boxes, these five lose their record bits too when the period is unsuitable.
  // The mask must match their rows in kBoxBits; the time stamp's bit lives in the other word and
  // is left alone.
  if (!slow) {
    for (int i : {kBattery, kExtPower, kIntTemp, kPreampTemp, kPreampHum}) m_box[i]->setChecked(false);
    r.THMiscFlags &= ~(0x800u | 0x1000u | 0x2000u | 0x4000u | 0x8000u);
  }
}

void CNorvMiscTimeHistoryDlg::ShowChecks() {
  if (!m_pRecord) return;
  CConfigSettings& r = *m_pRecord;
  auto check = [&](int i) { m_box[i]->setChecked((Word(r, kBoxBits[i].word) & kBoxBits[i].bit) != 0); };
  // Weather boxes that cannot log at this period stay unchecked; the record keeps their bits
  // until the time-history page's next refresh.
  if ((m_dwOptionMask & 0x200) && SlowEnough() && r.WeatherOption >= 1)
    for (int i = kWindSpeed; i < kBoxes; ++i) check(i);
  if (m_dwOptionMask & 0x20) {
    for (int i : {kBattery, kExtPower, kIntTemp}) check(i);
    if (GetConfigContext().IsQ47()) {
      check(kPreampTemp);
      check(kPreampHum);
    }
  }
  const ConfigContext& ctx = GetConfigContext();
  const bool newer = (ctx.IsQ47() && ctx.FirmwareVersion() >= 1.2f) || (!ctx.IsQ47() && ctx.FirmwareVersion() >= 1.3f);
  if ((m_dwOptionMask & (0x20 | 0x1000)) && newer) check(kTms);
}

void CNorvMiscTimeHistoryDlg::OnBox(int i) {
  if (!m_pRecord) return;
  uint32_t& word = Word(*m_pRecord, kBoxBits[i].word);
  // The old value is kept so that Modified is raised only when the bit really changes.
  const uint32_t before = word;
  if (m_box[i]->isChecked())
    word |= kBoxBits[i].bit;
  else
    word &= ~kBoxBits[i].bit;
  if (word != before) m_pRecord->Modified = 1;
}
