#include "shell/frame/main_frame.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include "comm/comm_mngr.h"
#include "comm/connect_dlgs.h"
#include "comm/import_dlg.h"
#include "comm/translate_mngr.h"
#include "comm/wait_window_guard.h"
#include "comm/live_stream_dlg.h"
#include "controls/wait_dlg.h"
#include "controls/cool_dialog_bar.h"
#include "controls/session_log.h"
#include "export/export_data_dlg.h"
#include "instmgr/calhistory/calibration_entry.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "instmgr/preferences/pref_system_page.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/ui/command_registry.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/document.h"
#include "platform/ui/print_driver.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/recent_files.h"
#include "platform/ui/window_roles_qt.h"
#include "records/support/folders_cal.h"
#include "records/instrument/instrument_text.h"
#include "instmgr/calhistory/cal_log.h"
#include "instmgr/calhistory/cal_log_writers.h"
#include "shell/document/child_frame.h"
#include "shell/connect/connect_flow.h"
#include "shell/application/corvane_app.h"
#include "shell/document/corvane_doc.h"
#include "shell/connect/download_host.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/report/report_view.h"
#include "shell/frame/gen_record_info.h"
#include "shell/measlog/meas_log_dlg.h"
#include "shell/connect/usb_watcher.h"

namespace {

using C = CMainFrame;
const platform::StringResource kMainFrameStrings[] = {
    {C::IDS_INSTRUMENT_DISCONNECTED, "Instrument disconnected.\nPlease re-connect to continue using this application."},
    {C::IDS_CONNECTION_LOST, "Connection to instrument has been lost."},
    {C::IDS_LOG_DISCONNECTED, "Disconnected"},
    {C::IDS_FORMAT_ERROR, "Error reformatting.\nPlease restart the instrument and try again."},
    {C::IDS_COMMUNICATING, "Communicating with instrument..."},
    {C::IDS_UPGRADE_QUESTION,
     "Please save any unsaved measurements and download all stored data from the instrument.\nFailure to do so may "
     "result in lost or unrecoverable data and settings.\n\nDo you want to continue?"},
    {C::IDS_UPGRADE_USB_ONLY, "Only devices connected via USB can be reprogrammed"},
    {C::IDS_UPGRADE_OPEN_FAILED, "Unable to open connection to instrument"},
    {C::IDS_MODE_CHANGE_DETECTED,
     "A mode change has been detected on the instrument. Instrument Manager must now be closed.\nRestart Instrument "
     "Manager to interface with the instrument in the correct mode."},
    {C::IDS_SETTINGS_EDITED,
     "%s settings are being edited.\nAny setup or system changes could be lost.\n\nWould you like to continue?"},
    {C::IDS_MANAGER_TITLE, "%s Instrument Manager"},
    {C::IDS_NO_INSTRUMENTS,
     "Could not detect any instruments.\nIf instruments are connected and powered up,\nyou may need to reboot to clear "
     "the USB driver."},
    {C::IDS_MODE_NORV, "NORV"},
    {C::IDS_MODE_RT60, "RT-60"},
    {C::IDS_MODE_FFT, "FFT"},
    {C::IDS_ALREADY_CONNECTED,
     "You are already connected to an instrument.  Please close the current connection before trying to re-connect."},
    {C::IDS_CONNECTING, "Connecting to a %s."},
    {C::IDS_LOG_CONNECTED, "Connected"},
    {C::IDS_UNKNOWN, "Unknown"},
};
const platform::StringTableRegistrar kMainFrameRegistrar(kMainFrameStrings, std::size(kMainFrameStrings));

// The manuals and the first part of their file names in the documentation folder.
struct Manual {
  int id;
  const char* menu;
  const char* pattern;
};
const Manual kManuals[] = {
    {32793, "Tidewell Vyx", "Vyx*Manual*.pdf"},
    {32794, "Model Q47", "Q47*Manual*.pdf"},
    {32795, "Corvane", "Corvane*Manual*.pdf"},
    {32798, "Q47-NWX-KB", "Q47-NWX-KB*.pdf"},
    {32799, "Tidewell Vyx Release History", "Vyx*Release*History*.pdf"},
    {32800, "Model Q47 Release History", "Q47*Release*History*.pdf"},
    {32801, "Corvane Release History", "Corvane*Release*History*.pdf"},
};

// The stand-in when no firmware-upload component is installed: it says so and does nothing.
class MissingUploader : public FirmwareUploader {
 public:
  int UploadFirmwareWizardEx(norv::Inorvcomm*, int, int) override {
    platform::MessageBoxText(CMainFrame::kNoUploaderText, QString(), platform::MB_OK | platform::MB_ICONWARNING);
    return -1;
  }
};

}  // namespace

const char* const CMainFrame::kUnsentChangesLostText = "Changes that were not sent to the instrument are lost.";

const char* const CMainFrame::kNoUploaderText =
    "No firmware-upgrade component is installed.\nThe instrument's firmware cannot be upgraded from this program.";

// The frame as the facade sees it. Called from the request workers too: flags are atomic and
// everything that touches a window is posted to the frame.
class CMainFrame::FrameLink : public comm::FrameSeam {
 public:
  explicit FrameLink(CMainFrame* frame) : m_frame(frame) {}
  bool HasMainFrame() override { return true; }
  bool KeepAliveRunning() override { return m_frame->m_bKeepAliveRunning; }
  void StopKeepAlive() override {
    QMetaObject::invokeMethod(m_frame, [f = m_frame] { f->m_keepAlive->stop(); }, Qt::QueuedConnection);
  }
  void RestartKeepAlive() override {
    QMetaObject::invokeMethod(m_frame, [f = m_frame] { f->RestartKeepAliveTimer(); }, Qt::QueuedConnection);
  }
  void SetLinkLost() override { m_frame->m_bLinkLost = TRUE; }
  void AddLogEntry(int id) override {
    QMetaObject::invokeMethod(m_frame, [f = m_frame, id] { f->m_pSessionLog->AddLogEntry(id); }, Qt::QueuedConnection);
  }
  bool CanUseZModem() override {
    CCorvaneApp* app = CCorvaneApp::Get();
    return app && app->CanUseZModem();
  }

 private:
  CMainFrame* m_frame;
};

CMainFrame::CMainFrame()
    : m_commands(new platform::CommandRegistry(this)),
      m_mdi(new QMdiArea(this)),
      m_pSessionLog(new CSessionLogDlg),
      m_wndSessionBar(new CCoolDialogBar),
      m_keepAlive(new QTimer(this)),
      m_seam(std::make_unique<FrameLink>(this)) {
  setWindowTitle("Corvane");
  resize(1024, 720);
  setCentralWidget(m_mdi);
  m_strListSeparator = CString(1, CCalibrationEntry::LocaleSeparator());
  SelectConnectionType(platform::Profile::GetInt("Options", "LastConnection", 1));
  m_keepAlive->setObjectName("KeepAliveTimer");
  m_keepAlive->setSingleShot(true);
  connect(m_keepAlive, &QTimer::timeout, this, &CMainFrame::OnKeepAliveTimer);
  BuildToolBar();
  statusBar()->showMessage("Ready");
  m_pSessionLog->resize(220, 400);
  m_wndSessionBar->Create(this, m_pSessionLog, Res(CSessionLogDlg::kIdsSessionLog), CSessionLogDlg::kIDD, 0x2000 | 0x1000);
  m_wndSessionBar->setObjectName("SessionLogBar");
  addDockWidget(Qt::LeftDockWidgetArea, m_wndSessionBar);
  setAcceptDrops(true);
  BuildMenus();
  m_measLogDialog = [this](CNorvRecord* record) { return shell::RunMeasLogDialog(record, this); };
  m_liveStreamDialog = [this](CNorvCommMngr* facade) { RunLiveStreamDialog(facade, this); };
  m_commands->StartIdleUpdates();
  platform::RegisterRoleWindow(platform::WindowRole::MainFrame, this);
}

CMainFrame::~CMainFrame() {
  // The bars are destroyed after this body, by the widget base; hiding them on the way must not
  // call back into a frame that is no longer one.
  disconnect(m_wndSessionBar, nullptr, this, nullptr);
  disconnect(m_mdi, nullptr, this, nullptr);  // closing the document windows activates others
  m_pUsbWatcher.reset();
  if (!m_placementSaved) SavePlacement();
  platform::UnregisterRoleWindow(platform::WindowRole::MainFrame, this);
  delete m_pInstrumentManager;
}

QDockWidget* CMainFrame::SessionLogBar() const { return m_wndSessionBar; }

comm::FrameSeam* CMainFrame::Seam() { return m_seam.get(); }

void CMainFrame::SelectConnectionType(int last) {
  m_bWireless = m_bModem = m_bRS232 = m_bUSB = m_bInternet = 0;
  switch (last) {
    case 2: m_bRS232 = 1; break;
    case 3:
    case 5: m_bModem = 1; break;
    case 4: m_bWireless = 1; break;
    case 6: m_bInternet = 1; break;
    default: m_bUSB = 1; break;
  }
}

// ---------------------------------------------------------------- menus and commands

void CMainFrame::BuildToolBar() {
  m_toolBar = addToolBar("Standard");
  m_toolBar->setObjectName("ToolBar108");
  m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

bool CMainFrame::FacadeConnected() const { return g_pCommMngr && g_pCommMngr->IsConnected(); }

bool CMainFrame::UsbConnected() const {
  return g_pCommMngr && g_pCommMngr->IsConnected() && g_pCommMngr->GetConnectionType() == CONNECT_USB;
}

void CMainFrame::BuildMenus() {
  CCorvaneApp* app = CCorvaneApp::Get();
  using A = CCorvaneApp;
  auto& cmd = *m_commands;
  auto notConnected = [](platform::CmdUI& ui) { ui.enabled = !g_pCommMngr || !g_pCommMngr->IsConnected(); };
  auto choice = [this, notConnected](int id, const QString& text, BOOL CMainFrame::*flag) {
    QAction* a = m_commands->Add(id, text, [this, id] { ChooseConnection(id); }, [this, flag, notConnected](platform::CmdUI& ui) {
      notConnected(ui);
      ui.checked = this->*flag;
    });
    a->setCheckable(true);
    return a;
  };
  auto activeRecord = [this](platform::CmdUI& ui) { ui.enabled = GetActiveRecord() != nullptr; };

  QMenu* file = menuBar()->addMenu("&File");
  cmd.WatchMenu(file);
  file->addAction(cmd.Add(A::ID_FILE_OPEN, "&Open...\tCtrl+O", [app] { if (app) app->OnFileOpen(); }));
  cmd.Action(A::ID_FILE_OPEN)->setShortcut(QKeySequence::Open);
  auto activeDocument = [this](platform::CmdUI& ui) { ui.enabled = ActiveRecordDocument() != nullptr; };
  file->addAction(cmd.Add(ID_FILE_SAVE, "&Save\tCtrl+S", [this] { if (auto* d = ActiveRecordDocument()) d->OnFileSave(); },
                          activeDocument));
  cmd.Action(ID_FILE_SAVE)->setShortcut(QKeySequence::Save);
  file->addAction(cmd.Add(ID_FILE_SAVE_AS, "Save &As...", [this] { if (auto* d = ActiveRecordDocument()) d->OnFileSaveAs(); },
                          activeDocument));
  // Printing belongs to the active window: a record window's report view or an FFT graph.
  auto activeGraph = [this]() -> shell::CFFTGraphView* {
    auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(m_mdi->activeSubWindow());
    return graph ? graph->View() : nullptr;
  };
  auto hasView = [this, activeGraph](platform::CmdUI& ui) { ui.enabled = ActiveReportView() || activeGraph(); };
  file->addAction(cmd.Add(shell::CCorvaneView::ID_FILE_PRINT, "&Print...\tCtrl+P", [this, activeGraph] {
    if (auto* v = ActiveReportView()) v->FilePrint();
    else if (auto* g = activeGraph()) g->FilePrint();
  }, hasView));
  cmd.Action(shell::CCorvaneView::ID_FILE_PRINT)->setShortcut(QKeySequence::Print);
  file->addAction(cmd.Add(shell::CCorvaneView::ID_FILE_PRINT_PREVIEW, "Print Pre&view", [this, activeGraph] {
    if (auto* v = ActiveReportView()) v->FilePrintPreview();
    else if (auto* g = activeGraph()) g->FilePrintPreview();
  }, hasView));
  file->addAction(cmd.Add(ID_FILE_IMPORT, "&Import...", [this] { OnFileImport(); }));
  file->addAction(cmd.Add(ID_FILE_EXPORT, "&Export", [this] { OnFileExport(); }, activeRecord));
  file->addSeparator();
  file->addAction(cmd.Add(A::ID_FILE_PRINT_SETUP, "P&rint Setup...", [this] { platform::PrintDriver::PageSetup(this); }));
  file->addSeparator();
  file->addAction(cmd.Add(ID_UPGRADE_INSTRUMENT, "&Upgrade Instrument...", [this] { OnUpgradeInstrument(); }));
  file->addSeparator();
  m_recentMenu = file->addMenu("Recent &Files");
  connect(m_recentMenu, &QMenu::aboutToShow, this, &CMainFrame::FillRecentMenu);
  file->addSeparator();
  file->addAction(cmd.Add(A::ID_APP_EXIT, "E&xit", [this] { close(); }));

  QMenu* connection = menuBar()->addMenu("&Connection");
  cmd.WatchMenu(connection);
  QMenu* direct = connection->addMenu("&Direct");
  direct->addAction(choice(ID_CONNECTION_USB, "&USB", &CMainFrame::m_bUSB));
  direct->addAction(choice(ID_CONNECTION_RS232, "&RS232", &CMainFrame::m_bRS232));
  QMenu* remote = connection->addMenu("&Remote");
  remote->addAction(choice(ID_CONNECTION_WIRELESS, "&Wireless", &CMainFrame::m_bWireless));
  remote->addAction(choice(ID_CONNECTION_MODEM, "&Modem", &CMainFrame::m_bModem));
  remote->addAction(choice(ID_CONNECTION_INTERNET, "&Internet", &CMainFrame::m_bInternet));
  connection->addSeparator();
  connection->addAction(cmd.Add(ID_CHANGE_INSTRUMENT, "&Change Instrument", [this] { OnChangeInstrument(); },
                                [this](platform::CmdUI& ui) {
                                  ui.enabled = m_bUSB && g_pCommMngr &&
                                               (m_countUsbInstruments ? m_countUsbInstruments()
                                                : m_pUsbWatcher        ? m_pUsbWatcher->InstrumentCount()
                                                                       : 0) >= 2;
                                }));
  // "i", not "d": the Direct submenu above already answers "d", and a letter that two entries
  // share only moves between them, so "d" could never disconnect.
  connection->addAction(cmd.Add(ID_DISCONNECT, "D&isconnect", [this] { OnDisconnect(); },
                                [this](platform::CmdUI& ui) { ui.enabled = FacadeConnected(); }));
  m_toolBar->addAction(cmd.Add(ID_CONNECT, "Connect", [this] { OnConnect(); }, notConnected));

  QMenu* view = menuBar()->addMenu("&View");
  cmd.WatchMenu(view);
  view->addAction(cmd.Add(ID_INSTRUMENT_MANAGER, "&Instrument Manager...", [this] { OnInstrumentManager(); },
                          [this](platform::CmdUI& ui) {
                            ui.enabled = g_pCommMngr && m_pInstrumentManager && m_pInstrumentManager->GetPageCount() == 0;
                          }));
  QAction* sessionLog = cmd.Add(ID_VIEW_SESSION_LOG, "&Session Log", [this] { OnViewSessionLog(); },
                                [this](platform::CmdUI& ui) { ui.checked = m_wndSessionBar->isVisible(); });
  sessionLog->setCheckable(true);
  view->addAction(sessionLog);
  view->addAction(cmd.Add(ID_MEAS_LOG, "&Meas. Log ...", [this] { OnMeasLog(); }, activeRecord));
  // The printed FFT history has no toolbar button: the record windows' menu entry reaches it.
  m_fftHistoryAction = cmd.Add(shell::CCorvaneView::ID_FFT_HISTORY, "FFT &History", [this] { OnFftHistory(); },
                               [this](platform::CmdUI& ui) {
                                 shell::CCorvaneView* v = ActiveReportView();
                                 const CNorvRecord* r = v ? v->ShownRecordPtr() : nullptr;
                                 ui.enabled = r && r->recordType == CNorvRecord::kFft;
                                 ui.checked = ui.enabled && v->State().fftHistory;
                               });
  m_fftHistoryAction->setCheckable(true);
  view->addAction(m_fftHistoryAction);
  // The bar's own close button hides it: the check mark follows.
  connect(m_wndSessionBar, &QDockWidget::visibilityChanged, this, [this] { m_commands->Update(ID_VIEW_SESSION_LOG); });

  m_optionsMenu = menuBar()->addMenu("&Options");
  cmd.WatchMenu(m_optionsMenu);
  m_optionsMenu->addAction(cmd.Add(shell::CCorvaneView::ID_GENERAL_INFO, "&General Info", [this] { OnGeneralInfo(); },
                                   hasView));
  connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { UpdateRecordMenus(); });
  UpdateRecordMenus();

  QMenu* help = menuBar()->addMenu("&Help");
  cmd.WatchMenu(help);
  QMenu* manuals = help->addMenu("&Manuals");
  for (const Manual& m : kManuals) manuals->addAction(cmd.Add(m.id, m.menu, [this, id = m.id] { OnManual(id); }));
  help->addSeparator();
  help->addAction(cmd.Add(A::ID_APP_ABOUT, "&About Corvane...", [this] { CAboutDlg(this).exec(); }));
}

void CMainFrame::FillRecentMenu() {
  m_recentMenu->clear();
  CCorvaneApp* app = CCorvaneApp::Get();
  if (!app) return;
  int n = 0;
  for (const QString& path : app->RecentFiles().Items()) {
    QAction* a = m_recentMenu->addAction(QString("&%1 %2").arg(++n).arg(MenuEntryText(path)));
    connect(a, &QAction::triggered, this, [app, path] { app->OpenDocumentFile(path); });
  }
  m_recentMenu->setEnabled(n > 0);
}

void CMainFrame::AddDocumentFrame(QWidget* frame) {
  QMdiSubWindow* sub = m_mdi->addSubWindow(frame);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // A record opens at three quarters of the work area, as a new document window does on the
  // desktop, not at the few report lines its own size hint asks for; wider where its toolbar row
  // asks for more, and never larger than the area. Files named at start open
  // before the frame is shown, when that area is not known yet: they are fitted once it is.
  QPointer<QMdiSubWindow> opened(sub);
  auto fit = [this, opened] {
    if (!opened || !m_mdi->isVisible()) return;
    const QSize area = m_mdi->viewport()->size();
    opened->resize(opened->sizeHint().expandedTo(area * 3 / 4).boundedTo(area));
  };
  if (m_mdi->isVisible())
    fit();
  else
    QTimer::singleShot(0, sub, fit);
  sub->show();
}

void CMainFrame::BringToFront() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e) {
  CCorvaneApp* app = CCorvaneApp::Get();
  if (!app) return;
  QStringList files;
  for (const QUrl& url : e->mimeData()->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  app->OpenFilesInTurn(files);
  e->acceptProposedAction();
}

void CMainFrame::PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int CMainFrame::RunDialog(QDialog& dlg) { return m_runDialog ? m_runDialog(dlg) : dlg.exec(); }

bool CMainFrame::GatherConnection(enumConnectMode* choice, CString* serial, CString* model, QString* host, int* port) {
  *model = u"Q47";
  if (m_bUSB) {
    *choice = CONNECT_USB;
    if (!ChooseUsbInstrument(serial, model)) return false;
    m_strUsbDevice = *serial;
    return true;
  }
  if (m_bRS232) {
    *choice = CONNECT_RS232;
    comm::CConnectRS232Dlg dlg(this);
    return RunDialog(dlg) == QDialog::Accepted;
  }
  if (m_bWireless) {
    *choice = CONNECT_TCPIP;
    comm::CConnectWirelessDlg dlg(this);
    return RunDialog(dlg) == QDialog::Accepted;
  }
  if (m_bModem) {
    *choice = CONNECT_MODEM;
    comm::CConnectAnalogDlg dlg(this);
    if (RunDialog(dlg) != QDialog::Accepted) return false;
    m_bUseTapi = dlg.m_bUseTapi;
    return true;
  }
  *choice = CONNECT_IPSBC;
  comm::CConnectInternetDlg dlg(this);
  if (RunDialog(dlg) != QDialog::Accepted) return false;
  *host = dlg.HostText();
  *port = dlg.m_nPort;
  return true;
}

void CMainFrame::OnConnect() {
  if (m_connectCommand) {
    m_connectCommand();
    return;
  }
  CCorvaneApp* app = CCorvaneApp::Get();
  if (!app) return;
  if (FacadeConnected()) {
    platform::MessageBoxId(IDS_ALREADY_CONNECTED, platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  if (g_pCommMngr) CloseLinkAndDrop();
  // A reconnect asked for from inside the running sheet (upgrade, format) must not delete the
  // sheet under its own modal loop. The sheet is already hidden once its close was asked for,
  // while its loop may still be on the stack: the open flag, not the window, tells.
  if (m_pInstrumentManager && (m_pInstrumentManager->isVisible() || app->m_bManagerOpen))
    m_pInstrumentManager->deleteLater();
  else delete m_pInstrumentManager;
  m_pInstrumentManager = nullptr;

  enumConnectMode choice = CONNECT_NONE;
  CString serial, model;
  QString host;
  int port = 0;
  // Ends a connection that did not come about: nothing of it is left behind.
  auto fail = [this, app] {
    app->DeleteCommMngr();
    StopKeepAliveTimer();
    m_nInstrumentType = 0;
    app->m_nInstrumentFamily = 0;
  };
  if (!GatherConnection(&choice, &serial, &model, &host, &port)) return fail();

  CString product = shell::ProductName(GetInstrumentFamily(model));
  if (product.empty()) product = platform::LoadResString(IDS_UNKNOWN);
  QString text = Res(IDS_CONNECTING).replace("%s", QString::fromStdU16String(product));
  if (choice == CONNECT_USB) text = QString("%1\nS/N %2").arg(text, QString::fromStdU16String(serial));
  if (choice == CONNECT_IPSBC) text = QString("%1\nIP:Port %2:%3").arg(text, host).arg(static_cast<unsigned>(port));
  CWaitDlg wait;
  wait.m_bShowCancel = TRUE;
  wait.SetText(text.toStdU16String());
  wait.Create(this);

  shell::ConnectSequence sequence([this, &wait]() -> std::unique_ptr<CNorvCommMngr> {
    std::unique_ptr<CNorvCommMngr> facade = MakeFacade();
    if (!facade || !facade->Interface()) return nullptr;
    // The window answers "cancelled?" while the link is being made.
    facade->SetWaitWindow(wait.Handle());
    return facade;
  });
  sequence.cancelled = [&wait] {
    PumpDialogMessages(&wait);
    return wait.IsCancelled() != FALSE;
  };
  sequence.communicating = [&wait] {
    wait.SetText(static_cast<UINT>(IDS_COMMUNICATING));
    if (auto* cancel = wait.findChild<QPushButton*>(QStringLiteral("cancel"))) cancel->hide();
  };
  sequence.upgradeFirmware = [this, &wait](CNorvCommMngr& facade) {
    wait.DestroyWindow();
    StopKeepAliveTimer();
    RunUploader(facade, facade.GetConnectionType());
  };
  shell::ConnectOutcome out;
  const bool connected = sequence.Run(choice, serial, model, out);
  if (connected) out.facade->SetWaitWindow(static_cast<platform::WaitWindow*>(nullptr));
  wait.DestroyWindow();
  if (!connected) return fail();

  // The instrument as the gates and the log writers see it.
  const enumConnectMode type = out.facade->GetConnectionType();
  const float firmware = out.facade->m_fFirmwareVersion;
  g_strInstrumentModel = out.model;
  m_nInstrumentType = out.family;
  platform::Profile::WriteInt("Connection", "Instrument Type", m_nInstrumentType);
  app->m_strProductName = out.productName;
  app->m_nSerialNumber = out.serialNumber;
  app->m_nInstrumentFamily = m_nInstrumentType;
  app->m_nInstrumentMode = out.mode.mode;
  app->AttachCommMngr(std::move(out.facade));
  if (type != CONNECT_IPSBC) RestartKeepAliveTimer();

  const bool q47 = out.model.rfind(u"Q47", 0) == 0, vyx = out.model.rfind(u"Vyx", 0) == 0;
  if (q47 && firmware >= 1.2f) UpdateCalibrationLog(out.serialNumber, TRUE);
  else if (vyx && firmware >= 1.5f) UpdateCalibrationLog(out.serialNumber, FALSE);
  else if (m_nInstrumentType >= 1 && m_nInstrumentType <= 3) ImportCalibrationInfo(out.serialNumber);

  m_pSessionLog->m_strSessionTitle = out.model.substr(0, 3) + u" - " + out.serialText;
  m_pSessionLog->AddLogEntry(IDS_LOG_CONNECTED);
  m_pSessionLog->update();

  CreateInstrumentManager(QString::fromStdU16String(out.managerTitle));
  app->m_bManagerOpen = 1;
  QTimer::singleShot(0, this, [this] { OnInstrumentManager(); });
}

void CMainFrame::ChooseConnection(int command) {
  int last = 1;
  m_bWireless = m_bModem = m_bRS232 = m_bUSB = m_bInternet = 0;
  switch (command) {
    case ID_CONNECTION_USB:
      m_bUSB = 1;
      m_strUsbDevice.clear();
      last = 1;
      break;
    case ID_CONNECTION_RS232: m_bRS232 = 1, last = 2; break;
    case ID_CONNECTION_WIRELESS: m_bWireless = 1, last = 4; break;
    case ID_CONNECTION_MODEM: m_bModem = 1, last = 3; break;
    case ID_CONNECTION_INTERNET: m_bInternet = 1, last = 6; break;
  }
  OnConnect();
  platform::Profile::WriteInt("Options", "LastConnection", last);
}

void CMainFrame::DropFacade(bool clearRemote) {
  if (g_pCommMngr) g_pCommMngr->Disconnect(clearRemote ? TRUE : FALSE);
  if (CCorvaneApp* app = CCorvaneApp::Get()) app->DeleteCommMngr();
  else {
    delete g_pCommMngr;
    g_pCommMngr = nullptr;
  }
}

void CMainFrame::CloseLinkAndDrop() {
  if (g_pCommMngr && g_pCommMngr->IsConnected()) {
    VARIANT none;
    VariantInit(&none);
    g_pCommMngr->Request(comm::REQ_OPERATION, comm::kOpDrop, 0, &none);
  }
  if (CCorvaneApp* app = CCorvaneApp::Get()) {
    app->DeleteCommMngr();
    app->m_nInstrumentFamily = 0;
  }
}

void CMainFrame::OnChangeInstrument() {
  DropFacade(true);
  StopKeepAliveTimer();
  m_pSessionLog->AddLogEntry(IDS_LOG_DISCONNECTED);
  m_strUsbDevice.clear();
  OnConnect();
}

void CMainFrame::OnDisconnect() {
  StopKeepAliveTimer();
  if (g_pCommMngr) DropFacade(true);
  m_pSessionLog->AddLogEntry(IDS_LOG_DISCONNECTED);
}

void CMainFrame::OnViewSessionLog() {
  m_wndSessionBar->setVisible(!m_wndSessionBar->isVisible());
  m_commands->Update(ID_VIEW_SESSION_LOG);
}

CNorvRecord* CMainFrame::GetActiveRecord() {
  // The record window's report view knows which of the document's records it shows; an FFT
  // graph window shows one record of its document.
  if (shell::CCorvaneView* view = ActiveReportView())
    return const_cast<CNorvRecord*>(view->ShownRecordPtr());  // the document's own record
  if (auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(m_mdi->activeSubWindow()))
    return graph->View() ? graph->View()->Record() : nullptr;
  return nullptr;
}

void CMainFrame::UpdateRecordMenus() {
  const bool record = ActiveReportView() != nullptr;
  m_optionsMenu->menuAction()->setVisible(record);
  m_fftHistoryAction->setVisible(record);
  m_commands->Update(shell::CCorvaneView::ID_GENERAL_INFO);
  m_commands->Update(shell::CCorvaneView::ID_FFT_HISTORY);
}

void CMainFrame::OnGeneralInfo() {
  if (auto* child = dynamic_cast<shell::CChildFrame*>(m_mdi->activeSubWindow()))
    child->Commands().Trigger(shell::CCorvaneView::ID_GENERAL_INFO);
}

void CMainFrame::OnFftHistory() {
  auto* child = dynamic_cast<shell::CChildFrame*>(m_mdi->activeSubWindow());
  if (!child) return;
  child->Commands().Trigger(shell::CCorvaneView::ID_FFT_HISTORY);
  child->Commands().UpdateAll();
  m_commands->Update(shell::CCorvaneView::ID_FFT_HISTORY);
}

shell::CCorvaneView* CMainFrame::ActiveReportView() {
  auto* child = dynamic_cast<shell::CChildFrame*>(m_mdi->activeSubWindow());
  return child ? child->View() : nullptr;
}

CCorvaneDoc* CMainFrame::ActiveRecordDocument() {
  QMdiSubWindow* sub = m_mdi->activeSubWindow();
  CCorvaneApp* app = CCorvaneApp::Get();
  if (!sub || !app) return nullptr;
  for (platform::Document* doc : app->Documents().Documents())
    for (QWidget* view : doc->Views())
      if (view == sub || view == sub->widget()) return dynamic_cast<CCorvaneDoc*>(doc);
  return nullptr;
}

void CMainFrame::OnMeasLog() {
  CNorvRecord* record = GetActiveRecord();
  if (!record || !m_measLogDialog) return;
  const int amplify = m_measLogDialog(record);
  platform::Profile::WriteInt("RecordDefaults", "Amplify SR", amplify);
}

void CMainFrame::OnFileExport() {
  CNorvRecord* record = GetActiveRecord();
  if (!record) return;
  CExportDataDlg dlg(this);
  // "Export all" takes the records of the same document; the family decides which boxes apply.
  if (CCorvaneDoc* doc = ActiveRecordDocument()) dlg.m_pRecordList = &doc->Records();
  if (CCorvaneApp* app = CCorvaneApp::Get()) dlg.m_nInstrumentFamily = app->m_nInstrumentFamily;
  if (dlg.SetExportRecord(record)) dlg.DoModal();
}

void CMainFrame::OnFileImport() {
  QStringList files;
  BOOL askGeneral = 0;
  if (m_importDialog) {
    if (!m_importDialog(&files, &askGeneral)) return;
  } else {
    CImportDataDlg dlg(this);
    if (RunDialog(dlg) != QDialog::Accepted) return;
    for (const QString& name : dlg.ResultNames()) files << QDir(dlg.GetSelectedFolder()).filePath(name);
    askGeneral = dlg.m_bAddRecordInfo;
  }
  CCorvaneApp* app = CCorvaneApp::Get();
  if (app) app->m_bAskGeneralInfo = askGeneral;
  const QString container = QString::fromStdU16String(GetCommonDataFolder(true)) + "norv.hvbin";
  QFile old(container);
  if (old.exists() && !old.remove()) {
    platform::MessageBoxText(
        QString("File could not be deleted. Please manually delete the file: \n\n   %1").arg(container), QString(),
        platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  // Open with no folder chosen: nothing to convert, and nothing failed.
  if (files.isEmpty()) return;
  bool converted = false, cancelled = false;
  CString reason;
  if (m_convertUsbFiles) {
    converted = m_convertUsbFiles(files, container);
  } else {
    std::vector<CString> folders;
    for (const QString& f : files) folders.push_back(f.toStdU16String());
    CTranslateMngr mngr;
    mngr.m_pParent = this;
    converted = mngr.ConvertUsbFiles(folders, container.toStdU16String());
    cancelled = mngr.WasCancelled();
    reason = mngr.ConversionFailure();
  }
  // The chosen folders that gave the container nothing (no data files, only empty ones, a file
  // the disk could not read, a folder gone since it was chosen) are named: their records were
  // otherwise missing without a word. The container's size table tells which, folder by folder;
  // a conversion that failed without a reason of the system's had no folder with data.
  QStringList gaveNothing;
  std::vector<uint32_t> sizes;
  if (converted ? CTranslateMngr().ReadRecordTable(container.toStdU16String(), &sizes) != FALSE
                : !cancelled && reason.empty()) {
    for (qsizetype k = 0; k < files.size(); ++k)
      if (size_t(k) >= sizes.size() || sizes[size_t(k)] == 0) gaveNothing << QFileInfo(files[k]).fileName();
  }
  if (!gaveNothing.isEmpty())
    platform::MessageBoxText(
        QString("The following folders hold no data that could be read and have been skipped:\n%1").arg(gaveNothing.join('\n')),
        QString(), platform::MB_OK | platform::MB_ICONWARNING);
  if (!converted && !cancelled && reason.empty()) return;
  // A conversion that failed is said, with the system's reason when there is one (a full
  // disk): the import otherwise ended without a word and without a document.
  if (!converted && !cancelled) {
    QString text = QString("Unable to convert the imported files into %1.").arg(container);
    if (!reason.empty()) text += "\n" + QString::fromStdU16String(reason);
    platform::MessageBoxText(text, QString(), platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  // A new document each time: an earlier import's document may still show this container.
  if (!QFileInfo::exists(container) || !app) return;
  platform::Document* doc = app->Documents().OpenNewDocumentFile(app->m_pRecordTemplate, container);
  // The imported records come to the front, whichever window was active before.
  if (doc && !doc->Views().empty())
    if (auto* frame = qobject_cast<QMdiSubWindow*>(doc->Views().front())) m_mdi->setActiveSubWindow(frame);
}

void CMainFrame::OnManual(int id) {
  const Manual* manual = nullptr;
  for (const Manual& m : kManuals)
    if (m.id == id) manual = &m;
  if (!manual) return;
  const QString folder =
      m_strDocFolder.isEmpty() ? QString::fromStdU16String(GetDocumentationFolder(false)) : m_strDocFolder;
  QDir dir(folder);
  if (folder.isEmpty() || !dir.exists()) {
    // The folder searched follows the original text, so the user knows where manuals belong.
    platform::MessageBoxText(QString("Unable to find Documents folder.\n%1").arg(QDir::toNativeSeparators(folder)),
                             QString(), platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  const QStringList found = dir.entryList({manual->pattern}, QDir::Files, QDir::Name);
  if (found.isEmpty()) return;
  const QString path = dir.filePath(found.first());
  QString error;
  QFileInfo info(path);
  if (!info.exists()) error = QString("%1\nFile not found.").arg(path);
  else if (!info.isReadable()) error = QString("%1\nAccess denied.").arg(path);
  else if (!platform::Dialogs().OpenUrl(QUrl::fromLocalFile(path)))
    error = "No pdf viewer installed!\nPlease install Adobe Acrobat or equivalent to view manuals.";
  if (!error.isEmpty()) platform::MessageBoxText(error, QString(), platform::MB_OK | platform::MB_ICONERROR);
}

// ---------------------------------------------------------------- keep-alive and link loss

void CMainFrame::RestartKeepAliveTimer() {
  m_keepAlive->stop();
  m_keepAlive->start(m_nKeepAlivePeriod);
  m_bKeepAliveRunning = TRUE;
}

void CMainFrame::StopKeepAliveTimer() {
  m_keepAlive->stop();
  m_bKeepAliveRunning = FALSE;
}

bool CMainFrame::KeepAliveArmed() const { return m_keepAlive->isActive(); }

void CMainFrame::OnKeepAliveTimer() {
  m_keepAlive->stop();
  CCorvaneApp* app = CCorvaneApp::Get();
  if (!g_pCommMngr || !m_bKeepAliveRunning || !app || !app->m_bManagerOpen) return;
  const bool usb = g_pCommMngr->GetConnectionType() == CONNECT_USB;
  const BOOL ok = usb ? g_pCommMngr->GetInstrumentStatus(g_InstrumentStatus) : g_pCommMngr->CheckLink();
  if (!g_pCommMngr) return;
  if (ok) {
    RestartKeepAliveTimer();
    app->CheckInstrumentModeChanged();
    return;
  }
  // Another request held the facade: nothing was asked, so nothing failed.
  if (g_pCommMngr->LastResult() == comm::kCommBusy) {
    RestartKeepAliveTimer();
    return;
  }
  LinkFailed();
}

void CMainFrame::LinkFailed() {
  if (platform::RoleIsOpen(platform::WindowRole::InstrumentSheet)) {
    m_bLinkLost = TRUE;
    platform::PostToRole(platform::WindowRole::ScreenViewer, platform::WM_CLOSE);
    platform::PostToRole(platform::WindowRole::LiveStream, platform::WM_CLOSE);
    platform::PostToRole(platform::WindowRole::InstrumentSheet, platform::WM_CLOSE);
  } else {
    platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_INSTRUMENT_LOST);
  }
}

bool CMainFrame::TestLink() { return g_pCommMngr && g_pCommMngr->CheckLink(); }

void CMainFrame::OnDeviceChange(UINT event, bool instrumentInterface) {
  const bool relevant = event == UsbDeviceWatcher::DBT_DEVNODES_CHANGED ||
                        (event == UsbDeviceWatcher::DBT_DEVICEREMOVECOMPLETE && instrumentInterface);
  if (!relevant || m_deviceCheckPending) return;
  // A burst of events (a hub, a removal seen as two events) makes one link test.
  m_deviceCheckPending = true;
  QTimer::singleShot(100, this, [this] {
    m_deviceCheckPending = false;
    if (!g_pCommMngr || g_pCommMngr->GetConnectionType() == CONNECT_NONE) return;
    if (TestLink()) return;
    if (g_pCommMngr && g_pCommMngr->LastResult() == comm::kCommBusy) return;  // a request is running
    LinkFailed();
  });
}

void CMainFrame::StartDeviceWatcher() {
  m_pUsbWatcher = std::make_unique<UsbDeviceWatcher>([this](UINT event, bool ours) {
    QMetaObject::invokeMethod(this, [this, event, ours] { OnDeviceChange(event, ours); }, Qt::QueuedConnection);
  });
  if (!m_pUsbWatcher->Start()) m_pUsbWatcher.reset();
}

// ---------------------------------------------------------------- user messages

void CMainFrame::customEvent(QEvent* e) {
  auto* m = dynamic_cast<platform::RoleMessageEvent*>(e);
  if (!m) return QMainWindow::customEvent(e);
  e->accept();
  switch (m->message()) {
    case platform::WM_INSTRUMENT_LOST: OnInstrumentLost(); break;
    case platform::WM_UPGRADE_FIRMWARE: OnUpgradeFirmware(); break;
    case platform::WM_FORMAT_INSTRUMENT: OnFormatInstrument(); break;
    case platform::WM_SHOW_SCREEN_GRABBER: OnShowScreenGrabber(); break;
    case platform::WM_SHOW_LIVE_STREAM: OnShowLiveStream(); break;
    case platform::WM_MODE_CHANGED: OnModeChanged(m->wParam(), m->lParam()); break;
    case platform::WM_OPEN_INSTRUMENT_MANAGER: OnOpenInstrumentManager(); break;
    case platform::WM_DISCONNECT_INSTRUMENT: OnDisconnectInstrument(); break;
    case platform::WM_UPGRADE_AVAILABLE:
      if (!ConfirmUploader()) e->ignore();
      break;
    case platform::WM_CLOSE: close(); break;
    default: e->ignore(); break;
  }
}

void CMainFrame::OnInstrumentLost() {
  // The link is dropped only once nothing holds the facade. A loss found just before the
  // Instrument Manager showed arrives while it runs: the sheet closes first (its pages hold the
  // facade) and the loss comes back once it has. One that arrives while a request waits (its
  // window pumped this message) is taken up when that request has ended.
  if (g_pCommMngr && platform::RoleIsOpen(platform::WindowRole::InstrumentSheet)) {
    LinkFailed();
    return;
  }
  if (g_pCommMngr && CNorvCommMngr::RequestWaitsOnThisThread()) {
    QTimer::singleShot(50, this, [this] { OnInstrumentLost(); });
    return;
  }
  if (g_pCommMngr && g_pCommMngr->GetConnectionType() != CONNECT_NONE) {
    const bool usb = g_pCommMngr->GetConnectionType() == CONNECT_USB;
    g_pCommMngr->m_bConnected = FALSE;
    DropFacade(true);
    const int id = usb ? IDS_INSTRUMENT_DISCONNECTED : IDS_CONNECTION_LOST;
    platform::MessageRequest r;
    r.text = Res(id);
    if (m_bUnsentChangesLost) r.text += QString("\n") + kUnsentChangesLostText;
    r.type = platform::MB_OK | platform::MB_ICONWARNING;
    r.stringId = id;
    platform::Dialogs().Message(r);
    m_pSessionLog->AddLogEntry(IDS_LOG_DISCONNECTED);
    if (CCorvaneApp* app = CCorvaneApp::Get()) app->m_nInstrumentFamily = 0;
  }
  m_bUnsentChangesLost = false;
  StopKeepAliveTimer();
}

void CMainFrame::OnUpgradeFirmware() {
  if (!g_pCommMngr) return;
  StopKeepAliveTimer();
  const int result = RunUploader(*g_pCommMngr, g_pCommMngr->GetConnectionType());
  PumpMessages();
  CloseLinkAndDrop();
  if (result != -1) OnConnect();
}

bool CMainFrame::ConfirmUploader() {
  if (m_pUploader && m_pUploader->Installed()) return true;
  MissingUploader missing;
  missing.UploadFirmwareWizardEx(nullptr, 0, 0);
  return false;
}

int CMainFrame::RunUploader(CNorvCommMngr& facade, int connectionType) {
  if (!m_pUploader) {
    MissingUploader missing;
    return missing.UploadFirmwareWizardEx(nullptr, 0, connectionType);
  }
  // The wizard talks to the server itself: it holds the request lock meanwhile, so no timer
  // or posted message starts a request beside it.
  int result = -1;
  facade.DirectCall([&](norv::Inorvcomm* comm) {
    result = m_pUploader->UploadFirmwareWizardEx(comm, 0, connectionType);
    return S_OK;
  });
  return result;
}

void CMainFrame::OnFormatInstrument() {
  if (!g_pCommMngr) {
    platform::MessageBoxId(IDS_FORMAT_ERROR, platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  m_keepAlive->stop();
  PumpMessages();
  if (!g_pCommMngr->FormatDataFileSystem()) return;
  DropFacade(false);
  if (CCorvaneApp* app = CCorvaneApp::Get()) app->m_nInstrumentFamily = 0;
  OnConnect();
}

void CMainFrame::OnShowScreenGrabber() {
  if (!g_pCommMngr) return;
  m_keepAlive->stop();
  CCorvaneApp* app = CCorvaneApp::Get();
  {
    CScreenGrabberDlg dlg(this);
    dlg.m_pCommMngr = g_pCommMngr;
    if (app) app->m_pScreenGrabberDlg = &dlg;
    dlg.DoModal();
  }
  if (m_bKeepAliveRunning) RestartKeepAliveTimer();
  if (m_pInstrumentManager)
    if (auto* page = dynamic_cast<CIMManualControlPage*>(m_pInstrumentManager->GetActivePage())) page->RestartPollTimer();
}

void CMainFrame::OnShowLiveStream() {
  if (!g_pCommMngr) return;
  m_keepAlive->stop();
  if (m_liveStreamDialog) m_liveStreamDialog(g_pCommMngr);
  if (m_bKeepAliveRunning) RestartKeepAliveTimer();
  if (m_pInstrumentManager)
    if (auto* page = dynamic_cast<CIMManualControlPage*>(m_pInstrumentManager->GetActivePage())) page->RestartPollTimer();
}

void CMainFrame::OnModeChanged(uintptr_t wParam, intptr_t lParam) {
  if (!g_pCommMngr) return;
  m_keepAlive->stop();
  if (wParam != 0) {
    // The Manual Control page asked for the switch: the sheet closes for it and opens again in
    // the new mode, and the mode check knows that the change was asked for.
    if (CCorvaneApp* app = CCorvaneApp::Get()) {
      app->m_bModeStale = 1;
      app->m_bReopenManager = 1;
    }
    // A page's read may hold the link while its wait window handles this message: the switch
    // is made once the link is free again.
    if (!g_pCommMngr->SetInstrumentMode(static_cast<int>(lParam)) && g_pCommMngr->LastResult() == comm::kCommBusy) {
      QTimer::singleShot(50, this, [this, wParam, lParam] { OnModeChanged(wParam, lParam); });
      return;
    }
    // Through the request lock, so it never runs beside another request on the link.
    if (g_pCommMngr && g_pCommMngr->IsConnected())
      g_pCommMngr->DirectCall([](norv::Inorvcomm* comm) { return comm->SetOperation(37143); });
  } else {
    platform::MessageBoxId(IDS_MODE_CHANGE_DETECTED, platform::MB_OK | platform::MB_ICONWARNING);
  }
  platform::PostToRole(platform::WindowRole::InstrumentSheet, platform::WM_CLOSE);
}

void CMainFrame::OnOpenInstrumentManager() { OnInstrumentManager(); }
void CMainFrame::OnDisconnectInstrument() { OnDisconnect(); }

CIMPropertySheet* CMainFrame::CreateInstrumentManager(const QString& title) {
  delete m_pInstrumentManager;
  m_pInstrumentManager = new CIMPropertySheet(title);
  // A page that finds the link gone takes the step the keep-alive would.
  m_pInstrumentManager->m_onLinkLost = [this] { LinkFailed(); };
  m_nManagerOpenings = 0;
  return m_pInstrumentManager;
}

QString CMainFrame::ManagerTitle() {
  CCorvaneApp* app = CCorvaneApp::Get();
  const float firmware = g_pCommMngr ? g_pCommMngr->m_fFirmwareVersion : 0.0f;
  const int family = GetInstrumentFamily(g_strInstrumentModel);
  DWORD words[16] = {};
  uint32_t status[16] = {};
  const bool extended = app && app->IsQ47FirmwareAtLeast(2.0f) && g_pCommMngr->GetExtendedStatus(words);
  std::copy(words, words + 16, status);
  const shell::InstrumentMode mode = shell::ModeOf(family, firmware, extended ? status : nullptr);
  if (app) app->m_nInstrumentMode = mode.mode;
  const CString product = app ? app->m_strProductName : CString();
  return QString::fromStdU16String(shell::ManagerTitle(product, mode.name, app ? app->m_nSerialNumber : 0));
}

void CMainFrame::OnInstrumentManager() {
  CCorvaneApp* app = CCorvaneApp::Get();
  if (!g_pCommMngr || !app || !m_pInstrumentManager) return;
  if (!g_pCommMngr->CheckLink()) {
    platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_INSTRUMENT_LOST);
    return;
  }
  if (app->m_bModeStale) {
    app->m_bModeStale = 0;
    m_pInstrumentManager->SetTitle(ManagerTitle());
  }
  if (++m_nManagerOpenings > 1) {
    DWORD status[16] = {};
    if (g_pCommMngr->GetInstrumentStatus(status) && (status[0] & 1)) {
      const QString text = Res(IDS_SETTINGS_EDITED).replace("%s", QString::fromStdU16String(app->m_strProductName));
      platform::MessageRequest r;
      r.text = text;
      r.type = platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2;
      r.stringId = IDS_SETTINGS_EDITED;
      if (platform::Dialogs().Message(r) != platform::IDYES) return;
    }
  }
  // Building the pages asks the instrument: a slow link shows that it is busy.
  const enumConnectMode type = g_pCommMngr->GetConnectionType();
  std::optional<comm::WaitDialogGuard> wait;
  if (type != CONNECT_USB && type != CONNECT_IPSBC)
    wait.emplace(g_pCommMngr, this, platform::LoadResString(IDS_COMMUNICATING));
  CIMPropertySheet* sheet = m_pInstrumentManager;
  if (!m_pDownloadHost) m_pDownloadHost = std::make_unique<ShellDownloadHost>(this);
  sheet->BuildPages(g_pCommMngr != nullptr, m_pDownloadHost.get());
  // The unsaved-data warning before an upgrade is the program's own dialog.
  auto unsavedWarning = [this](DWORD files) { return AskUnsavedData(files); };
  for (int i = 0; i < sheet->GetPageCount(); ++i) {
    if (auto* preferences = dynamic_cast<CIMPreferencesPage*>(sheet->GetPage(i))) preferences->SystemPage()->unsavedWarning = unsavedWarning;
    if (auto* manual = dynamic_cast<CIMManualControlPage*>(sheet->GetPage(i)))
      manual->m_unsavedWarning = [unsavedWarning](int files) { return unsavedWarning(static_cast<DWORD>(files)); };
  }
  m_commands->UpdateAll();
  PumpMessages();
  if (g_pCommMngr) g_pCommMngr->SetRemoteFlag(1);
  wait.reset();
  app->m_bManagerOpen = 1;
  m_bLinkLost = FALSE;
  if (m_onSheetShown) QTimer::singleShot(0, sheet, [this, sheet] { m_onSheetShown(sheet); });
  const QPointer<CIMPropertySheet> alive(sheet);
  sheet->DoModal();
  // A connect made from inside the sheet (Restore Instrument Defaults connects again) has put a
  // sheet of its own in this one's place, and this one is gone: nothing of it is left to do.
  if (!alive) return;
  // On a lost link the edits still on the pages cannot be sent: the message about the link
  // says so when there are any.
  m_bUnsentChangesLost = m_bLinkLost && sheet->CollectUnsentChanges();
  // The pages' files are stored as a step of their own as the pages leave: a failure is
  // reported and the previous file stays.
  sheet->RemoveAllPages();
  if (m_bLinkLost) {
    m_bLinkLost = FALSE;
    platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_INSTRUMENT_LOST);
  } else if (g_pCommMngr) {
    g_pCommMngr->SetRemoteFlag(0);
  }
  app->m_bModeStale = 1;
  app->m_bManagerOpen = 0;
  if (app->m_bReopenManager) {
    app->m_bReopenManager = 0;
    platform::PostToRole(platform::WindowRole::MainFrame, platform::WM_OPEN_INSTRUMENT_MANAGER);
  }
}

// ---------------------------------------------------------------- upgrade

int CMainFrame::AskUnsavedData(DWORD files) {
  // The pages tell Proceed from Download by the dialog's answer, not by how it closed.
  CNorvUnsavedWarnDlg dlg(files, this);
  dlg.DoModal();
  return dlg.m_nResult;
}

std::unique_ptr<CNorvCommMngr> CMainFrame::MakeFacade() {
  return m_makeFacade ? m_makeFacade() : std::make_unique<CNorvCommMngr>(Seam());
}

bool CMainFrame::ChooseUsbInstrument(CString* serial, CString* model) {
  if (m_chooseUsbInstrument) return m_chooseUsbInstrument(serial, model);
  comm::CConnectUsbDlg dlg(this);
  if (dlg.DeviceCount() == 0) {
    // An instrument refused for want of permission was named already, with what grants it.
    if (!dlg.AccessRefused()) platform::MessageBoxId(IDS_NO_INSTRUMENTS);
    return false;
  }
  if (dlg.DeviceCount() > 1 && RunDialog(dlg) != QDialog::Accepted) return false;
  *serial = dlg.m_strSerial.toStdU16String();
  *model = dlg.m_strModel.toStdU16String();
  return true;
}

void CMainFrame::OnUpgradeInstrument() {
  CCorvaneApp* app = CCorvaneApp::Get();
  if (g_pCommMngr && g_pCommMngr->IsConnected() && g_pCommMngr->GetConnectionType() != CONNECT_USB) {
    platform::MessageBoxId(IDS_UPGRADE_USB_ONLY);
    return;
  }
  // Without the wizard nothing is opened and nothing is asked.
  if (!ConfirmUploader()) return;
  bool opened = false;
  if (!UsbConnected()) {
    if (!g_pCommMngr) {
      std::unique_ptr<CNorvCommMngr> facade = MakeFacade();
      // A facade without its server has said so itself.
      if (!facade || !facade->Interface() || !app) return;
      app->AttachCommMngr(std::move(facade));
    }
    CString serial, model;
    if (!ChooseUsbInstrument(&serial, &model)) {
      CloseLinkAndDrop();
      return;
    }
    const CString text = platform::Format("USB;S%sM%s;%d", platform::ToUtf8(serial).c_str(),
                                          platform::ToUtf8(model.substr(0, 3)).c_str(), 0);
    HRESULT hr = E_FAIL;
    g_pCommMngr->DirectCall([&](norv::Inorvcomm* comm) {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      hr = comm->SetOperationVal(comm::kOpOpen, v);
      VariantClear(&v);
      return hr;
    });
    opened = true;
    if (FAILED(hr)) platform::MessageBoxId(IDS_UPGRADE_OPEN_FAILED);
    else {
      g_pCommMngr->SetConnectionType(CONNECT_USB);
      g_pCommMngr->m_bConnected = TRUE;
    }
  }
  bool ran = false;
  if (platform::MessageBoxId(IDS_UPGRADE_QUESTION, platform::MB_YESNO) == platform::IDYES && g_pCommMngr) {
    if (g_pCommMngr->WaitUntilReady(1)) g_pCommMngr->Stop(FALSE);
    RunUploader(*g_pCommMngr, CONNECT_USB);
    ran = true;
    PumpMessages();
  }
  if (ran || opened) CloseLinkAndDrop();
}

// ---------------------------------------------------------------- calibration-history log

void CMainFrame::UpdateCalibrationLog(int serial, BOOL isQ47) {
  callog::UpdateCalibrationLog(g_pCommMngr, serial, isQ47 ? 1 : 0, m_strListSeparator[0]);
}

void CMainFrame::ImportCalibrationInfo(int serial) {
  if (!g_pCommMngr) return;
  std::vector<uint8_t> info(callog::kInfoBlockSize);
  if (!g_pCommMngr->GetCalibrationInfoBlock(info.data())) return;
  CCorvaneApp* app = CCorvaneApp::Get();
  const int family = app ? app->m_nInstrumentFamily : 0;
  for (const callog::InfoEntry& e : callog::NewInfoEntries(serial, family, info.data()))
    AppendCalibrationLog(serial, 0.f, e.level, e.date, e.preamp);
}

void CMainFrame::AppendCalibrationLog(int serial, float reference, float level, const CString& date,
                                      const CString& preamp) {
  callog::AppendCalibrationLog(g_strInstrumentModel, serial, reference, level, date, preamp, m_strListSeparator[0]);
}

// ---------------------------------------------------------------- placement

bool CMainFrame::LoadPlacement(WindowPlacement* wp) {
  auto p = WindowPlacement::Load("MainFrame");
  if (!p) return false;
  *wp = *p;
  return true;
}

void CMainFrame::SavePlacement() {
  WindowPlacement::Of(*this).Save("MainFrame");
  m_placementSaved = true;
}

void CMainFrame::showEvent(QShowEvent* e) {
  if (!m_placementApplied) {
    m_placementApplied = true;
    WindowPlacement wp;
    if (LoadPlacement(&wp)) wp.ApplyTo(*this);
    FitIntoWorkArea();
  }
  QMainWindow::showEvent(e);
}

void CMainFrame::FitIntoWorkArea() {
  // The first size (or the one saved on a larger screen) may not fit a small screen: the
  // window is made no larger than the work area, frame included, and moved inside it, so its
  // status bar and edges stay on the screen.
  QScreen* s = screen();
  if (!s || isMaximized() || isFullScreen()) return;
  const QRect work = s->availableGeometry();
  QMargins m;
  if (QWindow* w = windowHandle()) m = w->frameMargins();
  const QSize room(work.width() - m.left() - m.right(), work.height() - m.top() - m.bottom());
  const QSize fitted = size().boundedTo(room);
  if (fitted != size()) resize(fitted);
  // move() places the frame's corner; geometry() is the inside.
  const QRect outer = geometry().marginsAdded(m);
  const int x = std::max(work.left(), std::min(outer.x(), work.right() + 1 - outer.width()));
  const int y = std::max(work.top(), std::min(outer.y(), work.bottom() + 1 - outer.height()));
  if (x != outer.x() || y != outer.y()) move(x, y);
}

void CMainFrame::closeEvent(QCloseEvent* e) {
  // Every modified document is asked about first, in the order they were opened; a Cancel or
  // a save that did not happen keeps the program running with everything still open.
  if (CCorvaneApp* app = CCorvaneApp::Get(); app && !m_bDocumentsAnswered) {
    for (platform::Document* doc : app->Documents().Documents()) {
      if (doc->Views().empty() || doc->SaveModified()) continue;
      e->ignore();
      return;
    }
  }
  m_pUsbWatcher.reset();
  StopKeepAliveTimer();
  if (CCorvaneApp* app = CCorvaneApp::Get()) app->DeleteCommMngr();
  SavePlacement();
  QMainWindow::closeEvent(e);
}
