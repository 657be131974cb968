/*
 * Edits the RT-60 fields of the working record on two pages, one for the measurement and one for
 * the noise source. On both, UpdatePage copies the record into members, ShowPage puts the members
 * into the controls, and the handlers write a change to the member and the record together.
 * CollectPage then writes once more, for edits whose handler has not run. The pages meet only in
 * the record: the method chosen on the first decides whether the second shows its noise controls.
 */
#include "instmgr/settings/settings_rt60_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/validated_edit.h"
#include "instmgr/sheet/im_messages.h"
#include "instmgr/settings/settings_general_page.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"

namespace {

using R = CIMSettingsRaRt60Page;
const platform::StringResource kSettingsRt60PagesStrings[] = {
    {R::IDS_CAPTION, "RT-60"},
    {CIMSettingsRaSourcePage::IDS_CAPTION, "Source"},
    {R::IDS_RUN_TIME_CHANGED, "Notice: The Run Time has been changed to the max value allowed for this Sample Period."},
    {R::IDS_RUN_TIME_PERIOD, " when Sample Period is set at %s."},
};
const platform::StringTableRegistrar kSettingsRt60PagesRegistrar(kSettingsRt60PagesStrings,
                                                                 std::size(kSettingsRt60PagesStrings));

const char* const kPeriods[] = {"2.5 ms", "5 ms", "10 ms", "20 ms"};

// Signals are blocked because the method list's handler calls ShowPage, which calls this again.
// The last argument is a row, not a data value, and is used when the data is not in the list; -1
// selects nothing.
void SelectData(QComboBox* list, int data, int otherwise = -1) {
  list->blockSignals(true);
  const int at = list->findData(data);
  list->setCurrentIndex(at >= 0 ? at : otherwise);
  list->blockSignals(false);
}

}  // namespace

// The longest run time in seconds for a sample period code: code 2, 10 ms, allows 18 s. An unknown
// code gives 0, which no run time can meet.
int Rt60MaxRunTime(int period) {
  switch (period) {
    case 0: return 4;
    case 1: return 9;
    case 2: return 18;
    case 3: return 19;
    default: return 0;
  }
}

std::vector<std::pair<QString, int>> Rt60TriggerSources(int bandwidth, int lo, int hi) {
  std::vector<std::pair<QString, int>> out{{FilterBandText(0), 0}, {FilterBandText(1), 1}};
  // Octave bands are every third code from 3, third-octave bands every code from 2. With the range
  // 12 to 33 the first gives 12, 15 and so on to 33, eight bands, and the second gives all 22. The
  // two entries placed in front are offered whatever the range.
  for (int i = bandwidth == 1 ? 3 : 2; i < 39; i += bandwidth == 1 ? 3 : 1) {
    if (i < lo) continue;
    if (i > hi) break;
    if (i <= 37) out.emplace_back(FilterBandText(i), i);
  }
  return out;
}

// ---------------------------------------------------------------- RT-60

CIMSettingsRaRt60Page::CIMSettingsRaRt60Page()
    : CIMSettingsSubPage(IMText(IDS_CAPTION), IDD),
      m_rbOctave(new QRadioButton("1/1 Octave", this)),
      m_rbThird(new QRadioButton("1/3 Octave", this)),
      m_cbMethod(new QComboBox(this)),
      m_cbTrigger(new QComboBox(this)),
      m_edLevel(new CMyEdit(this)),
      m_edCount(new CMyEdit(this)),
      m_cbPeriod(new QComboBox(this)),
      m_build(new QWidget(this)),
      m_edBuild(new CMyEdit(m_build)),
      m_edRunTime(new CMyEdit(this)),
      m_rbNormal(new QRadioButton("Normal", this)),
      m_rbLow(new QRadioButton("Low", this)),
      m_chkGain(new QCheckBox("+20dB Gain", this)),
      m_chkSaveAverage(new QCheckBox("Save Average Time Series", this)),
      m_chkSaveAll(new QCheckBox("Save All Time Series", this)) {
  auto* rt60 = new QGroupBox("RT-60", this);
  auto* form = new QFormLayout(rt60);
  form->addRow("Method", m_cbMethod);
  form->addRow("Trigger Source", m_cbTrigger);
  form->addRow("Trigger Level", WithUnit(m_edLevel, "dB", rt60));
  form->addRow("Decays", m_edCount);
  form->addRow("Sample Period", m_cbPeriod);
  auto* build = new QHBoxLayout(m_build);
  build->setContentsMargins(0, 0, 0, 0);
  build->addWidget(new QLabel("Build Time", m_build));
  build->addWidget(m_edBuild);
  build->addWidget(new QLabel("s", m_build));
  form->addRow(m_build);
  form->addRow("Run Time", WithUnit(m_edRunTime, "s", rt60));
  auto* bandwidth = new QGroupBox("OBA Bandwidth", this);
  auto* bl = new QHBoxLayout(bandwidth);
  bl->addWidget(m_rbOctave);
  bl->addWidget(m_rbThird);
  auto* range = new QGroupBox("OBA Range", this);
  auto* rl = new QHBoxLayout(range);
  rl->addWidget(m_rbNormal);
  rl->addWidget(m_rbLow);
  auto* advanced = new QGroupBox("Advanced", this);
  auto* al = new QVBoxLayout(advanced);
  al->addWidget(m_chkGain);
  al->addWidget(m_chkSaveAverage);
  al->addWidget(m_chkSaveAll);
  auto* layout = new QVBoxLayout(this);
  for (QWidget* w : std::initializer_list<QWidget*>{rt60, bandwidth, range, advanced}) layout->addWidget(w);
  layout->addStretch();

  // The record field is passed as a pointer to member because no record is attached yet during
  // construction; it is applied to m_pRecord when the button is clicked. The bandwidth buttons
  // also ask for ShowPage, since the trigger sources depend on them.
  auto radio = [this](QRadioButton* b, int32_t* member, int32_t SettingsFields::*field, int value, bool show) {
    connect(b, &QRadioButton::clicked, this, [this, member, field, value, show] {
      if (!Ready()) return;
      *member = value;
      Write(m_pRecord->*field, value);
      if (show) ShowPage();
    });
  };
  radio(m_rbOctave, &m_nBandwidth, &SettingsFields::RT60Bandwidth, 1, true);
  radio(m_rbThird, &m_nBandwidth, &SettingsFields::RT60Bandwidth, 2, true);
  radio(m_rbNormal, &m_nRange, &SettingsFields::OBARange, 0, false);
  radio(m_rbLow, &m_nRange, &SettingsFields::OBARange, 1, false);
  // This signal also comes from changes made by code, so lists are filled and set with signals
  // blocked. ShowPage follows because the method decides whether the build time can be edited.
  connect(m_cbMethod, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!Ready() || index < 0) return;
    m_nMethod = m_cbMethod->itemData(index).toInt();
    Write(m_pRecord->RT60Method, m_nMethod);
    ShowPage();
  });
  // Only a user's choice arrives here, so refilling the list in ShowPage does not write to the
  // record.
  connect(m_cbTrigger, &QComboBox::activated, this, [this](int index) {
    if (!Ready() || index < 0) return;
    m_nTrigger = m_cbTrigger->itemData(index).toInt();
    Write(m_pRecord->RT60TriggerSource, m_nTrigger);
  });
  connect(m_chkGain, &QCheckBox::clicked, this, [this](bool on) {
    if (Ready()) Write(m_pRecord->Gain20dB, m_nGain = on ? 1 : 0);
  });
  connect(m_chkSaveAll, &QCheckBox::clicked, this, [this](bool on) {
    if (Ready()) Write(m_pRecord->RT60SaveAll, m_nSaveAll = on ? 1 : 0);
  });
  connect(m_cbPeriod, &QComboBox::currentIndexChanged, this, [this] { OnSamplePeriodChanged(); });
  connect(m_edRunTime, &QLineEdit::editingFinished, this, &CIMSettingsRaRt60Page::OnRunTimeKillFocus);
  // A value outside the range is not written: member and record keep the last accepted one. The
  // decay count and the build time work the same way.
  connect(m_edLevel, &QLineEdit::editingFinished, this, [this] {
    if (Ready() && m_edLevel->ValidateFloatRange(0.0f, 99.9f, true))
      Write(m_pRecord->RT60TriggerLevel, m_fTriggerLevel = m_edLevel->GetFloat());
  });
  connect(m_edCount, &QLineEdit::editingFinished, this, [this] {
    if (Ready() && m_edCount->ValidateIntRange(1, 99, true)) Write(m_pRecord->RT60RunCount, m_nRunCount = m_edCount->GetInt());
  });
  connect(m_edBuild, &QLineEdit::editingFinished, this, [this] {
    if (Ready() && m_edBuild->ValidateIntRange(1, 9, true)) Write(m_pRecord->RT60BuildTime, m_nBuild = m_edBuild->GetInt());
  });
}

void CIMSettingsRaRt60Page::OnInitDialog() {
  m_edLevel->SetMask("##.#");
  m_edCount->SetMask("#");
  m_edBuild->SetMask("#");
  m_edRunTime->SetMask("#");
  if (!m_pRecord) return;
  // Adding the first item to an empty list selects it, and the signal for that could write code 0
  // over the stored method. The period list is guarded for the same reason.
  m_cbMethod->blockSignals(true);
  m_cbMethod->addItem("Impulse", 0);
  m_cbMethod->addItem("Interrupted", 1);
  m_cbMethod->blockSignals(false);
  m_cbPeriod->blockSignals(true);
  for (int i = 0; i < 4; ++i) m_cbPeriod->addItem(kPeriods[i], i);
  m_cbPeriod->blockSignals(false);
}

void CIMSettingsRaRt60Page::UpdatePage() {
  if (!Ready()) return;
  const CConfigSettings& r = *m_pRecord;
  m_nBandwidth = r.RT60Bandwidth, m_nMethod = r.RT60Method, m_fTriggerLevel = r.RT60TriggerLevel;
  m_nRunCount = r.RT60RunCount, m_nTrigger = r.RT60TriggerSource, m_nBuild = r.RT60BuildTime;
  m_nRunTime = r.RT60RunTime, m_nPeriod = r.RT60SamplePeriod, m_nRange = r.OBARange, m_nGain = r.Gain20dB;
  // The average is set to 1 whatever the record says, matching what CollectPage writes.
  m_nSaveAll = r.RT60SaveAll, m_nSaveAverage = 1;
}

void CIMSettingsRaRt60Page::ShowPage() {
  if (!Ready()) return;
  SelectData(m_cbMethod, m_nMethod);
  SelectData(m_cbPeriod, m_nPeriod);
  // The build time is open for every method but Impulse, code 0.
  m_build->setEnabled(m_nMethod != 0);
  m_edLevel->SetFloat(m_fTriggerLevel);
  m_edCount->SetInt(m_nRunCount);
  m_edBuild->SetInt(m_nBuild);
  m_edRunTime->SetInt(m_nRunTime);
  m_rbOctave->setChecked(m_nBandwidth == 1);
  m_rbThird->setChecked(m_nBandwidth == 2);
  (m_nRange ? m_rbLow : m_rbNormal)->setChecked(true);
  m_chkGain->setChecked(m_nGain != 0);
  m_chkSaveAll->setChecked(m_nSaveAll != 0);
  m_chkSaveAverage->setChecked(true);
  m_chkSaveAverage->setEnabled(false);
  m_chkSaveAverage->setVisible(false);
  // The trigger sources follow the bandwidth and the General page's band range.
  const CConfigSettings& r = *m_pRecord;
  m_cbTrigger->blockSignals(true);
  m_cbTrigger->clear();
  // A band limit of 0 means none was chosen, and 12 or 33 takes its place.
  for (const auto& [text, data] :
       Rt60TriggerSources(m_nBandwidth, r.RALowestFreq ? r.RALowestFreq : 12, r.RAHighestFreq ? r.RAHighestFreq : 33))
    m_cbTrigger->addItem(text, data);
  m_cbTrigger->blockSignals(false);
  // The source comes from the record and may be missing from the new list. With source 13, a
  // change to octave bands leaves 12 and 15 but no 13, so the second row, code 1, is shown; the
  // record follows when the page is collected.
  SelectData(m_cbTrigger, r.RT60TriggerSource, 1);
}

void CIMSettingsRaRt60Page::CollectPage() {
  if (!Ready()) return;
  CConfigSettings& r = *m_pRecord;
  Write(r.RT60Bandwidth, m_nBandwidth);
  Write(r.OBARange, m_nRange);
  // A list with nothing selected writes nothing, so a stored code that the list does not know
  // stays in the record.
  if (m_cbMethod->currentIndex() >= 0) Write(r.RT60Method, m_cbMethod->currentData().toInt());
  if (m_cbTrigger->currentIndex() >= 0) Write(r.RT60TriggerSource, m_cbTrigger->currentData().toInt());
  if (m_cbPeriod->currentIndex() >= 0) Write(r.RT60SamplePeriod, m_cbPeriod->currentData().toInt());
  Write(r.RT60TriggerLevel, m_edLevel->GetFloat());
  Write(r.RT60RunCount, m_edCount->GetInt());
  Write(r.RT60BuildTime, m_edBuild->GetInt());
  Write(r.RT60RunTime, m_edRunTime->GetInt());
  Write(r.Gain20dB, m_chkGain->isChecked() ? 1 : 0);
  Write(r.RT60SaveAll, m_chkSaveAll->isChecked() ? 1 : 0);
  r.RT60SaveAverage = 1;  // always saved; not a change the user made
}

void CIMSettingsRaRt60Page::OnSamplePeriodChanged() {
  if (!Ready() || m_cbPeriod->currentIndex() < 0) return;
  m_nPeriod = m_cbPeriod->currentData().toInt();
  Write(m_pRecord->RT60SamplePeriod, m_nPeriod);
  const int maximum = Rt60MaxRunTime(m_nPeriod);
  // Only a run time that is now too long is cut: going from 20 ms to 2.5 ms turns 19 s into 4 s,
  // while a longer period leaves it as it is. The record's run time is not written here but when
  // the field, which gets the focus below, is left or the page is collected.
  if (m_edRunTime->GetInt() > maximum) {
    IMMessage(this, IDS_RUN_TIME_CHANGED, platform::MB_OK);
    m_nRunTime = maximum;
    m_edRunTime->SetInt(maximum);
    m_edRunTime->setFocus();
    m_edRunTime->selectAll();
  }
}

void CIMSettingsRaRt60Page::OnRunTimeKillFocus() {
  if (!Ready()) return;
  const int maximum = Rt60MaxRunTime(m_nPeriod);
  const int value = m_edRunTime->GetInt();
  // The lower limit is the same for every period, while the upper one follows the period. At 5 ms
  // an entry of 10 is answered with "between 2 and 9" and becomes 9.
  if (value >= 2 && value <= maximum) {
    m_nRunTime = value;
  } else {
    // "Value must be between %d and %d" with 2 and the maximum, then the sample period.
    QString text = QString::asprintf("Value must be between %d and %d", 2, maximum);
    // A period code outside the table would read past its end, so the first text is used for it.
    text += IMText(IDS_RUN_TIME_PERIOD).replace("%s", kPeriods[m_nPeriod >= 0 && m_nPeriod < 4 ? m_nPeriod : 0]);
    IMMessage(this, 0, platform::MB_OK, text);
    m_nRunTime = maximum;
    m_edRunTime->SetInt(maximum);
    m_edRunTime->setFocus();
    m_edRunTime->selectAll();
  }
  // Reached from both branches, so a corrected value gets to the record as well as an accepted
  // one.
  Write(m_pRecord->RT60RunTime, m_nRunTime);
}

// ---------------------------------------------------------------- Source

CIMSettingsRaSourcePage::CIMSettingsRaSourcePage()
    : CIMSettingsSubPage(IMText(IDS_CAPTION), IDD),
      m_noise(new QWidget(this)),
      m_edAttenuation(new CMyEdit(m_noise)),
      m_edRtaAttenuation(new CMyEdit(this)) {
  auto* group = new QGroupBox("RT-60 Noise", this);
  auto* gl = new QVBoxLayout(group);
  gl->addWidget(m_noise);
  auto* nl = new QFormLayout(m_noise);
  auto* radios = new QHBoxLayout;
  const char* names[] = {"Off", "White", "Pink"};
  for (int i = 0; i < 3; ++i) {
    m_rbNoise[i] = new QRadioButton(names[i], m_noise);
    radios->addWidget(m_rbNoise[i]);
    // The loop index is captured by value and serves as the noise type: 0 off, 1 white, 2 pink.
    connect(m_rbNoise[i], &QRadioButton::clicked, this, [this, i] {
      if (Ready()) Write(m_pRecord->RT60NoiseType, m_nNoiseType = i);
    });
  }
  nl->addRow(radios);
  nl->addRow("Attenuation", WithUnit(m_edAttenuation, "dB", m_noise));
  m_edAttenuation->SetMask("##.#");
  m_edRtaAttenuation->SetMask("##.#");
  m_edRtaAttenuation->setVisible(false);  // the RTA noise is never offered
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addStretch();
  // An attenuation outside 0 to 50 dB is refused and the last accepted value stays in the record.
  connect(m_edAttenuation, &QLineEdit::editingFinished, this, [this] {
    if (Ready() && m_edAttenuation->ValidateFloatRange(0.0f, 50.0f, true))
      Write(m_pRecord->RT60NoiseAttenuation, m_fAttenuation = m_edAttenuation->GetFloat());
  });
}

void CIMSettingsRaSourcePage::UpdatePage() {
  if (!Ready()) return;
  const CConfigSettings& r = *m_pRecord;
  m_nNoiseType = r.RT60NoiseType;
  m_fAttenuation = r.RT60NoiseAttenuation;
  m_nRtaNoiseType = r.Reserved808;
  m_nRtaAttenuation = r.Reserved812;
  // Noise is offered for the Interrupted method only. The method is read from the record, so a
  // change on the RT-60 page shows here after the next UpdatePage.
  m_bNoiseShown = r.RT60Method == 1;
}

void CIMSettingsRaSourcePage::ShowPage() {
  if (!Ready()) return;
  m_noise->setVisible(m_bNoiseShown);
  // A stored type outside 0 to 2 has no button; the test keeps the index within the array and
  // leaves the buttons as they were.
  if (m_nNoiseType >= 0 && m_nNoiseType <= 2) m_rbNoise[m_nNoiseType]->setChecked(true);
  m_edAttenuation->SetFloat(m_fAttenuation);
  m_edRtaAttenuation->SetInt(m_nRtaAttenuation);
}

void CIMSettingsRaSourcePage::CollectPage() {
  if (!Ready()) return;
  CConfigSettings& r = *m_pRecord;
  // Taken from the member, which the click handlers keep current, and not from the buttons. A
  // stored type that no button stands for thus goes back unchanged.
  Write(r.RT60NoiseType, m_nNoiseType);
  Write(r.Reserved808, m_nRtaNoiseType);
  Write(r.RT60NoiseAttenuation, m_edAttenuation->GetFloat());
  // The RTA noise is never offered: its fields go back as they came.
  Write(r.Reserved812, m_nRtaAttenuation);
}
