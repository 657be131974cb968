// The main window "Corvane": menus, toolbar and status bar, the document windows in its work
// area and the session log in a dockable bar. It holds the chosen connection type, watches the
// instrument link with the keep-alive timer while the Instrument Manager is open, notices
// USB instruments that come and go, stores its placement, and handles the messages through
// which other windows and the facade report instrument events. It holds the main-frame
// window role, so they reach it by posting; files dropped on it open.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <QMainWindow>

#include "comm/comm_seams.h"
#include "platform/text.h"
#include "platform/types.h"
#include "controls/window_placement.h"

class CCoolDialogBar;
class CCorvaneDoc;
namespace shell { class CCorvaneView; }
class CIMPropertySheet;
class CNorvCommMngr;
class CNorvRecord;
class CSessionLogDlg;
class ShellDownloadHost;
enum enumConnectMode : int32_t;
class QDialog;
class QDockWidget;
class QMdiArea;
class QAction;
class QMenu;
class QTimer;
class QToolBar;
class UsbDeviceWatcher;

namespace norv {
struct Inorvcomm;
}
namespace platform {
class CommandRegistry;
}

// The firmware-upload component. A result of -1 means that nothing was done.
class FirmwareUploader {
 public:
  virtual ~FirmwareUploader() = default;
  virtual int UploadFirmwareWizardEx(norv::Inorvcomm* comm, int reserved, int connectionType) = 0;
  // False when the component cannot run (its library is missing): asked before anything of an
  // upgrade starts.
  virtual bool Installed() { return true; }
};

class CMainFrame : public QMainWindow {
 public:
  // Commands.
  static constexpr int ID_CONNECT = 112;
  static constexpr int ID_CONNECTION_USB = 137;
  static constexpr int ID_CONNECTION_RS232 = 11762;
  static constexpr int ID_CONNECTION_WIRELESS = 11706;
  static constexpr int ID_CONNECTION_MODEM = 11708;
  static constexpr int ID_CONNECTION_INTERNET = 11808;
  static constexpr int ID_CHANGE_INSTRUMENT = 11704;
  static constexpr int ID_DISCONNECT = 129;
  static constexpr int ID_INSTRUMENT_MANAGER = 113;
  static constexpr int ID_VIEW_SESSION_LOG = 115;
  static constexpr int ID_MEAS_LOG = 133;
  static constexpr int ID_FILE_EXPORT = 134;
  static constexpr int ID_FILE_IMPORT = 11696;
  static constexpr int ID_FILE_SAVE = 57603, ID_FILE_SAVE_AS = 57604;
  static constexpr int ID_UPGRADE_INSTRUMENT = 11765;
  static constexpr int kManualIds[7] = {32793, 32794, 32795, 32798, 32799, 32800, 32801};
  static constexpr int KEEPALIVE_TIMER_ID = 8168;
  static constexpr int kKeepAlivePeriod = 60000;
  // Texts.
  static constexpr int IDS_INSTRUMENT_DISCONNECTED = 513;
  static constexpr int IDS_CONNECTION_LOST = 514;
  static const char* const kUnsentChangesLostText;
  static constexpr int IDS_LOG_DISCONNECTED = 1214;
  static constexpr int IDS_FORMAT_ERROR = 392;
  static constexpr int IDS_COMMUNICATING = 408;
  static constexpr int IDS_UPGRADE_QUESTION = 785;
  static constexpr int IDS_UPGRADE_USB_ONLY = 786;
  static constexpr int IDS_UPGRADE_OPEN_FAILED = 787;
  static constexpr int IDS_MODE_CHANGE_DETECTED = 789;
  static constexpr int IDS_SETTINGS_EDITED = 1187;
  static constexpr int IDS_MANAGER_TITLE = 1251;
  static constexpr int IDS_NO_INSTRUMENTS = 1699;
  static constexpr int IDS_CALLOG_NO_FILE = 1623;
  static constexpr int IDS_CALLOG_OPEN_ERROR = 1624;
  static constexpr int IDS_MODE_NORV = 669;
  static constexpr int IDS_MODE_RT60 = 661;
  static constexpr int IDS_MODE_FFT = 916;
  static constexpr int IDS_ALREADY_CONNECTED = 1208;
  static constexpr int IDS_CONNECTING = 1209;
  static constexpr int IDS_LOG_CONNECTED = 1213;
  static constexpr int IDS_UNKNOWN = 1845;
  static const char* const kNoUploaderText;

  CMainFrame();
  ~CMainFrame() override;

  platform::CommandRegistry& Commands() { return *m_commands; }
  CSessionLogDlg* SessionLog() const { return m_pSessionLog; }
  QDockWidget* SessionLogBar() const;
  CCoolDialogBar* SessionBar() const { return m_wndSessionBar; }
  QMdiArea* WorkArea() const { return m_mdi; }
  QToolBar* ToolBar() const { return m_toolBar; }
  // Puts a document's frame into the work area.
  void AddDocumentFrame(QWidget* frame);
  // Brings the window to the front (restored when it was minimised).
  void BringToFront();
  // What the facade needs of the frame (keep-alive, window roles, session log); thread-safe.
  comm::FrameSeam* Seam();

  // ---- connection type ----
  BOOL m_bWireless = 0, m_bModem = 0, m_bRS232 = 0, m_bUSB = 0, m_bInternet = 0, m_bUseTapi = 0;
  CString m_strUsbDevice;
  int m_nInstrumentType = 0;
  CString m_strListSeparator;
  // Selects the connection type of "Options"/"LastConnection".
  void SelectConnectionType(int lastConnection);

  // ---- keep-alive ----
  void RestartKeepAliveTimer();
  void StopKeepAliveTimer();
  bool KeepAliveArmed() const;
  void OnKeepAliveTimer();
  std::atomic<BOOL> m_bKeepAliveRunning{0};
  std::atomic<BOOL> m_bLinkLost{0};
  // The Instrument Manager closed on the lost link with changes not sent to the instrument:
  // the lost-link message says that they are lost.
  bool m_bUnsentChangesLost = false;
  int m_nKeepAlivePeriod = kKeepAlivePeriod;

  // ---- device change ----
  // 7 (device nodes changed) or 0x8004 with the instrument's interface class.
  void OnDeviceChange(UINT event, bool instrumentInterface);
  // Starts the USB watcher (the program does; tests use the watcher's seam instead).
  void StartDeviceWatcher();
  UsbDeviceWatcher* DeviceWatcher() const { return m_pUsbWatcher.get(); }

  // ---- Instrument Manager ----
  CIMPropertySheet* m_pInstrumentManager = nullptr;
  // The sheet for a new connection (the connect flow makes it).
  CIMPropertySheet* CreateInstrumentManager(const QString& title);
  int m_nManagerOpenings = 0;
  // Runs while the sheet is modal (tests close it from here).
  std::function<void(CIMPropertySheet*)> m_onSheetShown;

  // ---- user messages ----
  virtual void OnInstrumentLost();
  virtual void OnUpgradeFirmware();
  virtual void OnFormatInstrument();
  virtual void OnShowScreenGrabber();
  virtual void OnShowLiveStream();
  virtual void OnModeChanged(uintptr_t wParam, intptr_t lParam);
  virtual void OnOpenInstrumentManager();
  virtual void OnDisconnectInstrument();

  // ---- commands ----
  void OnConnect();
  void OnChangeInstrument();
  void OnDisconnect();
  void OnInstrumentManager();
  void OnViewSessionLog();
  void OnMeasLog();
  void OnFileExport();
  void OnFileImport();
  void OnUpgradeInstrument();
  void OnManual(int id);
  // Options > General Info and the checkable FFT History entry run the active record window's
  // own commands; both menus show only while a record window is active.
  void OnGeneralInfo();
  void OnFftHistory();
  // The unsaved-data warning before an upgrade: 1 Proceed, 2 Download, 0 Cancel.
  int AskUnsavedData(DWORD files);
  // Where the manuals lie; empty: the program's documentation folder.
  QString m_strDocFolder;
  CNorvRecord* GetActiveRecord();
  // The report view of the active record window, or null.
  shell::CCorvaneView* ActiveReportView();
  // The record document of the active window, or null.
  CCorvaneDoc* ActiveRecordDocument();
  static void PumpMessages();

  // ---- calibration-history log ----
  void UpdateCalibrationLog(int serial, BOOL isQ47);
  void ImportCalibrationInfo(int serial);
  void AppendCalibrationLog(int serial, float reference, float level, const CString& date, const CString& preamp);

  // ---- seams filled by the windows that come later ----
  // Replaces the connect command (tests count the reconnects with it).
  std::function<void()> m_connectCommand;
  // Runs a connect dialog modally; tests answer it instead.
  std::function<int(QDialog&)> m_runDialog;
  // USB instruments on the bus (serial texts); the default asks the watcher's last count.
  std::function<int()> m_countUsbInstruments;
  // Chooses one USB instrument: its serial text and model text; false when none was chosen.
  // The default is the connect command's: none found says so, one is taken, several are
  // offered in the USB dialog.
  std::function<bool(CString* serial, CString* model)> m_chooseUsbInstrument;
  // The firmware-upload component; null when none is installed. The program's start-up
  // installs the one that loads libNorvUpload.so from beside the program (upload_library.h).
  std::unique_ptr<FirmwareUploader> m_pUploader;
  // The import dialog: chosen files and the general-information option; false on Cancel.
  std::function<bool(QStringList* files, BOOL* askGeneralInfo)> m_importDialog;
  // Converts the chosen files into the container; the measurement-log dialog of a record,
  // answering its amplification choice.
  std::function<bool(const QStringList& files, const QString& container)> m_convertUsbFiles;
  std::function<int(CNorvRecord*)> m_measLogDialog;
  // The live-stream window (modal with the facade).
  std::function<void(CNorvCommMngr*)> m_liveStreamDialog;
  // Makes the facade for a connection or the upgrade command; the default is the real server's.
  std::function<std::unique_ptr<CNorvCommMngr>()> m_makeFacade;

  // Set when the documents were already asked about for this close (the session's end asked
  // them in its commit phase): the close asks nothing again.
  bool m_bDocumentsAnswered = false;

  // The placement stored in "MainFrame"/"WP".
  static bool LoadPlacement(WindowPlacement* wp);
  void SavePlacement();

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void customEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void FitIntoWorkArea();
  void closeEvent(QCloseEvent* e) override;

 private:
  class FrameLink;
  void BuildMenus();
  void BuildToolBar();
  void FillRecentMenu();
  void ChooseConnection(int command);
  // The chosen link's parameters (its dialog, or the USB instrument); false when none.
  bool GatherConnection(enumConnectMode* choice, CString* serial, CString* model, QString* host, int* port);
  int RunDialog(QDialog& dlg);
  std::unique_ptr<CNorvCommMngr> MakeFacade();
  bool ChooseUsbInstrument(CString* serial, CString* model);
  // Shows the menus that belong to record windows only while one is active.
  void UpdateRecordMenus();
  void DropFacade(bool clearRemote);
  void CloseLinkAndDrop();
  bool UsbConnected() const;
  bool FacadeConnected() const;
  void LinkFailed();
  int RunUploader(CNorvCommMngr& facade, int connectionType);
  // True when the upload component can run; otherwise the user is told, and false.
  bool ConfirmUploader();
  bool TestLink();
  QString ManagerTitle();
  platform::CommandRegistry* m_commands;
  QMdiArea* m_mdi;
  CSessionLogDlg* m_pSessionLog;
  CCoolDialogBar* m_wndSessionBar;
  QToolBar* m_toolBar = nullptr;
  QMenu* m_recentMenu = nullptr;
  QMenu* m_optionsMenu = nullptr;
  QAction* m_fftHistoryAction = nullptr;
  QTimer* m_keepAlive;
  std::unique_ptr<FrameLink> m_seam;
  std::unique_ptr<UsbDeviceWatcher> m_pUsbWatcher;
  std::unique_ptr<ShellDownloadHost> m_pDownloadHost;
  bool m_deviceCheckPending = false;
  bool m_placementApplied = false;
  bool m_placementSaved = false;
};
