/*
 * Shows the instrument's clock in a date and a time picker and, on Set, writes either the
 * computer's time or the picked one back to it. DoModal reads the clock into the pickers before
 * the window opens; OnOK reads it again for fresh timing, adds the compensation, sets the clock
 * and then sends the time zone. The caller fills m_clock, m_reads and m_sets before DoModal, and
 * m_sets carries the measured set times back out. The synchronise choice is loaded from the
 * profile on construction and stored on destruction.
 */
#include "instmgr/status/set_time_dlg.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "instmgr/sheet/im_messages.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"

namespace {

using D = CSetTimeDlg;
const platform::StringResource kSetTimeDlgStrings[] = {
    {D::IDS_CAPTION, "Instrument Date and Time"},
    {D::IDS_DATE_LABEL, "Instrument Date"},
    {D::IDS_TIME_LABEL, "Instrument Time"},
    {D::IDS_SYNC_LABEL, "Sync. Date/Time with PC:"},
    {D::IDS_SET, "Set"},
    {D::IDS_CANCEL, "Cancel"},
    {D::IDS_READ_FAILED, "Failed to retrieve the Instrument time."},
    {D::IDS_STOP_TO_SET,
     "Can't set the time while the instrument is running.\nDo you want the instrument stopped so the time can be set?"},
    {D::IDS_DATE_RANGE,
     "The date must be in the range 01/01/1998 to 12/31/2037.\nThe current date will be used instead."},
    {D::IDS_NOT_SET, "The instrument time was not set."},
    {D::IDS_NO_APPLICATION, "Could not access application information."},
    {D::IDS_TIME_SET, "The instrument time was set."},
    {D::IDS_ZONE_NOT_SET, "The instrument time zone correction not set."},
};
const platform::StringTableRegistrar kSetTimeDlgRegistrar(kSetTimeDlgStrings, std::size(kSetTimeDlgStrings));

int Tell(QWidget* parent, int id, unsigned type) { return IMMessage(parent, id, type); }

const QDate kFirstDate(1998, 1, 1), kLastDate(2037, 12, 31);

}  // namespace

CSetTimeDlg::CSetTimeDlg(QWidget* parent)
    : QDialog(parent), m_date(new QDateEdit(this)), m_time(new QTimeEdit(this)), m_sync(new QCheckBox(this)) {
  m_bSynchronize = platform::Profile::GetInt("Settings", "Synchronize", 0) ? TRUE : FALSE;
  setWindowTitle(Res(IDS_CAPTION));
  m_date->setDisplayFormat("dd-MMM-yyyy");
  m_time->setDisplayFormat("HH:mm:ss");
  // Only dates the instrument keeps can be picked.
  m_date->setDateRange(kFirstDate, kLastDate);
  m_date->setObjectName("Date");
  m_time->setObjectName("Time");
  m_sync->setObjectName("Synchronize");
  auto* form = new QFormLayout;
  form->addRow(Res(IDS_DATE_LABEL), m_date);
  form->addRow(Res(IDS_TIME_LABEL), m_time);
  form->addRow(Res(IDS_SYNC_LABEL), m_sync);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(Res(IDS_SET));
  buttons->button(QDialogButtonBox::Cancel)->setText(Res(IDS_CANCEL));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // Set runs OnOK, which closes the dialog itself once the exchange is over; Cancel closes at once
  // with Rejected and sends nothing to the instrument.
  connect(buttons, &QDialogButtonBox::accepted, this, &CSetTimeDlg::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The clicked signal comes from the user: the setChecked in OnInitDialog does not raise it, so
  // that method sets the pickers' enabled state itself.
  connect(m_sync, &QCheckBox::clicked, this, &CSetTimeDlg::OnSynchronizeClicked);
}

CSetTimeDlg::~CSetTimeDlg() { platform::Profile::WriteInt("Settings", "Synchronize", m_bSynchronize ? 1 : 0); }

int CSetTimeDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CSetTimeDlg::OnInitDialog() {
  IMWaitCursor busy;
  // A first estimate of a set's round trip.
  if (m_sets.average == 0) m_sets.Add(120);
  if (CNorvCommMngr* m = g_pCommMngr) {
    const instmgr::ClockReading r = instmgr::ReadInstrumentClock(*m, m_clock, m_reads);
    if (!r.ok) {
      Tell(this, IDS_READ_FAILED, platform::MB_OK | platform::MB_ICONWARNING);
    } else if (r.instrument.year >= 1900) {
      const CPreciseDateTime t = r.InstrumentDateTime();
      // An impossible date such as 31 April comes back invalid and leaves the pickers as they
      // were.
      if (t.GetStatus() == kPreciseValid) {
        PreciseTimeParts p;
        CPreciseDateTime::TicksToParts(t.m_ticks, p);
        // A real date outside the pickers' range moves to its nearest end with the time kept: 5
        // March 1970 shows as 1 January 1998.
        m_date->setDate(std::clamp(QDate(p.year, p.month, p.day), kFirstDate, kLastDate));
        m_time->setTime(QTime(p.hour, p.minute, p.second));
      }
    }
  }
  m_sync->setChecked(m_bSynchronize);
  m_date->setEnabled(!m_bSynchronize);
  m_time->setEnabled(!m_bSynchronize);
}

void CSetTimeDlg::OnSynchronizeClicked(bool on) {
  m_bSynchronize = on ? TRUE : FALSE;
  m_date->setEnabled(!on);
  m_time->setEnabled(!on);
}

void CSetTimeDlg::Fail() {
  Tell(this, IDS_NOT_SET, platform::MB_OK | platform::MB_ICONWARNING);
  accept();
}

void CSetTimeDlg::OnOK() {
  IMWaitCursor busy;
  CNorvCommMngr* m = g_pCommMngr;
  if (!m) {
    Tell(this, IDS_NO_APPLICATION, platform::MB_OK);
    return Fail();
  }
  m->RefreshRunState();
  if (m->m_bRunning && Tell(this, IDS_STOP_TO_SET, platform::MB_YESNO | platform::MB_ICONINFORMATION) != platform::IDYES)
    return Fail();
  // This read serves its timing even for a picked time: it can add to m_reads, and doneTick starts
  // the count of what passes before the set. The computer time and the tick are filled in even
  // when the read fails.
  const instmgr::ClockReading r = instmgr::ReadInstrumentClock(*m, m_clock, m_reads);
  CPreciseDateTime base;
  if (m_bSynchronize) {
    base = r.computer;
  } else {
    const QDate d = m_date->date();
    if (!d.isValid() || d < kFirstDate || d > kLastDate) {
      Tell(this, IDS_DATE_RANGE, platform::MB_OK | platform::MB_ICONINFORMATION);
      return Fail();
    }
    const QTime t = m_time->time();
    base.SetDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
  }
  // With a read average of 80 ms, a set average of 120 and 5 ms since the read, 40 + 60 + 5 = 105
  // ms are added.
  const int64_t extra = instmgr::SetCompensationMs(m_reads, m_sets, r.doneTick, m_clock);
  if (!instmgr::SetInstrumentClock(*m, m_clock, base, extra, m_sets)) return Fail();
  // A refused time zone is reported but does not undo the clock, which is set by now.
  if (!instmgr::SendTimeZone(*m, m_clock)) Tell(this, IDS_ZONE_NOT_SET, platform::MB_OK);
  Tell(this, IDS_TIME_SET, platform::MB_OK | platform::MB_ICONINFORMATION);
  accept();
}
