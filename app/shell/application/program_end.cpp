#include "shell/application/program_end.h"

#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QSocketNotifier>

#include "controls/wait_dlg.h"
#include "platform/ui/document.h"
#include "shell/application/corvane_app.h"
#include "shell/frame/main_frame.h"

namespace shell {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
// The handler only writes to this socket; the program reads it on its own thread.
int g_signalPipe[2] = {-1, -1};
struct sigaction g_before[std::size(kEndSignals)];

void OnEndSignal(int number) {
  const int saved = errno;
  const char byte = static_cast<char>(number);
  if (g_signalPipe[1] >= 0) (void)!::write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

// Closes `window` as its own Cancel or close box does. A wait window whose Cancel is not
// offered (a transfer that cannot stop half-way, an archive being written) is left to finish.
void CloseAsCancel(QWidget* window) {
  if (auto* wait = dynamic_cast<CWaitWindowBase*>(window)) {
    if (wait->CancelOffered() && !wait->IsCancelled()) wait->OnCancel();
    return;
  }
  // A message box closes with its harmless answer (No, Cancel, or its only button).
  if (qobject_cast<QMessageBox*>(window)) {
    window->close();
    return;
  }
  if (auto* dialog = qobject_cast<QDialog*>(window)) {
    dialog->reject();
    return;
  }
  window->close();
}

// The dialogs and wait windows on show, the main window excepted.
QList<QWidget*> OpenDialogs() {
  QList<QWidget*> open;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && qobject_cast<QDialog*>(w)) open << w;
  return open;
}

}  // namespace

ProgramEnd::ProgramEnd(CCorvaneApp& app) : m_app(app) {
  m_step.setInterval(100);
  connect(&m_step, &QTimer::timeout, this, &ProgramEnd::Step);
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::commitDataRequest, this, &ProgramEnd::OnCommitData, Qt::DirectConnection);
    gui->installEventFilter(this);
  }
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) {
    g_signalPipe[0] = g_signalPipe[1] = -1;
    return;
  }
  m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &ProgramEnd::OnSignal);
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kEndSignals); ++i) ::sigaction(kEndSignals[i], &action, &g_before[i]);
}

ProgramEnd::~ProgramEnd() {
  if (g_signalPipe[0] < 0) return;
  for (size_t i = 0; i < std::size(kEndSignals); ++i) ::sigaction(kEndSignals[i], &g_before[i], nullptr);
  delete m_notifier;
  ::close(g_signalPipe[0]);
  ::close(g_signalPipe[1]);
  g_signalPipe[0] = g_signalPipe[1] = -1;
}

bool ProgramEnd::Busy() const {
  if (QApplication::activeModalWidget() || !OpenDialogs().isEmpty()) return true;
  CMainFrame* frame = m_app.MainFrame();
  return frame && !frame->isEnabled();  // an archive loads or saves behind its wait window
}

bool ProgramEnd::AnswerSessionEnd(bool mayAsk) {
  m_sessionAnswered = false;
  // Nobody may be asked: the session ends as it will; refusing is the user's to decide.
  if (!mayAsk) return true;
  if (Busy() || m_state != State::Idle) return false;
  for (platform::Document* doc : m_app.Documents().Documents())
    if (!doc->Views().empty() && !doc->SaveModified()) return false;
  m_sessionAnswered = true;
  return true;
}

void ProgramEnd::OnCommitData(QSessionManager& manager) {
  const bool mayAsk = manager.allowsInteraction();
  const bool ends = AnswerSessionEnd(mayAsk);
  if (mayAsk) manager.release();
  if (!ends) manager.cancel();
}

bool ProgramEnd::eventFilter(QObject* watched, QEvent* event) {
  // The session manager ends the program with a quit once the session may end: the documents
  // were asked about in its commit phase, and an answer No is not asked again.
  if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && m_sessionAnswered) {
    m_sessionAnswered = false;
    if (CMainFrame* frame = m_app.MainFrame()) {
      frame->m_bDocumentsAnswered = true;
      frame->close();
    }
  }
  return QObject::eventFilter(watched, event);
}

void ProgramEnd::OnSignal() {
  char bytes[16];
  while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
  }
  // While the main window asks about the documents, the user answers: a second signal does
  // not answer for them.
  if (m_state != State::Idle) return;
  m_state = State::ClosingWindows;
  m_step.start();
  Step();
}

void ProgramEnd::Step() {
  if (m_state != State::ClosingWindows) return;
  if (QWidget* modal = QApplication::activeModalWidget()) {
    CloseAsCancel(modal);
    return;
  }
  const QList<QWidget*> open = OpenDialogs();
  for (QWidget* w : open) CloseAsCancel(w);
  CMainFrame* frame = m_app.MainFrame();
  if (!open.isEmpty() || (frame && !frame->isEnabled())) return;
  m_step.stop();
  m_state = State::ClosingFrame;
  // The questions about modified documents come from the main window's own close; Cancel there
  // keeps the program running.
  if (frame) frame->close();
  m_state = State::Idle;
}

}  // namespace shell
