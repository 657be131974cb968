/*
 * Builds the FFT graph window and ties it to the document it was opened from. An inner main window
 * holds the graph view, the tool bar and two dockable bars, and one command table drives the
 * buttons and their checked states. OpenFftGraph is the way in: it brings forward the window
 * already showing the record, or creates one, registers it with the document and lets Show fill
 * it. While the window lives, it follows the work area's activation to hide and restore its
 * floating bars, and the document's title.
 */
#include "shell/fftgraph/fft_graph_frame.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QToolBar>

#include "controls/cool_dialog_bar.h"
#include "platform/ui/document.h"
#include "platform/ui/qt_text.h"
#include "shell/document/child_frame.h"
#include "shell/application/corvane_app.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"
#include "shell/frame/window_placement.h"

namespace shell {

// The tool bar and the view take m_inner as their parent, so it must be initialised before them;
// the order of the members in the class decides this.
CFFTGraphFrame::CFFTGraphFrame(QWidget* parent)
    : QMdiSubWindow(parent),
      m_inner(new QMainWindow),
      m_toolBar(new QToolBar("FFT Graph", m_inner)),
      m_wndMeasurements(new CCoolDialogBar),
      m_pDialogBar(new CFFTDialogBar),
      m_wndHistory(new CCoolDialogBar),
      m_pGridBar(new FFTGridDialogBar),
      m_view(new CFFTGraphView(m_inner)) {
  // Closing destroys the frame, so a pointer to it must not be kept past that without a guard.
  setAttribute(Qt::WA_DeleteOnClose);
  new KeepInsideWorkArea(this);
  // The record window of the document closes its graphs when it goes; this is how it knows them.
  setProperty(CCorvaneView::kFftGraphProperty, true);
  m_inner->setCentralWidget(m_view);
  m_inner->addToolBar(Qt::TopToolBarArea, m_toolBar);
  m_wndMeasurements->Create(m_inner, m_pDialogBar, "Measurements", CFFTDialogBar::IDD, 0x1400);
  m_wndMeasurements->setObjectName("MeasurementsBar");
  m_inner->addDockWidget(Qt::LeftDockWidgetArea, m_wndMeasurements);
  m_wndHistory->Create(m_inner, m_pGridBar, "Measurement History", FFTGridDialogBar::IDD, 0x8200);
  m_wndHistory->setObjectName("MeasurementHistoryBar");
  m_inner->addDockWidget(Qt::BottomDockWidgetArea, m_wndHistory);
  for (CCoolDialogBar* bar : {m_wndMeasurements, m_wndHistory}) bar->m_bGripperLines = FALSE;
  // The bars open at the size their dialogs ask for: the tree's names and the tonality fields
  // at the left, the heading and a few rows of the grid at the bottom.
  m_inner->resizeDocks({m_wndMeasurements}, {m_pDialogBar->sizeHint().width()}, Qt::Horizontal);
  m_inner->resizeDocks({m_wndHistory}, {m_pGridBar->sizeHint().height()}, Qt::Vertical);
  // The subwindow takes ownership of the inner window here, and with it of the bars, tool bar and
  // view inside.
  setWidget(m_inner);

  m_view->SetBars(m_pDialogBar, m_pGridBar);
  m_commands.Add(CFFTGraphView::ID_TOGGLE_TREE, "Toggle Tree View",
                 [this] { m_wndMeasurements->setVisible(!m_wndMeasurements->isVisible()); },
                 [this](platform::CmdUI& ui) { ui.checked = m_wndMeasurements->isVisible(); });
  m_commands.Add(CFFTGraphView::ID_TOGGLE_GRID, "Toggle Grid View", [this] { m_wndHistory->setVisible(!m_wndHistory->isVisible()); },
                 [this](platform::CmdUI& ui) { ui.checked = m_wndHistory->isVisible(); });
  // The buttons below fetch their actions by id, so the commands must be registered before that
  // loop.
  m_view->AddCommands(m_commands);
  struct Button { int id; const char* letters; bool checkable; };
  const Button buttons[] = {{CFFTGraphView::ID_TOGGLE_TREE, "T", true},    {CFFTGraphView::ID_TOGGLE_GRID, "G", true},
                            {0, nullptr, false},                           {CFFTGraphView::ID_FLOATING_CURSOR, "|", true},
                            {0, nullptr, false},                           {CFFTGraphView::ID_SHOW_LAVG, "avg", false},
                            {CFFTGraphView::ID_SHOW_LMAX, "max", false},   {0, nullptr, false},
                            {CFFTGraphView::ID_UNDO_ZOOM, "1:1", false},   {0, nullptr, false},
                            {CFFTGraphView::ID_TONALITY, "Kt", true},      {CFFTGraphView::ID_GRAPH_PROPERTIES, "P", false},
                            {CFFTGraphView::ID_FILE_PRINT, "Pr", false}};
  for (const Button& b : buttons) {
    // Id 0 stands for a separator and has no action to look up.
    if (!b.id) {
      m_toolBar->addSeparator();
      continue;
    }
    QAction* a = m_commands.Action(b.id);
    SetLetterIcon(m_toolBar, a, b.letters);
    a->setToolTip(a->text());
    // A QAction that is not checkable ignores a checked state, so buttons that show on or off need
    // this flag.
    a->setCheckable(b.checkable);
    m_toolBar->addAction(a);
  }
  m_commands.StartIdleUpdates();
}

void CFFTGraphFrame::showEvent(QShowEvent* event) {
  QMdiSubWindow::showEvent(event);
  QMdiArea* area = mdiArea();
  // A window can be shown many times; remembering the area keeps one connection to it instead of
  // one more per show. Outside a work area there is nothing to follow.
  if (!area || m_followedArea == area) return;
  m_followedArea = area;
  connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
    // Focus in a floated bar or outside the work area activates no other window: the bars stay.
    if (active) KeepFloatingBarsWithWindow(active == this);
  });
}

// A docked bar goes with its window, but a floating one is a window of its own and would stay over
// the others. The property marks bars hidden here, so on return only those reappear: a bar the
// user had closed was not visible, gets no mark and stays closed. A second deactivation skips the
// hidden bar and leaves its mark in place.
void CFFTGraphFrame::KeepFloatingBarsWithWindow(bool windowActive) {
  for (CCoolDialogBar* bar : {m_wndMeasurements, m_wndHistory}) {
    const bool hiddenByUs = bar->property(kHiddenWithWindow).toBool();
    if (!windowActive && bar->isFloating() && bar->isVisible()) {
      bar->setProperty(kHiddenWithWindow, true);
      bar->hide();
    } else if (windowActive && hiddenByUs) {
      bar->setProperty(kHiddenWithWindow, false);
      bar->show();
    }
  }
}

void CFFTGraphFrame::SetDocumentTitle(const QString& documentTitle) { setWindowTitle(WindowTitleText(documentTitle) + " - FFT Graph"); }

void CFFTGraphFrame::Show(CNorvRecord* record, const QString& documentTitle) {
  SetDocumentTitle(documentTitle);
  // The view needs its record before the tree and the graph are built from it.
  m_view->SetRecord(record);
  m_view->BuildDataSetTree();
  m_view->RefreshGraph();
  // Brings the buttons up to date at once instead of waiting for the next idle update.
  m_commands.UpdateAll();
}

// Keeps to one graph window per record within a document. An existing window is only activated and
// raised, not filled again, so its state stays as the user left it.
CFFTGraphFrame* OpenFftGraph(platform::Document& document, CNorvRecord* record) {
  for (QWidget* view : document.Views())
    if (auto* frame = dynamic_cast<CFFTGraphFrame*>(view); frame && frame->View()->Record() == record) {
      if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
      frame->raise();
      return frame;
    }
  auto* frame = new CFFTGraphFrame;
  document.AddDependentView(frame);  // goes with the record window
  CCorvaneApp* app = CCorvaneApp::Get();
  // Without a main window the frame opens on its own; mdiArea() is then null and showEvent
  // connects nothing.
  if (app && app->MainFrame()) app->MainFrame()->AddDocumentFrame(frame);
  else frame->show();
  QString title = document.Title();
  // A document without a title is named by its path.
  if (title.isEmpty()) title = document.PathName();
  // Tonality settings the user changes are stored in the record: the document has changed.
  frame->View()->recordChanged = [doc = QPointer<platform::Document>(&document)] {
    // The guarded pointer turns null when the document is destroyed, so a late change from the
    // view does nothing.
    if (doc) doc->SetModifiedFlag(true);
  };
  frame->Show(record, title);
  // With the frame as receiver, Qt drops the connection when the frame is deleted. The signal
  // reports later changes only; the present title went in through Show.
  QObject::connect(&document, &platform::Document::titleChanged, frame, &CFFTGraphFrame::SetDocumentTitle);
  return frame;
}

}  // namespace shell
