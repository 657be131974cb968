// The FFT graph window of a record: a document window holding the graph view, the toolbar of
// its commands and two dockable bars, "Measurements" (the data-set tree) at the left and
// "Measurement History" (the grid) at the bottom. Opening the graph of a record that a window
// of the same document already shows brings that window forward.
#pragma once
#include <QMdiSubWindow>

#include "platform/ui/command_registry.h"

class CNorvRecord;
class QMainWindow;
class QMdiArea;
class QToolBar;
class CCoolDialogBar;
namespace platform { class Document; }

namespace shell {

class CFFTDialogBar;
class CFFTGraphView;
class FFTGridDialogBar;

class CFFTGraphFrame : public QMdiSubWindow {
 public:
  static constexpr int IDR_TOOLBAR = 839;
  explicit CFFTGraphFrame(QWidget* parent = nullptr);

  CFFTGraphView* View() const { return m_view; }
  CFFTDialogBar* Bar() const { return m_pDialogBar; }
  FFTGridDialogBar* GridBar() const { return m_pGridBar; }
  CCoolDialogBar* MeasurementsBar() const { return m_wndMeasurements; }
  CCoolDialogBar* HistoryBar() const { return m_wndHistory; }
  QToolBar* ToolBar() const { return m_toolBar; }
  platform::CommandRegistry& Commands() { return m_commands; }

  // Gives the view its record, builds the tree and draws; the title is the document's
  // followed by " - FFT Graph".
  void Show(CNorvRecord* record, const QString& documentTitle);
  // The caption follows the document's title (a Save As renames it).
  void SetDocumentTitle(const QString& documentTitle);

  // A floated bar belongs to its graph window: it hides while another document window is the
  // active one and comes back with its own window.
  void KeepFloatingBarsWithWindow(bool windowActive);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  static constexpr const char* kHiddenWithWindow = "hiddenWithGraphWindow";
  QMdiArea* m_followedArea = nullptr;
  QMainWindow* m_inner;
  QToolBar* m_toolBar;
  CCoolDialogBar* m_wndMeasurements;
  CFFTDialogBar* m_pDialogBar;
  CCoolDialogBar* m_wndHistory;
  FFTGridDialogBar* m_pGridBar;
  CFFTGraphView* m_view;
  platform::CommandRegistry m_commands;
};

// Opens (or brings forward) the FFT graph window of a record of a document; the window joins
// the document's views and the main frame's work area when there is one.
CFFTGraphFrame* OpenFftGraph(platform::Document& document, CNorvRecord* record);

}  // namespace shell
