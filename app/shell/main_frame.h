// The main window "Corvane": the menus and commands of the application, the document windows
// in its work area, and the session log in a dock. It holds the main-frame window role, so
// windows and the facade reach it by posting messages; files dropped on it open.
#pragma once
#include <QMainWindow>

class CSessionLogDlg;
class QDockWidget;
class QMdiArea;
class QMenu;

namespace platform {
class CommandRegistry;
}

class CMainFrame : public QMainWindow {
 public:
  CMainFrame();
  ~CMainFrame() override;

  platform::CommandRegistry& Commands() { return *m_commands; }
  CSessionLogDlg* SessionLog() const { return m_pSessionLog; }
  QDockWidget* SessionLogBar() const { return m_pSessionLogBar; }
  QMdiArea* WorkArea() const { return m_mdi; }
  // Puts a document's frame into the work area.
  void AddDocumentFrame(QWidget* frame);
  // Brings the window to the front (restored when it was minimised).
  void BringToFront();

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void BuildMenus();
  void FillRecentMenu();
  platform::CommandRegistry* m_commands;
  QMdiArea* m_mdi;
  CSessionLogDlg* m_pSessionLog;
  QDockWidget* m_pSessionLogBar;
  QMenu* m_recentMenu = nullptr;
};
