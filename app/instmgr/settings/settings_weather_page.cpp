/*
 * Edits the weather part of the settings record: the station, the wind fields, two analog inputs
 * and a heater. On activation UpdatePage copies the unit texts and heater values into members, and
 * ShowPage draws a layout chosen by WeatherOption: just the station list for 0, wind and analogs
 * with full fields for 1, a compact form with fixed units for 2. CollectShownFields writes the
 * controls back according to that same option, so it has to run before the option changes. A new
 * station may also switch ports in the preferences record, along with the matching g_nLast values.
 */
#include "instmgr/settings/settings_weather_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "config/config_context.h"
#include "config/config_preferences.h"
#include "controls/time_picker.h"
#include "controls/typed_text.h"
#include "controls/validated_edit.h"
#include "instmgr/sheet/im_messages.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"

namespace {

using W = CIMSettingsWeatherPage;
const platform::StringResource kSettingsWeatherPageStrings[] = {
    {W::IDS_CAPTION, "Weather"},
    {W::IDS_DISABLE_USB_HOST,
     "The USB Host Port is currently Enabled.  Select 'Yes' to disable the port now. 'No' to leave the port enabled."},
    {W::IDS_RS232_OFF,
     "In order for the Viasala feature to work, the RS-232 Port will be disabled.  Do you wish to continue?"},
    {W::IDS_USB_HOST_ON, "The currently disabled USB Host Port will be enabled."},
};
const platform::StringTableRegistrar kSettingsWeatherPageRegistrar(kSettingsWeatherPageStrings,
                                                                   std::size(kSettingsWeatherPageStrings));

// Item data equals the position, which is the code the record stores; a code past the end, such as
// 2 with only None and Weather-INT listed, leaves nothing selected. Signals are blocked because
// ShowPage refills the station list, whose change signal would lead through OnStationChanged back
// into ShowPage.
void Fill(QComboBox* list, const QStringList& texts, int select) {
  list->blockSignals(true);
  list->clear();
  for (int i = 0; i < texts.size(); ++i) list->addItem(texts[i], i);
  list->setCurrentIndex(list->findData(select));
  list->blockSignals(false);
}

// Callers pass the record's own value as the fallback, so collecting from a list without a
// selection, such as a direction list not yet filled under option 0, changes nothing.
int Selected(const QComboBox* list, int otherwise) {
  return list->currentIndex() >= 0 ? list->currentData().toInt() : otherwise;
}

CMyEdit* Edit(QWidget* parent, const char* mask) {
  auto* e = new CMyEdit(parent);
  if (mask) e->SetMask(mask);
  else KeepOneLine(e);  // a text the instrument keeps on one line
  return e;
}

// The lambda takes its own copy of ready, since it outlives this call. With owner as context, the
// connection ends when the page is destroyed.
void ValidateFloat(CMyEdit* e, float lo, float hi, QObject* owner, const std::function<bool()>& ready) {
  QObject::connect(e, &QLineEdit::editingFinished, owner, [e, lo, hi, ready] {
    if (ready()) e->ValidateFloatRange(lo, hi, true);
  });
}

}  // namespace

// Members are initialised in declaration order, so the class must declare m_grpWind before the
// controls created inside it, and m_grpHeater before m_heaterTimes.
CIMSettingsWeatherPage::CIMSettingsWeatherPage()
    : CIMSettingsSubPage(IMText(IDS_CAPTION), IDD),
      m_cbStation(new QComboBox(this)),
      m_grpWind(new QGroupBox("Wind", this)),
      m_edWindScale(Edit(m_grpWind, "####.####")),
      m_lblWindScale(new QLabel("Scale", m_grpWind)),
      m_edWindUnits(Edit(m_grpWind, nullptr)),
      m_cbDirection(new QComboBox(m_grpWind)),
      m_edThreshold(Edit(m_grpWind, "####.#")),
      m_cbPause(new QComboBox(m_grpWind)),
      m_edExcdLevel(Edit(m_grpWind, "####.#")),
      m_edHysteresis(Edit(m_grpWind, "####.#")),
      m_grpHeater(new QGroupBox("Heater", this)),
      m_heaterStart(new CMyDateTimeCtrl(this)),
      m_heaterStop(new CMyDateTimeCtrl(this)),
      m_heaterTimes(new QWidget(m_grpHeater)) {
  auto* top = new QFormLayout;
  top->addRow("Weather", m_cbStation);
  auto* wind = new QGridLayout(m_grpWind);
  const std::pair<QWidget*, QWidget*> windRows[] = {
      {m_lblWindScale, m_edWindScale},
      {new QLabel("Units", m_grpWind), m_edWindUnits},
      {new QLabel("Direction", m_grpWind), m_cbDirection},
      {new QLabel("Threshold", m_grpWind), m_edThreshold},
      {new QLabel("Excd. Pause", m_grpWind), m_cbPause},
      {new QLabel("Excd. Level", m_grpWind), m_edExcdLevel},
      {new QLabel("Hysteresis", m_grpWind), m_edHysteresis},
  };
  int row = 0;
  for (auto [label, control] : windRows) {
    wind->addWidget(label, row, 0);
    wind->addWidget(control, row++, 1);
  }
  auto* analogs = new QVBoxLayout;
  for (int i = 0; i < 2; ++i) {
    Analog& a = m_adc[i];
    a.box = new QGroupBox(i ? "ADC2" : "ADC1", this);
    auto* g = new QGridLayout(a.box);
    a.descriptionLabel = new QLabel("Description", a.box);
    a.description = Edit(a.box, nullptr);
    a.scaleLabel = new QLabel("Scale", a.box);
    a.scale = Edit(a.box, "####.##");
    a.offsetLabel = new QLabel("Offset", a.box);
    a.offset = Edit(a.box, "####.##");
    a.units = Edit(a.box, nullptr);
    g->addWidget(a.descriptionLabel, 0, 0);
    g->addWidget(a.description, 0, 1);
    g->addWidget(a.scaleLabel, 1, 0);
    g->addWidget(a.scale, 1, 1);
    g->addWidget(a.offsetLabel, 2, 0);
    g->addWidget(a.offset, 2, 1);
    g->addWidget(new QLabel("Units", a.box), 3, 0);
    g->addWidget(a.units, 3, 1);
    analogs->addWidget(a.box);
    ValidateFloat(a.scale, -9999.99f, 9999.99f, this, [this] { return Ready(); });
    ValidateFloat(a.offset, -9999.99f, 9999.99f, this, [this] { return Ready(); });
    connect(a.description, &QLineEdit::editingFinished, this, [this, i] {
      if (Ready()) m_adc[i].description->ValidateLength(32, true);
    });
    connect(a.units, &QLineEdit::editingFinished, this, [this, i] {
      // The copy is taken only from a text that passes the length check; ShowPage redraws the
      // units from this copy, not from the edit.
      if (Ready() && m_adc[i].units->ValidateLength(32, true)) m_strAdcUnits[i] = m_adc[i].units->text().toStdU16String();
    });
  }
  auto* heater = new QVBoxLayout(m_grpHeater);
  auto* radios = new QHBoxLayout;
  const char* names[] = {"Off", "Enabled", "Timer"};
  // The buttons appear as Enabled, Timer, Off, while the index stays the record's HeaterState: 0
  // off, 1 enabled, 2 timer.
  for (int state : {1, 2, 0}) {
    m_rbHeater[state] = new QRadioButton(names[state], m_grpHeater);
    radios->addWidget(m_rbHeater[state]);
    connect(m_rbHeater[state], &QRadioButton::clicked, this, [this, state] { OnHeater(state); });
  }
  heater->addLayout(radios);
  auto* times = new QFormLayout(m_heaterTimes);
  // The pickers move from the page into m_heaterTimes, so one setEnabled there governs both.
  m_heaterStart->setParent(m_heaterTimes);
  m_heaterStop->setParent(m_heaterTimes);
  times->addRow("Start Time (hh:mm):", m_heaterStart);
  times->addRow("Stop Time", m_heaterStop);
  heater->addWidget(m_heaterTimes);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addLayout(top);
  left->addWidget(m_grpWind);
  left->addStretch();
  columns->addLayout(left);
  auto* right = new QVBoxLayout;
  right->addLayout(analogs);
  right->addWidget(m_grpHeater);
  right->addStretch();
  columns->addLayout(right);
  setLayout(columns);

  ValidateFloat(m_edWindScale, 0.0001f, 1000.0f, this, [this] { return Ready(); });
  for (CMyEdit* e : {m_edThreshold, m_edExcdLevel, m_edHysteresis}) ValidateFloat(e, 0.0f, 1000.0f, this, [this] { return Ready(); });
  connect(m_edWindUnits, &QLineEdit::editingFinished, this, [this] {
    if (Ready() && m_edWindUnits->ValidateLength(32, true)) m_strWindUnits = m_edWindUnits->text().toStdU16String();
  });
  connect(m_cbStation, &QComboBox::currentIndexChanged, this, [this] { OnStationChanged(); });
}

QWidget* CIMSettingsWeatherPage::Adc1Description() const { return m_adc[0].description; }

// rfind at position 0 is a prefix test: a model starting with Q47 passes, one merely containing it
// does not. Without a comm manager the answer is false.
bool CIMSettingsWeatherPage::Q47AtLeast(float v) const {
  return g_strInstrumentModel.rfind(u"Q47", 0) == 0 && g_pCommMngr && g_pCommMngr->m_fFirmwareVersion >= v;
}

CConfigPreferences* CIMSettingsWeatherPage::Preferences() const {
  CIMPropertySheet* sheet = IMSheet();
  return sheet ? sheet->m_pPreferencesRecord : nullptr;
}

// The display units must be read before the base call, which runs ShowPage and there picks metric
// or imperial labels. A failed read keeps the former m_nDisplayUnits.
bool CIMSettingsWeatherPage::OnSetActive() {
  if (m_pRecord) {
    if (g_nLastWeatherOption == kNotReadYet) g_nLastWeatherOption = 0;
    DWORD units = 0;
    if (m_pRecord->CommMngr && m_pRecord->CommMngr->GetControlInt(&units, comm::Tag("UNT1"), 0)) m_nDisplayUnits = static_cast<int32_t>(units);
  }
  return CIMSettingsSubPage::OnSetActive();
}

// Under station 2 the unit edits show fixed texts, so the user's own texts are kept in these
// members and return from here when station 1 is chosen again.
void CIMSettingsWeatherPage::UpdatePage() {
  if (!Ready()) return;
  const CConfigSettings& r = *m_pRecord;
  m_strWindUnits = r.WindUnits;
  m_strAdcUnits[0] = r.ADC1Units;
  m_strAdcUnits[1] = r.ADC2Units;
  m_nHeaterState = r.HeaterState;
  m_nHeaterStart = r.HeaterEnaTime;
  m_nHeaterStop = r.HeaterDisTime;
}

void CIMSettingsWeatherPage::ShowPage() {
  if (!Ready()) return;
  CConfigSettings& r = *m_pRecord;
  QStringList stations{"None", "Weather-INT"};
  if (Q47AtLeast(1.6f)) stations << "Vaisala";
  Fill(m_cbStation, stations, r.WeatherOption);
  // All groups are hidden first, so option 0 leaves just the station list and the other layouts
  // show what they need.
  for (QWidget* w : std::initializer_list<QWidget*>{m_grpWind, m_adc[0].box, m_adc[1].box, m_grpHeater}) w->setVisible(false);
  // Pause, threshold, level and hysteresis are filled even while the wind group stays hidden,
  // because CollectShownFields writes them back whatever the station.
  Fill(m_cbPause, {"No", "Yes"}, r.WindPause);
  m_edThreshold->SetFloat(r.WindThreshold);
  m_edExcdLevel->SetFloat(r.WindExcdLevel);
  m_edHysteresis->SetFloat(r.WindHysteresis);
  const bool tall = r.WeatherOption == 1;
  for (Analog& a : m_adc)
    for (QWidget* w : std::initializer_list<QWidget*>{a.descriptionLabel, a.description, a.scaleLabel, a.scale,
                                                      a.offsetLabel, a.offset})
      w->setVisible(tall);  // the compact layout keeps only the units
  m_lblWindScale->setVisible(tall);
  m_edWindScale->setVisible(tall);
  if (r.WeatherOption == 1) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_grpWind, m_adc[0].box, m_adc[1].box}) w->setVisible(true);
    for (CMyEdit* e : {m_edWindUnits, m_adc[0].units, m_adc[1].units}) e->setEnabled(true);
    m_edWindScale->SetFloat(r.WindScale);
    m_edWindUnits->setText(QString::fromStdU16String(m_strWindUnits));
    m_adc[0].box->setTitle("ADC1");
    m_adc[1].box->setTitle("ADC2");
    const CString descriptions[2] = {r.ADC1Description, r.ADC2Description};
    const float scales[2] = {r.ADC1Scale, r.ADC2Scale}, offsets[2] = {r.ADC1Offset, r.ADC2Offset};
    for (int i = 0; i < 2; ++i) {
      m_adc[i].description->setText(QString::fromStdU16String(descriptions[i]));
      m_adc[i].units->setText(QString::fromStdU16String(m_strAdcUnits[i]));
      m_adc[i].scale->SetFloat(scales[i]);
      m_adc[i].offset->SetFloat(offsets[i]);
    }
    Fill(m_cbDirection, {"Compass", "Degrees", "Percent", "Volts"}, r.WindDirection);
  } else if (r.WeatherOption == 2) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_grpWind, m_adc[0].box, m_adc[1].box}) w->setVisible(true);
    for (CMyEdit* e : {m_edWindUnits, m_adc[0].units, m_adc[1].units}) e->setEnabled(false);
    if (Q47AtLeast(2.2f)) {
      m_grpHeater->setVisible(true);
      // The range check guards the index into the three radios. setChecked sends no clicked
      // signal, so OnHeater is not called from here.
      if (m_nHeaterState >= 0 && m_nHeaterState <= 2) m_rbHeater[m_nHeaterState]->setChecked(true);
      m_heaterTimes->setEnabled(m_nHeaterState == 2);
      m_heaterStart->SetTimeInSeconds(static_cast<UINT>(m_nHeaterStart));
      m_heaterStop->SetTimeInSeconds(static_cast<UINT>(m_nHeaterStop));
    }
    const bool imperial = m_nDisplayUnits != 0;
    m_edWindUnits->setText(imperial ? "mi/h" : "m/s");
    m_adc[0].box->setTitle("Temperature");
    m_adc[1].box->setTitle("Humidity");
    m_adc[0].units->setText(imperial ? "°F" : "°C");
    m_adc[1].units->setText("%RH");
    // Percent (2) and Volts (3) fall back to Compass (0) by plain assignment, as Write would raise
    // Modified. This has to precede Fill, whose two-entry list would otherwise select nothing.
    if (r.WindDirection > 1) r.WindDirection = 0;  // the Vaisala reports no other kind; not a user's change
    Fill(m_cbDirection, {"Compass", "Degrees"}, r.WindDirection);
  }
}

void CIMSettingsWeatherPage::CollectPage() {
  if (!Ready()) return;
  CConfigSettings& r = *m_pRecord;
  // Normally finds no difference, since OnStationChanged has already stored an accepted choice and
  // redrawn a refused one. A recorded station that is not in the list gives no selection and so
  // keeps its option.
  Write(r.WeatherOption, Selected(m_cbStation, r.WeatherOption));
  CollectShownFields();
}

void CIMSettingsWeatherPage::CollectShownFields() {
  if (!Ready()) return;
  CConfigSettings& r = *m_pRecord;
  Write(r.WindThreshold, m_edThreshold->GetFloat());
  Write(r.WindExcdLevel, m_edExcdLevel->GetFloat());
  Write(r.WindHysteresis, m_edHysteresis->GetFloat());
  Write(r.WindDirection, Selected(m_cbDirection, r.WindDirection));
  Write(r.WindPause, Selected(m_cbPause, r.WindPause));
  // Texts and scales are read only under option 1: under 2 the unit edits hold fixed labels such
  // as m/s and %RH, which would overwrite the user's units.
  if (r.WeatherOption == 1) {
    Write(r.WindScale, m_edWindScale->GetFloat());
    Write(r.WindUnits, m_edWindUnits->text().toStdU16String());
    Write(r.ADC1Description, m_adc[0].description->text().toStdU16String());
    Write(r.ADC1Scale, m_adc[0].scale->GetFloat());
    Write(r.ADC1Offset, m_adc[0].offset->GetFloat());
    Write(r.ADC1Units, m_adc[0].units->text().toStdU16String());
    Write(r.ADC2Description, m_adc[1].description->text().toStdU16String());
    Write(r.ADC2Scale, m_adc[1].scale->GetFloat());
    Write(r.ADC2Offset, m_adc[1].offset->GetFloat());
    Write(r.ADC2Units, m_adc[1].units->text().toStdU16String());
  } else if (r.WeatherOption == 2 && Q47AtLeast(2.2f)) {
    // Only where the heater is shown: below that firmware its pickers were never set, and
    // their empty times would replace the instrument's and count as a change.
    Write(r.HeaterState, m_nHeaterState);
    Write(r.HeaterEnaTime, m_heaterStart->GetTimeInSeconds());
    Write(r.HeaterDisTime, m_heaterStop->GetTimeInSeconds());
    // The pickers are drawn from these copies.
    m_nHeaterStart = r.HeaterEnaTime;
    m_nHeaterStop = r.HeaterDisTime;
  }
}

void CIMSettingsWeatherPage::OnHeater(int state) {
  if (!Ready()) return;
  // Collected first because ShowPage redraws the edits and pickers from stored values, and
  // uncollected entries would be lost. Going from Off to Timer, this step still writes state 0;
  // the Write below then stores 2 and raises Modified, and ShowPage enables the pickers.
  CollectShownFields();
  m_nHeaterState = state;
  Write(m_pRecord->HeaterState, state);
  ShowPage();
}

void CIMSettingsWeatherPage::OnStationChanged() {
  if (!Ready() || m_cbStation->currentIndex() < 0) return;
  CConfigSettings& r = *m_pRecord;
  const int station = m_cbStation->currentData().toInt(), old = r.WeatherOption;
  CollectShownFields();  // in the layout of the station left
  if (station == old) return ShowPage();
  // Without the preferences record the ports are neither asked about nor changed.
  CConfigPreferences* p = Preferences();
  // Leaving station 2 offers to switch the USB host port off, but only if it is on and both
  // WirelessMode and ModemMode are 0. Answering No still lets the station change.
  if (old == 2) {
    if (p && p->USBHostPortOnOff == 1 && p->WirelessMode == 0 && p->ModemMode == 0 &&
        IMMessage(this, IDS_DISABLE_USB_HOST, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
      p->USBHostPortOnOff = 0;
      g_nLastUsbHostPower = 0;
    }
    g_nLastWeatherOption = station;
  }
  if (station == 2 && p) {
    if (p->RS232Mode == 1) {
      // Asked before any port or station is written, so a refusal leaves those as they were; the
      // field edits already collected stay.
      if (IMMessage(this, IDS_RS232_OFF, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return ShowPage();  // the previous station again
      p->RS232Mode = 0;
      g_nLastRs232Mode = 0;
    }
    // Reached only once RS-232 is settled, so a refusal above cannot leave the USB host port
    // switched on. The message has just an OK button: the user is told, not asked.
    if (p->USBHostPortOnOff == 0) {
      IMMessage(this, IDS_USB_HOST_ON, platform::MB_OK | platform::MB_ICONINFORMATION);
      p->USBHostPortOnOff = 1;
      g_nLastUsbHostPower = 1;
    }
  }
  // Assigned after the questions, because the collect and the refusing return both depend on the
  // old option still being in the record. Modified is raised directly, as station is known to
  // differ from old here.
  r.WeatherOption = station;
  r.Modified = 1;
  g_nLastWeatherOption = station;
  ShowPage();
}
