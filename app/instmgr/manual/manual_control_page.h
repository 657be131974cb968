// The Manual Control page: run and stop, keypad lock and unlock, reset, storing the current
// data as a named file, browsing the instrument's files, switching the instrument mode,
// restoring defaults, upgrades, and starting the screen grabber and the live stream. A poll
// timer keeps the run, lock and mode display current while the page is active; every handler
// stops it and restarts it when it stays on the page. A link found gone is polled no more.
#pragma once
#include <functional>

#include <QTimer>

#include "instmgr/sheet/im_page.h"
#include "platform/types.h"

class CNorvCommMngr;
class QGroupBox;
class QLabel;
class QPushButton;

class CIMManualControlPage : public CIMPage {
 public:
  static constexpr int kPollTimerId = 96972;
  static constexpr int kPollMs = 1000;

  CIMManualControlPage();

  void OnInitDialog();
  bool OnSetActive() override;
  bool OnKillActive() override;
  void OnTimer();
  // Restarts the page's poll timer (after a handler, or a modal instrument dialog of the main
  // frame).
  void RestartPollTimer();
  void UpdateRunLockStatus(BOOL force);
  // After a failed read: whether the link is gone (not merely held by another request). The
  // first time, the poll stops for good and, on the network link, the sheet is told.
  bool LinkGoneAfterFailure();

  void OnRun();
  void OnStop();
  void OnLock();
  void OnUnlock();
  void OnRefresh();
  void OnReset();
  void OnBrowseFiles();
  void OnStoreFile();
  void OnUpgradeFirmware();
  void OnRestoreDefaults();
  void OnScreenGrabber();
  void OnLiveStream();
  void OnModeChange(int mode);
  void OnNetworkModuleUpgrade();

  CNorvCommMngr* m_pCommMngr = nullptr;
  bool m_bRunning = false, m_bPaused = false, m_bRunPending = false, m_bStopped = false;
  bool m_bDataReset = false, m_bNothingToStore = false, m_bCanStore = false, m_bRunRequested = false;
  bool m_bRt60Allowed = false, m_bRoomsAllowed = false, m_bFftAllowed = false, m_bLiveStreamAllowed = false;
  float m_fFirmware = 0.f;
  DWORD m_nOptionMask = 0;
  // The instrument mode (0 sound level, 1 RT-60, 2 FFT), read when the page initialises.
  int m_nInstrumentMode = 0;
  QTimer m_pollTimer;
  bool m_bLinkGone = false;

  // The keypad lock dialog (lock mode, code, calibration while locked; true for OK). Null: the
  // lock stops after reading the instrument's values.
  std::function<bool(int* mode, int* code, int* calWhileLocked)> m_lockDialog;
  // The unsaved-data warning before an upgrade, with the file count: 1 go on, 2 Download page.
  std::function<int(int files)> m_unsavedWarning;
  // Pumped pauses (tests shorten them); seconds of a steady clock for the run-pending watch.
  std::function<void(int ms)> m_pause;
  std::function<double()> m_clock;

  QLabel* m_runStatus = nullptr;
  QLabel* m_lockStatus = nullptr;
  QLabel* m_modeStatus = nullptr;
  QPushButton* m_btnRun = nullptr;
  QPushButton* m_btnStop = nullptr;
  QPushButton* m_btnLock = nullptr;
  QPushButton* m_btnUnlock = nullptr;
  QPushButton* m_btnReset = nullptr;
  QPushButton* m_btnRefresh = nullptr;
  QPushButton* m_btnBrowse = nullptr;
  QPushButton* m_btnStore = nullptr;
  QPushButton* m_btnUpgrade = nullptr;
  QPushButton* m_btnRestore = nullptr;
  QPushButton* m_btnScreen = nullptr;
  QPushButton* m_btnMode[3] = {};
  QPushButton* m_btnLiveStream = nullptr;
  QPushButton* m_btnNetworkUpgrade = nullptr;
  QGroupBox* m_lockGroup = nullptr;
  QGroupBox* m_modeGroup = nullptr;

 private:
  // The pause after Run and Stop, with the page taking no input.
  void PauseHeld(int ms);
  bool m_bInitialised = false;
  bool m_bPolling = false;
  int m_nRefreshesSinceRun = 0;
  double m_pendingSince = -1;
};
