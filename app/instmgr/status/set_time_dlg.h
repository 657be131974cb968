// The instrument clock dialog: sets the instrument's clock to the computer's (making up for
// the link's round trips) or to a picked date and time, then sends the computer's time-zone
// correction. It always ends with OK, so the Status page takes the set round trips back.
#pragma once
#include <QDialog>

#include "instmgr/status/instrument_clock.h"
#include "platform/types.h"

class QCheckBox;
class QDateEdit;
class QTimeEdit;

class CSetTimeDlg : public QDialog {
 public:
  static constexpr int IDD = 271;
  static constexpr int IDC_DATE = 326, IDC_TIME = 325, IDC_SYNCHRONIZE = 324;
  static constexpr int IDS_CAPTION = 1232, IDS_DATE_LABEL = 1229, IDS_TIME_LABEL = 1221, IDS_SYNC_LABEL = 1230,
                       IDS_SET = 1231, IDS_CANCEL = 1164;
  static constexpr int IDS_READ_FAILED = 1233, IDS_STOP_TO_SET = 1234, IDS_DATE_RANGE = 1235, IDS_NOT_SET = 1236,
                       IDS_NO_APPLICATION = 1238, IDS_TIME_SET = 1239, IDS_ZONE_NOT_SET = 451;

  explicit CSetTimeDlg(QWidget* parent = nullptr);
  // Stores the synchronise choice, however the dialog ended.
  ~CSetTimeDlg() override;

  int DoModal();
  // Reads the instrument clock into the pickers (DoModal runs it first).
  void OnInitDialog();
  void OnSynchronizeClicked(bool on);
  // Sets the clock and closes with OK on every path.
  void OnOK();

  QDateEdit* DatePicker() const { return m_date; }
  QTimeEdit* TimePicker() const { return m_time; }
  QCheckBox* SynchronizeBox() const { return m_sync; }

  instmgr::ClockSource m_clock = instmgr::ClockSource::System();
  instmgr::RoundTrips m_reads, m_sets;
  BOOL m_bSynchronize = FALSE;

 private:
  void Fail();
  QDateEdit* m_date;
  QTimeEdit* m_time;
  QCheckBox* m_sync;
};
