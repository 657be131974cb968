// The FFT graph window's view: the chart of one FFT record's spectra chosen in the
// "Measurements" bar's tree, its cursor read-out, zoom and print, the measurement grid of the
// "Measurement History" bar, and the tonality mode that analyses ticked average spectra for
// tones, marks them, reads them out and lists them with their quality flags.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QWidget>

#include "platform/ui/command_registry.h"
#include "shell/fftgraph/fft_chart.h"
#include "shell/fftgraph/fft_graph_model.h"

class CNorvRecord;
class QTreeWidgetItem;

namespace shell {

class CFFTDialogBar;
class FFTGridDialogBar;

// What the tonality options dialog asks for.
struct FftTonalityValues {
  int standard = 1;
  float toneSeekDelta = 1.0f;
  float regressionRange = 0.75f;
};

class CFFTGraphView : public QWidget {
  Q_OBJECT

 public:
  // Toolbar commands.
  enum : int {
    ID_TOGGLE_TREE = 32786, ID_TOGGLE_GRID = 32788, ID_FLOATING_CURSOR = 32789, ID_SHOW_LAVG = 32791,
    ID_SHOW_LMAX = 32790, ID_UNDO_ZOOM = 32785, ID_TONALITY = 32796, ID_GRAPH_PROPERTIES = 32787,
    ID_FILE_PRINT = 57607,
  };

  explicit CFFTGraphView(QWidget* parent = nullptr);
  ~CFFTGraphView() override;

  // The record shown (the document's; not owned) and the bars of the frame. The tonality
  // settings start as the record's own FFT measure keeps them.
  void SetRecord(CNorvRecord* record);
  CNorvRecord* Record() const { return m_pRecord; }
  void SetBars(CFFTDialogBar* bar, FFTGridDialogBar* grid);
  CFFTDialogBar* Bar() const { return m_pBar; }
  FFTGridDialogBar* GridBar() const { return m_pGridBar; }
  CFftChart* Graph() const { return m_graph; }

  void BuildDataSetTree();
  void CollectDataSets();
  void RefreshGraph();
  void RecomputeTonality();
  void MarkStale() { m_bDataSetsFresh = false; }

  // Commands.
  void AddCommands(platform::CommandRegistry& commands);
  void OnToggleTonality();
  void OnToggleFloatingCursor();
  void OnShowLavg();
  void OnShowLmax();
  void OnUndoZoom();
  void OnGraphProperties();
  // Printing the graph (File > Print, Print Preview and the toolbar's print): in tonality
  // mode the current data set's tone list prints under the graph.
  void FilePrint();
  void FilePrintPreview();
  bool PrintToPdf(const QString& path);

  // The graph's notifications: mouse over a line, a click on a line or on the read-out table,
  // a key (37 left, 38 up, 39 right, 40 down).
  void OnCursorMoved(int line);
  void OnClickLine(int line);
  void OnClickTableRow(int row);
  void OnKey(int key);

  // State.
  bool TonalityMode() const { return m_bTonalityMode; }
  bool CursorFlag() const { return m_bCursorFlag; }
  const std::vector<FftDataSet>& DataSets() const { return m_dataSets; }
  int CheckedCount() const { return m_nCheckedCount; }
  int LineCount() const { return m_nLineCount; }
  int CurrentToneDataSet() const { return m_nCurrentToneDataSet; }
  // The floating cursor as a 1-based line (what the keys step), 0 before it was placed.
  double FloatingCursor() const { return m_fFloatingCursor; }
  const std::vector<float>& MarkerCurve() const { return m_markerCurve; }
  const FftTreeItem* ItemData(QTreeWidgetItem* item) const;
  // The tree's owner events and the tooltip text of an item.
  QString TipText(QTreeWidgetItem* item) const;

  int m_nTonalityStandard = 1;
  float m_fToneSeekDelta = 1.0f;
  float m_fRegressionRange = 0.75f;
  // Told when an analysis stored settings that differ from those a measure kept (the
  // document is then modified).
  std::function<void()> recordChanged;
  // Runs the tonality options dialog (tests answer it): OK (true) with the three values.
  std::function<bool(FftTonalityValues&)> m_runTonalityDialog;

 protected:
  void customEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTreeWidgetItem* AddSpectrumItem(QTreeWidgetItem* parent, const QString& text, const FftTreeItem& data);
  void SetUpGraph();
  void LoadData();
  void LoadTonalityData();
  void CursorReadout(std::optional<int> line);
  void ToneReadout();
  void FillGrid();
  void FillToneGrid();
  void PreparePrint();
  const FftDataSet* CurrentToneSet() const;
  void SetAllChecks(const std::function<bool(const FftTreeItem*)>& rule);

  CNorvRecord* m_pRecord = nullptr;
  CFFTDialogBar* m_pBar = nullptr;
  FFTGridDialogBar* m_pGridBar = nullptr;
  CFftChart* m_graph;
  QTreeWidgetItem* m_overallItem = nullptr;
  QTreeWidgetItem* m_measurementsItem = nullptr;
  bool m_bKeyMoved = false;
  bool m_bCursorFlag = true;
  bool m_bTonalityMode = false;
  bool m_bDataSetsFresh = false;
  int m_nLineCount = 0;
  int m_nCheckedCount = 0;
  int m_nCurrentToneDataSet = 0;
  double m_fFloatingCursor = 0.0;
  int m_nToneCursor = 0;  // the line the tonality cursor is on
  std::optional<int> m_hoverLine;
  std::vector<FftDataSet> m_dataSets;
  std::vector<float> m_markerCurve;
  std::map<QTreeWidgetItem*, FftTreeItem> m_items;
};

}  // namespace shell
