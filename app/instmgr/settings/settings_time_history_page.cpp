/*
 * Lets the user switch time-history logging, choose its period and tick the logged channels, each
 * choice going straight into the settings record. Activation, a container refresh, the enable box
 * and a new period all lead to ApplyChannelRules, which gathers the instrument's state, gets a
 * ThView from the rules and has Render draw it. A channel box goes through OnBox instead, which
 * looks up its flag bits in that same view. The handlers hang on signals that user action sends,
 * so redrawing does not re-enter them.
 */
#include "instmgr/settings/settings_time_history_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "config/config_context.h"
#include "config/config_settings.h"
#include "controls/item_data_combo.h"
#include "instmgr/settings/extra_channels_dlg.h"
#include "instmgr/sheet/im_messages.h"
#include "instmgr/settings/settings_page_set.h"
#include "platform/uihook.h"

namespace {

const char* const kRowLabels[kThRows] = {"Leq:",      "Peak:",      "Slow Lmax:", "Fast Lmax:", "Impl Lmax:", "Slow Lmin:",
                                         "Fast Lmin:", "Impl Lmin:", "Slow SPL:",  "Fast SPL:",  "Impl SPL:"};

void Apply(QCheckBox* box, const ThBoxView& v) {
  box->setVisible(v.shown);
  box->setEnabled(v.enabled);
  box->setChecked(v.checked);
}

}  // namespace

// The box starts as a child of the page; adding it to a group's layout reparents it, so hiding
// that group hides the box too. Its pointer serves as its identity in OnBox and BitsOf.
QCheckBox* CIMSettingsTimeHistoryPage::NewBox(const QString& text) {
  auto* box = new QCheckBox(text, this);
  connect(box, &QCheckBox::clicked, this, [this, box] { OnBox(box); });
  return box;
}

CIMSettingsTimeHistoryPage::CIMSettingsTimeHistoryPage()
    : CIMSettingsSubPage("Time History", 0),
      m_chkEnable(new QCheckBox("Enable Time History:", this)),
      m_lblPeriod(new QLabel("Period", this)),
      m_cbPeriod(new CMyComboBox(this)),
      m_grpLevels(new QGroupBox("Time History", this)),
      m_grpOba(new QGroupBox("OBA Spectra", this)),
      m_btnAdvanced(new QPushButton("&Advanced", this)) {
  m_runAdvanced = [this](CConfigSettings* record, uint32_t mask) {
    CNorvMiscTimeHistoryDlg dlg(record, mask, this);
    dlg.exec();
  };
  auto* levels = new QGridLayout(m_grpLevels);
  const char* const columns[] = {"A", "C", "Z"};
  for (int col = 0; col < 3; ++col) levels->addWidget(new QLabel(columns[col], m_grpLevels), 0, col + 1);
  // Row 0 holds the headings and column 0 the labels, so m_multi[1][2], the Z peak, sits at row 2,
  // column 3. The single boxes share this grid in column 4.
  for (int row = 0; row < kThRows; ++row) {
    levels->addWidget(new QLabel(kRowLabels[row], m_grpLevels), row + 1, 0);
    for (int col = 0; col < 3; ++col) {
      m_multi[row][col] = NewBox({});
      levels->addWidget(m_multi[row][col], row + 1, col + 1);
    }
  }
  const char* const singleLabels[kThsRows] = {"Leq:", "Peak:", "Lmax:", "Lmin:", "SPL:", "Slow SPL:", "Fast SPL:", "Impl SPL:"};
  for (int row = 0; row < kThsRows; ++row) {
    m_single[row] = NewBox(singleLabels[row]);
    levels->addWidget(m_single[row], row + 1, 4);
  }
  auto* oba = new QGridLayout(m_grpOba);
  oba->addWidget(new QLabel("1/1", m_grpOba), 0, 1);
  oba->addWidget(new QLabel("1/3", m_grpOba), 0, 2);
  const char* const obaLabels[kThoRows] = {"Leq:", "Lmax:", "Lmin:", "SPL:"};
  for (int row = 0; row < kThoRows; ++row) {
    oba->addWidget(new QLabel(obaLabels[row], m_grpOba), row + 1, 0);
    // m_oba is indexed column first, unlike m_multi: m_oba[0][row] is 1/1 and m_oba[1][row] is
    // 1/3. OnBox and Render depend on this order.
    for (int col = 0; col < 2; ++col) {
      m_oba[col][row] = NewBox({});
      oba->addWidget(m_oba[col][row], row + 1, col + 1);
    }
  }
  m_laftm5 = NewBox("LAFTM5:");
  m_lceq = NewBox("LCeq - LAeq:");
  m_lieq = NewBox("LIeq - Leq:");
  m_twa[0] = NewBox("1");
  m_twa[1] = NewBox("2");
  m_ln = NewBox("Ln Statistics");
  auto* others = new QGridLayout;
  others->addWidget(m_laftm5, 0, 0);
  others->addWidget(m_lceq, 1, 0);
  others->addWidget(m_lieq, 2, 0);
  auto* twa = new QHBoxLayout;
  twa->addWidget(new QLabel("LTWA", this));
  twa->addWidget(m_twa[0]);
  twa->addWidget(m_twa[1]);
  others->addLayout(twa, 3, 0);
  others->addWidget(m_ln, 4, 0);

  auto* top = new QHBoxLayout;
  top->addWidget(m_chkEnable);
  top->addWidget(m_lblPeriod);
  top->addWidget(m_cbPeriod);
  top->addStretch();
  top->addWidget(m_btnAdvanced);
  auto* left = new QVBoxLayout;
  left->addWidget(m_grpOba);
  left->addLayout(others);
  left->addStretch();
  auto* body = new QHBoxLayout;
  body->addLayout(left);
  body->addWidget(m_grpLevels);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(body, 1);

  connect(m_chkEnable, &QCheckBox::clicked, this, [this] { OnEnable(); });
  connect(m_cbPeriod, &QComboBox::activated, this, [this] { OnPeriodChanged(); });
  connect(m_btnAdvanced, &QPushButton::clicked, this, [this] { OnAdvanced(); });
}

// Reads into a local first, so a missing manager or a failed call leaves the last value of
// m_dwTactEnable in force.
void CIMSettingsTimeHistoryPage::ReadTactEnable() {
  DWORD tact = 0;
  if (m_pRecord && m_pRecord->CommMngr && m_pRecord->CommMngr->GetTactEnable(&tact)) m_dwTactEnable = tact;
}

// Each entry carries its period code as item data, since codes need not match list positions. A
// recorded period that is not offered gives findData -1 and so an empty selection.
void CIMSettingsTimeHistoryPage::FillPeriodCombo() {
  m_cbPeriod->clear();
  for (int code : ThOfferedPeriods(GetConfigContext().IsQ47(), m_pRecord->OptionMask))
    m_cbPeriod->addItem(ThPeriodText(code), code);
  m_cbPeriod->setCurrentIndex(m_cbPeriod->findData(m_pRecord->TimeHistoryPeriod));
}

// Without a record this must stop early, as FillPeriodCombo reads the record unchecked. The
// previous period starts out equal to the current one.
void CIMSettingsTimeHistoryPage::OnInitDialog() {
  if (!m_pRecord) return;
  m_dwOptionMask = m_pRecord->OptionMask;
  m_nPreviousPeriod = m_pRecord->TimeHistoryPeriod;
  ReadTactEnable();
  FillPeriodCombo();
}

bool CIMSettingsTimeHistoryPage::OnSetActive() { return RefreshPage(true); }

// Repeats the base class's one-time set-up because it goes to CIMPage directly, not through
// CIMSettingsSubPage::OnSetActive. With callBase false it returns false even though the refresh
// ran, so that result is no sign of failure.
bool CIMSettingsTimeHistoryPage::RefreshPage(bool callBase) {
  if (callBase && !CIMPage::OnSetActive()) return false;
  if (!m_bCreated) {
    m_bCreated = true;
    OnInitDialog();
  }
  ReadTactEnable();
  ApplyChannelRules();
  return callBase;
}

void CIMSettingsTimeHistoryPage::ApplyChannelRules() {
  if (!Ready()) return;
  ThInstrument in;
  const ConfigContext& ctx = GetConfigContext();
  in.mask = m_pRecord->OptionMask;
  in.q47 = ctx.IsQ47();
  in.firmware = ctx.FirmwareVersion();
  in.tactEnable = m_dwTactEnable;
  in.previousPeriod = m_nPreviousPeriod;
  in.facade = g_pCommMngr != nullptr;
  if (g_pCommMngr) {
    DWORD code = 0;
    in.preampRead = g_pCommMngr->GetMiscTimeHistoryFlags(&code);
    in.preampCode = static_cast<int>(code);
  }
  // The leading :: picks the free function of the rules; without it the name would mean this
  // member. Messages wait until after Render, so the page already shows the outcome when they
  // appear.
  m_view = ::ApplyChannelRules(*m_pRecord, in);
  Render();
  for (const std::string& m : m_view.messages)
    IMMessage(this, 0, platform::MB_OK, QString::fromStdString(m));
}

void CIMSettingsTimeHistoryPage::Render() {
  m_cbPeriod->setCurrentIndex(m_cbPeriod->findData(m_pRecord->TimeHistoryPeriod));
  m_chkEnable->setChecked(m_view.historyOn);
  m_cbPeriod->setEnabled(m_view.periodEnabled);
  m_lblPeriod->setEnabled(m_view.periodEnabled);
  m_btnAdvanced->setVisible(m_view.advancedShown);
  m_grpLevels->setVisible(m_view.levelGroupShown);
  m_grpOba->setVisible(m_view.obaGroupShown);
  m_grpOba->setEnabled(m_view.obaGroupEnabled);
  for (int row = 0; row < kThRows; ++row)
    for (int col = 0; col < 3; ++col) Apply(m_multi[row][col], m_view.multi[row][col]);
  for (int row = 0; row < kThsRows; ++row) Apply(m_single[row], m_view.single[row]);
  for (int col = 0; col < 2; ++col)
    for (int row = 0; row < kThoRows; ++row) Apply(m_oba[col][row], m_view.oba[col][row]);
  Apply(m_laftm5, m_view.laftm5);
  Apply(m_lceq, m_view.lceqLaeq);
  Apply(m_lieq, m_view.lieqLeq);
  Apply(m_twa[0], m_view.twa[0]);
  Apply(m_twa[1], m_view.twa[1]);
  Apply(m_ln, m_view.ln);
}

// Finds the box by pointer and returns the word index and mask from the last rules pass. A box
// that matches nothing earlier gets the Ln Statistics bits, so a new box needs its own test here.
ThBits CIMSettingsTimeHistoryPage::BitsOf(QCheckBox* box) const {
  for (int row = 0; row < kThRows; ++row)
    for (int col = 0; col < 3; ++col)
      if (m_multi[row][col] == box) return m_view.multi[row][col].bits;
  for (int row = 0; row < kThsRows; ++row)
    if (m_single[row] == box) return m_view.single[row].bits;
  for (int col = 0; col < 2; ++col)
    for (int row = 0; row < kThoRows; ++row)
      if (m_oba[col][row] == box) return m_view.oba[col][row].bits;
  if (box == m_laftm5) return m_view.laftm5.bits;
  if (box == m_lceq) return m_view.lceqLaeq.bits;
  if (box == m_lieq) return m_view.lieqLeq.bits;
  if (box == m_twa[0]) return m_view.twa[0].bits;
  if (box == m_twa[1]) return m_view.twa[1].bits;
  return m_view.ln.bits;
}

void CIMSettingsTimeHistoryPage::OnBox(QCheckBox* box) {
  if (!Ready()) return;
  CConfigSettings& r = *m_pRecord;
  // ThBits::word indexes this array: 0 THACZFlags, 1 THMiscFlags, 2 THFlags3. The order must stay
  // in step with the word numbers the rules hand out.
  uint32_t* words[3] = {&r.THACZFlags, &r.THMiscFlags, &r.THFlags3};
  for (int col = 0; col < 2; ++col) {
    for (int row = 0; row < kThoRows; ++row) {
      if (m_oba[col][row] != box) continue;
      // An octave box acts only where the bandwidth logs its column.
      const int value = col == 0 ? 1 : 2;
      // Bandwidth 1 accepts only column 0, 2 only column 1, and 3 both: with 1, a click on a 1/3
      // box returns here with the flags untouched.
      if (r.OBABandWidth != value && r.OBABandWidth != 3) return;
    }
  }
  const ThBits bits = BitsOf(box);
  // Kept for the comparison below, so a click that alters no bit does not mark the record
  // modified.
  const uint32_t before = *words[bits.word];
  if (box->isChecked())
    *words[bits.word] |= bits.bits;
  else
    *words[bits.word] &= ~bits.bits;
  if (*words[bits.word] != before) r.Modified = 1;
  // Only one octave Leq can be logged at a fast period.
  const int code = r.TimeHistoryPeriod;
  if (r.TimeHistoryEnable && code >= 21 && code <= 23 && box->isChecked()) {
    // At code 22, ticking the 1/3 Leq clears the 1/1 Leq bit and unticks its box, while ticking an
    // Lmax box finds no counterpart and changes nothing more.
    QCheckBox* other = box == m_oba[0][kThoLeq] ? m_oba[1][kThoLeq] : box == m_oba[1][kThoLeq] ? m_oba[0][kThoLeq] : nullptr;
    if (other) {
      const ThBits o = BitsOf(other);
      *words[o.word] &= ~o.bits;
      other->setChecked(false);
    }
  }
}

void CIMSettingsTimeHistoryPage::OnEnable() {
  if (!Ready()) return;
  CConfigSettings& r = *m_pRecord;
  Write(r.TimeHistoryEnable, m_chkEnable->isChecked() ? 1 : 0);
  ApplyChannelRules();
  if (LimitSoundSampleRate(r))
    IMMessage(this, 420, platform::MB_OK, "Sound Recording Sample Rate changed to 8 kHz.");
}

void CIMSettingsTimeHistoryPage::OnPeriodChanged() {
  if (!Ready() || m_cbPeriod->GetCurSelData() < 0) return;
  CConfigSettings& r = *m_pRecord;
  const int code = m_cbPeriod->GetCurSelData();
  // The list also signals when the current entry is picked again; returning then keeps
  // m_nPreviousPeriod from being overwritten with the current code. On a change from 5 to 21, say,
  // the rules receive 5 as the previous period and find 21 in the record.
  if (code == r.TimeHistoryPeriod) return;
  m_nPreviousPeriod = r.TimeHistoryPeriod;
  r.TimeHistoryPeriod = code;
  r.Modified = 1;
  ApplyChannelRules();
}

void CIMSettingsTimeHistoryPage::OnAdvanced() {
  if (Ready() && m_runAdvanced) m_runAdvanced(m_pRecord, m_pRecord->OptionMask);
}

// Returns true on each path: an empty selection is corrected, not refused. The record is corrected
// even if the page was not yet shown, in which case ApplyChannelRules just skips the redraw.
bool CIMSettingsTimeHistoryPage::ValidateSelection() {
  if (!m_pRecord || !m_pRecord->TimeHistoryEnable || !ThNothingSelected(*m_pRecord)) return true;
  m_pRecord->TimeHistoryEnable = 0;
  m_pRecord->Modified = 1;
  IMMessage(this, 0, platform::MB_OK, "No Time History options selected.\nTime History will be disabled.");
  ApplyChannelRules();
  return true;
}
