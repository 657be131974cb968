/*
 * Edits the general settings of the preferences record: language, number, date and unit formats,
 * storage, prompt, jack and correction. Update copies the record into the m_n members, Show fills
 * the lists from them and Check sets the buttons. A user's choice changes the member and the
 * record together, and for some settings also raises the record's stop or reset flags. Collect
 * writes the members back without touching those flags itself, so they depend on the handlers.
 */
#include "instmgr/preferences/pref_general_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "config/config_context.h"

namespace {
// Returns the first button and hands the second back through other. The box is the parent of the
// buttons, the layout and the group, so it deletes them all.
QRadioButton* RadioPair(QGroupBox* box, const char* first, const char* second, QRadioButton** other) {
  auto* a = new QRadioButton(first, box);
  *other = new QRadioButton(second, box);
  auto* l = new QHBoxLayout(box);
  l->addWidget(a);
  l->addWidget(*other);
  // The group makes the two buttons exclusive between themselves, so each pair on the page is
  // independent of the others.
  auto* group = new QButtonGroup(box);
  group->addButton(a);
  group->addButton(*other);
  return a;
}
}  // namespace

CIMPrefPreferencesPage::CIMPrefPreferencesPage() : CIMPrefSubPage("Preferences", IDD) {
  auto* top = static_cast<QVBoxLayout*>(layout());
  auto* display = new QGroupBox("Display Options", this);
  auto* form = new QFormLayout(display);
  m_language = new QComboBox(display);
  form->addRow("Language:", m_language);
  auto* decimal = new QGroupBox("Decimal Symbol", display);
  m_period = RadioPair(decimal, ". (Period)", ", (Comma)", &m_comma);
  auto* date = new QGroupBox("Date Format", display);
  // The first button here stands for the value 1 and the second for 0, the reverse of the decimal
  // and units pairs; the radio calls below and Check both rely on this.
  m_dmy = RadioPair(date, "dd mmm yyyy", "yyyy mmm dd", &m_ymd);
  auto* units = new QGroupBox("Units", display);
  m_si = RadioPair(units, "SI", "English", &m_english);
  form->addRow(decimal);
  form->addRow(date);
  form->addRow(units);
  auto* other = new QGroupBox("Other", this);
  auto* form2 = new QFormLayout(other);
  m_sync = new QCheckBox("Sync. Date/Time with PC:", other);
  m_autoStore = new QComboBox(other);
  m_compress = new QCheckBox("Compress Voice Records:", other);
  m_resetPrompt = new QCheckBox("Reset Prompt:", other);
  m_jack = new QComboBox(other);
  m_overwrite = new QCheckBox("Overwrite Oldest Files:", other);
  m_takt = new QCheckBox("Takt Maximal Data", other);
  m_correction = new QComboBox(other);
  m_correctionLabel = new QLabel("Microphone Correction", other);
  m_correctionLabel->setBuddy(m_correction);  // a label of its own names its list, as the others do
  form2->addRow(m_sync);
  form2->addRow("Auto-Store:", m_autoStore);
  form2->addRow(m_compress);
  form2->addRow(m_resetPrompt);
  form2->addRow("Jack Function:", m_jack);
  form2->addRow(m_overwrite);
  form2->addRow(m_takt);
  form2->addRow(m_correctionLabel, m_correction);
  // Hidden and disabled, yet their values still travel: Update loads them and Collect writes them
  // back, so the record keeps its settings.
  m_compress->hide();
  m_compress->setEnabled(false);
  m_overwrite->hide();
  m_overwrite->setEnabled(false);
  top->addWidget(display);
  top->addWidget(other);

  // The lambda keeps a reference to a member of this page and a pointer to the record's field, not
  // to the record, so it works with whichever record is current at the click. It listens to
  // clicked, which setChecked does not emit; the call to Check therefore cannot start the handler
  // again.
  auto radio = [this](QRadioButton* b, int32_t& member, int32_t CConfigPreferences::*field, int32_t value) {
    connect(b, &QRadioButton::clicked, this, [this, &member, field, value] {
      if (!m_pRecord) return;
      member = value;
      Write(m_pRecord->*field, value);
      Check();
    });
  };
  radio(m_period, m_nDecimal, &CConfigPreferences::DecimalFormat, 0);
  radio(m_comma, m_nDecimal, &CConfigPreferences::DecimalFormat, 1);
  radio(m_ymd, m_nDate, &CConfigPreferences::DateFormat, 0);
  radio(m_dmy, m_nDate, &CConfigPreferences::DateFormat, 1);
  radio(m_si, m_nUnits, &CConfigPreferences::UnitConv, 0);
  radio(m_english, m_nUnits, &CConfigPreferences::UnitConv, 1);
  // stopReset marks the flags that need the instrument stopped and reset: voice compression and
  // TactEnable pass true, the other three false.
  auto box = [this](QCheckBox* b, int32_t& member, int32_t CConfigPreferences::*field, bool stopReset) {
    connect(b, &QCheckBox::clicked, this, [this, b, &member, field, stopReset] {
      if (m_pRecord) OnFlag(member, m_pRecord->*field, b->isChecked() ? 1 : 0, stopReset);
    });
  };
  box(m_sync, m_nSync, &CConfigPreferences::AutoSyncDateTime, false);
  box(m_resetPrompt, m_nResetPrompt, &CConfigPreferences::ResetPrompt, false);
  box(m_overwrite, m_nOverwrite, &CConfigPreferences::OverWrite, false);
  box(m_compress, m_nCompress, &CConfigPreferences::VoiceCompression, true);
  box(m_takt, m_nTakt, &CConfigPreferences::TactEnable, true);
  for (QComboBox* list : {m_language, m_autoStore, m_jack, m_correction})
    connect(list, &QComboBox::activated, this, [this, list] { OnList(list); });
}

// The stop and reset flags go up only if Write returns true, and only for settings marked
// stopReset.
void CIMPrefPreferencesPage::OnFlag(int32_t& member, int32_t& field, int32_t value, bool stopReset) {
  member = value;
  if (Write(field, value) && stopReset) m_pRecord->StopRequired = m_pRecord->ResetRequired = 1;
}

// Works with the data value of the chosen entry, not its position, and a negative one means there
// is nothing to store. The consequences grow by list: language and auto-store raise no flag, the
// jack asks for a stop, and the correction asks for a stop and a reset and sets ResetMode.
void CIMPrefPreferencesPage::OnList(QComboBox* list) {
  const int data = SelectedData(list);
  if (!m_pRecord || data < 0) return;
  CConfigPreferences& r = *m_pRecord;
  if (list == m_language) {
    m_nLanguage = data;
    Write(r.Language, data);
  } else if (list == m_autoStore) {
    m_nAutoStore = data;
    Write(r.AutoStore, data);
  } else if (list == m_jack) {
    m_nJack = data;
    if (Write(r.JackFunction, data)) r.StopRequired = 1;
  } else if (list == m_correction) {
    m_nCorrection = data;
    if (Write(r.RandomCorrection, data)) r.StopRequired = r.ResetRequired = r.ResetMode = 1;
  }
}

bool CIMPrefPreferencesPage::CorrectionShown() {
  const ConfigContext& ctx = GetConfigContext();
  return ctx.IsQ47FirmwareAtLeast(1.15f) || ctx.IsVyxFirmwareAtLeast(1.3f);
}

std::vector<std::pair<QString, int>> CIMPrefPreferencesPage::CorrectionEntries() {
  const ConfigContext& ctx = GetConfigContext();
  std::vector<std::pair<QString, int>> e{{"Off", 0}};
  if (ctx.IsQ47() || ctx.IsVyxFirmwareAtLeast(1.5f)) e.push_back({"RI:FF", 1});
  e.push_back({"FF:RI", 2});
  if (ctx.IsQ47FirmwareAtLeast(2.2f)) {
    e.push_back({"FF:RI 7704/2", 3});
    e.push_back({"FF:FF 7704/2", 4});
    e.push_back({"FF:90 7704/2", 5});
  }
  return e;
}

// The members must be loaded before Show and Check, which read only them for the current choice.
// Show also uses m_pRecord without a test and relies on the one here.
void CIMPrefPreferencesPage::Update() {
  if (!m_pRecord) return;
  const CConfigPreferences& r = *m_pRecord;
  m_nLanguage = r.Language, m_nDecimal = r.DecimalFormat, m_nDate = r.DateFormat, m_nUnits = r.UnitConv;
  m_nSync = r.AutoSyncDateTime, m_nAutoStore = r.AutoStore, m_nCompress = r.VoiceCompression;
  m_nResetPrompt = r.ResetPrompt, m_nJack = r.JackFunction, m_nOverwrite = r.OverWrite, m_nTakt = r.TactEnable;
  m_nCorrection = r.RandomCorrection;
  Show();
  Check();
}

void CIMPrefPreferencesPage::Show() {
  std::vector<std::pair<QString, int>> languages;
  // The position of a name in the instrument's list is the value stored in Language. Without a
  // manager the list stays empty and m_nLanguage keeps the record's value.
  if (m_pRecord->CommMngr) {
    std::vector<CString> names;
    m_pRecord->CommMngr->GetLanguageNames(&names);
    for (size_t k = 0; k < names.size(); ++k) languages.push_back({QString::fromStdU16String(names[k]), int(k)});
  }
  FillCombo(m_language, languages, m_nLanguage);
  FillCombo(m_jack, {{"Off", 0}, {"AC/DC", 1}, {"Headset", 2}}, m_nJack);
  FillCombo(m_autoStore, {{"None", 0}, {"Prompt", 1}, {"Store", 2}}, m_nAutoStore);
  m_overwrite->hide();
  m_compress->hide();
  // Label and list are hidden together. The list is filled even when hidden, and m_nCorrection is
  // not changed, so Collect returns the stored value.
  const bool correction = CorrectionShown();
  m_correctionLabel->setVisible(correction);
  m_correction->setVisible(correction);
  FillCombo(m_correction, CorrectionEntries(), m_nCorrection);
}

// Any nonzero value selects the second choice of a pair, so an unexpected 2 in DecimalFormat shows
// as the comma while the member keeps 2.
void CIMPrefPreferencesPage::Check() {
  (m_nDecimal ? m_comma : m_period)->setChecked(true);
  (m_nDate ? m_dmy : m_ymd)->setChecked(true);
  (m_nUnits ? m_english : m_si)->setChecked(true);
  m_sync->setChecked(m_nSync);
  m_compress->setChecked(m_nCompress);
  m_resetPrompt->setChecked(m_nResetPrompt);
  m_overwrite->setChecked(m_nOverwrite);
  m_takt->setChecked(m_nTakt);
}

// Needs an earlier Update with the same record; before that the members are all zero and those
// zeros would be written.
void CIMPrefPreferencesPage::Collect() {
  if (!m_pRecord) return;
  CConfigPreferences& r = *m_pRecord;
  Write(r.Language, m_nLanguage), Write(r.DecimalFormat, m_nDecimal), Write(r.DateFormat, m_nDate);
  Write(r.UnitConv, m_nUnits), Write(r.AutoSyncDateTime, m_nSync), Write(r.AutoStore, m_nAutoStore);
  Write(r.VoiceCompression, m_nCompress), Write(r.ResetPrompt, m_nResetPrompt), Write(r.JackFunction, m_nJack);
  Write(r.OverWrite, m_nOverwrite), Write(r.TactEnable, m_nTakt), Write(r.RandomCorrection, m_nCorrection);
}
