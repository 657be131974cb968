/*
 * Edits the logic input, the logic output and the heater state of the preferences record. Update
 * loads the three values and Show fills the lists to suit the options and the preamplifier; a
 * user's choice goes to the member and the record at once, and Collect writes all three again.
 */
#include "instmgr/preferences/pref_logic_io_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"

CIMPrefLogicIoPage::CIMPrefLogicIoPage() : CIMPrefSubPage("Other", IDD) {
  auto* top = static_cast<QVBoxLayout*>(layout());
  auto* logic = new QGroupBox("Logic I/O", this);
  auto* form = new QFormLayout(logic);
  m_in = new QComboBox(logic);
  m_out = new QComboBox(logic);
  form->addRow("Login In", m_in);
  form->addRow("Logic Out", m_out);
  auto* heater = new QGroupBox("KLP5503", this);
  m_heaterGroup = heater;
  auto* heaterForm = new QFormLayout(heater);
  m_heater = new QComboBox(heater);
  heaterForm->addRow("Heater State", m_heater);
  top->addWidget(logic);
  top->addWidget(heater);
  // Shared by the two logic lists, which ask for a stop when Write returns true. The heater has
  // its own handler below because it raises no such flag.
  auto logicList = [this](QComboBox* box, int32_t& member, int32_t CConfigPreferences::*field) {
    connect(box, &QComboBox::activated, this, [this, box, &member, field] {
      if (!m_pRecord || SelectedData(box) < 0) return;
      member = SelectedData(box);
      if (Write(m_pRecord->*field, member)) m_pRecord->StopRequired = 1;
    });
  };
  logicList(m_in, m_nIn, &CConfigPreferences::LogicIn);
  logicList(m_out, m_nOut, &CConfigPreferences::LogicOut);
  connect(m_heater, &QComboBox::activated, this, [this] {
    if (!m_pRecord || SelectedData(m_heater) < 0) return;
    m_nHeater = SelectedData(m_heater);
    Write(m_pRecord->KLP5503HeaterState, m_nHeater);
  });
}

void CIMPrefLogicIoPage::Update() {
  if (!m_pRecord) return;
  m_nIn = m_pRecord->LogicIn, m_nOut = m_pRecord->LogicOut, m_nHeater = m_pRecord->KLP5503HeaterState;
  Show();
}

void CIMPrefLogicIoPage::Show() {
  // Bit 0x10 adds Event as value 2 to both lists; without it they end at value 1.
  const bool events = m_optionMask & 0x10;
  std::vector<std::pair<QString, int>> in{{"None", 0}, {"Run/Stop", 1}}, out{{"Off", 0}, {"Run State", 1}};
  if (events) in.push_back({"Event", 2}), out.push_back({"Event", 2});
  FillCombo(m_in, in, m_nIn);
  FillCombo(m_out, out, m_nOut);
  if (CNorvCommMngr* m = m_pRecord->CommMngr) {
    DWORD preamp = 0;
    // Shown for the outdoor preamplifier only; a failed query leaves the group as it is.
    if (m->GetMiscTimeHistoryFlags(&preamp)) m_heaterGroup->setVisible(preamp == kOutdoorPreamp);
  }
  // Filled whether or not the group is visible, so Collect keeps the stored heater state of an
  // instrument that does not show it.
  FillCombo(m_heater, {{"Off", 0}, {"Auto", 1}, {"Low", 2}, {"High", 3}}, m_nHeater);
}

void CIMPrefLogicIoPage::Collect() {
  if (!m_pRecord) return;
  Write(m_pRecord->LogicIn, m_nIn), Write(m_pRecord->LogicOut, m_nOut);
  Write(m_pRecord->KLP5503HeaterState, m_nHeater);
}
