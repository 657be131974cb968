/*
 * Edits the sound-level measurement settings directly in the settings record. The constructor
 * connects the controls to record fields; OnInitDialog fills the lists, hides what the option
 * mask, instrument family or firmware rules out, and hands over to ShowPage, which draws the
 * record and ends in EnablePass. The bandwidth list has its own handler because other settings
 * depend on it. Typed Ln percentiles reach the record only through CollectPage, so a ShowPage that
 * runs before it puts the stored values back in the edits.
 */
#include "instmgr/settings/settings_measurement_page.h"

#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "controls/validated_edit.h"
#include "instmgr/sheet/im_messages.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "records/record/norv_record.h"

namespace {

using M = CIMSettingsMeasurementPage;
const platform::StringResource kSettingsMeasurementPageStrings[] = {
    {M::IDS_CAPTION, "Measurement"},
    {M::IDS_ALL_TH_OBA_OFF, "All Time History OBA metrics will be turned off.\n"},
    {M::IDS_SPECTRAL_LN_OFF, "Spectral Ln Mode will be turned off.\n"},
    {M::IDS_THIRD_TH_OBA_OFF, "1/3 Time History OBA metrics will be turned off.\n"},
    {M::IDS_OCTAVE_TH_OBA_OFF, "1/1 Time History OBA metrics will be turned off.\n"},
};
const platform::StringTableRegistrar kSettingsMeasurementPageRegistrar(kSettingsMeasurementPageStrings,
                                                                       std::size(kSettingsMeasurementPageStrings));

struct Entry {
  const char* text;
  int data;
};
constexpr Entry kWeightings[] = {{"A Weight", 1}, {"C Weight", 2}, {"Z Weight", 3}};
// Peak codes differ from the RMS ones: "A Weight" is 4 here but 1 in kWeightings, so the two
// tables cannot be merged.
constexpr Entry kPeakWeightings[] = {{"A Weight", 4}, {"C Weight", 2}, {"Z Weight", 5}};
constexpr Entry kDetectors[] = {{"Fast", 1}, {"Slow", 2}, {"Impulse", 3}};
// Code 3 needs both bandwidths, so OnInitDialog drops it as soon as either option bit is missing.
constexpr Entry kBandwidths[] = {{"Off", 0}, {"1/1 Octave", 1}, {"1/3 Octave", 2}, {"1/1 and 1/3", 3}};
constexpr Entry kObaWeightings[] = {{"A Weight", 0}, {"C Weight", 1}, {"Z Weight", 2}};

// Rebuilds a list and selects by code, not by position; a code missing from the table leaves
// nothing selected. Signals stay blocked because adding the first item to an empty QComboBox
// selects it, and the connected handler would then write that entry into the record.
template <size_t N>
void Fill(QComboBox* list, const Entry (&table)[N], int select) {
  list->blockSignals(true);
  list->clear();
  for (const Entry& e : table) list->addItem(e.text, e.data);
  list->setCurrentIndex(list->findData(select));
  list->blockSignals(false);
}

void RemoveData(QComboBox* list, int data) {
  if (const int at = list->findData(data); at >= 0) list->removeItem(at);
}

// Radio buttons with the same parent exclude each other in Qt, so each pair must be given its own
// group box as parent.
QRadioButton* Radio(const char* text, QWidget* parent, QLayout* layout) {
  auto* r = new QRadioButton(text, parent);
  layout->addWidget(r);
  return r;
}

}  // namespace

// The added half hundredth keeps float error from dropping a step: 33.3f is stored as about
// 33.2999992, which would truncate to 3329 unshifted, but shifted it gives 33304 or 33305
// thousandths and so 3330.
int64_t LnHundredths(float value) {
  const float shifted = value + 0.005f;
  const double thousandths = std::trunc(static_cast<double>(shifted) * 1000.0);
  return static_cast<int64_t>(std::trunc(thousandths / 10.0));
}

CIMSettingsMeasurementPage::CIMSettingsMeasurementPage()
    : CIMSettingsSubPage(Res(IDS_CAPTION), IDD),
      m_cbWeighting(new QComboBox(this)),
      m_cbPeak(new QComboBox(this)),
      m_cbDetector(new QComboBox(this)),
      m_cbBandwidth(new QComboBox(this)),
      m_cbObaWeighting(new QComboBox(this)),
      m_chkSpectralLn(new QCheckBox("Spectral Ln Mode", this)),
      m_grpGain(new QGroupBox("Gain", this)),
      m_grpOba(new QGroupBox("OBA Settings", this)),
      m_grpMaxSpectrum(new QGroupBox("OBA Max Spectrum", this)) {
  auto* levels = new QFormLayout;
  levels->addRow("Frequency Weighting", m_cbWeighting);
  levels->addRow("Peak Weighting", m_cbPeak);
  levels->addRow("Detector", m_cbDetector);
  auto* integration = new QGroupBox("Integration Method", this);
  auto* il = new QHBoxLayout(integration);
  m_rbLinear = Radio("Linear", integration, il);
  m_rbExponential = Radio("Exponential", integration, il);
  auto* gl = new QHBoxLayout(m_grpGain);
  m_rbGainNone = Radio("None", m_grpGain, gl);
  m_rbGain20 = Radio("20 dB", m_grpGain, gl);
  auto* ln = new QGroupBox("Ln Percentiles", this);
  auto* lnl = new QGridLayout(ln);
  for (int i = 0; i < 6; ++i) {
    m_edLn[i] = new CMyEdit(ln);
    m_edLn[i]->setObjectName(QString("Ln%1").arg(i + 1));
    // Fills two columns of three, each a label beside its edit: i = 4 lands in row 1, with the
    // label in column 2 and the edit in column 3.
    lnl->addWidget(new QLabel(QString::number(i + 1), ln), i % 3, (i / 3) * 2);
    lnl->addWidget(m_edLn[i], i % 3, (i / 3) * 2 + 1);
    connect(m_edLn[i], &QLineEdit::editingFinished, this, [this, i] { OnLnKillFocus(i); });
  }
  auto* obaForm = new QFormLayout;
  obaForm->addRow("OBA Bandwidth", m_cbBandwidth);
  obaForm->addRow("Freq. Weighting", m_cbObaWeighting);
  auto* range = new QGroupBox("OBA Range", m_grpOba);
  auto* rl = new QHBoxLayout(range);
  m_rbRangeNormal = Radio("Normal", range, rl);
  m_rbRangeLow = Radio("Low", range, rl);
  auto* ml = new QHBoxLayout(m_grpMaxSpectrum);
  m_rbAtLmax = Radio("At Lmax", m_grpMaxSpectrum, ml);
  m_rbBinMax = Radio("Bin Max", m_grpMaxSpectrum, ml);
  auto* ol = new QVBoxLayout(m_grpOba);
  ol->addLayout(obaForm);
  ol->addWidget(range);
  ol->addWidget(m_grpMaxSpectrum);
  auto* layout = new QGridLayout(this);
  layout->addLayout(levels, 0, 0);
  layout->addWidget(integration, 1, 0);
  layout->addWidget(m_grpGain, 2, 0);
  layout->addWidget(ln, 3, 0);
  layout->addWidget(m_grpOba, 0, 1, 3, 1);
  layout->addWidget(m_chkSpectralLn, 3, 1);

  // Stores the item's code rather than its position, so "A Weight" in the peak list writes 4, not
  // 0. An index of -1 means no selection and must not overwrite the field.
  auto listWrites = [this](QComboBox* list, int32_t SettingsFields::*field) {
    connect(list, &QComboBox::currentIndexChanged, this, [this, list, field](int index) {
      if (m_pRecord && index >= 0) Write(m_pRecord->*field, list->itemData(index).toInt());
    });
  };
  listWrites(m_cbWeighting, &SettingsFields::RMSWeighting);
  listWrites(m_cbPeak, &SettingsFields::PeakWeighting);
  listWrites(m_cbDetector, &SettingsFields::Detector);
  listWrites(m_cbObaWeighting, &SettingsFields::OBAFreqWeighting);
  // Qt emits clicked for user actions but not for setChecked, so drawing the page does not write
  // these fields. The first button stores 0 and the second 1.
  auto radioWrites = [this](QRadioButton* off, QRadioButton* on, int32_t SettingsFields::*field) {
    connect(off, &QRadioButton::clicked, this, [this, field] { if (m_pRecord) Write(m_pRecord->*field, 0); });
    connect(on, &QRadioButton::clicked, this, [this, field] { if (m_pRecord) Write(m_pRecord->*field, 1); });
  };
  radioWrites(m_rbLinear, m_rbExponential, &SettingsFields::Integration);
  radioWrites(m_rbGainNone, m_rbGain20, &SettingsFields::Gain20dB);
  radioWrites(m_rbRangeNormal, m_rbRangeLow, &SettingsFields::OBARange);
  radioWrites(m_rbAtLmax, m_rbBinMax, &SettingsFields::OBASpectraMax);
  connect(m_chkSpectralLn, &QCheckBox::clicked, this,
          [this](bool on) { if (m_pRecord) Write(m_pRecord->SpectralLnMode, on ? 1 : 0); });
  // Not wired through listWrites, since a new bandwidth must also drop the time-history metrics it
  // no longer supports.
  connect(m_cbBandwidth, &QComboBox::currentIndexChanged, this, [this] { OnBandwidthChanged(); });
}

// Fast means that time history is on and its period code is 21, 22 or 23. ShowPage then disables
// exponential integration and EnablePass disables the Spectral Ln box. Reads m_pRecord unchecked,
// so callers test Ready() first.
bool CIMSettingsMeasurementPage::FastTimeHistory() const {
  const int32_t p = m_pRecord->TimeHistoryPeriod;
  return m_pRecord->TimeHistoryEnable && (p == 21 || p == 22 || p == 23);
}

// Runs only with a record attached. A null CommMngr is allowed: the page then counts as not Q47,
// which hides the gain box and Spectral Ln, and the firmware test is skipped.
void CIMSettingsMeasurementPage::OnInitDialog() {
  if (!m_pRecord) return;
  const CConfigSettings& r = *m_pRecord;
  Fill(m_cbWeighting, kWeightings, r.RMSWeighting);
  Fill(m_cbPeak, kPeakWeightings, r.PeakWeighting);
  Fill(m_cbDetector, kDetectors, r.Detector);
  const CNorvCommMngr* m = r.CommMngr;
  const bool q47 = m && m->m_nInstrumentFamily == 3;
  m_grpGain->setVisible(q47);
  m_chkSpectralLn->setVisible(q47);
  const uint32_t mask = r.OptionMask;
  // Without either octave option, Spectral Ln is hidden even on a Q47, so this must follow the
  // family test above. The bandwidth list then stays empty, which OnBandwidthChanged ignores.
  if (!(mask & 0x3)) {
    m_grpOba->setVisible(false);
    m_chkSpectralLn->setVisible(false);
  } else {
    Fill(m_cbObaWeighting, kObaWeightings, r.OBAFreqWeighting);
    Fill(m_cbBandwidth, kBandwidths, r.OBABandWidth);
    m_cbBandwidth->blockSignals(true);
    // Bit 0x1 allows 1/3 octave and bit 0x2 allows 1/1 octave. A mask of 0x1 alone removes codes 3
    // and 1 and leaves Off and 1/3. Removing entries shifts positions, so this list must be
    // searched by code from here on.
    if (!(mask & 0x1)) RemoveData(m_cbBandwidth, 3), RemoveData(m_cbBandwidth, 2);
    if (!(mask & 0x2)) RemoveData(m_cbBandwidth, 3), RemoveData(m_cbBandwidth, 1);
    m_cbBandwidth->blockSignals(false);
    if (m && m->m_fFirmwareVersion < 1.096f) m_grpMaxSpectrum->setVisible(false);
  }
  for (CMyEdit* e : m_edLn) e->SetMask("##.##");
  ShowPage();
}

void CIMSettingsMeasurementPage::ShowPage() {
  if (!Ready()) return;
  const CConfigSettings& r = *m_pRecord;
  for (int i = 0; i < 6; ++i) m_edLn[i]->SetFloat(r.LNPercentage[i]);
  SetCheckedQuietly(m_chkSpectralLn, r.SpectralLnMode != 0);
  // The levels lists are shown by position: a code the list does not know shows its first
  // (or, for the peak, its last) entry and stays in the record until the user picks.
  SelectQuietly(m_cbWeighting, CNorvRecord::FreqWeightingCodeToIndex(r.RMSWeighting));
  SelectQuietly(m_cbPeak, CNorvRecord::PeakWeightingCodeToIndex(r.PeakWeighting));
  // Codes 1 to 3 map to positions 0 to 2; any other code shows an empty selection.
  SelectQuietly(m_cbDetector, r.Detector >= 1 && r.Detector <= 3 ? r.Detector - 1 : -1);
  SetCheckedQuietly(r.Integration ? m_rbExponential : m_rbLinear, true);
  m_rbExponential->setEnabled(!FastTimeHistory());
  const CNorvCommMngr* m = r.CommMngr;
  if (m && m->m_nInstrumentFamily == 3) SetCheckedQuietly(r.Gain20dB ? m_rbGain20 : m_rbGainNone, true);
  m_cbBandwidth->blockSignals(true);
  // Looked up by code because entries may have been removed: with only the 1/3 option, code 2 sits
  // at position 1. A stored bandwidth that is not offered shows as no selection.
  m_cbBandwidth->setCurrentIndex(m_cbBandwidth->findData(r.OBABandWidth));
  m_cbBandwidth->blockSignals(false);
  SelectQuietly(m_cbObaWeighting, r.OBAFreqWeighting);
  SetCheckedQuietly(r.OBARange ? m_rbRangeLow : m_rbRangeNormal, true);
  SetCheckedQuietly(r.OBASpectraMax ? m_rbBinMax : m_rbAtLmax, true);
  EnablePass();
}

// Spectral Ln, band weighting and max spectrum make sense only with a bandwidth chosen. Kept apart
// from ShowPage so that OnBandwidthChanged can refresh these states without redrawing the Ln edits
// and losing typed text.
void CIMSettingsMeasurementPage::EnablePass() {
  if (!Ready()) return;
  const bool bands = m_pRecord->OBABandWidth != 0;
  m_chkSpectralLn->setEnabled(bands && !FastTimeHistory());
  m_cbObaWeighting->setEnabled(bands);
  m_grpMaxSpectrum->setEnabled(bands);
}

// Stores the new bandwidth, then clears the time-history metric bits that no longer fit it: Off
// clears both groups, 1/1 clears the 1/3 bits, 1/3 clears the 1/1 bits, and code 3 clears nothing.
// Choosing the value already stored does nothing, so it raises no message and does not mark the
// record modified.
void CIMSettingsMeasurementPage::OnBandwidthChanged() {
  if (!Ready() || m_cbBandwidth->currentIndex() < 0) return;
  CConfigSettings& r = *m_pRecord;
  const int32_t value = m_cbBandwidth->currentData().toInt();
  if (value == r.OBABandWidth) return;
  r.OBABandWidth = value;
  // Clears time-history metric bits; true when one was set.
  auto clear = [&r](uint32_t bits) {
    const bool had = (r.THMiscFlags & bits) != 0;
    r.THMiscFlags &= ~bits;
    return had;
  };
  QString text;
  if (value == 0) {
    // clear() must stay on the left of the &&: the bits go even when time history is off, and only
    // the message depends on it.
    if (clear(0xFF000000u) && r.TimeHistoryEnable) text += Res(IDS_ALL_TH_OBA_OFF);
    if (m_chkSpectralLn->isChecked() || r.ExceedSpectraLn) {
      SetCheckedQuietly(m_chkSpectralLn, false);
      text += Res(IDS_SPECTRAL_LN_OFF);
    }
  } else if (value == 1 && (r.OptionMask & 0x1)) {
    // The top four bits hold the 1/3 metrics and the next four the 1/1 metrics: flags of
    // 0x31000000 become 0x01000000 here, and the 1/1 metric survives.
    if (clear(0xF0000000u) && r.TimeHistoryEnable) text += Res(IDS_THIRD_TH_OBA_OFF);
  } else if (value == 2 && (r.OptionMask & 0x2) && (r.OptionMask & 0x1)) {
    if (clear(0x0F000000u) && r.TimeHistoryEnable) text += Res(IDS_OCTAVE_TH_OBA_OFF);
  }
  // Each string ends in a newline, so switching to Off can report two losses in one box.
  if (!text.isEmpty()) platform::MessageBoxText(text);
  r.Modified = 1;
  EnablePass();
}

// Checks the typed percentile against 0 to 100 but does not store it; CollectPage does that.
void CIMSettingsMeasurementPage::OnLnKillFocus(int i) {
  if (!m_pRecord) return;
  m_edLn[i]->ValidateFloatRange(0.0f, 100.0f, true);
}

void CIMSettingsMeasurementPage::CollectPage() {
  if (!Ready()) return;
  for (int i = 0; i < 6; ++i) {
    const float typed = m_edLn[i]->GetFloat();
    // Comparing hundredths keeps a mere display round trip from marking the record modified: a
    // stored 33.333 read back as 33.33 gives 3333 on both sides and stays as it was.
    if (LnHundredths(typed) != LnHundredths(m_pRecord->LNPercentage[i])) {
      m_pRecord->LNPercentage[i] = typed;
      m_pRecord->Modified = 1;
    }
  }
}
