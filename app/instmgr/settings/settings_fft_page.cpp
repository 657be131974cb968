/*
 * Edits the FFT settings through a set of page members that stand between the controls and the
 * settings record. UpdatePage copies the record into the members, ShowPage draws the controls from
 * them, and CollectPage writes them back. A handler normally updates its member, writes the field
 * and calls ShowPage, so the member must be current before the redraw. Span and count constrain
 * each other through FftMinimumCount, and switching tonality on can also change window and
 * weighting.
 */
#include "instmgr/settings/settings_fft_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/field_edit.h"
#include "controls/validated_edit.h"
#include "instmgr/sheet/im_messages.h"
#include "platform/ui/dialog_services.h"

namespace {

// The page's questions have no string resource of their own.
const char* const kCountConflict = "Settings conflict!\nCount must be a minimum of %1 for this Frequency Span.\nFix automatically?";
const char* const kTonalityConflict = "Settings differ from the tonality standard.\nFix automatically?";

// RMS and peak weighting codes of the FFT weighting A, C, Z.
constexpr int32_t kRms[3] = {1, 2, 3}, kPeak[3] = {4, 2, 5};

// Each item's data is its index, and that index is the code kept in the record. Reordering or
// inserting texts in the constructor would therefore change the meaning of stored settings.
QComboBox* List(QWidget* parent, const QStringList& texts) {
  auto* list = new QComboBox(parent);
  for (int i = 0; i < texts.size(); ++i) list->addItem(texts[i], i);
  return list;
}

}  // namespace

// The codes are positions in the span list, so both must change together. Code 3 is "2.0kHz" and
// needs 2; codes 4 to 7, from 1.0kHz down, need 1.
int FftMinimumCount(int spanCode) {
  switch (spanCode) {
    case 0: return 20;
    case 1: return 10;
    case 2: return 5;
    case 3: return 2;
    default: return 1;
  }
}

CIMSettingsFftPage::CIMSettingsFftPage()
    : CIMSettingsSubPage("FFT", 0),
      m_cbSpan(List(this, {"20.0kHz", "10.0kHz", "5.0kHz", "2.0kHz", "1.0kHz", "500Hz", "200Hz", "100Hz"})),
      m_cbLines(List(this, {"6400", "3200", "1600", "800", "400"})),
      m_cbWindow(List(this, {"Hanning", "Flat Top", "Rectangular"})),
      m_cbRunMode(List(this, {"Manual Stop", "Count Stop", "Timed Stop"})),
      m_cbToneSeek(List(this, {"1 dB", "2 dB", "3 dB", "4 dB"})),
      m_cbRegression(List(this, {"50 %", "75 %", "100 %", "150 %", "200 %"})),
      m_rbNormal(new QRadioButton("Normal", this)),
      m_rbLow(new QRadioButton("Low", this)),
      m_chkGain(new QCheckBox("+20dB Gain", this)),
      m_chkHistory(new QCheckBox("FFT Measurement History", this)),
      m_chkTonality(new QCheckBox("ISO 1996-2", this)),
      m_lblCount(new QLabel("Count", this)),
      m_edCount(new CMyEdit(this)),
      m_lblTime(new QLabel("Time", this)),
      m_time(new CGCTimeCtrl(this)),
      m_lblToneSeek(new QLabel("Tone Seek Delta", this)),
      m_lblRegression(new QLabel("Regression Range", this)) {
  auto* settings = new QGroupBox("FFT Settings", this);
  auto* sf = new QFormLayout(settings);
  sf->addRow("Frequency Span", m_cbSpan);
  sf->addRow("Lines", m_cbLines);
  sf->addRow("Window", m_cbWindow);
  auto* weighting = new QGroupBox("Frequency Weighting", this);
  auto* wl = new QHBoxLayout(weighting);
  const char* names[] = {"A", "C", "Z"};
  // The button's position is the weighting code passed to OnWeighting, which uses it as an index:
  // A is 0, C is 1 and Z is 2.
  for (int i = 0; i < 3; ++i) {
    m_rbWeighting[i] = new QRadioButton(names[i], weighting);
    wl->addWidget(m_rbWeighting[i]);
    connect(m_rbWeighting[i], &QRadioButton::clicked, this, [this, i] { OnWeighting(i); });
  }
  auto* control = new QGroupBox("Control", this);
  auto* cf = new QFormLayout(control);
  cf->addRow("Run Mode", m_cbRunMode);
  cf->addRow(m_lblCount, m_edCount);
  auto* time = new QHBoxLayout;
  time->addWidget(m_time);
  time->addWidget(new QLabel("hh:mm:ss", control));
  cf->addRow(m_lblTime, time);
  cf->addRow(m_chkHistory);
  auto* range = new QGroupBox("Range", this);
  auto* rl = new QHBoxLayout(range);
  // Adding the buttons to this layout makes the range group their parent. Radio buttons exclude
  // each other per parent, so Normal and Low form a pair independent of the weighting buttons.
  rl->addWidget(m_rbNormal);
  rl->addWidget(m_rbLow);
  rl->addWidget(m_chkGain);
  auto* tonality = new QGroupBox("Tonality", this);
  auto* tf = new QFormLayout(tonality);
  tf->addRow(m_chkTonality);
  tf->addRow(m_lblToneSeek, m_cbToneSeek);
  tf->addRow(m_lblRegression, m_cbRegression);
  auto* layout = new QVBoxLayout(this);
  for (QWidget* w : std::initializer_list<QWidget*>{settings, weighting, control, range, tonality}) layout->addWidget(w);
  layout->addStretch();

  // A list or box that writes its one field: the member, the field when changed, the show pass.
  auto listWrites = [this](QComboBox* list, int32_t* member, int32_t SettingsFields::*field) {
    // The inner lambda copies the list and both pointers, as the outer call has ended when the
    // signal arrives. A negative index means that nothing is selected and is ignored.
    connect(list, &QComboBox::currentIndexChanged, this, [this, list, member, field](int index) {
      if (!m_pRecord || index < 0) return;
      *member = list->itemData(index).toInt();
      Write(m_pRecord->*field, *member);
      // Redraws because other controls can depend on the new value: the run mode, for instance,
      // decides whether count and time are enabled.
      ShowPage();
    });
  };
  listWrites(m_cbLines, &m_nLines, &SettingsFields::FFTNumLines);
  listWrites(m_cbWindow, &m_nWindow, &SettingsFields::FFTWindow);
  listWrites(m_cbRunMode, &m_nRunMode, &SettingsFields::FFTRunMode);
  listWrites(m_cbToneSeek, &m_nToneSeek, &SettingsFields::ToneSeekDelta);
  listWrites(m_cbRegression, &m_nRegression, &SettingsFields::RegressionRange);
  // A negative value marks a check box, stored as 1 or 0 by its state. Any other value is the
  // fixed code of a radio button: Normal and Low share one member and store 0 and 1.
  auto boxWrites = [this](QAbstractButton* box, int32_t* member, int32_t SettingsFields::*field, int value) {
    connect(box, &QAbstractButton::clicked, this, [this, box, member, field, value] {
      if (!m_pRecord) return;
      *member = value < 0 ? (box->isChecked() ? 1 : 0) : value;
      Write(m_pRecord->*field, *member);
      ShowPage();
    });
  };
  boxWrites(m_rbNormal, &m_nRange, &SettingsFields::OBARange, 0);
  boxWrites(m_rbLow, &m_nRange, &SettingsFields::OBARange, 1);
  boxWrites(m_chkGain, &m_nGain, &SettingsFields::Gain20dB, -1);
  boxWrites(m_chkHistory, &m_nHistory, &SettingsFields::MeasHistEnable, -1);
  connect(m_chkTonality, &QCheckBox::clicked, this, &CIMSettingsFftPage::OnTonality);
  connect(m_cbSpan, &QComboBox::currentIndexChanged, this, [this] { OnSpanChanged(); });
  connect(m_edCount, &QLineEdit::editingFinished, this, &CIMSettingsFftPage::OnCountKillFocus);
  // The time is kept in seconds, so 00:01:30 is stored as 90. No other control depends on it,
  // hence no redraw.
  connect(m_time, &QLineEdit::editingFinished, this, [this] {
    if (!m_pRecord) return;
    m_nTime = static_cast<int32_t>(m_time->GetTimeInSeconds());
    Write(m_pRecord->MeasurementTime, m_nTime);
  });
}

void CIMSettingsFftPage::OnInitDialog() {
  m_edCount->SetMask("#####");
  UpdatePage();
}

// Fills the members only. The controls keep their old contents until ShowPage runs.
void CIMSettingsFftPage::UpdatePage() {
  if (!Ready()) return;
  const CConfigSettings& r = *m_pRecord;
  m_nSpan = r.FFTBandwidth, m_nLines = r.FFTNumLines, m_nWindow = r.FFTWindow, m_nWeighting = r.OBAFreqWeighting;
  m_nRunMode = r.FFTRunMode, m_nCount = r.MeasCounts, m_nTime = r.MeasurementTime, m_nHistory = r.MeasHistEnable;
  m_nTonality = r.FFTTonality, m_nToneSeek = r.ToneSeekDelta, m_nRegression = r.RegressionRange;
  m_nRange = r.OBARange, m_nGain = r.Gain20dB;
}

// Draws from the members and does not write to the record. Setting a box or radio button here
// emits no clicked signal, so its handler is not run.
void CIMSettingsFftPage::ShowPage() {
  if (!Ready()) return;
  SelectQuietly(m_cbSpan, m_nSpan);
  SelectQuietly(m_cbLines, m_nLines);
  SelectQuietly(m_cbWindow, m_nWindow);
  SelectQuietly(m_cbRunMode, m_nRunMode);
  SelectQuietly(m_cbToneSeek, m_nToneSeek);
  SelectQuietly(m_cbRegression, m_nRegression);
  // A weighting code outside 0 to 2 has no button, so the current choice is left alone instead of
  // indexing past the array.
  if (m_nWeighting >= 0 && m_nWeighting <= 2) m_rbWeighting[m_nWeighting]->setChecked(true);
  (m_nRange ? m_rbLow : m_rbNormal)->setChecked(true);
  m_chkGain->setChecked(m_nGain != 0);
  m_chkHistory->setChecked(m_nHistory != 0);
  m_chkTonality->setChecked(m_nTonality != 0);
  // Count Stop (1) enables only the count, Timed Stop (2) enables count and time, and Manual Stop
  // (0) neither.
  const bool counting = m_nRunMode == 1 || m_nRunMode == 2, timing = m_nRunMode == 2;
  m_lblCount->setEnabled(counting);
  m_edCount->setEnabled(counting);
  m_lblTime->setEnabled(timing);
  m_time->setEnabled(timing);
  m_edCount->setText(QString::number(m_nCount));
  m_time->SetTimeInSeconds(static_cast<UINT>(m_nTime));
  const bool tonality = m_chkTonality->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{m_lblToneSeek, m_cbToneSeek, m_lblRegression, m_cbRegression})
    w->setEnabled(tonality);
}

// Takes the members, not the controls, so a count that was typed but refused does not reach the
// record. The RMS and peak weightings are not among them; OnWeighting alone stores those.
void CIMSettingsFftPage::CollectPage() {
  if (!Ready()) return;
  CConfigSettings& r = *m_pRecord;
  Write(r.FFTBandwidth, m_nSpan);
  Write(r.FFTNumLines, m_nLines);
  Write(r.FFTWindow, m_nWindow);
  Write(r.OBAFreqWeighting, m_nWeighting);
  Write(r.FFTRunMode, m_nRunMode);
  Write(r.MeasCounts, m_nCount);
  Write(r.MeasurementTime, m_nTime);
  Write(r.MeasHistEnable, m_nHistory);
  Write(r.FFTTonality, m_nTonality);
  Write(r.ToneSeekDelta, m_nToneSeek);
  Write(r.RegressionRange, m_nRegression);
  Write(r.OBARange, m_nRange);
  Write(r.Gain20dB, m_nGain);
}

// The code must be 0, 1 or 2, as it indexes both tables. Choosing A (0) stores RMS weighting 1 and
// peak weighting 4; choosing C (1) stores 2 for both.
void CIMSettingsFftPage::OnWeighting(int code) {
  if (!m_pRecord) return;
  m_nWeighting = code;
  Write(m_pRecord->OBAFreqWeighting, code);
  Write(m_pRecord->RMSWeighting, kRms[code]);
  Write(m_pRecord->PeakWeighting, kPeak[code]);
  ShowPage();
}

// Going from 1.0kHz with a count of 1 to 10.0kHz needs at least 10. Yes stores the count 10 and
// then the span; no drops the new span.
void CIMSettingsFftPage::OnSpanChanged() {
  if (!m_pRecord || m_cbSpan->currentIndex() < 0) return;
  const int span = m_cbSpan->currentData().toInt();
  // Read from the edit, since its text may be newer than the member.
  m_nCount = m_edCount->GetInt();
  const int minimum = FftMinimumCount(span);
  if (m_nCount < minimum) {
    const QString text = QString(kCountConflict).arg(minimum);
    if (IMMessage(this, 0, platform::MB_YESNO | platform::MB_ICONWARNING, text) == platform::IDYES) {
      m_nCount = minimum;
      Write(m_pRecord->MeasCounts, minimum);
    } else {
      ShowPage();  // the previous span again
      return;
    }
  }
  // Assigned only after the question is settled: until then m_nSpan still holds the previous span,
  // which the refusal branch relies on.
  m_nSpan = span;
  Write(m_pRecord->FFTBandwidth, span);
  ShowPage();
}

// The lower limit follows the accepted span, so at 5.0kHz a count of 4 is refused and 5 is taken.
// After a refusal the old count returns, selected and focused for retyping.
void CIMSettingsFftPage::OnCountKillFocus() {
  if (!m_pRecord) return;
  if (!m_edCount->ValidateIntRange(FftMinimumCount(m_nSpan), 99999, true)) {
    m_edCount->setText(QString::number(m_nCount));  // the last accepted count
    m_edCount->setFocus();
    m_edCount->selectAll();
    return;
  }
  m_nCount = m_edCount->GetInt();
  Write(m_pRecord->MeasCounts, m_nCount);
}

// The switch is stored before the question, so declining the fix leaves tonality on with the
// differing window or weighting.
void CIMSettingsFftPage::OnTonality(bool on) {
  if (!m_pRecord) return;
  m_nTonality = on ? 1 : 0;
  Write(m_pRecord->FFTTonality, m_nTonality);
  if (on && (m_nWindow != 0 || m_nWeighting != 0) &&
      IMMessage(this, 0, platform::MB_YESNO | platform::MB_ICONQUESTION, kTonalityConflict) == platform::IDYES) {
    m_nWindow = 0;
    Write(m_pRecord->FFTWindow, 0);
    // Going through OnWeighting rather than setting the member keeps the RMS and peak weightings
    // in step with A.
    OnWeighting(0);
  }
  // Needed on every path, because the tone seek and regression controls are enabled by the
  // tonality state.
  ShowPage();
}
