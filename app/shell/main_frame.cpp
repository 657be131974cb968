/*
 * Builds the main window around an MDI work area and passes open requests from the menus, the
 * recent list and dropped files to the application object. Each command is registered under its
 * id, and the action that results goes into a menu. The places that open files test the
 * application pointer first and do nothing when it is null.
 */
#include "shell/main_frame.h"

#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>

#include "controls/session_log.h"
#include "platform/resources.h"
#include "platform/ui/command_registry.h"
#include "platform/ui/print_driver.h"
#include "platform/ui/recent_files.h"
#include "platform/ui/window_roles_qt.h"
#include "shell/corvane_app.h"
#include "shell/gen_record_info.h"

CMainFrame::CMainFrame()
    : m_commands(new platform::CommandRegistry(this)),
      m_mdi(new QMdiArea(this)),
      m_pSessionLog(new CSessionLogDlg),
      m_pSessionLogBar(new QDockWidget(QString::fromStdU16String(platform::LoadResString(CSessionLogDlg::kIdsSessionLog)), this)) {
  setWindowTitle("Corvane");
  resize(1024, 720);
  setCentralWidget(m_mdi);
  // QMainWindow's saveState and restoreState tell docks apart by object name.
  m_pSessionLogBar->setObjectName("SessionLogBar");
  // The log was created without a parent; setWidget makes it the dock's child, which the dock then
  // deletes.
  m_pSessionLogBar->setWidget(m_pSessionLog);
  addDockWidget(Qt::LeftDockWidgetArea, m_pSessionLogBar);
  setAcceptDrops(true);
  BuildMenus();
  m_commands->StartIdleUpdates();
  // Registered last, so whoever finds the window by its role finds its menus and dock in place.
  platform::RegisterRoleWindow(platform::WindowRole::MainFrame, this);
}

CMainFrame::~CMainFrame() { platform::UnregisterRoleWindow(platform::WindowRole::MainFrame, this); }

void CMainFrame::BuildMenus() {
  CCorvaneApp* app = CCorvaneApp::Get();
  using C = CCorvaneApp;
  QMenu* file = menuBar()->addMenu("&File");
  m_commands->WatchMenu(file);
  file->addAction(m_commands->Add(C::ID_FILE_OPEN, "&Open...\tCtrl+O", [app] { if (app) app->OnFileOpen(); }));
  // The action is looked up by id, so this must follow Add.
  m_commands->Action(C::ID_FILE_OPEN)->setShortcut(QKeySequence::Open);
  file->addAction(m_commands->Add(C::ID_FILE_PRINT_SETUP, "P&rint Setup...", [this] { platform::PrintDriver::PageSetup(this); }));
  file->addSeparator();
  m_recentMenu = file->addMenu("Recent &Files");
  connect(m_recentMenu, &QMenu::aboutToShow, this, &CMainFrame::FillRecentMenu);
  file->addSeparator();
  file->addAction(m_commands->Add(C::ID_APP_EXIT, "E&xit", [this] { close(); }));
  QMenu* view = menuBar()->addMenu("&View");
  view->addAction(m_pSessionLogBar->toggleViewAction());
  QMenu* help = menuBar()->addMenu("&Help");
  m_commands->WatchMenu(help);
  help->addAction(m_commands->Add(C::ID_APP_ABOUT, "&About Corvane...", [this] { CAboutDlg(this).exec(); }));
}

void CMainFrame::FillRecentMenu() {
  m_recentMenu->clear();
  CCorvaneApp* app = CCorvaneApp::Get();
  if (!app) return;
  int n = 0;
  for (const QString& path : app->RecentFiles().Items()) {
    // The path is filled in last, so a "%1" inside a file name is not taken for a placeholder.
    QAction* a = m_recentMenu->addAction(QString("&%1 %2").arg(++n).arg(path));
    connect(a, &QAction::triggered, this, [app, path] { app->OpenDocumentFile(path); });
  }
  m_recentMenu->setEnabled(n > 0);
}

void CMainFrame::AddDocumentFrame(QWidget* frame) {
  QMdiSubWindow* sub = m_mdi->addSubWindow(frame);
  // Closing then deletes the sub window and the frame inside it instead of only hiding them.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->show();
}

void CMainFrame::BringToFront() {
  // show() alone would leave a minimised window minimised.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e) {
  // Without acceptance here Qt delivers no drop event.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e) {
  CCorvaneApp* app = CCorvaneApp::Get();
  if (!app) return;
  for (const QUrl& url : e->mimeData()->urls())
    if (url.isLocalFile()) app->OpenDocumentFile(url.toLocalFile());
  e->acceptProposedAction();
}
