/*
 * Edits the identification texts and the USB, GPS and time zone values, lists the installed
 * options and starts a firmware upgrade. Update copies the record into the members, then Fill asks
 * the instrument for its option masks and fills the lists, and then Show decides what is visible
 * and enabled; Show needs the mask that Fill leaves in m_optionMask. User changes go into the
 * member and at once into the record, and Collect writes the members again on leaving.
 * OnUpgradeFirmware passes its checks in order and only then ends the sheet and tells the main
 * frame.
 */
#include "instmgr/preferences/pref_system_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "config/config_context.h"
#include "config/config_settings.h"
#include "config/instrument_exchange.h"
#include "controls/typed_text.h"
#include "controls/validated_edit.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/window_roles_qt.h"
#include "platform/uihook.h"

namespace {

using namespace platform;

const char16_t kVaisala[] =
    u"Vaisala is currently enabled but will not function if you disable the USB Host Port.  Do you wish to "
    u"continue?  'Yes' will disable Viasala.";
const char16_t kMustStop[] = u"The instrument must be stopped before you can change firmware or options.";
const char16_t kNoStatus[] =
    u"The instrument's state could not be read, so the firmware upgrade was not started. Check the connection and "
    u"try again.";

// A bit is looked up in the installed and active masks, except that a standard option is shown as
// such whatever the masks say. Bits are read per table: Fast Time History is 0x4000 for one model
// and 0x1000 for another.
struct Option {
  const char* text;
  uint32_t bit;
  bool standard;
};
const Option kQ47Options[] = {
    {"1/1 Octave", 0x2, false},         {"1/3 Octave", 0x1, false},          {"Voice Annotation", 0x4, true},
    {"Sound Recorder", 0x8, false},     {"Exceedances", 0x10, false},        {"Measurement History", 0x100, false},
    {"Time History", 0x20, false},      {"Industrial Hygiene", 0x40, false}, {"ANY LEVEL", 0x80, true},
    {"Weather", 0x200, false},          {"Community Noise", 0x400, true},    {"GPS Global Position", 0x800, true},
    {"Fast Time History", 0x4000, false}, {"Analog Modem", 0x10000, false},  {"Adv. Communication", 0x8000, false},
    {"Room Acoustics", 0x20000, false}, {"RT-60", 0x80000, false},           {"FFT", 0x100000, false},
    {"QC Tonality", 0x40000, false},    {"File Averaging", 0x400000, false}, {"NF30 Ln", 0x800000, false}};
// Every row here is standard, so the masks do not change this list.
const Option kVyxSeOptions[] = {{"1/1 Octave", 0x2, true},
                                {"1/3 Octave", 0x1, true},
                                {"Time History", 0x20, true},
                                {"Community Noise", 0x400, true},
                                {"Measurement History", 0x100, true}};
const Option kVyxOptions[] = {{"1/1 Octave", 0x2, false},        {"1/3 Octave", 0x1, false},
                              {"Voice Annotation", 0x4, false},  {"Time History", 0x20, false},
                              {"Industrial Hygiene", 0x40, true}, {"Community Noise", 0x400, false},
                              {"Measurement History", 0x100, false}, {"Fast Time History", 0x1000, false},
                              {"QC Tonality", 0x40000, false}};

std::vector<std::pair<QString, int>> HourEntries() {
  std::vector<std::pair<QString, int>> e;
  for (int h = -12; h <= 13; ++h) e.push_back({QString::number(h), h});
  return e;
}

}  // namespace

CIMPrefSystemPage::CIMPrefSystemPage() : CIMPrefSubPage("System", IDD) {
  auto* top = static_cast<QVBoxLayout*>(layout());
  auto* ident = new QGroupBox("Instrument Identification Fields", this);
  auto* identLayout = new QVBoxLayout(ident);
  for (int n = 0; n < 3; ++n) {
    m_text[n] = new CMyEdit(ident);
    KeepOneLine(m_text[n]);
    identLayout->addWidget(m_text[n]);
    connect(m_text[n], &QLineEdit::editingFinished, this, [this, n] { OnTextDone(n); });
  }
  auto* usb = new QGroupBox("USB Options", this);
  m_usbGroup = usb;
  auto* form = new QFormLayout(usb);
  m_hostPort = new QCheckBox("Enable USB Host Port", usb);
  m_storageLabel = new QLabel("USB Storage (Thumb drive)", usb);
  m_storage = new QComboBox(usb);
  m_gpsLabel = new QLabel("GPS Control", usb);
  m_gps = new QComboBox(usb);
  m_zoneLabel = new QLabel("Timezone Corr. (h:m)", usb);
  m_hours = new QComboBox(usb);
  m_minutes = new QComboBox(usb);
  auto* zone = new QHBoxLayout;
  zone->addWidget(m_hours);
  zone->addWidget(m_minutes);
  form->addRow(m_hostPort);
  form->addRow(m_storageLabel, m_storage);
  form->addRow(m_gpsLabel, m_gps);
  form->addRow(m_zoneLabel, zone);
  m_options = new QTreeWidget(this);
  m_options->setColumnCount(1);
  m_options->setHeaderLabels({"Installed Options"});
  m_options->header()->setStretchLastSection(true);
  m_options->setRootIsDecorated(false);
  m_options->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_options->setIconSize(QSize(16, 16));
  m_upgrade = new QPushButton("Upgrade Firmware", this);
  top->addWidget(ident);
  top->addWidget(usb);
  top->addWidget(m_options);
  top->addWidget(m_upgrade);

  connect(m_hostPort, &QCheckBox::clicked, this, [this] { OnHostPortClicked(); });
  connect(m_upgrade, &QPushButton::clicked, this, [this] { OnUpgradeFirmware(); });
  connect(m_storage, &QComboBox::activated, this, [this] {
    if (!m_pRecord || SelectedData(m_storage) < 0) return;
    m_nStorage = SelectedData(m_storage);
    Write(m_pRecord->USBStorage, m_nStorage);
    Show();
  });
  connect(m_gps, &QComboBox::activated, this, [this] {
    if (!m_pRecord || SelectedData(m_gps) < 0) return;
    m_nGps = SelectedData(m_gps);
    // Only a changed mode asks for a stop and a reset; choosing the same entry again asks for
    // neither.
    if (Write(m_pRecord->GPSMode, m_nGps)) m_pRecord->StopRequired = m_pRecord->ResetRequired = 1;
    Show();
  });
  // One handler serves both lists and tells them apart by the copied pointer; a changed zone asks
  // for a stop but not for a reset.
  for (QComboBox* list : {m_hours, m_minutes})
    connect(list, &QComboBox::activated, this, [this, list] {
      if (!m_pRecord || list->currentIndex() < 0) return;
      const int v = list->currentData().toInt();
      int32_t& member = list == m_hours ? m_nHours : m_nMinutes;
      member = v;
      if (Write(list == m_hours ? m_pRecord->TimezoneHours : m_pRecord->TimezoneMinutes, v)) m_pRecord->StopRequired = 1;
    });
}

std::vector<CIMPrefSystemPage::OptionRow> CIMPrefSystemPage::OptionRows(const CString& model, uint32_t installed,
                                                                        uint32_t active, bool maskRule) {
  const Option* table = kVyxOptions;
  size_t count = std::size(kVyxOptions);
  // Only the first three characters count here, so a longer name starting with Q47 gets this
  // table, while Vyx SE must match in full. Other names, an empty one included, keep the Vyx
  // table.
  if (model.compare(0, 3, u"Q47") == 0) table = kQ47Options, count = std::size(kQ47Options);
  else if (model == u"Vyx SE") table = kVyxSeOptions, count = std::size(kVyxSeOptions);
  std::vector<OptionRow> rows;
  for (size_t k = 0; k < count; ++k) {
    const Option& o = table[k];
    // In the Q47 table, installed 0x3 and active 0x1 under the mask rule give 1/3 Octave 1 and 1/1
    // Octave 2, while Sound Recorder keeps -1. Without the rule both octave options get 1, since
    // the active mask is not consulted.
    int image = -1;
    if (o.standard) image = 0;
    else if (maskRule) image = (installed & o.bit) ? ((active & o.bit) ? 1 : 2) : -1;
    else image = (installed & o.bit) ? 1 : -1;
    rows.push_back({o.text, image});
  }
  return rows;
}

QIcon CIMPrefSystemPage::OptionImage(int image) {
  // 0 standard: a grey disc; 1 installed and active: a green tick; 2 installed, not active: a
  // grey tick, crossed out in red.
  QPixmap pm(16, 16);
  // A new pixmap has undefined content, so it is cleared before drawing.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (image == 0) {
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(170, 170, 170));
    p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
  } else {
    p.setPen(QPen(image == 1 ? QColor(0, 140, 0) : QColor(130, 130, 130), 2.5));
    p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
    if (image == 2) {
      p.setPen(QPen(Qt::red, 1.8));
      p.drawLine(QPointF(3, 3), QPointF(13, 13));
    }
  }
  // The painter has to finish before the icon takes the pixmap.
  p.end();
  return QIcon(pm);
}

void CIMPrefSystemPage::Update() {
  if (!m_pRecord) return;
  const CConfigPreferences& r = *m_pRecord;
  m_strText[0] = r.UserText1, m_strText[1] = r.UserText2, m_strText[2] = r.UserText3;
  m_nHostPort = r.USBHostPortOnOff, m_nStorage = r.USBStorage, m_nGps = r.GPSMode;
  m_nHours = r.TimezoneHours, m_nMinutes = r.TimezoneMinutes;
  Fill();
  Show();
}

void CIMPrefSystemPage::Fill() {
  const ConfigContext& ctx = GetConfigContext();
  // Without a connection object both masks stay 0: only standard options get an image, and Show
  // returns early.
  CNorvCommMngr* m = m_pRecord->CommMngr;
  DWORD installed = 0, active = 0;
  if (m) {
    m->GetOptionMask(&installed, FALSE);
    m->GetOptionMask(&active, TRUE);
  }
  // The user mask exists where the instrument answers 'MSK0'.
  const bool maskRule = ctx.IsQ47() || ctx.IsVyxFirmwareAtLeast(1.51f);
  // This mask decides in Show whether GPS is offered. Under the mask rule an option that is
  // installed but not active therefore counts as absent.
  m_optionMask = maskRule ? active : installed;
  m_options->clear();
  static const char* const kImages[3] = {"standard", "installed", "installed, not active"};
  for (const OptionRow& row : OptionRows(ctx.InstrumentModel(), installed, active, maskRule)) {
    auto* item = new QTreeWidgetItem(m_options, {row.text});
    item->setData(0, Qt::UserRole, row.image);
    // The row stays listed without an icon; going on would index kImages with -1.
    if (row.image < 0) continue;
    item->setIcon(0, OptionImage(row.image));
    item->setToolTip(0, kImages[row.image]);
  }
  FillCombo(m_storage, {{"No", 0}, {"Auto", 1}}, m_nStorage);
  FillCombo(m_gps, {{"Off", 0}, {"On", 1}, {"Auto", 2}}, m_nGps);
  FillCombo(m_hours, HourEntries(), m_nHours);
  FillCombo(m_minutes, {{"0", 0}, {"15", 15}, {"30", 30}, {"45", 45}}, m_nMinutes);
}

void CIMPrefSystemPage::Show() {
  if (!m_pRecord || !m_pRecord->CommMngr) return;
  const ConfigContext& ctx = GetConfigContext();
  const enumConnectMode link = m_pRecord->CommMngr->GetConnectionType();
  const bool direct = link == CONNECT_USB || link == CONNECT_IPSBC;
  const bool usb = ctx.IsQ47FirmwareAtLeast(1.15f) || ctx.IsVyxFirmwareAtLeast(1.3f);
  m_usbGroup->setVisible(usb);
  m_hostPort->setVisible(usb);
  m_hostPort->setEnabled(direct);
  // 99 is shown as unchecked although it is not 0, and Collect does not write it back.
  m_hostPort->setChecked(m_nHostPort != 0 && m_nHostPort != 99);
  const bool storage = usb && m_nHostPort != 0;
  m_storageLabel->setVisible(storage);
  m_storage->setVisible(storage);
  // 0x800 is the GPS Global Position bit of the option table. With the GPS mode at 0 (Off) the
  // zone lists below are hidden too.
  const bool gps = (m_optionMask & 0x800) && m_nHostPort != 0;
  m_gpsLabel->setVisible(gps);
  m_gps->setVisible(gps);
  const bool zone = gps && m_nGps > 0;
  m_zoneLabel->setVisible(zone);
  m_hours->setVisible(zone);
  m_minutes->setVisible(zone);
  for (int n = 0; n < 3; ++n) m_text[n]->setText(QString::fromStdU16String(m_strText[n]));
  m_upgrade->setEnabled(direct);
}

void CIMPrefSystemPage::OnTextDone(int n) {
  if (!m_pRecord) return;
  // A text refused by the length check is stored nowhere, and the next Show puts the last accepted
  // one back.
  if (!m_text[n]->ValidateLength(kTextLimit, true)) return;
  const CString text = m_text[n]->text().toStdU16String();
  m_strText[n] = text;
  CString* fields[3] = {&m_pRecord->UserText1, &m_pRecord->UserText2, &m_pRecord->UserText3};
  Write(*fields[n], text);
}

void CIMPrefSystemPage::OnHostPortClicked() {
  if (!m_pRecord) return;
  CConfigSettings* settings = settingsRecord ? settingsRecord() : nullptr;
  const bool vaisala = settings && settings->WeatherOption == 2;
  // A click has already toggled the box when this runs, so an unchecked box means the user is
  // switching the port off. The question is asked only if the settings record has the weather
  // option 2.
  if (!m_hostPort->isChecked() && vaisala && ExchangeMessage(kVaisala, MB_YESNO) != IDYES) {
    // setChecked does not emit clicked, so restoring the tick does not enter this handler again.
    m_hostPort->setChecked(true);
    m_nHostPort = m_pRecord->USBHostPortOnOff = 1;
    return;
  }
  m_nHostPort = m_hostPort->isChecked() ? 1 : 0;
  // The remembered values and the weather option follow only when the record's value really
  // changed; the station is then cleared in both the global and the settings record.
  if (Write(m_pRecord->USBHostPortOnOff, m_nHostPort)) {
    g_nLastUsbHostPower = m_nHostPort;
    if (m_nHostPort == 0 && vaisala) {
      g_nLastWeatherOption = 0;
      settings->WeatherOption = 0;
    }
  }
  Show();
}

void CIMPrefSystemPage::OnUpgradeFirmware() {
  CNorvCommMngr* m = m_pRecord ? m_pRecord->CommMngr : nullptr;
  if (!m) return;
  DWORD status[16] = {};
  // A status that cannot be read says nothing about a running instrument: start nothing.
  if (!m->GetInstrumentStatus(status)) {
    ExchangeMessage(kNoStatus, MB_OK | MB_ICONWARNING);
    return;
  }
  // One set bit out of 0x205 (0x1, 0x4 and 0x200) is enough to refuse.
  if (status[2] & 0x205) {
    ExchangeMessage(kMustStop, MB_OK | MB_ICONWARNING);
    return;
  }
  // A missing upgrade wizard is said before the unsaved-data question and before the sheet ends.
  if (RoleIsOpen(WindowRole::MainFrame) && !SendToRole(WindowRole::MainFrame, WM_UPGRADE_AVAILABLE)) return;
  DWORD files = 0;
  m->GetFileCount(&files, 0);
  // The warning appears when there are files or when neither bit of 0x30000000 is set. With no
  // files and status 0x10000000 the upgrade goes on without a question.
  if (files > 0 || !(status[2] & 0x30000000)) {
    // Either way of asking ends in 1 for going on; other answers leave the sheet open and the
    // upgrade unstarted.
    const int answer = unsavedWarning ? unsavedWarning(files)
                                      : (ExchangeMessage(FillIn(kUnsavedDataText, ModelPrefix()), MB_OKCANCEL | MB_ICONWARNING) ==
                                                 IDOK
                                             ? 1
                                             : 0);
    if (answer != 1) return;
  }
  if (Sheet()) Sheet()->OuterSheet()->EndDialog(0);
  PostToRole(WindowRole::MainFrame, WM_UPGRADE_FIRMWARE);
}

// The GPS and zone handlers have already written their values and raised the stop and reset flags,
// so Write finds them equal here and no flag has to be set.
void CIMPrefSystemPage::Collect() {
  if (!m_pRecord) return;
  CConfigPreferences& r = *m_pRecord;
  Write(r.UserText1, m_strText[0]), Write(r.UserText2, m_strText[1]), Write(r.UserText3, m_strText[2]);
  if (m_nHostPort != 99) Write(r.USBHostPortOnOff, m_nHostPort);
  Write(r.USBStorage, m_nStorage), Write(r.GPSMode, m_nGps);
  Write(r.TimezoneHours, m_nHours), Write(r.TimezoneMinutes, m_nMinutes);
}
