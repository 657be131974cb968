/*
 * Keeps a two-column list of the instrument's readings up to date while the page is active.
 * Activation checks the clock once per page object, fills the whole list and starts two timers,
 * one for the clock and preamplifier rows and one for memory and records. The fill methods get
 * most texts from GetStatusItemText, which reports a failed read as a text they compare against,
 * and write them with SetRow. A failure can lead to a link check; once that finds the link gone,
 * m_bLinkGone keeps the timers and the list fills from running. m_reads and m_sets gather round
 * trips for the clock compensation.
 */
#include "instmgr/status/status_page.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "comm/wait_window_guard.h"
#include "controls/list_grid_lines.h"
#include "controls/timeout_msg_box.h"
#include "instmgr/sheet/im_messages.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "instmgr/status/set_time_dlg.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "records/instrument/instrument_text.h"
#include "records/support/fixed_decimals.h"

namespace {

using P = CIMStatusPage;
const platform::StringResource kStatusPageStrings[] = {
    {P::IDS_TITLE, "Instrument Status"},
    {P::IDS_REFRESH, "&Refresh"},
    {P::IDS_SET_TIME, "&Set Time"},
    {P::IDS_READING_SETTINGS, "Reading settings"},
    {P::IDS_NO_MODEL, "Could not read model"},
    {P::IDS_NO_SERIAL, "Could not read serial number"},
    {P::IDS_NO_FIRMWARE, "Could not read firmware rev"},
    {P::IDS_NO_BATTERY, "Could not read Battery"},
    {P::IDS_NO_MEMORY, "Failed memory read"},
    {P::IDS_NO_FILE_LIST, "Cannot read the instrument file list"},
    {P::IDS_INVALID_TIME, "Invalid time in the Instrument.\n Set the time"},
    {P::IDS_ASK_UPDATE_TIME, "Instrument time is %s different from computer time.\nUpdate Instrument Time?"},
    {P::IDS_BAD_DATE_SET,
     "Bad date/time in the Instrument.\nThe date and time have been synchronized with the computer date and time."},
    {P::IDS_RUNNING_SET_TIME, "Instrument is running. Changing the time will stop the %s. Set time anyway? "},
    {1518, "Model"},
    {1517, "Serial Number"},
    {386, "Firmware Version"},
    {1048, "NWX-KB Firmware Version"},
    {1044, "Battery Power"},
    {1045, "USB Power"},
    {1046, "External Power"},
    {1042, "Free Memory"},
    {1043, "Total Memory"},
    {1049, "Records"},
    {1221, "Instrument Time"},
    {1222, "Computer Time"},
    {1078, "Preamplifier"},
    {1960, "     Serial Number"},
    {1079, "     F/W Version"},
    {230, "     Temperature"},
    {1956, "     Relative Humidity"},
    {1957, "     Dew Point"},
    {1958, "     Heater"},
    {1080, "     <Comm Errror>"},
    {1040, "[%3d%%] %d kB"},
    {1041, "%d kB"},
    {1246, "%d Files"},
    {1047, "%s V"},
};
const platform::StringTableRegistrar kStatusPageRegistrar(kStatusPageStrings, std::size(kStatusPageStrings));

// The label string of each item.
int LabelOf(int item) {
  switch (item) {
    case P::kModel: return 1518;
    case P::kSerial: return 1517;
    case P::kFirmware: return 386;
    case P::kNetworkFirmware: return 1048;
    case P::kBattery: return 1044;
    case P::kUsbPower: return 1045;
    case P::kExternalPower: return 1046;
    case P::kFreeMemory: return 1042;
    case P::kTotalMemory: return 1043;
    case P::kRecords: return 1049;
    case P::kInstrumentTime: return 1221;
    case P::kComputerTime: return 1222;
    case P::kPreamp: return 1078;
    case P::kPreampSerial: return 1960;
    case P::kPreampFirmware: return 1079;
    case P::kTemperature: return 230;
    case P::kHumidity: return 1956;
    case P::kDewPoint: return 1957;
    case P::kHeater: return 1958;
    case P::kCommError: return 1080;
    default: return 0;
  }
}

// Searching from position 0, rfind can match only at the start, so this is a starts-with test; an
// empty model gives false.
bool IsVyx() { return g_strInstrumentModel.rfind(u"Vyx", 0) == 0; }
QString Volts(const CString& value) { return Res(1047).replace("%s", Q(value)); }

// The external supply's text, "0.0" in the user's own digits when below 3 V (no supply). The
// facade writes the voltages with the user's decimal symbol, so they are read back with it.
CString ExternalSupply(const CString& value) {
  const std::string text = platform::ToUtf8(platform::Trim(value));
  if (text.empty()) return value;
  char* end = nullptr;
  // The whole text must be used up for it to count as a number. With a point as the decimal
  // symbol, "12.1" comes back unchanged, while "2.4" and "---" both become "0.0".
  const double volts = std::strtod(text.c_str(), &end);
  if (end != text.c_str() && *end == '\0' && volts >= 3.0) return value;
  return platform::Format("%.1f", 0.0);
}

// The serial number left-padded with '0' to six digits; a serial the instrument did not give
// ("---") stays as it is rather than becoming a number.
QString PreampSerial(const CString& serial) {
  QString s = Q(serial);
  // The test is true for an empty text, so an empty serial becomes "000000"; "1234" becomes
  // "001234".
  if (!std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); })) return s;
  return s.size() >= 6 ? s : QString(6 - s.size(), QChar('0')) + s;
}

}  // namespace

CIMStatusPage::CIMStatusPage()
    : CIMPage(Res(IDS_TITLE), IDD, false),
      m_btnRefresh(new QPushButton(Res(IDS_REFRESH), this)),
      m_btnSetTime(new QPushButton(Res(IDS_SET_TIME), this)),
      m_list(new QTreeWidget(this)),
      m_timer1(new QTimer(this)),
      m_timer2(new QTimer(this)) {
  setWindowTitle(Res(IDS_TITLE));
  m_list->setObjectName("StatusList");
  m_list->setColumnCount(2);
  m_list->setHeaderHidden(true);
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setAllColumnsShowFocus(true);
  m_list->setColumnWidth(0, 135);
  m_list->header()->setStretchLastSection(true);
  ShowGridLines(m_list);
  m_btnRefresh->setObjectName("Refresh");
  m_btnSetTime->setObjectName("SetTime");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_btnRefresh);
  buttons->addWidget(m_btnSetTime);
  layout->addLayout(buttons);

  m_timer1->setInterval(kClockPeriod);
  m_timer2->setInterval(kMemoryPeriod);
  connect(m_timer1, &QTimer::timeout, this, [this] { OnTimer(kClockTimer); });
  connect(m_timer2, &QTimer::timeout, this, [this] { OnTimer(kMemoryTimer); });
  connect(m_btnRefresh, &QPushButton::clicked, this, &CIMStatusPage::OnRefresh);
  connect(m_btnSetTime, &QPushButton::clicked, this, &CIMStatusPage::OnSetTime);
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) { OnListDoubleClick(row); });
}

CIMStatusPage::~CIMStatusPage() = default;

// ---------------------------------------------------------------- rows

QTreeWidgetItem* CIMStatusPage::Row(int item) const {
  for (int i = 0; i < m_list->topLevelItemCount(); ++i)
    if (m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == item) return m_list->topLevelItem(i);
  return nullptr;
}

void CIMStatusPage::SetRow(int item, int labelId, const QString& value) {
  // A row is made on its first value and goes to the end, so rows stand in the order they were
  // first filled. labelId matters only then; later calls change just the value.
  QTreeWidgetItem* row = Row(item);
  if (!row) {
    row = new QTreeWidgetItem(m_list, QStringList{Res(labelId), QString()});
    row->setData(0, Qt::UserRole, item);
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
  row->setText(1, value);
}

void CIMStatusPage::RemoveRow(int item) { delete Row(item); }

QString CIMStatusPage::RowText(int item) const {
  QTreeWidgetItem* row = Row(item);
  return row ? row->text(1) : QString();
}

bool CIMStatusPage::HasRow(int item) const { return Row(item) != nullptr; }

QList<int> CIMStatusPage::RowItems() const {
  QList<int> items;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) items << m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt();
  return items;
}

// ---------------------------------------------------------------- activation and timers

void CIMStatusPage::ClearClockStatistics() {
  // The details view goes back to plain times. m_sets is not cleared here, so set times measured
  // earlier still count in the next compensation.
  m_bShowClockDetails = FALSE;
  m_strClockDetails.clear();
  m_reads.Clear();
  m_clockOffset = {};
}

void CIMStatusPage::StartTimers() {
  if (m_bLinkGone) return;
  m_timer1->start();
  m_timer2->start();
}

void CIMStatusPage::StopTimers() {
  m_timer1->stop();
  m_timer2->stop();
}

bool CIMStatusPage::TimersRunning() const { return m_timer1->isActive() || m_timer2->isActive(); }

bool CIMStatusPage::OnSetActive() {
  if (!CIMPage::OnSetActive()) return false;
  // The order matters: the statistics are cleared before the check so its read opens the new
  // average, the check runs before the fill so the rows show a clock it has corrected, and the
  // timers start last so that no tick falls into either.
  ClearClockStatistics();
  // The flag is set whatever the check did, so a declined question or a missing link is not tried
  // again on the next activation.
  if (!m_bClockChecked) {
    CheckInstrumentClock();
    m_bClockChecked = TRUE;
  }
  FillStatusList();
  StartTimers();
  return true;
}

bool CIMStatusPage::OnKillActive() {
  StopTimers();
  ClearClockStatistics();
  return true;
}

void CIMStatusPage::OnTimer(int id) {
  if (m_bLinkGone || !g_pCommMngr) return;
  if (id == kClockTimer) {
    FillClockRows();
    if (!m_bLinkGone) UpdatePreampRows();
  } else if (id == kMemoryTimer) {
    FillMemoryRows();
  }
}

void CIMStatusPage::OnRefresh() {
  // Only the clock timer is held; a memory tick that meets a busy link during the fill is dealt
  // with by RefusedAsBusy. Restarting gives a full period before the next clock read.
  m_timer1->stop();
  FillStatusList();
  if (!m_bLinkGone) m_timer1->start();
}

// ---------------------------------------------------------------- reading

bool CIMStatusPage::LinkGoneAfterFailure() {
  // The answer is kept: once the link is found gone, later calls return true without asking again.
  // False means the link was not found gone despite the failed read, so the caller goes on.
  if (m_bLinkGone) return true;
  if (!LinkFoundGone(g_pCommMngr)) return false;
  m_bLinkGone = true;
  StopTimers();
  return true;
}

// Returns the item's text from one reading. Where that yields more than one row, the others go to
// `second` and `third`, which may be null: USB and external voltage for the battery, total for the
// memory, computer time for the clock. Without a facade the result is empty.
QString CIMStatusPage::GetStatusItemText(int item, QString* second, QString* third) {
  CNorvCommMngr* m = g_pCommMngr;
  if (!m) return {};
  CString a, b, c;
  switch (item) {
    case kModel:
      if (!m->GetModelName(&a)) return Res(IDS_NO_MODEL);
      return Q(GetProductName(GetInstrumentFamily(a)));
    case kSerial:
      return m->GetSerialNumber(&a) ? Q(a) : Res(IDS_NO_SERIAL);
    case kFirmware:
      return m->GetFirmwareVersion(&a) ? Q(a) : Res(IDS_NO_FIRMWARE);
    case kNetworkFirmware:
      return m->GetNetworkModuleVersion(&a) ? Q(a) : Res(IDS_NO_FIRMWARE);
    case kBattery: {
      if (!m->GetPowerVoltages(&a, &b, &c)) return Res(IDS_NO_BATTERY);
      if (second) *second = Volts(b);
      // An external supply below 3 V is no supply.
      if (third) *third = Volts(ExternalSupply(c));
      return Volts(a);
    }
    case kFreeMemory: {
      DWORD freeKb = 0, totalKb = 0;
      if (!m->GetMemoryStatus(&freeKb, &totalKb)) {
        if (second) *second = Res(IDS_NO_MEMORY);
        return Res(IDS_NO_MEMORY);
      }
      // The product is taken in 64 bits, since in a DWORD it would wrap above 42,949,672 kB free.
      // 1500 of 2000 kB gives "[ 75%] 1500 kB"; a total of 0 gives 0% instead of a division by
      // zero.
      const int percent = totalKb ? static_cast<int>(static_cast<uint64_t>(freeKb) * 100 / totalKb) : 0;
      if (second) *second = QString::asprintf("%d kB", static_cast<int>(totalKb));
      return QString::asprintf("[%3d%%] %d kB", percent, static_cast<int>(freeKb));
    }
    case kRecords: {
      DWORD count = 0;
      if (!m->GetFileCount(&count, 0)) return Res(IDS_NO_FILE_LIST);
      return Res(1246).replace("%d", QString::number(count));
    }
    case kInstrumentTime: {
      const instmgr::ClockReading r = instmgr::ReadInstrumentClock(*m, m_clock, m_reads);
      m_clockOffset = r.offset;
      // In the user's decimal symbol, as the supply rows beside it.
      m_strClockDetails =
          Q(u"Delta " + FormatFixed(static_cast<double>(m_clockOffset.GetTotalMicroseconds()) / 1e6, 3) + u" (Get RTT: " +
            FormatFixed(m_reads.average / 1000.0, 3) + u") (Set RTT: " + FormatFixed(m_sets.average / 1000.0, 3) + u")");
      const QString computer = instmgr::FormatClockTime(r.computer);
      if (second) *second = computer;
      const InstrumentTime& t = r.instrument;
      if (!r.ok || !instmgr::IsUsableClockDate(t.year, t.month, t.day)) {
        // An empty result tells FillClockRows that the link check failed; the invalid-time text
        // means the link is there but no usable date came. During a download the link is not
        // checked and the text is given straight away.
        if (!m->Downloading() && !m->CheckLink()) return {};
        return Res(IDS_INVALID_TIME);
      }
      if (m_bShowClockDetails) return m_strClockDetails;
      // Within a second of each other the two rows read alike.
      if (std::llabs(m_clockOffset.GetTotalSeconds()) <= 1) return computer;
      return instmgr::FormatClockTime(r.InstrumentDateTime());
    }
    default:
      return {};
  }
}

bool CIMStatusPage::RefusedAsBusy(int shownItem) const {
  // A read refused because another request holds the link (this call came from that
  // request's wait, which pumps the timers) said nothing about the instrument: the row keeps
  // what it shows until the next read. A row not shown yet is filled as ever.
  return g_pCommMngr && g_pCommMngr->LastResult() == comm::kCommBusy && HasRow(shownItem);
}

void CIMStatusPage::FillClockRows() {
  QString computer;
  const QString instrument = GetStatusItemText(kInstrumentTime, &computer);
  if (instrument.isEmpty() && RefusedAsBusy(kInstrumentTime)) return;
  SetRow(kInstrumentTime, LabelOf(kInstrumentTime), instrument);
  SetRow(kComputerTime, LabelOf(kComputerTime), computer);
  if (instrument.isEmpty()) LinkGoneAfterFailure();
}

void CIMStatusPage::FillMemoryRows() {
  QString total;
  const QString free = GetStatusItemText(kFreeMemory, &total);
  if (free == Res(IDS_NO_MEMORY) && RefusedAsBusy(kFreeMemory)) return;
  SetRow(kFreeMemory, LabelOf(kFreeMemory), free);
  SetRow(kTotalMemory, LabelOf(kTotalMemory), total);
  if (free == Res(IDS_NO_MEMORY) && LinkGoneAfterFailure()) return;
  const QString records = GetStatusItemText(kRecords);
  if (records == Res(IDS_NO_FILE_LIST) && RefusedAsBusy(kRecords)) return;
  SetRow(kRecords, LabelOf(kRecords), records);
  if (records == Res(IDS_NO_FILE_LIST)) LinkGoneAfterFailure();
}

void CIMStatusPage::FillStatusList() {
  // Both buttons stay off for the whole fill, so a click handled during a read's wait cannot start
  // a second fill or the clock dialog inside this one. No path returns early, so they come back on
  // at the end.
  m_btnRefresh->setEnabled(false);
  m_btnSetTime->setEnabled(false);
  CNorvCommMngr* m = g_pCommMngr;
  // A download in progress is taken as proof of a link and spares the check. Without a link the
  // rows keep what they show.
  if (m && !m_bLinkGone && (m->Downloading() || m->CheckLink())) {
    const enumConnectMode type = m->GetConnectionType();
    // g_pCommMngr itself, not `m`: a link lost during the fill may delete the facade.
    std::optional<comm::WaitDialogGuard> wait;
    // CONNECT_USB and CONNECT_IPSBC get no wait window; for other types it lasts to the end of
    // this block and so covers all the reads.
    if (type != CONNECT_USB && type != CONNECT_IPSBC)
      wait.emplace(g_pCommMngr, this, platform::LoadResString(IDS_READING_SETTINGS));
    // Each read that fails shows its row's text; a failure whose link check fails too ends
    // the fill.
    auto row = [&](int item, const QString& failure) {
      // True means carry on: either the read worked or the link was not found gone after the
      // failure. The link is asked about only after a failure.
      const QString text = GetStatusItemText(item);
      SetRow(item, LabelOf(item), text);
      return !(text == failure && LinkGoneAfterFailure());
    };
    // The chain stops at the first read that finds the link gone. The network firmware row is read
    // and shown for CONNECT_IPSBC alone.
    bool go = row(kModel, Res(IDS_NO_MODEL)) && row(kSerial, Res(IDS_NO_SERIAL)) &&
              row(kFirmware, Res(IDS_NO_FIRMWARE)) &&
              (type != CONNECT_IPSBC || row(kNetworkFirmware, Res(IDS_NO_FIRMWARE)));
    if (go) {
      QString usb, external;
      const QString battery = GetStatusItemText(kBattery, &usb, &external);
      SetRow(kBattery, LabelOf(kBattery), battery);
      SetRow(kUsbPower, LabelOf(kUsbPower), usb);
      if (!IsVyx()) SetRow(kExternalPower, LabelOf(kExternalPower), external);
      go = !(battery == Res(IDS_NO_BATTERY) && LinkGoneAfterFailure());
    }
    if (go) FillMemoryRows();
    if (!m_bLinkGone) FillClockRows();
    if (!m_bLinkGone) UpdatePreampRows();
  }
  m_btnRefresh->setEnabled(true);
  m_btnSetTime->setEnabled(true);
}

void CIMStatusPage::UpdatePreampRows() {
  CNorvCommMngr* m = g_pCommMngr;
  if (!m) return;
  StatusTexts t;
  // A busy refusal keeps the rows already shown. Any other failure goes on with what `t` holds,
  // and no link check is made here.
  if (!m->GetStatusText(&t) && RefusedAsBusy(kPreamp)) return;
  const CString& model = t.text[StatusTexts::kModel];
  SetRow(kPreamp, LabelOf(kPreamp), Q(model));
  // KLP5503 can show the full set of detail rows. 918C40 has no firmware, heater or error row, and
  // with any other model all the detail rows go, so none is left over from a preamplifier changed
  // while the page is open.
  const bool k5503 = model == u"KLP5503", sensors = k5503 || model == u"918C40";
  if (!sensors) {
    for (int item : {kPreampSerial, kPreampFirmware, kTemperature, kHumidity, kDewPoint, kHeater, kCommError})
      RemoveRow(item);
    return;
  }
  SetRow(kPreampSerial, LabelOf(kPreampSerial), PreampSerial(t.text[StatusTexts::kSerial]));
  if (k5503) SetRow(kPreampFirmware, LabelOf(kPreampFirmware), Q(t.text[StatusTexts::kFirmware]));
  else RemoveRow(kPreampFirmware);
  SetRow(kTemperature, LabelOf(kTemperature), Q(t.text[StatusTexts::kTemperature2]));
  SetRow(kHumidity, LabelOf(kHumidity), Q(t.text[StatusTexts::kHumidity]));
  SetRow(kDewPoint, LabelOf(kDewPoint), Q(t.text[StatusTexts::kTemperature1]));
  if (k5503) SetRow(kHeater, LabelOf(kHeater), Q(t.text[StatusTexts::kHeater]));
  else RemoveRow(kHeater);
  if (k5503 && !t.text[StatusTexts::kError].empty())
    SetRow(kCommError, LabelOf(kCommError), Q(t.text[StatusTexts::kError]));
  else
    RemoveRow(kCommError);
}

// ---------------------------------------------------------------- the clock

void CIMStatusPage::CheckInstrumentClock() {
  // Decides whether the clock needs setting. With automatic synchronising on, the difference is
  // not looked at; otherwise one of more than 60 s is put to the user first. A running instrument
  // then brings its own question in both cases.
  CNorvCommMngr* m = g_pCommMngr;
  if (!m) return;
  if (!m->Downloading() && !m->CheckLink()) return;
  DWORD autoSync = 0;
  bool synchronise = m->GetAutoSyncDateTime(&autoSync) && autoSync != 0;
  const instmgr::ClockReading r = instmgr::ReadInstrumentClock(*m, m_clock, m_reads);
  m_clockOffset = r.offset;
  // A read that failed says nothing about the clock: nothing is set on its account.
  if (!r.ok) return;
  const InstrumentTime& t = r.instrument;
  // The compensation is worked out when the lambda runs, not when the clock was read: if the user
  // takes 8 s to answer, some 8000 ms are added to r.computer, and the instrument still gets the
  // present time.
  auto setClock = [&] {
    return instmgr::SetInstrumentClock(*m, m_clock, r.computer,
                                       instmgr::SetCompensationMs(m_reads, m_sets, r.doneTick, m_clock), m_sets);
  };
  if (!synchronise) {
    // An unusable date gives no difference to ask about, so the clock is set at once; this path
    // ends before the run question and the time zone.
    if (!instmgr::IsUsableClockDate(t.year, t.month, t.day)) {
      setClock();
      IMMessage(this, IDS_BAD_DATE_SET, platform::MB_OK | platform::MB_ICONWARNING);
      return;
    }
    // The sign is dropped, as a fast and a slow clock are treated alike. 60 s passes in silence,
    // 61 asks with "61 seconds" and 150 with "2.5 minutes".
    const int64_t d = std::llabs((r.computer - r.InstrumentDateTime()).GetTotalSeconds());
    if (d <= 60) return;
    const QString text = Res(IDS_ASK_UPDATE_TIME).replace("%s", instmgr::ClockDifferenceText(d));
    CMessageBoxDialog ask(this, text.toStdU16String(), CString(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    ask.SetTimeout(10, false);
    if (ask.DoModal() != IDYES) return;
  }
  m->RefreshRunState();
  if (m->m_bRunning) {
    const QString model = Q(g_strInstrumentModel.substr(0, 3));
    if (IMMessage(this, IDS_RUNNING_SET_TIME, platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2,
                  Res(IDS_RUNNING_SET_TIME).replace("%s", model)) != platform::IDYES)
      return;
  }
  setClock();
  // The sheet is told of a changed time zone here only if the instrument took the correction.
  if (instmgr::SendTimeZone(*m, m_clock))
    if (CIMPropertySheet* sheet = IMSheet()) sheet->m_bTimeZoneChanged = 1;
}

void CIMStatusPage::OnSetTime() {
  m_timer1->stop();
  CSetTimeDlg dlg(this);
  // The dialog works on copies. After OK only m_sets comes back, so the reads it made do not enter
  // the page's average; after Cancel nothing is taken over.
  dlg.m_clock = m_clock;
  dlg.m_reads = m_reads;
  dlg.m_sets = m_sets;
  if (dlg.DoModal() == QDialog::Accepted) {
    m_sets = dlg.m_sets;
    if (CIMPropertySheet* sheet = IMSheet()) sheet->m_bTimeZoneChanged = 1;
  }
  if (!m_bLinkGone) m_timer1->start();
}

void CIMStatusPage::OnListDoubleClick(QTreeWidgetItem* row) {
  // Only the flag changes here; the row switches between time and details at the next clock read.
  // Double clicks on other rows do nothing.
  if (row && row->data(0, Qt::UserRole).toInt() == kInstrumentTime) m_bShowClockDetails = !m_bShowClockDetails;
}
