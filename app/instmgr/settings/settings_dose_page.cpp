/*
 * Edits the record's two dosimeter sets, one at a time, and can trade criterion level against
 * duration at equal dose. ShowSet copies a set into the controls and CollectPage copies the
 * controls back; some handlers write to the set at once. The trade rests on a constant K, which
 * ComputeK takes from the shown values when the level or duration field gains focus, and the
 * field's editing-finished handler then uses K to work out the other value. The chooser dialog
 * only returns the name of a standard, which OnLoadStandard looks up to fill the controls.
 */
#include "instmgr/settings/settings_dose_page.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/typed_text.h"
#include "controls/validated_edit.h"
#include "instmgr/sheet/im_messages.h"
#include "platform/resources.h"
#include "records/levels/dose_table.h"

namespace {

const platform::StringResource kSettingsDosePageStrings[] = {
    {CIMSettingsDosePage::IDS_CAPTION, "Dosimeter"},
    {CNorvDoseDlg::IDS_CAPTION, "Standard Dose Criteria"},
};
const platform::StringTableRegistrar kSettingsDosePageRegistrar(kSettingsDosePageStrings,
                                                                std::size(kSettingsDosePageStrings));

}  // namespace

// The level change in dB that scales the allowed duration by ten, about the exchange rate divided
// by log10(2). At rate 5, 5 dB more gives 10^(-5/16.61), which is half the time. Rate 3 and
// unlisted rates use 10.
float DoseDivisor(int rate) {
  switch (rate) {
    case 4: return 13.29f;
    case 5: return 16.61f;
    case 6: return 20.0f;
    default: return 10.0f;
  }
}

// K is the duration scaled up by the level: 90 dB for 8 h at rate 3 gives 8 x 10^9. A zero
// duration gives 0 and a very high level overflows to infinity, which CanTrade turns away.
float EqualDoseConstant(float level, float duration, int rate) {
  return duration / std::pow(10.0f, -level / DoseDivisor(rate));
}

// With K at 8 x 10^9 and rate 3, 85 dB allows about 25.3 h and 93 dB about 4 h.
float DoseDurationFor(float k, float level, int rate) { return k * std::pow(10.0f, -level / DoseDivisor(rate)); }

// The inverse of DoseDurationFor: the same K with 4 h gives about 93 dB. K and the duration must
// be above zero for the logarithm.
float DoseLevelFor(float k, float duration, int rate) { return -DoseDivisor(rate) * std::log10(duration / k); }

// ---------------------------------------------------------------- the chooser

CNorvDoseDlg::CNorvDoseDlg(QWidget* parent) : QDialog(parent), m_list(new QTreeWidget(this)) {
  setWindowTitle(IMText(IDS_CAPTION));
  m_list->setRootIsDecorated(false);
  m_list->setAllColumnsShowFocus(true);
  m_list->setHeaderLabels({"Name", "Exch. Rate", "Threshold", "Criterion Level", "Criterion Duration", "Threshold"});
  for (size_t i = 0; i < kDoseStandardCount; ++i) {
    QStringList texts;
    for (const CString& t : GetDoseStandardListTexts(i)) texts << QString::fromStdU16String(t);
    new QTreeWidgetItem(m_list, texts);
  }
  // The columns keep their widths as a floor and grow to their headings and names, and the
  // dialog opens wide enough to show every column without scrolling.
  const int widths[] = {45, 75, 75, 80, 85, 75};
  int total = 0;
  for (int i = 0; i < 6; ++i) {
    m_list->resizeColumnToContents(i);
    m_list->setColumnWidth(i, std::max(widths[i], m_list->columnWidth(i)));
    total += m_list->columnWidth(i);
  }
  // The sum of the columns still needs the frame on both sides and a few spare pixels, or a scroll
  // bar could appear.
  m_list->setMinimumWidth(total + 2 * m_list->frameWidth() + 4);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Select standard dose criteria.", this));
  layout->addWidget(m_list);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CNorvDoseDlg::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CNorvDoseDlg::OnOK() {
  // With no current row the result stays empty although the dialog is accepted; the page treats
  // that like a cancel.
  if (QTreeWidgetItem* row = m_list->currentItem()) m_strResult = row->text(0).toStdU16String();
  accept();
}

// ---------------------------------------------------------------- the page

CIMSettingsDosePage::CIMSettingsDosePage()
    : CIMSettingsSubPage(IMText(IDS_CAPTION), IDD),
      m_cbDosimeter(new QComboBox(this)),
      m_edName(new CMyEdit(this)),
      m_cbRate(new QComboBox(this)),
      m_chkThreshold(new QCheckBox("Threshold Enable:", this)),
      m_edThreshold(new CMyEdit(this)),
      m_lblThresholdUnit(new QLabel("dB", this)),
      m_edLevel(new CMyEdit(this)),
      m_edDuration(new CMyEdit(this)),
      m_chkAuto(new QCheckBox("Auto-Calculate", this)) {
  // The chooser is held as a replaceable callable, so the page can be driven without opening a
  // modal dialog. An empty name means nothing was chosen.
  m_chooseStandard = [](QWidget* parent) {
    CNorvDoseDlg dlg(parent);
    return dlg.exec() == QDialog::Accepted ? dlg.m_strResult : CString();
  };
  auto* load = new QPushButton("Load Std. Criteria", this);
  auto* form = new QFormLayout;
  form->addRow("Select Dosimeter:", m_cbDosimeter);
  KeepOneLine(m_edName);
  form->addRow("Dosimeter Name", m_edName);
  form->addRow("Exchange Rate", m_cbRate);
  auto* threshold = new QHBoxLayout;
  threshold->addWidget(m_edThreshold);
  threshold->addWidget(m_lblThresholdUnit);
  form->addRow(m_chkThreshold, threshold);
  auto withUnit = [this](CMyEdit* edit, const char* unit) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(new QLabel(unit, this));
    return row;
  };
  form->addRow("Criterion Level", withUnit(m_edLevel, "dB"));
  form->addRow("Criterion Duration", withUnit(m_edDuration, "h"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_chkAuto);
  layout->addWidget(load);
  layout->addStretch();

  // Combo boxes also send currentIndexChanged when code moves the selection, so code that fills
  // them has to silence them. The check boxes use clicked, which only user action sends.
  connect(m_cbDosimeter, &QComboBox::currentIndexChanged, this, [this] { OnDosimeterChanged(); });
  connect(m_cbRate, &QComboBox::currentIndexChanged, this, [this] { OnRateChanged(); });
  connect(m_chkThreshold, &QCheckBox::clicked, this, &CIMSettingsDosePage::OnThresholdEnable);
  connect(m_chkAuto, &QCheckBox::clicked, this, &CIMSettingsDosePage::OnAutoCalculate);
  connect(m_edLevel, &QLineEdit::editingFinished, this, &CIMSettingsDosePage::OnLevelKillFocus);
  connect(m_edDuration, &QLineEdit::editingFinished, this, &CIMSettingsDosePage::OnDurationKillFocus);
  connect(m_edName, &QLineEdit::editingFinished, this, &CIMSettingsDosePage::OnNameKillFocus);
  connect(m_edThreshold, &QLineEdit::editingFinished, this, &CIMSettingsDosePage::OnThresholdKillFocus);
  connect(load, &QPushButton::clicked, this, &CIMSettingsDosePage::OnLoadStandard);
  m_edLevel->installEventFilter(this);
  m_edDuration->installEventFilter(this);
}

// Only observes the event and passes it on to the base class, so the field still gets its focus
// handling.
bool CIMSettingsDosePage::eventFilter(QObject* watched, QEvent* event) {
  // Entering the level or the duration fixes K for the trade.
  if ((watched == m_edLevel || watched == m_edDuration) && event->type() == QEvent::FocusIn && m_pRecord) ComputeK();
  return CIMSettingsSubPage::eventFilter(watched, event);
}

void CIMSettingsDosePage::OnInitDialog() {
  if (!m_pRecord) return;
  m_cbDosimeter->blockSignals(true);
  m_cbDosimeter->addItems({"Dosimeter 1", "Dosimeter 2"});
  m_cbDosimeter->blockSignals(false);
  // Adding the first item to an empty combo box selects it. Unblocked, that would reach
  // OnRateChanged as 3 dB and overwrite a stored rate of 5, for example.
  m_cbRate->blockSignals(true);
  // Items run from 3 to 6 dB, so the index is the rate minus 3; the other methods rely on this
  // offset.
  for (int rate = 3; rate <= 6; ++rate) m_cbRate->addItem(QString("%1 dB").arg(rate));
  m_cbRate->blockSignals(false);
  m_nSet = 0;
  SetCheckedQuietly(m_chkAuto, false);
  m_bAutoCalculate = FALSE;
  m_edThreshold->SetMask("###.#");
  m_edLevel->SetMask("###.#");
  m_edDuration->SetMask("##.#");
  ShowSet(0);
  // Has to follow ShowSet, because K is computed from the edit fields and not from the record.
  ComputeK();
}

// Falls back to the stored rate when the combo box has no selection, as happens when a stored rate
// lies outside 3 to 6.
int CIMSettingsDosePage::ShownRate() const {
  return m_cbRate->currentIndex() >= 0 ? m_cbRate->currentIndex() + 3 : m_pRecord->DoseSet[m_nSet].DoseExchangeRate;
}

void CIMSettingsDosePage::ComputeK() {
  // From what the page shows: criteria loaded from the standards or typed reach the set only
  // when the page is collected, and the trade must follow what the user sees.
  if (!m_pRecord) return;
  m_fK = EqualDoseConstant(m_edLevel->GetFloat(), m_edDuration->GetFloat(), ShownRate());
}

// Rejects zero, infinite and not-a-number K, so a trade cannot put a meaningless value into the
// set.
bool CIMSettingsDosePage::CanTrade() const { return std::isfinite(m_fK) && m_fK > 0.0f; }

void CIMSettingsDosePage::ShowSet(int set) {
  if (!Ready()) return;
  // Any index other than 1 falls back to the first set, which keeps m_nSet within the two sets.
  m_nSet = set == 1 ? 1 : 0;
  const ConfigDoseSet& s = Set();
  SelectQuietly(m_cbDosimeter, m_nSet);
  m_edName->setText(QString::fromStdU16String(s.DoseName));
  SelectQuietly(m_cbRate, static_cast<int>(s.DoseExchangeRate) - 3);
  SetCheckedQuietly(m_chkThreshold, s.DoseThreshEnable != 0);
  m_edThreshold->SetFloat(s.DoseThreshold);
  m_edLevel->SetFloat(s.DoseCriterionLevel);
  m_edDuration->SetFloat(s.DoseCriterionDuration);
  m_edThreshold->setEnabled(m_chkThreshold->isChecked());
  m_lblThresholdUnit->setEnabled(m_chkThreshold->isChecked());
}

void CIMSettingsDosePage::CollectPage() {
  if (!Ready()) return;
  ConfigDoseSet& s = Set();
  // A name the field refused (too long) keeps the stored one, as the refused numbers do.
  if (!m_edName->Refused()) Write(s.DoseName, m_edName->text().toStdU16String());
  // Without a selection the index is -1 and would be stored as rate 2, so the stored rate is kept
  // instead.
  if (m_cbRate->currentIndex() >= 0) Write(s.DoseExchangeRate, m_cbRate->currentIndex() + 3);
  Write(s.DoseThreshEnable, m_chkThreshold->isChecked() ? 1 : 0);
  Write(s.DoseThreshold, m_edThreshold->GetFloat());
  Write(s.DoseCriterionLevel, m_edLevel->GetFloat());
  Write(s.DoseCriterionDuration, m_edDuration->GetFloat());
}

void CIMSettingsDosePage::OnDosimeterChanged() {
  if (!m_pRecord) return;
  const int set = m_cbDosimeter->currentIndex();
  if (set < 0 || set == m_nSet) return;
  // The old set must be collected before ShowSet changes m_nSet and refills the fields, or its
  // edits would be lost. K needs no update here, since entering the level or duration field
  // computes it afresh.
  CollectPage();
  ShowSet(set);
}

void CIMSettingsDosePage::OnRateChanged() {
  if (!m_pRecord || m_cbRate->currentIndex() < 0) return;
  const int rate = m_cbRate->currentIndex() + 3;
  // Choosing the stored rate again leaves the record unmodified.
  if (rate == Set().DoseExchangeRate) return;
  Set().DoseExchangeRate = static_cast<uint8_t>(rate);
  // The shown level and duration stay as they are and become the starting point for trades at the
  // new rate: after a change from 3 to 5, it takes 5 dB instead of 3 to halve the duration.
  ComputeK();
  m_pRecord->Modified = 1;
}

void CIMSettingsDosePage::OnThresholdEnable(bool on) {
  if (!m_pRecord) return;
  Set().DoseThreshEnable = on ? 1 : 0;
  m_pRecord->Modified = 1;
  // Switching the threshold off only greys out its field; the value is kept for when it is
  // switched on again.
  m_edThreshold->setEnabled(on);
  m_lblThresholdUnit->setEnabled(on);
}

void CIMSettingsDosePage::OnAutoCalculate(bool on) {
  if (!m_pRecord) return;
  m_bAutoCalculate = on ? TRUE : FALSE;
  // A focus-in may have set K long before, so it is taken again from the values now shown.
  if (on) ComputeK();
}

void CIMSettingsDosePage::OnLevelKillFocus() {
  // The range check comes before the auto-calculate test, so the level is validated even when no
  // trade follows.
  if (!m_pRecord || !m_edLevel->ValidateFloatRange(20.0f, 200.0f, true) || !m_bAutoCalculate || !CanTrade()) return;
  // The trade keeps the dose; the collect pass raises Modified where the edits differ.
  ConfigDoseSet& s = Set();
  s.DoseCriterionLevel = m_edLevel->GetFloat();
  // K still dates from entering the field, so repeated edits do not pile up rounding: from 90 dB
  // and 8 h at rate 3, typing 93 gives about 4 h, and typing 90 again returns to 8 h.
  s.DoseCriterionDuration = DoseDurationFor(m_fK, s.DoseCriterionLevel, ShownRate());
  // Text set by code does not send editingFinished, so this does not start a trade back from the
  // duration.
  m_edDuration->SetFloat(s.DoseCriterionDuration);
}

void CIMSettingsDosePage::OnDurationKillFocus() {
  // The mirror of the level handler: a duration of 1 to 24 h is required before the level is
  // worked out from the same K.
  if (!m_pRecord || !m_edDuration->ValidateFloatRange(1.0f, 24.0f, true) || !m_bAutoCalculate || !CanTrade()) return;
  ConfigDoseSet& s = Set();
  s.DoseCriterionDuration = m_edDuration->GetFloat();
  s.DoseCriterionLevel = DoseLevelFor(m_fK, s.DoseCriterionDuration, ShownRate());
  m_edLevel->SetFloat(s.DoseCriterionLevel);
}

void CIMSettingsDosePage::OnNameKillFocus() {
  // Only checks the name against the limit of 8; CollectPage stores it later, unless the field
  // refused it.
  if (m_pRecord) m_edName->ValidateLength(8, true);
}

void CIMSettingsDosePage::OnThresholdKillFocus() {
  if (m_pRecord) m_edThreshold->ValidateFloatRange(20.0f, 200.0f, true);
}

void CIMSettingsDosePage::OnLoadStandard() {
  if (!m_pRecord) return;
  const CString name = m_chooseStandard ? m_chooseStandard(this) : CString();
  for (const DoseStandard& d : DoseStandardTable) {
    // An empty name, from a cancelled or unselected choice, matches no standard and leaves the
    // fields alone.
    if (name.empty() || name != d.name) continue;
    m_edName->setText(QString::fromStdU16String(d.name));
    // Set quietly so that OnRateChanged does not write the rate into the set ahead of the other
    // loaded values, which wait for CollectPage.
    SelectQuietly(m_cbRate, static_cast<int>(d.exchangeRate) - 3);
    m_edThreshold->SetFloat(d.threshold);
    m_edLevel->SetFloat(d.criterionLevel);
    m_edDuration->SetFloat(d.criterionTime);
    SetCheckedQuietly(m_chkThreshold, d.enabled != 0);
    m_pRecord->Modified = 1;
    break;
  }
  // The quiet tick bypasses OnThresholdEnable, so the threshold field and its unit have to be
  // brought into line here.
  m_edThreshold->setEnabled(m_chkThreshold->isChecked());
  m_lblThresholdUnit->setEnabled(m_chkThreshold->isChecked());
}
